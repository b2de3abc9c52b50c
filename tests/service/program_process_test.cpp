#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "integration/text_encoding.h"
#include "service/linux/systemd_unit.h"
#include "tests/service/child_process.h"
#include "tests/service/notify_peer.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using testing::ChildProcess;
using testing::NotifyPeer;
using testing::ReadFileBytes;
using testing::ScratchFolder;

std::string Datagram(const std::string& head, int state, int controls, int checkpoint) {
  const bool pending = state == 2 || state == 3 || state == 5 || state == 6;
  return head + (pending ? "EXTEND_TIMEOUT_USEC=5000000\n" : "") +
         "X_SERVICE_STATUS=type=0x110 state=" + std::to_string(state) + " controls=" + std::to_string(controls) +
         " exit=0 specific=0 checkpoint=" + std::to_string(checkpoint) + " wait_hint=5000\n";
}

const std::string kStartPending0 = Datagram("STATUS=start pending\n", 2, 0, 0);
const std::string kStartPending1 = Datagram("STATUS=start pending\n", 2, 0, 1);
const std::string kRunning = Datagram("READY=1\nSTATUS=running\n", 4, 7, 0);
const std::string kStopPending = Datagram("STOPPING=1\nSTATUS=stop pending\n", 3, 7, 0);
const std::string kStopped = Datagram("STATUS=stopped\n", 1, 7, 0);
const std::string kPausePending = Datagram("STATUS=pause pending\n", 6, 7, 0);
const std::string kPaused = Datagram("STATUS=paused\n", 7, 7, 0);
const std::string kContinuePending = Datagram("STATUS=continue pending\n", 5, 7, 0);

const std::string kNotStartedBySystemd =
    "The service process could not connect to the service manager: NOTIFY_SOCKET is not set, so the program "
    "was not started by systemd\n";

// The program copied into a scratch folder whose name holds a blank; its settings file and log
// lie beside it there.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(dir_.path().c_str(), 0755);  // so that another user can run the program
    std::filesystem::create_directory(folder_);
    std::filesystem::copy_file(VELQUOR_PROGRAM, program_);
  }

  ChildProcess::Options Environment(const std::string& notify_socket) const {
    return {{{"NOTIFY_SOCKET", notify_socket},
             {"VELQUOR_SYSTEMD_UNIT_DIR", units_},
             {"LD_LIBRARY_PATH", ""},
             {"ORACLE_HOME", ""}},
            std::nullopt};
  }
  ChildProcess::Result Run(const std::vector<std::string>& args) {
    return ChildProcess::Run(program_, args, Environment(""), dir_.path());
  }
  // The datagrams up to and including the one that equals last.
  std::vector<std::string> ReceiveUntil(NotifyPeer& peer, const std::string& last) {
    std::vector<std::string> received;
    while (received.empty() || received.back() != last) {
      const auto datagram = peer.Receive();
      if (!datagram) {
        ADD_FAILURE() << "no datagram; waiting for " << last;
        break;
      }
      received.push_back(*datagram);
    }
    return received;
  }

  ScratchFolder dir_;
  const std::string folder_ = dir_.path() + "pasta com espaço/";
  const std::string program_ = folder_ + "Velquor";
  const std::string units_ = dir_.path() + "units";
};

