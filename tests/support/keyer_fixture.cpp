// SPDX-License-Identifier: GPL-3.0-or-later
#include "keyer_fixture.h"

#include "settings/settings_file.h"

#include <cstring>

namespace test {

// Writes one line per key, in the key table's order; a change naming no key in the table is
// ignored.
std::string KeyerTest::SettingsBytes(
    const std::vector<std::pair<const char*, std::string>>& changes) {
  std::string bytes;
  for (const settings::SettingKey& key : settings::kSettingKeys) {
    std::string value = key.defaultValue;
    // Every change is checked, so for a key given twice the last value wins.
    for (const auto& [changedKey, changedValue] : changes)
      if (std::strcmp(changedKey, key.key) == 0) value = changedValue;
    std::string field = key.key;
    // Pads the key to nine columns: "ZB001" gets four spaces. A longer key is kept whole.
    if (field.size() < 9) field.resize(9, ' ');
    bytes += field + value + "\r\n";
  }
  return bytes;
}

}  // namespace test
