// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keyer without a window: one run from the settings file in the working
// folder, its lines on standard output, for a service that starts at boot.

#include "app/run_option.h"

namespace beacon {

// Exit codes (the manual page lists them). A bad command line ends with
// app::kBadArgumentsExit (2).
inline constexpr int kExitDone = 0;        // the run ended, or a stop signal ended it
inline constexpr int kExitFailed = 1;      // an unexpected fault; the key was released
inline constexpr int kExitNoSettings = 3;  // morlinde.cnf missing, unreadable or unfit
inline constexpr int kExitNotKeyed = 4;    // the run ended and not all of it reached the board

// Reads morlinde.cnf (never writing it) and checks it (check.h): a file that
// is not fit ends it with kExitNoSettings, a schedule that is over with
// kExitDone, before any port opens. Then takes the run's values from it as a
// main window built from it would give them, and runs the chosen run as its
// button would, with no window; SIGTERM and
// SIGINT (also the hang-up and quit signals) end it with the key-up code first
// and 0.
int RunBeacon(const app::BeaconArguments& arguments);

}  // namespace beacon
