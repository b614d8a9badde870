#pragma once
// The sidetone: a tone image played looped on miniaudio's engine, and the
// keyer's millisecond wait.

#include "output/tone_image.h"

#include <cstdint>
#include <memory>

namespace output {

struct SidetoneSound;  // a looping sound over its own copy of the image's frames
struct SidetoneSoundDeleter {
  void operator()(SidetoneSound* sound) const;
};
using SidetoneHandle = std::unique_ptr<SidetoneSound, SidetoneSoundDeleter>;

// The first call starts the engine on the default playback device and keeps
// the outcome; later calls return it.
bool EnsureSoundSystem();
// Tests: the first start uses an engine without a device, read through
// RenderSidetone. Must come before the first EnsureSoundSystem.
void UseSoundSystemWithoutDevice();
// Reads frames from an engine started without a device, the engine's channels
// interleaved, silence while no sound plays; the frames read, 0 without such
// an engine.
std::uint64_t RenderSidetone(float* frames, std::uint64_t frameCount, std::uint32_t* channels);

// None when the sound cannot be made.
SidetoneHandle StartSidetone(const ToneImage& image);
void StopSidetone(SidetoneHandle sound);
void ShutdownSoundSystem();

}  // namespace output
