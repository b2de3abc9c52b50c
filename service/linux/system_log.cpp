#include "service/linux/system_log.h"

#include <syslog.h>

#include <mutex>

namespace velquor {

void WriteSystemLog(const std::string& identity, const std::string& text) {
  // openlog keeps the identity for the whole process, so entries under different identities
  // must not interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  openlog(identity.c_str(), LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%s", text.c_str());
  closelog();
}

}  // namespace velquor