TEST_F(Program, RunsUnderTheNotifyProtocolAndTakesItsControlsAsSignals) {
  NotifyPeer peer(dir_.File("notify.sock"));
  ChildProcess service(program_, {}, Environment(peer.path()), dir_.path());
  EXPECT_EQ(ReceiveUntil(peer, kRunning), (std::vector{kStartPending0, kStartPending1, kRunning}));
  service.Signal(SIGUSR1);
  EXPECT_EQ(ReceiveUntil(peer, kPaused), (std::vector{kPausePending, kPaused}));
  service.Signal(SIGHUP);
  EXPECT_EQ(ReceiveUntil(peer, kPaused), (std::vector{kPaused}));
  service.Signal(SIGUSR2);
  EXPECT_EQ(ReceiveUntil(peer, kRunning), (std::vector{kContinuePending, kRunning}));
  service.Signal(SIGTERM);
  EXPECT_EQ(ReceiveUntil(peer, kStopped), (std::vector{kStopPending, kStopped}));
  const ChildProcess::Result result = service.Wait();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");

  const std::string log = ReadFileBytes(folder_ + "LogQVIntegracao.txt");
  const std::string ini = Utf8ToWindows1252("Ini = " + folder_ + "Velquor.ini\r\n");
  EXPECT_TRUE(log.starts_with(" Iniciado Servico 1.1 ")) << log;
  EXPECT_TRUE(log.ends_with("\r\n" + ini + ini)) << log;
}

// Under a unit with a watchdog (WATCHDOG_USEC, and WATCHDOG_PID when set naming this process)
// the service says it is alive at half the watchdog's limit; a watchdog meant for another
// process is none of its business.
TEST_F(Program, TellsTheWatchdogItIsAliveWhenItsUnitHasOne) {
  struct Case {
    std::string watchdog_pid;  // "self" for the program's own
    bool alive_reports;
  };
  for (const Case& c : {Case{"", true}, Case{"self", true}, Case{"1", false}}) {
    NotifyPeer peer(dir_.File("notify.sock"));
    ChildProcess::Options options = Environment(peer.path());
    options.environment["WATCHDOG_USEC"] = "100000";
    options.environment["WATCHDOG_PID"] = c.watchdog_pid == "self" ? "" : c.watchdog_pid;
    // A shell that names itself and becomes the program, which keeps its process id.
    const std::string own_pid = c.watchdog_pid == "self" ? "export WATCHDOG_PID=$$; " : "";
    ChildProcess service("/bin/sh", {"-c", own_pid + "exec \"$0\"", program_}, options, dir_.path());
    int alive = 0;
    std::vector<std::string> received = ReceiveUntil(peer, kRunning);
    while (c.alive_reports && alive < 3) {
      const auto datagram = peer.Receive();
      ASSERT_TRUE(datagram) << "no alive report";
      received.push_back(*datagram);
      alive = static_cast<int>(std::count(received.begin(), received.end(), "WATCHDOG=1\n"));
    }
    if (!c.alive_reports) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several of its intervals
    service.Signal(SIGTERM);
    for (const std::string& datagram : ReceiveUntil(peer, kStopped)) received.push_back(datagram);
    EXPECT_EQ(service.Wait().exit_code, 0);
    const size_t alive_reports = std::erase(received, "WATCHDOG=1\n");
    if (c.alive_reports) {
      EXPECT_GE(alive_reports, 3u) << c.watchdog_pid;
    } else {
      EXPECT_EQ(alive_reports, 0u) << c.watchdog_pid;
    }
    EXPECT_EQ(received, (std::vector{kStartPending0, kStartPending1, kRunning, kStopPending, kStopped}))
        << c.watchdog_pid;
  }
}

TEST_F(Program, InterruptAndPowerFailureStopItToo) {
  for (int signal : {SIGINT, SIGPWR}) {
    NotifyPeer peer(dir_.File("notify.sock"));
    ChildProcess service(program_, {}, Environment(peer.path()), dir_.path());
    ReceiveUntil(peer, kRunning);
    service.Signal(signal);
    EXPECT_EQ(ReceiveUntil(peer, kStopped), (std::vector{kStopPending, kStopped})) << signal;
    EXPECT_EQ(service.Wait().exit_code, 0) << signal;
  }
}

TEST_F(Program, AnUnwritableLogStopsTheStart) {
  const std::string log = folder_ + "LogQVIntegracao.txt";
  testing::WriteFileBytes(log, "");
  chmod(log.c_str(), 0444);
  NotifyPeer peer(dir_.File("notify.sock"));
  ChildProcess service(program_, {}, Environment(peer.path()), dir_.path());
  EXPECT_EQ(ReceiveUntil(peer, kStopped), (std::vector{kStartPending0, kStartPending1, kStopped}));
  EXPECT_EQ(service.Wait().exit_code, 1);  // so that systemd marks the unit failed
}

