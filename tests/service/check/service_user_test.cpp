#include "service/check/service_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquor {
namespace {

// A machine with the service's user, the Firebird server's and a group each, and velquor listed in adm.
Accounts Machine() {
  static const std::map<std::string, Account> users = {{"root", {"root", 0, 0}},
                                                       {"0", {"root", 0, 0}},
                                                       {"velquor", {"velquor", 990, 990}},
                                                       {"990", {"velquor", 990, 990}},
                                                       {"firebird", {"firebird", 120, 120}}};
  static const std::map<std::string, Account> groups = {{"root", {"root", 0, 0}},
                                                        {"0", {"root", 0, 0}},
                                                        {"velquor", {"velquor", 990, 990}},
                                                        {"990", {"velquor", 990, 990}},
                                                        {"firebird", {"firebird", 120, 120}},
                                                        {"120", {"firebird", 120, 120}},
                                                        {"adm", {"adm", 4, 4}},
                                                        {"4", {"adm", 4, 4}}};
  const auto find = [](const std::map<std::string, Account>& in, const std::string& key) -> std::optional<Account> {
    const auto found = in.find(key);
    return found == in.end() ? std::nullopt : std::optional(found->second);
  };
  return {[=](const std::string& name) { return find(users, name); },
          [=](const std::string& name) { return find(groups, name); },
          [](const std::string& user, gid_t group) {
            std::vector<gid_t> listed{group};
            if (user == "velquor") listed.push_back(4);
            return listed;
          }};
}

ServiceUser User(std::string name, uid_t uid, gid_t gid, std::string group, std::vector<gid_t> groups,
                 bool overrides = false, bool reads_past = false, bool own_files_only = false,
                 std::string bound_by = "") {
  return {.name = std::move(name),
          .uid = uid,
          .gid = gid,
          .group = std::move(group),
          .groups = std::move(groups),
          .overrides = overrides,
          .reads_past = reads_past,
          .own_files_only = own_files_only,
          .bound_by = std::move(bound_by)};
}

ServiceSandbox Unit(std::string user, std::string group = "", std::vector<std::string> supplementary = {}) {
  ServiceSandbox unit;
  unit.user = std::move(user);
  unit.group = std::move(group);
  unit.supplementary_groups = std::move(supplementary);
  return unit;
}

// The user, its groups and root's privilege as systemd gives them to the service.
TEST(ServiceUser, IsMadeAsSystemdMakesIt) {
  ServiceSandbox held = Unit("");
  held.dac_override = held.dac_read_search = false;
  ServiceSandbox reading = Unit("root");
  reading.dac_override = false;
  ServiceSandbox mapped = Unit("");
  mapped.private_users = true;
  const struct {
    const char* name;
    ServiceSandbox unit;
    ServiceUser expected;
  } cases[] = {
      {"the user's primary group and those that list it", Unit("velquor"),
       User("velquor", 990, 990, "velquor", {990, 4})},
      {"by number", Unit("990"), User("velquor", 990, 990, "velquor", {990, 4})},
      {"Group= in place of the user's own, which then is none of its groups", Unit("velquor", "firebird"),
       User("velquor", 990, 120, "firebird", {120, 4})},
      {"SupplementaryGroups= besides", Unit("firebird", "", {"velquor", "4"}),
       User("firebird", 120, 120, "firebird", {120, 990, 4})},
      {"root when User= is empty: no listed groups, its privilege whole", Unit(""),
       User("root", 0, 0, "root", {0}, true, true)},
      {"root with Group= and SupplementaryGroups=", Unit("root", "firebird", {"adm"}),
       User("root", 0, 120, "firebird", {120, 4}, true, true)},
      {"root without CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH", held,
       User("root", 0, 0, "root", {0}, false, false, false, "CapabilityBoundingSet=")},
      {"root reading past permissions, not writing", reading,
       User("root", 0, 0, "root", {0}, false, true, false, "CapabilityBoundingSet=")},
      {"root in its own user namespace", mapped, User("root", 0, 0, "root", {0}, true, true, true, "PrivateUsers=yes")},
  };
  for (const auto& c : cases) {
    const ServiceUser user = ServiceUserOf(c.unit, Machine());
    EXPECT_EQ(user.name, c.expected.name) << c.name;
    EXPECT_EQ(user.uid, c.expected.uid) << c.name;
    EXPECT_EQ(user.gid, c.expected.gid) << c.name;
    EXPECT_EQ(user.group, c.expected.group) << c.name;
    EXPECT_EQ(user.groups, c.expected.groups) << c.name;
    EXPECT_EQ(user.overrides, c.expected.overrides) << c.name;
    EXPECT_EQ(user.reads_past, c.expected.reads_past) << c.name;
    EXPECT_EQ(user.own_files_only, c.expected.own_files_only) << c.name;
    EXPECT_EQ(user.bound_by, c.expected.bound_by) << c.name;
  }
}

// A user or group the machine lacks: systemd cannot start the service, and the setting is named.
TEST(ServiceUser, ThatSystemdCannotMakeIsRefusedNamingTheSetting) {
  const struct {
    ServiceSandbox unit;
    std::string expected;
  } cases[] = {
      {Unit("velqor"),
       "the unit's User=velqor is no user of this machine, so systemd cannot start the service; create it or change "
       "User="},
      {Unit("velquor", "firebrd"),
       "the unit's Group=firebrd is no group of this machine, so systemd cannot start the service; create it or "
       "change Group="},
      {Unit("velquor", "", {"adm", "\"ssl\""}),
       "the unit's SupplementaryGroups=\"ssl\" is no group of this machine, so systemd cannot start the service; "
       "create it or change SupplementaryGroups="},
  };
  for (const auto& c : cases) {
    try {
      ServiceUserOf(c.unit, Machine());
      ADD_FAILURE() << c.expected;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.expected);
    }
  }
}

