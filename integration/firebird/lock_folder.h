#pragma once

#include <string>

#include <sys/types.h>

namespace velquor::firebird {

// The folder of the embedded engine's lock files for the processes of uid, in base: base/
// velquor-firebird-<uid>, made 0700 when missing, or, when what is there is not uid's own
// folder that no one else may write (another user made it first, or put a link there), a fresh
// one beside it. Throws FirebirdError when none can be made.
std::string PrivateLockFolder(const std::string& base, uid_t uid);

// Points FIREBIRD_LOCK, which the engine reads as it loads (/tmp/firebird when unset, a folder any
// local user may make first), at PrivateLockFolder of the process's own user, unless it is set
// already: in $XDG_RUNTIME_DIR, else /run for root and the temporary folder for others, each
// used only when the process may write it and no other user could move what is in it (root's or
// the user's own, and sticky when others may write it).
void UsePrivateLockFolder();

}  // namespace velquor::firebird