TEST_F(Program, OnceRunsAPassInTheForegroundAndReportsWhatEscapesIt) {
  const std::string log = folder_ + "LogQVIntegracao.txt";
  testing::WriteFileBytes(log, "");
  chmod(log.c_str(), 0444);
  for (const char* once : {"/ONCE", "-once"}) {
    const ChildProcess::Result result = Run({once});
    EXPECT_EQ(result.exit_code, 1) << once;
    EXPECT_EQ(result.err, "File access denied (" + log + ": Permission denied)\n") << once;
  }
}

TEST_F(Program, InstallsAndUninstallsTheUnit) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  std::filesystem::create_directory(units_);
  const std::string unit = units_ + "/QVServicoIntegrador.service";
  const std::string link = units_ + "/multi-user.target.wants/QVServicoIntegrador.service";
  struct Step {
    std::vector<std::string> args;
    std::string out, err;
    bool installed;
    int exit_code;
  };
  const std::vector<Step> steps = {
      {{"/INSTALL"}, "Information: Service installed successfully\n", "", true, 0},
      {{"/INSTALL"}, "",
       "Error: Service \"Velquor\" failed to install with error: \"System Error.  Code: 17.\r\nFile exists\"\n", true,
       1},
      {{"/UNINSTALL"}, "Information: Service uninstalled successfully\n", "", false, 0},
      {{"-Install", "/SILENT"}, "", "", true, 0},
      {{"/uninstall", "-silent"}, "", "", false, 0},
      {{"/UNINSTALL", "/SILENT"}, "",
       "Error: Service \"Velquor\" failed to uninstall with error: \"System Error.  Code: 2.\r\n"
       "No such file or directory\"\n",
       false, 1},
      {{"/INSTALLX"}, "", kNotStartedBySystemd, false, 1},  // not a switch: runs as the service
  };
  for (const Step& step : steps) {
    const ChildProcess::Result result = Run(step.args);
    EXPECT_EQ(result.exit_code, step.exit_code) << step.args[0];
    EXPECT_EQ(result.out, step.out) << step.args[0];
    EXPECT_EQ(result.err, step.err) << step.args[0];
    EXPECT_EQ(std::filesystem::exists(unit), step.installed) << step.args[0];
    EXPECT_EQ(std::filesystem::is_symlink(link), step.installed) << step.args[0];
    if (step.installed) {
      EXPECT_EQ(std::filesystem::read_symlink(link), unit);
      const std::string folder = folder_.substr(0, folder_.size() - 1);
      EXPECT_EQ(ReadFileBytes(unit),
                "[Unit]\nDescription=Velquor\nStartLimitIntervalSec=600\nStartLimitBurst=5\n\n[Service]\nType=notify\n"
                "TimeoutStopSec=300\nRestart=on-failure\nRestartSec=30\nWatchdogSec=60\nWatchdogSignal=SIGKILL\n"
                "ExecStopPost=-+/bin/sh -c '[ \"$$SERVICE_RESULT\" != success ] || exec systemctl reset-failed %n'\n"
                "ExecStart=\"" + program_ +
                    "\"\nUser=root\nReadWritePaths=\"" + folder +
                    "\"\nStateDirectory=QVServicoIntegrador\nEnvironment=HOME=%S/QVServicoIntegrador\nNoExecPaths=%S/QVServicoIntegrador\n" + UnitSandbox() +
                    "\n[Install]\nWantedBy=multi-user.target\n");
    }
  }
}

