/*
 * Looks up and changes single values in an INI file while leaving its other lines alone. Reads and
 * writes both decode the bytes to a ProfileText, split its body into lines, and take the first
 * matching section and the first matching key in it, so a write changes the very line a read would
 * use. Lines become UTF-8 only while they are examined; the stored ones keep the body's own bytes.
 * A write checks the value before it edits anything, then hands the joined and encoded text to
 * ReplaceFileContent.
 */
#include "integration/settings/profile_file.h"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "integration/ascii_case.h"
#include "integration/errors.h"
#include "integration/settings/file_replacement.h"
#include "integration/settings/profile_encoding.h"
#include "integration/text_encoding.h"

namespace velquor {
namespace {

constexpr size_t kMaxValueLength = 2047;

// Nothing means the file could not be opened; an empty file gives an empty string, so callers can
// tell the two apart.
std::optional<std::string> ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Lines with their own terminators, so that untouched lines go back unchanged.
std::vector<std::string> SplitLines(const std::string& body) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    // A last line without a line feed is kept as it is: "a\nb" gives "a\n" and "b", while "a\n"
    // gives one line and no empty one after it.
    if (end == std::string::npos) {
      lines.push_back(body.substr(start));
      break;
    }
    lines.push_back(body.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// CR and LF count as blanks, so lines that still carry their terminators parse cleanly.
std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string> SectionName(const std::string& utf8_line) {
  const std::string line = Trim(utf8_line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  // The first ']' closes the name and the rest of the line is ignored: "[A] x" names section A.
  const size_t close = line.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string key;
  std::string value;
};

std::optional<KeyLine> ParseKeyLine(const std::string& utf8_line) {
  // Only the first '=' separates, so "SS=a=b" has the value "a=b". A line "; UU=x" parses too, but
  // its key is "; UU" and does not match UU.
  const size_t eq = utf8_line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return KeyLine{Trim(utf8_line.substr(0, eq)), Trim(utf8_line.substr(eq + 1))};
}

// The span of lines that belong to a section: its header and the lines up to the next header.
struct SectionSpan {
  size_t header;
  size_t end;  // one past its last line
};

// Only the first section of that name counts; a later one with the same name is not searched.
std::optional<SectionSpan> FindSection(const ProfileText& text,
                                       const std::vector<std::string>& lines,
                                       const std::string& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(LineToUtf8(text, lines[i]));
    if (!name || !EqualsIgnoringCase(*name, section)) continue;
    // Stops at the next header of any name, or at the end of the file for the last section.
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(LineToUtf8(text, lines[end]))) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKey(const ProfileText& text, const std::vector<std::string>& lines,
                              const SectionSpan& span, const std::string& key) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    const auto parsed = ParseKeyLine(LineToUtf8(text, lines[i]));
    if (parsed && EqualsIgnoringCase(parsed->key, key)) return i;
  }
  return std::nullopt;
}

// Removes one matching pair only. The size check keeps a value that is a single quote character
// from serving as both ends.
std::string StripQuotes(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

[[noreturn]] void ThrowWriteFailure(const std::string& path, const std::string& why = "") {
  throw Error("Unable to write to " + path + why);
}

// The file's text, or an empty new one; a file present but unreadable is never replaced, since
// what it holds could not be kept.
ProfileText ReadForWriting(const std::string& path) {
  if (const auto bytes = ReadAllBytes(path)) return DecodeProfile(*bytes);
  if (access(path.c_str(), F_OK) == 0) ThrowWriteFailure(path);
  // With no file there yet, the caller starts from an empty ASCII body.
  return {};
}

// A line break would end the value early and start a line of its own; a character the file's
// encoding lacks would be stored as another one.
void CheckStorable(const ProfileText& text, const std::string& path, const std::string& key,
                     const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos)
    ThrowWriteFailure(path, ": the value of " + key + " holds a line break");
  const std::string missing = MissingCharacter(text, value);
  if (!missing.empty()) {
    ThrowWriteFailure(path, ": the value of " + key + " holds \"" + missing +
                                "\", which this Windows-1252 file cannot hold");
  }
}

}  // namespace

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& default_value) const {
  const auto bytes = ReadAllBytes(path_);
  if (!bytes) return default_value;
  const ProfileText text = DecodeProfile(*bytes);
  const auto lines = SplitLines(text.body);
  const auto span = FindSection(text, lines, section);
  if (!span) return default_value;
  const auto index = FindKey(text, lines, *span, key);
  if (!index) return default_value;
  // FindKey returned this index because the line parsed, so the optional holds a value here.
  // Trimming comes before the quotes are removed, so blanks inside quotes survive.
  const std::string value = StripQuotes(ParseKeyLine(LineToUtf8(text, lines[*index]))->value);
  return Utf8Prefix(value, kMaxValueLength);
}

