// What earlier passes left unsettled is settled before any row is read: the proofs of deliveries
// in Firebird, and the open records of a delivery journal that an older version kept on this host
// (a row whose record stays open is not delivered again).

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "integration/control_escapes.h"
#include "integration/errors.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/pass/integration_pass.h"
#include "integration/system/process_identity.h"

namespace velquor {
namespace {

std::string Named(int64_t nrecno) { return "(NRECNO " + std::to_string(nrecno) + ")"; }
std::string Named(const Delivery& delivery) { return Named(delivery.nrecno); }

// A record's fingerprint is that of the values as stored; records of older versions took it of
// the source's own texts, which differ where ISO8859_1 lacks a character.
bool Matches(const std::string& fingerprint, const firebird::DeliveredValues& source) {
  return fingerprint == DeliveryFingerprint(firebird::AsStored(source)) || fingerprint == DeliveryFingerprint(source);
}

}  // namespace

void TIntegracao::AcertarPendencias() {
  // Without both databases nothing can be settled; the rows of open records are skipped instead.
  if (!OracleQuery.Active() || !FB_TMP_INTEGRACAO.Active()) return;
  EncerrarConexoesAbandonadas();
  const bool marked = AcertarEntregas() | AcertarProvas();  // both, whatever the first did
  // The rows just marked are no longer pending: the selection is read again without them.
  if (marked) {
    OracleQuery.Close();
    OracleQuery.Open();
  }
  OracleQuery.First();
}

void TIntegracao::EncerrarConexoesAbandonadas() {
  const std::string installation = InstallationTag(folder_) + ":";
  const std::string process = ProcessTag();
  std::vector<firebird::TaggedAttachment> tagged;
  try {
    tagged = IBDatabase.TaggedAttachments(installation);
  } catch (const std::exception& e) {
    GravarLog(" Erro ao procurar conexões abandonadas " + AgoraTexto() + " = " + EscapeControls(e.what()));
    return;
  }
  for (const firebird::TaggedAttachment& other : tagged) {
    const std::string made_by = other.tag.substr(installation.size());
    // Another process of this installation that still runs may be at work with it.
    if (made_by != process && !ProcessTagGone(made_by)) continue;
    const std::string named = "(MON$ATTACHMENT_ID " + std::to_string(other.id) + ")";
    try {
      if (IBDatabase.EndTaggedAttachment(other, kConnectionEndWait)) {
        GravarLog(" Conexão abandonada encerrada no Firebird " + named + " " + AgoraTexto());
      } else {
        GravarLog(" Conexão abandonada ainda aberta no Firebird " + named + " " + AgoraTexto());
      }
      OnPassMoved();
    } catch (const std::exception& e) {
      GravarLog(" Conexão abandonada não encerrada no Firebird " + named + " " + AgoraTexto() + " = " +
                EscapeControls(e.what()));
    }
  }
}

bool TIntegracao::AcertarEntregas() {
  if (journal_->Open().empty()) return false;
  bool marked = false;
  const std::vector<Delivery> open = journal_->Open();
  for (const Delivery& delivery : open) {
    try {
      marked = AcertarEntrega(delivery) || marked;
    } catch (const JournalWriteError&) {
      throw;
    } catch (const std::exception& e) {
      GravarLog(" Erro ao acertar entrega " + Named(delivery) + " " + AgoraTexto() + " = " + EscapeControls(e.what()));
    }
  }
  journal_->Compact();
  return marked;
}

// Settles one record; returns whether its row was marked "X".
bool TIntegracao::AcertarEntrega(const Delivery& delivery) {
  const std::optional<firebird::DeliveredValues> source = ValoresPendentes(delivery.rowid);
  // A pending row past this pass's selection can't be told from a row no longer pending: the
  // record waits for a pass that selects it.
  if (!source && OracleQuery.RecordCount() >= kMostRowsAPass) return false;
  if (delivery.committed && !delivery.fingerprint.empty()) {
    // Committed: stored for sure, even if the reading software has taken the row away since.
    if (source && !Matches(delivery.fingerprint, *source)) {
      DescartarAlheia(delivery);
      return false;
    }
    return MarcarGravada(delivery, source.has_value());
  }
  std::optional<firebird::DeliveredValues> stored;
  if (ConexaoDaEntregaAberta(delivery)) {
    // Its connection may still commit the row: a commit that happened is seen; the lack of one
    // says nothing until that connection is gone, and nothing proves it is ours to end.
    stored = FB_TMP_INTEGRACAO.StoredRow(delivery.nrecno, firebird::UncommittedRows::kReadPast);
    if (!stored) {
      GravarLog(" Conexão anterior ainda aberta no Firebird (MON$ATTACHMENT_ID " + std::to_string(delivery.attachment) +
                "), entrega " + Named(delivery) + " acertada quando ela terminar " + AgoraTexto());
      return false;
    }
  }
  if (!stored) stored = FB_TMP_INTEGRACAO.StoredRow(delivery.nrecno);
  if (!stored) {
    // Never committed: the row is still pending and is delivered as any other.
    Acertada(delivery);
    GravarLog(" Entrega não gravada no Firebird " + Named(delivery) + ", volta a ser importada " + AgoraTexto());
    return false;
  }
  if (source && *stored != firebird::AsStored(*source)) {
    DescartarAlheia(delivery);
    return false;
  }
  return MarcarGravada(delivery, source.has_value());
}

// Whether the connection that inserted the row of an open record is still there (a connection
// the pass gave up, which the server kept): while it lives it may still commit the row.
bool TIntegracao::ConexaoDaEntregaAberta(const Delivery& delivery) {
  return delivery.attachment != 0 && delivery.attachment != IBDatabase.AttachmentId() &&
         IBDatabase.AttachmentAlive(delivery.attachment);
}

void TIntegracao::Acertada(const Delivery& delivery) {
  journal_->Settle(delivery.rowid);
  ++summary_.settled;
  OnPassMoved();
}

// The delivery is stored: its row, when still pending, gets its "X" without a second insert.
bool TIntegracao::MarcarGravada(const Delivery& delivery, bool pending) {
  const bool marked = pending && OracleQuery.PostToRowId(delivery.rowid, FIELD_STATUS, "X", "A");
  Acertada(delivery);
  GravarLog(" Entrega já gravada no Firebird " + Named(delivery) + ", marcada X no oracle " + AgoraTexto());
  return marked;
}

// The record names a stored row of another delivery, or a row that holds other values under its
// ROWID now (the source row deleted and its ROWID given to a new one, another Firebird database):
// it says nothing of the row in hand, which is delivered as any other.
void TIntegracao::DescartarAlheia(const Delivery& delivery) {
  Acertada(delivery);
  GravarLog(" Entrega não corresponde à linha " + Named(delivery) + ", descartada; a linha volta a ser importada " +
            AgoraTexto());
}

std::optional<firebird::DeliveredValues> TIntegracao::ValoresPendentes(const std::string& rowid) {
  for (OracleQuery.First(); !OracleQuery.Eof(); OracleQuery.Next()) {
    if (OracleQuery.RowId() == rowid) return ValoresOrigem();
  }
  return std::nullopt;
}

bool TIntegracao::PularNaoAcertado() {
  if (!journal_->IsOpen(OracleQuery.RowId())) return false;
  Deixar("Não importado, entrega anterior sem acerto: ");
  return true;
}

// Every proof an earlier pass left, whatever the walk selects: a row still pending with the values
// it names is stored, and gets its "X" without a second insert; a row no longer pending, or holding
// other values under its ROWID, has no use for it. The proof goes once that is settled, all of
// them in one commit.
bool TIntegracao::AcertarProvas() {
  bool marked = false;
  bool dropped = false;
  for (const firebird::DeliveryProof& proof : FB_TMP_INTEGRACAO.Proofs()) {
    const std::string named = Named(proof.nrecno);
    try {
      const std::optional<firebird::DeliveredValues> source = LinhaPendente(proof.rowid);
      if (source && proof.fingerprint == DeliveryFingerprint(firebird::AsStored(*source))) {
        marked = OracleQuery.PostToRowId(proof.rowid, FIELD_STATUS, "X", "A") || marked;
        GravarLog(" Entrega já gravada no Firebird " + named + ", marcada X no oracle " + AgoraTexto());
      } else if (source) {
        GravarLog(" Entrega não corresponde à linha " + named + ", descartada; a linha volta a ser importada " +
                  AgoraTexto());
      } else {
        // Marked "X" already (a pass ended before it dropped the proof), or gone from Oracle.
        GravarLog(" Entrega " + named + " acertada: a linha não está mais pendente no oracle " + AgoraTexto());
      }
      FB_TMP_INTEGRACAO.DropProof(proof);
      dropped = true;
      ++summary_.settled;
      OnPassMoved();
    } catch (const std::exception& e) {
      GravarLog(" Erro ao acertar entrega " + named + " " + AgoraTexto() + " = " + EscapeControls(e.what()));
    }
  }
  if (dropped) {
    IBTransaction.Commit();
    FB_TMP_INTEGRACAO.Open();
  }
  return marked;
}

std::optional<int> TIntegracao::ContarEmAberto() {
  if (!journal_) return std::nullopt;
  const int records = static_cast<int>(journal_->Open().size());
  if (IBDatabase.CallsBroken()) return std::nullopt;
  try {
    return records + static_cast<int>(FB_TMP_INTEGRACAO.Proofs().size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace velquor
