#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/framework/message_loop.h"
#include "service/framework/service.h"
#include "service/framework/service_application.h"
#include "service/framework/system_error.h"
#include "tests/service/framework/recording_platform.h"

namespace velquor {
namespace {

using testing::RecordingPlatform;
using Event = RecordingPlatform::Event;
using enum ServiceState;

ServiceStatus Report(ServiceState state, uint32_t controls, uint32_t checkpoint) {
  ServiceStatus status;
  status.current_state = state;
  status.controls_accepted = controls;
  status.checkpoint = checkpoint;
  return status;
}

// A service whose handlers do what each test asks, and remember where they ran.
class TestService : public Service {
 public:
  explicit TestService(ServicePlatform& platform) : Service(platform, "QVServicoIntegrador", "Velquor") {}

  std::function<void()> on_start, on_execute, on_stop, on_custom;
  std::function<std::optional<std::string>()> stop_waits_for;
  std::atomic<bool> alive{true};
  mutable std::atomic<int> alive_asked{0};
  std::atomic<int> stops{0};
  std::thread::id start_thread, stop_thread;

 protected:
  void ServiceStart(bool&) override {
    start_thread = std::this_thread::get_id();
    if (on_start) on_start();
  }
  void ServiceExecute() override {
    if (on_execute) on_execute();
    Service::ServiceExecute();
  }
  void ServiceStop(bool&) override {
    ++stops;
    stop_thread = std::this_thread::get_id();
    if (on_stop) on_stop();
  }
  void ServiceCustomControl(uint32_t) override {
    if (on_custom) on_custom();
  }
  bool Alive() const override {
    ++alive_asked;
    return alive;
  }
  std::optional<std::string> StopWaitsFor() const override {
    return stop_waits_for ? stop_waits_for() : std::nullopt;
  }
};

// The program around the service: the test thread plays the service manager while a thread of
// its own plays the program's main thread.
class ServiceHost : public ::testing::Test {
 protected:
  void Start() {
    main_thread_ = std::thread([this] {
      main_thread_id_ = std::this_thread::get_id();
      const char* argv[] = {"Velquor"};
      exit_code_ = app_.Run(service_, 1, argv);
    });
  }
  void Join() { main_thread_.join(); }
  void TearDown() override {
    if (main_thread_.joinable()) {
      platform_.Control(kControlShutdown);
      main_thread_.join();
    }
  }

  RecordingPlatform platform_;
  MessageLoop loop_;
  TestService service_{platform_};
  ServiceApplication app_{platform_, loop_, "/opt/velquor/Velquor", "Velquor"};
  std::thread main_thread_;
  std::thread::id main_thread_id_;
  int exit_code_ = -1;
};

TEST_F(ServiceHost, StartsThroughStartPendingToRunningAndStopsOnTheServiceThread) {
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlStop);
  Join();

  EXPECT_EQ(platform_.reports(), (std::vector{Report(kStartPending, 0, 0), Report(kStartPending, 0, 1),
                                               Report(kRunning, 7, 0), Report(kStopPending, 7, 0),
                                               Report(kStopped, 7, 0)}));
  for (const ServiceStatus& report : platform_.reports()) {
    EXPECT_EQ(report.service_type, 0x110u);
    EXPECT_EQ(report.wait_hint, 5000u);
    EXPECT_EQ(report.exit_code, 0u);
    EXPECT_EQ(report.service_specific_exit_code, 0u);
  }
  EXPECT_EQ(service_.stops, 1);
  EXPECT_EQ(service_.start_thread, service_.stop_thread);
  EXPECT_NE(service_.start_thread, main_thread_id_);
  EXPECT_TRUE(platform_.events().empty());
  EXPECT_EQ(exit_code_, 0);
}

TEST_F(ServiceHost, PauseContinueInterrogateAndACustomCodeOnlyChangeTheReports) {
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlPause);
  ASSERT_TRUE(platform_.WaitForState(kPaused));
  platform_.Control(kControlInterrogate);  // resumes the suspended thread as well
  ASSERT_TRUE(platform_.WaitForState(kPaused, 2));
  platform_.Control(kControlContinue);
  ASSERT_TRUE(platform_.WaitForState(kRunning, 2));
  platform_.Control(200);
  platform_.Control(kControlInterrogate);
  ASSERT_TRUE(platform_.WaitForState(kRunning, 3));
  platform_.Control(kControlPause);
  ASSERT_TRUE(platform_.WaitForState(kPaused, 3));
  platform_.Control(kControlStop);  // a paused service stops as well
  Join();

