// The price of committing every row on its own, as the integration pass does (insert, commit,
// reopen with the table's select), beside the same inserts committed once at the end.
//   VELQUOR_FB_DIR=/tmp/velquor-dev-fb/db build/bin/firebird_row_cycle_bench [rows]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "integration/log/date_time_text.h"
#include "integration/firebird/firebird_database.h"
#include "integration/firebird/firebird_transaction.h"
#include "integration/firebird/tmp_integracao_table.h"
#include "tests/support/firebird_test_database.h"

namespace {

using velquor::firebird::FirebirdDatabase;
using velquor::firebird::FirebirdTransaction;
using velquor::firebird::TargetRow;
using velquor::firebird::TmpIntegracaoTable;
using velquor::testing::FirebirdTestDatabase;

constexpr int kRuns = 3;

enum class Commits { kEachRow, kOnceAtTheEnd };

// Rows per second of one run on a fresh database.
double Run(bool embedded, Commits commits, int rows) {
  FirebirdTestDatabase db;
  FirebirdDatabase database;
  database.SetDatabaseName(embedded ? db.File() : db.ServerPath());
  database.SetLogin("TAVUN", "vel2tq9");
  database.SetCharacterSet("ISO8859_1");
  FirebirdTransaction transaction(database);
  TmpIntegracaoTable table(transaction);

  TargetRow row;
  row.ACAO = "INS";
  row.DADOS = std::string(200, 'd');
  row.TIPO = "PEDIDO";
  row.VERSAO = "1";
  row.STATUS = "PROCESSAR";
  const auto start = std::chrono::steady_clock::now();
  table.Open();
  for (int i = 0; i < rows; ++i) {
    row.DATA = row.HORA = velquor::ToLocal(std::chrono::system_clock::now());
    table.Append();
    table.Post(row);
    if (commits == Commits::kEachRow) {
      transaction.Commit();
      table.Open();
    }
  }
  transaction.Commit();
  database.Close();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return rows / elapsed.count();
}

double Median(bool embedded, Commits commits, int rows) {
  std::vector<double> figures;
  for (int run = 0; run < kRuns; ++run) figures.push_back(Run(embedded, commits, rows));
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 999;
  try {
    std::printf("%d rows into TMP_INTEGRACAO, rows/s, median of %d runs\n", rows, kRuns);
    std::printf("%-26s %14s %16s %8s\n", "mode", "commit per row", "one commit", "ratio");
    for (bool embedded : {false, true}) {
      const double each = Median(embedded, Commits::kEachRow, rows);
      const double once = Median(embedded, Commits::kOnceAtTheEnd, rows);
      std::printf("%-26s %14.0f %16.0f %7.1fx\n", embedded ? "embedded (plain path)" : "server over localhost",
                  each, once, once / each);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
