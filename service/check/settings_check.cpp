#include "service/check/settings_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "integration/settings/profile_encoding.h"
#include "integration/settings/profile_file.h"
#include "service/framework/message_loop.h"

namespace velquor {
namespace {

// A default no value of a file can hold, to tell an absent key from a present one.
const char* const kAbsent = "\n";

const char* EncodingName(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kAscii: return "ASCII";
    case ProfileEncoding::kUtf8: return "UTF-8";
    case ProfileEncoding::kWindows1252: return "Windows-1252";
    case ProfileEncoding::kUtf8Bom: return "UTF-8 with byte-order mark";
    case ProfileEncoding::kUtf16Le: return "UTF-16 LE";
    case ProfileEncoding::kUtf16Be: return "UTF-16 BE";
  }
  return "?";
}

void CheckFile(const std::string& path, CheckReport& report) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    report.Fail("settings file", path + ": not found; every key takes its default");
    return;
  }
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file) {
    report.Fail("settings file", path + ": cannot be read");
    return;
  }
  const std::string found = path + ", read as " + EncodingName(DecodeProfile(bytes).encoding);
  // Readable by its group is how the package lets the service's user read it.
  if (st.st_mode & 007) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    report.Warn("settings file", found + " (mode " + mode + "): other users may read its passwords; chmod 0600");
    return;
  }
  report.Ok("settings file", found);
}

void CheckMinutos(const ProfileFile& file, const CamposConfiguracao& settings, CheckReport& report) {
  const int32_t minutes = file.ReadInteger(kSettingsSection, kMinutosKey, kDefaultMinutos);
  // The service hands the field's bit pattern to the timer, which cuts it to its longest period.
  const auto period = static_cast<uint32_t>(settings.MINUTOS);
  const uint32_t timer_period = std::min(period, Timer::kMaxIntervalMs);
  const std::string value = std::to_string(minutes) + ": ";
  if (timer_period == 0) {
    report.Warn(kMinutosKey, value + "a period of 0, so no pass will ever run");
  } else if (int64_t{minutes} * 60000 != int64_t{period}) {
    report.Warn(kMinutosKey, value + "wraps in 32 bits to a pass every " + PeriodText(timer_period));
  } else if (timer_period != period) {
    report.Warn(kMinutosKey, value + "cut to the timer's longest period, a pass every " + PeriodText(timer_period));
  } else {
    report.Ok(kMinutosKey, value + "a pass every " + PeriodText(timer_period) + " after the previous one ends");
  }
}

}  // namespace

std::string PeriodText(uint32_t milliseconds) {
  const uint32_t minutes = milliseconds / 60000;
  const uint32_t rest = milliseconds % 60000;
  char seconds[24];
  std::snprintf(seconds, sizeof seconds, "%u.%03u s", rest / 1000, rest % 1000);
  if (rest == 0) return std::to_string(minutes) + " min";
  return minutes == 0 ? seconds : std::to_string(minutes) + " min " + seconds;
}

CamposConfiguracao CheckSettings(const std::string& folder, CheckReport& report) {
  const std::string path = SettingsFilePath(folder);
  CheckFile(path, report);
  const ProfileFile file(path);
  const CamposConfiguracao settings = LerConfiguracao(path);
  for (const TextKey& key : TextKeys()) {
    const std::string& value = settings.*key.field;
    const bool absent = file.ReadString(kSettingsSection, key.key, kAbsent) == kAbsent;
    std::string shown = key.secret && !value.empty() ? "********" : value.empty() ? "(empty)" : value;
    shown = absent ? shown + " (default)" : shown;
    // Everyone who has the program knows the default password of the Firebird login.
    if (key.field == &CamposConfiguracao::SENHA_FIREBIRD && value == key.default_value) {
      report.Warn(key.key, shown + ": the password everyone who has the program knows; give the login its own");
      continue;
    }
    report.Ok(key.key, shown);
  }
  CheckMinutos(file, settings, report);
  return settings;
}

}  // namespace velquor
