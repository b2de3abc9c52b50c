/*
 * Gathers the findings of the operator's check and renders them as text. Ok, Warn, Fail and Try
 * all end in Add, which appends to lines_; Failed, Find and Table only read that list.
 */
#include "service/check/check_report.h"

#include <algorithm>

namespace velquor {
namespace {

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kOk: return "OK  ";
    case Verdict::kWarn: return "WARN";
    case Verdict::kFail: return "FAIL";
  }
  // Four characters wide like the texts above, so that the columns after it stay aligned.
  return "?   ";
}

}  // namespace

void CheckReport::Add(Verdict verdict, std::string item, std::string reason) {
  // One table line per finding: a client's message may span lines.
  for (char& c : reason)
    if (c == '\r' || c == '\n') c = ' ';
  lines_.push_back({verdict, std::move(item), std::move(reason)});
}

bool CheckReport::Failed() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const CheckLine& l) { return l.verdict == Verdict::kFail; });
}

const CheckLine* CheckReport::Find(const std::string& item) const {
  const auto found = std::find_if(lines_.begin(), lines_.end(), [&](const CheckLine& l) { return l.item == item; });
  return found == lines_.end() ? nullptr : &*found;
}

std::string CheckReport::Table() const {
  size_t width = 0;
  // The longest item sets the column, so the padding length below, width minus the item's size,
  // cannot drop under zero.
  for (const CheckLine& line : lines_) width = std::max(width, line.item.size());
  std::string table;
  int counts[3] = {};
  for (const CheckLine& line : lines_) {
    // The verdict's numeric value is the index (kOk 0, kWarn 1, kFail 2), so a new or moved
    // enumerator also needs this array and the closing line changed.
    ++counts[static_cast<int>(line.verdict)];
    table += std::string(VerdictText(line.verdict)) + "  " + line.item + std::string(width - line.item.size(), ' ') +
             "  " + line.reason + "\n";
  }
  table += std::to_string(counts[0]) + " OK, " + std::to_string(counts[1]) + " WARN, " + std::to_string(counts[2]) +
           " FAIL: " + (Failed() ? "the next pass cannot work as set up" : "the next pass can work") + "\n";
  return table;
}

}  // namespace velquor
