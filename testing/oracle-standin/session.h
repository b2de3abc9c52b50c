#pragma once

#include <string>

#include "testing/oracle-standin/handles.h"

namespace velquor::oracle_standin {

// Opens the database the connect identifier names and checks the user's password there; a user
// of the profile GRACE comes in with expiring set (the password will expire soon). Throws
// OraFailure: ORA-12154 for an identifier that names no database, ORA-01017 for a user or
// password that does not match.
Service* Logon(Env& env, const std::string& user, const std::string& password, const std::string& identifier,
               bool& expiring);

// A query is read whole at once, which gives Oracle's read consistency: rows changed after the
// execute do not change the result. Any other statement runs in the session's transaction.
void ExecuteStatement(Statement& stmt, ub4 iterations, ub4 mode);

// Copies up to nrows rows into the defined buffers. kNoData when the result had fewer left
// (the rows that were left are copied all the same); kSuccessWithInfo with ORA-24345 in info
// when a value was cut to its buffer.
sword FetchRows(Statement& stmt, ub4 nrows, ErrorRecord& info);

// Waits for a lock another session holds until the session's call deadline, if it has one, or
// until a break (OCIBreak) comes.
// Set as the SQLite busy handler of the session's database, with the session as arg.
int WaitForLock(void* service, int attempts);

void Commit(Service& service);
void Rollback(Service& service);

}  // namespace velquor::oracle_standin