// The service runs as root with what lies in the program's folder: a folder, program or settings
// file that another user can write would let that user plant files the service uses.
TEST_F(Program, InstallRefusesAFolderAnotherUserCanWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  std::filesystem::create_directory(units_);
  const std::string ini = folder_ + "Velquor.ini";
  testing::WriteFileBytes(ini, "");
  struct Case {
    std::string path;
    std::function<void(bool)> open;  // opens it to another user, or closes it again
    std::string writer;
  };
  const std::vector<Case> cases = {
      {folder_, [&](bool o) { chmod(folder_.c_str(), o ? 0777 : 0755); }, "every user"},
      {program_, [&](bool o) { chown(program_.c_str(), o ? 65534 : 0, 0); }, "user nobody"},
      {ini, [&](bool o) { chown(ini.c_str(), 0, 100); chmod(ini.c_str(), o ? 0660 : 0640); }, "group users"},
  };
  for (const Case& c : cases) {
    c.open(true);
    const ChildProcess::Result result = Run({"/INSTALL"});
    c.open(false);
    EXPECT_EQ(result.exit_code, 1) << c.path;
    EXPECT_EQ(result.err, "Error: Service \"Velquor\" failed to install with error: \"System Error.  Code: 1.\r\n" +
                              c.path + " can be written by " + c.writer +
                              ", who could plant files the service would use as root: make it writable by root alone\"\n")
        << c.path;
    EXPECT_FALSE(std::filesystem::exists(units_ + "/QVServicoIntegrador.service")) << c.path;
  }
  EXPECT_EQ(Run({"/INSTALL", "/SILENT"}).exit_code, 0);  // closed again, it installs
}

