#include "tests/service/short_period.h"

#include <cstdio>

namespace velquor::testing {

std::string MinutosFor(uint32_t period_ms) {
  uint32_t inverse = 1875;  // Newton's iteration: the inverse of 1875 (60 000 / 32) modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2 - 1875 * inverse;
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", (period_ms / 32) * inverse);
  return text;
}

}  // namespace velquor::testing
