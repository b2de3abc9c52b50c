#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/linux/unit_sandbox.h"

namespace velquor {

// What the link at a path of the host points to, as written; nothing when no link is there.
using LinkLookup = std::function<std::optional<std::string>(const std::string& path)>;

// A place that the service's mount namespace treats on its own.
struct SandboxPlace {
  // kHidden: nothing there or below can be reached (InaccessiblePaths=, ProtectHome=yes).
  // kEmpty: a file system of its own, empty but for the binds below it (ProtectHome=tmpfs,
  // PrivateTmp=yes). kReadOnly and kWritable: the host's files, so (a bind: its source's).
  enum Kind { kHidden, kEmpty, kReadOnly, kWritable };
  std::string path{};  // in the service's file system, links followed
  Kind kind{};
  std::string setting{};     // the unit's setting that makes it so, as the operator reads it
  std::string named{};       // the path as that setting names it (a bind's source), without its marks
  std::string source{};      // a bind's host path, links followed; empty for any other place
  bool handed_over = false;  // a service folder: systemd hands it to the unit's user at each start
  bool required = false;     // an entry without '-': systemd cannot start the service without its file
};

// The service's file system as its unit's sandbox makes it, following systemd's rules: the paths
// of the settings behind their links; a hidden place hides all below it; an empty one hides all
// below it but the binds; otherwise the deepest place holding a path decides, a read-only one
// over another of the same path.
class SandboxView {
 public:
  SandboxView(const ServiceSandbox& unit, LinkLookup link_of);

  // What the service meets on its way to path (from the root).
  struct Sight {
    std::string path;                         // where path leads in the service's file system, links followed
    const SandboxPlace* hidden_by = nullptr;  // the hidden or empty place that keeps it away
    const SandboxPlace* decides = nullptr;    // the deepest read-only or writable place holding it
  };
  Sight See(const std::string& path) const;

  // The host's file that the service finds at path (links followed, as See gives it); nothing for
  // a folder of the service's own (an empty place, or one made for a bind below it).
  std::optional<std::string> HostPath(const std::string& path) const;

  // The service folder holding path, if any.
  const SandboxPlace* HandedOver(const std::string& path) const;

  const std::vector<SandboxPlace>& Places() const { return places_; }

 private:
  // path with its links followed: in the service's file system when hidden says where the way
  // ends, on the host otherwise.
  std::string Followed(const std::string& path, const SandboxPlace** hidden_by) const;
  const SandboxPlace* Hiding(const std::string& path) const;
  // The deepest bind or empty place holding path.
  const SandboxPlace* Mount(const std::string& path) const;

  std::vector<SandboxPlace> places_;
  LinkLookup link_of_;
};

// path without its "." and "..", double and final slashes.
std::string NormalPath(const std::string& path);

// Whether path is folder or lies below it.
bool PathWithin(const std::string& path, const std::string& folder);

}  // namespace velquor
