#include "service/linux/system_log.h"

#include <syslog.h>

#include <mutex>

#include "integration/control_escapes.h"

namespace velquor {

void WriteSystemLog(const std::string& identity, const std::string& text) {
  // One entry, one line: what a database said must not show as entries of its own in the journal,
  // nor act on the terminal of whoever reads it.
  const std::string entry = EscapeControls(text);
  // openlog keeps the identity for the whole process, so entries under different identities
  // must not interleave.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  openlog(identity.c_str(), LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%s", entry.c_str());
  closelog();
}

}  // namespace velquor
