// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the platform code every back end shares gives the back ends: the
// program's event queue and the rules all back ends' controls follow. What a
// back end supplies in turn is in backend.h.

#include "platform/window.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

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

// A chooser's pick, queued as its control event: a change only when the
// index differs from the last pick the program saw, which it then becomes.
// Filling the list makes that none (-1) again.
void QueueChooserPick(int window, int control, int index, int& seen);

// Whether text typed into a field of this kind becomes capitals: the text
// strips always; the port field unless it holds a device path, which is
// case-sensitive ("/dev/serial/by-id/usb-...") and must open as typed.
bool TypedAsCapitals(ControlKind kind, std::u16string_view fieldText);

}  // namespace platform
