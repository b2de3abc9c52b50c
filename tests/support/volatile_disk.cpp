#include "tests/support/volatile_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/private_mount_namespace.h"

namespace velquor::testing {
namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (off_t offset = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
}

std::string Ending(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string VolatileDisk::Unavailable() {
  if (geteuid() != 0) return "a FUSE mount in a mount namespace of the test's own needs root";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return SystemError("/dev/fuse");
  if (access(VELQUOR_POWER_CUT_FS, X_OK) != 0) return SystemError(VELQUOR_POWER_CUT_FS);
  return "";
}

VolatileDisk::VolatileDisk(std::string folder, NameRule rule) : folder_(std::move(folder)), rule_(rule) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  EnterPrivateMountNamespace();
  if (mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error(SystemError("mkdir " + folder_));
  try {
    Mount();
  } catch (...) {
    if (messages_ >= 0) close(messages_);
    throw;
  }
}

VolatileDisk::~VolatileDisk() {
  try {
    if (daemon_ > 0) Unmount();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    if (daemon_ > 0) {
      // Still in use: detached, the mount ends with its last user; the daemon ends at once.
      umount2(folder_.c_str(), MNT_DETACH);
      kill(daemon_, SIGTERM);
      WaitFor(daemon_);
      daemon_ = -1;
    }
  }
  if (messages_ >= 0) close(messages_);
}

void VolatileDisk::Cut() {
  Unmount();
  Mount();
}

void VolatileDisk::Mount() {
  if (messages_ >= 0) close(messages_);
  messages_ = memfd_create("power_cut_fs messages", MFD_CLOEXEC);
  int ready[2] = {-1, -1};
  const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (messages_ < 0 || nothing < 0 || pipe2(ready, O_CLOEXEC) != 0) {
    const std::string error = SystemError("power_cut_fs's standard streams");
    for (const int fd : {ready[0], ready[1], nothing}) {
      if (fd >= 0) close(fd);
    }
    throw std::runtime_error(error);
  }
  std::vector<std::string> arguments{VELQUOR_POWER_CUT_FS};
  if (rule_ == NameRule::kExt4) arguments.insert(arguments.end(), {"-o", "ext4"});
  arguments.insert(arguments.end(), {folder_, folder_});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  daemon_ = fork();
  if (daemon_ == 0) {
    dup2(nothing, STDIN_FILENO);
    dup2(ready[1], STDOUT_FILENO);
    dup2(messages_, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const std::string fork_error = daemon_ < 0 ? SystemError("cannot start power_cut_fs") : "";
  close(ready[1]);
  close(nothing);
  // The daemon says "mounted" once the mount is there, or ends.
  std::string said;
  char buffer[64];
  while (daemon_ > 0 && said.find('\n') == std::string::npos) {
    const ssize_t got = read(ready[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  close(ready[0]);
  if (daemon_ < 0) throw std::runtime_error(fork_error);
  if (said != "mounted\n") {
    const int status = WaitFor(daemon_);
    daemon_ = -1;
    throw std::runtime_error("power_cut_fs did not mount " + folder_ + " (" + Ending(status) +
                             "): " + ReadAll(messages_));
  }
}

// The processes with a file or their working folder on the disk, for the message of a busy one.
static std::string Holders(const std::string& folder) {
  std::string holders;
  std::error_code ignored;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = process.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    bool holds = std::filesystem::read_symlink(process.path() / "cwd", ignored).string().starts_with(folder);
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      holds = holds || std::filesystem::read_symlink(fd.path(), ignored).string().starts_with(folder);
    }
    if (!holds) continue;
    std::ifstream comm(process.path() / "comm");
    std::string name;
    std::getline(comm, name);
    holders += " " + pid + " (" + name + ")";
  }
  return holders.empty() ? "" : "; held by" + holders;
}

void VolatileDisk::Unmount() {
  // A process killed a moment ago may still be letting go of its files.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (umount2(folder_.c_str(), 0) != 0) {
    const int error = errno;
    if (error == EBUSY && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    throw std::runtime_error("cannot unmount the disk at " + folder_ + ": " + std::strerror(error) +
                             (error == EBUSY ? " (every process with a file of it open must have ended" +
                                                   Holders(folder_) + ")"
                                             : ""));
  }
  const int status = WaitFor(daemon_);
  daemon_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("power_cut_fs did not leave " + folder_ + " in its durable state (" + Ending(status) +
                             "): " + ReadAll(messages_));
}

}  // namespace velquor::testing
