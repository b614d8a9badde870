#pragma once
// The system beep: each tone is a sine on the default audio output from a
// short-lived device of its own, blocking for its length. Without an audio
// output there is no tone and no wait.

#include <initializer_list>

namespace platform {

struct Beep {
  int hz = 0;
  int ms = 0;
};

void PlayBeeps(std::initializer_list<Beep> tones);

// The audio libraries that miniaudio probes (ALSA, JACK) print to standard
// error when they find no device; the keyer keeps the console quiet. Call
// before the first audio context is made.
void QuietAudioLibraries();

}  // namespace platform
