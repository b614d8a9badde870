// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stop signals' self-pipe, for the toolkit back end that wakes its event
// loop on it.

namespace platform {

// The pipe's reading end; -1 before CatchStopSignals made it.
int StopWakeDescriptor();
// Takes the wake-up bytes off the pipe.
void DrainStopWakes();

}  // namespace platform
