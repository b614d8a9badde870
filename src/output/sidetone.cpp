// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone's public operations and where a key edge sounds: at the
// frame of its instant on the device's clock, a fixed latency later.

#include "output/sidetone.h"

#include "output/sidetone_internal.h"
#include "output/wait.h"
#include "output/wave.h"

#include "platform/beep.h"
#include "platform/clock.h"

#include <algorithm>
#include <new>
#include <optional>

namespace output {

using namespace sidetone;

namespace {

// How far a key edge's sound may come before the moment it is keyed, so that
// it keeps to the run's schedule.
constexpr std::int64_t kOnTimeNs = 6'000'000;

using platform::MonotonicNs;

// The engine frame for a key edge at this instant. The device's clock says
// which frame it takes at that instant; one period later a callback may have
// made it already, the fixed latency later none has, so every edge keeps the
// same delay.
std::uint64_t EdgeFrame(const SoundSystem& sys, std::int64_t instantNs) {
  const EngineClock& clock = sys.clock;
  if (!sys.hasDevice) return clock.delivered.load(std::memory_order_acquire);
  const std::int64_t ns =
      instantNs + sys.latencyNs - clock.offsetNs.load(std::memory_order_relaxed);
  const std::uint64_t frame =
      ns <= 0 ? 0 : static_cast<std::uint64_t>(ns / 1000 * kSidetoneRate / 1'000'000);
  // An edge placed from a late instant may fall on frames made already, or
  // being made by a read under way: it then sounds at the first frame to come.
  // A past edge alone would sound there too; the clamp is for the read under
  // way, where the gate counts from the read's start and a sound joined in a
  // later chunk of it would otherwise start late and short.
  const std::uint64_t made = std::max(clock.rendered.load(std::memory_order_acquire),
                                      clock.readStart.load(std::memory_order_acquire) +
                                          clock.mostRead.load(std::memory_order_relaxed));
  return std::max(frame, made);
}

std::int64_t EdgeInstant(std::int64_t now) {
  return EdgeInstantNs(now, TimelineNs());
}

ma_format FormatForBits(std::uint32_t bits) {
  switch (bits) {
    case 8:
      return ma_format_u8;
    case 16:
      return ma_format_s16;
    case 24:
      return ma_format_s24;
    default:
      return ma_format_s32;
  }
}

}  // namespace

namespace sidetone {

SoundSystem& System() {
  // Never destroyed: the engine goes in ShutdownSoundSystem, and a handle
  // released during static destruction must still find the set.
  static SoundSystem* system = new SoundSystem;
  return *system;
}

}  // namespace sidetone

std::int64_t EdgeInstantNs(std::int64_t nowNs, std::optional<std::int64_t> timelineNs) {
  if (!timelineNs || *timelineNs > nowNs || nowNs - *timelineNs > kTimelineWindowNs) return nowNs;
  return std::max(*timelineNs, nowNs - kOnTimeNs);
}

void SidetoneSoundDeleter::operator()(SidetoneSound* sound) const {
  if (sound != nullptr) Release(sound);
}

void UseSoundSystemWithoutDevice() {
  if (!System().attempted) System().withoutDevice = true;
}

void UseNullSoundDevice() {
  if (!System().attempted) System().nullDevice = true;
}

bool EnsureSoundSystem() {
  SoundSystem& sys = System();
  if (sys.resting) {
    sys.resting = false;
    sys.started = StartDeviceAgain(sys);
  }
  if (!sys.attempted) {
    sys.attempted = true;
    platform::QuietAudioLibraries();
    if (sys.withoutDevice) {
      ma_engine_config config = ma_engine_config_init();
      config.noDevice = MA_TRUE;
      config.channels = 1;
      config.sampleRate = kSidetoneRate;
      sys.started = ma_engine_init(&config, &sys.engine) == MA_SUCCESS;
    } else {
      sys.started = StartSomeDevice(sys);
    }
  }
  if (sys.started) NoteSoundUse();
  return sys.started;
}

std::uint64_t RenderSidetone(float* frames, std::uint64_t frameCount, std::uint32_t* channels) {
  SoundSystem& sys = System();
  if (channels != nullptr) *channels = 0;
  if (!sys.started || !sys.withoutDevice) return 0;
  if (channels != nullptr) *channels = ma_engine_get_channels(&sys.engine);
  ReadEngine(sys, frames, frameCount);
  return frameCount;
}

std::uint64_t SidetoneFramesRendered() {
  return System().clock.delivered.load(std::memory_order_acquire);
}

SidetoneHandle StartSidetone(const ToneImage& image) {
  const SoundSystem& sys = System();
  // The instant first: making the sound takes a moment of its own.
  return StartSidetoneAt(image, EdgeFrame(sys, EdgeInstant(MonotonicNs())));
}

SidetoneHandle StartSidetoneAt(const ToneImage& image, std::uint64_t frame) {
  SoundSystem& sys = System();
  if (!sys.started) return nullptr;
  ReleasePlayed();
  NoteSoundUse();
  const std::optional<WavePcm> pcm = ReadWave(image.bytes);
  if (!pcm) return nullptr;
  const ma_format format = FormatForBits(pcm->bitsPerSample);

  SidetoneHandle handle(new (std::nothrow) SidetoneSound);
  if (!handle) return nullptr;
  const ma_uint64 frameCount = pcm->bytes / ma_get_bytes_per_frame(format, pcm->channels);
  try {
    handle->frames.assign(image.bytes.begin() + pcm->offset,
                          image.bytes.begin() + pcm->offset + pcm->bytes);
    sys.sounds.insert(handle.get());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (frameCount == 0) return handle;

  ma_audio_buffer_config config = ma_audio_buffer_config_init(format, pcm->channels, frameCount,
                                                              handle->frames.data(), nullptr);
  // Without it miniaudio would take the frames at the device's rate.
  config.sampleRate = pcm->sampleRate;
  if (ma_audio_buffer_init(&config, &handle->buffer) != MA_SUCCESS) return handle;
  sidetone::GatedTone& gate = handle->gate;
  gate.startFrame.store(std::max(frame, sys.lastStop));
  if (!InitGate(gate, &handle->buffer, ma_get_bytes_per_frame(format, pcm->channels))) {
    ma_audio_buffer_uninit(&handle->buffer);
    return handle;
  }
  // No pitching: at the engine's rate the sound then reads its source frame
  // for frame, which the gate counts on.
  if (ma_sound_init_from_data_source(&sys.engine, &gate,
                                     MA_SOUND_FLAG_NO_SPATIALIZATION | MA_SOUND_FLAG_NO_PITCH,
                                     nullptr, &handle->sound) != MA_SUCCESS) {
    ma_data_source_uninit(&gate);
    ma_audio_buffer_uninit(&handle->buffer);
    return handle;
  }
  handle->playing = true;
  ma_sound_set_looping(&handle->sound, MA_TRUE);
  ma_sound_set_volume(&handle->sound, 1.0f);
  ma_sound_set_pan(&handle->sound, 0.0f);
  ma_sound_set_pitch(&handle->sound, 1.0f);
  ma_sound_seek_to_pcm_frame(&handle->sound, 0);
  ma_audio_buffer_seek_to_pcm_frame(&handle->buffer, 0);
  ma_sound_start(&handle->sound);  // a sound that does not start stays silent
  return handle;
}

void StopSidetone(SidetoneHandle sound) {
  const std::int64_t instant = EdgeInstant(MonotonicNs());
  StopSidetoneAt(std::move(sound), EdgeFrame(System(), instant));
}

void StopSidetoneAt(SidetoneHandle sound, std::uint64_t frame) {
  SoundSystem& sys = System();
  if (!sound) return;
  if (!sys.started || !sound->playing) return;  // the handle frees it
  NoteSoundUse();
  const std::uint64_t stop = std::max(frame, sound->gate.startFrame.load());
  sound->gate.stopFrame.store(stop, std::memory_order_release);
  sys.lastStop = stop;
  Retire(sound.release());
}

void ShutdownSoundSystem() {
  SoundSystem& sys = System();
  if (sys.started) StopDevice(sys);
  sys.started = false;  // the engine is gone: later elements do nothing
  sys.resting = false;
  if (sys.hasNullContext) ma_context_uninit(&sys.nullContext);
  sys.hasNullContext = false;
}

}  // namespace output
