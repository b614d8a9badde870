// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon/check.h"

#include "morse/empty_transmission.h"
#include "morse/morse_table.h"
#include "output/keying_port.h"
#include "platform/file.h"
#include "platform/text.h"
#include "settings/settings_file.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace beacon {
namespace {

using settings::kSettingKeys;

// The rows of settings::kSettingKeys the runs read, and how a message names
// each.
enum Row { kTone, kDot, kText, kCarrier, kPause, kCount, kCarrierPause, kPort, kStart, kStop };
// Indexed by Row, so the names must stay in the enum's order. The same Row value indexes
// kSettingKeys in Named.
constexpr std::array<const char*, 10> kRowNames{"tonen",
                                                "teckenlängden",
                                                "texten",
                                                "bärvågen",
                                                "pausen mellan sändningarna",
                                                "antalet utsändningar",
                                                "pausen mellan bärvåg och text",
                                                "porten",
                                                "starttiden",
                                                "stopptiden"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Shown treats this value as a text that gave no number, and prints the text instead of the
// integer.
constexpr std::int64_t kNotANumber = std::numeric_limits<std::int64_t>::min();

// For example, the dot row gives its Swedish name followed by its file key in parentheses.
std::string Named(Row row) {
  return std::string(kRowNames[row]) + " (" + kSettingKeys[row].key + ")";
}

// The rows a run of this kind reads from the file.
std::vector<Row> RowsOf(morse::RunKind run) {
  // Every run reads these seven rows. The count is added only for a counted run, and the start and
  // stop only for a scheduled one, so a test run never complains about them.
  std::vector<Row> rows{kTone, kDot, kText, kCarrier, kPause, kCarrierPause, kPort};
  if (run == morse::RunKind::kCounted) rows.push_back(kCount);
  if (run == morse::RunKind::kScheduled) {
    rows.push_back(kStart);
    rows.push_back(kStop);
  }
  return rows;
}

// The length of the UTF-8 sequence at bytes[i], 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
std::size_t Utf8Length(std::string_view bytes, std::size_t i) {
  const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0 or more, which refuses overlong three-byte forms; after
    // ED it must be 9F or less, which refuses surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 needs a second byte of 90 or more, refusing overlong four-byte forms, and F4 needs 8F or
    // less, refusing code points past U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 and above, and stray continuation bytes never start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the bytes is invalid, so no byte past the end is read.
  if (i + length > bytes.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return length;
}

// The numbers (from 1) of the lines that hold bytes that are not UTF-8; the
// lines end as the settings reader ends them (CR LF, LF or CR).
std::vector<std::size_t> LinesNotUtf8(std::string_view bytes) {
  std::vector<std::size_t> lines;
  std::size_t line = 1;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      ++line;
      // CR LF counts as a single line break, so Windows line ends do not double the count.
      i += (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    const std::size_t length = Utf8Length(bytes, i);
    if (length == 0) {
      // Line numbers only grow, so checking the last entry is enough to list each bad line once,
      // however many bad bytes it holds.
      if (lines.empty() || lines.back() != line) lines.push_back(line);
      // Skipping one byte resumes the scan right after the bad byte, so a valid sequence that
      // follows is still recognized.
      ++i;
    } else {
      i += length;
    }
  }
  return lines;
}

std::string Quoted(std::u16string_view text) {
  return '"' + platform::ToUtf8(text) + '"';
}

// A number as the run reads it, with the text when that is not the number.
std::string Shown(std::u16string_view text, std::int64_t n, const char* unit) {
  if (n == kNotANumber) return Quoted(text) + " (inget tal)";
  const std::string number = std::to_string(n) + unit;
  // For example, "60" gives "60 ms". A text that FieldNumber reads as 60 but that is spelled
  // otherwise is shown quoted, followed by how the run reads it.
  if (platform::ToUtf8(text) == std::to_string(n)) return number;
  return Quoted(text) + " (läses som " + number + ")";
}

std::string CodePointName(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

// A character as a message names it: itself in quotes when it shows, its code
// point when it is a control character, a blank of another kind or invisible.
std::string CharacterName(char32_t c) {
  // These print as U+XXXX, because in quotes they would show as nothing or as an ordinary blank.
  const bool invisible = c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0xFEFF ||
                         (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
                         c == 0x202F || c == 0x3000;
  if (invisible) return CodePointName(c);
  std::u16string text;
  // Code points above U+FFFF become a surrogate pair for the UTF-16 text. For example, U+1F600
  // gives D83D then DE00.
  if (c > 0xFFFF) {
    text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    text += static_cast<char16_t>(c);
  }
  return Quoted(text);
}

// The capital the table keys for a small letter; none for other characters.
std::optional<char16_t> CapitalKeyed(char32_t c) {
  char16_t capital = 0;
  if (c >= u'a' && c <= u'z') {
    // ASCII small letters sit 0x20 above their capitals.
    capital = static_cast<char16_t>(c - 0x20);
  } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {  // Latin-1's small letters
    capital = static_cast<char16_t>(c - 0x20);
  } else {
    return std::nullopt;
  }
  // A capital is suggested only if the Morse table has it.
  if (!morse::FindMorseEntry(capital)) return std::nullopt;
  return capital;
}

// The text's characters that the sender skips, each once, in order, as code
// points (a pair of surrogates is one character).
std::vector<char32_t> Unkeyed(std::u16string_view text) {
  std::vector<char32_t> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A unit the table keys is skipped. Anything else is reported, after a high and a low
    // surrogate are joined into one code point.
    if (morse::FindMorseEntry(text[i])) continue;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i
      // skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    bool seen = false;
    // The linear search keeps the order of first appearance and lists each character once.
    for (const char32_t earlier : found) seen = seen || earlier == c;
    if (!seen) found.push_back(c);
  }
  return found;
}

std::string UnkeyedProblem(const std::vector<char32_t>& unkeyed) {
  std::string names;
  std::string capitals;
  for (const char32_t c : unkeyed) {
    names += (names.empty() ? "" : ", ") + CharacterName(c);
    if (const std::optional<char16_t> capital = CapitalKeyed(c))
      capitals += (capitals.empty() ? "" : ", ") + platform::ToUtf8(std::u16string(1, *capital));
  }
  std::string text = Named(kText) + " har tecken som inte sänds: " + names;
  // The capitals hint is added only when some unkeyed small letter has a keyed capital.
  if (!capitals.empty())
    text += "; små bokstäver sänds inte, de måste skrivas som versaler (" + capitals + ")";
  return text;
}

bool IsLeapYear(int year) {
  // For example, 1900 is not a leap year and 2000 is.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
  constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be from 1 to 12; IsMinuteStamp's short-circuit checks this before calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The key-down that the board's guard would cut short: this long or longer.
constexpr std::int64_t kLimit = output::kBoardKeyLimitMs;

}  // namespace

bool IsMinuteStamp(std::u16string_view text) {
  // Only the exact form "YYYY-MM-DD HH:MM" passes: 16 UTF-16 units, digits in fixed places and
  // separators between them.
  if (text.size() != 16) return false;
  int fields[5] = {};
  constexpr std::array<std::size_t, 5> kStarts{0, 5, 8, 11, 14};
  constexpr std::array<std::size_t, 5> kWidths{4, 2, 2, 2, 2};
  // Separator f follows field f: two dashes, a blank, then a colon. The minute field has no
  // separator after it.
  constexpr std::u16string_view kSeparators = u"-- :";
  for (std::size_t f = 0; f < 5; ++f) {
    for (std::size_t k = kStarts[f]; k < kStarts[f] + kWidths[f]; ++k) {
      if (text[k] < u'0' || text[k] > u'9') return false;
      fields[f] = fields[f] * 10 + (text[k] - u'0');
    }
    if (f < 4 && text[kStarts[f] + kWidths[f]] != kSeparators[f]) return false;
  }
  const auto [year, month, day, hour, minute] = fields;
  // Digits are never negative, so hour and minute need only upper bounds. Day is checked against
  // the real month length, so a 30th of February fails in any year.
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month) && hour <= 23 &&
         minute <= 59;
}

SettingsCheck CheckSettings(std::string_view bytes, morse::RunKind run,
                            std::u16string_view nowStamp) {
  SettingsCheck check;
  std::vector<std::string>& problems = check.problems;
  // An oversized file is refused before any parsing, so no other problem is reported for it.
  if (bytes.size() > kSettingsBytesLimit) {
    problems.push_back("filen är större än 1 MiB: det är ingen inställningsfil");
    return check;
  }

  const std::vector<std::size_t> badLines = LinesNotUtf8(bytes);
  if (!badLines.empty()) {
    std::string lines;
    // At most five line numbers are named, and more are summed up after them.
    for (std::size_t i = 0; i < badLines.size() && i < 5; ++i)
      lines += (i == 0 ? "" : ", ") + std::to_string(badLines[i]);
    if (badLines.size() > 5) lines += " med flera";
    problems.push_back(std::string(badLines.size() == 1 ? "rad " : "raderna ") + lines +
                       " är inte UTF-8 (är filen sparad som Latin-1?): spara den som UTF-8");
  }

  // The values as the runs get them: the last line of each key.
  std::array<std::u16string, settings::kSettingCount> values;
  std::array<bool, settings::kSettingCount> present{};
  std::u16string keyAfterMark;  // the first line's key, behind a byte-order mark
  bool firstLine = true;
  // A key that appears again overwrites its earlier value, so the last line of each key wins.
  settings::ForEachSettingLine(bytes, [&](std::u16string_view key, std::u16string_view value) {
    // With a byte-order mark, the first key begins with U+FEFF. Stripping that one unit gives the
    // key that is used only to explain a missing key below.
    if (firstLine && bytes.starts_with(kByteOrderMark) && !key.empty())
      keyAfterMark = key.substr(1);
    firstLine = false;
    for (std::size_t row = 0; row < kSettingKeys.size(); ++row) {
      if (key != platform::FromUtf8(kSettingKeys[row].key)) continue;
      values[row] = value;
      present[row] = true;
    }
  });

  const std::vector<Row> rows = RowsOf(run);
  // A row is usable only if the run reads it and the file has it. The value checks skip any other
  // row, so a missing key gives one problem, not two.
  bool usable[settings::kSettingCount] = {};
  for (const Row row : rows) {
    usable[row] = present[row];
    if (present[row]) continue;
    std::string text =
        "nyckeln " + std::string(kSettingKeys[row].key) + " (" + kRowNames[row] + ") saknas";
    if (keyAfterMark == platform::FromUtf8(kSettingKeys[row].key))
      text +=
          ": filen börjar med ett BOM-tecken (U+FEFF, byte-ordningsmärke) som gömmer den "
          "första radens nyckel; spara filen som UTF-8 utan BOM";
    problems.push_back(text);
  }

  if (usable[kDot]) {
    const std::int64_t dot = morse::FieldNumber(values[kDot]);
    if (dot < 1) {
      problems.push_back(Named(kDot) + " är " + Shown(values[kDot], dot, " ms") +
                         ": den måste vara minst 1 ms");
    } else if (dot > (kLimit - 1) / 3) {
      problems.push_back(Named(kDot) + " är " + Shown(values[kDot], dot, " ms") +
                         ": ett streck (tre punkter) når kortets spärr på " +
                         std::to_string(kLimit / 1000) + " s, som släpper nyckeln mitt i; högst " +
                         std::to_string((kLimit - 1) / 3) + " ms");
    }
  }
  if (usable[kText]) {
    std::vector<char32_t> unkeyed = Unkeyed(values[kText]);
    // Bytes that were not UTF-8 are said above already.
    if (!badLines.empty()) std::erase(unkeyed, U'\uFFFD');
    if (!unkeyed.empty()) problems.push_back(UnkeyedProblem(unkeyed));
  }
  if (usable[kCarrier]) {
    const std::int64_t carrier = morse::FieldNumber(values[kCarrier]);
    if (carrier >= kLimit)
      problems.push_back(Named(kCarrier) + " är " + Shown(values[kCarrier], carrier, " ms") +
                         ": den når kortets spärr på " + std::to_string(kLimit / 1000) +
                         " s, som släpper nyckeln mitt i; högst " + std::to_string(kLimit - 1) +
                         " ms");
  }
  // Both the text and the carrier are needed, since an empty or unkeyable text still sends
  // something when a carrier is set.
  if (usable[kText] && usable[kCarrier] &&
      morse::KeysNothing(values[kText], morse::FieldNumber(values[kCarrier])))
    problems.push_back(
        Named(kText) +
        (values[kText].empty() ? " är tom" : " har inga tecken med punkter eller streck") +
        " och ingen bärvåg är satt: inget att sända");
  if (usable[kCount]) {
    const std::int64_t count = morse::FieldNumber(values[kCount]);
    if (count < 1)
      problems.push_back(Named(kCount) + " är " + Shown(values[kCount], count, "") +
                         ": en körning med antal behöver minst 1");
  }

  bool startFit = false;
  bool stopFit = false;
  for (const Row row : {kStart, kStop}) {
    if (!usable[row]) continue;
    // Each stamp is checked on its own, so every bad one is reported.
    const bool fit = IsMinuteStamp(values[row]);
    (row == kStart ? startFit : stopFit) = fit;
    if (!fit)
      problems.push_back(Named(row) + " " + Quoted(values[row]) +
                         " är ingen riktig tid i formen \"ÅÅÅÅ-MM-DD TT:MM\"");
  }
  // The order is compared only once both are real stamps, so a malformed stamp does not also raise
  // an order complaint.
  if (startFit && stopFit && morse::SortsAfter(values[kStart], values[kStop]))
    problems.push_back(Named(kStop) + " " + platform::ToUtf8(values[kStop]) + " ligger före " +
                       Named(kStart) + " " + platform::ToUtf8(values[kStart]));
  // A stop that has passed goes to scheduleOver, apart from problems. Only the stop is compared
  // with now, so a start already past does not count.
  if (stopFit && morse::SortsAfter(nowStamp, values[kStop]))
    check.scheduleOver = Named(kStop) + " " + platform::ToUtf8(values[kStop]) + " har passerat";
  return check;
}

std::optional<std::string> ReadSettingsBytes() {
  std::string bytes;
  const bool read =
      platform::ReadFileExclusively(settings::kSettingsFileName, [&bytes](std::string_view chunk) {
        // Keeping up to limit + 1 bytes is enough for CheckSettings to see that the file is too
        // big, without storing the rest.
        if (bytes.size() > kSettingsBytesLimit) return;
        bytes.append(chunk.substr(0, kSettingsBytesLimit + 1 - bytes.size()));
      });
  // Gives none only when the read fails; an oversized file still returns its first limit + 1
  // bytes.
  if (!read) return std::nullopt;
  return bytes;
}

}  // namespace beacon
