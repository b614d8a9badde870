// SPDX-License-Identifier: GPL-3.0-or-later
// Local time and the monotonic clock on Win32. Waits run to deadlines on the
// performance counter; a high-resolution waitable timer sleeps most of the
// way where Windows has one, else Sleep with the timer period at 1 ms.

#include "platform/clock.h"

#include "platform/common/backend.h"

#include <ctime>

#include <windows.h>

#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {
namespace {

std::int64_t CounterFrequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return frequency;
}

// The timer that sleeps the waits; null where high-resolution timers are not
// to be had, and then the timer period is raised to 1 ms once.
HANDLE SleepTimer() {
  static const HANDLE timer = [] {
    HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                      TIMER_ALL_ACCESS);
    if (!t) timeBeginPeriod(1);
    return t;
  }();
  return timer;
}

}  // namespace

LocalTime SystemLocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// The C runtime's conversion, with the time zone as it reads it (TZ when set,
// else Windows' own).
LocalTime LocalTimeAt(std::int64_t unixSeconds) {
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_s(&tm, &seconds);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t SystemNsToNextSecond() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t units = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  return static_cast<std::int64_t>(10'000'000 - units % 10'000'000) * 100;  // 100 ns units
}

std::int64_t SystemUtcNowNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const std::uint64_t units = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
  constexpr std::uint64_t kUnitsTo1970 = 116'444'736'000'000'000;  // 1601 to 1970, 100 ns
  return (static_cast<std::int64_t>(units) - static_cast<std::int64_t>(kUnitsTo1970)) * 100;
}

// Windows' time service keeps its state to itself: no call tells a program
// whether the clock is disciplined (GetSystemTimeAdjustment only says whether
// the service adjusts it at all, not whether it has a source). Nothing is
// checked; the scheduled run logs that it cannot tell.
ClockTruth SystemClockTruth() {
  return ClockTruth::kUnknown;
}

std::int64_t MonotonicNs() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t f = CounterFrequency();
  const std::int64_t ticks = now.QuadPart;
  // Whole seconds and the rest apart, so the product never overflows.
  return ticks / f * 1'000'000'000 + ticks % f * 1'000'000'000 / f;
}

void SleepUntilNs(std::int64_t instantNs) {
  const HANDLE timer = SleepTimer();
  for (;;) {
    const std::int64_t leftNs = instantNs - MonotonicNs();
    if (leftNs <= 0) return;
    if (timer) {
      LARGE_INTEGER due{};
      due.QuadPart = -((leftNs + 99) / 100);  // relative, in 100 ns units
      if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(timer, INFINITE);
        continue;
      }
    }
    // Sleep rounds up to the timer period; the last millisecond is left to
    // the loop, which yields until the counter has passed the deadline.
    const DWORD ms = static_cast<DWORD>(leftNs / 1'000'000);
    Sleep(ms > 1 ? ms - 1 : 0);
  }
}

}  // namespace platform
