#pragma once

#include <atomic>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "integration/time_limits.h"
#include "integration/system/clock.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "integration/oracle/oracle_connection.h"
#include "integration/oracle/oracle_query.h"
#include "integration/pass/delivery_journal.h"
#include "integration/pass/pass_summary.h"
#include "integration/pass/pending_walk.h"
#include "integration/settings/settings.h"

namespace velquor {

// Owns the settings fields and the database objects of the service, and runs one integration
// pass: pending Oracle rows become rows of TMP_INTEGRACAO, each committed on its own with the
// proof of its delivery, and are then marked "X" (or carry the error text and stay pending).
class TIntegracao : public CamposConfiguracao {
 public:
  // folder holds the settings file and the activity log (with its trailing '/'); limits are
  // those of the database calls (shorter ones only in tests).
  TIntegracao(std::string folder, const Clock& clock, const DatabaseTimeLimits& limits = kDatabaseTimeLimits);
  virtual ~TIntegracao() = default;

  // Writes "Ini = <path>" to the log, then reads every settings field from the file.
  void CarregarConfiguracao();
  // The same log line and read, into a copy of the caller's: the fields stay as they are.
  CamposConfiguracao ReadSettings();
  // Appends one line to the activity log; throws IoError.
  void GravarLog(std::string_view text);
  // One whole pass; errors that escape it are thrown after both databases are closed.
  virtual void IntegrarRegistros();

  // From another thread, for a process that is stopping and cannot wait for the pass: the pass in
  // hand ends as soon as it can. Its Firebird call in hand, and every later one, is cancelled
  // (reason going into the error's message); its Oracle call in hand (or else its next one) is
  // broken, ending with ORA-01013, which ends the pass as a stopped one; no further row begins; the
  // databases are closed as usual. Later passes of this object end likewise. Throws OracleError
  // when the Oracle client refuses the break (the Firebird calls are cancelled all the same).
  void CancelPass(const std::string& reason);

  // What the last pass (even one that failed as a whole) did; all zero before the first.
  const PassSummary& UltimaPassagem() const { return summary_; }

  const std::string& Folder() const { return folder_; }
  const Clock& clock() const { return clock_; }
  std::string AgoraTexto() const;  // the date-time text of now

 protected:
  // Told when a pass begins (with the pass lock held) and after each row it delivered or failed,
  // so that a host can show the pass at work; UltimaPassagem() holds the counts so far.
  virtual void OnPassBegins() {}
  virtual void OnRowDone() {}
  // Told whenever the pass in hand moves short of a row: each call of either database that
  // returned (the logon, an execute, a fetch, a commit, ...) or a settled journal record, so that
  // a host can tell a slow pass from a stuck one.
  virtual void OnPassMoved() {}

  oracle::OracleDriverLink FDPhysOracleDriverLink1;
  oracle::OracleConnection OracleConection{FDPhysOracleDriverLink1};
  PendingWalk OracleQuery{OracleConection};
  firebird::FirebirdDatabase IBDatabase;
  firebird::FirebirdTransaction IBTransaction{IBDatabase};
  firebird::TmpIntegracaoTable FB_TMP_INTEGRACAO{IBTransaction};

 private:
  // The pass from the journal's opening to its compaction, the databases closed after it.
  void Percorrer();
  // The walk over the selected rows; reached is the last row it came to.
  void Caminhar(std::string& reached, MonotonicTime loop_start);
  void GuardarPosicao(const std::string& reached);
  bool QuebradaPelaParada(const std::exception& e) const;
  void AbrirConexoes();
  void AbrirDiario();
  // Defined with the settlement, in delivery_settlement.cpp: an older version's journal records,
  // then the proofs an earlier pass left in Firebird.
  void AcertarPendencias();
  // Ends this installation's connections that a process gave up (this one, or one no longer
  // running on this host), which the server kept: a delivery one of them holds would keep its row
  // waiting. Any other connection is left alone.
  void EncerrarConexoesAbandonadas();
  // Each returns whether it marked a row "X".
  bool AcertarEntregas();
  bool AcertarProvas();
  bool AcertarEntrega(const Delivery& delivery);
  bool MarcarGravada(const Delivery& delivery, bool pending);
  bool ConexaoDaEntregaAberta(const Delivery& delivery);
  // Marks an earlier pass's record done, counting it.
  void Acertada(const Delivery& delivery);
  void DescartarAlheia(const Delivery& delivery);
  std::optional<firebird::DeliveredValues> ValoresPendentes(const std::string& rowid);
  bool PularNaoAcertado();
  // Logs why the current row is left for a later pass, counts it skipped, and moves on.
  void Deixar(const std::string& why);
  // Drops the proofs of the rows marked "X" since the last commit, and commits (quietly: a proof
  // left is settled by the next pass).
  void DescartarProvasMarcadas();
  // The deliveries left unsettled as the pass ends: the older journal's open records and the proofs
  // in Firebird; unknown when either cannot be read.
  std::optional<int> ContarEmAberto();
  // The source row with this ROWID read afresh, while it is pending: its values; nothing otherwise.
  std::optional<firebird::DeliveredValues> LinhaPendente(const std::string& rowid);
  // The current source row's values that a delivery stores and is known by.
  firebird::DeliveredValues ValoresOrigem() const;
  // The row in hand's step up to its commit. When the row is left for a later pass without an
  // error text, returns the log line that says why.
  std::optional<std::string> ImportarRegistroAtual();
  // Takes back the row in hand and its proof, and opens the table again for the next row.
  void Desfazer();
  void FalhaAposGravar(const std::exception_ptr& failure);
  void MarcarErro(const std::string& message);
  void MarcarEntregue(MonotonicTime loop_start);
  // The pending rows left, and those with an error text, for the service's figures.
  void ContarPendentes();
  bool Interrupted() const;
  void Fechar();

  std::string folder_;
  const Clock& clock_;
  PassSummary summary_;
  std::optional<DeliveryJournal> journal_;  // open during a pass
  // One pending source row, read again by its ROWID.
  oracle::OracleQuery OracleLinha{OracleConection, oracle::UnreadableValue::kFailsItsRow};
  std::optional<firebird::DeliveryProof> em_maos_;   // the proof of the row in hand, once committed
  std::vector<firebird::DeliveryProof> marcadas_;  // proofs whose row's "X" is committed, to drop
  // What ends the pass once the row in hand is told: the table not opening again (after the row's
  // commit, or after it was taken back), or the slowness line after its commit.
  std::exception_ptr encerra_apos_linha_;
  std::atomic<bool> cancelled_{false};
  bool passing_ = false;  // a pass is in hand: its database calls are its steps
};

}  // namespace velquor
