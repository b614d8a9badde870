// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_command.h"

#include "app/main_window.h"
#include "output/beeps.h"
#include "platform/text.h"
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
  ShowControl(kSavedLabel, platform::FromUtf8(kSavedLabel.text));
  platform::KeepWindowsPainted();  // shown before the tones, which block
  output::PlayBeeps({{800, 300}, {600, 300}});
  // The blank that clears the word has always stood 5 units to its left.
  MainControl cleared = kSavedLabel;
  cleared.x -= 5;
  ShowControl(cleared, u" ");
  settings::ClearSettingsTable();
  platform::RequestRebuild();
}

}  // namespace app
