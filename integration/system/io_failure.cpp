/*
 * Maps errno in two steps, first to a Windows error code and then to that code's message, so that
 * several errno values share one wording.
 */
#include "integration/system/io_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace velquor {

void ThrowIo(int err, const std::string& path) {
  const std::string detail = path + ": " + std::strerror(err);
  int code;
  switch (err) {
    case ENOENT: code = 2; break;
    case ENOTDIR: code = 3; break;
    case EMFILE:
    case ENFILE: code = 4; break;
    case EACCES:
    case EPERM:
    case EROFS: code = 5; break;
    case EWOULDBLOCK: code = 32; break;  // another writer holds the file
    // An errno such as ENOSPC, 28 on Linux, keeps its number and reads "I/O error 28".
    default: code = err;
  }
  switch (code) {
    case 2: throw IoError(code, "The specified file was not found", detail);
    case 3: throw IoError(code, "The system cannot find the path specified", detail);
    case 4: throw IoError(code, "Too many open files", detail);
    case 5: throw IoError(code, "File access denied", detail);
    // Code 32 ends here too, as "I/O error 32".
    default: throw IoError(code, "I/O error " + std::to_string(code), detail);
  }
}

}  // namespace velquor
