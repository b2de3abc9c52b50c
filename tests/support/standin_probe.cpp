#include "tests/support/standin_probe.h"

#include <dlfcn.h>

namespace velquor::testing {
namespace {

// The stand-in as the layer loaded it, or nullptr.
void* LoadedStandin() {
  void* library = dlopen("libclntsh.so", RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);  // only drops the count taken just now
  return library;
}

// The count the stand-in exports as name (not part of OCI).
size_t StandinCount(const char* name) {
  void* library = LoadedStandin();
  if (!library) return 0;
  auto count = reinterpret_cast<size_t (*)()>(dlsym(library, name));
  return count ? count() : 0;
}

}  // namespace

size_t StandinLiveHandles() { return StandinCount("velquor_standin_live_handles"); }

size_t StandinRoundTrips() { return StandinCount("velquor_standin_round_trips"); }

bool ClientLibraryLoaded() { return LoadedStandin() != nullptr; }

}  // namespace velquor::testing
