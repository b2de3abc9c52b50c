#include "integration/pass/integration_pass.h"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "integration/control_escapes.h"
#include "integration/log/activity_log.h"
#include "integration/log/date_time_text.h"
#include "integration/oracle/oci_client.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/system/process_identity.h"

namespace velquor {
namespace {

std::string QueryTextForLog(const std::string& sql) {
  // The query keeps its text as lines, each ending in CR LF; an empty query holds no line.
  return sql.empty() ? std::string() : sql + "\r\n";
}

}  // namespace

TIntegracao::TIntegracao(std::string folder, const Clock& clock, const DatabaseTimeLimits& limits)
    : folder_(std::move(folder)), clock_(clock) {
  IBDatabase.SetCharacterSet("ISO8859_1");
  OracleConection.SetCallTimeout(limits.oracle_call);
  IBDatabase.SetConnectTimeout(limits.firebird_connect);
  IBDatabase.SetCallTimeout(limits.firebird_call);
  IBDatabase.SetCloseTimeout(limits.firebird_close);
  IBDatabase.SetConnectionTag(InstallationTag(folder_) + ":" + ProcessTag());
  const auto moved = [this] {
    if (passing_) OnPassMoved();
  };
  IBDatabase.SetOnCallEnded(moved);
  OracleConection.SetOnCallReturned(moved);
}

std::string TIntegracao::AgoraTexto() const { return DateTimeText(clock_.Now()); }

void TIntegracao::GravarLog(std::string_view text) {
  AppendLogLine(folder_ + kActivityLogFileName, text);
}

void TIntegracao::CarregarConfiguracao() { static_cast<CamposConfiguracao&>(*this) = ReadSettings(); }

CamposConfiguracao TIntegracao::ReadSettings() {
  const std::string path = SettingsFilePath(folder_);
  GravarLog("Ini = " + path);
  return LerConfiguracao(path);
}

void TIntegracao::AbrirConexoes() {
  summary_.connection_target = "Oracle (ORACLE=" + CAMINHO_ORACLE + ")";
  OracleConection.Close();
  oracle::SetLoginParams(OracleConection, CAMINHO_ORACLE, USUARIO_ORACLE, SENHA_ORACLE);
  FDPhysOracleDriverLink1.SetTnsDirectory(TNSPATH);
  OracleConection.Open();

  OracleQuery.Close();
  OracleQuery.SetWalk(*this, journal_->Position());
  OracleQuery.Open();
  OracleQuery.First();
  GravarLog(" Oracle Aberto " + AgoraTexto());

  summary_.connection_target = "Firebird (FIREBIRD=" + CAMINHO_FIREBIRD + ")";
  IBDatabase.Close();
  IBDatabase.SetDatabaseName(CAMINHO_FIREBIRD);
  IBDatabase.SetLogin(USUARIO_FIREBIRD, SENHA_FIREBIRD);
  FB_TMP_INTEGRACAO.Open();
  GravarLog(" Firebird Aberto " + AgoraTexto());
}

void TIntegracao::AbrirDiario() {
  try {
    journal_.emplace(folder_);
  } catch (const std::exception& e) {
    GravarLog(" Erro diário de entregas " + AgoraTexto() + " = " + EscapeControls(e.what()));
    throw;
  }
  if (const std::optional<std::string>& tail = journal_->DroppedTail()) {
    // The cut line may hold any byte.
    GravarLog(" Registro incompleto descartado do diário de entregas: \"" + EscapeControls(*tail) + "\" " +
              AgoraTexto());
  }
}

firebird::DeliveredValues TIntegracao::ValoresOrigem() const {
  return {OracleQuery.FieldAsString(FIELD_ACAO), OracleQuery.FieldAsString(FIELD_DADOS),
          OracleQuery.FieldAsString(FIELD_TIPO), OracleQuery.FieldAsString(FIELD_VERSAO)};
}

std::optional<std::string> TIntegracao::ImportarRegistroAtual() {
  GravarLog("Importando 2.0: " + EscapeControls(OracleQuery.FieldAsString(FIELD_ACAO)) + " - " +
            EscapeControls(OracleQuery.FieldAsString(FIELD_VERSAO)) + " : " + AgoraTexto());
  const MonotonicTime step_start = clock_.Monotonic();
  if (!firebird::ProofHoldsRowid(OracleQuery.RowId())) throw Error(firebird::RowidNotHeld(OracleQuery.RowId()));

  FB_TMP_INTEGRACAO.Append();
  const firebird::DeliveredValues values = ValoresOrigem();
  firebird::TargetRow row;
  row.ACAO = values.ACAO;
  row.DADOS = values.DADOS;
  row.DATA = ToLocal(clock_.Now());
  row.HORA = ToLocal(clock_.Now());
  row.TIPO = values.TIPO;
  row.VERSAO = values.VERSAO;
  row.STATUS = "PROCESSAR";
  const firebird::DeliveryProof proof{OracleQuery.RowId(), DeliveryFingerprint(firebird::AsStored(values)),
                                      FB_TMP_INTEGRACAO.Post(row)};
  // The row and its proof commit together or not at all: whatever comes between the insert and
  // the commit takes both back.
  try {
    FB_TMP_INTEGRACAO.PostProof(proof);
    for (const firebird::DeliveryProof& marked : marcadas_) FB_TMP_INTEGRACAO.DropProof(marked);
    // Holding the claim, the row is read again: another instance's pass may have delivered it and
    // dropped its proof since this pass selected it.
    if (!LinhaPendente(proof.rowid)) {
      Desfazer();
      return "Não importado, já marcada X no oracle: ";
    }
    IBTransaction.Commit();
  } catch (const firebird::DeliveryClaimed&) {
    Desfazer();
    return "Não importado, entrega anterior sem acerto: ";
  } catch (...) {
    Desfazer();
    throw;
  }
  marcadas_.clear();
  em_maos_ = proof;
  // The row is stored from here on: what fails now is no fault of the row's, and is told after its
  // mark.
  try {
    FB_TMP_INTEGRACAO.Open();
    if (clock_.Monotonic() > step_start + kSlowStep)
      GravarLog("Lento mais de um minuto : " + EscapeControls(OracleQuery.FieldAsString(FIELD_DADOS)));
  } catch (...) {
    encerra_apos_linha_ = std::current_exception();
  }
  return std::nullopt;
}

void TIntegracao::Desfazer() {
  try {
    IBTransaction.Rollback();
    FB_TMP_INTEGRACAO.Open();
  } catch (const std::exception&) {
    // The table stays closed: the pass ends once the row in hand is told, rather than give the
    // later rows a closed table's text that is not their own. A broken connection ends it anyway.
    if (!IBDatabase.CallsBroken()) encerra_apos_linha_ = std::current_exception();
  }
}

std::optional<firebird::DeliveredValues> TIntegracao::LinhaPendente(const std::string& rowid) {
  OracleLinha.SetSql(PendingRowSql(*this));
  OracleLinha.SetParameters({rowid});
  OracleLinha.Open();
  std::optional<firebird::DeliveredValues> values;
  OracleLinha.First();
  if (!OracleLinha.Eof()) {
    values = firebird::DeliveredValues{OracleLinha.FieldAsString(FIELD_ACAO), OracleLinha.FieldAsString(FIELD_DADOS),
                                       OracleLinha.FieldAsString(FIELD_TIPO), OracleLinha.FieldAsString(FIELD_VERSAO)};
  }
  OracleLinha.Close();
  return values;
}

void TIntegracao::DescartarProvasMarcadas() {
  if (marcadas_.empty() || !FB_TMP_INTEGRACAO.Active() || IBDatabase.CallsBroken()) return;
  try {
    for (const firebird::DeliveryProof& marked : marcadas_) FB_TMP_INTEGRACAO.DropProof(marked);
    IBTransaction.Commit();
    marcadas_.clear();
  } catch (const std::exception&) {
    // Left for the next pass, which finds their rows marked and drops them.
  }
}

// A failure that left the table closed (its reopen after a row's commit or after a row taken back,
// the slowness line) ends the pass once the row is told: the rows not reached stay pending without
// a text that is not their own. When the Firebird connection is gone, that is the pass's usual end;
// else the failure leaves the pass.
void TIntegracao::FalhaAposGravar(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    GravarLog(" Erro " + EscapeControls(e.what()));
  }
  if (!Interrupted()) std::rethrow_exception(failure);
}

