// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the sketch's folder as the keyer finds it from the probe's own
// place: copied beside an installed keyer, it sees what that keyer sees.
#include "platform/places.h"
#include "platform/text.h"

#include <cstdio>

int main() {
  std::printf("%s\n", platform::ToUtf8(platform::FirmwareFolder()).c_str());
  return 0;
}
