#include "integration/pass/delivery_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "integration/errors.h"
#include "integration/system/file_trust.h"
#include "integration/system/write_all.h"

namespace velquor {
namespace {

constexpr char kOpenMark = 'A';
constexpr char kDoneMark = 'X';
constexpr size_t kLongestRowid = 256;

IoError JournalIoError(const std::string& path, int err) {
  return IoError(err, "Delivery journal " + path + ": " + std::strerror(err));
}

Error JournalTextError(const std::string& path, size_t line, const std::string& what) {
  return Error("Delivery journal " + path + ": line " + std::to_string(line) + " " + what +
               "; no row is delivered until it is repaired");
}

// Every open of the journal's files: through root's or the service user's links only (how the
// package puts it beside the log), regular files only, readable by their owner only.
FileDescriptor OpenJournalFile(const std::string& path, int flags) {
  return FileDescriptor(OpenTrustedFile(path, flags, 0600));
}

bool IsRowidText(std::string_view text) {
  return !text.empty() && text.size() <= kLongestRowid &&
         std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string RecordLine(char mark, const Delivery& delivery) {
  return std::string(1, mark) + " " + std::to_string(delivery.nrecno) + " " + delivery.rowid + "\n";
}

// The record in one line without its line end: "<A|X> <NRECNO> <ROWID>".
std::optional<std::pair<char, Delivery>> ParseRecord(std::string_view line) {
  if (line.size() < 5 || (line[0] != kOpenMark && line[0] != kDoneMark) || line[1] != ' ') return std::nullopt;
  const size_t blank = line.find(' ', 2);
  if (blank == std::string_view::npos) return std::nullopt;
  Delivery delivery;
  const char* first = line.data() + 2;
  const char* last = line.data() + blank;
  const auto [end, error] = std::from_chars(first, last, delivery.nrecno);
  if (error != std::errc() || end != last || first == last || *first == '+') return std::nullopt;
  delivery.rowid = std::string(line.substr(blank + 1));
  if (!IsRowidText(delivery.rowid)) return std::nullopt;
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
  if (lseek(fd, offset, SEEK_SET) < 0 || !WriteAll(fd, text)) throw JournalIoError(path, errno);
}

void SyncData(const std::string& path, int fd) {
  if (fdatasync(fd) != 0) throw JournalIoError(path, errno);
}

struct Contents {
  std::vector<Delivery> open;
  std::vector<off_t> open_offsets;
  bool has_done = false;
};

Contents Parse(const std::string& path, const std::string& text) {
  Contents contents;
  size_t line = 1;
  for (size_t start = 0; start < text.size(); ++line) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) throw JournalTextError(path, line, "is cut short");
    const auto record = ParseRecord(std::string_view(text).substr(start, end - start));
    if (!record) throw JournalTextError(path, line, "is not a delivery record");
    if (record->first == kOpenMark) {
      contents.open.push_back(record->second);
      contents.open_offsets.push_back(static_cast<off_t>(start));
    } else {
      contents.has_done = true;
    }
    start = end + 1;
  }
  return contents;
}

std::string JournalPath(const std::string& folder) { return folder + kDeliveryJournalFileName; }

}  // namespace

DeliveryJournal::DeliveryJournal(const std::string& folder, Sync sync) : path_(JournalPath(folder)), sync_(sync) {
  file_.emplace(OpenJournalFile(path_, O_RDWR | O_CREAT));
  if (file_->get() < 0) throw JournalIoError(path_, errno);
  const std::string text = ReadAll(path_, file_->get());
  Contents contents = Parse(path_, text);
  open_ = std::move(contents.open);
  open_offsets_ = std::move(contents.open_offsets);
  has_done_ = contents.has_done;
  end_ = static_cast<off_t>(text.size());
}

std::vector<Delivery> DeliveryJournal::ReadOpen(const std::string& folder) {
  const std::string path = JournalPath(folder);
  FileDescriptor file = OpenJournalFile(path, O_RDONLY);
  if (file.get() < 0) {
    if (errno == ENOENT) return {};
    throw JournalIoError(path, errno);
  }
  return Parse(path, ReadAll(path, file.get())).open;
}

bool DeliveryJournal::IsOpen(const std::string& rowid) const {
  return std::any_of(open_.begin(), open_.end(), [&](const Delivery& d) { return d.rowid == rowid; });
}

void DeliveryJournal::Record(const Delivery& delivery) {
  if (!IsRowidText(delivery.rowid))
    throw Error("Delivery journal " + path_ + ": the row's ROWID \"" + delivery.rowid + "\" cannot be recorded");
  const std::string line = RecordLine(kOpenMark, delivery);
  try {
    WriteAt(path_, file_->get(), line, end_);
  } catch (const IoError&) {
    // A part of a line would make the whole journal unreadable. Should this fail too, the next
    // pass reports the journal cut short.
    const int cut = ftruncate(file_->get(), end_);
    static_cast<void>(cut);
    throw;
  }
  open_.push_back(delivery);
  open_offsets_.push_back(end_);
  end_ += static_cast<off_t>(line.size());
  if (sync_ == Sync::kBeforeCommit) SyncData(path_, file_->get());
}

void DeliveryJournal::Settle(const std::string& rowid) {
  // The mark needs no sync: a record still open after a crash is settled again at the next
  // pass, which finds its row stored and its "X" posted already.
  for (size_t i = 0; i < open_.size();) {
    if (open_[i].rowid != rowid) {
      ++i;
      continue;
    }
    WriteAt(path_, file_->get(), std::string_view(&kDoneMark, 1), open_offsets_[i]);
    open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
    open_offsets_.erase(open_offsets_.begin() + static_cast<ptrdiff_t>(i));
    has_done_ = true;
  }
}

void DeliveryJournal::Compact() {
  if (!has_done_) return;
  if (open_.empty()) {
    if (ftruncate(file_->get(), 0) != 0) throw JournalIoError(path_, errno);
    end_ = 0;
    has_done_ = false;
    return;
  }
  // The open records must survive any crash: they go to a new file, synced, which then takes
  // the journal's name in one step. Should the rename itself be lost, the old file holds them all
  // the same.
  const std::string temporary = path_ + ".tmp";
  FileDescriptor file = OpenJournalFile(temporary, O_RDWR | O_CREAT | O_TRUNC);
  if (file.get() < 0) throw JournalIoError(temporary, errno);
  std::string text;
  std::vector<off_t> offsets;
  for (const Delivery& delivery : open_) {
    offsets.push_back(static_cast<off_t>(text.size()));
    text += RecordLine(kOpenMark, delivery);
  }
  WriteAt(temporary, file.get(), text, 0);
  SyncData(temporary, file.get());
  if (rename(temporary.c_str(), path_.c_str()) != 0) throw JournalIoError(path_, errno);
  file_.emplace(std::move(file));
  open_offsets_ = std::move(offsets);
  end_ = static_cast<off_t>(text.size());
  has_done_ = false;
}

}  // namespace velquor
