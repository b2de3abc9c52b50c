#pragma once

#include <string>

namespace velquor::firebird {

// Whether the client hands the database name to a server, read as the client reads it: a
// protocol (inet://, xnet://...), or a host before a colon (host:path, host/port:path,
// [v6 address]:path). Any other name (a file path, an alias) is the embedded engine's.
bool NamesAServer(const std::string& database);

}  // namespace velquor::firebird
