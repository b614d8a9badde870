// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include "platform/common/backend.h"
#include "platform/text.h"

#include <chrono>

namespace platform {
namespace {
// Each of these three, when set through its setter, answers in place of the system reading; an
// empty function, as at the start, sends the call back to the system.
std::function<LocalTime()> g_clock;
std::function<std::int64_t()> g_utcClock;
std::function<ClockTruth()> g_clockTruth;

// Pads with zeros on the left to at least width and never cuts: Padded(7, 2) gives "07", and
// Padded(2024, 2) stays "2024".
std::u16string Padded(int n, std::size_t width) {
  std::u16string digits = DecimalText(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
  return digits;
}
}  // namespace

LocalTime LocalNow() {
  return g_clock ? g_clock() : SystemLocalNow();
}

std::u16string FormatDate(const LocalTime& t) {
  return Padded(t.year, 4) + u'-' + Padded(t.month, 2) + u'-' + Padded(t.day, 2);
}

std::u16string FormatTime(const LocalTime& t) {
  return Padded(t.hour, 2) + u':' + Padded(t.minute, 2) + u':' + Padded(t.second, 2);
}

std::u16string FormatMinuteStamp(const LocalTime& t) {
  return FormatDate(t) + u' ' + Padded(t.hour, 2) + u':' + Padded(t.minute, 2);
}

void SetLocalClock(std::function<LocalTime()> clock) {
  g_clock = std::move(clock);
}

// With a clock set, the wait is always a whole second, since the set clock's LocalTime carries no
// fraction of a second.
std::int64_t NsToNextLocalSecond() {
  return g_clock ? 1'000'000'000 : SystemNsToNextSecond();
}

// Plain calendar arithmetic: no time zone enters, so a daylight saving change in between is not
// reflected. Seconds may be negative or span days: 2023-12-31 23:59:59 plus 2 gives 2024-01-01
// 00:00:01.
LocalTime SecondsLater(const LocalTime& t, int seconds) {
  using namespace std::chrono;
  const sys_days date = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                       day{static_cast<unsigned>(t.day)}};
  const sys_seconds then =
      date + hours{t.hour} + minutes{t.minute} + std::chrono::seconds{t.second + seconds};
  // floor, not a cast, so a time before 1970 still lands on its own day rather than the next one.
  const sys_days thenDate = floor<days>(then);
  const year_month_day ymd{thenDate};
  // The rest after floor lies within one day, so the hours run 0 to 23.
  const hh_mm_ss clock{then - thenDate};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(unsigned{ymd.month()}),
          static_cast<int>(unsigned{ymd.day()}),
          static_cast<int>(clock.hours().count()),
          static_cast<int>(clock.minutes().count()),
          static_cast<int>(clock.seconds().count())};
}

std::int64_t UtcNowNs() {
  return g_utcClock ? g_utcClock() : SystemUtcNowNs();
}

void SetUtcClock(std::function<std::int64_t()> clock) {
  g_utcClock = std::move(clock);
}

ClockTruth AskClockTruth() {
  return g_clockTruth ? g_clockTruth() : SystemClockTruth();
}

void SetClockTruthAnswer(std::function<ClockTruth()> answer) {
  g_clockTruth = std::move(answer);
}

}  // namespace platform
