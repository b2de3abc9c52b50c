#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/service/child_process.h"

namespace velquor::testing {

// A program run under strace (/usr/bin/strace), which sees its system calls and can kill it at
// one of them.

// The calls of one system call during a run, and how many threads made them.
struct SyscallCalls {
  // Each call in its order as strace shows it: the file or socket, the first bytes written.
  std::vector<std::string> calls;
  int threads = 0;
  int busiest = 0;  // the calls of the thread that made the most of them
};

// Runs the program once to its end under strace -f and lists the calls of each system call named
// (none for one it never made), over all its threads. Throws unless the program ends with
// exit_code.
std::map<std::string, SyscallCalls> ListSyscalls(const std::string& program, const std::vector<std::string>& args,
                                                  const ChildProcess::Options& options, const std::string& folder,
                                                  const std::vector<std::string>& syscalls, int exit_code = 0);

// Runs the program under strace -f, which kills it (SIGKILL) as it enters its k-th call of the
// system call, before the call does anything. strace counts the calls of each thread on their own
// (a second thread's first call is its 1, as a small program of two threads shows with strace 6.1
// on Debian 12), so the kill hits the first thread to reach its k-th call. The result's exit code
// is -1 when the kill happened (strace then ends by the same signal), the program's own otherwise.
ChildProcess::Result RunKilledAtCall(const std::string& program, const std::vector<std::string>& args,
                                     const ChildProcess::Options& options, const std::string& folder,
                                     const std::string& syscall, int k);

}  // namespace velquor::testing
