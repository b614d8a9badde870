// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The confirmation beeps as the commands use them.

#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/beep.h"

#include <initializer_list>

namespace output {

// Plays the tones one after the other and returns when the last has ended.
// The wait is as long without an audio output, so what the window shows
// meanwhile (the save's confirmation) stays as long; the windows stay painted.
// The wait runs from the call: a zero wait starts a timeline here, which the
// tones' wait continues, so opening the audio device at the first beep is
// taken out of the tones' time instead of added to it. The devices' rest
// counts from the end of the tones.
inline void PlayBeeps(std::initializer_list<platform::Beep> tones) {
  WaitMs(0);
  WaitMs(platform::StartBeeps(tones));
  NoteSoundUse();
}

}  // namespace output
