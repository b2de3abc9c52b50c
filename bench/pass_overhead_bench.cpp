// What the integration pass costs beyond its database work: one 999-row pass against the Oracle
// stand-in and the local Firebird server, beside a bare loop doing the same database operations
// (Firebird insert, commit, reopen; Oracle mark) without the pass's logic and log. The bare loop
// runs also with the delivery journal's work (a record before each commit, synced or not, and
// its marks after the commit and the "X"), to show what exactly-once delivery costs.
//   VELQUOR_FB_DIR=... LD_LIBRARY_PATH=build/oracle-standin build/bin/pass_overhead_bench [runs]
// The scratch folders lie under $TMPDIR (or /tmp): put it on the disk the service would use, as
// the cost of a sync depends on it.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "integration/log/date_time_text.h"
#include "integration/pass/delivery_fingerprint.h"
#include "integration/pass/delivery_journal.h"
#include "integration/pass/integration_pass.h"
#include "testing/oracle-standin/standin_database.h"
#include "tests/support/firebird_test_database.h"
#include "tests/support/scratch_folder.h"

namespace {

using namespace velquor;
constexpr int kRows = 999;
constexpr const char* kTable = "tarsinel.\"INTERFACE_ORCL\"";

struct World {
  testing::ScratchFolder folder;
  std::string oracle_file = folder.File("oracle.db");
  oracle_standin::StandinDatabase oracle{oracle_file};
  testing::FirebirdTestDatabase firebird;

  World() {
    oracle.RunFile(std::string(VELQUOR_SOURCE_DIR) + "/testing/oracle-standin/interface_tables.sql");
    std::string script = "CREATE USER velquor IDENTIFIED BY senha;\n";
    for (int i = 0; i < kRows; ++i)
      script += std::string("INSERT INTO ") + kTable +
                " (ACAO, DADOS, TIPO, VERSAO, STATUS) VALUES ('INS', '" + std::string(200, 'd') +
                "', 'PEDIDO', '2.0', 'A');\n";
    oracle.Run(script);
    testing::WriteFileBytes(folder.File("Velquor.ini"),
                            "[QVIntegracao]\r\nORACLE=" + oracle_file + "\r\nUU=velquor\r\nSS=senha\r\n"
                            "FIREBIRD=" + firebird.ServerPath() + "\r\n");
  }
  void MakePendingAgain() { oracle.Run(std::string("UPDATE ") + kTable + " SET STATUS = 'A'"); }
};

// The pass as the service runs it.
void RunPass(World& world) {
  const SystemClock clock;
  TIntegracao pass(world.folder.path(), clock);
  pass.IntegrarRegistros();
}

// The same database operations, nothing else; with a journal, its record and mark as well.
void RunBareLoop(World& world, std::optional<DeliveryJournal::Sync> journal_sync = std::nullopt) {
  const CamposConfiguracao settings = LerConfiguracao(world.folder.File("Velquor.ini"));
  oracle::OracleDriverLink link;
  oracle::OracleConnection connection(link);
  oracle::SetLoginParams(connection, settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE,
                         settings.SENHA_ORACLE);
  oracle::OracleQuery query(connection);
  query.SetSql(settings.SQL_ORACLE);
  query.SetParameters({""});  // the walk from its first row
  query.Open();
  firebird::FirebirdDatabase database;
  database.SetDatabaseName(settings.CAMINHO_FIREBIRD);
  database.SetLogin(settings.USUARIO_FIREBIRD, settings.SENHA_FIREBIRD);
  database.SetCharacterSet("ISO8859_1");
  firebird::FirebirdTransaction transaction(database);
  firebird::TmpIntegracaoTable table(transaction);
  table.Open();
  std::optional<DeliveryJournal> journal;
  if (journal_sync) journal.emplace(world.folder.path(), *journal_sync);
  for (query.First(); !query.Eof(); query.Next()) {
    firebird::TargetRow row;
    row.ACAO = query.FieldAsString("ACAO");
    row.DADOS = query.FieldAsString("DADOS");
    row.DATA = row.HORA = ToLocal(std::chrono::system_clock::now());
    row.TIPO = query.FieldAsString("TIPO");
    row.VERSAO = query.FieldAsString("VERSAO");
    row.STATUS = "PROCESSAR";
    table.Append();
    const int64_t nrecno = table.Post(row);
    if (journal) journal->Record({query.RowId(), nrecno, DeliveryFingerprint({row.ACAO, row.DADOS, row.TIPO, row.VERSAO})});
    transaction.Commit();
    if (journal) journal->MarkCommitted(query.RowId());
    table.Open();
    query.Edit();
    query.SetField("STATUS", "X");
    query.Post();
    if (journal) journal->Settle(query.RowId());
  }
  if (journal) journal->Compact();
  database.Close();
  connection.Close();
}

template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  try {
    World world;
    std::vector<double> pass, bare, synced, unsynced;
    for (int i = 0; i < runs; ++i) {  // alternated, so that drift hits all alike
      world.MakePendingAgain();
      pass.push_back(Seconds([&] { RunPass(world); }));
      world.MakePendingAgain();
      bare.push_back(Seconds([&] { RunBareLoop(world); }));
      world.MakePendingAgain();
      synced.push_back(Seconds([&] { RunBareLoop(world, DeliveryJournal::Sync::kBeforeCommit); }));
      world.MakePendingAgain();
      unsynced.push_back(Seconds([&] { RunBareLoop(world, DeliveryJournal::Sync::kNone); }));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double p = Median(pass), b = Median(bare), js = Median(synced), ju = Median(unsynced);
    std::printf("%d rows, median of %d runs\n", kRows, runs);
    std::printf("pass:      %8.1f rows/s\n", kRows / p);
    std::printf("bare loop: %8.1f rows/s\n", kRows / b);
    std::printf("overhead:  %8.1f %%\n", (p / b - 1) * 100);
    std::printf("bare loop with the journal, synced:   %8.1f rows/s, %+.1f %%\n", kRows / js, (js / b - 1) * 100);
    std::printf("bare loop with the journal, unsynced: %8.1f rows/s, %+.1f %%\n", kRows / ju, (ju / b - 1) * 100);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
