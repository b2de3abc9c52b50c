#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velquor::testing {

// The MINUTOS key whose minutes times 60 000 wrap, in 32 bits, to period_ms (a multiple of 32):
// the way to a period shorter than a minute through the settings file.
inline std::string MinutosFor(uint32_t period_ms) {
  uint32_t inverse = 1875;  // Newton's iteration: the inverse of 1875 (60 000 / 32) modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2 - 1875 * inverse;
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", (period_ms / 32) * inverse);
  return text;
}

}  // namespace velquor::testing
