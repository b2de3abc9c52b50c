#pragma once

#include <string>

namespace velquor {

// Gives the file at path the new content bytes, or throws "Unable to write to <path>".
// - A symbolic link of root or of this user is written through to its target and stays a link;
//   another user's link is refused, as for every file beside the programs.
// - Normally the bytes go into a new file beside the target that is renamed over it, so a reader
//   sees the old or the new file, never half of one, and the folder is synced after the rename;
//   it takes the old file's mode (and owner, when the writer may give files away), and a new
//   file gets mode 0600 since it holds passwords.
// - When the folder refuses new files but the file itself is writable, the file is rewritten in
//   place: the room is reserved first, so that a full disk fails before any byte changes.
// - A file that is not writable (or has no write permission for anyone, which also binds root)
//   is never replaced.
void ReplaceFileContent(const std::string& path, const std::string& bytes);

}  // namespace velquor
