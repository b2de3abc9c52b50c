#pragma once

#include <cstdint>
#include <string>

namespace velquor {

// An INI file read and written by the rules of the Windows private-profile functions, so that
// files written on either platform read the same. Every call opens the file anew.
class ProfileFile {
 public:
  explicit ProfileFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Section and key compare without regard to case; the value is trimmed, loses one pair of
  // enclosing quotes and is cut to 2047 characters. An absent key gives the default, a
  // present empty key the empty text.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) const;

  // Decimal, or hexadecimal behind "$", "x" or "0x" up to FFFFFFFF (its 32-bit pattern kept),
  // with an optional sign; anything else gives the default.
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t default_value) const;

  // Replaces the key where it stands or adds it at the end of its section, creating section and
  // file as needed; every other line stays byte for byte unless the file's encoding has to change
  // (profile_encoding.h), and file_replacement.h says how the file is replaced. Throws "Unable to
  // write to <path>", followed by the reason when the value can't be stored (RequireStorable).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // Throws what WriteString would throw for this value before it changed anything: the value
  // holds a line break, or a character that the file's encoding lacks.
  void RequireStorable(const std::string& key, const std::string& value) const;

 private:
  std::string path_;
};

// The integer conversion of ReadInteger, on a text already read.
bool ParseProfileInteger(const std::string& text, int32_t& result);

}  // namespace velquor
