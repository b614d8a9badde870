// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One period of a sine as an in-memory WAV image: 24-bit mono PCM.

#include <cstdint>
#include <optional>
#include <vector>

namespace output {

struct ToneImage {
  std::vector<std::uint8_t> bytes;  // 44-byte RIFF/WAVE header, then 3 bytes a sample
};

// None only when the memory cannot be had. A frequency of 0 or below, like one
// above the sample rate, gives the header-only image: the element keeps its
// timing with a silent sidetone.
std::optional<ToneImage> MakeToneImage(std::int64_t sampleRate, std::int64_t frequencyHz);

}  // namespace output
