#include <cstdio>

#include "service/command_line.h"

int main(int argc, char* argv[]) {
  std::fprintf(stderr, "Velquor: nothing to do yet\n");
  return velquor::HasSwitch(argc, argv, "ONCE") ? 1 : 2;
}
