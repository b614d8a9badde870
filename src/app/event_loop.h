// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main event loop, its small commands and the rebuild.

#include "platform/window.h"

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

}  // namespace app
