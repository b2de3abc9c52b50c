#include "integration/control_escapes.h"

#include <optional>

#include "integration/text_encoding.h"

namespace velquor {
namespace {

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

void AppendByteEscape(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    const std::optional<char32_t> cp = NextUtf8Character(text, pos);
    const std::string_view bytes = text.substr(start, pos - start);
    if (cp && !IsControl(*cp)) {
      out += bytes;
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\t') {
      out += "\\t";
    } else {
      for (const char byte : bytes) AppendByteEscape(out, static_cast<unsigned char>(byte));
    }
  }
  return out;
}

}  // namespace velquor
