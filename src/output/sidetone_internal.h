// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sidetone's parts share: the engine and its device, the device's
// clock, the gated source of every sound and the stopped sounds whose last
// frames may not have played yet. One instance for the program.

#include "output/device_clock.h"
#include "output/sidetone.h"

#include <miniaudio.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace output {
namespace sidetone {

inline constexpr ma_uint32 kSidetoneRate = 48000;
inline constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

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

}  // namespace sidetone

struct SidetoneSound {
  std::vector<std::uint8_t> frames;  // the sound's own copy: the image may go first
  ma_audio_buffer buffer{};
  sidetone::GatedTone gate;
  ma_sound sound{};
  // A tone image without samples cannot become a miniaudio buffer (zero frames
  // are refused); it is a silent sound that still keys its element.
  bool playing = false;
};

namespace sidetone {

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

// Who the device's audio thread is, as it says on its first callback (before
// the count of callbacks says there was one), and whether the system gave it
// real time when it asked itself.
struct AudioThread {
  std::atomic<std::int64_t> kernelId{0};  // 0: not known (or not Linux)
  std::atomic<bool> realtime{false};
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
  // The context of the sound system the device plays on, while it does.
  ma_context context{};
  bool hasContext = false;
  // Why no sound system would play the sidetone (sidetone_backends.cpp).
  std::u16string silence;
  std::int64_t latencyNs = 0;
  EngineClock clock;
  AudioThread audioThread;
  std::string audioThreadNote;         // the last line logged about its priority
  std::uint64_t lastStop = 0;          // no tone starts before the previous one ends
  std::set<SidetoneSound*> sounds;     // every sound alive, for the shutdown
  std::deque<SidetoneSound*> retired;  // stopped, their stop frame maybe not yet played
  // Let go while idle (sidetone_rest.cpp): the next EnsureSoundSystem starts
  // a device again, on the null context when the first start fell back to it.
  bool resting = false;
  std::optional<std::int64_t> lastUse;  // on the waits' clock
};

SoundSystem& System();

// The gated source (sidetone_source.cpp): makes the gate over a sound's
// buffer a data source; false when miniaudio will not have it.
bool InitGate(GatedTone& gate, ma_audio_buffer* tone, std::uint32_t bytesPerFrame);

// The device and its clock (sidetone_device.cpp). One engine read, with the
// frame it starts at made known to the sounds.
void ReadEngine(SoundSystem& sys, float* frames, ma_uint64 count);
// Starts the engine on a device of this context (null: the default one) and
// lets it run until its clock is known.
bool StartDevice(SoundSystem& sys, ma_context* context);
// The audio thread's priority (sidetone_priority.cpp). On its first callback
// it asks for real time itself and says who it is; once the device runs, the
// thread that started it asks the system's real-time kit where the first ask
// was refused, and logs the outcome when it differs from the last one.
void NoteAudioThread(SoundSystem& sys);
void RaiseAudioThread(SoundSystem& sys);
// Sound systems (sidetone_backends.cpp). The default device of the first
// sound system that plays, else miniaudio's null device on a context of its
// own (then the silence says why, in the log once).
bool StartSomeDevice(SoundSystem& sys);

// Rest (sidetone_rest.cpp). Stops the device and the engine, the sounds
// released; the null context stays for the next start.
void StopDevice(SoundSystem& sys);
// A device started anew, its clock learnt from the beginning.
bool StartDeviceAgain(SoundSystem& sys);

// Retirement (sidetone_retire.cpp). Detaches a sound from the graph; its
// memory stays.
void TearDown(SidetoneSound& s);
// Tears a sound down and frees it.
void Release(SidetoneSound* sound);
// Keeps a stopped sound until the device has taken its stop frame.
void Retire(SidetoneSound* sound);
// Frees the retired sounds whose last frame has played.
void ReleasePlayed();
// At the shutdown, after the device: frees the retired sounds and detaches
// the others, which their handles free.
void ReleaseAll();

}  // namespace sidetone
}  // namespace output
