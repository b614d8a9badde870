// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone through miniaudio's real engine, rendered offline. The engine
// starts once per process, so every test here shares it.

#include "output/sidetone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace output {
namespace {

constexpr double kRate = 48000.0;
constexpr double kAmplitude = 6710880.0 / 8388608.0;  // the image's samples as engine floats

class SidetoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseSoundSystemWithoutDevice();
    ASSERT_TRUE(EnsureSoundSystem());
  }

  // The first channel of count frames.
  static std::vector<float> Render(std::size_t count) {
    std::vector<float> out;
    std::vector<float> block;
    while (out.size() < count) {
      const std::size_t n = std::min<std::size_t>(4800, count - out.size());
      std::uint32_t channels = 0;
      block.assign(n * 8, 1.0f);
      const std::uint64_t read = RenderSidetone(block.data(), n, &channels);
      EXPECT_EQ(read, n);
      EXPECT_GE(channels, 1u);
      if (read != n || channels == 0 || channels > 8) return out;
      for (std::size_t i = 0; i < n; ++i) out.push_back(block[i * channels]);
    }
    return out;
  }

  static int RisingZeroCrossings(const std::vector<float>& s) {
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) crossings += s[i - 1] < 0.0f && s[i] >= 0.0f;
    return crossings;
  }

  static float LargestStep(const std::vector<float>& s) {
    float step = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
    return step;
  }

  static float Peak(const std::vector<float>& s) {
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    return peak;
  }
};

TEST_F(SidetoneTest, PlaysTheWholePeriodLoopedAtItsPitchWithoutASeam) {
  for (std::int64_t hz : {800, 440, 700, 1200}) {
    SCOPED_TRACE(hz);
    const std::optional<ToneImage> image = MakeToneImage(48000, hz);
    ASSERT_TRUE(image);
    const int n = static_cast<int>(48000 / hz);
    SidetoneHandle sound = StartSidetone(*image);
    ASSERT_TRUE(sound);
    const std::vector<float> s = Render(4 * 48000);  // thousands of loops of the one period
    StopSidetone(std::move(sound));

    EXPECT_NEAR(RisingZeroCrossings(s) / 4.0, kRate / n, 1.0);
    EXPECT_NEAR(Peak(s), kAmplitude, 0.01);
    // The steepest step of the sine itself; a seam at the loop point is steeper.
    const double slope = kAmplitude * 2.0 * std::sin(std::numbers::pi / n);
    EXPECT_LE(LargestStep(s), slope * 1.02 + 1e-4);
  }
}

TEST_F(SidetoneTest, IsSilentOnceStoppedAndTheImageMayGoFirst) {
  SidetoneHandle sound;
  {
    const std::optional<ToneImage> image = MakeToneImage(48000, 600);
    ASSERT_TRUE(image);
    sound = StartSidetone(*image);
  }
  ASSERT_TRUE(sound);
  EXPECT_NEAR(Peak(Render(4800)), kAmplitude, 0.01);
  StopSidetone(std::move(sound));
  EXPECT_EQ(Peak(Render(48000)), 0.0f);
}

TEST_F(SidetoneTest, AToneWithoutSamplesIsASilentSoundThatStillKeys) {
  for (std::int64_t hz : {0, -5, 50000}) {
    const std::optional<ToneImage> image = MakeToneImage(48000, hz);
    ASSERT_TRUE(image);
    SidetoneHandle sound = StartSidetone(*image);
    EXPECT_TRUE(sound) << hz;
    EXPECT_EQ(Peak(Render(4800)), 0.0f);
    StopSidetone(std::move(sound));
  }
}

TEST_F(SidetoneTest, LaterStartsKeepTheOneEngineAndItsSound) {
  const std::optional<ToneImage> image = MakeToneImage(48000, 1000);
  ASSERT_TRUE(image);
  SidetoneHandle sound = StartSidetone(*image);
  ASSERT_TRUE(sound);
  std::vector<float> s = Render(4800);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(EnsureSoundSystem());
  // A second engine would have lost the playing sound or restarted it.
  const std::vector<float> after = Render(4800);
  s.insert(s.end(), after.begin(), after.end());
  StopSidetone(std::move(sound));
  EXPECT_NEAR(RisingZeroCrossings(after), 100, 1);
  EXPECT_LE(LargestStep(s), kAmplitude * 2.0 * std::sin(std::numbers::pi / 48) * 1.02 + 1e-4);
}

TEST_F(SidetoneTest, ImagesThatAreNoPcmWaveMakeNoSound) {
  std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  ToneImage notRiff = *image;
  notRiff.bytes[0] = 'X';
  ToneImage floatFormat = *image;
  floatFormat.bytes[20] = 3;
  ToneImage truncated;
  truncated.bytes.assign(image->bytes.begin(), image->bytes.begin() + 30);
  for (const ToneImage& bad : {notRiff, floatFormat, truncated, ToneImage{}}) {
    EXPECT_FALSE(StartSidetone(bad));
  }
  EXPECT_EQ(Peak(Render(4800)), 0.0f);
}

