#pragma once
// What each back end supplies to the platform code they all share.

#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The system's local date and time now.
LocalTime SystemLocalNow();
// Whether Escape is down now, read from the keyboard; none when it cannot be
// read, the main window is not the active window or a popup has the keyboard.
std::optional<bool> ReadEscapeKey();

// The number of a port name ("COM12" -> 12): decimal without leading zeros
// and without sign; -1 when the digits are not such a number.
std::int64_t PortNumber(std::u16string_view digits);

}  // namespace platform
