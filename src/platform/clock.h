// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local date and time in the keyer's fixed text forms, and the clock label's
// refresh.

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A local date and time, also the value of a date picker. All zero: none.
struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const LocalTime&) const = default;
};

LocalTime LocalNow();
std::u16string FormatDate(const LocalTime& t);         // "%yyyy-%mm-%dd"
std::u16string FormatTime(const LocalTime& t);         // "%hh:%ii:%ss"
std::u16string FormatMinuteStamp(const LocalTime& t);  // "%yyyy-%mm-%dd %hh:%ii"

// Tests set the local time; an empty function restores the system clock.
void SetLocalClock(std::function<LocalTime()> clock);

// The clock label belongs to the main window; the runs refresh it between
// characters through this hook, which the main window's build sets. Nothing
// happens while none is set.
void SetClockRefresh(std::function<void()> refresh);
void RefreshClockLabel();

// The monotonic clock every wait runs on, in nanoseconds, and a sleep until
// an instant of it that signals do not cut short.
std::int64_t MonotonicNs();
void SleepUntilNs(std::int64_t instantNs);

}  // namespace platform
