// The pass's side of the delivery journal: what an earlier pass left open is settled before any
// row is read, and a row whose delivery stays open is not delivered again.

#include <exception>
#include <string>
#include <vector>

#include "integration/pass/integration_pass.h"

namespace velquor {
namespace {

std::string Named(const Delivery& delivery) { return "(NRECNO " + std::to_string(delivery.nrecno) + ")"; }

}  // namespace

void TIntegracao::AcertarEntregas() {
  // Without both databases nothing can be settled; the open rows are skipped below instead.
  if (journal_->Open().empty() || !OracleQuery.Active() || !FB_TMP_INTEGRACAO.Active()) return;
  bool marked = false;
  const std::vector<Delivery> open = journal_->Open();
  for (const Delivery& delivery : open) {
    try {
      if (FB_TMP_INTEGRACAO.HasRow(delivery.nrecno)) {
        // Stored: its "X" alone is missing, unless it was posted before the record was marked.
        marked = OracleQuery.PostToRowId(delivery.rowid, FIELD_STATUS, "X", "A") || marked;
        journal_->Settle(delivery.rowid);
        GravarLog(" Entrega já gravada no Firebird " + Named(delivery) + ", marcada X no oracle " + AgoraTexto());
      } else {
        // Never committed: the row is still pending and is delivered as any other.
        journal_->Settle(delivery.rowid);
        GravarLog(" Entrega não gravada no Firebird " + Named(delivery) + ", volta a ser importada " +
                  AgoraTexto());
      }
    } catch (const std::exception& e) {
      GravarLog(" Erro ao acertar entrega " + Named(delivery) + " " + AgoraTexto() + " = " + e.what());
    }
  }
  journal_->Compact();
  if (!marked) return;
  // The rows just marked are no longer pending: the selection is read again without them.
  OracleQuery.Close();
  OracleQuery.Open();
  OracleQuery.First();
}

bool TIntegracao::PularNaoAcertado() {
  if (!journal_->IsOpen(OracleQuery.RowId())) return false;
  GravarLog("Não importado, entrega anterior sem acerto: " + OracleQuery.FieldAsString(FIELD_ACAO) + " - " +
            OracleQuery.FieldAsString(FIELD_VERSAO) + " : " + AgoraTexto());
  OracleQuery.Next();
  return true;
}

}  // namespace velquor
