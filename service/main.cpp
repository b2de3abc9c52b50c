#include <cstdio>

#include "service/command_line.h"
#include "service/run_once.h"

int main(int argc, char* argv[]) {
  if (velquor::HasSwitch(argc, argv, "ONCE")) return velquor::RunOnce();
  std::fprintf(stderr, "Velquor: only /ONCE is available in this build\n");
  return 2;
}
