// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window_table.h"

#include "settings/settings_file.h"

#include <cstdlib>
#include <cstring>

namespace app {

using platform::ControlKind;
using enum Source;

// Creation order is the Tab order. Control 11 comes first: the settings are
// loaded right after it, before any field exists.
const std::array<MainControl, 49> kMainWindowControls{{
    {11, ControlKind::Label, 400, 30, 600, 30, Text, "BRIVANO by QUANDREL", 16, true},
    {21, ControlKind::Label, 120, 90, 600, 20, Text, "Fyll i alla fält med relevant information!",
     10, true},
    {22, ControlKind::Label, 120, 110, 600, 20, Text, "Avbryt ej färdig utsändning med Escape!", 10,
     true},
    {23, ControlKind::Label, 120, 170, 200, 20, Text, "Kommunikationsport", 0, false},
    {24, ControlKind::PortNameEdit, 320, 170, 50, 20, Setting, "ZB008", 0, false},
    {25, ControlKind::Chooser, 380, 170, 70, 20, PortChooser, "", 0, false},
    {26, ControlKind::Label, 120, 200, 200, 20, Text, "Ton i Hertz", 0, false},
    {27, ControlKind::Edit, 320, 200, 50, 20, Setting, "ZB001", 0, false},
    {28, ControlKind::Label, 120, 230, 200, 20, Text, "Teckenlängd i mS", 0, false},
    {29, ControlKind::Edit, 320, 230, 50, 20, Setting, "ZB002", 0, false},
    {30, ControlKind::Label, 120, 260, 200, 20, Text, "Text du vill sända", 0, false},
    {31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, Setting, "ZB003", 0, false},
    {14, ControlKind::Label, 120, 290, 200, 20, Text, "Aktuell text som sänds just nu", 0, false},
    {12, ControlKind::BorderedLabel, 320, 290, 900, 20, Text, "", 0, false},
    {32, ControlKind::Label, 120, 320, 200, 20, Text, "Ev. bärvåg i mS före texten", 0, false},
    {33, ControlKind::Edit, 320, 320, 50, 20, Setting, "ZB004", 0, false},
    {34, ControlKind::Label, 120, 350, 200, 20, Text, "Pause i mS mellan bärvåg och text", 0,
     false},
    {35, ControlKind::Edit, 320, 350, 50, 20, Setting, "ZB007", 0, false},
    {36, ControlKind::Label, 120, 380, 200, 20, Text, "Pause i mS mellan sändningarna", 0, false},
    {37, ControlKind::Edit, 320, 380, 50, 20, Setting, "ZB005", 0, false},
    {38, ControlKind::Label, 120, 410, 200, 20, Text, "Antal utsändningar du vill köra", 0, false},
    {39, ControlKind::Edit, 320, 410, 50, 20, Setting, "ZB006", 0, false},
    {19, ControlKind::Label, 120, 440, 200, 20, Text, "Antal körda utsändningar ", 0, false},
    {20, ControlKind::BorderedLabel, 320, 440, 50, 20, RunCounter, "", 0, false},
    {9, ControlKind::Label, 420, 440, 200, 20, Text, "", 0, false},
    {40, ControlKind::Label, 120, 470, 200, 20, Text, "Start     åååå-mm-dd tt:mm", 0, false},
    {41, ControlKind::DatePicker, 430, 470, 20, 20, BuildTime, "", 0, false},
    {42, ControlKind::Edit, 320, 470, 100, 20, Setting, "ZB009", 0, false},
    {43, ControlKind::Label, 120, 500, 200, 20, Text, "Stopp   åååå-mm-dd tt:mm", 0, false},
    {44, ControlKind::DatePicker, 430, 500, 20, 20, BuildTime, "", 0, false},
    {45, ControlKind::Edit, 320, 500, 100, 20, Setting, "ZB010", 0, false},
    {48, ControlKind::Label, 120, 530, 200, 20, Text, "Textremsa # 1", 0, false},
    {49, ControlKind::UpperCaseEdit, 320, 530, 900, 20, Setting, "ZB021", 0, false},
    {50, ControlKind::Label, 120, 555, 200, 20, Text, "Textremsa # 2", 0, false},
    {51, ControlKind::UpperCaseEdit, 320, 555, 900, 20, Setting, "ZB022", 0, false},
    {52, ControlKind::Label, 120, 580, 200, 20, Text, "Textremsa # 3", 0, false},
    {53, ControlKind::UpperCaseEdit, 320, 580, 900, 20, Setting, "ZB023", 0, false},
    {54, ControlKind::Label, 120, 605, 200, 20, Text, "Textremsa # 4", 0, false},
    {55, ControlKind::UpperCaseEdit, 320, 605, 900, 20, Setting, "ZB024", 0, false},
    {56, ControlKind::Label, 120, 630, 200, 20, Text, "Textremsa # 5", 0, false},
    {57, ControlKind::UpperCaseEdit, 320, 630, 900, 20, Setting, "ZB025", 0, false},
    {58, ControlKind::Label, 120, 655, 200, 20, Text, "Välj vilken textremsa du vi sända", 0,
     false},
    {59, ControlKind::Chooser, 320, 655, 900, 20, StripChooser, "", 0, false},
    {60, ControlKind::Button, 120, 700, 100, 20, Text, "Spara/Uppdatera", 0, false},
    {63, ControlKind::Button, 250, 700, 100, 20, Text, "Testa slingan", 0, false},
    {64, ControlKind::Button, 380, 700, 100, 20, Text, "Kör n antal TX", 0, false},
    {65, ControlKind::Button, 510, 700, 100, 20, Text, "Tid start/stopp", 0, false},
    {66, ControlKind::Button, 640, 700, 100, 20, Text, "Information", 0, false},
    {68, ControlKind::Button, 1030, 700, 100, 20, Text, "Avsluta", 0, false},
}};

namespace {

// Exact strcmp match against the settings key table; a key not in it gives -1.
int SettingRow(const char* key) {
  for (int row = 0; row < settings::kSettingCount; ++row) {
    if (std::strcmp(settings::kSettingKeys[row].key, key) == 0) return row;
  }
  return -1;
}

}  // namespace

// Linear search that returns the first row with this number. Because the function aborts instead
// of returning, a caller never gets a reference to a row that does not exist.
const MainControl& MainControlRow(int number) {
  // Numbers are unique in the table, so the first match is the only one.
  for (const MainControl& row : kMainWindowControls)
    if (row.number == number) return row;
  // The numbers the program asks for are the table's own; anything else is a
  // slip in a caller.
  std::abort();
}

// Maps a field to its settings row through the key stored in the row's text. For example, field 27
// holds "ZB001", and the result is the index of "ZB001" in the settings key table.
int SettingRowOfField(int field) {
  for (const MainControl& row : kMainWindowControls)
    if (row.number == field && row.source == Setting) return SettingRow(row.text);
  // Also reached for control numbers the table does not hold, such as 17 and 13, which are placed
  // outside the build.
  return -1;
}

}  // namespace app
