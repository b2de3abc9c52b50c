#pragma once

#include <exception>
#include <string>
#include <vector>

namespace velquor {

enum class Verdict { kOk, kWarn, kFail };

// One line of the operator's check: what was looked at, and what was found.
struct CheckLine {
  Verdict verdict;
  std::string item;
  std::string reason;
};

// The lines of the operator's check, in the order they were found.
class CheckReport {
 public:
  void Ok(std::string item, std::string reason) { Add(Verdict::kOk, std::move(item), std::move(reason)); }
  void Warn(std::string item, std::string reason) { Add(Verdict::kWarn, std::move(item), std::move(reason)); }
  void Fail(std::string item, std::string reason) { Add(Verdict::kFail, std::move(item), std::move(reason)); }

  // Runs step, which adds its own lines; a failure escaping it becomes item's FAIL line with its
  // message. Returns whether step succeeded.
  template <typename Step>
  bool Try(const std::string& item, Step&& step) {
    try {
      step();
      return true;
    } catch (const std::exception& e) {
      Fail(item, e.what());
      return false;
    }
  }

  const std::vector<CheckLine>& Lines() const { return lines_; }
  bool Failed() const;
  // The first line about item, or nullptr.
  const CheckLine* Find(const std::string& item) const;

  // "OK   item   reason" lines with the items in one column, and a closing line with the counts.
  std::string Table() const;

 private:
  void Add(Verdict verdict, std::string item, std::string reason);

  std::vector<CheckLine> lines_;
};

}  // namespace velquor
