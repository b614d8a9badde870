// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local date and time in the keyer's fixed text forms, and the clocks and
// sleeps the waits run on.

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
// The local date and time of a second of the system clock (seconds since
// 1970 UTC), as the system's time zone has it: the log stamps its lines with
// it. Real time always, whatever SetLocalClock says; safe on any thread.
LocalTime LocalTimeAt(std::int64_t unixSeconds);
std::u16string FormatDate(const LocalTime& t);         // "%yyyy-%mm-%dd"
std::u16string FormatTime(const LocalTime& t);         // "%hh:%ii:%ss"
std::u16string FormatMinuteStamp(const LocalTime& t);  // "%yyyy-%mm-%dd %hh:%ii"

// Tests set the local time; an empty function restores the system clock.
void SetLocalClock(std::function<LocalTime()> clock);

// How long until the local clock's next second begins, in nanoseconds: the
// clock label and the scheduled run wake there. A test's clock has no
// fraction of a second: a whole second then.
std::int64_t NsToNextLocalSecond();
// The local time that many seconds later by the calendar (a change to or
// from daylight-saving time in between is not counted).
LocalTime SecondsLater(const LocalTime& t, int seconds);

// The wall clock in UTC: nanoseconds since 1970-01-01 00:00 UTC, leap
// seconds not counted. The network or a person may step it either way.
std::int64_t UtcNowNs();
// Tests set it; an empty function restores the system's.
void SetUtcClock(std::function<std::int64_t()> clock);

// Whether the system says its wall clock is synchronised to a time source.
// Linux asks the kernel (adjtimex: a clock state of TIME_ERROR or the
// STA_UNSYNC flag means not synchronised); Windows keeps no such flag where
// a program can read it, and answers kUnknown.
enum class ClockTruth { kSynchronised, kUnsynchronised, kUnknown };
ClockTruth AskClockTruth();
// Tests answer for the system; an empty function asks it again.
void SetClockTruthAnswer(std::function<ClockTruth()> answer);

// The monotonic clock every wait runs on, in nanoseconds, and a sleep until
// an instant of it that signals do not cut short.
std::int64_t MonotonicNs();
void SleepUntilNs(std::int64_t instantNs);
// Sleeps until the instant, or less when something comes that a waiting
// program looks at: a stop signal, a key event (Escape), an event of the
// windows, which stay painted meanwhile (user input stays queued). It may
// also return early for nothing: callers look again and wait on. Without a
// display only a stop signal ends it early. No slices: an idle wait costs one
// wake-up.
void SleepUntilInputNs(std::int64_t instantNs);
// Lets the toolkit paint and talk to the window manager; user input stays
// queued. The waits call it between their slices. A program without windows
// links a platform whose windowless half makes it nothing, and whose
// SleepUntilInputNs wakes for a stop signal alone.
void KeepWindowsPainted();

}  // namespace platform
