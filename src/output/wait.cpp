#include "output/wait.h"

#include "platform/window.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <optional>

namespace output {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// A wait that begins this soon after the previous deadline belongs to the same
// run of elements; later than that, the program was doing something else.
constexpr std::int64_t kTimelineWindowNs = 100 * kNsPerMs;
// How often the windows get a chance to paint during a wait.
constexpr std::int64_t kPaintSliceNs = 10 * kNsPerMs;

std::int64_t MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void MonotonicSleepUntil(std::int64_t instantNs) {
  timespec ts{};
  ts.tv_sec = instantNs / 1'000'000'000;
  ts.tv_nsec = instantNs % 1'000'000'000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::function<std::int64_t()> g_now;
std::function<void(std::int64_t)> g_sleepUntil;
// Where the timeline says the last wait should have ended; a wait that had to
// end later than that leaves its debt here for the next ones to pay off.
std::optional<std::int64_t> g_timeline;

std::int64_t Now() {
  return g_now ? g_now() : MonotonicNow();
}
void SleepUntil(std::int64_t instantNs) {
  g_sleepUntil ? g_sleepUntil(instantNs) : MonotonicSleepUntil(instantNs);
}

}  // namespace

void WaitMs(std::int64_t n) {
  if (n < 0) return;
  // Far beyond any wait a person asks for, and the nanoseconds cannot overflow.
  n = std::min<std::int64_t>(n, std::numeric_limits<std::int64_t>::max() / 4 / kNsPerMs);
  const std::int64_t start = Now();
  // Continuing the timeline keeps every key-down at its nominal length from its
  // key-down code and a whole run at the sum of its durations. After a stall a
  // wait gives up at most half its length to catch up, so no dot is swallowed;
  // the rest of the debt is paid by the waits that follow.
  const bool continues = g_timeline && start - *g_timeline <= kTimelineWindowNs;
  const std::int64_t due = (continues ? *g_timeline : start) + n * kNsPerMs;
  const std::int64_t deadline = std::max(due, start + n * kNsPerMs / 2);
  g_timeline = due;

  // Paint only while a whole slice remains, so painting never delays the
  // deadline: the last stretch is one sleep to it.
  for (std::int64_t now = start; deadline - now > kPaintSliceNs; now = Now()) {
    platform::KeepWindowsPainted();
    SleepUntil(std::min(now + kPaintSliceNs, deadline - kPaintSliceNs));
  }
  SleepUntil(deadline);
}

void SetWaitClock(std::function<std::int64_t()> now, std::function<void(std::int64_t)> sleepUntil) {
  g_now = std::move(now);
  g_sleepUntil = std::move(sleepUntil);
  g_timeline.reset();
}

}  // namespace output
