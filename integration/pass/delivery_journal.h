#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "integration/system/file_descriptor.h"

namespace velquor {

inline constexpr const char* kDeliveryJournalFileName = "Velquor.entregas";

// A row inserted into TMP_INTEGRACAO, its commit possibly done, whose "X" in Oracle is not known
// to be posted.
struct Delivery {
  std::string rowid;   // the Oracle row's ROWID as the source query reads it
  int64_t nrecno = 0;  // the key TMP_INTEGRACAO gave the inserted row
};

// The journal of deliveries, a file of our own in the folder of the settings file: one line per
// delivery, "A <NRECNO> <ROWID>" while it is open, its first letter overwritten with "X" once
// the Oracle row's "X" is posted. A record is written and synced before the Firebird commit of
// its row, so after any failure the journal names every row that may be stored but not marked.
class DeliveryJournal {
 public:
  enum class Sync { kBeforeCommit, kNone };

  // Opens the journal (creating it, mode 0600, never through a symbolic link) and reads it.
  // Throws IoError naming the file when it cannot be opened or read, or when its text is not
  // whole records: nothing may be delivered while it is not known which rows it holds.
  // kNone skips the sync of each record: a process kill still leaves it intact, a power cut not.
  explicit DeliveryJournal(const std::string& folder, Sync sync = Sync::kBeforeCommit);

  // The open deliveries, oldest first.
  const std::vector<Delivery>& Open() const { return open_; }
  bool IsOpen(const std::string& rowid) const;

  // Appends an open record and, unless kNone, syncs it to the disk.
  void Record(const Delivery& delivery);
  // Marks every open record of this row done.
  void Settle(const std::string& rowid);
  // Drops the records that are done: the file is emptied, or rewritten whole with the open ones.
  void Compact();

  // The open deliveries of the journal in folder, read without changing it; none when there is
  // no journal. Throws like the constructor.
  static std::vector<Delivery> ReadOpen(const std::string& folder);

 private:
  std::string path_;
  Sync sync_;
  std::optional<FileDescriptor> file_;
  std::vector<Delivery> open_;
  std::vector<off_t> open_offsets_;  // where each open record's line starts
  off_t end_ = 0;
  bool has_done_ = false;
};

}  // namespace velquor