  EXPECT_EQ(platform_.reports(),
            (std::vector{Report(kStartPending, 0, 0), Report(kStartPending, 0, 1), Report(kRunning, 7, 0),
                         Report(kPausePending, 7, 0), Report(kPaused, 7, 0), Report(kPaused, 7, 0),
                         Report(kContinuePending, 7, 0), Report(kRunning, 7, 0), Report(kRunning, 7, 0),
                         Report(kPausePending, 7, 0), Report(kPaused, 7, 0), Report(kStopPending, 7, 0),
                         Report(kStopped, 7, 0)}));
  EXPECT_EQ(service_.stops, 1);
  EXPECT_TRUE(platform_.events().empty());
}

TEST_F(ServiceHost, ShutdownStopsWithoutServiceStop) {
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlShutdown);
  Join();
  EXPECT_EQ(platform_.reports().back(), Report(kStopped, 7, 0));
  EXPECT_EQ(platform_.reports().rbegin()[1], Report(kStopPending, 7, 0));
  EXPECT_EQ(service_.stops, 0);
}

// A stop that still waits for work says what it waits for in its reports, stop pending and
// stopped alike; a report in another state, or once the work has ended, does not.
TEST_F(ServiceHost, AStopThatWaitsForWorkCarriesWhatItWaitsFor) {
  std::atomic<bool> working{false};
  service_.stop_waits_for = [&]() -> std::optional<std::string> {
    if (!working) return std::nullopt;
    return "waiting for the work to end";
  };
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  working = true;
  service_.ReportStatusDetail("at work");
  platform_.Control(kControlStop);
  Join();
  working = false;
  service_.ReportStatusDetail("work done");

  auto waiting = [](ServiceStatus status) {
    status.stop_wait = "waiting for the work to end";
    return status;
  };
  auto with_detail = [](ServiceStatus status, const std::string& detail) {
    status.detail = detail;
    return status;
  };
  const std::vector<ServiceStatus> reports = platform_.reports();
  ASSERT_EQ(reports.size(), 7u);
  EXPECT_EQ(std::vector(reports.begin() + 3, reports.end()),
            (std::vector{with_detail(Report(kRunning, 7, 0), "at work"),
                         waiting(with_detail(Report(kStopPending, 7, 0), "at work")),
                         waiting(with_detail(Report(kStopped, 7, 0), "at work")),
                         with_detail(Report(kStopped, 7, 0), "work done")}));
}

