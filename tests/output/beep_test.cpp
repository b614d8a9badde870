// SPDX-License-Identifier: GPL-3.0-or-later
// The system beep on a machine whose only audio output may be none at all.

#include "platform/beep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace platform {
namespace {

TEST(StartBeeps, ReturnsAtOnceWithTheTonesLength) {
  EXPECT_EQ(StartBeeps({{800, 30}, {600, 30}}), 60);
  EXPECT_EQ(StartBeeps({{0, 100}, {800, 0}, {-1, -1}, {600, 7}}), 7);
  EXPECT_EQ(StartBeeps({}), 0);
}

// Upward zero crossings in [from, to) samples, counted per second.
double PitchOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) ++crossings;
  return crossings * 48000.0 / static_cast<double>(to - from);
}

TEST(StartBeeps, TheSaveTonesAre800Then600HertzFor300MsEach) {
  const std::vector<float> samples = BeepSamples({{800, 300}, {600, 300}});
  ASSERT_EQ(samples.size(), 2u * 14400u);
  EXPECT_NEAR(PitchOf(samples, 0, 14400), 800.0, 8.0);
  EXPECT_NEAR(PitchOf(samples, 14400, 28800), 600.0, 8.0);
  // Each tone fades in and out: no click at its edges.
  for (std::size_t edge : {0u, 14399u, 14400u, 28799u}) EXPECT_LT(std::fabs(samples[edge]), 0.01f);
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.45f);
}

}  // namespace
}  // namespace platform
