/*
 * Checks how a service's environment is worked out from its systemd unit, by two routes that end
 * in the same kind of result. One route searches folders for the unit file and its drop-ins and
 * parses their text; the other parses what systemctl show prints for a loaded unit, which follows
 * different quoting rules. The folder tests plant small units in a scratch folder laid out like
 * systemd's search path. Some tests also set variables of the test process, because the code under
 * test reads them, so they clear them again before another test can see them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/linux/installed_unit.h"
#include "service/linux/systemd_unit.h"
#include "service/linux/unit_environment.h"
#include "service/linux/unit_syntax.h"
#include "service/linux/unit_files.h"
#include "tests/support/scratch_folder.h"

namespace velquor {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Environment = std::map<std::string, std::string>;

// The full name with its suffix matters, since the parser resolves specifiers from it: in the
// table below %n gives the whole name and %N gives it without ".service".
constexpr const char* kUnit = "QVServicoIntegrador.service";

// systemd starts a service with an empty environment, so the unit carries the Oracle client's
// folder as the installing shell names it, and a check reads it back as the shell had it.
TEST(UnitEnvironmentTest, TheClientFolderOfTheInstallingShellGoesIntoTheUnit) {
  const ServiceIdentity identity{"QVServicoIntegrador", "Velquor", "/opt/velquor/bin/Velquor"};
  // UnitText reads both variables from the process, so one left over from the developer's own
  // shell would make the two absence checks below fail.
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
  EXPECT_THAT(UnitText(identity), Not(HasSubstr("ORACLE_HOME")));
  EXPECT_THAT(UnitText(identity), Not(HasSubstr("LD_LIBRARY_PATH")));

  // The value holds one character for each escaping rule: the space needs the quotes around the
  // assignment, % is doubled, and the quote and the backslash each get a backslash in front.
  setenv("LD_LIBRARY_PATH", "/opt/oracle/instantclient 19%\"x\\", 1);
  setenv("ORACLE_HOME", "/u01/app/oracle/product/19c", 1);
  const std::string unit = UnitText(identity);
  // One joined substring also fixes the order: both lines follow Type=notify directly, with
  // ORACLE_HOME first although it was set second.
  EXPECT_THAT(unit, HasSubstr("Type=notify\n"
                              "Environment=\"ORACLE_HOME=/u01/app/oracle/product/19c\"\n"
                              "Environment=\"LD_LIBRARY_PATH=/opt/oracle/instantclient 19%%\\\"x\\\\\"\n"));
  // The parser takes the texts of the files, not their paths, so the generated unit can be fed
  // straight back. This proves that writing and reading undo each other: 19%% becomes 19% again.
  const Environment read = EnvironmentOfUnitFiles({unit}, kUnit);
  EXPECT_EQ(read.at("LD_LIBRARY_PATH"), "/opt/oracle/instantclient 19%\"x\\");
  EXPECT_EQ(read.at("ORACLE_HOME"), "/u01/app/oracle/product/19c");
  EXPECT_EQ(read.at("HOME"), "/var/lib/QVServicoIntegrador");  // %S
  unsetenv("ORACLE_HOME");
  unsetenv("LD_LIBRARY_PATH");
}

// The Environment= settings of a unit file and its drop-ins, read as systemd reads them.
TEST(UnitEnvironmentTest, EnvironmentSettingsAreReadAsSystemdReadsThem) {
  // Each row gives the texts of a unit and its drop-ins and the variables that must result. In the
  // escapes row \x41 and octal \101 are both 65, the letter A, so A=\x41\tb\101 reads as A, a tab,
  // b, A. %H stays as written there, because the host's name is no fixed value.
  const struct {
    const char* name;
    std::vector<std::string> files;  // the unit file, then its drop-ins in their order
    // The whole map is compared, so a variable that should have been dropped fails the row just as
    // a missing one does. In the last row 1X starts with a digit, =3 has no name and A-B holds a
    // hyphen, which leaves only A=1.
    Environment expected;
  } cases[] = {
      {"several on a line, quoted whole or in part",
       {"[Service]\nEnvironment=A=1 \"B=2 3\" C='4 5' LD_LIBRARY_PATH=\"/opt/a b\"\n"},
       {{"A", "1"}, {"B", "2 3"}, {"C", "4 5"}, {"LD_LIBRARY_PATH", "/opt/a b"}}},
      {"a drop-in replaces a variable of the unit and keeps the others",
       {"[Service]\nEnvironment=LD_LIBRARY_PATH=/a ORACLE_HOME=/o\n", "[Service]\nEnvironment=LD_LIBRARY_PATH=/b\n"},
       {{"LD_LIBRARY_PATH", "/b"}, {"ORACLE_HOME", "/o"}}},
      {"an empty Environment= drops what came before it",
       {"[Service]\nEnvironment=LD_LIBRARY_PATH=/a ORACLE_HOME=/o\n",
        "[Service]\nEnvironment=\nEnvironment=LD_LIBRARY_PATH=/c\n"},
       {{"LD_LIBRARY_PATH", "/c"}}},
      {"a later drop-in sets again what an earlier one dropped",
       {"[Service]\nEnvironment=A=1\n", "[Service]\nEnvironment=\n", "[Service]\nEnvironment=B=2\n"},
       {{"B", "2"}}},
      {"other sections, comments and lines without '=' do not count",
       {"[Unit]\nEnvironment=A=1\n[Service]\n# Environment=B=2\n; Environment=C=3\nEnvironment\n"
        "Environment=D=4\n[Install]\nEnvironment=E=5\n"},
       {{"D", "4"}}},
      {"blanks around the key and value, CR LF line ends",
       {"[Service]\r\n  Environment  =  A=1  \r\n"}, {{"A", "1"}}},
      {"a line continued by a final backslash, a comment inside it left out",
       {"[Service]\nEnvironment=A=1 \\\n# a comment\n  B=2\n"}, {{"A", "1"}, {"B", "2"}}},
      {"C escapes and the specifiers of fixed value",
       {"[Service]\nEnvironment=A=\\x41\\tb\\101 \"B=q\\\"w\" C=%%x D=%S/x E=%n F=%N G=%H\n"},
       {{"A", "A\tbA"}, {"B", "q\"w"}, {"C", "%x"}, {"D", "/var/lib/x"}, {"E", kUnit},
        {"F", "QVServicoIntegrador"}, {"G", "%H"}}},
      {"an unbalanced quote or an unknown escape ends the line, what came before stays",
       {"[Service]\nEnvironment=A=1 \"B=2\nEnvironment=C=3 D=\\q E=5\n"}, {{"A", "1"}, {"C", "3"}}},
      {"words that are no assignment are left out",
       {"[Service]\nEnvironment=NOEQUALS 1X=2 =3 A-B=4 A=1\n"}, {{"A", "1"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnvironmentOfUnitFiles(c.files, kUnit), c.expected) << c.name;
  }
}

// Folders standing for systemd's: the administrator's, the runtime one and the package's.
class UnitFolders : public ::testing::Test {
 protected:
  // Paths are relative to the scratch folder. The parent is created first, so a case can name a
  // file in a drop-in folder that does not exist yet.
  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(path)).parent_path());
    testing::WriteFileBytes(dir_.File(path), text);
  }
  // Masks a unit or drop-in the way systemctl mask does, with a link to /dev/null. The link cannot
  // replace an existing file: create_symlink throws if the path is taken, so a case masks a name
  // only in a folder where it has not written it.
  void Mask(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(dir_.File(path)).parent_path());
    std::filesystem::create_symlink("/dev/null", dir_.File(path));
  }
  // The order is the precedence: a name found in etc wins over run, and run over lib.
  std::vector<std::string> SearchPath() const { return {dir_.File("etc"), dir_.File("run"), dir_.File("lib")}; }

  // GoogleTest builds a new fixture object for each test, so tests do not share planted files; the
  // cases within one table do, and clear them themselves.
  testing::ScratchFolder dir_;
};

// Which unit file systemd takes and which drop-ins it applies, in which order.
TEST_F(UnitFolders, TheUnitFileAndDropInsAreFoundAsSystemdFindsThem) {
  const std::string unit = std::string(kUnit);
  const std::string drop_ins = unit + ".d/";
  const struct {
    const char* name;
    // Runs inside the loop below, not while the table is built, so the files of one case are not
    // there during another.
    std::function<void()> plant;
    std::optional<std::string> unit;  // nothing: no unit
    // Listed in the order in which they must be applied, relative to the scratch folder; the loop
    // turns them into full paths.
    std::vector<std::string> drop_ins;
  } cases[] = {
      {"the package's unit alone", [&] { Write("lib/" + unit, "[Service]\n"); }, "lib/" + unit, {}},
      {"the administrator's unit hides the package's",
       [&] {
         Write("lib/" + unit, "[Service]\n");
         Write("etc/" + unit, "[Service]\n");
       },
       "etc/" + unit, {}},
      {"a unit linked to /dev/null is masked",
       [&] {
         Write("lib/" + unit, "[Service]\n");
         // The mask in etc must end the search. Falling through to the unit in lib would start a
         // service the administrator has switched off.
         Mask("etc/" + unit);
       },
       std::nullopt, {}},
      {"an empty unit is masked", [&] { Write("run/" + unit, ""); }, std::nullopt, {}},
      {"drop-ins without their unit", [&] { Write("etc/" + drop_ins + "a.conf", "[Service]\n"); }, std::nullopt, {}},
      {"drop-ins of every folder, in the order of their names",
       [&] {
         // The names run across the folders on purpose: going folder by folder would give b, c, a,
         // while sorting by name gives a, b, c.
         Write("lib/" + unit, "[Service]\n");
         Write("etc/" + drop_ins + "b.conf", "[Service]\n");
         Write("lib/" + drop_ins + "a.conf", "[Service]\n");
         Write("run/" + drop_ins + "c.conf", "[Service]\n");
       },
       "lib/" + unit, {"lib/" + drop_ins + "a.conf", "etc/" + drop_ins + "b.conf", "run/" + drop_ins + "c.conf"}},
      {"a drop-in's name taken by the first folder, also when it is masked there",
       [&] {
         // Two names are decided separately here. x.conf exists in etc and lib, so the one in etc
         // is taken; y.conf is masked in run, which comes before lib, so the real file in lib is
         // not applied either.
         Write("lib/" + unit, "[Service]\n");
         Write("lib/" + drop_ins + "x.conf", "[Service]\n");
         Write("etc/" + drop_ins + "x.conf", "[Service]\n");
         Write("lib/" + drop_ins + "y.conf", "[Service]\n");
         Mask("run/" + drop_ins + "y.conf");
       },
       "lib/" + unit, {"etc/" + drop_ins + "x.conf"}},
      {"the drop-ins of every service, after the unit's own of the same name",
       [&] {
         // A folder named service.d applies to services in general. Its a.conf loses to the unit's
         // own a.conf, while z.conf has no rival and stays, sorted after it.
         Write("lib/" + unit, "[Service]\n");
         Write("lib/service.d/a.conf", "[Service]\n");
         Write("lib/service.d/z.conf", "[Service]\n");
         Write("lib/" + drop_ins + "a.conf", "[Service]\n");
       },
       "lib/" + unit, {"lib/" + drop_ins + "a.conf", "lib/service.d/z.conf"}},
      {"only *.conf files that are not hidden",
       [&] {
         Write("lib/" + unit, "[Service]\n");
         Write("etc/" + drop_ins + "notes.txt", "[Service]\n");
         Write("etc/" + drop_ins + ".hidden.conf", "[Service]\n");
         // A folder may carry a name ending in .conf; only its type tells that it is no drop-in.
         std::filesystem::create_directories(dir_.File("etc/" + drop_ins + "folder.conf"));
       },
       "lib/" + unit, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before planted, or its units and masks would decide this one too.
    // remove_all takes the scratch folder itself away, so it has to be created again.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    c.plant();
    const std::optional<UnitFiles> found = FindUnitFiles(SearchPath(), unit);
    // An assertion that ends the test, since c.unit is dereferenced below and must hold a value
    // whenever something was found.
    ASSERT_EQ(found.has_value(), c.unit.has_value());
    if (!found) continue;
    EXPECT_EQ(found->unit, dir_.File(*c.unit));
    std::vector<std::string> expected;
    for (const std::string& drop_in : c.drop_ins) expected.push_back(dir_.File(drop_in));
    EXPECT_EQ(found->drop_ins, expected);
  }
}

// What the check reads where systemd does not run: the package's unit with the administrator's
// drop-in that names the Oracle client's folder, one that sets it first dropped by a later one.
TEST_F(UnitFolders, TheServiceEnvironmentIsThatOfTheUnitWithItsDropIns) {
  Write("lib/" + std::string(kUnit), "[Service]\nExecStart=/opt/velquor/bin/Velquor\nUser=velquor\n");
  // Found in lib, the last folder searched, yet applied first, because 10- sorts before 20-. The
  // empty Environment= in the second drop-in then removes ORACLE_HOME.
  Write("lib/" + std::string(kUnit) + ".d/10-oracle.conf", "[Service]\nEnvironment=ORACLE_HOME=/opt/oracle\n");
  Write("etc/" + std::string(kUnit) + ".d/20-oracle.conf",
        "[Service]\nEnvironment=\nEnvironment=LD_LIBRARY_PATH=/opt/oracle/instantclient_19_20\n");
  const std::vector<std::string> folders = SearchPath();
  // Replaces the folders that are searched, joined by colons in order of precedence.
  setenv("VELQUOR_SYSTEMD_UNIT_DIR", (folders[0] + ":" + folders[1] + ":" + folders[2]).c_str(), 1);
  const std::optional<InstalledUnit> unit = FindInstalledUnit(kUnit);
  // Cleared before the assertion, which would otherwise leave the variable set for later tests
  // when it fails.
  unsetenv("VELQUOR_SYSTEMD_UNIT_DIR");
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->files.unit, dir_.File("lib/" + std::string(kUnit)));
  EXPECT_EQ(unit->files.drop_ins, (std::vector<std::string>{dir_.File("lib/" + std::string(kUnit) + ".d/10-oracle.conf"),
                                                            dir_.File("etc/" + std::string(kUnit) + ".d/20-oracle.conf")}));
  EXPECT_EQ(unit->environment, (Environment{{"LD_LIBRARY_PATH", "/opt/oracle/instantclient_19_20"}}));
  EXPECT_FALSE(unit->changed_on_disk);
}

// A unit that /INSTALL would write into the administrator's folder hides one behind it.
TEST_F(UnitFolders, AUnitBehindTheAdministratorsFolderIsFound) {
  const std::vector<std::string> folders = SearchPath();
  EXPECT_EQ(UnitBehind(folders, folders[0], kUnit), std::nullopt);
  Write("etc/" + std::string(kUnit), "[Service]\n");
  EXPECT_EQ(UnitBehind(folders, folders[0], kUnit), std::nullopt);  // its own is not behind it
  Write("lib/" + std::string(kUnit), "[Service]\n");
  // Seen from etc, the unit in lib comes later in the search path and is the one hidden.
  EXPECT_EQ(UnitBehind(folders, folders[0], kUnit), dir_.File("lib/" + std::string(kUnit)));
  // lib is the last folder, so nothing lies behind it; the unit in etc is ahead of it and does not
  // count.
  EXPECT_EQ(UnitBehind(folders, folders[2], kUnit), std::nullopt);
  // A folder outside the search path hides nothing, even with two units planted.
  EXPECT_EQ(UnitBehind(folders, dir_.File("elsewhere"), kUnit), std::nullopt);
}

// What systemctl show says of the unit systemd loaded (as systemd 252 writes it).
TEST(UnitEnvironmentTest, TheLoadedUnitIsReadFromSystemctlShow) {
  // Environment comes before LoadState here, so the reader may not depend on the order of the
  // properties. The lone % in E=% must stay: specifiers are not resolved in shown values.
  const std::optional<InstalledUnit> loaded = UnitOfShownProperties(
      "Environment=\"A=1 2\" B=3 \"C=A\\n\" \"D=q\\\"w\" E=% LD_LIBRARY_PATH=/opt/oracle\n"
      "LoadState=loaded\n"
      "FragmentPath=/lib/systemd/system/QVServicoIntegrador.service\n"
      "DropInPaths=/etc/systemd/system/QVServicoIntegrador.service.d/oracle.conf "
      "\"/usr/lib/systemd/system/QVServicoIntegrador.service.d/z z.conf\"\n"
      "NeedDaemonReload=yes\n");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->files.unit, "/lib/systemd/system/QVServicoIntegrador.service");
  EXPECT_EQ(loaded->files.drop_ins,
            (std::vector<std::string>{"/etc/systemd/system/QVServicoIntegrador.service.d/oracle.conf",
                                      "/usr/lib/systemd/system/QVServicoIntegrador.service.d/z z.conf"}));
  EXPECT_EQ(loaded->environment, (Environment{{"A", "1 2"},
                                              {"B", "3"},
                                              {"C", "A\n"},
                                              {"D", "q\"w"},
                                              {"E", "%"},
                                              {"LD_LIBRARY_PATH", "/opt/oracle"}}));
  // Taken from NeedDaemonReload=yes: the files have changed since systemd loaded the unit.
  EXPECT_TRUE(loaded->changed_on_disk);

  // Any state but loaded must give no unit, rather than one with empty fields.
  for (const char* state : {"not-found", "masked", "bad-setting"}) {
    EXPECT_FALSE(UnitOfShownProperties(std::string("Environment=\nLoadState=") + state +
                                       "\nFragmentPath=\nDropInPaths=\nNeedDaemonReload=no\n"))
        << state;
  }
}

// systemctl show quotes an assignment for the shell: within double quotes "\$", "\`", "\"" and
// "\\" stand for the character, and a control character is written as its C escape. The line is
// what systemd 252 printed for a unit with
//   Environment=ORACLE_HOME=/opt/oracle "LD_LIBRARY_PATH=$ORACLE_HOME/lib" "A=x`y" "B=say \"hi\""
//               C=back\\slash "D=two words" E= "F=tab\there" G=€uro "H=a'b"
TEST(UnitEnvironmentTest, ShownAssignmentsAreReadByTheShellsQuotingOfSystemctl) {
  // The C++ literal adds its own layer of escapes: four backslashes in C stand for two in the
  // printed line and one in the value. $ORACLE_HOME is kept as text and not expanded, and E=
  // yields an empty value instead of being left out.
  EXPECT_EQ(EnvironmentOfShownValue("ORACLE_HOME=/opt/oracle \"LD_LIBRARY_PATH=\\$ORACLE_HOME/lib\" \"A=x\\`y\" "
                                    "\"B=say \\\"hi\\\"\" \"C=back\\\\slash\" \"D=two words\" E= \"F=tab\\there\" "
                                    "G=€uro \"H=a'b\""),
            (Environment{{"ORACLE_HOME", "/opt/oracle"},
                         {"LD_LIBRARY_PATH", "$ORACLE_HOME/lib"},
                         {"A", "x`y"},
                         {"B", "say \"hi\""},
                         {"C", "back\\slash"},
                         {"D", "two words"},
                         {"E", ""},
                         {"F", "tab\there"},
                         {"G", "€uro"},
                         {"H", "a'b"}}));
  // In a unit file systemd refuses those two escapes: the value ends there, as systemd ends it.
  EXPECT_EQ(SettingWords("A=1 \"B=\\$x\" C=3"), (std::vector<std::string>{"A=1"}));
}

}  // namespace
}  // namespace velquor
