// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where this installation of the keyer keeps the files that come with it.

#include <string>

namespace platform {

// The folder "firmware" that holds the Arduino Uno's sketch (brivano_key.ino,
// in it or in its folder brivano_key), found from the running program's own
// place: the installed package's or installer's folder, or the source tree's
// when the keyer runs from its build. Written as the user would look for it,
// the home folder as ~ on Linux and the local application data as
// %LOCALAPPDATA% on Windows. Empty when there is none.
std::u16string FirmwareFolder();

}  // namespace platform
