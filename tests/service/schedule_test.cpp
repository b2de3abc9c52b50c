#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/errors.h"
#include "integration/pass/exclusive_pass.h"
#include "integration/pass/pass_lock.h"
#include "integration/system/file_descriptor.h"
#include "integration/text_encoding.h"
#include "service/framework/message_loop.h"
#include "service/framework/service_application.h"
#include "service/tqv_servico_integrador.h"
#include "tests/service/framework/recording_platform.h"
#include "tests/service/short_period.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::MinutosFor;
using testing::RecordingPlatform;
using testing::ScratchFolder;
using Event = RecordingPlatform::Event;
using SteadyClock = std::chrono::steady_clock;
using enum ServiceState;

// Timing bounds: never early, and late by no more than even a very busy machine can explain.
constexpr auto kLateness = 20s;

struct Pass {
  SteadyClock::time_point start, end;
  std::thread::id thread;
};

// The service with a pass of the test's making, noting when each pass ran.
class Servico : public TQVServicoIntegrador {
 public:
  using TQVServicoIntegrador::TQVServicoIntegrador;

  std::function<void(size_t pass)> on_pass;  // the pass's work; none runs the real pass
  SteadyClock::time_point started_at;

  void IntegrarRegistros() override {
    size_t number;
    {
      std::lock_guard lock(mutex_);
      passes_.push_back({SteadyClock::now(), {}, std::this_thread::get_id()});
      number = passes_.size();
    }
    on_pass ? on_pass(number) : TQVServicoIntegrador::IntegrarRegistros();
    std::lock_guard lock(mutex_);
    passes_[number - 1].end = SteadyClock::now();
    ++ended_;
    ended_changed_.notify_all();
  }

  std::vector<Pass> Passes() {
    std::lock_guard lock(mutex_);
    return passes_;
  }
  bool WaitForPassesEnded(size_t count, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mutex_);
    return ended_changed_.wait_for(lock, timeout, [&] { return ended_ >= count; });
  }

 protected:
  void ServiceStart(bool& started) override {
    started_at = SteadyClock::now();
    TQVServicoIntegrador::ServiceStart(started);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  std::vector<Pass> passes_;
  size_t ended_ = 0;
};

