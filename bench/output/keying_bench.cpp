// SPDX-License-Identifier: GPL-3.0-or-later
// Key-line timing over a pseudo-terminal: 200 elements of PARIS at 50 ms a dot,
// keyed as the keyer keys them, each byte timestamped by a reader thread.
//
//   keying_bench [--no-device]
//
// --no-device runs the sound system without an audio device (the offline
// engine); otherwise it is miniaudio's default engine, on whatever output the
// machine has (its null device when there is none).

#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"
#include "platform/text.h"
#include "support/pty_board.h"

#include <miniaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each gap constant is added on top of the ones before it, so a character ends with 50 + 150 = 200
// ms of silence and a word with 50 + 150 + 350 = 550 ms.
constexpr std::int64_t kDotMs = 50;
constexpr std::int64_t kDashMs = 3 * kDotMs;
constexpr std::int64_t kElementGapMs = kDotMs;
constexpr std::int64_t kCharacterGapMs = 3 * kDotMs;  // after the element gap
constexpr std::int64_t kWordGapMs = 7 * kDotMs;       // after the character gap
constexpr int kElements = 200;
// The five characters are walked in order, and the word's end is found by comparing a character's
// pointer with kWord[4], not by its text.
const char* const kWord[] = {".--.", ".-", ".-.", "..", "..."};  // P A R I S

struct Element {
  std::int64_t downMs = 0;
  bool endsCharacter = false;
  bool endsWord = false;
  // Silence keyed after this element; for example, the last dot of S has endsCharacter and
  // endsWord set and gives 550 ms.
  std::int64_t TrailingMs() const {
    return kElementGapMs + (endsCharacter ? kCharacterGapMs : 0) + (endsWord ? kWordGapMs : 0);
  }
};

// Repeats PARIS until kElements is reached: a word has 4 + 2 + 3 + 2 + 3 = 14 elements, so 200 is
// 14 whole words plus the four elements of a fifteenth P, whose last dot ends a character but not
// a word.
std::vector<Element> Pattern() {
  std::vector<Element> elements;
  while (static_cast<int>(elements.size()) < kElements) {
    for (const char* character : kWord) {
      for (const char* e = character; *e != 0; ++e) {
        // e[1] == 0 marks the last element of a character, which sets endsCharacter.
        const bool last = e[1] == 0;
        elements.push_back({*e == '.' ? kDotMs : kDashMs, last, last && character == kWord[4]});
        if (static_cast<int>(elements.size()) == kElements) return elements;
      }
    }
  }
  return elements;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

// Only reports what miniaudio would play on: it builds its own context and tries the default
// playback device, then releases both; the keyer's engine is started separately in main.
void ReportAudioOutput(bool withoutDevice) {
  if (withoutDevice) {
    std::printf("sound system: miniaudio engine without a device (offline)\n");
    return;
  }
  ma_context context;
  if (ma_context_init(nullptr, 0, nullptr, &context) != MA_SUCCESS) {
    std::printf("sound system: no miniaudio context\n");
    return;
  }
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  ma_device device;
  const bool playable = ma_device_init(&context, &config, &device) == MA_SUCCESS;
  if (playable) ma_device_uninit(&device);
  std::printf("sound system: miniaudio default engine; default backend %s%s\n",
              ma_get_backend_name(context.backend),
              playable ? "" : " has no playback device, so the engine runs on the null backend");
  ma_context_uninit(&context);
}

}  // namespace

