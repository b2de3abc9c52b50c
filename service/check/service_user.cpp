#include "service/check/service_user.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace velquor {
namespace {

// The number that text is wholly, if it is one.
std::optional<unsigned> Number(const std::string& text) {
  unsigned number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::runtime_error Unknown(const std::string& setting, const std::string& value, const char* what) {
  return std::runtime_error("the unit's " + setting + "=" + value + " is no " + what +
                            " of this machine, so systemd cannot start the service; create it or change " + setting +
                            "=");
}

}  // namespace

Accounts MachineAccounts() {
  return {[](const std::string& name) -> std::optional<Account> {
            const std::optional<unsigned> number = Number(name);
            const passwd* entry = number ? getpwuid(*number) : getpwnam(name.c_str());
            if (!entry) return std::nullopt;
            return Account{entry->pw_name, entry->pw_uid, entry->pw_gid};
          },
          [](const std::string& name) -> std::optional<Account> {
            const std::optional<unsigned> number = Number(name);
            const group* entry = number ? getgrgid(*number) : getgrnam(name.c_str());
            if (!entry) return std::nullopt;
            return Account{entry->gr_name, entry->gr_gid, entry->gr_gid};
          },
          [](const std::string& user, gid_t primary) {
            int count = 0;
            getgrouplist(user.c_str(), primary, nullptr, &count);
            std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 1)));
            getgrouplist(user.c_str(), primary, groups.data(), &count);
            groups.resize(static_cast<size_t>(std::max(count, 0)));
            return groups;
          }};
}

ServiceUser ServiceUserOf(const ServiceSandbox& unit, const Accounts& accounts) {
  const std::optional<Account> account = accounts.user(unit.user.empty() ? "root" : unit.user);
  if (!account) throw Unknown("User", unit.user, "user");
  ServiceUser user;
  user.name = account->name;
  user.uid = account->id;
  user.gid = account->group;
  const std::optional<Account> group = accounts.group(unit.group.empty() ? std::to_string(account->group) : unit.group);
  if (!group && !unit.group.empty()) throw Unknown("Group", unit.group, "group");
  if (group) {
    user.gid = group->id;
    user.group = group->name;
  }
  // systemd asks for the groups that list the user only when User= names one with a group other than root's.
  user.groups =
      !unit.user.empty() && user.gid != 0 ? accounts.groups_of(account->name, user.gid) : std::vector<gid_t>{user.gid};
  for (const std::string& supplementary : unit.supplementary_groups) {
    const std::optional<Account> extra = accounts.group(supplementary);
    if (!extra) throw Unknown("SupplementaryGroups", supplementary, "group");
    user.groups.push_back(extra->id);
  }
  if (user.uid == 0) {
    user.overrides = unit.dac_override;
    user.reads_past = unit.dac_override || unit.dac_read_search;
    user.own_files_only = unit.private_users;
    if (!user.overrides) {
      user.bound_by = "CapabilityBoundingSet=";
    } else if (user.own_files_only) {
      user.bound_by = "PrivateUsers=yes";
    }
  }
  return user;
}

bool Permits(const ServiceUser& user, const FileOwner& owner, mode_t bits) {
  // Root's privilege holds over a file whose owner and group its user namespace maps: under
  // PrivateUsers=yes, root's alone.
  const bool privileged = !user.own_files_only || (owner.uid == 0 && owner.gid == 0);
  if (privileged && user.overrides) return true;
  if (privileged && user.reads_past && (bits & 2) == 0) return true;
  const int shift = owner.uid == user.uid                                                               ? 6
                    : std::find(user.groups.begin(), user.groups.end(), owner.gid) != user.groups.end() ? 3
                                                                                                        : 0;
  return ((owner.mode >> shift) & bits) == bits;
}

}  // namespace velquor
