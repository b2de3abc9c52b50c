#include "service/framework/application_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace velquor {

std::string ApplicationErrorText(const std::exception& e) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
  const std::string qualified = demangled ? demangled.get() : typeid(e).name();
  const size_t colon = qualified.rfind(':');
  const std::string type = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
  return "Application Error: " + type + ": " + e.what();
}

}  // namespace velquor
