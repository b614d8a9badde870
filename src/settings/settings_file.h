// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings file "morlinde.cnf": fifteen fixed-width lines of key and value.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::u16string_view kSettingsFileName = u"morlinde.cnf";
// A line is its key filled with blanks to this width, then the value.
inline constexpr std::size_t kKeyFieldWidth = 9;
inline constexpr int kSettingCount = 15;

// Every setting, in file order: its key, the main-window field that shows it
// and the value a new file gets.
struct SettingKey {
  const char* key;
  int field;
  const char* defaultValue;  // UTF-8
};
inline constexpr std::array<SettingKey, kSettingCount> kSettingKeys{{
    {"ZB001", 27, "800"},
    {"ZB002", 29, "50"},
    {"ZB003", 31, ""},
    {"ZB004", 33, "1500"},
    {"ZB005", 37, "2000"},
    {"ZB006", 39, "3"},
    {"ZB007", 35, "1000"},
    {"ZB008", 24, "COM1"},
    {"ZB009", 42, "2030-01-01 00:00"},
    {"ZB010", 45, "2035-12-31 23:59"},
    {"ZB021", 49, "TEST DE NOCALL"},
    {"ZB022", 51, ""},
    {"ZB023", 53, ""},
    {"ZB024", 55, ""},
    {"ZB025", 57, ""},
}};

// The five text strips, "ZB021" to "ZB025", are the table's last rows.
inline constexpr int kFirstStripRow = 10;
inline constexpr int kStripCount = 5;

using SettingValues = std::array<std::u16string, kSettingCount>;

struct SettingsRow {
  std::u16string key;
  std::u16string value;
};
// Staging area of the two writers; empty between writes.
extern std::array<SettingsRow, kSettingCount> SettingsTable;

// Makes sure a readable file exists (writing the defaults when it cannot be
// opened), then looks up the fifteen keys in row order.
SettingValues LoadSettings();
// The value of the last line whose key field is the key; empty when no line
// matches or the file cannot be opened (then the "Information" box says so).
std::u16string ReadSetting(std::u16string_view key);
// The value of the last line whose key field is the key (empty when none
// does); none when the file cannot be opened or read.
std::optional<std::u16string> LookUpSetting(std::u16string_view key);
// The fifteen keys in row order from the file as it is, which is never
// created or written: none when it does not exist or any lookup cannot read
// it (the beacon transmits nothing rather than defaults).
std::optional<SettingValues> ReadExistingSettings();
void CreateDefaultSettings();
// The table's fifteen lines as the file holds them: UTF-8, the key filled
// with blanks to nine characters, the value, CR LF.
std::string WriteSettingsTable();
void ClearSettingsTable();

// Fills the table with these values, writes it to a temporary file beside the
// settings file and renames it over the old one, then clears the table. False,
// and the old file untouched, when anything fails.
bool SaveSettingsFile(const SettingValues& values);
// Removes the temporary files that saves cut off by a crash or a kill left
// beside the settings file; a save still running in another keyer keeps its own.
void RemoveLeftoverSaveFiles();

// The line reader: calls onLine for every line of the bytes (UTF-8, CR LF, LF
// or CR line ends), then the key field and value as the lookup sees them.
void ForEachSettingLine(
    std::string_view bytes,
    const std::function<void(std::u16string_view key, std::u16string_view value)>& onLine);

// The same reader fed chunk by chunk, as a lookup streams the file: a line
// whose key field `wanted` refuses is skipped without being held or decoded
// whole, so a huge file costs one chunk of memory plus the lines wanted.
class SettingLineReader {
 public:
  using KeyFilter = std::function<bool(std::u16string_view key)>;
  using LineHandler = std::function<void(std::u16string_view key, std::u16string_view value)>;
  SettingLineReader(KeyFilter wanted, LineHandler onLine);
  void Feed(std::string_view chunk);
  void Finish();  // the bytes have ended: the last line needs no line end

 private:
  enum class LineState { Deciding, Keeping, Skipping };
  void AddToLine(std::string_view bytes);
  void EmitLine(std::string_view bytes);

  KeyFilter wanted_;
  LineHandler onLine_;
  std::string line_;
  LineState state_ = LineState::Deciding;
  bool lineStarted_ = false;
  bool afterCr_ = false;  // an LF right after a CR ends no second line
};

}  // namespace settings
