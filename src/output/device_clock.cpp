// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/device_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace output {
namespace {

constexpr double kNsPerSecond = 1e9;
// A device clock further off than this is no clock drift but a change of the
// stream (a pause, a buffer grown after an underrun): the line then follows
// at this rate.
constexpr double kMostDrift = 0.002;
// How far the clock given out moves per callback towards the fitted line, so
// that the line's own small moves do not reach two neighbouring edges at once.
constexpr double kMostStepNs = 50'000;
// When the line falls this much below the clock given out, the device takes its
// frames earlier than the clock says: follow at once, else edges come late.
constexpr double kJumpDownNs = 2'000'000;

}  // namespace

void ObserveCallback(DeviceClock& clock, std::int64_t instantNs, std::uint64_t frame) {
  const std::size_t at = clock.count % DeviceClock::kWindow;
  clock.points[at] =
      instantNs - static_cast<std::int64_t>(static_cast<double>(frame) * kNsPerSecond / clock.rate);
  clock.frames[at] = frame;
  ++clock.count;
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(clock.count, DeviceClock::kWindow));
  // Oldest first: slot i of the n points in time order.
  auto slot = [&](std::size_t i) {
    return static_cast<std::size_t>((clock.count - n + i) % DeviceClock::kWindow);
  };
  // The slope joins the lowest point of the oldest quarter to that of the
  // newest: points half a window apart, so the lows' own scatter hardly tilts it.
  auto lowest = [&](std::size_t from, std::size_t to) {
    std::size_t best = slot(from);
    for (std::size_t i = from + 1; i < to; ++i)
      if (clock.points[slot(i)] < clock.points[best]) best = slot(i);
    return best;
  };
  // Over a short stretch the lowest points say little about the slope: the
  // line stays level until half the window is there.
  double slope = 0;  // ns per frame
  if (n >= DeviceClock::kWindow / 2) {
    const std::size_t a = lowest(0, n / 4);
    const std::size_t b = lowest(n - n / 4, n);
    const double span = static_cast<double>(clock.frames[b]) - static_cast<double>(clock.frames[a]);
    if (span > 0) slope = static_cast<double>(clock.points[b] - clock.points[a]) / span;
    const double most = kMostDrift * kNsPerSecond / clock.rate;
    slope = std::clamp(slope, -most, most);
  }
  // The line of that slope under every point, taken at the newest frame.
  double below = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t s = slot(i);
    below = std::min(
        below, static_cast<double>(clock.points[s]) - slope * static_cast<double>(clock.frames[s]));
  }
  const double line = below + slope * static_cast<double>(frame);
  if (clock.count == 1 || line < clock.offsetNs - kJumpDownNs)
    clock.offsetNs = line;
  else
    clock.offsetNs += std::clamp(line - clock.offsetNs, -kMostStepNs, kMostStepNs);
}

std::int64_t DeviceOffsetNs(const DeviceClock& clock) {
  return static_cast<std::int64_t>(std::llround(clock.offsetNs));
}

}  // namespace output
