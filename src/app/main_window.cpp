// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include "app/startup.h"
#include "app/window_runs.h"
#include "brivano_version.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "settings/settings_file.h"

namespace app {

using enum Source;

std::u16string WindowTitle() {
  return platform::FromUtf8("Brivano version " BRIVANO_VERSION_LABEL) + std::u16string(90, u' ');
}

namespace {

// The time text last shown by the clock; it outlives every rebuild.
std::u16string clockTimeShown;

std::u16string LoadedValue(const settings::SettingValues& values, int field) {
  const int row = SettingRowOfField(field);
  return row < 0 ? std::u16string() : values[row];
}

// The control as the table places and styles it.
platform::ControlSetup SetupOf(const MainControl& row, std::u16string_view text) {
  return platform::ControlAt(row.number, row.kind, row.x, row.y, row.width, row.height, text,
                             row.fontPoints, row.grey ? std::optional(kGrey) : std::nullopt);
}

void CreateMainControl(const MainControl& row, const settings::SettingValues& values) {
  platform::ControlSetup setup = SetupOf(row, {});
  switch (row.source) {
    case Text:
      setup.text = platform::FromUtf8(row.text);
      break;
    case Setting:
      if (const int settingRow = SettingRowOfField(row.number); settingRow >= 0)
        setup.text = values[settingRow];
      break;
    case RunCounter:
      setup.text = runCounterText;
      break;
    case BuildTime: {
      // Seconds dropped: a pick then names the minute the window was built in.
      platform::LocalTime t = platform::LocalNow();
      t.second = 0;
      setup.pickerValue = t;
      break;
    }
    case PortChooser:
    case StripChooser:
      break;
  }
  platform::CreateControl(kMainWindow, setup);

  if (row.source == PortChooser) {
    std::vector<std::u16string> entries = PortList;
    entries.emplace_back();
    platform::SetChooserEntries(row.number, entries);
  } else if (row.source == StripChooser) {
    std::vector<std::u16string> strips;
    for (int strip = 0; strip < settings::kStripCount; ++strip)
      strips.push_back(values[settings::kFirstStripRow + strip]);
    platform::SetChooserEntries(row.number, strips);
  }
}

}  // namespace

void ShowControl(const MainControl& row, std::u16string_view text) {
  platform::CreateControl(kMainWindow, SetupOf(row, text));
}

void ShowInField(int number, std::u16string_view text) {
  ShowControl(MainControlRow(number), text);
}

settings::SettingValues FieldValues() {
  settings::SettingValues values;
  for (const MainControl& row : kMainWindowControls)
    if (row.source == Setting)
      values[SettingRowOfField(row.number)] = platform::ControlText(row.number);
  return values;
}

void BuildMainWindow() {
  OpenMainWindow();
  FillMainWindow(settings::LoadSettings());
}

void OpenMainWindow() {
  platform::OpenWindow(kMainWindow, WindowTitle(), kMainWidth, kMainHeight);
  // The loop wakes when the clock's second turns; Escape wakes it itself.
  platform::StartClockTimer(kMainWindow);
  const settings::SettingValues none{};
  CreateMainControl(kMainWindowControls[0], none);
}

void FillMainWindow(const settings::SettingValues& values) {
  keying.portName = LoadedValue(values, 24);
  keying.startStamp = LoadedValue(values, 42);
  keying.stopStamp = LoadedValue(values, 45);
  for (std::size_t i = 1; i < kMainWindowControls.size(); ++i)
    CreateMainControl(kMainWindowControls[i], values);
}

void RefreshClock() {
  if (platform::FormatTime(platform::LocalNow()) == clockTimeShown) return;
  const platform::LocalTime now = platform::LocalNow();
  ShowControl(kClockLabel, platform::FormatDate(now) + u' ' + platform::FormatTime(now));
  clockTimeShown = platform::FormatTime(now);
}

}  // namespace app
