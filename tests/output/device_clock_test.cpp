// SPDX-License-Identifier: GPL-3.0-or-later
// The device clock learnt from callback times, on made-up callback series: a
// device that takes a period every 18.75 ms, its callbacks late by a
// pseudo-random amount as on a busy machine.

#include "output/device_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace output {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint64_t kPeriod = 900;
constexpr double kRate = 48000;

struct Series {
  const char* name;
  double drift;             // the device clock's rate against the monotonic one, minus 1
  std::int64_t lateMostNs;  // callbacks come up to this much after their time
  // From this callback on the device takes its frames this much later (an
  // underrun that grew its buffer) or, negative, earlier.
  std::uint64_t shiftAt;
  std::int64_t shiftNs;
};

// What the clock gave out over a series: the largest move between two
// callbacks, how far a callback ever came before the clock (an edge placed
// from it could then come late), and at the end how far the clock is above
// the device's true lower edge (negative: below it, so the tones come later).
struct Outcome {
  double largestMoveNs = 0;
  double mostEarlyNs = 0;  // after the first 32 callbacks, which learn the clock
  double endErrorNs = 0;
};

Outcome Follow(const Series& s, std::uint64_t callbacks) {
  DeviceClock clock;
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> late(0, s.lateMostNs);
  constexpr std::int64_t kStart = 5'000 * kMs;
  Outcome out;
  std::int64_t previous = 0;
  double edge = 0;
  for (std::uint64_t i = 0; i < callbacks; ++i) {
    const std::uint64_t frame = i * kPeriod;
    // When frame's callback is due at the earliest, on the monotonic clock.
    edge = kStart + frame / kRate * 1e9 / (1 + s.drift) + (i >= s.shiftAt ? s.shiftNs : 0);
    const std::int64_t instant = static_cast<std::int64_t>(edge) + late(random);
    // The first callbacks after a change of the stream tell the clock of it.
    const bool settled = i >= 32 && (i < s.shiftAt || i >= s.shiftAt + 10);
    if (settled) {
      // The callback against the clock it came to: the time the clock meant
      // for its frame.
      const double meant = DeviceOffsetNs(clock) + frame / kRate * 1e9;
      out.mostEarlyNs = std::max(out.mostEarlyNs, meant - instant);
    }
    ObserveCallback(clock, instant, frame);
    const std::int64_t offset = DeviceOffsetNs(clock);
    if (i > 0 && settled)
      out.largestMoveNs = std::max<double>(out.largestMoveNs, std::abs(offset - previous));
    previous = offset;
    out.endErrorNs = DeviceOffsetNs(clock) + frame / kRate * 1e9 - edge;
  }
  return out;
}

TEST(DeviceClockTest, FollowsTheDeviceSteadilyAndNeverAfterItsCallbacks) {
  // Late callbacks do not move the clock; a device a little fast or slow is
  // followed without steps; a device that takes its frames earlier from one
  // callback on is followed at once, one that takes them later within seconds.
  const Series series[] = {
      {"steady, on time", 0, 0, ~0ull, 0},
      {"steady, late up to 12 ms", 0, 12 * kMs, ~0ull, 0},
      {"0.05 % fast", 0.0005, 10 * kMs, ~0ull, 0},
      {"0.05 % slow", -0.0005, 10 * kMs, ~0ull, 0},
      {"frames 10 ms earlier", 0, 8 * kMs, 600, -10 * kMs},
      {"frames 20 ms later", 0.0005, 8 * kMs, 600, 20 * kMs},
  };
  for (const Series& s : series) {
    SCOPED_TRACE(s.name);
    const Outcome o = Follow(s, 1600);  // 30 s
    // At most 50 µs between two callbacks: neighbouring edges keep their
    // spacing to a few samples.
    EXPECT_LE(o.largestMoveNs, 50'001);
    // No callback before the clock by more than the 8 ms margin the edges have
    // beyond one period.
    EXPECT_LT(o.mostEarlyNs, 2 * kMs);
    // The clock ends on the device's lower edge, give or take a millisecond.
    EXPECT_LT(std::abs(o.endErrorNs), 1 * kMs);
  }
}

TEST(DeviceClockTest, IsKnownFromTheFirstCallbackOn) {
  DeviceClock clock;
  EXPECT_EQ(DeviceOffsetNs(clock), 0);
  ObserveCallback(clock, 3'000 * kMs, 0);
  EXPECT_EQ(DeviceOffsetNs(clock), 3'000 * kMs);
  // One callback a period later but 5 ms late says nothing new.
  ObserveCallback(clock, 3'000 * kMs + 18'750'000 + 5 * kMs, kPeriod);
  EXPECT_EQ(DeviceOffsetNs(clock), 3'000 * kMs);
}

}  // namespace
}  // namespace output
