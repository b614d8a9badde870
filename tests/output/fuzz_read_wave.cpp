// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the tone image's WAV reader with arbitrary bytes. Besides
// not reading outside the image, what it reports must hold in the image: the
// sample bytes lie inside it right behind a "data" chunk header, the format
// is integer PCM, and a chunk that claims more than there is keeps what is
// there. The first bytes also pick a tone whose own image must read back as
// 24-bit mono at 48000 Hz with every sample byte found.
#include "output/tone_image.h"
#include "output/wave.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> image(data, data + size);
  if (const std::optional<output::WavePcm> pcm = output::ReadWave(image)) {
    Check(size >= 36 && std::memcmp(data, "RIFF", 4) == 0 &&
          std::memcmp(data + 12, "fmt ", 4) == 0);
    Check(pcm->channels > 0 && pcm->sampleRate > 0);
    Check(pcm->bitsPerSample == 8 || pcm->bitsPerSample == 16 || pcm->bitsPerSample == 24 ||
          pcm->bitsPerSample == 32);
    Check(pcm->offset >= 8 && pcm->offset <= size && pcm->bytes <= size - pcm->offset);
    Check(std::memcmp(data + pcm->offset - 8, "data", 4) == 0);
    const std::uint32_t claimed = Little(image, pcm->offset - 4);
    Check(pcm->bytes == std::min<std::uint64_t>(claimed, size - pcm->offset));
  }

  if (size >= 1) {
    // -200 Hz to 10000 Hz: silent images, the audible range and beyond.
    const std::int64_t hz = std::int64_t{data[0]} * 40 - 200;
    if (const std::optional<output::ToneImage> tone = output::MakeToneImage(48000, hz)) {
      const std::optional<output::WavePcm> own = output::ReadWave(tone->bytes);
      Check(own && own->channels == 1 && own->sampleRate == 48000 && own->bitsPerSample == 24);
      Check(own->offset == 44 && own->bytes == tone->bytes.size() - 44 && own->bytes % 3 == 0);
    }
  }
  return 0;
}
