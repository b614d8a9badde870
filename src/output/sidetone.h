// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidetone: a tone image played looped on miniaudio's engine, switched on
// and off at exact output frames.

#include "output/tone_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace output {

struct SidetoneSound;  // a looping sound over its own copy of the image's frames
struct SidetoneSoundDeleter {
  void operator()(SidetoneSound* sound) const;
};
using SidetoneHandle = std::unique_ptr<SidetoneSound, SidetoneSoundDeleter>;

// The first call starts the engine on the default playback device, lets the
// device run until its clock is known, and keeps the outcome; later calls
// return it, after a rest with a device started again (a warm-up of about
// half a second on a running sound server).
bool EnsureSoundSystem();

// An open audio device costs the program and the sound server a wake-up
// every few milliseconds, so the devices rest while nothing sounds: this
// long after the last sound, they are let go.
inline constexpr std::int64_t kSoundRestNs = 5'000'000'000;
// A sound used now, on the waits' clock: the rest counts from here. The
// sidetone's starts and stops, the sound system's start and the beeps note it.
void NoteSoundUse();
// Where the program idles (the event loop, the scheduled run's wait until its
// warm-up) and never within a run's transmissions: lets the sidetone's device
// and the beeps' go once no sound was used for kSoundRestNs. The next
// EnsureSoundSystem (a run's first element, the warm-up before a start minute)
// and the next beep start them again.
void RestSoundWhenIdle();
// Why the sidetone is silent though a sound device was wanted: no sound
// system would play it (no sound server, no sound card), so it plays into
// miniaudio's null device and the keying goes on with its timing. The words
// for the operator, "Sidotonen kunde inte starta: …"; empty while it sounds,
// before its first start and when silence was asked for (UseNullSoundDevice).
// The log says it once, at the start that found no sound system.
std::u16string DescribeSidetoneSilence();
// Tests: whether the sidetone's device is running.
bool SoundDeviceRunning();
// Tests: the first start uses an engine without a device, read through
// RenderSidetone. Must come before the first EnsureSoundSystem.
void UseSoundSystemWithoutDevice();
// Tests: the first start plays into miniaudio's null device, a real audio
// thread paced by a timer. Must come before the first EnsureSoundSystem.
void UseNullSoundDevice();
// Tests: called on the audio thread with each block handed to the device, its
// first engine frame and its frames, the channels interleaved; null for none.
using SidetoneTap = void (*)(std::uint64_t frame, const float* frames, std::uint32_t count,
                             std::uint32_t channels);
void SetSidetoneTap(SidetoneTap tap);
// Tests: the monotonic instant at which the device plays engine frame 0, as
// the sidetone reckons it from the device's callbacks so far; 0 without one.
std::int64_t SidetoneDeviceOffsetNs();
// Reads frames from an engine started without a device, the engine's channels
// interleaved, silence while no sound plays; the frames read, 0 without such
// an engine.
std::uint64_t RenderSidetone(float* frames, std::uint64_t frameCount, std::uint32_t* channels);

// None when the sound cannot be made. The tone sounds from the output frame
// that belongs to this instant (plus the sound system's fixed latency) and
// starts at the image's first frame there.
SidetoneHandle StartSidetone(const ToneImage& image);
// The tone ends at the output frame of this instant. The sound goes once that
// frame has played; at the latest the next start or the shutdown frees it.
void StopSidetone(SidetoneHandle sound);
void ShutdownSoundSystem();

// The instant a key edge keyed at now sounds for, given where the run's
// timeline stands (TimelineNs of the waits). The keying thread comes out of a
// wait a little after its time, and after a character's labels a few
// milliseconds late; the key code follows then. The edge sounds on the
// schedule, up to 6 ms before it is keyed, so neither the wake-up nor the
// labels reach the tone; of a longer stall the tone keeps all but those 6 ms,
// and an edge without a timeline of the same run of elements (the first of a
// run) sounds when it is keyed.
std::int64_t EdgeInstantNs(std::int64_t nowNs, std::optional<std::int64_t> timelineNs);

// The same at given engine frames, counted from the engine's first frame:
// starts never come before the previous tone's stop frame.
SidetoneHandle StartSidetoneAt(const ToneImage& image, std::uint64_t frame);
void StopSidetoneAt(SidetoneHandle sound, std::uint64_t frame);
// Engine frames rendered so far (without a device: read by RenderSidetone).
std::uint64_t SidetoneFramesRendered();

}  // namespace output
