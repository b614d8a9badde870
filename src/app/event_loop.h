// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main event loop, its small commands and the rebuild.

#include "platform/window.h"

#include <optional>

namespace app {

[[noreturn]] void ShowMainWindow();
// Throws platform::RebuildRequested: unwinds whatever is in progress up to
// StartUp, where the main window starts over.
[[noreturn]] void RebuildMainWindow();

void DispatchControlEvent(const platform::WindowEvent& event);
void PickStrip();
void PickStartMinute();
void PickStopMinute();
void PickPort();
void ExitProgram();

// Set by ExitProgram; the loop ends after the current pass.
inline bool endRequested = false;

// The button of a run to start as soon as the first main window is built
// (brivano --run), dispatched as its click would be; a rebuild does not
// start it again.
inline std::optional<int> startupRunButton;

}  // namespace app