// A manager that watches the service hears at its interval that the service is alive, and
// nothing while the service says it is not.
TEST_F(ServiceHost, TellsAWatchingManagerAtItsIntervalThatTheServiceIsAlive) {
  platform_.alive_interval = std::chrono::milliseconds(10);
  auto wait_for_asks = [&](int count) {
    for (int i = 0; i < 20000 && service_.alive_asked < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(service_.alive_asked, count);
  };
  Start();
  ASSERT_TRUE(platform_.WaitForAliveReports(3));
  service_.alive = false;
  // Once the service has been asked after the change, an earlier report has come in.
  wait_for_asks(service_.alive_asked + 1);
  const size_t silent_from = platform_.alive_reports();
  wait_for_asks(service_.alive_asked + 5);
  EXPECT_EQ(platform_.alive_reports(), silent_from);
  service_.alive = true;
  EXPECT_TRUE(platform_.WaitForAliveReports(silent_from + 2));
  platform_.Control(kControlStop);
  Join();
  EXPECT_TRUE(platform_.events().empty());
}

TEST_F(ServiceHost, AStopDuringTheStartIsHandledOnceTheServiceRuns) {
  std::promise<void> release;
  service_.on_start = [&, go = release.get_future().share()] { go.wait(); };
  Start();
  ASSERT_TRUE(platform_.WaitForState(kStartPending, 2));
  platform_.Control(kControlStop);
  release.set_value();
  Join();
  EXPECT_EQ(service_.stops, 1);
  EXPECT_EQ(platform_.reports().back(), Report(kStopped, 7, 0));
}

TEST_F(ServiceHost, AFailingStartEndsTheServiceWithAStartEntry) {
  service_.on_start = [] { throw std::runtime_error("File access denied"); };
  bool executed = false;
  service_.on_execute = [&] { executed = true; };
  Start();
  Join();
  EXPECT_EQ(platform_.reports(),
            (std::vector{Report(kStartPending, 0, 0), Report(kStartPending, 0, 1), Report(kStopped, 7, 0)}));
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"QVServicoIntegrador", "Service failed on start: File access denied"}}));
  EXPECT_FALSE(executed);
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(ServiceHost, AFailingExecuteEndsTheServiceWithAnExecuteEntry) {
  service_.on_execute = [] { throw std::runtime_error("I/O error 32"); };
  Start();
  Join();
  EXPECT_EQ(platform_.reports(),
            (std::vector{Report(kStartPending, 0, 0), Report(kStartPending, 0, 1), Report(kRunning, 7, 0),
                         Report(kStopped, 7, 0)}));
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"QVServicoIntegrador", "Service failed on execute: I/O error 32"}}));
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(ServiceHost, AFailingRequestReportsTheRememberedStateAgainAndTheServiceGoesOn) {
  service_.on_stop = [] { throw std::runtime_error("sem timer"); };
  service_.on_custom = [] { throw std::runtime_error("desconhecido"); };
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlStop);
  ASSERT_TRUE(platform_.WaitForState(kRunning, 2));
  platform_.Control(129);
  ASSERT_TRUE(platform_.WaitForState(kRunning, 3));
  platform_.Control(kControlShutdown);
  Join();

  EXPECT_EQ(platform_.reports(),
            (std::vector{Report(kStartPending, 0, 0), Report(kStartPending, 0, 1), Report(kRunning, 7, 0),
                         Report(kStopPending, 7, 0), Report(kRunning, 7, 0), Report(kRunning, 7, 0),
                         Report(kStopPending, 7, 0), Report(kStopped, 7, 0)}));
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"QVServicoIntegrador", "Service failed on stop: sem timer"},
                                                   {"QVServicoIntegrador", "Service failed in custom message(129): desconhecido"}}));
  EXPECT_EQ(exit_code_, 0);  // a failed request is not a failed service
}

TEST_F(ServiceHost, TicksRunOnTheMainThreadAndTheirFailuresGoUnderTheProgramName) {
  std::atomic<int> ticks{0};
  std::thread::id tick_thread;
  std::promise<void> third_tick;
  Timer timer(loop_, 20, [&] {
    tick_thread = std::this_thread::get_id();
    const int tick = ++ticks;
    if (tick <= 2) throw std::runtime_error("ORA-12154: TNS:could not resolve");
    if (tick == 3) third_tick.set_value();
  });
  service_.on_start = [&] { timer.SetEnabled(true); };
  service_.on_stop = [&] { timer.SetEnabled(false); };
  Start();
  // The failures did not end the ticks.
  ASSERT_EQ(third_tick.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  platform_.Control(kControlStop);
  Join();

  EXPECT_EQ(tick_thread, main_thread_id_);
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"Velquor", "ORA-12154: TNS:could not resolve"},
                                                   {"Velquor", "ORA-12154: TNS:could not resolve"}}));
  EXPECT_EQ(platform_.reports().back(), Report(kStopped, 7, 0));
}

TEST_F(ServiceHost, ADispatcherThatCannotConnectEndsAtOnceWithAnEntryUnderTheProgramName) {
  platform_.fail_dispatcher = 1063;
  Start();
  Join();
  EXPECT_TRUE(platform_.reports().empty());
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"Velquor", "not started by the service manager"}}));
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(ServiceHost, AControlHandlerThatCannotBeRegisteredEndsTheServiceWithTheSystemText) {
  platform_.fail_register_handler = EPERM;
  Start();
  Join();
  EXPECT_TRUE(platform_.reports().empty());
  EXPECT_EQ(platform_.events(), (std::vector<Event>{{"QVServicoIntegrador", "Operation not permitted"}}));
  EXPECT_EQ(exit_code_, 1);
}

