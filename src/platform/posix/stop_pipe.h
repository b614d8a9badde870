// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stop signals' self-pipe, for the toolkit back end that wakes its event
// loop on it, and the waits without a display that sleep on it.

#include <cstdint>

namespace platform {

// The pipe's reading end; -1 before CatchStopSignals made it.
int StopWakeDescriptor();
// Takes the wake-up bytes off the pipe.
void DrainStopWakes();
// Sleeps until the monotonic instant, a stop signal, or until the other
// descriptor (-1: none) has something to read.
void SleepUntilStopOrInputNs(std::int64_t instantNs, int otherDescriptor);

}  // namespace platform
