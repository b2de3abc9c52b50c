#include "tests/support/namespaced_firebird_server.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/firebird_test_database.h"
#include "tests/support/local_port.h"
#include "tests/support/namespaced_server_launch.h"

namespace velquor::testing {
namespace {

using namespace std::chrono_literals;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command; whether it succeeded, and its output.
std::pair<bool, std::string> Run(const std::string& command, const ScratchFolder& scratch) {
  const std::string output = scratch.File("command.txt");
  const bool succeeded = std::system((command + " >" + Quoted(output) + " 2>&1 </dev/null").c_str()) == 0;
  return {succeeded, ReadFileBytes(output)};
}

// Runs a shell command; its output, when it fails.
std::optional<std::string> Failure(const std::string& command, const ScratchFolder& scratch) {
  auto [succeeded, output] = Run(command, scratch);
  if (succeeded) return std::nullopt;
  return command + ": " + output;
}

bool Listening() { return LocalhostAccepts(3050, 5s); }

}  // namespace

NamespacedFirebirdServer::NamespacedFirebirdServer() {
  if (geteuid() != 0) throw Unavailable("a network namespace and a server of the test's own need root");
  for (const char* tool : {"ip", "iptables", "unshare", "setpriv", "chroot"}) {
    if (Failure(std::string("command -v ") + tool, scratch_))
      throw Unavailable(std::string(tool) + " is missing (scripts/install-deps.sh installs it)");
  }
  // The server reaches its files through the scratch folder as the firebird user.
  chmod(scratch_.path().c_str(), 0755);
  const NamespacedServerLaunch launch = PrepareNamespacedServer(scratch_);

  static std::atomic<int> counter{0};
  name_ = "velquor-fb-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  if (const auto failure = Failure("ip netns add " + name_ + " && ip -n " + name_ + " link set lo up", scratch_))
    throw Unavailable("no network namespace: " + *failure);

  const std::string own = "/proc/thread-self/ns/net";
  own_namespace_ = open(own.c_str(), O_RDONLY | O_CLOEXEC);
  const int server_namespace = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
  const bool entered = own_namespace_ >= 0 && server_namespace >= 0 && setns(server_namespace, CLONE_NEWNET) == 0;
  if (server_namespace >= 0) close(server_namespace);
  if (!entered) {
    EndServer();
    throw Unavailable("cannot enter the network namespace " + name_);
  }

  // A private mount namespace gives the server the files of its own that the launch mounts.
  const std::string log = scratch_.File("firebird.log");
  server_ = fork();
  if (server_ == 0) {
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // Every step execs the next: the process is the server in the end.
    execlp("ip", "ip", "netns", "exec", name_.c_str(), "unshare", "-m", "--propagation", "private", "sh", "-c",
           launch.script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!Listening()) {
    if (server_ < 0 || waitpid(server_, nullptr, WNOHANG) != 0 || std::chrono::steady_clock::now() > deadline) {
      std::string output = ReadFileBytes(log);
      if (!launch.log.empty()) output += ReadFileBytes(launch.log);
      EndServer();
      throw std::runtime_error("the namespaced Firebird server did not come up: " + output);
    }
    std::this_thread::sleep_for(20ms);
  }
}

NamespacedFirebirdServer::~NamespacedFirebirdServer() { EndServer(); }

void NamespacedFirebirdServer::EndServer() {
  if (server_ > 0) {
    kill(server_, SIGCONT);
    kill(server_, SIGTERM);
    // A server now and then ignores SIGTERM.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(server_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    server_ = -1;
  }
  if (own_namespace_ >= 0) {
    setns(own_namespace_, CLONE_NEWNET);
    close(own_namespace_);
    own_namespace_ = -1;
  }
  if (!name_.empty()) Failure("ip netns delete " + name_, scratch_);
}

std::string NamespacedFirebirdServer::Version() const {
  // With the server's port: a newer fbsvcmgr (Debian 13's) reads its own version's port, 3051.
  auto [succeeded, output] = Run("fbsvcmgr localhost/3050:service_mgr -user SYSDBA -password " + Quoted(SysdbaPassword()) +
                                     " -info_server_version",
                                 scratch_);
  if (!succeeded) throw std::runtime_error("the server's version is not known: " + output);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

void NamespacedFirebirdServer::Hang() { kill(server_, SIGSTOP); }

void NamespacedFirebirdServer::Resume() { kill(server_, SIGCONT); }

void NamespacedFirebirdServer::DropPackets() { Iptables("-A"); }

void NamespacedFirebirdServer::PassPackets() { Iptables("-D"); }

void NamespacedFirebirdServer::Iptables(const std::string& action) const {
  const std::string iptables = "ip netns exec " + name_ + " iptables -w " + action;
  if (const auto failure = Failure(iptables + " INPUT -p tcp --dport 3050 -j DROP && " + iptables +
                                       " OUTPUT -p tcp --sport 3050 -j DROP",
                                   scratch_))
    throw std::runtime_error(*failure);
}

WithNamespacedFirebirdServer::WithNamespacedFirebirdServer() {
  try {
    server_ = std::make_unique<NamespacedFirebirdServer>();
  } catch (const NamespacedFirebirdServer::Unavailable& e) {
    unavailable_ = std::string("no Firebird server of the test's own: ") + e.what();
  }
}

}  // namespace velquor::testing
