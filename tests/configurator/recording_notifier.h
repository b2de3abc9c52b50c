#pragma once

#include <gmock/gmock.h>

#include <QString>
#include <functional>
#include <ostream>
#include <vector>

#include "configurator/notifier.h"

namespace velquor::configurator {

// What the window would have shown, in order, without any modal box.
struct Notice {
  enum Kind { kInformation, kMessage, kError, kBeep } kind;
  QString text;

  bool operator==(const Notice&) const = default;
  std::string Utf8() const { return text.toStdString(); }
};

// Matches a notice of kind whose text, as UTF-8, matches text.
inline ::testing::Matcher<const Notice&> NoticeOf(Notice::Kind kind,
                                                  ::testing::Matcher<std::string> text) {
  return ::testing::AllOf(::testing::Field(&Notice::kind, kind),
                          ::testing::Property(&Notice::Utf8, text));
}

inline std::ostream& operator<<(std::ostream& out, const Notice& notice) {
  static const char* const kNames[] = {"Information", "Message", "Error", "Beep"};
  return out << kNames[notice.kind] << "(\"" << notice.text.toStdString() << "\")";
}

class RecordingNotifier : public Notifier {
 public:
  void Information(const QString& text) override { Record({Notice::kInformation, text}); }
  void Message(const QString& text) override { Record({Notice::kMessage, text}); }
  void Error(const QString& text) override { Record({Notice::kError, text}); }
  void Beep() override { Record({Notice::kBeep, {}}); }

  std::vector<Notice> notices;
  // Called at each notice, while the box would be open: what the window shows behind it.
  std::function<void(const Notice&)> on_notice;

 private:
  void Record(const Notice& notice) {
    notices.push_back(notice);
    if (on_notice) on_notice(notice);
  }
};

}  // namespace velquor::configurator
