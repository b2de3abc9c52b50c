#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/system/file_descriptor.h"

namespace velquor {

// A write to the journal that failed: a settled record's mark, a compaction, the walk's position.
class JournalWriteError : public IoError {
 public:
  using IoError::IoError;
};

inline constexpr const char* kDeliveryJournalFileName = "Velquor.entregas";

// A row inserted into TMP_INTEGRACAO, its commit possibly done, whose "X" in Oracle is not known
// to be posted.
struct Delivery {
  std::string rowid;   // the Oracle row's ROWID as the source query reads it
  int64_t nrecno = 0;  // the key TMP_INTEGRACAO gave the inserted row
  // DeliveryFingerprint of the values as stored (AsStored); of the source's texts in records of
  // older versions; empty in a record of a journal that kept none.
  std::string fingerprint{};
  // The Firebird connection (MON$ATTACHMENT_ID) that inserted the row and would commit it; 0 when
  // unknown (records of older versions).
  int64_t attachment = 0;
  bool committed = false;  // its Firebird commit is known to have returned
};

// The journal beside the settings file. A line "P <ROWID>" keeps where the walk of the pending
// rows goes on (the last one counts). The deliveries' proofs live in Firebird; an older version
// kept them here, one line per delivery, "A <NRECNO> <ROWID> <FINGERPRINT> <ATTACHMENT>" while its
// commit might not have happened, its first letter overwritten with "C" once the commit returned
// and with "X" once the Oracle row's "X" was posted: such records left open are read and settled
// (marked "X" here) until none is left. The file may end in zero bytes: the room such a version
// wrote ahead of its records.
class DeliveryJournal {
 public:
  // Opens the journal (creating it, mode 0600, through trusted links only, in the folder they
  // lead to) and reads it. A last line without its line end is an append cut short (an older
  // version's record whose sync never returned, so its commit never happened): it is cut off (see
  // DroppedTail). Throws IoError naming the file when it cannot be opened, read or cut, and Error
  // when another line is not a record: nothing may be delivered while it is not known which rows
  // it holds.
  explicit DeliveryJournal(const std::string& folder);

  // The open deliveries, oldest first.
  const std::vector<Delivery>& Open() const { return open_; }
  bool IsOpen(const std::string& rowid) const;
  // The text of a last line cut off at the opening, if there was one.
  const std::optional<std::string>& DroppedTail() const { return dropped_tail_; }

  // Marks every open record of this row done.
  void Settle(const std::string& rowid);
  // The ROWID of the last source row the walk reached, after which the next pass begins; empty
  // when none is known.
  const std::string& Position() const { return position_; }
  // Keeps rowid as the walk's position (not synced: a lost position only begins the walk anew).
  void SetPosition(const std::string& rowid);
  // Drops the records that are done and the positions passed: the file is emptied but for the
  // position, or replaced whole with the open records and the position (in the folder the links
  // lead to; a link stays a link).
  void Compact();

  // The open deliveries of the journal in folder, read without changing it (a last line without
  // its line end is left out, as a pass drops it); none when there is no journal. Throws like the
  // constructor.
  static std::vector<Delivery> ReadOpen(const std::string& folder);
  // The walk's position in the journal in folder, read the same way; empty when none.
  static std::string ReadPosition(const std::string& folder);
  // The most room a pass may take on the file system of the journal in folder, beyond what the
  // journal takes now: the position line it appends, and the rewrite of the open records and the
  // position beside the file until it takes the file's place (no larger than the journal and a
  // position line). Only an older version's records are there: the proofs of this version's
  // deliveries live in Firebird. Throws IoError naming the file when it cannot be looked at.
  static long MostRoomAPassTakes(const std::string& folder);

 private:
  void WriteMark(char mark, const std::string& rowid);
  // Writes line after the last record.
  void Append(const std::string& line);

  std::string path_;
  std::optional<FileDescriptor> file_;
  std::vector<Delivery> open_;
  std::vector<off_t> open_offsets_;  // where each open record's line starts
  off_t end_ = 0;        // after the last record
  bool has_done_ = false;
  std::string position_;
  int position_lines_ = 0;  // position lines in the file; all but the last are passed
  std::optional<std::string> dropped_tail_;
};

}  // namespace velquor
