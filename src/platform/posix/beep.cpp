// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/beep.h"

#include <miniaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <vector>

namespace platform {
namespace {

constexpr ma_uint32 kBeepRate = 48000;
constexpr double kBeepAmplitude = 0.5;
constexpr double kRampFrames = kBeepRate / 200;  // 5 ms in and out, against clicks

struct Segment {
  double step = 0.0;  // phase per frame
  std::uint64_t frames = 0;
};

// The tones still to sound and where in them the device is. The audio thread
// reads it, the program's thread replaces it.
struct BeepQueue {
  std::mutex mutex;
  std::vector<Segment> segments;
  std::size_t index = 0;
  std::uint64_t at = 0;  // frames of segments[index] done
  double phase = 0.0;
};

std::vector<Segment> SegmentsOf(std::initializer_list<Beep> tones) {
  std::vector<Segment> segments;
  for (const Beep& beep : tones) {
    if (beep.hz <= 0 || beep.ms <= 0) continue;
    segments.push_back({2.0 * std::numbers::pi * beep.hz / kBeepRate,
                        static_cast<std::uint64_t>(beep.ms) * kBeepRate / 1000});
  }
  return segments;
}

std::uint64_t TotalFrames(const std::vector<Segment>& segments) {
  std::uint64_t frames = 0;
  for (const Segment& segment : segments) frames += segment.frames;
  return frames;
}

// Each tone ramps in and out on its own; silence once they are done.
void FillFrames(BeepQueue& queue, float* out, ma_uint32 frameCount) {
  for (ma_uint32 i = 0; i < frameCount; ++i) {
    if (queue.index >= queue.segments.size()) {
      out[i] = 0.0f;
      continue;
    }
    const Segment& segment = queue.segments[queue.index];
    const double ramp =
        std::min({1.0, (queue.at + 1) / kRampFrames, (segment.frames - queue.at) / kRampFrames});
    out[i] = static_cast<float>(kBeepAmplitude * ramp * std::sin(queue.phase));
    queue.phase = std::fmod(queue.phase + segment.step, 2.0 * std::numbers::pi);
    if (++queue.at == segment.frames) {
      ++queue.index;
      queue.at = 0;
      queue.phase = 0.0;
    }
  }
}

void FillBeeps(ma_device* device, void* output, const void*, ma_uint32 frameCount) {
  auto* queue = static_cast<BeepQueue*>(device->pUserData);
  auto* out = static_cast<float*>(output);
  std::unique_lock lock(queue->mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    // Being replaced this very moment: a few ms of silence.
    std::fill(out, out + frameCount, 0.0f);
    return;
  }
  FillFrames(*queue, out, frameCount);
}

// The running device and what it plays. Made at a beep and freed when the
// beeps rest; one still open at the end is never freed: the audio thread may
// still read it while the process ends.
struct BeepOutput {
  ma_context context;
  ma_device device;
  BeepQueue queue;
};

// None when there is no audio output; the answer of the first try stands.
BeepOutput* OpenBeepOutput() {
  QuietAudioLibraries();
  auto* output = new BeepOutput;
  if (ma_context_init(nullptr, 0, nullptr, &output->context) != MA_SUCCESS) {
    delete output;
    return nullptr;
  }
  // miniaudio's null device plays into nothing: no output.
  if (output->context.backend == ma_backend_null) {
    ma_context_uninit(&output->context);
    delete output;
    return nullptr;
  }
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  config.playback.format = ma_format_f32;
  config.playback.channels = 1;
  config.sampleRate = kBeepRate;
  config.dataCallback = FillBeeps;
  config.pUserData = &output->queue;
  if (ma_device_init(&output->context, &config, &output->device) != MA_SUCCESS) {
    ma_context_uninit(&output->context);
    delete output;
    return nullptr;
  }
  if (ma_device_start(&output->device) != MA_SUCCESS) {
    ma_device_uninit(&output->device);
    ma_context_uninit(&output->context);
    delete output;
    return nullptr;
  }
  return output;
}

// The open device; none before the first beep and while the beeps rest.
BeepOutput* output = nullptr;
bool opened = false;
// The first open found no audio output: that answer stands.
bool withoutOutput = false;

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioLibraries() {
  static const bool quieted = [] {
    // The libraries stay loaded for the program's life, so the handlers stay put.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW)) {
      using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
      using SetAlsaHandler = int (*)(AlsaHandler);
      if (auto set = reinterpret_cast<SetAlsaHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsaMessage);
    }
    for (const char* name : {"libjack.so.0", "libjack.so"}) {
      void* jack = dlopen(name, RTLD_NOW);
      if (!jack) continue;
      using SetJackHandler = void (*)(void (*)(const char*));
      for (const char* setter : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetJackHandler>(dlsym(jack, setter)))
          set([](const char*) {});
      break;
    }
    return true;
  }();
  (void)quieted;
}

int StartBeeps(std::initializer_list<Beep> tones) {
  std::vector<Segment> segments = SegmentsOf(tones);
  const std::uint64_t frames = TotalFrames(segments);
  if (frames == 0) return 0;
  if (output == nullptr && !withoutOutput) {
    output = OpenBeepOutput();
    withoutOutput = output == nullptr && !opened;
    opened = true;
  }
  if (output != nullptr) {
    const std::lock_guard lock(output->queue.mutex);
    output->queue.segments = std::move(segments);
    output->queue.index = 0;
    output->queue.at = 0;
    output->queue.phase = 0.0;
  }
  return static_cast<int>(frames * 1000 / kBeepRate);
}

std::vector<float> BeepSamples(std::initializer_list<Beep> tones) {
  BeepQueue queue;
  queue.segments = SegmentsOf(tones);
  std::vector<float> samples(TotalFrames(queue.segments));
  FillFrames(queue, samples.data(), static_cast<ma_uint32>(samples.size()));
  return samples;
}

void RestBeeps() {
  if (output == nullptr) return;
  // Uninitialising stops the device and waits for its audio thread.
  ma_device_uninit(&output->device);
  ma_context_uninit(&output->context);
  delete output;
  output = nullptr;
}

}  // namespace platform
