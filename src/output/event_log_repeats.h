// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines that repeat the line before: a run that repeats itself must not fill
// the log and rotate a day's history away. Repeats of the same text are
// counted instead of written, and the count goes out as one line of its own
// at most once a minute, and when another text comes or the log closes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace output {

// At most one count line of a repeated text within this time.
inline constexpr std::chrono::seconds kRepeatCountInterval{60};

struct LogEntry {
  std::chrono::system_clock::time_point when;
  std::string text;
  std::FILE* echo = nullptr;  // where the line is copied too, if anywhere
};

class RepeatCounter {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The entries to write for this one, in order: none while it repeats the
  // text before it, until a minute has passed since that text's last line
  // (then its count); for another text, the count of the repeats not yet
  // written, then the entry itself.
  std::vector<LogEntry> Take(LogEntry entry);
  // The count of the repeats not yet written, as a line stamped with the last
  // of them: "TEXT (upprepad N gånger till)"; none when there are none.
  // Further repeats of the text are counted anew.
  std::optional<LogEntry> Flush();
  // When the count not yet written is due; none when nothing waits.
  std::optional<TimePoint> Due() const;

 private:
  bool any_ = false;
  std::string text_;    // the text of the last line written
  TimePoint reported_;  // when that text's last line (itself or a count) was stamped
  std::uint64_t count_ = 0;
  TimePoint lastRepeat_;
  std::FILE* echo_ = nullptr;
};

}  // namespace output
