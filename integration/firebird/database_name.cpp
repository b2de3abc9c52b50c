#include "integration/firebird/database_name.h"

namespace velquor::firebird {

bool NamesAServer(const std::string& database) {
  if (database.find("://") != std::string::npos) return true;
  size_t colon = std::string::npos;
  if (database.starts_with('[')) {
    const size_t bracket = database.find(']');
    if (bracket == std::string::npos || bracket + 1 == database.size()) return false;
    colon = database.find(':', bracket + 1);
  } else {
    colon = database.find(':');
  }
  return colon != std::string::npos && colon != 0 && colon + 1 < database.size();
}

}  // namespace velquor::firebird
