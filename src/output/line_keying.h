// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keying on a modem line of a plain serial adapter (the port field's ":DTR",
// ":RTS", ":DTR:RTS" forms), inside the output: keying_port.cpp hands over
// the names that carry a line suffix, so the runs call the same SendKeyCode,
// ReleaseKey and PrepareKeyingPort for either kind of keying.

#include "output/keying_port.h"

#include <string_view>

namespace output {

// True when the port field names a keying line, or a suffix that is wrong
// (which is refused, never taken as a port name).
bool NamesKeyingLine(std::u16string_view portName);
// The key line up on the key-down code, down on the key-up code: the same
// instants at which the board gets its bytes.
void SendLineCode(std::u16string_view portName, std::u16string_view code);
// Opens the line-keyed port when it is not held yet (or after a glitch).
void PrepareLinePort(std::u16string_view portName);
// Key and PTT to their idle levels at once (no tail): the ways out.
void ReleaseLines();
// Closes the line-keyed port, its lines idle first.
void DropLinePort();
bool LinePortHeld();

// What both kinds of keying report into, kept by keying_port.cpp.
KeyingTrouble& RunTrouble();
// The board's port gives way when a line-keyed one opens (one port is held).
void DropBoardPort();

}  // namespace output
