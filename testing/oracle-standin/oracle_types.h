#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velquor::oracle_standin {

// OCI type codes the stand-in describes columns with.
inline constexpr uint16_t kVarchar2 = 1;
inline constexpr uint16_t kNumber = 2;
inline constexpr uint16_t kDate = 12;
inline constexpr uint16_t kChar = 96;
inline constexpr uint16_t kRowid = 104;
inline constexpr uint16_t kClob = 112;

// The Oracle type of a column, read back from the type name it was declared with in SQLite
// ("VARCHAR2(3)", "VARCHAR2 CHAR(10)" for VARCHAR2(10 CHAR), "CHAR(1)", "NUMBER(10)", "DATE").
struct OracleType {
  uint16_t code = kVarchar2;
  size_t length = 4000;         // character types: the declared length
  bool char_semantics = false;  // length counted in characters rather than bytes
  bool fixed = false;           // CHAR and NCHAR: values are blank-padded to the length
  bool national = false;        // NCHAR, NVARCHAR2, NCLOB: held in the national character set

  bool IsCharacter() const { return code == kVarchar2 || code == kChar; }
  // What describe reports as OCI_ATTR_DATA_SIZE (in a database whose character set takes one
  // byte per character, or in AL32UTF8), OCI_ATTR_CHAR_SIZE and OCI_ATTR_CHARSET_FORM.
  uint16_t DataSize(bool single_byte) const;
  uint16_t CharSize() const { return IsCharacter() ? static_cast<uint16_t>(length) : 0; }
  uint8_t CharsetForm() const;
  // A value's length in the unit its limit is counted in: characters, or bytes of the database
  // character set (one a character in a single-byte set, else those of UTF-8).
  size_t Measure(std::string_view value, bool single_byte) const;
  // A CHAR value as Oracle returns it, blank-padded to the declared length.
  std::string Padded(std::string value, bool single_byte) const;
};

// The type for a declared type name; nullptr or an unknown name gives VARCHAR2(4000).
OracleType ParseDeclaredType(const char* declared);
OracleType NumberType();
OracleType RowidType();

}  // namespace velquor::oracle_standin
