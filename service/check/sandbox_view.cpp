#include "service/check/sandbox_view.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace velquor {
namespace {

// The kernel's bound on the links of one path.
constexpr int kMostLinks = 40;

// A list entry without the marks that only say when it counts ("-": optional, "+": under
// RootDirectory=).
std::string Unmarked(const std::string& entry) {
  const size_t first = entry.find_first_not_of("-+");
  return first == std::string::npos ? std::string() : entry.substr(first);
}

// The folders and the file on the way to path (normal, from the root), "/" not among them.
std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    steps.push_back(path.substr(0, slash));
  if (path != "/") steps.push_back(path);
  return steps;
}

}  // namespace

std::string NormalPath(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

bool PathWithin(const std::string& path, const std::string& folder) {
  return folder == "/" || path == folder || path.starts_with(folder + "/");
}

SandboxView::SandboxView(const ServiceSandbox& unit, LinkLookup link_of) : link_of_(std::move(link_of)) {
  // systemd takes paths from the root alone.
  const auto add = [&](const std::string& path, SandboxPlace::Kind kind, const std::string& setting) {
    if (path.starts_with('/'))
      places_.push_back({.path = path, .kind = kind, .setting = setting, .named = NormalPath(path)});
    return path.starts_with('/');
  };
  const std::string system = "ProtectSystem=" + unit.protect_system;
  if (unit.protect_system == "strict") {
    add("/", SandboxPlace::kReadOnly, system);
    for (const char* api : {"/dev", "/proc", "/sys"}) add(api, SandboxPlace::kWritable, "");
  } else if (unit.protect_system == "full" || unit.protect_system == "yes") {
    for (const char* path : {"/usr", "/boot", "/efi"}) add(path, SandboxPlace::kReadOnly, system);
    if (unit.protect_system == "full") add("/etc", SandboxPlace::kReadOnly, system);
  }
  const std::map<std::string, SandboxPlace::Kind> home_kinds = {
      {"yes", SandboxPlace::kHidden}, {"tmpfs", SandboxPlace::kEmpty}, {"read-only", SandboxPlace::kReadOnly}};
  if (const auto home = home_kinds.find(unit.protect_home); home != home_kinds.end())
    for (const char* path : {"/home", "/root", "/run/user"}) add(path, home->second, "ProtectHome=" + home->first);
  if (unit.private_tmp)
    for (const char* path : {"/tmp", "/var/tmp"}) add(path, SandboxPlace::kEmpty, "PrivateTmp=yes");
  const auto add_list = [&](const std::vector<std::string>& entries, SandboxPlace::Kind kind, const char* key) {
    for (const std::string& entry : entries) {
      const std::string path = Unmarked(entry);
      if (add(path, kind, std::string(key) + "=" + entry))
        places_.back().required = entry.substr(0, entry.size() - path.size()).find('-') == std::string::npos;
    }
  };
  add_list(unit.inaccessible_paths, SandboxPlace::kHidden, "InaccessiblePaths");
  add_list(unit.read_only_paths, SandboxPlace::kReadOnly, "ReadOnlyPaths");
  add_list(unit.read_write_paths, SandboxPlace::kWritable, "ReadWritePaths");
  for (const std::string& folder : unit.service_directories)
    if (add(folder, SandboxPlace::kWritable, "")) places_.back().handed_over = true;
  for (const BoundPath& bound : unit.bound_paths) {
    const std::string setting = bound.read_only ? "BindReadOnlyPaths=" : "BindPaths=";
    if (bound.source.starts_with('/') &&
        add(bound.destination, bound.read_only ? SandboxPlace::kReadOnly : SandboxPlace::kWritable,
            setting + bound.source + ":" + bound.destination)) {
      places_.back().source = Followed(NormalPath(bound.source), nullptr);
      places_.back().named = NormalPath(bound.source);
      places_.back().required = !bound.optional;
    }
  }
  // systemd mounts each place where its path leads. The places are followed on the host, before
  // any is known as a bind: the way to a place seldom passes another.
  for (SandboxPlace& place : places_) place.path = Followed(NormalPath(place.path), nullptr);
}

const SandboxPlace* SandboxView::Mount(const std::string& path) const {
  const SandboxPlace* deepest = nullptr;
  for (const SandboxPlace& place : places_) {
    if ((place.kind != SandboxPlace::kEmpty && place.source.empty()) || !PathWithin(path, place.path)) continue;
    // A bind and an empty place of one path: the bind.
    if (!deepest || place.path.size() > deepest->path.size() ||
        (place.path.size() == deepest->path.size() && !place.source.empty()))
      deepest = &place;
  }
  return deepest;
}

const SandboxPlace* SandboxView::Hiding(const std::string& path) const {
  for (const SandboxPlace& place : places_)
    if (place.kind == SandboxPlace::kHidden && PathWithin(path, place.path)) return &place;
  const SandboxPlace* mount = Mount(path);
  if (!mount || mount->kind != SandboxPlace::kEmpty || path == mount->path) return nullptr;
  // Within an empty place only the folders made for the binds below it are there.
  for (const SandboxPlace& place : places_)
    if (!place.source.empty() && PathWithin(place.path, path) && PathWithin(place.path, mount->path)) return nullptr;
  return mount;
}

std::optional<std::string> SandboxView::HostPath(const std::string& path) const {
  const SandboxPlace* mount = Mount(path);
  if (!mount) return path;
  if (mount->kind == SandboxPlace::kEmpty) return std::nullopt;
  return NormalPath(mount->source + "/" + path.substr(mount->path.size()));
}

std::string SandboxView::Followed(const std::string& path, const SandboxPlace** hidden_by) const {
  std::string wanted = path;
  for (int links = 0; links < kMostLinks; ++links) {
    bool followed = false;
    for (const std::string& step : Steps(wanted)) {
      if (hidden_by && (*hidden_by = Hiding(step))) return wanted;
      const std::optional<std::string> host = hidden_by ? HostPath(step) : std::optional(step);
      const std::optional<std::string> target = host ? link_of_(*host) : std::nullopt;
      if (!target) continue;
      const std::string folder = std::filesystem::path(step).parent_path().string();
      wanted =
          NormalPath((target->starts_with('/') ? *target : folder + "/" + *target) + "/" + wanted.substr(step.size()));
      followed = true;
      break;
    }
    if (!followed) return wanted;
  }
  return wanted;  // a loop of links: opening it fails on its own
}

SandboxView::Sight SandboxView::See(const std::string& path) const {
  Sight sight;
  sight.path = Followed(NormalPath(path), &sight.hidden_by);
  if (sight.hidden_by) return sight;
  for (const SandboxPlace& place : places_) {
    if (place.kind == SandboxPlace::kHidden || place.kind == SandboxPlace::kEmpty ||
        !PathWithin(sight.path, place.path))
      continue;
    // A read-only place over a writable one of the same path: systemd keeps the read-only mark.
    if (!sight.decides || place.path.size() > sight.decides->path.size() ||
        (place.path.size() == sight.decides->path.size() && place.kind == SandboxPlace::kReadOnly))
      sight.decides = &place;
  }
  return sight;
}

const SandboxPlace* SandboxView::HandedOver(const std::string& path) const {
  for (const SandboxPlace& place : places_)
    if (place.handed_over && PathWithin(path, place.path)) return &place;
  return nullptr;
}

}  // namespace velquor
