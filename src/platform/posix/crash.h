// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the serial lines tell the crash key-up inside the POSIX back end.

#include "platform/serial.h"

namespace platform {

// A line that closes while armed is disarmed first: its descriptor's number
// may soon stand for another file, which a crash must never write into.
void DisarmCrashKeyUpOf(NativeHandle handle);

}  // namespace platform
