// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rebuild that abandons whatever is in progress. Commands of every layer
// may end in it (a save, an aborted run, the information window); it unwinds
// the stack up to the application's start-up loop, which builds the main
// window anew.

namespace platform {

struct RebuildRequested {};

[[noreturn]] inline void RequestRebuild() {
  throw RebuildRequested{};
}

}  // namespace platform
