// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include "platform/file.h"
#include "platform/text.h"

#include <optional>
#include <utility>

namespace settings {

// Filled by FillSettingsTable, turned into bytes by WriteSettingsTable and emptied by
// ClearSettingsTable; each writer below runs the three in that order.
std::array<SettingsRow, kSettingCount> SettingsTable;

namespace {

// Row i gets kSettingKeys[i]'s key converted from UTF-8 together with values[i], so the file's
// line order is the key table's order.
void FillSettingsTable(const SettingValues& values) {
  for (int row = 0; row < kSettingCount; ++row) {
    SettingsTable[row].key = platform::FromUtf8(kSettingKeys[row].key);
    SettingsTable[row].value = values[row];
  }
}

SettingValues DefaultValues() {
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    values[row] = platform::FromUtf8(kSettingKeys[row].defaultValue);
  }
  return values;
}

}  // namespace

// The filter keeps only lines whose key field equals the key, and the handler overwrites result on
// each one, so the last match wins. With no match, result stays empty but is still returned, so
// only a failed read gives none.
std::optional<std::u16string> LookUpSetting(std::u16string_view key) {
  std::u16string result;
  SettingLineReader reader(
      [&key](std::u16string_view lineKey) { return lineKey == key; },
      [&result](std::u16string_view, std::u16string_view value) { result = value; });
  if (!platform::ReadFileExclusively(kSettingsFileName,
                                     [&reader](std::string_view chunk) { reader.Feed(chunk); }))
    return std::nullopt;
  // Flushes the final line when the file does not end in a line end; without it that line's value
  // would be lost.
  reader.Finish();
  return result;
}

std::optional<SettingValues> ReadExistingSettings() {
  // After this check, each of the fifteen keys costs a full read of the file, and the first failed
  // read discards every value read so far.
  if (!platform::FileOpensExclusively(kSettingsFileName)) return std::nullopt;
  SettingValues values;
  for (int row = 0; row < kSettingCount; ++row) {
    std::optional<std::u16string> value = LookUpSetting(platform::FromUtf8(kSettingKeys[row].key));
    if (!value) return std::nullopt;
    values[row] = std::move(*value);
  }
  return values;
}

void CreateDefaultSettings() {
  FillSettingsTable(DefaultValues());
  (void)platform::CreateFileIfAbsent(kSettingsFileName, WriteSettingsTable());
  ClearSettingsTable();
}

std::string WriteSettingsTable() {
  std::string bytes;
  for (const SettingsRow& row : SettingsTable) {
    bytes += platform::ToUtf8(row.key);
    // The width counts UTF-16 units, not UTF-8 bytes: "ZB001" gets four blanks and takes 9 bytes.
    // A key of nine or more units gets no blanks and is not cut. A line with an empty value is 11
    // bytes.
    if (row.key.size() < kKeyFieldWidth) bytes.append(kKeyFieldWidth - row.key.size(), ' ');
    bytes += platform::ToUtf8(row.value);
    bytes += "\r\n";
  }
  return bytes;
}

void ClearSettingsTable() {
  for (SettingsRow& row : SettingsTable) row = SettingsRow{};
}

void RemoveLeftoverSaveFiles() {
  platform::RemoveLeftoverReplacements(kSettingsFileName);
}

bool SaveSettingsFile(const SettingValues& values) {
  FillSettingsTable(values);
  const bool saved = platform::ReplaceFileWhole(kSettingsFileName, WriteSettingsTable());
  // The table is cleared on failure too, so it is empty after every save.
  ClearSettingsTable();
  return saved;
}

}  // namespace settings
