// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include "platform/common/backend.h"

#include <sys/timex.h>

#include <cerrno>
#include <ctime>

namespace platform {

// CLOCK_REALTIME, not time(): that one reads a coarse clock that turns the
// second a few milliseconds late, and the clock label wakes right at the turn.
LocalTime SystemLocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalTimeAt(ts.tv_sec);
}

LocalTime LocalTimeAt(std::int64_t unixSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t SystemNsToNextSecond() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return 1'000'000'000 - ts.tv_nsec;
}

std::int64_t SystemUtcNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// A read-only look (no mode bits set), which needs no privilege. The kernel
// says TIME_ERROR, and sets STA_UNSYNC, until a time daemon has told it the
// clock is disciplined, and again when the daemon stops doing so.
ClockTruth SystemClockTruth() {
  timex state{};
  const int answer = adjtimex(&state);
  if (answer == -1) return ClockTruth::kUnknown;
  if (answer == TIME_ERROR || (state.status & STA_UNSYNC) != 0) return ClockTruth::kUnsynchronised;
  return ClockTruth::kSynchronised;
}

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t instantNs) {
  timespec ts{};
  ts.tv_sec = instantNs / 1'000'000'000;
  ts.tv_nsec = instantNs % 1'000'000'000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace platform
