#pragma once

#include <QString>
#include <ostream>
#include <vector>

#include "configurator/notifier.h"

namespace velquor::configurator {

// What the window would have shown, in order, without any modal box.
struct Notice {
  enum Kind { kInformation, kMessage, kError, kBeep } kind;
  QString text;

  bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& notice) {
  static const char* const kNames[] = {"Information", "Message", "Error", "Beep"};
  return out << kNames[notice.kind] << "(\"" << notice.text.toStdString() << "\")";
}

class RecordingNotifier : public Notifier {
 public:
  void Information(const QString& text) override { notices.push_back({Notice::kInformation, text}); }
  void Message(const QString& text) override { notices.push_back({Notice::kMessage, text}); }
  void Error(const QString& text) override { notices.push_back({Notice::kError, text}); }
  void Beep() override { notices.push_back({Notice::kBeep, {}}); }

  std::vector<Notice> notices;
};

}  // namespace velquor::configurator
