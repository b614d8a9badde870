// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run the key-line benchmarks send: 20 words of PARIS at a 50 ms dot,
// with no carrier before the text and no pauses.

#include "platform/text.h"
#include "settings/settings_file.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace bench {

inline constexpr std::int64_t kDotMs = 50;

inline std::u16string ParisWords() {
  std::u16string text;
  for (int word = 0; word < 20; ++word) text += word ? u" PARIS" : u"PARIS";
  return text;
}

// The defaults with this text, dot length and port, and no carrier or pauses.
inline void WriteRunSettings(const std::u16string& text, const std::u16string& dotMs,
                             const std::u16string& port = u"") {
  settings::SettingValues values;
  for (int row = 0; row < settings::kSettingCount; ++row) {
    const settings::SettingKey& key = settings::kSettingKeys[row];
    values[row] = platform::FromUtf8(key.defaultValue);
    if (std::strcmp(key.key, "ZB002") == 0) values[row] = dotMs;
    if (std::strcmp(key.key, "ZB003") == 0) values[row] = text;
    if (std::strcmp(key.key, "ZB004") == 0 || std::strcmp(key.key, "ZB005") == 0 ||
        std::strcmp(key.key, "ZB007") == 0)
      values[row].assign(1, u'0');  // not "= u\"0\"": GCC 12 warns wrongly of an overlap
    if (std::strcmp(key.key, "ZB008") == 0 && !port.empty()) values[row] = port;
  }
  settings::SaveSettingsFile(values);
}

}  // namespace bench
