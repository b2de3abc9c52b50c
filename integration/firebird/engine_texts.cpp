#include "integration/firebird/engine_texts.h"

namespace velquor::firebird {
namespace {

std::string Numbered(OnDiskStructure ods) { return std::to_string(ods.major) + "." + std::to_string(ods.minor); }

// The Firebird release whose engine writes an on-disk structure.
std::string ReleaseOf(OnDiskStructure ods) {
  if (ods.major == 11) return ods.minor == 0 ? "Firebird 2.0" : ods.minor == 1 ? "Firebird 2.1" : "Firebird 2.5";
  if (ods.major == 12) return "Firebird 3";
  if (ods.major == 13) return ods.minor == 0 ? "Firebird 4" : "Firebird 5";
  return "a Firebird release of on-disk structure " + Numbered(ods);
}

}  // namespace

std::string NoEmbeddedEngineText(const std::string& database, unsigned client_major, unsigned client_minor) {
  const std::string release = std::to_string(client_major) + "." + std::to_string(client_minor);
  return "The Firebird database " + database +
         " is a file path, which only the embedded engine opens, and the Firebird client library here (Firebird " +
         release + ") has no embedded engine: install it (on Debian the package firebird" + release +
         "-server-core), or name the server that holds the file (localhost:" + database + ")";
}

std::string OtherOnDiskStructureText(const std::string& database, OnDiskStructure found, OnDiskStructure supported,
                                     const std::string& login) {
  const std::string made_by = ReleaseOf(found);
  const std::string engine = ReleaseOf(supported);
  const std::string refusal = "The Firebird database " + database + " was made by " + made_by +
                              " (on-disk structure " + Numbered(found) + "), which the embedded engine here, " +
                              engine + " (on-disk structure " + Numbered(supported) + "), cannot open";
  if (found.major > supported.major || (found.major == supported.major && found.minor > supported.minor)) {
    return refusal + ": the database is newer than the engine. Open it with " + made_by +
           ": its server (FIREBIRD=host:" + database + ") or its embedded engine";
  }
  const std::string backup = database + ".fbk";
  return refusal + ". Carry it across while nothing uses it: a backup with " + made_by + "'s gbak (gbak -b " +
         database + " " + backup + ") and a restore with " + engine + "'s (gbak -c " + backup + " " + database +
         "); then, as SYSDBA, GRANT DELETE ON MON$ATTACHMENTS TO USER " + (login.empty() ? std::string("TAVUN") : login) +
         " again, which the restore does not keep";
}

}  // namespace velquor::firebird
