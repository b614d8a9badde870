// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings check as the beacon's command line and its runs use it.

#include "morse/keying.h"

#include <optional>

namespace beacon {

// brivano-beacon --check: every problem of morlinde.cnf in the working folder
// for the run, on standard output, and whether a scheduled run's schedule is
// over. The exit code: kExitDone when the file is fit (a schedule that is over
// too: the run then ends at once with kExitDone), kExitNoSettings when it is
// not or cannot be read; the problems go to the log as well. No port is
// opened and no sound started.
int CheckSettingsFile(morse::RunKind run);

// Before a run, with the log open: the same check. None when the run may key;
// otherwise the beacon's exit code, after the reasons went to standard error
// and the log (kExitNoSettings), or after the log said that the schedule is
// over (kExitDone).
std::optional<int> RefuseRun(morse::RunKind run);

}  // namespace beacon
