#pragma once

#include <string>
#include <string_view>

#include "integration/oracle/oci_client.h"

namespace velquor::oracle {

// Whether an Oracle database character set (NLS_CHARACTERSET) takes one byte a character. Its
// name says so: the number after the language part is the bits of a character (US7ASCII,
// WE8MSWIN1252, WE8ISO8859P1) against 16 or 32 for the multibyte sets; UTF8 is the exception.
bool IsSingleByteCharacterSet(std::string_view name);

// A text made valid UTF-8 and cut, between characters, to what the column holds as the database
// counts it: characters for CHAR semantics and the national character set, database bytes
// otherwise (one a character in a single-byte set, else those of UTF-8). A text that fits is
// returned unchanged. The pass writes error texts of any length into the error column, and a
// refused write would end every later pass at the same row.
std::string FitToColumn(std::string_view text, const ColumnDescription& column, bool single_byte_database);

}  // namespace velquor::oracle
