#include "output/sidetone.h"

#include "output/device_clock.h"
#include "output/wait.h"
#include "output/wave.h"

#include "platform/beep.h"
#include "platform/clock.h"

#include <miniaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <vector>

namespace output {

namespace {

constexpr ma_uint32 kSidetoneRate = 48000;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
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
// How far a key edge's sound may come before the moment it is keyed, so that
// it keeps to the run's schedule.
constexpr std::int64_t kOnTimeNs = 6'000'000;
// Stopped sounds kept for their last frames when the device stops calling.
constexpr std::size_t kMostRetired = 8;

using platform::MonotonicNs;

// A data source over the looped image that is silent outside [start, stop):
// miniaudio applies a sound's own start and stop times to whole reads, so the
// edges are cut here, at the frame. Its reads are one to one with engine
// frames (same rate, no pitching); each engine read tells it where it stands.
struct GatedTone {
  ma_data_source_base base{};  // first: miniaudio sees the struct as a data source
  ma_audio_buffer* tone = nullptr;
  std::uint32_t bytesPerFrame = 0;
  std::atomic<std::uint64_t> startFrame{kNever};
  std::atomic<std::uint64_t> stopFrame{kNever};
  // The audio thread's own: the engine frame of the next frame read.
  std::uint64_t position = 0;
  std::uint64_t readSeen = 0;
};

}  // namespace

struct SidetoneSound {
  std::vector<std::uint8_t> frames;  // the sound's own copy: the image may go first
  ma_audio_buffer buffer{};
  GatedTone gate;
  ma_sound sound{};
  // A tone image without samples cannot become a miniaudio buffer (zero frames
  // are refused); it is a silent sound that still keys its element.
  bool playing = false;
};

namespace {

// Where the engine stands, kept by whoever reads it (the device's audio thread,
// or RenderSidetone) and read by the sounds and the keyer.
struct EngineClock {
  std::atomic<std::uint64_t> reads{0};
  std::atomic<std::uint64_t> readStart{0};  // the first frame the current read makes
  std::atomic<std::uint64_t> delivered{0};  // frames handed to the device
  std::atomic<std::uint64_t> rendered{0};   // frames the engine has made, its cache too
  std::atomic<std::uint64_t> mostRead{0};   // the most frames one read has made
  // The monotonic instant of engine frame 0 (DeviceOffsetNs of the device).
  std::atomic<std::int64_t> offsetNs{0};
  std::atomic<std::uint64_t> callbacks{0};
  DeviceClock device;  // the audio thread's own
};

struct SoundSystem {
  bool attempted = false;
  bool started = false;
  bool withoutDevice = false;
  bool nullDevice = false;
  ma_engine engine{};
  ma_device device{};
  bool hasDevice = false;
  ma_context nullContext{};
  bool hasNullContext = false;
  std::int64_t latencyNs = 0;
  EngineClock clock;
  std::uint64_t lastStop = 0;          // no tone starts before the previous one ends
  std::set<SidetoneSound*> sounds;     // every sound alive, for the shutdown
  std::deque<SidetoneSound*> retired;  // stopped, their stop frame maybe not yet played
};

std::atomic<SidetoneTap> tap{nullptr};

SoundSystem& System() {
  // Never destroyed: the engine goes in ShutdownSoundSystem, and a handle
  // released during static destruction must still find the set.
  static SoundSystem* system = new SoundSystem;
  return *system;
}

ma_result GateRead(ma_data_source* source, void* out, ma_uint64 count, ma_uint64* read) {
  GatedTone& g = *static_cast<GatedTone*>(source);
  const EngineClock& clock = System().clock;
  const std::uint64_t reads = clock.reads.load(std::memory_order_acquire);
  if (reads != g.readSeen) {
    // The first read of a sound started in the middle of an engine read
    // believes itself earlier than it is; its start is far enough ahead that
    // this stays silence, and the next engine read puts it right.
    g.readSeen = reads;
    g.position = clock.readStart.load(std::memory_order_relaxed);
  }
  const std::uint64_t start = g.startFrame.load(std::memory_order_acquire);
  const std::uint64_t stop = g.stopFrame.load(std::memory_order_acquire);
  auto* bytes = static_cast<std::uint8_t*>(out);
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t frame = g.position + done;
    std::uint64_t n = count - done;
    const bool sounding = frame >= start && frame < stop;
    if (frame < start) n = std::min(n, start - frame);
    if (sounding) n = std::min(n, stop - frame);
    if (bytes != nullptr) {
      std::uint8_t* at = bytes + done * g.bytesPerFrame;
      const ma_uint64 got = sounding ? ma_audio_buffer_read_pcm_frames(g.tone, at, n, MA_TRUE) : 0;
      std::memset(at + got * g.bytesPerFrame, 0, (n - got) * g.bytesPerFrame);
    }
    done += n;
  }
  g.position += count;
  if (read != nullptr) *read = count;
  return MA_SUCCESS;
}

ma_result GateSeek(ma_data_source* source, ma_uint64 frame) {
  return ma_audio_buffer_seek_to_pcm_frame(static_cast<GatedTone*>(source)->tone, frame);
}

ma_result GateFormat(ma_data_source* source, ma_format* format, ma_uint32* channels,
                     ma_uint32* rate, ma_channel* map, size_t mapCap) {
  return ma_data_source_get_data_format(static_cast<GatedTone*>(source)->tone, format, channels,
                                        rate, map, mapCap);
}

ma_result GateCursor(ma_data_source* source, ma_uint64* cursor) {
  return ma_audio_buffer_get_cursor_in_pcm_frames(static_cast<GatedTone*>(source)->tone, cursor);
}

ma_result GateLength(ma_data_source*, ma_uint64* length) {
  *length = 0;  // endless: the tone loops until its stop frame, then silence
  return MA_NOT_IMPLEMENTED;
}

ma_result GateLooping(ma_data_source*, ma_bool32) {
  return MA_SUCCESS;  // the image below loops always
}

constexpr ma_data_source_vtable kGateTable = {GateRead,   GateSeek,    GateFormat, GateCursor,
                                              GateLength, GateLooping, 0};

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

void DeviceData(ma_device* device, void* out, const void*, ma_uint32 count) {
  SoundSystem& sys = *static_cast<SoundSystem*>(device->pUserData);
  EngineClock& clock = sys.clock;
  const std::int64_t now = MonotonicNs();
  const std::uint64_t delivered = clock.delivered.load(std::memory_order_relaxed);
  const std::uint64_t n = clock.callbacks.load(std::memory_order_relaxed);
  if (n >= kStartCallbacks) {
    ObserveCallback(clock.device, now, delivered);
    clock.offsetNs.store(DeviceOffsetNs(clock.device), std::memory_order_relaxed);
  }
  clock.callbacks.store(n + 1, std::memory_order_release);
  ReadEngine(sys, static_cast<float*>(out), count);
  if (const SidetoneTap observe = tap.load(std::memory_order_acquire))
    observe(delivered, static_cast<const float*>(out), count, device->playback.channels);
}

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
  const std::uint64_t made = std::max(clock.rendered.load(std::memory_order_acquire),
                                      clock.readStart.load(std::memory_order_acquire) +
                                          clock.mostRead.load(std::memory_order_relaxed));
  return std::max(frame, made);
}