void TIntegracao::MarcarErro(const std::string& message) {
  FB_TMP_INTEGRACAO.Cancel();
  OracleQuery.Edit();
  GravarLog(" Erro " + EscapeControls(message));
  OracleQuery.SetField(FIELD_ERRO, message);
  OracleQuery.Post();
  OracleQuery.Next();
}

void TIntegracao::MarcarEntregue(MonotonicTime loop_start) {
  GravarLog("Tempo Execução: " + ElapsedTimeText(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    clock_.Monotonic() - loop_start)));
  const MonotonicTime step_start = clock_.Monotonic();
  OracleQuery.Edit();
  OracleQuery.SetField(FIELD_STATUS, "X");
  OracleQuery.Post();
  if (em_maos_) marcadas_.push_back(*std::exchange(em_maos_, std::nullopt));
  if (clock_.Monotonic() > step_start + kSlowStep)
    GravarLog("Gravou no oracle mais de um minuto : " + EscapeControls(OracleQuery.FieldAsString(FIELD_DADOS)));
  OracleQuery.Next();
}

void TIntegracao::ContarPendentes() {
  // Only the figures need the counts: a failure leaves them unknown, never fails the pass.
  try {
    oracle::OracleQuery count(OracleConection);
    count.SetSql(CountPendingSql(*this));
    count.Open();
    summary_.pending = std::stoi(count.Cell(0, 0).value_or("0"));
    summary_.pending_with_error = std::stoi(count.Cell(0, 1).value_or("0"));
  } catch (const std::exception&) {
    summary_.pending.reset();
    summary_.pending_with_error.reset();
  }
}

