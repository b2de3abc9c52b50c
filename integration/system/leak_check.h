#pragma once

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace velquor {

// In a build with AddressSanitizer: looks for leaks now, once the Firebird client is shut down,
// rather than at exit, where the client's last thread ends while LeakSanitizer stops the
// process's threads and its tracer can crash. Does nothing in other builds.
inline void CheckLeaksBeforeExit() {
#ifdef __SANITIZE_ADDRESS__
  __lsan_do_leak_check();
#endif
}

}  // namespace velquor
