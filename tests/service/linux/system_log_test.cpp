#include "service/linux/system_log.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/service/notify_peer.h"
#include "tests/support/control_character_texts.h"
#include "tests/support/private_mount_namespace.h"

namespace velquor {
namespace {

// What syslog(3) sends to /dev/log for each text, through a socket of the test's own there: a
// thread of the test's in a mount namespace of its own, with a /dev of its own.
std::vector<std::optional<std::string>> EntriesOf(const std::vector<std::string>& texts, std::string& failure) {
  std::vector<std::optional<std::string>> entries;
  std::thread([&] {
    try {
      testing::EnterPrivateMountNamespace();
      if (mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0)
        throw std::runtime_error(std::string("cannot mount a /dev of the test's own: ") + std::strerror(errno));
      testing::NotifyPeer journal("/dev/log");
      for (const std::string& text : texts) {
        WriteSystemLog("Velquor", text);
        entries.push_back(journal.Receive());
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }).join();
  return entries;
}

// Each entry is one line of the system log: a database's message holds no line that the journal
// shows as an entry of its own, nor anything a terminal showing journalctl acts on.
TEST(SystemLog, AnEntryShowsTheControlCharactersOfItsTextEscaped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of the test's own";
  const std::vector<testing::ControlCharacterText>& cases = testing::ControlCharacterTexts();
  std::vector<std::string> texts;
  for (const auto& c : cases) texts.push_back(c.text);
  std::string failure;
  const std::vector<std::optional<std::string>> entries = EntriesOf(texts, failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(entries.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_TRUE(entries[i]);
    // "<priority>time tag[pid]: text": daemon.err is <27>.
    const std::string& entry = *entries[i];
    EXPECT_TRUE(entry.starts_with("<27>")) << entry;
    const size_t text = entry.find("]: ");
    ASSERT_NE(text, std::string::npos) << entry;
    EXPECT_EQ(entry.substr(text + 3), cases[i].shown);
  }
}

}  // namespace
}  // namespace velquor
