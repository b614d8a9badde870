#pragma once
// What each back end supplies to the platform code they all share.

#include "platform/clock.h"
#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The system's local date and time now.
LocalTime SystemLocalNow();
// Whether Escape is down now, read from the keyboard; none when it cannot be
// read, the main window is not the active window or a popup has the keyboard.
std::optional<bool> ReadEscapeKey();
// The system's modal box with the title, the text and one OK button; it
// returns when the box is closed.
void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text);

// What a UserInputBlock takes off the queue when it ends: clicks, picks, keys
// and close requests.
bool IsUserInputEvent(const WindowEvent& event);

// The number of a port name ("COM12" -> 12): decimal without leading zeros
// and without sign; -1 when the digits are not such a number.
std::int64_t PortNumber(std::u16string_view digits);

}  // namespace platform
