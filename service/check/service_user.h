#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/linux/unit_sandbox.h"

namespace velquor {

// A user or a group of the machine's accounts.
struct Account {
  std::string name{};
  unsigned id = 0;
  gid_t group = 0;  // a user's primary group
};

// The machine's accounts, as systemd asks them when it starts a service.
struct Accounts {
  std::function<std::optional<Account>(const std::string& name_or_number)> user;
  std::function<std::optional<Account>(const std::string& name_or_number)> group;
  // The groups of user with group as its primary one: that one and those that list the user.
  std::function<std::vector<gid_t>(const std::string& user, gid_t group)> groups_of;
};

// The accounts of this machine (its passwd and group databases).
Accounts MachineAccounts();

// Who a unit runs its service as, with the groups and the privilege that give it rights.
struct ServiceUser {
  std::string name{};
  uid_t uid = 0;
  gid_t gid = 0;                // its primary group: Group=, or the user's own
  std::string group{};          // that group's name
  std::vector<gid_t> groups{};  // every group it acts in, the primary one among them
  bool overrides = false;       // root keeping CAP_DAC_OVERRIDE: no file's permissions bind it
  bool reads_past = false;      // root keeping CAP_DAC_READ_SEARCH: it reads any file and enters any folder
  bool own_files_only = false;  // root under PrivateUsers=yes: its privilege holds for root's files alone
  std::string bound_by{};       // for root held to permissions, the setting that holds it
};

// The user the service of unit runs as, as systemd makes it: User= (root when empty) with Group=
// as its primary group when set, the groups that list the user (none for root), and those of
// SupplementaryGroups=. Throws, naming the setting, when the machine has no such user or group
// and so systemd cannot start the service.
ServiceUser ServiceUserOf(const ServiceSandbox& unit, const Accounts& accounts);

// Who owns a file or folder and what its mode lets others do.
struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;      // the file's type and permission bits, as stat gives them
  std::string names{};  // "owner:group", for the operator
};

// Whether user may do what bits ask (of 4 read, 2 write, 1 enter) to what owner describes: the
// owner's bits for its owner, the group's for a member of a group, the others' for the rest;
// root's privilege as the unit leaves it.
bool Permits(const ServiceUser& user, const FileOwner& owner, mode_t bits);

}  // namespace velquor
