/*
 * Starts a program with fork and execve, its output going to two files, and polls for its end. The
 * constructor prepares all the child needs, Wait reaps it and reads the files, and the destructor
 * kills and reaps a child that Wait left running. They share pid_, which is positive while a child
 * is still to be reaped; Signal is for that time.
 */
#include "tests/service/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

#include "tests/support/scratch_folder.h"

namespace velquor::testing {

// capture_folder is put before the file names as it stands, so it can be a prefix: "after-" gives
// "after-stdout.txt".
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Options& options, const std::string& capture_folder)
    : out_path_(capture_folder + "stdout.txt"), err_path_(capture_folder + "stderr.txt") {
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change or go before execve.
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Built before the fork: the child may only make system calls.
  std::map<std::string, std::string> variables;
  for (char** v = environ; *v; ++v) {
    const std::string entry = *v;
    const size_t equals = entry.find('=');
    // Splits at the first "=", so "A=b=c" sets A to "b=c".
    if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) {
    if (!value.empty()) entries.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  // O_CLOEXEC closes these descriptors at execve; the copies dup2 makes stay open.
  const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0 || err < 0) throw std::runtime_error("cannot create the capture files in " + capture_folder);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The user id goes last: once it is given up, the right to change groups goes with it.
    if (options.user && (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 || setuid(*options.user) != 0)) {
      _exit(125);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ChildProcess::Signal(int signal) { kill(pid_, signal); }

ChildProcess::Result ChildProcess::Wait(std::chrono::seconds limit) {
  Result result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    // The result keeps exit code -1 and empty output, and pid_ stays set for the destructor.
    if (std::chrono::steady_clock::now() > deadline) return result;  // the destructor kills it
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child is reaped and its number may be reused, so the destructor must not kill it.
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.out = ReadFileBytes(out_path_);
  result.err = ReadFileBytes(err_path_);
  return result;
}

ChildProcess::Result ChildProcess::Run(const std::string& program, const std::vector<std::string>& args,
                                       const Options& options, const std::string& capture_folder) {
  return ChildProcess(program, args, options, capture_folder).Wait();
}

}  // namespace velquor::testing