// The unit that /INSTALL writes keeps the service in its sandbox: systemd's own measure.
TEST_F(Program, TheInstalledUnitIsSandboxed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  if (!std::filesystem::exists("/usr/bin/systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
  std::filesystem::create_directory(units_);
  ASSERT_EQ(Run({"/INSTALL", "/SILENT"}).exit_code, 0);
  const ChildProcess::Result analyzed = ChildProcess::Run(
      "/usr/bin/systemd-analyze", {"security", "--offline=true", units_ + "/QVServicoIntegrador.service"},
      Environment(""), dir_.path());
  const std::string overall = "Overall exposure level for QVServicoIntegrador.service: ";
  const size_t at = analyzed.out.find(overall);
  ASSERT_NE(at, std::string::npos) << analyzed.out << analyzed.err;
  const double exposure = std::stod(analyzed.out.substr(at + overall.size()));
  std::printf("exposure of the unit /INSTALL writes: %.1f\n", exposure);
  // Root with the program's folder writable; the package's own user scores lower still.
  EXPECT_LE(exposure, 1.6) << analyzed.out;
}

// The unit takes the Oracle client's variables from the installing shell: the install says so.
TEST_F(Program, InstallPrintsTheEnvironmentLinesItWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  std::filesystem::create_directory(units_);
  ChildProcess::Options options = Environment("");
  options.environment["LD_LIBRARY_PATH"] = "/opt/oracle/instantclient_19_20";
  options.environment["ORACLE_HOME"] = "/u01/app/oracle/product/19c";
  const ChildProcess::Result result = ChildProcess::Run(program_, {"/INSTALL"}, options, dir_.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Information: Written into the unit from this shell's environment: "
            "Environment=\"ORACLE_HOME=/u01/app/oracle/product/19c\"\n"
            "Information: Written into the unit from this shell's environment: "
            "Environment=\"LD_LIBRARY_PATH=/opt/oracle/instantclient_19_20\"\n"
            "Information: Service installed successfully\n");
  EXPECT_NE(ReadFileBytes(units_ + "/QVServicoIntegrador.service")
                .find("Environment=\"LD_LIBRARY_PATH=/opt/oracle/instantclient_19_20\"\n"),
            std::string::npos);
}

// Removing the unit of a service that runs would leave systemd stopping it with its default
// timeout and without its reports: refused until the service is stopped.
TEST_F(Program, UninstallIsRefusedWhileTheServiceRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  std::filesystem::create_directory(units_);
  ASSERT_EQ(Run({"/INSTALL", "/SILENT"}).exit_code, 0);
  // A systemctl that says what state the unit is in.
  const std::string bin = dir_.path() + "bin/";
  std::filesystem::create_directory(bin);
  ChildProcess::Options options = Environment("");
  options.environment["PATH"] = bin + ":" + std::getenv("PATH");
  for (const std::string state : {"active", "activating", "deactivating", "reloading"}) {
    testing::WriteFileBytes(bin + "systemctl", "#!/bin/sh\n[ \"$1 $2\" = \"is-active QVServicoIntegrador.service\" ] "
                                               "&& echo " + state + " && exit 0\nexit 3\n");
    chmod((bin + "systemctl").c_str(), 0755);
    const ChildProcess::Result refused = ChildProcess::Run(program_, {"/UNINSTALL"}, options, dir_.path());
    EXPECT_EQ(refused.exit_code, 1) << state;
    EXPECT_EQ(refused.err, "Error: Service \"Velquor\" failed to uninstall with error: \"System Error.  Code: 16.\r\n"
                           "The service is " + state + ": stop it first (systemctl stop QVServicoIntegrador)\"\n")
        << state;
    EXPECT_TRUE(std::filesystem::exists(units_ + "/QVServicoIntegrador.service")) << state;
  }
  testing::WriteFileBytes(bin + "systemctl", "#!/bin/sh\necho inactive\nexit 3\n");
  const ChildProcess::Result removed = ChildProcess::Run(program_, {"/UNINSTALL"}, options, dir_.path());
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_FALSE(std::filesystem::exists(units_ + "/QVServicoIntegrador.service"));
}

// Folders whose names systemd reads in its own way: the unit says what the folder holds, or the
// install refuses what a unit cannot hold.
TEST_F(Program, WritesTheProgramPathAsSystemdReadsItOrRefusesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  std::filesystem::create_directory(units_);
  const std::string unit = units_ + "/QVServicoIntegrador.service";
  struct Case {
    std::string folder;
    std::string exec_start;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"dollar$HOME", "ExecStart=" + dir_.path() + "dollar$HOME/Velquor"},
      {"cem%n por cento", "ExecStart=\"" + dir_.path() + "cem%%n por cento/Velquor\""},
      {"it's", ""},
      {"barra\\invertida", ""},
      {"aspas\"duplas", ""},
      {"tab\tulação", ""},
  };
  const bool can_verify = std::filesystem::exists("/usr/bin/systemd-analyze");
  for (const Case& c : cases) {
    const std::string folder = dir_.path() + c.folder + "/";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(VELQUOR_PROGRAM, folder + "Velquor");
    const ChildProcess::Result result =
        ChildProcess::Run(folder + "Velquor", {"/INSTALL", "/SILENT"}, Environment(""), dir_.path());
    if (c.exec_start.empty()) {
      EXPECT_EQ(result.exit_code, 1) << c.folder;
      EXPECT_EQ(result.err, "Error: Service \"Velquor\" failed to install with error: \"System Error.  Code: 22.\r\n"
                            "The path of the program cannot be written in a systemd unit: " +
                                folder + "Velquor\"\n")
          << c.folder;
      EXPECT_FALSE(std::filesystem::exists(unit)) << c.folder;
      continue;
    }
    EXPECT_EQ(result.exit_code, 0) << c.folder << result.err;
    EXPECT_NE(ReadFileBytes(unit).find("\n" + c.exec_start + "\n"), std::string::npos) << ReadFileBytes(unit);
    if (can_verify) {
      const ChildProcess::Result verified =
          ChildProcess::Run("/usr/bin/systemd-analyze", {"verify", unit}, Environment(""), dir_.path());
      EXPECT_EQ(verified.exit_code, 0) << c.folder << "\n" << verified.out << verified.err;
      EXPECT_EQ(verified.err.find("Velquor"), std::string::npos) << c.folder << "\n" << verified.err;
    }
    EXPECT_EQ(ChildProcess::Run(folder + "Velquor", {"/UNINSTALL", "/SILENT"}, Environment(""), dir_.path()).exit_code, 0);
  }
}

// The package's unit stays the service's: a unit that /INSTALL wrote would hide it, and
// /UNINSTALL would take its enabling away.
TEST_F(Program, InstallAndUninstallLeaveThePackagesUnitAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may manage services";
  const std::string packaged = dir_.path() + "packaged";
  const std::string unit = packaged + "/QVServicoIntegrador.service";
  const std::string link = units_ + "/multi-user.target.wants/QVServicoIntegrador.service";
  std::filesystem::create_directories(packaged);
  std::filesystem::create_directories(units_ + "/multi-user.target.wants");
  testing::WriteFileBytes(unit, "[Service]\nExecStart=/opt/velquor/bin/Velquor\n");
  std::filesystem::create_symlink(unit, link);  // enabled, as systemctl enable does
  ChildProcess::Options options = Environment("");
  options.environment["VELQUOR_SYSTEMD_UNIT_DIR"] = units_ + ":" + packaged;

  const ChildProcess::Result install = ChildProcess::Run(program_, {"/INSTALL"}, options, dir_.path());
  EXPECT_EQ(install.exit_code, 1);
  EXPECT_EQ(install.out, "");
  EXPECT_EQ(install.err, "Error: Service \"Velquor\" failed to install with error: \"System Error.  Code: 17.\r\n"
                         "The unit " + unit + " is installed already, which a unit written into " + units_ +
                         " would hide: use that one (systemctl enable --now QVServicoIntegrador)\"\n");
  EXPECT_FALSE(std::filesystem::exists(units_ + "/QVServicoIntegrador.service"));

  // Also beside a unit of the administrator's folder (one written before the package came, say).
  for (const bool own_unit : {false, true}) {
    if (own_unit) testing::WriteFileBytes(units_ + "/QVServicoIntegrador.service", "[Service]\n");
    const ChildProcess::Result uninstall = ChildProcess::Run(program_, {"/UNINSTALL"}, options, dir_.path());
    EXPECT_EQ(uninstall.exit_code, 1) << own_unit;
    EXPECT_EQ(uninstall.err, "Error: Service \"Velquor\" failed to uninstall with error: \"System Error.  Code: 1.\r\n"
                             "The unit " + unit + " is installed, which /UNINSTALL leaves alone: the service goes "
                             "with its package (apt remove velquor)\"\n") << own_unit;
    EXPECT_EQ(std::filesystem::read_symlink(link), unit) << own_unit;
    EXPECT_EQ(std::filesystem::exists(units_ + "/QVServicoIntegrador.service"), own_unit);
    EXPECT_TRUE(std::filesystem::exists(unit)) << own_unit;
  }
}

TEST_F(Program, WithoutNotifySocketItEndsAtOnce) {
  const ChildProcess::Result result = Run({});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, kNotStartedBySystemd);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "LogQVIntegracao.txt"));  // no start, no pass
}

TEST_F(Program, NotBeingAllowedToManageServicesIsAnApplicationError) {
  // No unit folder.
  ChildProcess::Result result = Run({"/INSTALL"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Application Error: SystemError: System Error.  Code: 2.\r\nNo such file or directory\n");

  std::filesystem::create_directory(units_);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  ChildProcess::Options nobody = Environment("");
  nobody.user = 65534;
  for (const char* mode : {"/INSTALL", "/UNINSTALL"}) {
    result = ChildProcess::Run(program_, {mode}, nobody, dir_.path());
    EXPECT_EQ(result.exit_code, 1) << mode;
    EXPECT_EQ(result.err, "Application Error: SystemError: System Error.  Code: 1.\r\nOperation not permitted\n")
        << mode;
    EXPECT_EQ(result.out, "") << mode;
  }
}

}  // namespace
}  // namespace velquor
