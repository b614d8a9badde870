// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a tone image back: the PCM data chunk of a RIFF/WAVE byte image.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace output {

struct WavePcm {
  std::uint32_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t bitsPerSample = 0;  // 8, 16, 24 or 32: integer PCM only
  std::size_t offset = 0;           // where the samples start in the image
  std::size_t bytes = 0;            // how many sample bytes the image really holds
};

// The image's integer PCM data chunk; none for anything else.
std::optional<WavePcm> ReadWave(const std::vector<std::uint8_t>& image);

}  // namespace output
