#include "integration/system/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace velquor {

bool WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;  // a write that takes nothing would loop for ever
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace velquor
