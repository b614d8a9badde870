// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/wait.h"

#include "platform/clock.h"
#include "platform/stop.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace output {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// How much a key-down may give back to the timeline: the wake-up latency of
// the wait before it, so the key-down lasts its length between the two codes.
constexpr std::int64_t kKeyDownCatchUpNs = 1 * kNsPerMs;
// How often the windows get a chance to paint during a wait.
constexpr std::int64_t kPaintSliceNs = 10 * kNsPerMs;

std::function<std::int64_t()> g_now;
std::function<void(std::int64_t)> g_sleepUntil;
// Where the timeline says the last wait should have ended; a wait that had to
// end later than that leaves its debt here for the next ones to pay off.
std::optional<std::int64_t> g_timeline;

std::int64_t Now() {
  return g_now ? g_now() : platform::MonotonicNs();
}
void SleepUntil(std::int64_t instantNs) {
  g_sleepUntil ? g_sleepUntil(instantNs) : platform::SleepUntilNs(instantNs);
}

}  // namespace

std::int64_t WaitClockNs() {
  return Now();
}

namespace {

// Sleeps until the deadline; the windows paint only while a whole slice
// remains, so painting never delays it: the last stretch is one sleep. A stop
// signal ends the wait at the next slice: the exception unwinds the element
// (its sidetone stops) and the program's end sends the key-up code.
void WaitUntil(std::int64_t start, std::int64_t deadline) {
  for (std::int64_t now = start; deadline - now > kPaintSliceNs; now = Now()) {
    platform::ThrowIfStopRequested();
    platform::KeepWindowsPainted();
    SleepUntil(std::min(now + kPaintSliceNs, deadline - kPaintSliceNs));
  }
  platform::ThrowIfStopRequested();
  SleepUntil(deadline);
  platform::ThrowIfStopRequested();
}

// Far beyond any wait a person asks for, and the nanoseconds cannot overflow.
// The count is not cut to 32 bits: a long pause waits as long as it says.
std::int64_t WaitNs(std::int64_t n) {
  return std::min<std::int64_t>(n, std::numeric_limits<std::int64_t>::max() / 4 / kNsPerMs) *
         kNsPerMs;
}

// Where the timeline stands for a wait starting now: the previous wait's due
// time when that was recent, else now.
std::int64_t TimelineFrom(std::int64_t start) {
  return g_timeline && start - *g_timeline <= kTimelineWindowNs ? *g_timeline : start;
}

}  // namespace

void WaitMs(std::int64_t n) {
  if (n < 0) return;
  const std::int64_t start = Now();
  // Continuing the timeline keeps a whole run at the sum of its durations: the
  // work between waits is taken out of the gaps. After a stall a wait gives up
  // at most half its length to catch up; the waits that follow pay the rest.
  const std::int64_t length = WaitNs(n);
  const std::int64_t due = TimelineFrom(start) + length;
  g_timeline = due;
  WaitUntil(start, std::max(due, start + length / 2));
}

void WaitKeyDownMs(std::int64_t n) {
  if (n < 0) return;
  // The key is down for its length from the key-down code, whatever came
  // before: the timeline may take back only the usual late wake-up, never a
  // stall's worth. What it still owes is paid by the gaps after it.
  const std::int64_t start = Now();
  const std::int64_t length = WaitNs(n);
  const std::int64_t due = TimelineFrom(start) + length;
  g_timeline = due;
  WaitUntil(start, std::max(due, start + length - kKeyDownCatchUpNs));
}

void WaitForInputUntilNs(std::int64_t instantNs) {
  platform::ThrowIfStopRequested();
  if (g_sleepUntil) {
    g_sleepUntil(instantNs);
  } else {
    platform::SleepUntilInputNs(instantNs);
  }
  platform::ThrowIfStopRequested();
}

std::optional<std::int64_t> TimelineNs() {
  return g_timeline;
}

void SetWaitClock(std::function<std::int64_t()> now, std::function<void(std::int64_t)> sleepUntil) {
  g_now = std::move(now);
  g_sleepUntil = std::move(sleepUntil);
  g_timeline.reset();
}

}  // namespace output
