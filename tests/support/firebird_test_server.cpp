#include "tests/support/firebird_test_server.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tests/support/local_port.h"
#include "tests/support/scratch_folder.h"

namespace velquor::testing {
namespace {

constexpr int kPort = 3050;

std::string PidFile(const std::string& state) { return state + "/firebird.pid"; }

// Ended: no such process, or a zombie waiting for its parent with none of its threads left. Its
// first thread turns zombie while the others may still be on their way out, holding its files
// and its port.
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = ReadFileBytes(proc + "/stat");
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || stat.compare(name_end, 3, ") Z") != 0) return false;
  std::error_code error;
  const auto threads = std::distance(std::filesystem::directory_iterator(proc + "/task", error),
                                     std::filesystem::directory_iterator());
  return !error && threads <= 1;
}

}  // namespace

std::unique_ptr<FirebirdTestServer> FirebirdTestServer::Started() {
  const char* databases = std::getenv("VELQUOR_FB_DIR");
  if (!databases || !*databases) return nullptr;
  std::filesystem::path state = std::filesystem::path(databases).lexically_normal();
  if (!state.has_filename()) state = state.parent_path();  // a trailing slash
  state = state.parent_path();
  if (!std::filesystem::exists(PidFile(state.string()))) return nullptr;
  return std::unique_ptr<FirebirdTestServer>(new FirebirdTestServer(state.string()));
}

FirebirdTestServer::~FirebirdTestServer() {
  if (Listening()) return;
  try {
    Start();
  } catch (const std::exception& e) {
    std::cerr << "the Firebird test server could not be started again: " << e.what() << "\n";
  }
}

void FirebirdTestServer::Kill() {
  const std::string text = ReadFileBytes(PidFile(state_));
  const pid_t pid = static_cast<pid_t>(std::atoi(text.c_str()));
  if (pid <= 0) throw std::runtime_error("no process id in " + PidFile(state_));
  kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!Ended(pid) || Listening()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the Firebird server " + std::to_string(pid) + " outlived SIGKILL");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void FirebirdTestServer::Start() {
  ScratchFolder scratch;
  const std::string output = scratch.File("start.txt");
  const std::string command = "bash '" VELQUOR_SOURCE_DIR "/scripts/firebird-server.sh' start '" + state_ +
                              "' >'" + output + "' 2>&1 </dev/null";
  if (std::system(command.c_str()) != 0 || !Listening())
    throw std::runtime_error("firebird-server.sh start " + state_ + " failed:\n" + ReadFileBytes(output));
}

bool FirebirdTestServer::Listening() { return LocalhostAccepts(kPort, std::chrono::seconds(5)); }

}  // namespace velquor::testing
