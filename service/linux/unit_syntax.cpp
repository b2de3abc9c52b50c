#include "service/linux/unit_syntax.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <sstream>

#include "integration/text_encoding.h"

namespace velquor {
namespace {

constexpr std::string_view kBlanks = " \t\n\r";

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

std::string_view Stripped(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<unsigned long> Number(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  unsigned long value = 0;
  for (const char c : digits) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : base;
    if (digit >= base) return std::nullopt;
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
  }
  return value;
}

// A code point in UTF-8, by way of its UTF-16 form.
std::string CodePoint(unsigned long point) {
  std::string utf16;
  const auto unit = [&](unsigned long u) {
    utf16 += static_cast<char>(u & 0xff);
    utf16 += static_cast<char>(u >> 8);
  };
  if (point < 0x10000) {
    unit(point);
  } else {
    unit(0xd800 + ((point - 0x10000) >> 10));
    unit(0xdc00 + ((point - 0x10000) & 0x3ff));
  }
  return Utf16LeToUtf8(utf16);
}

// The escape after a backslash, as systemd reads it: what it stands for and how many characters
// it takes; nothing for an escape systemd refuses. A character of literals stands for itself.
std::optional<std::pair<std::string, size_t>> Escape(std::string_view rest, std::string_view literals) {
  if (rest.empty()) return std::nullopt;
  if (literals.find(rest[0]) != std::string_view::npos) return {{{rest[0]}, 1}};
  static constexpr std::string_view kLetters = "abfnrtv\\\"'s";
  static constexpr std::string_view kMeanings = "\a\b\f\n\r\t\v\\\"' ";
  if (const size_t at = kLetters.find(rest[0]); at != std::string_view::npos) return {{{kMeanings[at]}, 1}};
  struct Form {
    char letter;
    size_t digits;
    int base;
  };
  for (const Form form : {Form{'x', 2, 16}, Form{'u', 4, 16}, Form{'U', 8, 16}}) {
    if (rest[0] != form.letter || rest.size() <= form.digits) continue;
    const auto value = Number(rest.substr(1, form.digits), form.base);
    if (!value || *value == 0 || *value > 0x10ffff || (*value >= 0xd800 && *value < 0xe000)) return std::nullopt;
    return {{form.letter == 'x' ? std::string(1, static_cast<char>(*value)) : CodePoint(*value), form.digits + 1}};
  }
  const auto octal = Number(rest.substr(0, 3), 8);
  if (rest.size() < 3 || !octal || *octal == 0 || *octal > 0xff) return std::nullopt;
  return {{std::string(1, static_cast<char>(*octal)), 3}};
}

}  // namespace

std::string ResolvedSpecifiers(std::string_view word, const std::string& unit_name) {
  const std::string prefix = unit_name.substr(0, unit_name.rfind('.'));
  const std::pair<char, std::string> values[] = {
      {'%', "%"},        {'n', unit_name},   {'N', prefix},         {'p', prefix},        {'j', prefix},
      {'i', ""},         {'f', "/" + prefix}, {'C', "/var/cache"},  {'E', "/etc"},        {'L', "/var/log"},
      {'S', "/var/lib"}, {'t', "/run"},       {'T', "/tmp"},        {'V', "/var/tmp"},
  };
  std::string resolved;
  for (size_t i = 0; i < word.size(); ++i) {
    const auto value = i + 1 < word.size() && word[i] == '%'
                           ? std::find_if(std::begin(values), std::end(values),
                                          [&](const auto& v) { return v.first == word[i + 1]; })
                           : std::end(values);
    if (value == std::end(values)) {
      resolved += word[i];
    } else {
      resolved += value->second;
      ++i;
    }
  }
  return resolved;
}

std::vector<std::pair<std::string, std::string>> SectionSettings(const std::string& text, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> settings;
  std::istringstream lines(text);
  std::string current_section;
  std::string continued;
  for (std::string line; std::getline(lines, line);) {
    if (line.ends_with('\r')) line.pop_back();
    const std::string_view stripped = Stripped(line);
    if (!stripped.empty() && (stripped[0] == '#' || stripped[0] == ';')) continue;  // even inside a continuation
    continued += line;
    bool escaped = false;
    for (const char c : continued) escaped = !escaped && c == '\\';
    if (escaped) {
      continued.back() = ' ';
      continue;
    }
    const std::string_view whole = Stripped(continued);
    if (whole.starts_with('[') && whole.ends_with(']')) {
      current_section = whole.substr(1, whole.size() - 2);
    } else if (const size_t equals = whole.find('='); current_section == section && equals != std::string_view::npos) {
      settings.emplace_back(Stripped(whole.substr(0, equals)), Stripped(whole.substr(equals + 1)));
    }
    continued.clear();
  }
  return settings;
}

namespace {

// The words of value split as SettingWords says, a backslash before a character of literals
// standing for that character.
std::vector<std::string> Words(const std::string& value, std::string_view literals) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    while (i < value.size() && IsBlank(value[i])) ++i;
    if (i == value.size()) return words;
    std::string word;
    char quote = 0;
    for (; i < value.size() && (quote || !IsBlank(value[i])); ++i) {
      const char c = value[i];
      if (c == '\\') {
        const auto escape = Escape(std::string_view(value).substr(i + 1), literals);
        if (!escape) return words;
        word += escape->first;
        i += escape->second;
      } else if (quote) {
        if (c == quote) {
          quote = 0;
        } else {
          word += c;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else {
        word += c;
      }
    }
    if (quote) return words;
    words.push_back(word);
  }
}

}  // namespace

std::vector<std::string> SettingWords(const std::string& value) { return Words(value, ""); }

std::vector<std::string> ShownWords(const std::string& value) {
  // systemctl quotes for the shell: within double quotes it escapes "$" and "`" too, besides the
  // quote, the backslash and (as C escapes) control characters, which unit files share.
  return Words(value, "$`");
}

}  // namespace velquor
