// How fast a backlog drains when passes follow one another at once (PASSES_SEGUIDAS large
// enough): the service's passes drain the pending rows, beside the bare loop draining the same
// rows in rounds of 999 (the database work alone: see pass_overhead_bench), also with the proofs of
// its deliveries, which the passes store (what exactly-once costs); the resident memory
// after each pass, which must stay flat; and what the figures' count of the pending rows costs
// with all of them pending.
//   VELQUOR_FB_DIR=... LD_LIBRARY_PATH=build/oracle-standin build/bin/backlog_bench [rows, 20000]

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "integration/oracle/oracle_connection.h"
#include "integration/oracle/oracle_query.h"
#include "integration/pass/integration_pass.h"
#include "service/supervision/backlog_run.h"

namespace {

using namespace velquor;

template <typename F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

// The figures' count of the pending rows, as a pass runs it.
void CountPending(bench::World& world) {
  const CamposConfiguracao settings = LerConfiguracao(world.folder.File("Velquor.ini"));
  oracle::OracleDriverLink link;
  oracle::OracleConnection connection(link);
  oracle::SetLoginParams(connection, settings.CAMINHO_ORACLE, settings.USUARIO_ORACLE, settings.SENHA_ORACLE);
  connection.Open();
  oracle::OracleQuery count(connection);
  count.SetSql(CountPendingSql(settings));
  const double seconds = Seconds([&] { count.Open(); });
  std::printf("pending rows' count: %s rows in %.3f s\n", count.Cell(0, 0).value_or("?").c_str(), seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
  try {
    bench::World world(rows);
    CountPending(world);

    int rounds = 0;
    const double bare = Seconds([&] {
      while (bench::RunBareLoop(world) > 0) ++rounds;
    });
    world.MakePendingAgain();
    // The same with each delivery's proof, as the passes store them.
    const double bare_with_proofs = Seconds([&] {
      while (bench::RunBareLoop(world, true) > 0) {
      }
    });
    world.MakePendingAgain();

    // One pass object for all, as the service keeps it; the run of passes as the service decides it.
    const SystemClock clock;
    TIntegracao pass(world.folder.path(), clock);
    BacklogRun run;
    std::vector<long> resident;
    const double backlog = Seconds([&] {
      do {
        pass.IntegrarRegistros();
        resident.push_back(ResidentKiB());
      } while (run.NextFollows(pass.UltimaPassagem(), INT_MAX));
    });
    const int left = world.Pending();

    std::printf("%d pending rows; %d left after the passes\n", rows, left);
    std::printf("bare loop: %8.1f s, %8.1f rows/s (%d rounds of 999)\n", bare, rows / bare, rounds);
    std::printf("passes:    %8.1f s, %8.1f rows/s (%zu passes back to back)\n", backlog, (rows - left) / backlog,
                resident.size());
    std::printf("ratio:     %8.3f (passes / bare loop)\n", backlog / bare);
    std::printf("bare loop with the proofs: %8.1f s; passes / it: %.3f\n", bare_with_proofs,
                backlog / bare_with_proofs);
    std::printf("resident memory after each pass: first %ld KiB, most %ld KiB, last %ld KiB\n", resident.front(),
                *std::max_element(resident.begin(), resident.end()), resident.back());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
