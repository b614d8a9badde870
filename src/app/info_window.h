// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The information window: the Morse table and the notes on the Arduino link.

#include "platform/window.h"

#include <array>
#include <string>

namespace app {

inline constexpr int kInfoWindow = 69;

struct InfoControl {
  int number;
  platform::ControlKind kind;
  int x, y, width, height;
  const char* text;  // UTF-8
  int padTo;         // blanks appended up to this many characters; 0: none
  int fontPoints;
  std::optional<platform::Rgb> color;
};

extern const std::array<InfoControl, 20> kInfoWindowControls;

// Line 77: where this installation keeps the Uno's sketch; the table's text
// when the keyer finds none.
std::u16string FirmwareLine();

// Opens window 69 with its controls.
void OpenInformationWindow();
// Opens it and runs until "Avsluta Info", then rebuilds the main window.
[[noreturn]] void ShowInformationWindow();

}  // namespace app
