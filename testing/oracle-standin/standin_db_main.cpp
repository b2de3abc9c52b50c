// oracle-standin-db DATABASE [SCRIPT...]: creates a database of the Oracle stand-in when it is
// missing and runs each script in it, or standard input when no script is named.

#include <cstdio>
#include <iostream>
#include <sstream>

#include "testing/oracle-standin/ora_errors.h"
#include "testing/oracle-standin/standin_database.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATABASE.db [SCRIPT.sql...]\n", argv[0]);
    return 2;
  }
  try {
    velquor::oracle_standin::StandinDatabase database(argv[1]);
    if (argc == 2) {
      std::ostringstream script;
      script << std::cin.rdbuf();
      database.Run(script.str());
    }
    for (int i = 2; i < argc; ++i) database.RunFile(argv[i]);
  } catch (const velquor::oracle_standin::OraFailure& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}
