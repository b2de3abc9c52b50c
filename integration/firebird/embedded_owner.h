#pragma once

#include <string>

namespace velquor::firebird {

// Refuses, in a process running as root, a database that the embedded engine would open in it
// and that another user owns: the engine runs what the database holds (an ON CONNECT trigger, a
// shadow it creates) in this process, as root. The message names the file's owner and this
// program's command run as that user. A server's database (host:path, inet://...) is the
// server's to open, as its own user; a name that is no full path (an alias, a file of the current
// folder) is refused, since whose file it names cannot be told before the engine resolves it.
void RefuseAnotherUsersEmbeddedDatabase(const std::string& database);

}  // namespace velquor::firebird
