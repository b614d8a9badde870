// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's loading, which says in a box when the file cannot be
// read; apart from the rest, so that the beacon, which never shows a box,
// links no window code.
#include "settings/settings_file.h"

#include "platform/file.h"
#include "platform/text.h"
#include "platform/window.h"

#include <optional>

namespace settings {

SettingValues LoadSettings() {
  if (!platform::FileOpensExclusively(kSettingsFileName)) CreateDefaultSettings();
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    values[row] = ReadSetting(platform::FromUtf8(kSettingKeys[row].key));
  }
  return values;
}

std::u16string ReadSetting(std::u16string_view key) {
  std::optional<std::u16string> value = LookUpSetting(key);
  if (!value) {
    platform::ShowMessageBox(u"Information", u"Couldn't open the file");
    return {};
  }
  return *value;
}

}  // namespace settings
