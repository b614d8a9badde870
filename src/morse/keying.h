// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying elements, the text sender and the runs. Each keys with the
// values it is given and tells its observer what happens (morse/run_observer.h).

#include <cstdint>
#include <string_view>

namespace morse {

struct KeyingParameters;
class RunObserver;

// Elements: each keys the transmitter and sounds the sidetone for its
// key-down time, then waits its trailing time.
void SendDot(const KeyingParameters& keying, RunObserver& observer);
void SendDash(const KeyingParameters& keying);
void SendCarrier(const KeyingParameters& keying, RunObserver& observer);

// One transmission of keying.text; sets the element lengths from the dot's.
void SendText(KeyingParameters& keying, RunObserver& observer);

// The three runs behind the buttons "Testa slingan", "Kör n antal TX" and
// "Tid start/stopp".
enum class RunKind { kTest, kCounted, kScheduled };
void Run(RunKind kind, KeyingParameters& keying, RunObserver& observer);
void RunTest(KeyingParameters& keying, RunObserver& observer);
void RunCounted(KeyingParameters& keying, RunObserver& observer);
void RunScheduled(KeyingParameters& keying, RunObserver& observer);
// A number as C reads it in the "C" locale (ReadCNumber), rounded half to even through single
// precision; the most negative number for what does not fit, infinities and not-a-number.
std::int64_t FieldNumber(std::u16string_view text);
// Ordinal order of UTF-16 code units, a prefix sorting first.
bool SortsAfter(std::u16string_view a, std::u16string_view b);

}  // namespace morse