TEST_F(ServiceHost, EveryFailedReportLeavesTheSystemTextAndTheServiceGoesOn) {
  platform_.fail_report = ECONNREFUSED;
  Start();
  ASSERT_TRUE(platform_.WaitForState(kRunning));
  platform_.Control(kControlStop);
  Join();
  EXPECT_EQ(platform_.reports().size(), 5u);
  EXPECT_EQ(platform_.events(), std::vector<Event>(5, {"QVServicoIntegrador", "Connection refused"}));
  EXPECT_EQ(service_.stops, 1);
}

struct CommandLineCase {
  std::vector<const char*> args;
  std::vector<RecordingPlatform::Message> messages;
  size_t registered;
  int exit_code;
};

TEST(ServiceApplication, RegistersAndDeletesAsTheCommandLineSays) {
  const std::string installed = "Service installed successfully";
  const std::string uninstalled = "Service uninstalled successfully";
  const std::string install_failed =
      "Service \"Velquor\" failed to install with error: \"System Error.  Code: 17.\r\nFile exists\"";
  const std::string uninstall_failed =
      "Service \"Velquor\" failed to uninstall with error: \"System Error.  Code: 2.\r\nNo such file or directory\"";
  using enum MessageKind;
  const std::vector<CommandLineCase> cases = {
      {{"/INSTALL"}, {{kInformation, installed}}, 1, 0},
      {{"-install"}, {{kError, install_failed}}, 1, 1},
      {{"/uninstall", "/install"}, {{kError, install_failed}}, 1, 1},  // INSTALL wins
      {{"/UNINSTALL", "-Silent"}, {}, 0, 0},
      {{"/UNINSTALL"}, {{kError, uninstall_failed}}, 0, 1},
      {{"/SILENT", "/INSTALL"}, {}, 1, 0},
      {{"/INSTALL", "/SILENT"}, {{kError, install_failed}}, 1, 1},  // failures are shown under SILENT too
      {{"/UNINSTALL"}, {{kInformation, uninstalled}}, 0, 0},
  };
  RecordingPlatform platform;
  MessageLoop loop;
  TestService service(platform);
  ServiceApplication app(platform, loop, "/opt/velquor/Velquor", "Velquor");
  size_t shown = 0;
  for (const CommandLineCase& c : cases) {
    std::vector<const char*> argv = {"Velquor"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(app.Run(service, static_cast<int>(argv.size()), argv.data()), c.exit_code) << c.args[0];
    const auto messages = platform.messages();
    EXPECT_EQ(std::vector(messages.begin() + static_cast<long>(shown), messages.end()), c.messages) << c.args[0];
    shown = messages.size();
    EXPECT_EQ(platform.registered().size(), c.registered) << c.args[0];
  }
  EXPECT_TRUE(platform.reports().empty());  // never ran the service
}

TEST(ServiceApplication, RegistersTheServiceNameDisplayNameAndProgramPath) {
  RecordingPlatform platform;
  MessageLoop loop;
  TestService service(platform);
  ServiceApplication app(platform, loop, "/opt/velquor app/Velquor", "Velquor");
  const char* argv[] = {"Velquor", "/INSTALL"};
  app.Run(service, 2, argv);
  EXPECT_EQ(platform.registered(), std::set<std::string>{"QVServicoIntegrador | Velquor | /opt/velquor app/Velquor"});
}

TEST(ServiceApplication, NotBeingAllowedToManageServicesIsThrownToTheProgram) {
  for (const char* mode : {"/INSTALL", "/UNINSTALL"}) {
    RecordingPlatform platform;
    platform.fail_open = EACCES;
    MessageLoop loop;
    TestService service(platform);
    ServiceApplication app(platform, loop, "/opt/velquor/Velquor", "Velquor");
    const char* argv[] = {"Velquor", mode};
    EXPECT_THROW(app.Run(service, 2, argv), SystemError) << mode;
    EXPECT_TRUE(platform.messages().empty());
  }
}

}  // namespace
}  // namespace velquor
