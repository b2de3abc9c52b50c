#pragma once

#include <string>

#include "integration/errors.h"

namespace velquor::testing {

// The text of the error of type E that operation raises, or "(no error)". An error of another
// type goes on to the test.
template <typename E = Error, typename Operation>
std::string ErrorText(Operation&& operation) {
  try {
    operation();
  } catch (const E& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace velquor::testing
