#include "keyer_fixture.h"

#include "settings/settings_file.h"

namespace test {

QByteArray KeyerTest::SettingsBytes(const std::vector<std::pair<const char*, QString>>& changes) {
  QByteArray bytes;
  for (const settings::SettingKey& key : settings::kSettingKeys) {
    QString value = QString::fromUtf8(key.defaultValue);
    for (const auto& [changedKey, changedValue] : changes)
      if (qstrcmp(changedKey, key.key) == 0) value = changedValue;
    bytes += QByteArray(key.key).leftJustified(9, ' ') + value.toUtf8() + "\r\n";
  }
  return bytes;
}

}  // namespace test
