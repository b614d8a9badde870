// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying elements, the text sender and the runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morse {

// Elements: each keys the transmitter and sounds the sidetone for its
// key-down time, then waits its trailing time.
void SendDot();
void SendDash();
void SendCarrier();
// Gives the windows one chance to refresh and drops one pending event.
void PumpDisplay();

// One transmission of keying.text.
void SendText();

// The three runs behind the buttons "Testa slingan", "Kör n antal TX" and
// "Tid start/stopp".
enum class RunKind { kTest, kCounted, kScheduled };
void RunTest();
void RunCounted();
void RunScheduled();
void ReadKeyingParameters();
// What a test or counted run leaves to tell the operator (why it could not
// key), to be shown in a box once the run has given the windows back; none
// when all went out. Taking it clears it.
std::optional<std::u16string> TakeRunReport();
// A number as C reads it in the "C" locale (ReadCNumber), rounded half to even through single
// precision; the most negative number for what does not fit, infinities and not-a-number.
std::int64_t FieldNumber(std::u16string_view text);
// Ordinal order of UTF-16 code units, a prefix sorting first.
bool SortsAfter(std::u16string_view a, std::u16string_view b);

// The counter label's text; it survives rebuilds of the main window.
inline std::u16string runCounterText;

}  // namespace morse
