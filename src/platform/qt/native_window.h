// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The X11 window id of a program window (0 when absent): the keyboard's focus
// test and the back end's own tests compare it with what X reports.

namespace platform {

unsigned long NativeWindowId(int number);

}  // namespace platform
