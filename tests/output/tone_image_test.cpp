// SPDX-License-Identifier: GPL-3.0-or-later
// The one-period sine image, byte for byte.

#include "output/tone_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace output {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies count bytes from offset at; the caller keeps at + count within the image.
Bytes Slice(const ToneImage& image, std::size_t at, std::size_t count) {
  return Bytes(image.bytes.begin() + at, image.bytes.begin() + at + count);
}

// Reads a little-endian 32-bit header field; the top byte is widened to unsigned before the shift
// into bit 31, and for 800 Hz the field at 4 is 36 + 180 = 216.
std::int32_t Field32(const ToneImage& image, std::size_t at) {
  return static_cast<std::int32_t>(image.bytes[at] | image.bytes[at + 1] << 8 |
                                   image.bytes[at + 2] << 16 |
                                   static_cast<std::uint32_t>(image.bytes[at + 3]) << 24);
}

// Samples follow the 44-byte header as 3-byte little-endian values; raw values of 0x800000 and up
// are negative, so the bytes DA 4B F5 give 16075738 − 16777216 = −701478.
std::int32_t Sample(const ToneImage& image, std::size_t i) {
  const std::size_t at = 44 + 3 * i;
  const std::int32_t raw = image.bytes[at] | image.bytes[at + 1] << 8 | image.bytes[at + 2] << 16;
  return raw >= 0x800000 ? raw - 0x1000000 : raw;
}

TEST(MakeToneImage, EightHundredHertzIsTheKnownImage) {
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  // 48000 / 800 = 60 samples of 3 bytes each after the 44-byte header: 44 + 180 = 224.
  ASSERT_EQ(image->bytes.size(), 224u);
  const Bytes header = {
      0x52, 0x49, 0x46, 0x46, 0xD8, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x80, 0x32,
      0x02, 0x00, 0x03, 0x00, 0x18, 0x00, 0x64, 0x61, 0x74, 0x61, 0xB4, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(Slice(*image, 0, 44), header);
  const Bytes first = {
      0x00, 0x00, 0x00, 0x26, 0xB4, 0x0A, 0x46, 0x4A, 0x15, 0xB0, 0xA4, 0x1F,
      0x59, 0xA6, 0x29, 0x30, 0x33, 0x33, 0x6C, 0x30, 0x3C, 0xD7, 0x84, 0x44,
  };
  EXPECT_EQ(Slice(*image, 44, 24), first);
  const std::int32_t firstValues[] = {0,       701478,  1395270, 2073776,
                                      2729561, 3355440, 3944556, 4490455};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(Sample(*image, i), firstValues[i]) << i;
  // Sample 15 is the peak, 30 the zero, 45 the trough and 59 the last sample of the period.
  EXPECT_EQ(Slice(*image, 44 + 3 * 15, 3), Bytes({0x60, 0x66, 0x66}));
  EXPECT_EQ(Slice(*image, 44 + 3 * 30, 3), Bytes({0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(*image, 44 + 3 * 45, 3), Bytes({0xA0, 0x99, 0x99}));
  EXPECT_EQ(Slice(*image, 44 + 3 * 59, 3), Bytes({0xDA, 0x4B, 0xF5}));
  // The last sample mirrors the second, since one whole period ends a step before returning to
  // zero.
  EXPECT_EQ(Sample(*image, 59), -701478);
}

TEST(MakeToneImage, SizesFollowTheWholePeriodThatFits) {
  const struct {
    std::int64_t hz;
    std::int32_t samples;
  } cases[] = {
      {440, 109}, {500, 96},  {600, 80},      {700, 68},      {800, 60},
      {1000, 48}, {1200, 40}, {48000, 1},     {50000, 0},     {0, 0},
      {-1, 0},    {-800, 0},  {INT64_MIN, 0}, {INT64_MAX, 0}, {1, 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    const std::optional<ToneImage> image = MakeToneImage(48000, c.hz);
    ASSERT_TRUE(image);
    // The data length is not padded to an even size, so 109 samples give 327 bytes.
    const std::int32_t data = 3 * c.samples;
    ASSERT_EQ(image->bytes.size(),
              static_cast<std::size_t>(44 + data));  // no pad byte, even when odd
    EXPECT_EQ(Field32(*image, 4), 36 + data);
    EXPECT_EQ(Field32(*image, 40), data);
    EXPECT_EQ(Slice(*image, 0, 4), Bytes({'R', 'I', 'F', 'F'}));
    EXPECT_EQ(Field32(*image, 24), 48000);
    // The byte rate is 48000 frames of 3 bytes each for one channel.
    EXPECT_EQ(Field32(*image, 28), 144000);
    if (c.samples > 0) {
      EXPECT_EQ(Sample(*image, 0), 0);
    }
    // Only a count divisible by 4 puts the peak, zero and trough on exact samples, as 60 gives 15,
    // 30 and 45.
    if (c.samples % 4 == 0 && c.samples > 0) {
      EXPECT_EQ(Sample(*image, c.samples / 4), 6710880);
      EXPECT_EQ(Sample(*image, c.samples / 2), 0);
      EXPECT_EQ(Sample(*image, 3 * c.samples / 4), -6710880);
    }
  }
}

}  // namespace
}  // namespace output