class Schedule : public ::testing::Test {
 protected:
  void WriteMinutos(const std::string& value) {
    testing::WriteFileBytes(dir_.File("Velquor.ini"), "[QVIntegracao]\r\nMINUTOS=" + value + "\r\n");
  }
  void Start() {
    main_thread_ = std::thread([this] {
      main_thread_id_ = std::this_thread::get_id();
      const char* argv[] = {"Velquor"};
      app_.Run(service_, 1, argv);
    });
  }
  void Stop() {
    platform_.Control(kControlStop);
    main_thread_.join();
  }
  void TearDown() override {
    if (main_thread_.joinable()) Stop();
  }
  // The first pass waits until ReleaseFirstPass; the later ones do nothing.
  void HoldFirstPass() {
    service_.on_pass = [this](size_t number) {
      if (number > 1) return;
      first_pass_started_.set_value();
      first_pass_go_.wait();
    };
  }
  void WaitForFirstPass() { first_pass_started_.get_future().wait(); }
  void ReleaseFirstPass() { first_pass_release_.set_value(); }
  std::vector<std::string> LogLines() {
    std::istringstream log(testing::ReadFileBytes(dir_.File("LogQVIntegracao.txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line.substr(0, line.size() - 1));
    return lines;
  }

  ScratchFolder dir_;
  RecordingPlatform platform_;
  MessageLoop loop_;
  const SystemClock clock_{};
  Servico service_{platform_, loop_, dir_.path(), clock_};
  ServiceApplication app_{platform_, loop_, "/opt/velquor/Velquor", "Velquor"};
  std::thread main_thread_;
  std::thread::id main_thread_id_;
  std::promise<void> first_pass_started_, first_pass_release_;
  std::shared_future<void> first_pass_go_ = first_pass_release_.get_future().share();
};

TEST_F(Schedule, TheFirstPassComesOnePeriodAfterTheStartAndEachNextOneAPeriodAfterThePreviousEnded) {
  WriteMinutos(MinutosFor(640));
  service_.on_pass = [](size_t) { std::this_thread::sleep_for(400ms); };
  Start();
  ASSERT_TRUE(service_.WaitForPassesEnded(3));
  Stop();

  // Whether the timer is armed now depends on whether a tick ended after the stop, which
  // re-arms it; the program ends either way.
  EXPECT_EQ(service_.Tempo.Interval(), 640u);
  const std::vector<Pass> passes = service_.Passes();
  EXPECT_GE(passes[0].start - service_.started_at, 640ms);
  EXPECT_LT(passes[0].start - service_.started_at, 640ms + kLateness);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_GE(passes[i].start - passes[i - 1].end, 640ms) << i;
    EXPECT_LT(passes[i].start - passes[i - 1].end, 640ms + kLateness) << i;
  }
  for (const Pass& pass : passes) EXPECT_EQ(pass.thread, main_thread_id_);
}

TEST_F(Schedule, ATickWhileAnotherProcessRunsAPassSkipsItWithALogLineAndTheNextTickComes) {
  WriteMinutos(MinutosFor(320));
  std::optional<PassLock> other = PassLock::TryTake(dir_.path());
  ASSERT_TRUE(other);
  Start();
  const std::string skipped = std::string(" ") + kOtherPassRunning + " ";
  const auto skipped_lines = [&] {
    size_t count = 0;
    for (const std::string& line : LogLines()) count += Windows1252ToUtf8(line).starts_with(skipped);
    return count;
  };
  const auto deadline = SteadyClock::now() + 60s;
  while (skipped_lines() < 2 && SteadyClock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_GE(skipped_lines(), 2u);  // two ticks came and went
  EXPECT_TRUE(service_.Passes().empty());
  other.reset();
  ASSERT_TRUE(service_.WaitForPassesEnded(1));
  Stop();
  const std::vector<std::string> lines = LogLines();
  const std::string ini = "Ini = " + dir_.path() + "Velquor.ini";
  EXPECT_EQ(std::vector(lines.begin() + 1, lines.begin() + 3), std::vector<std::string>(2, ini));  // start-up
  const std::string& first_skip = Windows1252ToUtf8(lines[3]);
  EXPECT_TRUE(first_skip.starts_with(skipped)) << first_skip;
  EXPECT_GT(first_skip.size(), skipped.size()) << "no date-time text";
}

// The other process's pass writes its lines meanwhile: the skipped tick's line waits for them,
// and the skip is never a failure.
TEST_F(Schedule, ATickSkippedWhileTheOtherPassWritesItsLogIsNoFailure) {
  WriteMinutos(MinutosFor(320));
  std::optional<PassLock> other = PassLock::TryTake(dir_.path());
  ASSERT_TRUE(other);
  Start();
  const auto deadline = SteadyClock::now() + 60s;
  while (LogLines().size() < 3 && SteadyClock::now() < deadline) std::this_thread::sleep_for(10ms);
  {
    // The other pass in the middle of its lines, for longer than a period.
    const std::string log = dir_.File("LogQVIntegracao.txt");
    FileDescriptor writer(open((log + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    FileDescriptor reader(open(log.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(writer.get(), LOCK_EX), 0);
    ASSERT_EQ(flock(reader.get(), LOCK_EX), 0);
    std::this_thread::sleep_for(1s);
  }
  const std::string skipped = std::string(" ") + kOtherPassRunning + " ";
  const auto skipped_lines = [&] {
    size_t count = 0;
    for (const std::string& line : LogLines()) count += Windows1252ToUtf8(line).starts_with(skipped);
    return count;
  };
  while (skipped_lines() < 3 && SteadyClock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_GE(skipped_lines(), 3u);
  Stop();
  EXPECT_EQ(platform_.events(), std::vector<Event>{});
  for (const ServiceStatus& report : platform_.reports()) EXPECT_EQ(report.detail, "");
  EXPECT_TRUE(service_.Passes().empty());
}

TEST_F(Schedule, MinutosZeroNeverRunsAPass) {
  WriteMinutos("0");
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  EXPECT_TRUE(service_.Tempo.Enabled());
  EXPECT_EQ(service_.Tempo.Interval(), 0u);
  std::this_thread::sleep_for(1500ms);
  Stop();
  EXPECT_TRUE(service_.Passes().empty());
  EXPECT_EQ(LogLines().size(), 3u);  // the start-up lines alone
}

TEST_F(Schedule, AChangedMinutosKeepsTheOldPeriodUntilARestart) {
  WriteMinutos(MinutosFor(320));
  Start();
  ASSERT_TRUE(service_.WaitForPassesEnded(1));
  WriteMinutos("0");  // would disarm the timer if it were applied
  ASSERT_TRUE(service_.WaitForPassesEnded(3));
  EXPECT_EQ(service_.MINUTOS, 0);  // read, but not applied
  EXPECT_EQ(service_.Tempo.Interval(), 320u);
}

TEST_F(Schedule, PassesGoOnWhileThePauseLastsLongerThanAPeriod) {
  WriteMinutos(MinutosFor(320));
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlPause);
  ASSERT_TRUE(platform_.WaitForState(kPaused));
  const size_t before = service_.Passes().size();
  ASSERT_TRUE(service_.WaitForPassesEnded(before + 2));
  EXPECT_EQ(service_.Status(), kPaused);
  platform_.Control(kControlContinue);
  ASSERT_TRUE(platform_.WaitForState(kRunning, 2));
  Stop();
  EXPECT_EQ(platform_.reports().back().current_state, kStopped);
}

TEST_F(Schedule, AStopDuringALongPassReportsStoppedAtOnceAndThePassCompletes) {
  WriteMinutos(MinutosFor(320));
  HoldFirstPass();
  Start();
  WaitForFirstPass();
  platform_.Control(kControlStop);
  ASSERT_TRUE(platform_.WaitForState(kStopped));
  EXPECT_EQ(service_.Passes()[0].end, SteadyClock::time_point{});  // still running
  ReleaseFirstPass();
  main_thread_.join();  // the program ends once the pass has ended
  ASSERT_EQ(service_.Passes().size(), 1u);
  EXPECT_NE(service_.Passes()[0].end, SteadyClock::time_point{});
}

// The pass runs on the main thread, which cannot report while it waits for a database: the
// reports come from a thread of their own and go on while the pass in hand is within its bound.
TEST_F(Schedule, AWatchingManagerHearsTheServiceAliveWhileAPassIsInHand) {
  WriteMinutos(MinutosFor(320));
  platform_.alive_interval = 10ms;
  HoldFirstPass();
  Start();
  WaitForFirstPass();
  const size_t at_pass_start = platform_.alive_reports();
  EXPECT_TRUE(platform_.WaitForAliveReports(at_pass_start + 5));
  EXPECT_TRUE(service_.Alive());
  ReleaseFirstPass();
  Stop();
}

// Outside a pass the main loop's own turns keep the watchdog's reports coming, however long the
// service waits for its next pass; a loop stuck outside a pass (here a tick that does not return)
// falls silent once it has not turned for kMostTimeLoopStill.
TEST_F(Schedule, AMainLoopStuckOutsideAPassFallsSilentAndAnIdleOneDoesNot) {
  WriteMinutos("0");  // no pass at all
  platform_.alive_interval = 100ms;
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  const auto idle_until = SteadyClock::now() + kMostTimeLoopStill + 5s;
  while (SteadyClock::now() < idle_until) {
    ASSERT_TRUE(service_.Alive()) << "an idle service taken for a stuck one";
    std::this_thread::sleep_for(500ms);
  }

  std::promise<void> stuck, release;
  Timer stuck_tick(loop_, 1, [&] {
    stuck.set_value();
    release.get_future().wait();
  });
  stuck_tick.SetEnabled(true);
  stuck.get_future().wait();
  const auto stuck_at = SteadyClock::now();
  // Not silent the moment it gets stuck: it turned moments ago, as the idle time above showed.
  EXPECT_TRUE(service_.Alive()) << "silent before the loop's bound";
  while (service_.Alive() && SteadyClock::now() < stuck_at + kMostTimeLoopStill + kLateness)
    std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(service_.Alive());
  // A report the reporting thread began before the silence may still come in; none after it.
  std::this_thread::sleep_for(1s);
  const size_t silent_from = platform_.alive_reports();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(platform_.alive_reports(), silent_from) << "a stuck loop still reported alive";
  stuck_tick.SetEnabled(false);
  release.set_value();
  Stop();
}

TEST_F(Schedule, TheLogHoldsTheStartUpLinesAndTwoSettingsReadsAtTheStartOfEachTick) {
  WriteMinutos(MinutosFor(320));
  Start();  // the real pass: with no databases configured it logs its failure and ends
  ASSERT_TRUE(service_.WaitForPassesEnded(1));
  Stop();
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  const std::string ini = "Ini = " + dir_.path() + "Velquor.ini";
  EXPECT_TRUE(lines[0].starts_with(" Iniciado Servico 1.1 ")) << lines[0];
  EXPECT_GT(lines[0].size(), std::string(" Iniciado Servico 1.1 ").size()) << "no date-time text";
  EXPECT_EQ(std::vector(lines.begin() + 1, lines.begin() + 5), std::vector<std::string>(4, ini));
}

TEST_F(Schedule, AFailedTickGoesToTheEventLogUnderTheProgramNameAndTheNextTickComes) {
  WriteMinutos(MinutosFor(320));
  service_.on_pass = [](size_t number) {
    if (number == 1) throw OracleError(3113, "ORA-03113: end-of-file on communication channel");
  };
  Start();
  ASSERT_TRUE(service_.WaitForPassesEnded(1));  // the second pass; the first never ended
  EXPECT_GE(service_.Passes().size(), 2u);
  // The entry names the pass (by its beginning, as the activity log dates it) and what failed.
  const std::vector<Event> events = platform_.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].source, "Velquor");
  EXPECT_TRUE(std::regex_match(events[0].text,
                               std::regex("Pass begun [0-9/]+ [0-9:]+ failed before any row was selected: Oracle: "
                                          "ORA-03113: end-of-file on communication channel")))
      << events[0].text;
  EXPECT_EQ(service_.Status(), kRunning);
}

// A wall clock that an administrator or a time server keeps setting: each reading comes step
// after the one before, beyond the time that passed; the monotonic clock is the system's own.
class SteppedWallClock : public Clock {
 public:
  explicit SteppedWallClock(std::chrono::hours step) : step_(step) {}
  TimePoint Now() const override { return std::chrono::system_clock::now() + step_ * ++readings_; }
  MonotonicTime Monotonic() const override { return SteadyClock::now(); }

 private:
  const std::chrono::hours step_;
  mutable std::atomic<int> readings_{0};
};

// However the wall clock is set during a pass, an hour forward or back at each of its readings,
// the figures tell how long the pass took as the monotonic clock measured it.
TEST(ScheduleFigures, ThePassDurationIsMeasuredOnTheMonotonicClock) {
  for (const auto step : {std::chrono::hours(1), -std::chrono::hours(1)}) {
    ScratchFolder dir;
    RecordingPlatform platform;
    MessageLoop loop;
    const SteppedWallClock clock(step);
    Servico service(platform, loop, dir.path(), clock);
    ServiceApplication app(platform, loop, "/opt/velquor/Velquor", "Velquor");
    testing::WriteFileBytes(dir.File("Velquor.ini"), "[QVIntegracao]\r\nMINUTOS=" + MinutosFor(320) +
                                                         "\r\nARQUIVO_METRICAS=velquor.prom\r\n");
    const char* argv[] = {"Velquor"};
    std::thread main_thread([&] { app.Run(service, 1, argv); });
    // The real pass: with no databases configured it logs its failure and ends.
    ASSERT_TRUE(service.WaitForPassesEnded(1));
    platform.Control(kControlStop);
    main_thread.join();
    const std::string figures = testing::ReadFileBytes(dir.File("velquor.prom"));
    std::smatch duration;
    ASSERT_TRUE(std::regex_search(figures, duration, std::regex("\nvelquor_last_pass_duration_seconds ([-0-9.]+)\n")))
        << figures;
    EXPECT_GE(std::stod(duration[1]), 0.0) << step.count() << " h";
    EXPECT_LT(std::stod(duration[1]), 600.0) << step.count() << " h";
  }
}

// The system log names the file and says the error in words; the log's own text stays short.
TEST(ScheduleStart, AnUnwritableLogFailsTheStartAndNoPassRuns) {
  struct Case {
    std::function<void(const std::string& log)> breaks;
    std::string event;  // after the log's path
  };
  const Case cases[] = {
      {[](const std::string& log) {
         testing::WriteFileBytes(log, "");
         chmod(log.c_str(), 0444);  // read-only even for root
       },
       "File access denied (<log>: Permission denied)"},
      {[](const std::string& log) { mkdir(log.c_str(), 0755); }, "I/O error 21 (<log>: Is a directory)"},
  };
  for (const Case& c : cases) {
    ScratchFolder dir;
    RecordingPlatform platform;
    MessageLoop loop;
    const SystemClock clock;
    Servico service(platform, loop, dir.path(), clock);
    ServiceApplication app(platform, loop, "/opt/velquor/Velquor", "Velquor");
    testing::WriteFileBytes(dir.File("Velquor.ini"), "[QVIntegracao]\r\nMINUTOS=" + MinutosFor(320) + "\r\n");
    const std::string log = dir.File("LogQVIntegracao.txt");
    c.breaks(log);
    const char* argv[] = {"Velquor"};
    std::thread([&] { app.Run(service, 1, argv); }).join();
    std::string event = c.event;
    event.replace(event.find("<log>"), 5, log);
    EXPECT_EQ(platform.events(), (std::vector<Event>{{"QVServicoIntegrador", "Service failed on start: " + event}}));
    ASSERT_FALSE(platform.reports().empty());
    EXPECT_EQ(platform.reports().back().current_state, kStopped);
    EXPECT_FALSE(service.Tempo.Enabled());
    EXPECT_TRUE(service.Passes().empty());
  }
}

}  // namespace
}  // namespace velquor