// Returns false for text that is no number or is out of range, and sets result only on success.
bool ParseProfileInteger(const std::string& raw, int32_t& result) {
  std::string text = raw;
  // Turns a leading "0x1F" into "$1F". A prefix behind blanks or a sign, as in "-0x1F", is handled
  // after the sign below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = "$" + text.substr(2);
  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos) return false;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
  bool hex = false;
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  // A bare sign or a bare prefix such as "$" ends here, as it has no digits.
  if (pos >= text.size()) return false;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the text is.
    if (value > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal keeps the bit pattern: "$FFFFFFFF" gives -1, and so does "-$1", negated in
    // unsigned arithmetic.
    const auto pattern = static_cast<uint32_t>(value);
    result = static_cast<int32_t>(negative ? 0u - pattern : pattern);
    return true;
  }
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not. The
  // negation is done in 64 bits because that magnitude does not fit in int32_t.
  if (value > (negative ? 2147483648ull : 2147483647ull)) return false;
  result = static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  return true;
}

int32_t ProfileFile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t default_value) const {
  int32_t result = 0;
  // An absent key reads as empty text, which does not parse, so absent, empty and malformed values
  // all give the default.
  return ParseProfileInteger(ReadString(section, key, ""), result) ? result : default_value;
}

// Edits the lines in memory and replaces the file once at the end, so a failure before that leaves
// the file as it was.
void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  ProfileText text = ReadForWriting(path_);
  CheckStorable(text, path_, key, value);
  auto lines = SplitLines(text.body);
  const std::string new_line = LineFromUtf8(text, key + "=" + value) + "\r\n";
  auto ensure_line_end = [&](size_t index) {
    // Without this, a line lacking its line feed would run into the new one: "UU=a" followed by
    // "SS=b" would become a single line.
    if (index < lines.size() && (lines[index].empty() || lines[index].back() != '\n'))
      lines[index] += "\r\n";
  };

  if (const auto span = FindSection(text, lines, section)) {
    if (const auto index = FindKey(text, lines, *span, key)) {
      lines[*index] = new_line;
    } else {
      // After the section's last line that holds anything, so blank separators stay below it.
      size_t last = span->header;
      // Starting from the header makes an empty section take the key directly below its header.
      for (size_t i = span->header + 1; i < span->end; ++i)
        if (!Trim(LineToUtf8(text, lines[i])).empty()) last = i;
      ensure_line_end(last);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), new_line);
    }
  } else {
    // The section is absent, so its header and the key go to the end of the file.
    if (!lines.empty()) ensure_line_end(lines.size() - 1);
    lines.push_back(LineFromUtf8(text, "[" + section + "]") + "\r\n");
    lines.push_back(new_line);
  }

  text.body.clear();
  for (const auto& line : lines) text.body += line;
  ReplaceFileContent(path_, EncodeProfile(text));
}

// Passing this check does not promise that the write succeeds, since replacing the file can still
// fail. A file that exists but cannot be read throws here too.
void ProfileFile::RequireStorable(const std::string& key, const std::string& value) const {
  CheckStorable(ReadForWriting(path_), path_, key, value);
}

}  // namespace velquor
