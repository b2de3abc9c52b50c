// The pass's side of the delivery journal: what an earlier pass left open is settled before any
// row is read, and a row whose delivery stays open is not delivered again.

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/firebird/own_attachments.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/pass/integration_pass.h"

namespace velquor {
namespace {

// How long the server may take to let go of a connection the pass ended.
constexpr auto kConnectionEndWait = std::chrono::seconds(10);

std::string Named(const Delivery& delivery) { return "(NRECNO " + std::to_string(delivery.nrecno) + ")"; }

// A record's fingerprint is that of the values as stored; records of older versions took it of
// the source's own texts, which differ where ISO8859_1 lacks a character.
bool Matches(const std::string& fingerprint, const firebird::DeliveredValues& source) {
  return fingerprint == DeliveryFingerprint(firebird::AsStored(source)) || fingerprint == DeliveryFingerprint(source);
}

}  // namespace

void TIntegracao::AcertarEntregas() {
  // Without both databases nothing can be settled; the open rows are skipped below instead.
  if (journal_->Open().empty() || !OracleQuery.Active() || !FB_TMP_INTEGRACAO.Active()) return;
  bool marked = false;
  const std::vector<Delivery> open = journal_->Open();
  for (const Delivery& delivery : open) {
    try {
      marked = AcertarEntrega(delivery) || marked;
    } catch (const JournalWriteError&) {
      throw;
    } catch (const std::exception& e) {
      GravarLog(" Erro ao acertar entrega " + Named(delivery) + " " + AgoraTexto() + " = " + e.what());
    }
  }
  journal_->Compact();
  // The rows just marked are no longer pending: the selection is read again without them.
  if (marked) {
    OracleQuery.Close();
    OracleQuery.Open();
  }
  OracleQuery.First();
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
    // says nothing until that connection is gone.
    stored = FB_TMP_INTEGRACAO.StoredRow(delivery.nrecno, firebird::UncommittedRows::kReadPast);
    if (!stored && !EncerrarConexaoDaEntrega(delivery)) return false;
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

// No lookup can tell on every server whether another connection holds an uncommitted insert
// (Firebird 4 reads past it): the connection is ended, which rolls it back. Returns whether the
// row can be looked up now; throws, naming what an administrator runs, when the login may not end
// it.
bool TIntegracao::EncerrarConexaoDaEntrega(const Delivery& delivery) {
  const std::string named = "(MON$ATTACHMENT_ID " + std::to_string(delivery.attachment) + ")";
  firebird::OtherAttachment outcome;
  try {
    outcome = IBDatabase.EndAttachment(delivery.attachment, kConnectionEndWait);
  } catch (const FirebirdError& e) {
    throw FirebirdError(e.code(), std::string(e.what()) + "\n-the connection " + named +
                                      " that may still commit this delivery stays open; an administrator ends it: " +
                                      firebird::EndStatement(delivery.attachment) + " (or lets the login do it: " +
                                      firebird::EndGrant(USUARIO_FIREBIRD) + ")");
  }
  if (outcome == firebird::OtherAttachment::kGone) return true;
  if (outcome == firebird::OtherAttachment::kEnded) {
    GravarLog(" Conexão anterior encerrada no Firebird " + named + ", entrega " + Named(delivery) + " " + AgoraTexto());
    return true;
  }
  GravarLog(" Conexão anterior ainda aberta no Firebird " + named + ", entrega " + Named(delivery) +
            " acertada na próxima passagem " + AgoraTexto());
  return false;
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
  GravarLog("Não importado, entrega anterior sem acerto: " + OracleQuery.FieldAsString(FIELD_ACAO) + " - " +
            OracleQuery.FieldAsString(FIELD_VERSAO) + " : " + AgoraTexto());
  OracleQuery.Next();
  return true;
}

}  // namespace velquor
