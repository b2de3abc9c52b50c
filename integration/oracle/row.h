#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquor::oracle {

// One column value of a fetched row, as text; nullopt is SQL NULL.
using FieldValue = std::optional<std::string>;
using Row = std::vector<FieldValue>;

}  // namespace velquor::oracle
