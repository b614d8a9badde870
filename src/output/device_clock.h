// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio device's clock on the monotonic one, learnt from the times at which
// the device asks for its frames.

#include <cstddef>
#include <cstdint>

namespace output {

// Every callback gives one point: the instant it ran against the frame it asks
// for first. A callback never comes before its frames are due (minus the
// device's buffer), but often after, by anything up to a period and more when
// the machine is busy; so the clock is the lower edge of the points, a line
// fitted under them over the last few seconds. Its slope follows a device
// clock that runs a little fast or slow. A single early or late callback moves
// the line by a few microseconds at most, so the tone edges placed from it
// keep their spacing.
struct DeviceClock {
  static constexpr std::size_t kWindow = 256;
  std::uint32_t rate = 48000;
  std::int64_t points[kWindow] = {};  // instant minus the frame's nominal time, ns
  std::uint64_t frames[kWindow] = {};
  std::uint64_t count = 0;
  double offsetNs = 0;  // the clock as last given out
};

// Adds the point of a callback that ran at this instant and asks for frames
// from this one (frames counted from the device's first).
void ObserveCallback(DeviceClock& clock, std::int64_t instantNs, std::uint64_t frame);
// The monotonic instant of frame 0, as the device plays it now: the frame of
// instant t is (t - offset) * rate. Zero before the first callback.
std::int64_t DeviceOffsetNs(const DeviceClock& clock);

}  // namespace output
