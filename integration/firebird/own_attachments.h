#pragma once

#include <cstdint>
#include <string>

namespace velquor::firebird {

class Attachment;

// The connections of the program's own login, as the server's monitoring tables show them (a
// login other than SYSDBA sees only its own there). A delivery journal of an older version names
// the connection that inserted each of its rows: while that connection lives it may still commit
// the row, whatever a lookup of the row says (Firebird 4's read consistency hides an insert not
// committed yet), so the row waits. An id alone proves nothing of whose connection it is now
// (ids restart after a restore, SYSDBA sees every login's): no connection is ever ended by it.

// The connection's own MON$ATTACHMENT_ID.
int64_t OwnAttachmentId(Attachment& attachment);

// Whether a connection with this id is there.
bool OwnAttachmentAlive(Attachment& attachment, int64_t id);

}  // namespace velquor::firebird
