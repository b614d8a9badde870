#pragma once
// The confirmation beeps as the commands use them.

#include "output/wait.h"
#include "platform/beep.h"

#include <initializer_list>

namespace output {

// Plays the tones one after the other and returns when the last has ended.
// The wait is as long without an audio output, so what the window shows
// meanwhile (the save's confirmation) stays as long; the windows stay painted.
inline void PlayBeeps(std::initializer_list<platform::Beep> tones) {
  WaitMs(platform::StartBeeps(tones));
}

}  // namespace output
