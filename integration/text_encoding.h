#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// Texts inside the programs are UTF-8. These convert at the edges where a file or a peer
// speaks a single-byte code page; a character the code page lacks becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);
std::string Windows1252ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view utf8);
std::string Latin1ToUtf8(std::string_view bytes);

std::string Utf16LeToUtf8(std::string_view bytes);
std::string Utf16BeToUtf8(std::string_view bytes);
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf8ToUtf16Be(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);
// The character of the UTF-8 text at pos, pos moved past it; nothing for a malformed sequence,
// pos moved past its bytes (up to the first byte that cannot continue it).
std::optional<char32_t> NextUtf8Character(std::string_view utf8, size_t& pos);
// The text with every malformed sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);
// Number of code points in a UTF-8 text, and its longest start of at most code_points code
// points and max_bytes bytes, cut between characters.
size_t Utf8Length(std::string_view utf8);
std::string Utf8Prefix(std::string_view utf8, size_t code_points, size_t max_bytes = std::string_view::npos);
// The first character of a UTF-8 text that Windows-1252 lacks, as UTF-8; nullopt when it has all.
std::optional<std::string> FirstCharacterOutsideWindows1252(std::string_view utf8);

}  // namespace velquor
