#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/pass/pass_fixture.h"
#include "tests/support/namespaced_firebird_server.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using Lines = std::vector<std::string>;

const std::string kClosed = "FB_TMP_INTEGRACAO: Cannot perform this operation on a closed dataset";
// Far more than any limit here with the client's wait between a cancel and an abort (5 s).
constexpr auto kGenerous = 60s;

// A Firebird server of the test's own that stops answering: hung (SIGSTOP, its kernel still
// acknowledges every packet) or cut off (every packet to and from its port dropped).
class DeadFirebird : public ::testing::Test, public testing::WithNamespacedFirebirdServer {
 protected:
  enum class Fault { kHang, kDrop };

  void SetUp() override {
    if (!server_) GTEST_SKIP() << unavailable_;
  }
  void MakePass(const DatabaseTimeLimits& limits) { f_ = std::make_unique<testing::PassFixture>(limits); }

  void Break(Fault fault) { fault == Fault::kHang ? server_->Hang() : server_->DropPackets(); }
  void Heal(Fault fault) { fault == Fault::kHang ? server_->Resume() : server_->PassPackets(); }

  // rows pending rows named after the case.
  std::vector<std::string> AddRows(const std::string& name, int rows) {
    std::vector<std::string> dados;
    for (int i = 0; i < rows; ++i) {
      dados.push_back(name + " " + std::to_string(i));
      f_->AddPending("INS", dados.back(), "T", "1");
    }
    return dados;
  }
  // The source rows (DADOS, STATUS, ERRO) of these.
  std::vector<Lines> RowsOf(const std::vector<std::string>& dados) {
    std::vector<Lines> rows;
    for (const Lines& row : f_->SourceRows()) {
      if (std::find(dados.begin(), dados.end(), row[0]) != dados.end()) rows.push_back(row);
    }
    return rows;
  }
  // A pass of its own with the default limits, once the server is back: every row is marked
  // "X" and stored exactly once.
  void ExpectNextPassDeliversEveryRowOnce(const std::string& context) {
    TIntegracao next(f_->folder.path(), f_->clock);
    next.IntegrarRegistros();
    Lines source;
    for (const Lines& row : f_->SourceRows()) {
      EXPECT_EQ(row[1], "X") << context << ": " << row[0] << " " << row[2];
      source.push_back(row[0]);
    }
    Lines stored = f_->StoredDados();
    std::sort(source.begin(), source.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, source) << context << "\n" << f_->LogText();
  }

  std::unique_ptr<testing::PassFixture> f_;
};

TEST_F(DeadFirebird, APassEndsWithinItsTimeLimitsAndTheNextDeliversEveryRowOnce) {
  // Short limits keep the test short (what counts is that the pass ends near them), yet far above
  // what a healthy server takes for the rows before the fault, even on a busy machine.
  const DatabaseTimeLimits limits{2min, 10s, 10000ms};
  MakePass(limits);
  struct Case {
    const char* name;
    Fault fault;
    bool mid_pass;  // after the second row, else before the attach
  };
  const Case cases[] = {
      {"hung before the attach", Fault::kHang, false},
      {"cut off before the attach", Fault::kDrop, false},
      {"hung mid-pass", Fault::kHang, true},
      {"cut off mid-pass", Fault::kDrop, true},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> dados = AddRows(c.name, 5);
    int rows_done = 0;
    f_->pass.after_row = [&] {
      if (++rows_done == 2 && c.mid_pass) Break(c.fault);
    };
    if (!c.mid_pass) Break(c.fault);
    const auto start = steady_clock::now();
    EXPECT_NO_THROW(f_->pass.IntegrarRegistros()) << c.name;
    const auto took = steady_clock::now() - start;
    Heal(c.fault);
    f_->pass.after_row = nullptr;
    std::cout << c.name << ": the pass ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_LT(took, kGenerous) << c.name;
    EXPECT_NE(f_->LogText().rfind(" Processo Encerrado "), std::string::npos) << c.name;
    const std::vector<Lines> rows = RowsOf(dados);
    ASSERT_EQ(rows.size(), 5u) << c.name;
    const PassSummary& summary = f_->pass.UltimaPassagem();
    if (!c.mid_pass) {
      // As any other failed attach: the connection error, and every row gets the closed table's.
      ASSERT_TRUE(summary.connection_error) << c.name;
      for (const Lines& row : rows) EXPECT_EQ(row, (Lines{row[0], "A", kClosed})) << c.name;
    } else {
      // The third row's insert is cancelled and then aborted, which closes the connection: that row
      // fails with the client's error and the reason, and the rows after it are left for the next pass.
      EXPECT_FALSE(summary.connection_error) << c.name;
      EXPECT_EQ(summary.delivered, 2) << c.name;
      EXPECT_EQ(summary.failed, 1) << c.name;
      EXPECT_EQ(rows[0][1], "X") << c.name;
      EXPECT_EQ(rows[1][1], "X") << c.name;
      EXPECT_EQ(rows[2][1], "A") << c.name;
      EXPECT_NE(rows[2][2].find("\n-no answer within 10 s: the call was cancelled and its connection closed"),
                std::string::npos)
          << c.name << ": " << rows[2][2];
      for (size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], (Lines{rows[i][0], "A", "<null>"})) << c.name;
    }
    ExpectNextPassDeliversEveryRowOnce(c.name);
    if (HasFailure()) break;
  }
}

