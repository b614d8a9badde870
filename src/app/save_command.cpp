// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_command.h"

#include "app/main_window.h"
#include "output/beeps.h"
#include "platform/unwind.h"
#include "platform/window.h"
#include "settings/settings_file.h"

namespace app {

void SaveSettings() {
  const settings::SettingValues values = FieldValues();

  // The file is replaced whole or not at all; on failure the typed values
  // stay on screen so that nothing is lost.
  if (!settings::SaveSettingsFile(values)) {
    platform::ShowMessageBox(u"Information", u"Det gick inte att spara filen");
    return;
  }
  platform::PlaceLabel(kMainWindow, 13, 130, 680, 200, 20, u"Data är sparad");
  platform::KeepWindowsPainted();  // shown before the tones, which block
  output::PlayBeeps({{800, 300}, {600, 300}});
  platform::PlaceLabel(kMainWindow, 13, 125, 680, 200, 20, u" ");
  settings::ClearSettingsTable();
  platform::RequestRebuild();
}

}  // namespace app
