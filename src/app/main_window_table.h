// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's controls as one table: each control's number, kind,
// place, size and font, and which setting a field shows. The build, the
// fields shown anew after a pick, the save and the runs' values all read it;
// nothing else knows a control's place or a field's setting. Data only: a
// program without windows may read it too.

#include "platform/window.h"

#include <array>

namespace app {

inline constexpr int kMainWindow = platform::kMainWindow;
inline constexpr int kMainWidth = 1280;
inline constexpr int kMainHeight = 800;
inline constexpr platform::Rgb kGrey{100, 100, 100};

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
  // Source::Text: the text (UTF-8); Source::Setting: the key of the setting
  // the field shows, so this table alone maps fields to settings.
  const char* text;
  int fontPoints;  // 0: the standard dialog font
  bool grey;
};

extern const std::array<MainControl, 49> kMainWindowControls;

// Two labels the build leaves out: the clock, which RefreshClock places each
// second, and the save's word, which the save command places while it beeps.
inline constexpr MainControl kClockLabel{
    17, platform::ControlKind::Label, 950, 30, 300, 40, Source::Text, "", 16, true};
inline constexpr MainControl kSavedLabel{
    13, platform::ControlKind::Label, 130, 680, 200, 20, Source::Text, "Data är sparad", 0, false};

// The table's row of a control of the main window.
const MainControl& MainControlRow(int number);
// The row in the settings table (settings_file.h) of the setting this field
// shows; -1 for a control that shows none.
int SettingRowOfField(int field);

}  // namespace app
