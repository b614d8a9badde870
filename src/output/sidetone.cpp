#include "output/sidetone.h"

#include "output/wave.h"

#include "platform/beep.h"

#include <miniaudio.h>

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace output {

struct SidetoneSound {
  std::vector<std::uint8_t> frames;  // the sound's own copy: the image may go first
  ma_audio_buffer buffer{};
  ma_sound sound{};
  // A tone image without samples cannot become a miniaudio buffer (zero frames
  // are refused); it is a silent sound that still keys its element.
  bool playing = false;
};

namespace {

constexpr ma_uint32 kSidetoneRate = 48000;

struct SoundSystem {
  bool attempted = false;
  bool started = false;
  bool withoutDevice = false;
  ma_engine engine{};
  ma_context nullContext{};
  bool hasNullContext = false;
  std::set<SidetoneSound*> sounds;  // every sound alive, for the shutdown
};

SoundSystem& System() {
  // Never destroyed: the engine goes in ShutdownSoundSystem, and a handle
  // released during static destruction must still find the set.
  static SoundSystem* system = new SoundSystem;
  return *system;
}

void TearDown(SidetoneSound& s) {
  if (!s.playing) return;
  ma_sound_stop(&s.sound);
  // Uninitialising detaches the sound from the graph; after it the audio
  // thread no longer reads the buffer, which may then go.
  ma_sound_uninit(&s.sound);
  ma_audio_buffer_uninit(&s.buffer);
  s.playing = false;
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

void SidetoneSoundDeleter::operator()(SidetoneSound* sound) const {
  if (sound == nullptr) return;
  TearDown(*sound);
  System().sounds.erase(sound);
  delete sound;
}

void UseSoundSystemWithoutDevice() {
  if (!System().attempted) System().withoutDevice = true;
}

bool EnsureSoundSystem() {
  SoundSystem& sys = System();
  if (sys.attempted) return sys.started;
  sys.attempted = true;
  platform::QuietAudioLibraries();
  ma_engine_config config = ma_engine_config_init();
  if (sys.withoutDevice) {
    config.noDevice = MA_TRUE;
    config.channels = 1;
    config.sampleRate = kSidetoneRate;
  }
  sys.started = ma_engine_init(&config, &sys.engine) == MA_SUCCESS;
  if (!sys.started && !sys.withoutDevice) {
    // Without a sound card (ALSA present but no device, say) the sidetone plays
    // into miniaudio's null device: the transmitter must still be keyed.
    const ma_backend nullBackend = ma_backend_null;
    if (ma_context_init(&nullBackend, 1, nullptr, &sys.nullContext) == MA_SUCCESS) {
      config.pContext = &sys.nullContext;
      sys.started = ma_engine_init(&config, &sys.engine) == MA_SUCCESS;
      sys.hasNullContext = sys.started;
      if (!sys.started) ma_context_uninit(&sys.nullContext);
    }
  }
  return sys.started;
}

std::uint64_t RenderSidetone(float* frames, std::uint64_t frameCount, std::uint32_t* channels) {
  SoundSystem& sys = System();
  if (channels != nullptr) *channels = 0;
  if (!sys.started || !sys.withoutDevice) return 0;
  const ma_uint32 count = ma_engine_get_channels(&sys.engine);
  if (channels != nullptr) *channels = count;
  // The engine reads nothing while no sound plays; a device would hear silence.
  ma_uint64 read = 0;
  ma_engine_read_pcm_frames(&sys.engine, frames, frameCount, &read);
  std::fill(frames + read * count, frames + frameCount * count, 0.0f);
  return frameCount;
}

SidetoneHandle StartSidetone(const ToneImage& image) {
  SoundSystem& sys = System();
  if (!sys.started) return nullptr;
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
  if (ma_sound_init_from_data_source(&sys.engine, &handle->buffer, MA_SOUND_FLAG_NO_SPATIALIZATION,
                                     nullptr, &handle->sound) != MA_SUCCESS) {
    ma_audio_buffer_uninit(&handle->buffer);
    return handle;
  }
  handle->playing = true;
  ma_sound_set_looping(&handle->sound, MA_TRUE);
  ma_sound_set_volume(&handle->sound, 1.0f);
  ma_sound_set_pan(&handle->sound, 0.0f);
  ma_sound_set_pitch(&handle->sound, 1.0f);
  ma_sound_seek_to_pcm_frame(&handle->sound, 0);
  ma_sound_start(&handle->sound);  // a sound that does not start stays silent
  return handle;
}

void StopSidetone(SidetoneHandle sound) {
  sound.reset();
}

void ShutdownSoundSystem() {
  SoundSystem& sys = System();
  if (!sys.started) return;
  for (SidetoneSound* sound : sys.sounds) TearDown(*sound);
  ma_engine_uninit(&sys.engine);
  sys.started = false;  // the engine is gone: later elements do nothing
  if (sys.hasNullContext) ma_context_uninit(&sys.nullContext);
  sys.hasNullContext = false;
}

}  // namespace output
