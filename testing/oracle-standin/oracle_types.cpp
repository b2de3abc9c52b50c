/*
 * Turns the type name a column was declared with in SQLite into an OracleType, and derives from it
 * what a describe reports and how values are measured and padded. ParseDeclaredType starts from
 * the defaults of the struct, VARCHAR2(4000), and changes only what the name calls for. The
 * session picks its value formatting by the resulting code and flags, and the length checks take
 * their limit from the same result.
 */
#include "testing/oracle-standin/oracle_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "integration/text_encoding.h"

namespace velquor::oracle_standin {

uint16_t OracleType::DataSize(bool single_byte) const {
  switch (code) {
    case kNumber:
      return 22;
    case kDate:
      return 7;
    case kRowid:
      return 10;
    case kClob:
      return 4000;
    default: {
      // The national character set (AL16UTF16) takes two bytes a character, AL32UTF8 up to
      // four; a column holds 4000 bytes at most.
      const size_t bytes_per_character = national ? 2 : single_byte ? 1 : 4;
      // VARCHAR2 CHAR(10) reports 40 in AL32UTF8 and 10 in a single-byte set, NVARCHAR2(10)
      // reports 20, and VARCHAR2 CHAR(2000) is cut from 8000 to 4000. With byte semantics the
      // declared length is the size already.
      return static_cast<uint16_t>(char_semantics ? std::min<size_t>(length * bytes_per_character, 4000) : length);
    }
  }
}

uint8_t OracleType::CharsetForm() const {
  if (!IsCharacter() && code != kClob) return 0;
  return national ? 2 : 1;  // SQLCS_NCHAR, SQLCS_IMPLICIT
}

size_t OracleType::Measure(std::string_view value, bool single_byte) const {
  // Values are held as UTF-8 even for a single-byte database, so there "é" must count as 1
  // although it takes two bytes.
  return char_semantics || single_byte ? Utf8Length(value) : value.size();
}

std::string OracleType::Padded(std::string value, bool single_byte) const {
  const size_t have = Measure(value, single_byte);
  // A blank is one byte and one character, so the shortfall is right in either unit. A value that
  // is already longer is returned uncut.
  if (fixed && have < length) value.append(length - have, ' ');
  return value;
}

OracleType ParseDeclaredType(const char* declared) {
  OracleType type;
  if (!declared) return type;
  std::string upper(declared);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string base = upper.substr(0, upper.find_first_of(" (\t"));
  const size_t open = upper.find('(');
  // strtoul stops at the first character that is no digit, so "NUMBER(10,2)" gives 10.
  const size_t length = open == std::string::npos ? 0 : std::strtoul(upper.c_str() + open + 1, nullptr, 10);
  const bool national = base == "NVARCHAR2" || base == "NCHAR";
  if (base == "VARCHAR2" || base == "VARCHAR" || base == "NVARCHAR2") {
    if (length > 0) type.length = length;
  } else if (base == "CHAR" || base == "NCHAR") {
    type.code = kChar;
    type.fixed = true;
    type.length = length == 0 ? 1 : length;
  } else if (base == "NUMBER" || base == "INTEGER" || base == "INT" || base == "FLOAT" || base == "DECIMAL") {
    return NumberType();
  } else if (base == "DATE") {
    type.code = kDate;
  } else if (base == "CLOB" || base == "NCLOB") {
    type.code = kClob;
  }
  // "VARCHAR2 CHAR(10)" is what the rewrite makes of VARCHAR2(10 CHAR).
  type.national = national || base == "NCLOB";
  // The leading blank matters: "VARCHAR2 CHAR(10)" matches, while a plain "CHAR(1)" does not and
  // keeps byte semantics.
  type.char_semantics = national || upper.find(" CHAR") != std::string::npos;
  return type;
}

OracleType NumberType() {
  OracleType type;
  type.code = kNumber;
  return type;
}

OracleType RowidType() {
  OracleType type;
  type.code = kRowid;
  return type;
}

}  // namespace velquor::oracle_standin
