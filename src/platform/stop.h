// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Requests from outside to end the program: the terminate, interrupt,
// hang-up and quit signals, and the abrupt end when the display goes away.
//
// A signal is only noted; the program acts on it in its own flow, at the next
// slice of a wait or the next wake-up of the event loop, where it throws
// StopSignalled. Whoever catches that ends the program the orderly way.

#include <functional>

namespace platform {

struct StopSignalled {
  int signal = 0;
};

// Installs the handlers, and makes a write to a pipe whose reader has gone
// fail instead of ending the program. Safe to call again.
void CatchStopSignals();
// Once the window system runs: a signal also wakes the event loop, and closes
// a modal box that is open, so the program's flow gets to see it.
void WakeEventLoopOnStopSignal();
bool StopRequested();
// Throws StopSignalled when a signal was noted.
void ThrowIfStopRequested();
// Tests: forget a noted signal.
void ForgetStopSignal();

// The last thing done before an abrupt end (a lost display, a fatal toolkit
// error): it must not need the display, and it runs once.
void SetLastAction(std::function<void()> action);
// Runs the last action and ends the process with exit code 0.
[[noreturn]] void EndAbruptly();

}  // namespace platform