TEST_F(DeadFirebird, ACancelledPassEndsAtOnceWhereverItWaits) {
  struct Case {
    const char* name;
    Fault fault;
    bool mid_pass;
  };
  const Case cases[] = {
      {"cut off before the attach", Fault::kDrop, false},
      {"hung mid-pass", Fault::kHang, true},
  };
  for (const Case& c : cases) {
    // The real limits: the pass would wait 30 s for the attach and 2 minutes for a call. A pass
    // once cancelled stays so: each case has one of its own.
    MakePass(kDatabaseTimeLimits);
    const std::vector<std::string> dados = AddRows(c.name, 5);
    std::thread canceller;
    const auto cancel_soon = [&] {
      canceller = std::thread([&] {
        std::this_thread::sleep_for(1s);
        f_->pass.CancelPass("asked to stop");
      });
    };
    int rows_done = 0;
    f_->pass.after_row = [&] {
      if (++rows_done == 2 && c.mid_pass) {
        Break(c.fault);
        cancel_soon();
      }
    };
    if (!c.mid_pass) {
      Break(c.fault);
      cancel_soon();
    }
    const auto start = steady_clock::now();
    EXPECT_NO_THROW(f_->pass.IntegrarRegistros()) << c.name;
    const auto took = steady_clock::now() - start;
    canceller.join();
    Heal(c.fault);
    std::cout << c.name << ": the cancelled pass ended after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    EXPECT_LT(took, 20s) << c.name;
    const std::vector<Lines> rows = RowsOf(dados);
    ASSERT_EQ(rows.size(), 5u) << c.name;
    if (c.mid_pass) {
      EXPECT_EQ(f_->pass.UltimaPassagem().delivered, 2) << c.name;
      for (size_t i = 3; i < rows.size(); ++i) EXPECT_EQ(rows[i], (Lines{rows[i][0], "A", "<null>"})) << c.name;
      // The third row, if its insert was in hand, failed with the reason.
      if (rows[2][1] == "A" && rows[2][2] != "<null>") {
        EXPECT_NE(rows[2][2].find("\n-asked to stop: the call was cancelled"), std::string::npos) << rows[2][2];
      }
    } else {
      // The stop's cancel ended the opening: a stopped pass, not a connection that failed.
      EXPECT_TRUE(f_->pass.UltimaPassagem().stopped) << c.name;
      EXPECT_FALSE(f_->pass.UltimaPassagem().connection_error) << *f_->pass.UltimaPassagem().connection_error;
      EXPECT_NE(f_->LogText().find("asked to stop"), std::string::npos) << f_->LogText();
      for (const Lines& row : rows) EXPECT_EQ(row, (Lines{row[0], "A", "<null>"})) << c.name;
    }
    ExpectNextPassDeliversEveryRowOnce(c.name);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace velquor
