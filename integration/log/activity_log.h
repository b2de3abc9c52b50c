#pragma once

#include <string>
#include <string_view>

namespace velquor {

inline constexpr const char* kActivityLogFileName = "LogQVIntegracao.txt";
// The lock file beside the log (its path and this suffix) that keeps writers one at a time.
inline constexpr const char* kLogLockSuffix = ".lock";
// The log is emptied once it holds more than this many blocks of this many bytes.
inline constexpr long kLogBlockBytes = 128;
inline constexpr long kLogMaxBlocks = 10000;

// Appends text and CR LF to the log at path, in Windows-1252, opening and closing the file for
// this one line (creating it with mode 0640). Writers wait for each other, a few seconds at most,
// through the lock file beside it (mode 0600), so that lines never mix. Cuts the file at a 0x1A in its last 128 bytes and empties it once it holds more
// than 10 000 blocks of 128 bytes. Throws IoError; the file is never left open.
void AppendLogLine(const std::string& path, std::string_view text);

// Throws the IoError that AppendLogLine would meet in opening the log at path and its lock file,
// as their permissions and their folder's tell, without opening, locking or creating them.
void CheckLogWritable(const std::string& path);

}  // namespace velquor
