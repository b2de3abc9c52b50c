#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace velquor {

// Every failure of the system travels as one of these; what() is the text that the log,
// the source row or a box shows unchanged.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the activity log or another file, with the Windows-style code it maps to, and
// what the message leaves out: the file and the system's words ("/opt/velquor/bin/
// LogQVIntegracao.txt: Is a directory"), for the system log.
class IoError : public Error {
 public:
  IoError(int code, const std::string& message, std::string detail = {})
      : Error(message), code_(code), detail_(std::move(detail)) {}
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }

 private:
  int code_;
  std::string detail_;
};

// A failure reported by the Oracle client; code is the ORA- number, 0 when there is none.
class OracleError : public Error {
 public:
  OracleError(int code, const std::string& message) : Error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A failure reported by the Firebird client; code is the first code of its status vector.
// connection_lost: the status says the connection is gone (a network error, a shutdown of the
// server or of the attachment), so no later call on it can succeed. key_conflict: the status says
// a unique key is taken, by a committed row or by a change another transaction holds.
class FirebirdError : public Error {
 public:
  FirebirdError(long code, const std::string& message, bool connection_lost = false, bool key_conflict = false)
      : Error(message), code_(code), connection_lost_(connection_lost), key_conflict_(key_conflict) {}
  long code() const { return code_; }
  bool connection_lost() const { return connection_lost_; }
  bool key_conflict() const { return key_conflict_; }

 private:
  long code_;
  bool connection_lost_;
  bool key_conflict_;
};

// The text of e for the system log: what(), followed by the file and the system's words for an
// IoError that knows them.
inline std::string SystemLogText(const std::exception& e) {
  const auto* io = dynamic_cast<const IoError*>(&e);
  return io && !io->detail().empty() ? std::string(e.what()) + " (" + io->detail() + ")" : e.what();
}

}  // namespace velquor
