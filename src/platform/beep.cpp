#include "platform/beep.h"

#include "platform/stop.h"

#include <miniaudio.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>

namespace platform {
namespace {

constexpr ma_uint32 kBeepRate = 48000;
constexpr double kBeepAmplitude = 0.5;
constexpr double kRampFrames = kBeepRate / 200;  // 5 ms in and out, against clicks
// How long past its length a tone may take to reach the output before we give up on it.
constexpr std::int64_t kDrainMarginMs = 500;

struct Tone {
  double step = 0.0;  // phase per frame
  double phase = 0.0;
  std::uint64_t frames = 0;
  std::atomic<std::uint64_t> played{
      0};  // frames handed to the device, the silence after the tone too
};

void FillTone(ma_device* device, void* output, const void*, ma_uint32 frameCount) {
  auto* tone = static_cast<Tone*>(device->pUserData);
  auto* out = static_cast<float*>(output);
  std::uint64_t at = tone->played.load(std::memory_order_relaxed);
  for (ma_uint32 i = 0; i < frameCount; ++i, ++at) {
    if (at >= tone->frames) {
      out[i] = 0.0f;
      continue;
    }
    const double ramp = std::min({1.0, (at + 1) / kRampFrames, (tone->frames - at) / kRampFrames});
    out[i] = static_cast<float>(kBeepAmplitude * ramp * std::sin(tone->phase));
    tone->phase = std::fmod(tone->phase + tone->step, 2.0 * std::numbers::pi);
  }
  tone->played.store(at, std::memory_order_release);
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1'000'000;
}

void SleepMs(std::int64_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
  nanosleep(&ts, nullptr);
}

// False when there is no audio output to play on.
bool PlayTone(ma_context& context, const Beep& beep) {
  Tone tone;
  tone.step = 2.0 * std::numbers::pi * beep.hz / kBeepRate;
  tone.frames = static_cast<std::uint64_t>(beep.ms) * kBeepRate / 1000;
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  config.playback.format = ma_format_f32;
  config.playback.channels = 1;
  config.sampleRate = kBeepRate;
  config.dataCallback = FillTone;
  config.pUserData = &tone;
  ma_device device;
  if (ma_device_init(&context, &config, &device) != MA_SUCCESS) return false;
  if (ma_device_start(&device) != MA_SUCCESS) {
    ma_device_uninit(&device);
    return false;
  }
  // The tone has been heard once the device asked for a whole buffer of the
  // silence behind it; closing the device earlier cuts off its end.
  const std::uint64_t buffered =
      static_cast<std::uint64_t>(device.playback.internalPeriodSizeInFrames) *
      device.playback.internalPeriods * kBeepRate /
      std::max<ma_uint32>(device.playback.internalSampleRate, 1);
  const std::int64_t giveUp = NowMs() + beep.ms + kDrainMarginMs;
  SleepMs(beep.ms);
  // A stop signal cuts the drain short; the program's next wait acts on it.
  while (tone.played.load(std::memory_order_acquire) < tone.frames + buffered && NowMs() < giveUp &&
         !StopRequested()) {
    SleepMs(2);
  }
  ma_device_uninit(&device);
  return true;
}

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

void PlayBeeps(std::initializer_list<Beep> tones) {
  QuietAudioLibraries();
  ma_context context;
  if (ma_context_init(nullptr, 0, nullptr, &context) != MA_SUCCESS) return;
  // miniaudio's null device plays into nothing in real time: no output, no wait.
  if (context.backend != ma_backend_null) {
    for (const Beep& beep : tones) {
      if (beep.hz <= 0 || beep.ms <= 0) continue;
      if (!PlayTone(context, beep)) break;
    }
  }
  ma_context_uninit(&context);
}

}  // namespace platform
