// Feeds arbitrary bytes to the settings reader and writer: nothing may crash, and a key written
// into any file must read back as written while the other keys keep their values.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "integration/settings/profile_file.h"

namespace {

std::string TempPath() {
  static const std::string path = [] {
    std::string pattern = "/tmp/velquor-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  velquor::ProfileFile file(path);
  const std::string other = file.ReadString("QVIntegracao", "UU", "<none>");
  int32_t ignored = 0;
  velquor::ParseProfileInteger(std::string(reinterpret_cast<const char*>(data), size), ignored);
  file.ReadInteger("QVIntegracao", "MINUTOS", 5);

  file.WriteString("QVIntegracao", "ORACLE", "db value");
  if (file.ReadString("QVIntegracao", "ORACLE", "") != "db value") std::abort();
  if (file.ReadString("QVIntegracao", "UU", "<none>") != other) std::abort();
  return 0;
}
