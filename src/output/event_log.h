// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's log, "brivano.log" in the working folder beside the settings
// file: what ran, what went out and when, and what the port did, so an
// operator can tell in the morning whether the beacon ran all night.
//
// Logging never holds up a key code and never stops the keying: a call only
// stamps its line and queues it; a thread of the log's own writes it. A line
// that cannot be written (a full disk, a read-only folder) is dropped and
// counted, and the count is written once the file takes lines again. At
// kEventLogLimitBytes the file becomes "brivano.log.1", replacing the one
// before, so the two never hold more than twice the limit. A line that
// repeats the text of the one before is counted, not written: one line with
// the count at most once a minute (output/event_log_repeats.h), so one run
// repeating itself cannot rotate a day's history away.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace output {

inline constexpr std::uintmax_t kEventLogLimitBytes = 1024 * 1024;
inline constexpr std::string_view kEventLogName = "brivano.log";
// The old file is the log's name with this behind it.
inline constexpr std::string_view kEventLogOldSuffix = ".1";

// Opens the log for this program ("brivano", "brivano-beacon") and writes its
// start line with the program's version. A log open before is closed first.
void OpenEventLog(std::string_view program);
// Writes the end line, then waits until every queued line is written (at most
// about two seconds, so a stuck disk or stdout cannot hold up the end), and
// closes the log; nothing happens when none is open.
void CloseEventLog();
// One line in UTF-8, stamped with the local time to the millisecond when
// called; line breaks in it become blanks. Nothing happens while no log is
// open.
void LogEvent(std::string_view text);
// Also copies each line logged from now on to this stream (the beacon's
// stdout, for journald), from the log's thread; nullptr: no copy. Set it
// before OpenEventLog to have the start line copied too. Lines queued before
// a change still go to the stream they were logged with: it must stay open
// until FlushEventLog or CloseEventLog.
void EchoEventLog(std::FILE* stream);

// Waits until the lines logged so far are written or dropped (at most about
// two seconds).
void FlushEventLog();
// Tests: the log's file, kEventLogName in the working folder when empty; the
// next OpenEventLog takes it.
void SetEventLogPath(std::string path);

}  // namespace output
