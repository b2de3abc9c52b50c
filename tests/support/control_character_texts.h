#pragma once

#include <string>
#include <vector>

namespace velquor::testing {

// A text that breaks a line or acts on a terminal, or one that must stay as it is, and how the
// log, the status line and the system log show it.
struct ControlCharacterText {
  const char* what;
  std::string text;
  std::string shown;
};

inline const std::vector<ControlCharacterText>& ControlCharacterTexts() {
  static const std::vector<ControlCharacterText> texts = {
      {"CR", "a\rb", "a\\rb"},
      {"LF", "a\n<11>Velquor[1]: forged", "a\\n<11>Velquor[1]: forged"},
      {"CR LF", "ORA-20001: x\r\nWATCHDOG=trigger", "ORA-20001: x\\r\\nWATCHDOG=trigger"},
      {"ESC", "\x1b[2Jx", "\\x1b[2Jx"},
      {"BEL", "a\ab", "a\\x07b"},
      {"NUL", std::string("abc\0def", 7), "abc\\x00def"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"an accented letter", "conexão", "conexão"},
      {"invalid UTF-8", "a\xff" "b", "a\\xffb"},
  };
  return texts;
}

}  // namespace velquor::testing
