#include "settings/save_command.h"

#include "app/event_loop.h"
#include "app/main_window.h"
#include "output/beeps.h"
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
    platform::ShowMessageBox(QStringLiteral("Information"),
                             QStringLiteral("Couldn't save the file"));
    return;
  }
  app::PlaceLabel(13, 130, 680, 200, 20, QStringLiteral("Data är sparad"));
  platform::KeepWindowsPainted();  // shown before the tones, which block
  output::PlayBeeps({{800, 300}, {600, 300}});
  app::PlaceLabel(13, 125, 680, 200, 20, QStringLiteral(" "));
  ClearSettingsTable();
  app::RebuildMainWindow();
}

}  // namespace settings
