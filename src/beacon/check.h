// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The beacon's look at its settings file before it keys: the file is edited
// by hand on a computer without a screen, and a beacon keys what it says,
// however wrong. Every problem is found at once, in Swedish, from the file's
// bytes alone: no port is opened and no sound started.
//
// The window program reads the same file without this check (its fields are
// texts the operator sees and corrects).

#include "morse/keying.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace beacon {

// The most bytes of a settings file the check reads: the file the window
// program writes is a few hundred.
inline constexpr std::size_t kSettingsBytesLimit = 1024 * 1024;

struct SettingsCheck {
  // What keeps the file from being keyed, one Swedish sentence each, in the
  // order of the file's keys; none when the file is fit for the run.
  std::vector<std::string> problems;
  // A scheduled run whose stop minute has passed (such a run sends nothing):
  // "stopptiden (ZB010) … har passerat"; empty otherwise. Not a problem of
  // the file.
  std::string scheduleOver;
};

// Checks the bytes of morlinde.cnf for a run of this kind, as the beacon
// reads and keys them, at the local minute nowStamp ("ÅÅÅÅ-MM-DD TT:MM").
SettingsCheck CheckSettings(std::string_view bytes, morse::RunKind run,
                            std::u16string_view nowStamp);

// True for a minute stamp "ÅÅÅÅ-MM-DD TT:MM" of a real date and time.
bool IsMinuteStamp(std::u16string_view text);

// The settings file's bytes, read while holding it exclusively; none when it
// cannot be read. A file past kSettingsBytesLimit gives that many bytes and
// one more.
std::optional<std::string> ReadSettingsBytes();

}  // namespace beacon
