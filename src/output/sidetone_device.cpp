// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone's device: the keyer's own callback feeds miniaudio's engine,
// counts the frames it hands over and learns the device's clock from when it
// is called.

#include "output/sidetone_internal.h"

#include "platform/clock.h"

#include <algorithm>

namespace output {
namespace sidetone {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The first callbacks fill the device's buffer at its start: their timing
// says nothing of the clock the device then runs on.
constexpr std::uint64_t kStartCallbacks = 8;
// The device runs this many callbacks (about half a second) before the first
// tone, so the clock is known when its first edge is placed.
constexpr std::uint64_t kWarmUpCallbacks = kStartCallbacks + 32;
constexpr std::int64_t kWarmUpLimitNs = 3 * kNsPerSecond;
// Beyond the one callback that may render ahead, the room an edge needs: the
// callbacks that come a little earlier than the clock's line, and the moment
// between the edge's instant and its placing.
constexpr std::int64_t kLatencyMarginNs = 8'000'000;
// The period asked of a sound server, which is also the stream's queue there.
// miniaudio's 25 ms leaves the queue some 12 ms of slack: a processor of a
// virtual machine that its host stops for 10-30 ms (or a busy desktop's
// server that answers late) then lets it run dry, and the sink plays a hole
// inside a tone. 40 ms rides out 25 ms, for some 40 ms more between a key
// edge and its sound.
constexpr ma_uint32 kServerPeriodMs = 40;

using platform::MonotonicNs;

std::atomic<SidetoneTap> tap{nullptr};

// miniaudio's node graph reads in whole periods of its own and keeps what a
// shorter read left over; it does not say how much, so the count is read from
// its private field, on the audio thread that alone writes it.
static_assert(MA_VERSION_MAJOR == 0 && MA_VERSION_MINOR == 11 && MA_VERSION_REVISION == 22,
              "a new miniaudio: check that ma_node_graph still keeps the frames made ahead of a "
              "read in processingCacheFramesRemaining, counted in engine frames, and that "
              "ma_engine_read_pcm_frames still goes through that cache; then update this check");
std::uint64_t FramesMadeAhead(const ma_engine& engine) {
  return engine.nodeGraph.processingCacheFramesRemaining;
}

}  // namespace

// One engine read, with the frame it starts at made known to the sounds. The
// graph reads in whole device periods and keeps what a short read left over,
// so its new frames begin after that cache.
void ReadEngine(SoundSystem& sys, float* frames, ma_uint64 count) {
  EngineClock& clock = sys.clock;
  const ma_uint64 delivered = clock.delivered.load(std::memory_order_relaxed);
  const std::uint64_t readStart = delivered + FramesMadeAhead(sys.engine);
  clock.readStart.store(readStart, std::memory_order_release);
  clock.reads.fetch_add(1, std::memory_order_release);
  ma_uint64 read = 0;
  ma_engine_read_pcm_frames(&sys.engine, frames, count, &read);
  const ma_uint32 channels = ma_engine_get_channels(&sys.engine);
  // The engine reads nothing while no sound plays; a device would hear silence.
  std::fill(frames + read * channels, frames + count * channels, 0.0f);
  const std::uint64_t rendered = delivered + count + FramesMadeAhead(sys.engine);
  clock.rendered.store(rendered, std::memory_order_release);
  if (rendered - readStart > clock.mostRead.load(std::memory_order_relaxed))
    clock.mostRead.store(rendered - readStart, std::memory_order_relaxed);
  clock.delivered.store(delivered + count, std::memory_order_release);
}

namespace {

void DeviceData(ma_device* device, void* out, const void*, ma_uint32 count) {
  SoundSystem& sys = *static_cast<SoundSystem*>(device->pUserData);
  EngineClock& clock = sys.clock;
  const std::int64_t now = MonotonicNs();
  const std::uint64_t delivered = clock.delivered.load(std::memory_order_relaxed);
  const std::uint64_t n = clock.callbacks.load(std::memory_order_relaxed);
  // The device's thread asks for its own real-time priority, below the
  // keying thread's (sidetone_priority.cpp).
  if (n == 0) NoteAudioThread(sys);
  if (n >= kStartCallbacks) {
    ObserveCallback(clock.device, now, delivered);
    clock.offsetNs.store(DeviceOffsetNs(clock.device), std::memory_order_relaxed);
  }
  clock.callbacks.store(n + 1, std::memory_order_release);
  ReadEngine(sys, static_cast<float*>(out), count);
  if (const SidetoneTap observe = tap.load(std::memory_order_acquire))
    observe(delivered, static_cast<const float*>(out), count, device->playback.channels);
}

}  // namespace

// A device that feeds the engine through ReadEngine, so the sounds know their
// frames; it asks for the tone's rate and miniaudio converts to the device's.
bool StartDevice(SoundSystem& sys, ma_context* context) {
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  config.playback.format = ma_format_f32;
  config.sampleRate = kSidetoneRate;
  if (context != nullptr && context->backend == ma_backend_pulseaudio)
    config.periodSizeInMilliseconds = kServerPeriodMs;
  config.dataCallback = DeviceData;
  config.pUserData = &sys;
  if (ma_device_init(context, &config, &sys.device) != MA_SUCCESS) return false;
  ma_engine_config engineConfig = ma_engine_config_init();
  engineConfig.pDevice = &sys.device;
  engineConfig.noAutoStart = MA_TRUE;
  if (ma_engine_init(&engineConfig, &sys.engine) != MA_SUCCESS) {
    ma_device_uninit(&sys.device);
    return false;
  }
  if (ma_device_start(&sys.device) != MA_SUCCESS) {
    ma_engine_uninit(&sys.engine);
    ma_device_uninit(&sys.device);
    return false;
  }
  sys.hasDevice = true;
  // One callback renders a period ahead of the clock.
  const std::int64_t periodNs = std::int64_t{sys.device.playback.internalPeriodSizeInFrames} *
                                kNsPerSecond /
                                std::max<ma_uint32>(1, sys.device.playback.internalSampleRate);
  sys.latencyNs = periodNs + kLatencyMarginNs;
  // The first tone is placed on a running device and a known clock. The
  // audio thread is raised once it has said who it is, while the warm-up runs.
  const std::int64_t giveUp = MonotonicNs() + kWarmUpLimitNs;
  bool raised = false;
  while (MonotonicNs() < giveUp) {
    const std::uint64_t n = sys.clock.callbacks.load(std::memory_order_acquire);
    if (n > 0 && !raised) {
      RaiseAudioThread(sys);
      raised = true;
    }
    if (n >= kWarmUpCallbacks) break;
    platform::SleepUntilNs(MonotonicNs() + 5'000'000);
  }
  return true;
}

}  // namespace sidetone

void SetSidetoneTap(SidetoneTap observe) {
  sidetone::tap.store(observe, std::memory_order_release);
}

std::int64_t SidetoneDeviceOffsetNs() {
  const sidetone::SoundSystem& sys = sidetone::System();
  return sys.hasDevice ? sys.clock.offsetNs.load(std::memory_order_relaxed) : 0;
}

}  // namespace output
