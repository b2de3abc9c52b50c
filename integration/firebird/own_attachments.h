#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velquor::firebird {

class Attachment;

// The connections of the program's own login, as the server's monitoring tables show them (a
// login other than SYSDBA sees only its own there). A delivery is recorded with the connection
// that inserted it: while that connection lives it may still commit the row, whatever a lookup of
// the row says (Firebird 4's read consistency hides an insert not committed yet), so it is ended
// before the lookup.

// The connection's own MON$ATTACHMENT_ID.
int64_t OwnAttachmentId(Attachment& attachment);

enum class OtherAttachment {
  kGone,        // not there: it committed or rolled back all it held
  kEnded,       // ended now (its transactions rolled back), and gone
  kStillThere,  // ended now, but the server had not let it go within the wait
};

// Ends the connection id of the same login, if it is there, and waits until the server has let
// it go. Throws the client's error when the login may not end connections ("no permission for
// DELETE access to TABLE MON$ATTACHMENTS": see EndStatement).
OtherAttachment EndOwnAttachment(Attachment& attachment, int64_t id, std::chrono::milliseconds wait);

// Whether the connection id of the same login is there.
bool OwnAttachmentAlive(Attachment& attachment, int64_t id);

// Whether the login may end its own connections: a delete of none, tried and rolled back.
// Throws the client's error when it may not.
void CheckMayEndOwnAttachments(Attachment& attachment);

// The statement that ends connection id, for an administrator; and the grant that lets the login
// do it itself.
std::string EndStatement(int64_t id);
std::string EndGrant(const std::string& user);

}  // namespace velquor::firebird
