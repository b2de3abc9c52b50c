#include "integration/pass/delivery_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "integration/errors.h"
#include "integration/system/file_trust.h"
#include "integration/system/trusted_replacement.h"
#include "integration/system/write_all.h"

namespace velquor {
namespace {

constexpr char kOpenMark = 'A';
constexpr char kCommittedMark = 'C';
constexpr char kDoneMark = 'X';
constexpr char kPositionMark = 'P';
constexpr size_t kLongestRowid = 256;
constexpr size_t kFingerprintDigits = 16;
// The longest record line: mark, NRECNO, ROWID, fingerprint and attachment with their blanks and
// line end.
constexpr size_t kLongestLine = 2 + 20 + 1 + kLongestRowid + 1 + kFingerprintDigits + 1 + 20 + 1;
// The longest position line: its mark, the ROWID and the line end.
constexpr size_t kLongestPositionLine = 2 + kLongestRowid + 1;
template <typename Failure = IoError>
Failure JournalIoError(const std::string& path, int err) {
  return Failure(err, "Delivery journal " + path + ": " + std::strerror(err));
}

// A line that is no record, and how to repair it: a position only says where the walk goes on, so
// removing it loses nothing; a delivery record is written again or proved done.
Error JournalTextError(const std::string& path, size_t line, std::string_view text) {
  const std::string where = "Delivery journal " + path + ": line " + std::to_string(line);
  const std::string repair = "; no row is delivered until it is repaired: ";
  const std::string others = "; leave every other line as it is";
  if (text.starts_with(kPositionMark)) {
    return Error(where + " is not a position record" + repair +
                 "remove that line (the next pass then walks from the first pending row)" + others);
  }
  return Error(where + " is not a delivery record" + repair +
               "write that line again as \"A <NRECNO> <ROWID>\" (the next pass then looks its row up in "
               "TMP_INTEGRACAO), or remove it once its row is known to be stored and marked X" + others);
}

// Every open of the journal's files: through root's or the service user's links only (how the
// package puts it beside the log), regular files only, readable by their owner only.
FileDescriptor OpenJournalFile(const std::string& path, int flags) {
  return FileDescriptor(OpenTrustedFile(path, flags, 0600));
}

bool IsPrintable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

bool IsRowidText(std::string_view text) {
  return !text.empty() && text.size() <= kLongestRowid && IsPrintable(text);
}

bool IsFingerprint(std::string_view text) {
  return text.size() == kFingerprintDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string RecordLine(char mark, const Delivery& delivery) {
  std::string line = std::string(1, mark) + " " + std::to_string(delivery.nrecno) + " " + delivery.rowid;
  if (!delivery.fingerprint.empty()) line += " " + delivery.fingerprint;
  if (!delivery.fingerprint.empty() && delivery.attachment != 0) line += " " + std::to_string(delivery.attachment);
  return line + "\n";
}

// A decimal number taking all of text, without a plus sign or a blank.
std::optional<int64_t> Number(std::string_view text) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last || *first == '+') return std::nullopt;
  return value;
}

// The record in one line without its line end:
// "<A|C|X> <NRECNO> <ROWID>[ <FINGERPRINT>[ <ATTACHMENT>]]".
std::optional<std::pair<char, Delivery>> ParseRecord(std::string_view line) {
  if (line.size() < 5 || (line[0] != kOpenMark && line[0] != kCommittedMark && line[0] != kDoneMark) ||
      line[1] != ' ')
    return std::nullopt;
  std::vector<std::string_view> fields;
  for (size_t start = 2, blank;; start = blank + 1) {
    blank = line.find(' ', start);
    fields.push_back(line.substr(start, blank - start));
    if (blank == std::string_view::npos) break;
  }
  if (fields.size() < 2 || fields.size() > 4) return std::nullopt;
  Delivery delivery;
  const std::optional<int64_t> nrecno = Number(fields[0]);
  if (!nrecno) return std::nullopt;
  delivery.nrecno = *nrecno;
  delivery.rowid = std::string(fields[1]);
  if (!IsRowidText(delivery.rowid)) return std::nullopt;
  if (fields.size() > 2) {
    delivery.fingerprint = std::string(fields[2]);
    if (!IsFingerprint(delivery.fingerprint)) return std::nullopt;
  }
  if (fields.size() > 3) {
    const std::optional<int64_t> attachment = Number(fields[3]);
    if (!attachment || *attachment <= 0) return std::nullopt;
    delivery.attachment = *attachment;
  }
  delivery.committed = line[0] == kCommittedMark;
  return std::make_pair(line[0], delivery);
}

std::string ReadAll(const std::string& path, int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) throw JournalIoError(path, errno);
  if (!S_ISREG(status.st_mode)) throw JournalIoError(path, EINVAL);
  std::string text(static_cast<size_t>(status.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw JournalIoError(path, errno);
    if (n == 0) break;  // shrunk meanwhile: what is there is read
    done += static_cast<size_t>(n);
  }
  text.resize(done);
  return text;
}

void WriteAt(const std::string& path, int fd, std::string_view text, off_t offset) {
  if (lseek(fd, offset, SEEK_SET) < 0 || !WriteAll(fd, text)) throw JournalIoError<JournalWriteError>(path, errno);
}

void SyncData(const std::string& path, int fd) {
  if (fdatasync(fd) != 0) throw JournalIoError<JournalWriteError>(path, errno);
}

// "P <ROWID>": where the walk of the pending rows goes on.
std::optional<std::string> ParsePosition(std::string_view line) {
  if (line.size() < 3 || line[0] != kPositionMark || line[1] != ' ' || !IsRowidText(line.substr(2)))
    return std::nullopt;
  return std::string(line.substr(2));
}

struct Contents {
  std::string position;
  int position_lines = 0;
  std::vector<Delivery> open;
  std::vector<off_t> open_offsets;
  bool has_done = false;
  off_t end = 0;                     // after the last whole line
  std::optional<std::string> tail;  // the bytes of an append cut short after it, if any
};

// The records end at the first zero byte of the room an older version wrote ahead of them, or at
// the end of the file. Only the
// last append can be cut short, before its sync returned: what follows the last whole line is
// such an append as long as it is one line at most (a line end lost before it leaves no room for
// another); beyond that, it is no journal of ours.
Contents Parse(const std::string& path, const std::string& text) {
  Contents contents;
  const std::string_view records = std::string_view(text).substr(0, text.find('\0'));
  size_t line = 1;
  size_t start = 0;
  for (size_t end; (end = records.find('\n', start)) != std::string_view::npos; start = end + 1, ++line) {
    const std::string_view text_line = records.substr(start, end - start);
    if (std::optional<std::string> position = ParsePosition(text_line)) {
      contents.position = std::move(*position);
      ++contents.position_lines;
      continue;
    }
    const auto record = ParseRecord(text_line);
    if (!record) throw JournalTextError(path, line, text_line);
    if (record->first == kDoneMark) {
      contents.has_done = true;
    } else {
      contents.open.push_back(record->second);
      contents.open_offsets.push_back(static_cast<off_t>(start));
    }
  }
  contents.end = static_cast<off_t>(start);
  const size_t last_byte = text.find_last_not_of('\0');
  if (last_byte == std::string::npos || last_byte < start) return contents;
  std::string tail = text.substr(start, last_byte + 1 - start);
  // One line at most, its line end (if it got one) its last byte.
  if (tail.size() > kLongestLine || tail.find('\n') < tail.size() - 1) throw JournalTextError(path, line, tail);
  std::erase(tail, '\0');
  contents.tail = std::move(tail);
  return contents;
}

std::string JournalPath(const std::string& folder) { return folder + kDeliveryJournalFileName; }

}  // namespace

