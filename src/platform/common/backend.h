#pragma once
// What each back end supplies to the platform code they all share.

#include "platform/clock.h"

#include <optional>

namespace platform {

// The system's local date and time now.
LocalTime SystemLocalNow();
// Whether Escape is down now, read from the keyboard; none when it cannot be
// read, the main window is not the active window or a popup has the keyboard.
std::optional<bool> ReadEscapeKey();

}  // namespace platform
