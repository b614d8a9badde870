// SPDX-License-Identifier: GPL-3.0-or-later
// The devices' rest on miniaudio's null device, a real audio thread, with the
// waits' clock in the test's hand: let go after five idle seconds, started
// again for the next tone, whose clock is learnt anew. A process of its own,
// since the engine starts once per process.

#include "output/beeps.h"
#include "output/sidetone.h"
#include "output/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace output {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

std::atomic<std::uint64_t> soundingFrames{0};
void CountSounding(std::uint64_t, const float* frames, std::uint32_t count,
                   std::uint32_t channels) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (frames[std::size_t{i} * channels] != 0.0f)
      soundingFrames.fetch_add(1, std::memory_order_relaxed);
}

// The device plays in real time whatever the waits' clock says.
bool HeardWithin(std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (soundingFrames.load(std::memory_order_relaxed) == 0) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(SoundRest, TheDeviceGoesAfterFiveIdleSecondsAndStartsAgainForTheNextTone) {
  std::int64_t now = 100 * kSecond;
  SetWaitClock([&now] { return now; }, [&now](std::int64_t until) { now = until; });
  UseNullSoundDevice();
  RestSoundWhenIdle();  // nothing has sounded: nothing to let go
  EXPECT_FALSE(SoundDeviceRunning());
  ASSERT_TRUE(EnsureSoundSystem());
  EXPECT_TRUE(SoundDeviceRunning());
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  SetSidetoneTap(CountSounding);

  struct Step {
    const char* what;
    std::int64_t advanceNs;
    bool running;  // after RestSoundWhenIdle
  };
  // The tone's stop counts as its last use, not its start.
  SidetoneHandle sound = StartSidetone(*image);
  ASSERT_TRUE(sound);
  ASSERT_TRUE(HeardWithin(std::chrono::seconds(10)));
  now += 3 * kSecond;
  StopSidetone(std::move(sound));
  const Step steps[] = {
      {"just after the tone", 0, true},
      {"a moment short of the rest", kSoundRestNs - 1, true},
      {"the rest's length after the tone", 1, false},
      {"and later still", 60 * kSecond, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    now += step.advanceNs;
    RestSoundWhenIdle();
    EXPECT_EQ(SoundDeviceRunning(), step.running);
  }

  // The next tone's element starts the device again: a new clock, and the
  // tone is heard.
  soundingFrames.store(0);
  ASSERT_TRUE(EnsureSoundSystem());
  EXPECT_TRUE(SoundDeviceRunning());
  EXPECT_NE(SidetoneDeviceOffsetNs(), 0);
  sound = StartSidetone(*image);
  ASSERT_TRUE(sound);
  EXPECT_TRUE(HeardWithin(std::chrono::seconds(10)));
  StopSidetone(std::move(sound));

  // A beep is a use too, counted from the end of its tones.
  now += 4 * kSecond;
  PlayBeeps({{800, 50}});
  now += 4 * kSecond;
  RestSoundWhenIdle();
  EXPECT_TRUE(SoundDeviceRunning());
  now += 1 * kSecond;
  RestSoundWhenIdle();
  EXPECT_FALSE(SoundDeviceRunning());
  EXPECT_EQ(platform::StartBeeps({{800, 20}}), 20);  // the beeps' device opens again

  // The end while resting stays the end: nothing starts after it.
  SetSidetoneTap(nullptr);
  ShutdownSoundSystem();
  EXPECT_FALSE(EnsureSoundSystem());
  EXPECT_FALSE(SoundDeviceRunning());
  SetWaitClock({}, {});
}

}  // namespace
}  // namespace output
