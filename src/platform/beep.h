// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system beep: sines on the default audio output, through one playback
// device that is opened at the first beep and kept while beeps come.
// Opening and closing a device costs far more than the tones on some sound
// servers (closing waits for the server), so it is not done per beep; an open
// device costs wake-ups, so an idle program lets it go (RestBeeps).

#include <initializer_list>
#include <vector>

namespace platform {

struct Beep {
  int hz = 0;
  int ms = 0;
};

// Puts the tones, one after the other, on the audio output and returns at
// once: their length in ms, which the caller waits (sound or not). Tones
// without a positive frequency and length are skipped; tones of an earlier
// call not yet heard give way to these. Without an audio output nothing
// sounds.
int StartBeeps(std::initializer_list<Beep> tones);
// Closes the beeps' device once its tones have been heard; the next beep
// opens it again.
void RestBeeps();

// What the device is fed for the tones at its 48000 frames a second, for the
// tests.
std::vector<float> BeepSamples(std::initializer_list<Beep> tones);

// The audio libraries that miniaudio probes (ALSA, JACK) print to standard
// error when they find no device; the keyer keeps the console quiet. Call
// before the first audio context is made.
void QuietAudioLibraries();

}  // namespace platform
