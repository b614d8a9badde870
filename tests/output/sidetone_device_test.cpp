// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone on miniaudio's null device: a real audio thread, paced by a
// timer, asks for its periods as a sound card would. A process of its own,
// since the engine starts once per process.

#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace output {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr double kRate = 48000;

// The frames at which a tone begins after a silence, as the device took them.
// Only the audio thread writes; the test reads once the tap is off.
struct Onsets {
  static constexpr int kMost = 1024;
  std::uint64_t frames[kMost] = {};
  std::atomic<int> count{0};
  std::uint64_t silentRun = 0;  // the audio thread's own
};
Onsets onsets;

void NoteOnsets(std::uint64_t frame, const float* frames, std::uint32_t count,
                std::uint32_t channels) {
  // Inside a tone the sine passes zero too: an onset comes after a silence
  // longer than any of those.
  constexpr std::uint64_t kSilence = 48;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (frames[std::size_t{i} * channels] == 0.0f) {
      ++onsets.silentRun;
      continue;
    }
    const int n = onsets.count.load(std::memory_order_relaxed);
    if (onsets.silentRun >= kSilence && n < Onsets::kMost) {
      onsets.frames[n] = frame + i;
      onsets.count.store(n + 1, std::memory_order_release);
    }
    onsets.silentRun = 0;
  }
}

TEST(SidetoneOnADevice, EveryToneBeginsTheSameDelayAfterItsKeyInstant) {
  // The latency covers the period a callback renders ahead, so an edge never
  // lands on frames made already and the delay does not depend on where in
  // the device's period the key goes down. The delay is taken on the
  // device's clock as the sidetone reckons it: the clock's own slow moves
  // (the null device's callbacks come late in a saw-tooth) stay out.
  UseNullSoundDevice();
  ASSERT_TRUE(EnsureSoundSystem());
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  SetSidetoneTap(NoteOnsets);
  // Elements 11 ms apart step through every millisecond of the device's 10 ms
  // period, over several seconds of the null device's callback pattern. An
  // element is left out when its start ran 6 ms or more behind its timeline
  // (it then sounds from an instant the test does not know), or when a
  // callback moved the clock while it was placed.
  constexpr int kElements = 250;
  std::vector<std::optional<std::int64_t>> keyed;  // on the device's clock
  for (int k = 0; k < kElements; ++k) {
    WaitMs(6);
    const std::int64_t instant = TimelineNs().value_or(0);
    const std::int64_t offset = SidetoneDeviceOffsetNs();
    SidetoneHandle sound = StartSidetone(*image);
    ASSERT_TRUE(sound);
    const bool known =
        platform::MonotonicNs() - instant < 6 * kMs && SidetoneDeviceOffsetNs() == offset;
    keyed.push_back(known ? std::optional(instant - offset) : std::nullopt);
    WaitKeyDownMs(5);
    StopSidetone(std::move(sound));
  }
  WaitMs(200);  // the last tone reaches the device
  SetSidetoneTap(nullptr);
  ASSERT_EQ(onsets.count.load(std::memory_order_acquire), kElements);
  std::vector<double> delays;
  for (int k = 0; k < kElements; ++k)
    if (keyed[k]) delays.push_back(onsets.frames[k] / kRate * 1e9 - *keyed[k]);
  ASSERT_FALSE(delays.empty());
  const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
  EXPECT_LE(*most - *least, 2 / kRate * 1e9) << "from " << *least / 1e6 << " ms to " << *most / 1e6
                                             << " ms over " << delays.size() << " elements";
}

}  // namespace
}  // namespace output
