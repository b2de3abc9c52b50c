#include "integration/system/loader_cache.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velquor {
namespace {

// The cache as glibc writes it since 2.32: a header, the entries, then the names they point at,
// by offsets from the header's start.
constexpr char kMagic[] = "glibc-ld.so.cache1.1";
constexpr size_t kHeaderSize = 48;  // magic and version, entry count, names' size, flags, extension
constexpr size_t kEntrySize = 24;   // flags, name offset, path offset, OS version, hardware caps

uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// The text at offset, or nothing when it does not end within the cache.
std::string Text(const std::string& bytes, size_t offset) {
  const size_t end = offset < bytes.size() ? bytes.find('\0', offset) : std::string::npos;
  return end == std::string::npos ? "" : bytes.substr(offset, end - offset);
}

}  // namespace

std::vector<std::string> LoaderCacheFiles(const std::string& cache_file, const std::string& file_name) {
  std::ifstream in(cache_file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> files;
  if (bytes.size() < kHeaderSize || bytes.compare(0, sizeof kMagic - 1, kMagic) != 0) return files;
  const size_t entries = Word(bytes, sizeof kMagic - 1);
  if (entries > (bytes.size() - kHeaderSize) / kEntrySize) return files;
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = kHeaderSize + i * kEntrySize;
    if (Text(bytes, Word(bytes, entry + 4)) != file_name) continue;
    const std::string path = Text(bytes, Word(bytes, entry + 8));
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

}  // namespace velquor
