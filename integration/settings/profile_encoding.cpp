/*
 * Converts the settings file between its bytes and a ProfileText. DecodeProfile picks the encoding
 * and strips the mark, the line functions translate single lines while the body is searched or
 * edited, and EncodeProfile puts the mark back. Only a Windows-1252 body stays in its raw bytes,
 * which is why only that case converts line by line.
 */
#include "integration/settings/profile_encoding.h"

#include "integration/text_encoding.h"

namespace velquor {
namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";

bool IsAscii(const std::string& bytes) {
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative, so without the cast the test would
    // miss them.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The encoding of bytes without a mark.
ProfileEncoding Unmarked(const std::string& bytes) {
  // ASCII goes first because pure ASCII is also valid UTF-8 and would otherwise be reported as
  // kUtf8.
  if (IsAscii(bytes)) return ProfileEncoding::kAscii;
  // A Linux editor writes UTF-8 without a mark; such bytes are hardly ever sensible Windows-1252.
  return IsValidUtf8(bytes) ? ProfileEncoding::kUtf8 : ProfileEncoding::kWindows1252;
}

}  // namespace

ProfileText DecodeProfile(const std::string& bytes) {
  if (bytes.rfind(kUtf8Mark, 0) == 0) return {ProfileEncoding::kUtf8Bom, bytes.substr(3)};
  if (bytes.rfind("\xFF\xFE", 0) == 0) {
    return {ProfileEncoding::kUtf16Le, Utf16LeToUtf8(bytes.substr(2))};
  }
  if (bytes.rfind("\xFE\xFF", 0) == 0) {
    return {ProfileEncoding::kUtf16Be, Utf16BeToUtf8(bytes.substr(2))};
  }
  return {Unmarked(bytes), bytes};
}

std::string LineToUtf8(const ProfileText& text, const std::string& raw_line) {
  return text.encoding == ProfileEncoding::kWindows1252 ? Windows1252ToUtf8(raw_line) : raw_line;
}

std::string LineFromUtf8(const ProfileText& text, const std::string& utf8_line) {
  return text.encoding == ProfileEncoding::kWindows1252 ? Utf8ToWindows1252(utf8_line)
                                                        : utf8_line;
}

std::string MissingCharacter(const ProfileText& text, const std::string& utf8) {
  if (text.encoding != ProfileEncoding::kWindows1252) return {};
  return FirstCharacterOutsideWindows1252(utf8).value_or("");
}

std::string EncodeProfile(const ProfileText& text) {
  switch (text.encoding) {
    case ProfileEncoding::kUtf8Bom: return kUtf8Mark + text.body;
    case ProfileEncoding::kUtf16Le: return "\xFF\xFE" + Utf8ToUtf16Le(text.body);
    case ProfileEncoding::kUtf16Be: return "\xFE\xFF" + Utf8ToUtf16Be(text.body);
    case ProfileEncoding::kAscii: return IsAscii(text.body) ? text.body : kUtf8Mark + text.body;
    case ProfileEncoding::kUtf8: return text.body;  // still valid UTF-8, so it still reads so
    case ProfileEncoding::kWindows1252:
      // If the only non-ASCII bytes left are C3 A9, two Windows-1252 characters, the next read
      // would take them for one UTF-8 character; converting and marking the file prevents that. A
      // lone E9 before a line end is not valid UTF-8, so that body goes out unchanged.
      if (Unmarked(text.body) != ProfileEncoding::kUtf8) return text.body;
      return kUtf8Mark + Windows1252ToUtf8(text.body);
  }
  return text.body;
}

}  // namespace velquor
