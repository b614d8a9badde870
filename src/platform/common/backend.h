// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each back end supplies to the platform code they all share (clock,
// keyboard, message box). What the shared code gives the back ends in turn
// is in backend_support.h.

#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The system's local date and time now.
LocalTime SystemLocalNow();
// Nanoseconds until the system clock's next second (1 to 1e9).
std::int64_t SystemNsToNextSecond();
// The system's wall clock in UTC, nanoseconds since 1970, and its truth.
std::int64_t SystemUtcNowNs();
ClockTruth SystemClockTruth();

// Escape as the keyboard tells it: down now, and whether a press and its
// release both came since the previous reading (a quick press that a look
// at the key's state alone would miss; a back end that can only look at the
// state says no).
struct EscapeReading {
  bool down = false;
  bool releasedSince = false;
};
// None when the keyboard cannot be read, the main window is not the active
// window or a popup has the keyboard; a press seen then is forgotten.
std::optional<EscapeReading> ReadEscapeKey();
// Whether a reading could tell anything new: false only where key events
// come (X) and none of Escape's came since a reading that found it up, so
// the examination can spare its round trips to the server.
bool EscapeNewsPossible();
// A press that belongs to a box or a popup: where key events come, what they
// said so far is forgotten and the answer is whether Escape is down now
// (then its release is the box's too); none where only a look at the key
// tells, which then hides the key until it is seen up.
std::optional<bool> ForgetEscapeEvents();
// The system's modal box with the title, the text and one OK button; it
// returns when the box is closed.
void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text);

}  // namespace platform
