#include "integration/pass/delivery_fingerprint.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace velquor {
namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kPrime = 1099511628211ULL;

void Mix(uint64_t& hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
}

}  // namespace

std::string DeliveryFingerprint(const firebird::DeliveredValues& values) {
  uint64_t hash = kOffsetBasis;
  for (const std::string* text : {&values.ACAO, &values.DADOS, &values.TIPO, &values.VERSAO}) {
    // The length first: "AB"+"C" and "A"+"BC" must differ.
    Mix(hash, std::to_string(text->size()) + ":");
    Mix(hash, *text);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

}  // namespace velquor