// The permission bits for the owner, a member of the group and the rest; root's privilege as
// the unit leaves it.
TEST(ServiceUser, PermissionsAreTheKernelsOwnerGroupOthers) {
  const ServiceUser velquor = User("velquor", 990, 990, "velquor", {990, 4});
  const ServiceUser root = User("root", 0, 0, "root", {0}, true, true);
  const ServiceUser held = User("root", 0, 0, "root", {0}, false, false, false, "CapabilityBoundingSet=");
  const ServiceUser reading = User("root", 0, 0, "root", {0}, false, true, false, "CapabilityBoundingSet=");
  const ServiceUser mapped = User("root", 0, 0, "root", {0}, true, true, true, "PrivateUsers=yes");
  const struct {
    const char* name;
    ServiceUser user;
    FileOwner owner;
    mode_t bits;
    bool expected;
  } cases[] = {
      {"the owner's bits for the owner", velquor, {990, 0, S_IFREG | 0600, ""}, 6, true},
      {"the owner's bits even when the group's would allow", velquor, {990, 4, S_IFREG | 0060, ""}, 6, false},
      {"the group's bits for a member of a further group", velquor, {0, 4, S_IFREG | 0060, ""}, 6, true},
      {"the others' bits for the rest", velquor, {0, 120, S_IFREG | 0664, ""}, 6, false},
      {"root with its privilege", root, {990, 990, S_IFREG | 0000, ""}, 6, true},
      {"root held to the others' bits", held, {990, 990, S_IFREG | 0600, ""}, 6, false},
      {"root held, as the owner", held, {0, 0, S_IFREG | 0600, ""}, 6, true},
      {"root reading past permissions", reading, {990, 990, S_IFDIR | 0700, ""}, 5, true},
      {"root reading past permissions cannot write", reading, {990, 990, S_IFREG | 0600, ""}, 2, false},
      {"root in its namespace over root's file", mapped, {0, 0, S_IFREG | 0000, ""}, 6, true},
      {"root in its namespace over another's", mapped, {990, 990, S_IFREG | 0600, ""}, 4, false},
      {"root in its namespace over root's file of another group", mapped, {0, 990, S_IFREG | 0000, ""}, 4, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Permits(c.user, c.owner, c.bits), c.expected) << c.name;
}

// This machine's accounts: root by name and by number.
TEST(ServiceUser, MachineAccountsKnowRoot) {
  const Accounts accounts = MachineAccounts();
  ASSERT_TRUE(accounts.user("root"));
  EXPECT_EQ(accounts.user("root")->id, 0u);
  EXPECT_EQ(accounts.user("0")->name, "root");
  EXPECT_EQ(accounts.group("0")->name, "root");
  EXPECT_FALSE(accounts.user("velquor-no-such-user"));
  EXPECT_FALSE(accounts.group("velquor-no-such-group"));
  const std::vector<gid_t> groups = accounts.groups_of("root", 0);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front(), 0u);
}

}  // namespace
}  // namespace velquor