std::int64_t EdgeInstant(std::int64_t now) {
  return EdgeInstantNs(now, TimelineNs());
}

void TearDown(SidetoneSound& s) {
  if (!s.playing) return;
  ma_sound_stop(&s.sound);
  // Uninitialising detaches the sound from the graph; after it the audio
  // thread no longer reads the buffer, which may then go.
  ma_sound_uninit(&s.sound);
  ma_data_source_uninit(&s.gate);
  ma_audio_buffer_uninit(&s.buffer);
  s.playing = false;
}

void Release(SidetoneSound* sound) {
  TearDown(*sound);
  System().sounds.erase(sound);
  delete sound;
}

// Frees the stopped sounds whose last frame the device has taken; when the
// device no longer calls, the oldest go all the same.
void ReleasePlayed() {
  SoundSystem& sys = System();
  const std::uint64_t delivered = sys.clock.delivered.load(std::memory_order_acquire);
  while (!sys.retired.empty() && (sys.retired.front()->gate.stopFrame.load() <= delivered ||
                                  sys.retired.size() > kMostRetired)) {
    Release(sys.retired.front());
    sys.retired.pop_front();
  }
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

// A device that feeds the engine through ReadEngine, so the sounds know their
// frames; it asks for the tone's rate and miniaudio converts to the device's.
bool StartDevice(SoundSystem& sys, ma_context* context) {
  ma_device_config config = ma_device_config_init(ma_device_type_playback);
  config.playback.format = ma_format_f32;
  config.sampleRate = kSidetoneRate;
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
  // The first tone is placed on a running device and a known clock.
  const std::int64_t giveUp = MonotonicNs() + kWarmUpLimitNs;
  while (sys.clock.callbacks.load(std::memory_order_acquire) < kWarmUpCallbacks &&
         MonotonicNs() < giveUp) {
    platform::SleepUntilNs(MonotonicNs() + 5'000'000);
  }
  return true;
}

}  // namespace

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