int main(int argc, char** argv) {
  const bool withoutDevice = argc > 1 && std::strcmp(argv[1], "--no-device") == 0;
  ReportAudioOutput(withoutDevice);
  // Must come before EnsureSoundSystem so the engine that starts is the one without a device.
  if (withoutDevice) output::UseSoundSystemWithoutDevice();
  if (!output::EnsureSoundSystem()) {
    std::printf("the sound system did not start\n");
    return 1;
  }
  // The board's reader thread timestamps every byte written to the slave side, and those stamps
  // give the key-line times below.
  PtyBoard board;
  if (!board.ok()) {
    std::printf("no pseudo-terminal\n");
    return 1;
  }
  const std::u16string port = platform::FromUtf8(board.slavePath());
  const std::vector<Element> elements = Pattern();

  // How long the sound steps take: they sit between a deadline and a key code.
  std::vector<double> startMs;
  std::vector<double> stopMs;
  // Zero means it has not been set yet; it is set once, after the first key-down code is sent.
  std::int64_t runStart = 0;  // just after the first key-down code, where the timeline begins
  for (const Element& e : elements) {
    const std::optional<output::ToneImage> image = output::MakeToneImage(48000, 800);
    if (!image) return 1;
    const std::int64_t beforeStart = MonotonicNs();
    // If the sidetone does not start, no codes go out for this element but its gaps are still
    // waited, so the byte check below then fails.
    if (output::SidetoneHandle sound = output::StartSidetone(*image)) {
      startMs.push_back((MonotonicNs() - beforeStart) / 1e6);
      output::SendKeyCode(port, output::kKeyDownCode);
      if (runStart == 0) runStart = MonotonicNs();
      output::WaitKeyDownMs(e.downMs);
      const std::int64_t beforeStop = MonotonicNs();
      // The stop runs between the end of the key-down wait and the key-up code, so its cost adds
      // to the measured key-down length; stopMs records that cost.
      output::StopSidetone(std::move(sound));
      stopMs.push_back((MonotonicNs() - beforeStop) / 1e6);
      output::SendKeyCode(port, output::kKeyUpCode);
    }
    output::WaitMs(kElementGapMs);
    if (e.endsCharacter) output::WaitMs(kCharacterGapMs);
    if (e.endsWord) output::WaitMs(kWordGapMs);
  }
  const std::int64_t runEnd = MonotonicNs();
  // Asks for two codes per element, 400 here, before the stamped bytes are read.
  const std::string text = board.TextAfter(2 * elements.size());
  const std::vector<StampedByte> bytes = board.Bytes();

  std::string expected;
  // One key-down then one key-up per element, so each element should show as "10".
  for (std::size_t i = 0; i < elements.size(); ++i) expected += "10";
  if (text != expected) {
    std::printf("byte stream differs: %zu bytes, expected %zu\n", text.size(), expected.size());
    return 1;
  }

  std::vector<double> errors;
  std::vector<double> absErrors;
  std::int64_t nominalKeyLineMs = 0;
  std::int64_t nominalRunMs = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Byte 2i is element i's key-down and byte 2i + 1 its key-up, both stamped by the reader.
    const double downMs = (bytes[2 * i + 1].ns - bytes[2 * i].ns) / 1e6;
    errors.push_back(downMs - elements[i].downMs);
    absErrors.push_back(std::fabs(errors.back()));
    nominalRunMs += elements[i].downMs + elements[i].TrailingMs();
  }
  // The key line ends at the last key-up, so the last element's trailing silence is removed: with
  // 200 elements that is a dot ending P, 50 + 150 = 200 ms.
  nominalKeyLineMs = nominalRunMs - elements.back().TrailingMs();
  const double keyLineMs = (bytes.back().ns - bytes.front().ns) / 1e6;
  // Measured on the keyer's own clock from just after the first key-down code, so it includes the
  // last trailing gap, unlike keyLineMs.
  const double runMs = (runEnd - runStart) / 1e6;

  std::printf("elements: %zu (PARIS, %lld ms dot), bytes %zu\n", elements.size(),
              static_cast<long long>(kDotMs), bytes.size());
  std::printf("key-down error (ms): median %+.3f, median |e| %.3f, p99 |e| %.3f, max |e| %.3f\n",
              Percentile(errors, 0.5), Percentile(absErrors, 0.5), Percentile(absErrors, 0.99),
              Percentile(absErrors, 1.0));
  std::printf("StartSidetone (ms): median %.3f, max %.3f; StopSidetone: median %.3f, max %.3f\n",
              Percentile(startMs, 0.5), Percentile(startMs, 1.0), Percentile(stopMs, 0.5),
              Percentile(stopMs, 1.0));
  std::printf(
      "key line first down to last up (reader): %.3f ms, nominal %lld ms, error %+.3f ms (%+.4f "
      "%%)\n",
      keyLineMs, static_cast<long long>(nominalKeyLineMs), keyLineMs - nominalKeyLineMs,
      100.0 * (keyLineMs - nominalKeyLineMs) / nominalKeyLineMs);
  std::printf(
      "first down code to end of run (keyer's clock): %.3f ms, nominal %lld ms, error %+.3f ms "
      "(%+.4f %%)\n",
      runMs, static_cast<long long>(nominalRunMs), runMs - nominalRunMs,
      100.0 * (runMs - nominalRunMs) / nominalRunMs);
  // The port is released before the sound system is shut down.
  output::DropKeyingPort();
  output::ShutdownSoundSystem();
  return 0;
}