// The image's own samples as the engine's floats.
std::vector<float> ImageSamples(const ToneImage& image) {
  std::vector<float> samples;
  for (std::size_t i = 44; i + 2 < image.bytes.size(); i += 3) {
    const std::int32_t v = static_cast<std::int32_t>((std::uint32_t{image.bytes[i + 2]} << 24) |
                                                     (std::uint32_t{image.bytes[i + 1]} << 16) |
                                                     (std::uint32_t{image.bytes[i]} << 8)) >>
                           8;
    samples.push_back(static_cast<float>(v / 8388608.0));
  }
  return samples;
}

TEST_F(SidetoneTest, EdgesFallOnTheFramesAskedForWhereverTheyAreInAChunk) {
  // Two elements with a gap, rendered in 480-frame chunks like a device's
  // periods: each tone sounds from its start frame, beginning with the image's
  // first sample, to the frame before its stop frame, and nothing else sounds.
  constexpr std::uint64_t kChunk = 480;
  struct Case {
    std::uint64_t startOffset;  // of the first tone, in its chunk
    std::uint64_t length;       // of both tones
    std::uint64_t gap;
  };
  const Case cases[] = {
      {0, 480, 480},   // on the chunk edges
      {1, 479, 1},     // one frame in, and a one-frame gap
      {479, 2, 17},    // the last frame of a chunk into the next
      {137, 100, 60},  // a tone and a gap shorter than a chunk, inside one
      {400, 160, 77},  // shorter than a chunk, across its edge
      {250, 1234, 3000},
  };
  const std::optional<ToneImage> image = MakeToneImage(48000, 700);
  ASSERT_TRUE(image);
  const std::vector<float> period = ImageSamples(*image);
  ASSERT_FALSE(period.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startOffset);
    Render(kChunk - SidetoneFramesRendered() % kChunk);  // to a chunk edge
    const std::uint64_t origin = SidetoneFramesRendered();
    const std::uint64_t first = origin + kChunk + c.startOffset;
    const std::uint64_t second = first + c.length + c.gap;
    SidetoneHandle a = StartSidetoneAt(*image, first);
    ASSERT_TRUE(a);
    StopSidetoneAt(std::move(a), first + c.length);
    SidetoneHandle b = StartSidetoneAt(*image, second);
    ASSERT_TRUE(b);
    StopSidetoneAt(std::move(b), second + c.length);
    const std::uint64_t span = second + c.length + kChunk - origin;
    const std::vector<float> s = Render((span + kChunk - 1) / kChunk * kChunk);
    std::uint64_t wrong = 0;
    std::uint64_t firstWrong = 0;
    for (std::uint64_t i = 0; i < s.size(); ++i) {
      const std::uint64_t frame = origin + i;
      float want = 0.0f;
      for (std::uint64_t from : {first, second})
        if (frame >= from && frame < from + c.length) want = period[(frame - from) % period.size()];
      if (std::fabs(s[i] - want) > 1e-5f && wrong++ == 0) firstWrong = frame;
    }
    EXPECT_EQ(wrong, 0u) << "first at frame " << firstWrong << ", first tone at " << first;
  }
}

TEST_F(SidetoneTest, AStartBeforeThePreviousStopWaitsForIt) {
  // Never two tones at once: a start placed too early begins where the last
  // tone ended.
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  const std::uint64_t origin = SidetoneFramesRendered();
  SidetoneHandle a = StartSidetoneAt(*image, origin + 100);
  StopSidetoneAt(std::move(a), origin + 300);
  SidetoneHandle b = StartSidetoneAt(*image, origin + 200);
  StopSidetoneAt(std::move(b), origin + 400);
  const std::vector<float> s = Render(480);
  const float amplitude = Peak(std::vector<float>(s.begin() + 100, s.begin() + 400));
  EXPECT_NEAR(amplitude, kAmplitude, 0.01);
  EXPECT_LE(Peak(std::vector<float>(s.begin() + 100, s.begin() + 400)), kAmplitude * 1.01);
  // The second tone starts at its first sample, at frame 300.
  EXPECT_EQ(s[300], 0.0f);
  EXPECT_GT(s[301], 0.0f);
  EXPECT_EQ(Peak(std::vector<float>(s.begin() + 400, s.end())), 0.0f);
}

TEST(SidetoneEdgeTest, AnEdgeSoundsOnTheScheduleUpTo6MsBeforeItIsKeyed) {
  constexpr std::int64_t kMs = 1'000'000;
  constexpr std::int64_t kNow = 10'000 * kMs;
  struct Case {
    const char* what;
    std::optional<std::int64_t> timeline;
    std::int64_t sounds;
  };
  const Case cases[] = {
      {"on time", kNow, kNow},
      {"woken late", kNow - kMs / 2, kNow - kMs / 2},
      {"after a character's labels", kNow - 6 * kMs, kNow - 6 * kMs},
      {"after a stall", kNow - 40 * kMs, kNow - 6 * kMs},
      {"first of a run", kNow - 2'000 * kMs, kNow},
      {"no wait yet", std::nullopt, kNow},
      {"a timeline ahead (another clock)", kNow + kMs, kNow},
  };
  for (const Case& c : cases) EXPECT_EQ(EdgeInstantNs(kNow, c.timeline), c.sounds) << c.what;
}

}  // namespace
}  // namespace output