DeliveryJournal::DeliveryJournal(const std::string& folder) : path_(JournalPath(folder)) {
  file_.emplace(OpenJournalFile(path_, O_RDWR | O_CREAT));
  if (file_->get() < 0) throw JournalIoError(path_, errno);
  const std::string text = ReadAll(path_, file_->get());
  Contents contents = Parse(path_, text);
  if (contents.tail) {
    // Records were synced one at a time before their commit: an append cut short is one whose
    // commit never began.
    if (ftruncate(file_->get(), contents.end) != 0) throw JournalIoError<JournalWriteError>(path_, errno);
    SyncData(path_, file_->get());
    dropped_tail_ = std::move(contents.tail);
  }
  open_ = std::move(contents.open);
  open_offsets_ = std::move(contents.open_offsets);
  has_done_ = contents.has_done;
  position_ = std::move(contents.position);
  position_lines_ = contents.position_lines;
  end_ = contents.end;
}

namespace {

// The journal's text, read without changing it; empty when there is no journal.
std::string ReadUnchanged(const std::string& path) {
  FileDescriptor file = OpenJournalFile(path, O_RDONLY);
  if (file.get() < 0) {
    if (errno == ENOENT) return {};
    throw JournalIoError(path, errno);
  }
  return ReadAll(path, file.get());
}

}  // namespace