void SetSidetoneTap(SidetoneTap observe) {
  tap.store(observe, std::memory_order_release);
}

std::int64_t SidetoneDeviceOffsetNs() {
  return System().hasDevice ? System().clock.offsetNs.load(std::memory_order_relaxed) : 0;
}

bool EnsureSoundSystem() {
  SoundSystem& sys = System();
  if (sys.attempted) return sys.started;
  sys.attempted = true;
  platform::QuietAudioLibraries();
  if (sys.withoutDevice) {
    ma_engine_config config = ma_engine_config_init();
    config.noDevice = MA_TRUE;
    config.channels = 1;
    config.sampleRate = kSidetoneRate;
    sys.started = ma_engine_init(&config, &sys.engine) == MA_SUCCESS;
    return sys.started;
  }
  sys.started = !sys.nullDevice && StartDevice(sys, nullptr);
  if (!sys.started) {
    // Without a sound card (ALSA present but no device, say) the sidetone plays
    // into miniaudio's null device: the transmitter must still be keyed.
    const ma_backend nullBackend = ma_backend_null;
    if (ma_context_init(&nullBackend, 1, nullptr, &sys.nullContext) == MA_SUCCESS) {
      sys.started = StartDevice(sys, &sys.nullContext);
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
  GatedTone& gate = handle->gate;
  gate.tone = &handle->buffer;
  gate.bytesPerFrame = ma_get_bytes_per_frame(format, pcm->channels);
  gate.startFrame.store(std::max(frame, sys.lastStop));
  ma_data_source_config sourceConfig = ma_data_source_config_init();
  sourceConfig.vtable = &kGateTable;
  if (ma_data_source_init(&sourceConfig, &gate) != MA_SUCCESS) {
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
  const std::uint64_t stop = std::max(frame, sound->gate.startFrame.load());
  sound->gate.stopFrame.store(stop, std::memory_order_release);
  sys.lastStop = stop;
  sys.retired.push_back(sound.release());
  ReleasePlayed();
}

void ShutdownSoundSystem() {
  SoundSystem& sys = System();
  if (!sys.started) return;
  // The device first: after it no callback reads the engine or a sound.
  if (sys.hasDevice) ma_device_stop(&sys.device);
  for (SidetoneSound* sound : sys.retired) Release(sound);
  sys.retired.clear();
  for (SidetoneSound* sound : sys.sounds) TearDown(*sound);
  ma_engine_uninit(&sys.engine);
  if (sys.hasDevice) ma_device_uninit(&sys.device);
  sys.hasDevice = false;
  sys.started = false;  // the engine is gone: later elements do nothing
  if (sys.hasNullContext) ma_context_uninit(&sys.nullContext);
  sys.hasNullContext = false;
}

}  // namespace output