void TIntegracao::Deixar(const std::string& why) {
  GravarLog(why + EscapeControls(OracleQuery.FieldAsString(FIELD_ACAO)) + " - " +
            EscapeControls(OracleQuery.FieldAsString(FIELD_VERSAO)) + " : " + AgoraTexto());
  ++summary_.skipped;
  OracleQuery.Next();
}

void TIntegracao::CancelPass(const std::string& reason) {
  cancelled_ = true;
  IBDatabase.CancelCalls(reason);
  OracleConection.BreakCall();
}

// A database call that a stop broke or cancelled (CancelPass) ends the pass as the stop's cancel
// ends it before its next row: a stopped pass, not a failed one, whatever the client answered the
// break with (ORA-01013, or a connection it ended: ORA-03113, ORA-03114) and wherever it came, the
// opening included.
bool TIntegracao::QuebradaPelaParada(const std::exception& e) const {
  return cancelled_ && (dynamic_cast<const OracleError*>(&e) || dynamic_cast<const FirebirdError*>(&e));
}

// A cancelled pass ends before its next row. So does one whose Firebird connection broke after it
// had opened: a call the watch gave up (cancelled or aborted), or a connection found lost (a
// server restarted, a network cut). The row in hand has its own error text; the rows not reached
// stay pending, untouched, for the next pass, which connects afresh, rather than each getting an
// error that is not its own. (When the connections did not open, every row gets the closed
// table's error, as always.)
bool TIntegracao::Interrupted() const {
  return cancelled_ || (!summary_.connection_error && IBDatabase.CallsBroken());
}

void TIntegracao::Fechar() {
  DescartarProvasMarcadas();
  summary_.unsettled = ContarEmAberto();
  em_maos_.reset();
  marcadas_.clear();
  OracleLinha.Close();
  OracleQuery.Close();
  OracleConection.Close();
  IBDatabase.Close();
  journal_.reset();
  GravarLog(" Processo Encerrado " + AgoraTexto());
}

