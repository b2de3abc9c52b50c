#include "service/framework/command_line.h"

#include "integration/ascii_case.h"

namespace velquor {

bool HasSwitch(int argc, const char* const argv[], const char* name) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if ((arg[0] == '/' || arg[0] == '-') && EqualsIgnoringCase(arg + 1, name)) return true;
  }
  return false;
}

}  // namespace velquor
