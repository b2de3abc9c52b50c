// What the integration pass costs beyond its database work: one 999-row pass against the Oracle
// stand-in and the local Firebird server, beside a bare loop doing the same database operations
// (Firebird insert, commit, reopen; Oracle mark) without the pass's logic and log. The bare loop
// runs also with the proofs of its deliveries (an insert before each commit, the previous proof's
// delete with it), to show what exactly-once delivery costs in Firebird.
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

#include "bench/bench_world.h"
#include "integration/pass/integration_pass.h"

namespace {

using namespace velquor;
constexpr int kRows = 999;
using bench::World;

// The pass as the service runs it.
void RunPass(World& world) {
  const SystemClock clock;
  TIntegracao pass(world.folder.path(), clock);
  pass.IntegrarRegistros();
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
    World world(kRows);
    std::vector<double> pass, bare, proofs;
    for (int i = 0; i < runs; ++i) {  // alternated, so that drift hits all alike
      world.MakePendingAgain();
      pass.push_back(Seconds([&] { RunPass(world); }));
      world.MakePendingAgain();
      bare.push_back(Seconds([&] { bench::RunBareLoop(world); }));
      world.MakePendingAgain();
      proofs.push_back(Seconds([&] { bench::RunBareLoop(world, true); }));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double p = Median(pass), b = Median(bare), bp = Median(proofs);
    std::printf("%d rows, median of %d runs\n", kRows, runs);
    std::printf("pass:      %8.1f rows/s\n", kRows / p);
    std::printf("bare loop: %8.1f rows/s\n", kRows / b);
    std::printf("overhead:  %8.1f %%\n", (p / b - 1) * 100);
    std::printf("pass / bare loop: %.3f\n", p / b);
    std::printf("bare loop with the proofs: %8.1f rows/s, %+.1f %%\n", kRows / bp, (bp / b - 1) * 100);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
