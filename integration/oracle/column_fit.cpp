/*
 * Shortens a text to what an Oracle column can take, by characters, bytes or both, depending on
 * the column and on the database character set.
 */
#include "integration/oracle/column_fit.h"

#include <algorithm>
#include <cctype>

#include "integration/text_encoding.h"

namespace velquor::oracle {

bool IsSingleByteCharacterSet(std::string_view name) {
  // Without this, the 8 in "UTF8" would pass for a bit width.
  if (name.substr(0, 3) == "UTF") return false;
  const auto digit = std::find_if(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  const auto end = std::find_if(digit, name.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); });
  // The first run of digits decides: "WE8MSWIN1252" gives 8, "AL32UTF8" gives 32.
  const std::string_view bits(digit, end);
  return bits == "7" || bits == "8";
}

std::string FitToColumn(std::string_view text, const ColumnDescription& column, bool single_byte_database) {
  constexpr size_t kUnlimited = std::string_view::npos;
  size_t max_chars = column.max_chars > 0 ? column.max_chars : kUnlimited;
  size_t max_bytes = column.max_bytes > 0 ? column.max_bytes : kUnlimited;
  // National columns count characters; their byte size is in the national set's own units.
  if (column.national) max_bytes = kUnlimited;
  if (single_byte_database && !column.national) {
    // Here one character takes one byte, so limits of 20 characters and 10 bytes mean 10
    // characters, however many bytes they need in UTF-8.
    max_chars = std::min(max_chars, max_bytes);
    max_bytes = kUnlimited;
  }
  return Utf8Prefix(ToValidUtf8(text), max_chars, max_bytes);
}

}  // namespace velquor::oracle
