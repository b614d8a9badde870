// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/event_log_repeats.h"

#include <utility>

namespace output {

std::vector<LogEntry> RepeatCounter::Take(LogEntry entry) {
  std::vector<LogEntry> out;
  if (any_ && entry.text == text_) {
    ++count_;
    lastRepeat_ = entry.when;
    echo_ = entry.echo;
    // Flush cannot come back empty here, since count_ was just raised; e.g. a text at 0 s repeated
    // at 10 s and 70 s gives "(upprepad 2 gånger till)" stamped 70 s.
    if (entry.when - reported_ >= kRepeatCountInterval) out.push_back(*Flush());
    return out;
  }
  if (std::optional<LogEntry> count = Flush()) out.push_back(std::move(*count));
  any_ = true;
  text_ = entry.text;
  reported_ = entry.when;
  out.push_back(std::move(entry));
  return out;
}

std::optional<LogEntry> RepeatCounter::Flush() {
  if (count_ == 0) return std::nullopt;
  LogEntry line{lastRepeat_,
                text_ + " (upprepad " + std::to_string(count_) +
                    (count_ == 1 ? " gång till)" : " gånger till)"),
                echo_};
  // The next minute is counted from this count line, not from the text's first line.
  reported_ = lastRepeat_;
  count_ = 0;
  return line;
}

// The writer's thread wakes at this time, so a count goes out even when no other line follows.
std::optional<RepeatCounter::TimePoint> RepeatCounter::Due() const {
  if (count_ == 0) return std::nullopt;
  return reported_ + kRepeatCountInterval;
}

}  // namespace output
