#pragma once

#include <cstdint>
#include <string>

namespace velquor::testing {

// The MINUTOS key whose minutes times 60 000 wrap, in 32 bits, to period_ms (a multiple of 32):
// the way to a period shorter than a minute through the settings file.
std::string MinutosFor(uint32_t period_ms);

}  // namespace velquor::testing
