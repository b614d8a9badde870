// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/tone_image.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace output {
namespace {

constexpr std::int64_t kHeaderBytes = 44;
constexpr std::int64_t kChannels = 1;
constexpr std::int64_t kBitsPerSample = 24;
constexpr std::int64_t kBytesPerSample = (kBitsPerSample + 7) / 8;
constexpr std::int64_t kBlockAlign = kChannels * kBytesPerSample;
constexpr double kAmplitude = 6710880.0;  // 0x666660, a little under 0.8 of full scale
constexpr double kTwoPi = 6.283185307179586;

void PutTag(std::uint8_t* at, const char (&tag)[5]) {
  std::memcpy(at, tag, 4);
}

// Fields are written from 64-bit values; only the low bytes land in the image.
void PutLittle(std::uint8_t* at, std::int64_t value, int width) {
  for (int i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

// Ties to even without relying on the floating-point rounding mode in force.
double RoundHalfEven(double x) {
  double r = std::round(x);
  if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}

}  // namespace

std::optional<ToneImage> MakeToneImage(std::int64_t sampleRate, std::int64_t frequencyHz) {
  // A tone of 0 Hz or below has no period; its image carries no samples, so the
  // element keeps its full timing with a silent sidetone.
  std::int64_t n = frequencyHz > 0 ? sampleRate / frequencyHz : 0;
  if (n < 0) n = 0;
  // The size fields are signed 32-bit.
  if (n > (std::numeric_limits<std::int32_t>::max() - kHeaderBytes) / kBytesPerSample) {
    return std::nullopt;
  }
  const std::int64_t dataBytes = kBytesPerSample * n;

  ToneImage image;
  try {
    image.bytes.assign(static_cast<std::size_t>(kHeaderBytes + dataBytes), 0);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::uint8_t* b = image.bytes.data();

  PutTag(b + 0, "RIFF");
  PutLittle(b + 4, kHeaderBytes - 8 + dataBytes, 4);
  PutTag(b + 8, "WAVE");
  PutTag(b + 12, "fmt ");
  PutLittle(b + 16, 16, 4);
  PutLittle(b + 20, 1, 2);  // integer PCM
  PutLittle(b + 22, kChannels, 2);
  PutLittle(b + 24, sampleRate, 4);
  PutLittle(b + 28, sampleRate * kBlockAlign, 4);
  PutLittle(b + 32, kBlockAlign, 2);
  PutLittle(b + 34, kBitsPerSample, 2);
  PutTag(b + 36, "data");
  PutLittle(b + 40, dataBytes, 4);

  // A running phase, not i * delta: the last bit of some samples depends on it.
  const double delta = n > 0 ? kTwoPi / static_cast<double>(n) : 0.0;
  double phase = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto value = static_cast<std::int64_t>(RoundHalfEven(std::sin(phase) * kAmplitude));
    PutLittle(b + kHeaderBytes + kBytesPerSample * i, value, 3);
    phase += delta;
  }
  return image;
}

}  // namespace output
