#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velquor::firebird {

class Attachment;

// The connections of the program's own login, as the server's monitoring tables show them (a
// login other than SYSDBA, or than the database's owner, sees only its own there). An id alone
// proves nothing of whose connection it is (ids restart after a restore; SYSDBA sees every
// login's): a connection is known as the program's by the tag it set itself, in a context
// variable of its session, naming the installation and the process that made it.

// The connection's own MON$ATTACHMENT_ID.
int64_t OwnAttachmentId(Attachment& attachment);

// Whether a connection with this id is there (a delivery journal of an older version names the
// connection that inserted each of its rows: while it lives it may still commit the row).
bool OwnAttachmentAlive(Attachment& attachment, int64_t id);

// Sets the connection's tag (USER_SESSION context variable VELQUOR_CONEXAO).
void TagAttachment(Attachment& attachment, const std::string& tag);

struct TaggedAttachment {
  int64_t id;
  std::string tag;
};

// The other connections whose tag begins with prefix.
std::vector<TaggedAttachment> TaggedAttachments(Attachment& attachment, const std::string& prefix);

// Ends the connection if it is still there with that tag: checked and ended in one statement, so
// that a connection that took the id since is never ended. Then waits until the server has let
// it go; returns whether it did within wait. Throws the client's error when the login may not end
// connections ("no permission for DELETE access to TABLE MON$ATTACHMENTS").
bool EndTaggedAttachment(Attachment& attachment, const TaggedAttachment& other, std::chrono::milliseconds wait);

}  // namespace velquor::firebird
