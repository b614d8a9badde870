// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the build that walks its table (main_window_table.h),
// the fields shown anew and read back, and the clock label.

#include "app/main_window_table.h"
#include "platform/window.h"
#include "settings/settings_file.h"

#include <string>
#include <string_view>

namespace app {

// "Brivano version " with the version's label ("015" for 0.15) and 90 blanks,
// the title of both windows.
std::u16string WindowTitle();

// Creates the control anew where its row places it, with this text.
void ShowControl(const MainControl& row, std::u16string_view text);
// The same for a control of the table by its number: a field shown anew
// after a pick.
void ShowInField(int number, std::u16string_view text);
// The fifteen settings as their fields hold them now, in the file's order.
settings::SettingValues FieldValues();

void BuildMainWindow();
// The build's two halves, for the beacon, which reads its settings itself:
// the window with its title label (the settings are loaded right after it),
// then every other control from the loaded values.
void OpenMainWindow();
void FillMainWindow(const settings::SettingValues& values);
// Shows the local date and time in label 17 when the second has changed.
void RefreshClock();

}  // namespace app
