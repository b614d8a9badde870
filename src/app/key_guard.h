// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up and shut-down order both programs share: a transmitter keyed
// when a program ends stays keyed, so every way out sends the key-up code
// first. Free of the windows, so the beacon links it.

#include <functional>

namespace app {

// Catches the stop signals, sets the abrupt end's last action (which must
// send the key-up code first) and arms the key-up byte a crash writes.
void GuardTheKey(std::function<void()> lastAction);

// The orderly end's first steps: the key-up code, then the sound and the port.
void ReleaseKeyer();

}  // namespace app