std::string DeliveryJournal::ReadPosition(const std::string& folder) {
  const std::string path = JournalPath(folder);
  return Parse(path, ReadUnchanged(path)).position;
}

std::vector<Delivery> DeliveryJournal::ReadOpen(const std::string& folder) {
  const std::string path = JournalPath(folder);
  return Parse(path, ReadUnchanged(path)).open;
}

long DeliveryJournal::MostRoomAPassTakes(const std::string& folder) {
  const std::string path = JournalPath(folder);
  struct stat status {};
  FileDescriptor file = OpenJournalFile(path, O_RDONLY);
  if (file.get() < 0 && errno != ENOENT) throw JournalIoError(path, errno);
  if (file.get() >= 0 && fstat(file.get(), &status) != 0) throw JournalIoError(path, errno);
  return static_cast<long>(status.st_size) + 2 * static_cast<long>(kLongestPositionLine);
}

bool DeliveryJournal::IsOpen(const std::string& rowid) const {
  return std::any_of(open_.begin(), open_.end(), [&](const Delivery& d) { return d.rowid == rowid; });
}

void DeliveryJournal::SetPosition(const std::string& rowid) {
  if (rowid == position_ || !IsRowidText(rowid)) return;
  // No sync: a position lost with its line only makes the walk begin again from the first row.
  Append(std::string(1, kPositionMark) + " " + rowid + "\n");
  position_ = rowid;
  ++position_lines_;
}

void DeliveryJournal::Append(const std::string& line) {
  try {
    WriteAt(path_, file_->get(), line, end_);
  } catch (const JournalWriteError&) {
    // A part of a line is dropped by the next opening all the same; cut it now if we can.
    (void)ftruncate(file_->get(), end_);
    throw;
  }
  end_ += static_cast<off_t>(line.size());
}

void DeliveryJournal::WriteMark(char mark, const std::string& rowid) {
  for (size_t i = 0; i < open_.size(); ++i) {
    if (open_[i].rowid == rowid) WriteAt(path_, file_->get(), std::string_view(&mark, 1), open_offsets_[i]);
  }
}

void DeliveryJournal::Settle(const std::string& rowid) {
  // The mark needs no sync: a record still open after a crash is settled again at the next
  // pass, which finds its row's "X" posted already.
  WriteMark(kDoneMark, rowid);
  for (size_t i = 0; i < open_.size();) {
    if (open_[i].rowid != rowid) {
      ++i;
      continue;
    }
    open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
    open_offsets_.erase(open_offsets_.begin() + static_cast<ptrdiff_t>(i));
    has_done_ = true;
  }
}

void DeliveryJournal::Compact() {
  if (!has_done_ && position_lines_ <= 1) return;
  const std::string position_line = position_.empty() ? "" : std::string(1, kPositionMark) + " " + position_ + "\n";
  if (open_.empty()) {
    // Only the position is left, which may be lost (see SetPosition): no new file is needed.
    if (ftruncate(file_->get(), 0) != 0) throw JournalIoError<JournalWriteError>(path_, errno);
    end_ = 0;
    has_done_ = false;
    position_lines_ = 0;
    if (!position_line.empty()) {
      WriteAt(path_, file_->get(), position_line, 0);
      end_ = static_cast<off_t>(position_line.size());
      position_lines_ = 1;
    }
    return;
  }
  // The open records must survive any crash: they go to a new file, synced, which then takes
  // the journal's place in one step. Should the rename itself be lost, the old file holds them
  // all the same.
  std::string text;
  std::vector<off_t> offsets;
  for (const Delivery& delivery : open_) {
    offsets.push_back(static_cast<off_t>(text.size()));
    text += RecordLine(delivery.committed ? kCommittedMark : kOpenMark, delivery);
  }
  text += position_line;
  try {
    TrustedReplacement replacement(path_, 0600);
    WriteAt(path_, replacement.fd(), text, 0);
    file_.emplace(replacement.Commit());
  } catch (const JournalWriteError&) {
    throw;
  } catch (const IoError& e) {
    throw JournalWriteError(e.code(), "Delivery journal " + e.detail());
  }
  open_offsets_ = std::move(offsets);
  end_ = static_cast<off_t>(text.size());
  has_done_ = false;
  position_lines_ = position_line.empty() ? 0 : 1;
}

}  // namespace velquor
