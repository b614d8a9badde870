// SPDX-License-Identifier: GPL-3.0-or-later
// The waits of a program without windows: nothing to paint, and nothing but
// a stop signal to wake for. The beacon links this half alone; the tests'
// recorded window in the build without a toolkit, which draws nothing, links
// it too.

#include "platform/clock.h"
#include "platform/posix/stop_pipe.h"

namespace platform {

void KeepWindowsPainted() {}

void SleepUntilInputNs(std::int64_t instantNs) {
  SleepUntilStopOrInputNs(instantNs, -1);
}

}  // namespace platform
