// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/wave.h"

#include <algorithm>
#include <cstring>

namespace output {
namespace {

// Reads a RIFF/WAVE byte image back as integer PCM: ReadWave checks the tags at fixed offsets,
// takes the format fields from the fmt chunk's fixed layout through ReadLittle, then walks the
// chunks after fmt until one is tagged data.
std::uint32_t ReadLittle(const std::vector<std::uint8_t>& b, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | b[at + i];
  return value;
}

bool HasTag(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

bool IsIntegerPcmWidth(std::uint32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

std::optional<WavePcm> ReadWave(const std::vector<std::uint8_t>& b) {
  if (!HasTag(b, 0, "RIFF") || !HasTag(b, 12, "fmt ") || b.size() < 36) return std::nullopt;
  WavePcm pcm;
  if (ReadLittle(b, 20, 2) != 1) return std::nullopt;
  pcm.channels = ReadLittle(b, 22, 2);
  pcm.sampleRate = ReadLittle(b, 24, 4);
  pcm.bitsPerSample = ReadLittle(b, 34, 2);
  if (pcm.channels == 0 || pcm.sampleRate == 0 || !IsIntegerPcmWidth(pcm.bitsPerSample)) {
    return std::nullopt;
  }
  // The fmt chunk's body starts at byte 20, so its size field leads to the next chunk. With a
  // 16-byte fmt chunk, at is 36, which is where a tone image's data tag sits.
  std::uint64_t at = 20ull + ReadLittle(b, 16, 4);
  while (at + 8 <= b.size()) {
    const std::uint64_t size = ReadLittle(b, at + 4, 4);
    if (HasTag(b, at, "data")) {
      pcm.offset = at + 8;
      // A chunk that claims more than the image holds keeps what is there.
      pcm.bytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, b.size() - pcm.offset));
      return pcm;
    }
    at += 8 + size;
  }
  return std::nullopt;
}

}  // namespace output
