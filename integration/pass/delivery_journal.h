#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "integration/errors.h"
#include "integration/system/file_descriptor.h"

namespace velquor {

// A write to the journal that failed: the pass cannot go on, since a row stored without its
// record, or marked without its record's mark, could be delivered twice.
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

// The journal of deliveries, a file of our own beside the settings file: one line per delivery,
// "A <NRECNO> <ROWID> <FINGERPRINT> <ATTACHMENT>" while its commit may not have happened, its first
// letter overwritten with "C" once the commit returned and with "X" once the Oracle row's "X" is posted.
// A record is written and synced before the Firebird commit of its row, so after any failure the
// journal names every row that may be stored but not marked. The file may end in zero bytes: room
// written ahead of the records. A line "P <ROWID>" keeps where the walk of the pending rows goes on
// (the last one counts).
class DeliveryJournal {
 public:
  enum class Sync { kBeforeCommit, kNone };

  // Opens the journal (creating it, mode 0600, through trusted links only, in the folder they
  // lead to) and reads it. A last line without its line end is an append whose sync never
  // returned, so its commit never happened: it is cut off (see DroppedTail). Throws IoError naming
  // the file when it cannot be opened, read or cut, and Error when another line is not a record:
  // nothing may be delivered while it is not known which rows it holds.
  // kNone skips the sync of each record: a process kill still leaves it intact, a power cut not.
  explicit DeliveryJournal(const std::string& folder, Sync sync = Sync::kBeforeCommit);

  // The open deliveries, oldest first.
  const std::vector<Delivery>& Open() const { return open_; }
  bool IsOpen(const std::string& rowid) const;
  // The text of a last line cut off at the opening, if there was one.
  const std::optional<std::string>& DroppedTail() const { return dropped_tail_; }

  // Appends an open record and, unless kNone, syncs it to the disk.
  void Record(const Delivery& delivery);
  // Marks the open records of this row committed (no sync: a record still open after a crash is
  // looked up in Firebird instead).
  void MarkCommitted(const std::string& rowid);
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

  // Whether the record of the journal's last line is a delivery of its own: kInHand when a pass
  // is running, whose record of the row in hand is the last line while the row is delivered.
  enum class LastRecord { kCounted, kInHand };

  // The open deliveries of the journal in folder, read without changing it (a last line without
  // its line end is left out, as a pass drops it; so is the last record when kInHand); none when
  // there is no journal. Throws like the constructor.
  static std::vector<Delivery> ReadOpen(const std::string& folder, LastRecord last = LastRecord::kCounted);
  // The walk's position in the journal in folder, read the same way; empty when none.
  static std::string ReadPosition(const std::string& folder);

 private:
  void WriteMark(char mark, const std::string& rowid);
  // Writes line after the last record, with room ahead; returns where it begins.
  off_t Append(const std::string& line, bool sync);

  std::string path_;
  Sync sync_;
  std::optional<FileDescriptor> file_;
  std::vector<Delivery> open_;
  std::vector<off_t> open_offsets_;  // where each open record's line starts
  off_t end_ = 0;        // after the last record
  off_t allocated_ = 0;  // the file's size: zero bytes from end_ on
  bool has_done_ = false;
  std::string position_;
  int position_lines_ = 0;  // position lines in the file; all but the last are passed
  std::optional<std::string> dropped_tail_;
};

}  // namespace velquor
