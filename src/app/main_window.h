// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: its controls as one table, the build that walks it, and
// the clock label.

#include "platform/window.h"
#include "settings/settings_file.h"

#include <array>
#include <string>

namespace app {

inline constexpr int kMainWindow = platform::kMainWindow;
inline constexpr int kMainWidth = 1280;
inline constexpr int kMainHeight = 800;
inline constexpr platform::Rgb kGrey{100, 100, 100};

// "Brivano version 015" and 90 blanks, the title of both windows.
std::u16string WindowTitle();

// Where a control's initial content comes from.
enum class Source {
  Text,          // the row's text
  Setting,       // the loaded value of the row's key
  RunCounter,    // the counter text of the last counted or scheduled run
  PortChooser,   // the discovered ports and one empty entry
  StripChooser,  // the five loaded strip texts
  BuildTime,     // a date picker at the local time of the build
};

struct MainControl {
  int number;
  platform::ControlKind kind;
  int x, y, width, height;
  Source source;
  const char* text;  // the text for Source::Text (UTF-8)
  int fontPoints;    // 0: the standard dialog font
  bool grey;
};

extern const std::array<MainControl, 49> kMainWindowControls;

void BuildMainWindow();
// The build's two halves, for the beacon, which reads its settings itself:
// the window with its title label (the settings are loaded right after it),
// then every other control from the loaded values.
void OpenMainWindow();
void FillMainWindow(const settings::SettingValues& values);
// Shows the local date and time in label 17 when the second has changed.
void RefreshClock();

}  // namespace app
