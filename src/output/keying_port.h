// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one serial connection that keys the transmitter.
//
// Opening a board's USB port resets it (DTR), and its bootloader takes
// whatever arrives in the next second or two as garbage: after every open the
// keyer lets the board start before it keys. A board that drops off USB is let
// go and opened again at the start of a later element, once it is back: under
// its old name, or on Linux wherever its /dev/serial/by-id link now points.

#include "platform/serial.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace output {

inline constexpr std::u16string_view kKeyDownCode = u"1";
inline constexpr std::u16string_view kKeyUpCode = u"0";

// How long a board takes from the open of its port until its sketch listens.
// Measured on a simulated Uno behind each bootloader with nothing sent: a
// genuine Uno's optiboot hands over after its 1 s watchdog, the older
// ATmegaBOOT after its receive time-out; the margin covers a slow watchdog
// oscillator.
inline constexpr std::int64_t kBoardStartMs = 2500;
// Tests: boards that start sooner (0: at once, as a pseudo-terminal does).
void SetBoardStartMs(std::int64_t ms);

// The board's stuck-key guard (kStuckKeyLimitMs of the companion firmware):
// a key held down this long opens by itself, so a longer key-down (a dash, a
// carrier) is cut short on the air.
inline constexpr std::int64_t kBoardKeyLimitMs = 120'000;

// True when the name sorts after a single blank (UTF-16 code units).
bool IsPortSelected(std::u16string_view name);
// Opens the named port exclusively with 9600 8N1 and makes it the held one,
// closing the one held before. False, and nothing changes, when it does not
// open. The name stands for a device as platform::SerialDevicePath says.
bool OpenKeyingPort(std::u16string_view name);
// Start-up's look at a candidate port: true when it opens with the line
// settings; it is closed again at once, and the probe keys no transmitter
// wired to its DTR or RTS (platform::ProbeSerialLine).
bool ProbeKeyingPort(std::u16string_view name);
// Writes the code's byte to the held port; the number of bytes written. A
// line found gone is let go, remembered for a later reopen.
int PutKeyCode(std::u16string_view code);
// The key code for the named port. A key-down code opens the port when it is
// not held (or opens the lost board again) and goes out only when the board
// has had its start time since the open; its key-up code follows it, so an
// element is keyed whole or not at all.
void SendKeyCode(std::u16string_view portName, std::u16string_view code);
// The wait clock's reading (output/wait.h) when the first key went down since
// WatchFirstKeyDown: its key-down code written, or, with no port selected,
// given for the sidetone alone. A code held back or lost counts nothing.
void WatchFirstKeyDown();
std::optional<std::int64_t> FirstKeyDownNs();
void DropKeyingPort();
// Writes the key-up code when the last code put on the held port was the
// key-down code, so no way out of the program leaves the transmitter keyed;
// a line-keyed port's key and PTT lines go idle.
void ReleaseKey();

// Keying on a modem line (the port field's ":DTR" forms, output/port_field.h):
// PTT rises this long before a transmission's first key-down, carrier
// included, and falls no sooner than this long after its last key-up. A
// relay-switched amplifier needs tens of milliseconds to change over.
inline constexpr std::int64_t kPttLeadMs = 50;
inline constexpr std::int64_t kPttTailMs = 50;
// Before each element's sidetone: raises PTT and waits its lead when the port
// keys a PTT line that is not up yet. Nothing for any other port.
void ReadyToKey(std::u16string_view portName);
// At the end of a transmission's text, before its pause: PTT falls once its
// tail has passed. Nothing for any other port.
void EndTransmission(std::u16string_view portName);

// Before a run: opens the named port when it is not held yet (or opens the
// lost board again) and answers how many ms its board still needs to start;
// 0 when it is ready, when the name selects no port or when it cannot open
// (that shows in the run's trouble once a key code reaches no board).
std::int64_t PrepareKeyingPort(std::u16string_view portName);

// What kept a run's key-down codes from the board, for the operator.
struct KeyingTrouble {
  std::u16string portName;
  // Why the port did not open, when that is what kept the codes back.
  platform::SerialOpenError openError = platform::SerialOpenError::kNone;
  bool lost = false;   // the board went away during the run
  bool stuck = false;  // the line took no byte within its write time-out
  bool back = false;   // and came back, and is keyed again
  std::int64_t elementsKeyed = 0;
  std::int64_t elementsMissed = 0;  // key-down codes that reached no board
  bool badSuffix = false;           // the port field's suffix names no keying line
  bool sketchBoard = false;         // a keying line named on a board with our sketch
};
// A run starts with a clean slate.
void BeginKeyingRun();
// The trouble of the run so far; none when every key-down code went out.
std::optional<KeyingTrouble> KeyingTroubleOfRun();
// The operator's message for it, in Swedish.
std::u16string DescribeKeyingTrouble(const KeyingTrouble& trouble);
// Why the port of that name did not open, in the same words.
std::u16string DescribeOpenError(platform::SerialOpenError error, std::u16string_view portName);

}  // namespace output
