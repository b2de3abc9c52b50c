#pragma once

#include <string>

#include "integration/firebird/tmp_integracao_table.h"

namespace velquor {

// 16 hex digits that tell the values of one delivery from another's (a 64-bit FNV-1a hash of the
// four texts, each with its length): a delivery's proof keeps it (as an older version's journal
// records did), so that a source row that later holds other values under the same ROWID is not
// taken for the row delivered.
std::string DeliveryFingerprint(const firebird::DeliveredValues& values);

}  // namespace velquor
