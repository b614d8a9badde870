// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/startup.h"
#include "app/window_runs.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "settings/settings_file.h"

#include <cstring>

namespace app {

using platform::ControlKind;
using enum Source;

// The 19 characters of "Brivano version 015" are followed by 90 blanks, 109 code units in all. The
// information window uses the same title.
std::u16string WindowTitle() {
  return u"Brivano version 015" + std::u16string(90, u' ');
}

// Creation order is the Tab order. Control 11 comes first: the settings are
// loaded right after it, before any field exists.
const std::array<MainControl, 49> kMainWindowControls{{
    {11, ControlKind::Label, 400, 30, 600, 30, Text, "BRIVANO by QUANDREL", 16, true},
    {21, ControlKind::Label, 120, 90, 600, 20, Text, "Fyll i alla fält med relevant information!",
     10, true},
    {22, ControlKind::Label, 120, 110, 600, 20, Text, "Avbryt ej färdig utsändning med Escape!", 10,
     true},
    {23, ControlKind::Label, 120, 170, 200, 20, Text, "Kommunikationsport", 0, false},
    {24, ControlKind::PortNameEdit, 320, 170, 50, 20, Setting, "", 0, false},
    {25, ControlKind::Chooser, 380, 170, 70, 20, PortChooser, "", 0, false},
    {26, ControlKind::Label, 120, 200, 200, 20, Text, "Ton i Hertz", 0, false},
    {27, ControlKind::Edit, 320, 200, 50, 20, Setting, "", 0, false},
    {28, ControlKind::Label, 120, 230, 200, 20, Text, "Teckenlängd i mS", 0, false},
    {29, ControlKind::Edit, 320, 230, 50, 20, Setting, "", 0, false},
    {30, ControlKind::Label, 120, 260, 200, 20, Text, "Text du vill sända", 0, false},
    {31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, Setting, "", 0, false},
    {14, ControlKind::Label, 120, 290, 200, 20, Text, "Aktuell text som sänds just nu", 0, false},
    {12, ControlKind::BorderedLabel, 320, 290, 900, 20, Text, "", 0, false},
    {32, ControlKind::Label, 120, 320, 200, 20, Text, "Ev. bärvåg i mS före texten", 0, false},
    {33, ControlKind::Edit, 320, 320, 50, 20, Setting, "", 0, false},
    {34, ControlKind::Label, 120, 350, 200, 20, Text, "Pause i mS mellan bärvåg och text", 0,
     false},
    {35, ControlKind::Edit, 320, 350, 50, 20, Setting, "", 0, false},
    {36, ControlKind::Label, 120, 380, 200, 20, Text, "Pause i mS mellan sändningarna", 0, false},
    {37, ControlKind::Edit, 320, 380, 50, 20, Setting, "", 0, false},
    {38, ControlKind::Label, 120, 410, 200, 20, Text, "Antal utsändningar du vill köra", 0, false},
    {39, ControlKind::Edit, 320, 410, 50, 20, Setting, "", 0, false},
    {19, ControlKind::Label, 120, 440, 200, 20, Text, "Antal körda utsändningar ", 0, false},
    {20, ControlKind::BorderedLabel, 320, 440, 50, 20, RunCounter, "", 0, false},
    {9, ControlKind::Label, 420, 440, 200, 20, Text, "", 0, false},
    {40, ControlKind::Label, 120, 470, 200, 20, Text, "Start     åååå-mm-dd tt:mm", 0, false},
    {41, ControlKind::DatePicker, 430, 470, 20, 20, BuildTime, "", 0, false},
    {42, ControlKind::Edit, 320, 470, 100, 20, Setting, "", 0, false},
    {43, ControlKind::Label, 120, 500, 200, 20, Text, "Stopp   åååå-mm-dd tt:mm", 0, false},
    {44, ControlKind::DatePicker, 430, 500, 20, 20, BuildTime, "", 0, false},
    {45, ControlKind::Edit, 320, 500, 100, 20, Setting, "", 0, false},
    {48, ControlKind::Label, 120, 530, 200, 20, Text, "Textremsa # 1", 0, false},
    {49, ControlKind::UpperCaseEdit, 320, 530, 900, 20, Setting, "", 0, false},
    {50, ControlKind::Label, 120, 555, 200, 20, Text, "Textremsa # 2", 0, false},
    {51, ControlKind::UpperCaseEdit, 320, 555, 900, 20, Setting, "", 0, false},
    {52, ControlKind::Label, 120, 580, 200, 20, Text, "Textremsa # 3", 0, false},
    {53, ControlKind::UpperCaseEdit, 320, 580, 900, 20, Setting, "", 0, false},
    {54, ControlKind::Label, 120, 605, 200, 20, Text, "Textremsa # 4", 0, false},
    {55, ControlKind::UpperCaseEdit, 320, 605, 900, 20, Setting, "", 0, false},
    {56, ControlKind::Label, 120, 630, 200, 20, Text, "Textremsa # 5", 0, false},
    {57, ControlKind::UpperCaseEdit, 320, 630, 900, 20, Setting, "", 0, false},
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

// The time text last shown by the clock; it outlives every rebuild.
std::u16string clockTimeShown;

// The settings table says which key fills which field.
int FieldRow(int field) {
  // Scans the settings key table and returns the first row whose field number matches. Controls
  // that show no setting, such as labels, get -1.
  for (int row = 0; row < settings::kSettingCount; ++row) {
    if (settings::kSettingKeys[row].field == field) return row;
  }
  return -1;
}

// Matches the key text exactly with strcmp; an unknown key gives -1.
int SettingRow(const char* key) {
  for (int row = 0; row < settings::kSettingCount; ++row) {
    if (std::strcmp(settings::kSettingKeys[row].key, key) == 0) return row;
  }
  return -1;
}

// An unknown key yields an empty string, so values is never indexed at -1.
std::u16string LoadedValue(const settings::SettingValues& values, const char* key) {
  const int row = SettingRow(key);
  return row < 0 ? std::u16string() : values[row];
}

// The setup starts with empty text and the row's place and font. Its text or picker value is then
// filled according to the row's source.
void CreateMainControl(const MainControl& row, const settings::SettingValues& values) {
  platform::ControlSetup setup =
      platform::ControlAt(row.number, row.kind, row.x, row.y, row.width, row.height, {},
                          row.fontPoints, row.grey ? std::optional(kGrey) : std::nullopt);
  switch (row.source) {
    case Text:
      setup.text = platform::FromUtf8(row.text);
      break;
    case Setting:
      // A Setting field that no settings row names is created empty.
      if (const int settingRow = FieldRow(row.number); settingRow >= 0)
        setup.text = values[settingRow];
      break;
    case RunCounter:
      // runCounterText outlives the window, so a rebuild shows the last counter value instead of
      // clearing it.
      setup.text = runCounterText;
      break;
    case BuildTime: {
      // Seconds dropped: a pick then names the minute the window was built in.
      platform::LocalTime t = platform::LocalNow();
      // With seconds zeroed, a build at 14:37:52 gives pickers at 14:37:00.
      t.second = 0;
      setup.pickerValue = t;
      break;
    }
    case PortChooser:
    case StripChooser:
      break;
  }
  platform::CreateControl(kMainWindow, setup);

  // Chooser entries are set by control number after the control has been created.
  if (row.source == PortChooser) {
    // The chooser gets a copy of the discovered ports with one empty entry added last. With three
    // ports found it holds four entries, and the last one is blank.
    std::vector<std::u16string> entries = PortList;
    entries.emplace_back();
    platform::SetChooserEntries(row.number, entries);
  } else if (row.source == StripChooser) {
    // The five strip texts are read from kFirstStripRow onward, so entry 0 is strip 1 and entry 4
    // is strip 5.
    std::vector<std::u16string> strips;
    for (int strip = 0; strip < settings::kStripCount; ++strip)
      strips.push_back(values[settings::kFirstStripRow + strip]);
    platform::SetChooserEntries(row.number, strips);
  }
}

}  // namespace

// The order is fixed: the window and its title label first, then the settings load, then every
// field from the loaded values.
void BuildMainWindow() {
  OpenMainWindow();
  FillMainWindow(settings::LoadSettings());
}

// Creates only the window, its clock timer and row 0, control 11. FillMainWindow creates the rest.
void OpenMainWindow() {
  platform::OpenWindow(kMainWindow, WindowTitle(), kMainWidth, kMainHeight);
  // The loop wakes when the clock's second turns; Escape wakes it itself.
  platform::StartClockTimer(kMainWindow);
  // Row 0 has source Text, so the empty values are never read; they only meet CreateMainControl's
  // signature.
  const settings::SettingValues none{};
  CreateMainControl(kMainWindowControls[0], none);
}

void FillMainWindow(const settings::SettingValues& values) {
  // The keying state takes the port, start and stop values straight from the loaded settings,
  // before any field shows them.
  keying.portName = LoadedValue(values, "ZB008");
  keying.startStamp = LoadedValue(values, "ZB009");
  keying.stopStamp = LoadedValue(values, "ZB010");
  // The loop starts at row 1 because OpenMainWindow has already created row 0; creating it again
  // would place a second control 11.
  for (std::size_t i = 1; i < kMainWindowControls.size(); ++i)
    CreateMainControl(kMainWindowControls[i], values);
}

void RefreshClock() {
  // Returns early while the formatted time is unchanged, so label 17 is created at most once for
  // each time text shown.
  if (platform::FormatTime(platform::LocalNow()) == clockTimeShown) return;
  // The time is read again here. Both the shown date and time and the stored text come from this
  // one reading, so the next comparison checks against what is on screen.
  const platform::LocalTime now = platform::LocalNow();
  platform::CreateControl(
      kMainWindow,
      platform::ControlAt(17, ControlKind::Label, 950, 30, 300, 40,
                          platform::FormatDate(now) + u' ' + platform::FormatTime(now), 16, kGrey));
  // Stored after the label is created; it is kept across rebuilds in this file-level variable.
  clockTimeShown = platform::FormatTime(now);
}

}  // namespace app