void TIntegracao::IntegrarRegistros() {
  summary_ = {};
  encerra_apos_linha_ = nullptr;  // a pass that failed as a whole may have left one
  OnPassBegins();
  // Until the pass has closed its databases, whichever way it ends.
  struct Passing {
    explicit Passing(bool& flag) : flag(flag) { flag = true; }
    ~Passing() { flag = false; }
    bool& flag;
  } passing(passing_);
  CarregarConfiguracao();
  GravarLog(" Iniciado 2.1 integracao " + AgoraTexto());

  std::exception_ptr escaping;
  try {
    try {
      Percorrer();
    } catch (const std::exception& e) {
      if (!QuebradaPelaParada(e)) throw;
      GravarLog(" Erro " + EscapeControls(e.what()));
    }
  } catch (...) {
    escaping = std::current_exception();
  }
  summary_.stopped = cancelled_;
  summary_.firebird_lost = !cancelled_ && !summary_.connection_error && IBDatabase.CallsBroken();

  Fechar();  // an error here takes the place of one already on its way out
  if (escaping) std::rethrow_exception(escaping);
}

void TIntegracao::Percorrer() {
  AbrirDiario();
  try {
    AbrirConexoes();
  } catch (const std::exception& e) {
    if (QuebradaPelaParada(e)) throw;
    summary_.connection_error = e.what();
    GravarLog(" Erro conexão " + AgoraTexto() + " = " + EscapeControls(e.what()) + "\r" +
              QueryTextForLog(OracleQuery.Sql()));
  }
  summary_.oracle_opened = OracleQuery.Active();
  summary_.firebird_opened = FB_TMP_INTEGRACAO.Active();
  AcertarPendencias();
  summary_.selected = OracleQuery.RecordCount();
  GravarLog(" Nr de Registros para Importar: " + std::to_string(summary_.selected));
  const MonotonicTime loop_start = clock_.Monotonic();

  std::string reached;  // the last row the walk reached: the next pass begins after it
  try {
    Caminhar(reached, loop_start);
  } catch (...) {
    // Whatever ends the pass at a row, the next begins after it: a row that ends every pass holds
    // no row behind it. The failure on its way out is the one told.
    try {
      GuardarPosicao(reached);
    } catch (const std::exception& e) {
      GravarLog(" Erro diário de entregas " + AgoraTexto() + " = " + EscapeControls(e.what()));
    }
    throw;
  }
  // A stop waits for no count: the figures then leave the pending rows unknown.
  if (!ARQUIVO_METRICAS.empty() && OracleQuery.Active() && !cancelled_) ContarPendentes();
  GuardarPosicao(reached);
}

void TIntegracao::GuardarPosicao(const std::string& reached) {
  journal_->SetPosition(reached);
  journal_->Compact();
}

void TIntegracao::Caminhar(std::string& reached, MonotonicTime loop_start) {
  while (!OracleQuery.Eof() && !Interrupted()) {
    // The journal keeps only a position a proof could hold.
    if (firebird::ProofHoldsRowid(OracleQuery.RowId())) reached = OracleQuery.RowId();
    if (PularNaoAcertado()) continue;
    // Only the row step is guarded: a failure while recording a failure, or while marking a
    // delivered row, ends the pass so that no row is marked without its row in Firebird.
    std::optional<std::string> failure;
    std::optional<std::string> left;
    try {
      left = ImportarRegistroAtual();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (left) {
      Deixar(*left);
    } else {
      if (failure) {
        MarcarErro(*failure);
        ++summary_.failed;
      } else {
        MarcarEntregue(loop_start);
        ++summary_.delivered;
      }
      OnRowDone();
    }
    if (const std::exception_ptr ending = std::exchange(encerra_apos_linha_, nullptr)) {
      FalhaAposGravar(ending);
      return;
    }
  }
  summary_.walked = OracleQuery.Eof();
}

}  // namespace velquor
