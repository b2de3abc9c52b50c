#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquor::firebird {

// A statement written with named parameters (":ACAO") as the server wants it: with "?" in their
// places, and the names in the order of the places.
struct PositionalStatement {
  std::string sql;
  std::vector<std::string> names;  // upper case
};

// Quoted texts, quoted names and comments are left as they are.
PositionalStatement ToPositional(std::string_view sql);

}  // namespace velquor::firebird
