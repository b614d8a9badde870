// SPDX-License-Identifier: GPL-3.0-or-later
// Sound retirement: a stopped sound still has frames to play until the
// device has taken its stop frame; it is freed after that, or when too many
// wait because the device no longer calls.

#include "output/sidetone_internal.h"

namespace output::sidetone {
namespace {

// Stopped sounds kept for their last frames when the device stops calling.
constexpr std::size_t kMostRetired = 8;

}  // namespace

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

void Retire(SidetoneSound* sound) {
  System().retired.push_back(sound);
  ReleasePlayed();
}

void ReleaseAll() {
  SoundSystem& sys = System();
  for (SidetoneSound* sound : sys.retired) Release(sound);
  sys.retired.clear();
  for (SidetoneSound* sound : sys.sounds) TearDown(*sound);
}

}  // namespace output::sidetone
