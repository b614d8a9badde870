// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/save_command.h"

#include "output/beeps.h"
#include "platform/unwind.h"
#include "platform/window.h"
#include "settings/settings_file.h"

namespace settings {

void SaveSettings() {
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row)
    values[row] = platform::ControlText(kSettingKeys[row].field);

  // The file is replaced whole or not at all; on failure the typed values
  // stay on screen so that nothing is lost.
  if (!SaveSettingsFile(values)) {
    platform::ShowMessageBox(u"Information", u"Det gick inte att spara filen");
    return;
  }
  platform::PlaceLabel(platform::kMainWindow, 13, 130, 680, 200, 20, u"Data är sparad");
  platform::KeepWindowsPainted();  // shown before the tones, which block
  output::PlayBeeps({{800, 300}, {600, 300}});
  platform::PlaceLabel(platform::kMainWindow, 13, 125, 680, 200, 20, u" ");
  ClearSettingsTable();
  platform::RequestRebuild();
}

}  // namespace settings
