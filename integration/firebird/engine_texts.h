#pragma once

#include <string>

// What the embedded engine's refusals say to the administrator: the database, the versions
// concerned and what to do.

namespace velquor::firebird {

// An on-disk structure version, as the engine reports it (12.0 for Firebird 3, 13.0 for 4).
struct OnDiskStructure {
  unsigned major;
  unsigned minor;
};

// A file path in FIREBIRD= while the client library (of version client_major.client_minor) has
// no embedded engine to open it with.
std::string NoEmbeddedEngineText(const std::string& database, unsigned client_major, unsigned client_minor);

// A database whose on-disk structure (found) the embedded engine (supported) cannot open, and
// the way out: for an older database a gbak backup with the version that made it, a restore with
// the engine's own, and the service's login given back its right to end abandoned connections,
// which a restore drops; for a newer one, that version's server or engine.
std::string OtherOnDiskStructureText(const std::string& database, OnDiskStructure found, OnDiskStructure supported,
                                     const std::string& login);

}  // namespace velquor::firebird
