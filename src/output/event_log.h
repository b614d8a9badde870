// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's log, "brivano.log" in the working folder beside the settings
// file: what ran, what went out and when, and what the port did, so an
// operator can tell in the morning whether the beacon ran all night.
//
// Logging never holds up a key code and never stops the keying: a line that
// cannot be written is dropped.

#include <cstdio>
#include <string_view>

namespace output {

// Opens the log for this program ("brivano", "brivano-beacon") and writes its
// start line.
void OpenEventLog(std::string_view program);
// Writes the end line and closes the log; nothing happens when none is open.
void CloseEventLog();
// One line, stamped with the local time to the millisecond when called.
void LogEvent(std::string_view text);
// Also copies each line to this stream (the beacon's stdout, for journald);
// nullptr: no copy.
void EchoEventLog(std::FILE* stream);

}  // namespace output
