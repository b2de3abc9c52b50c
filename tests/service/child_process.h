#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquor::testing {

// A program started by the test, with its standard output and standard error caught in files.
class ChildProcess {
 public:
  struct Options {
    // Variables to set (an empty value removes the variable) on top of the test's environment.
    std::map<std::string, std::string> environment;
    std::optional<uid_t> user;  // run as this user and group
  };
  struct Result {
    int exit_code = -1;  // -1 when it ended by a signal
    std::string out;
    std::string err;
  };

  ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options,
               const std::string& capture_folder);
  ~ChildProcess();  // kills the program if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal);
  // Waits (at most limit) for the end of the program.
  Result Wait(std::chrono::seconds limit = std::chrono::seconds(60));

  // Starts the program and waits for its end.
  static Result Run(const std::string& program, const std::vector<std::string>& args, const Options& options,
                    const std::string& capture_folder);

 private:
  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace velquor::testing
