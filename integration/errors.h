#pragma once

#include <stdexcept>
#include <string>

namespace velquor {

// Every failure of the system travels as one of these; what() is the text that the log,
// the source row or a box shows unchanged.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the activity log or another file, with the Windows-style code it maps to.
class IoError : public Error {
 public:
  IoError(int code, const std::string& message) : Error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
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
class FirebirdError : public Error {
 public:
  FirebirdError(long code, const std::string& message) : Error(message), code_(code) {}
  long code() const { return code_; }

 private:
  long code_;
};

}  // namespace velquor
