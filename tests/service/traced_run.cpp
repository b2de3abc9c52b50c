#include "tests/service/traced_run.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/scratch_folder.h"

namespace velquor::testing {
namespace {

constexpr const char* kStrace = "/usr/bin/strace";

std::string Joined(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
  return list;
}

std::vector<std::string> StraceArgs(std::vector<std::string> options, const std::string& program,
                                    const std::vector<std::string>& args) {
  options.push_back(program);
  options.insert(options.end(), args.begin(), args.end());
  return options;
}

}  // namespace

std::map<std::string, SyscallCalls> ListSyscalls(const std::string& program, const std::vector<std::string>& args,
                                                 const ChildProcess::Options& options, const std::string& folder,
                                                 const std::vector<std::string>& syscalls, int exit_code) {
  const std::string trace = folder + "syscalls.trace";
  // -y names the file or socket of each call; -s 16 shows enough of a write to tell a journal mark
  // from a record, or one log line from another.
  const ChildProcess::Result result = ChildProcess::Run(
      kStrace,
      StraceArgs({"-f", "-qq", "-y", "-s", "16", "-o", trace, "-e", "trace=" + Joined(syscalls)}, program, args),
      options, folder + "listed-");
  if (result.exit_code != exit_code) {
    throw std::runtime_error(std::string(kStrace) + " " + program + " ended with exit code " +
                             std::to_string(result.exit_code) + " (127: no strace; -1: not within a minute): " +
                             result.err);
  }

  std::map<std::string, SyscallCalls> listed;
  std::map<std::string, std::map<std::string, int>> threads;  // calls by thread
  for (const std::string& name : syscalls) listed[name] = {};
  // "<pid> <name>(" begins a call; a call another thread interrupted goes on in a "<... resumed>"
  // line, which is not a call of its own.
  const std::regex call(R"(^(\d+) +(([a-z0-9_]+)\(.*))");
  std::istringstream lines(ReadFileBytes(trace));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, match, call) || !listed.contains(match[3])) continue;
    listed[match[3]].calls.push_back(match[2]);
    ++threads[match[3]][match[1]];
  }
  for (auto& [name, calls] : listed) {
    calls.threads = static_cast<int>(threads[name].size());
    for (const auto& [thread, count] : threads[name]) calls.busiest = std::max(calls.busiest, count);
  }
  return listed;
}

ChildProcess::Result RunKilledAtCall(const std::string& program, const std::vector<std::string>& args,
                                     const ChildProcess::Options& options, const std::string& folder,
                                     const std::string& syscall, int k) {
  return ChildProcess::Run(kStrace,
                           StraceArgs({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                                       "inject=" + syscall + ":signal=KILL:when=" + std::to_string(k)},
                                      program, args),
                           options, folder + "killed-");
}

}  // namespace velquor::testing
