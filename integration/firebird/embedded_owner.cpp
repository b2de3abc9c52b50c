#include "integration/firebird/embedded_owner.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "integration/errors.h"
#include "integration/firebird/database_name.h"

namespace velquor::firebird {
namespace {

std::optional<std::string> UserName(uid_t uid) {
  struct passwd entry{};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return std::nullopt;
  return std::string(found->pw_name);
}

std::string Quoted(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "/._-+=:,@%") == std::string::npos)
    return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// This program as it was started: its file and its arguments.
std::string ThisCommand() {
  std::error_code ignored;
  std::string command = Quoted(std::filesystem::canonical("/proc/self/exe", ignored).string());
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string words{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  size_t start = words.find('\0');  // the first word is the program, named by its file above
  while (start != std::string::npos && start + 1 < words.size()) {
    const size_t end = words.find('\0', start + 1);
    command += " " + Quoted(words.substr(start + 1, end - start - 1));
    start = end;
  }
  return command;
}

std::string AsUser(uid_t uid, gid_t gid) {
  if (const auto name = UserName(uid)) return "runuser -u " + Quoted(*name) + " -- ";
  return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups -- ";
}

}  // namespace

void RefuseAnotherUsersEmbeddedDatabase(const std::string& database) {
  if (geteuid() != 0 || NamesAServer(database)) return;
  if (!database.starts_with('/')) {
    throw FirebirdError(0, "The Firebird database \"" + database +
                               "\" is no full path: root opens a database through the embedded engine only when "
                               "it names the file by its full path, to see whose it is first");
  }
  struct stat file{};
  if (stat(database.c_str(), &file) != 0 || file.st_uid == geteuid()) return;  // a missing file: the engine says so
  const std::string owner = UserName(file.st_uid).value_or("uid " + std::to_string(file.st_uid));
  throw FirebirdError(0, "The Firebird database " + database + " belongs to " + owner +
                             ": root does not open another user's database through the embedded engine, which "
                             "would run what that user put in it as root. Run it as that user: " +
                             AsUser(file.st_uid, file.st_gid) + ThisCommand());
}

}  // namespace velquor::firebird
