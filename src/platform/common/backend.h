// SPDX-License-Identifier: GPL-3.0-or-later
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

// The program's event queue, which the back ends' handlers feed.
void QueueEvent(const WindowEvent& event);
void QueueControlEvent(int window, int control, bool change);
// Timer events coalesce: while one is pending another adds nothing.
void QueueTimerEvent(int window);
// A run of key events of one type (a key that repeats, one event passing
// through several widgets) needs one wake-up: keyType is the back end's own.
void QueueKeyEvent(int window, int keyType);
bool EventQueued();
std::optional<WindowEvent> TakeQueuedEvent();
void DropEventsOf(int window);  // a closed window's events have nobody to go to
void DropUserInputEvents();     // those IsUserInputEvent names
void ClearEvents();

// The number of a port name ("COM12" -> 12): decimal without leading zeros
// and without sign; -1 when the digits are not such a number.
std::int64_t PortNumber(std::u16string_view digits);

}  // namespace platform
