// SPDX-License-Identifier: GPL-3.0-or-later
// The end of the program with a sidetone still alive: a process of its own,
// since the engine starts once per process.

#include "output/sidetone.h"

#include <gtest/gtest.h>

namespace output {
namespace {

TEST(ShutdownSoundSystem, ReleasesTheEngineAndASoundStillAlive) {
  ShutdownSoundSystem();  // never started: nothing to do
  UseSoundSystemWithoutDevice();
  ASSERT_TRUE(EnsureSoundSystem());
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  SidetoneHandle sound = StartSidetone(*image);
  ASSERT_TRUE(sound);

  ShutdownSoundSystem();
  EXPECT_FALSE(EnsureSoundSystem());
  EXPECT_FALSE(StartSidetone(*image));
  float frames[64];
  std::uint32_t channels = 0;
  EXPECT_EQ(RenderSidetone(frames, 64, &channels), 0u);
  StopSidetone(std::move(sound));  // after its engine: only its memory is left to free
  ShutdownSoundSystem();
}

}  // namespace
}  // namespace output
