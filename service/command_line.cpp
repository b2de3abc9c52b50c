#include "service/command_line.h"

#include <strings.h>

namespace velquor {

bool HasSwitch(int argc, const char* const argv[], const char* name) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if ((arg[0] == '/' || arg[0] == '-') && strcasecmp(arg + 1, name) == 0) return true;
  }
  return false;
}

}  // namespace velquor
