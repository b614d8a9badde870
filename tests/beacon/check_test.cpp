// SPDX-License-Identifier: GPL-3.0-or-later
// The beacon's check of its settings file: a table of files as a keeper
// edits them by hand, each with the problems the check must find (all of
// them at once) or none, for the run that reads them.
#include "beacon/check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace beacon {
namespace {

using morse::RunKind;
using Changes = std::map<std::string, std::string>;

// The clock every check is judged against. The fit file's start (2026-12-13 10:00) and stop
// (12:00) both lie after it, so a scheduled run of that file is not over. The "passed" cases move
// the stop to 2026-12-06, which lies before it.
constexpr const char16_t* kNow = u"2026-12-13 09:00";

// A file as the window program writes it (CR LF, fifteen keys), fit for every
// run at kNow, with these values changed; a value "-" leaves the key out.
std::string File(const Changes& changes = {}) {
  Changes values{{"ZB001", "800"},
                 {"ZB002", "50"},
                 {"ZB003", "VVV DE SM0XYZ"},
                 {"ZB004", "0"},
                 {"ZB005", "2000"},
                 {"ZB006", "3"},
                 {"ZB007", "1000"},
                 {"ZB008", "ACM0"},
                 {"ZB009", "2026-12-13 10:00"},
                 {"ZB010", "2026-12-13 12:00"},
                 {"ZB021", "TEST DE NOCALL"},
                 {"ZB022", ""},
                 {"ZB023", ""},
                 {"ZB024", ""},
                 {"ZB025", ""}};
  // A change replaces the value of a key already listed. A key not yet listed is added at its
  // sorted place, so the line numbers above shift.
  for (const auto& [key, value] : changes) values[key] = value;
  std::string bytes;
  for (const auto& [key, value] : values) {
    // "-" leaves the key out entirely, so the check must report it as missing. An empty string
    // keeps the key with an empty value, as for ZB022 to ZB025.
    if (value == "-") continue;
    // Every key here has five characters, so four blanks follow and the value starts at column
    // ten. This is the same layout as the hand-written lines in the cases, such as "ZB001
    // 800\r\n".
    bytes += key + std::string(9 - key.size(), ' ') + value + "\r\n";
  }
  return bytes;
}

// One row of the table: a file's bytes, the run it is checked for, and what the check must report.
struct Case {
  // Shown by SCOPED_TRACE, so a failure names the row it came from.
  const char* what;
  std::string bytes;
  // The same bytes can be fit for one run and not another. A test run, for example, reads no
  // minutes and no count, so the case "a test run reads no minutes and no count" has no problems.
  RunKind run;
  // Each problem found holds the matching text, in this order.
  std::vector<std::string> problems;
  // Kept apart from problems: a schedule whose stop minute has passed is not a fault of the file,
  // but it is still expected to be reported.
  bool scheduleOver = false;
};

// The table is built once, as a function-local static, on the first call; its File() calls and
// lambdas run then.
const std::vector<Case>& Cases() {
  // Within each group, a row that expects several problems lists them in the order the check must
  // give them, which follows the file's key order.
  static const std::vector<Case> cases{
      // Fit files.
      {"the window program's file, scheduled", File(), RunKind::kScheduled, {}},
      {"the window program's file, counted", File(), RunKind::kCounted, {}},
      {"the window program's file, test", File(), RunKind::kTest, {}},
      {"LF line ends and every table character",
       [] {
         // Swedish capitals, digits, the signs and the Latin capitals from the window program's
         // own strip, all of which the check must accept.
         std::string bytes = File({{"ZB003", "ÅÄÖ 0123456789 +*.,-=/?@ ABCXYZ"}});
         // Dropping every CR leaves LF-only line ends, so the case proves the check reads them as
         // it reads CR LF.
         std::erase(bytes, '\r');
         return bytes;
       }(),
       RunKind::kScheduled,
       {}},
      {"an empty strip with a carrier keys the carrier",
       File({{"ZB003", ""}, {"ZB004", "1500"}}),
       RunKind::kScheduled,
       {}},
      {"a dot of 1 ms and a dash just under the guard", File({{"ZB002", "1"}}), RunKind::kTest, {}},
      {"the longest dot whose dash stays under the guard",
       File({{"ZB002", "39999"}}),
       RunKind::kTest,
       {}},
      {"the longest carrier under the guard", File({{"ZB004", "119999"}}), RunKind::kTest, {}},
      {"the minutes of a leap day",
       File({{"ZB009", "2028-02-29 00:00"}, {"ZB010", "2028-02-29 23:59"}}),
       RunKind::kScheduled,
       {}},
      {"stop equal to start: one transmission",
       File({{"ZB009", "2026-12-13 10:00"}, {"ZB010", "2026-12-13 10:00"}}),
       RunKind::kScheduled,
       {}},
      {"the stop minute is now: still within the schedule",
       File({{"ZB010", "2026-12-13 09:00"}, {"ZB009", "2026-12-13 08:00"}}),
       RunKind::kScheduled,
       {}},
      {"a test run reads no minutes and no count",
       File({{"ZB009", "nonsens"}, {"ZB010", "-"}, {"ZB006", "0"}}),
       RunKind::kTest,
       {}},
      {"the strips the beacon does not key are not looked at",
       File({{"ZB021", "abc"}, {"ZB022", "-"}}),
       RunKind::kTest,
       {}},

      // A missing key, and the byte-order mark that hides the first one.
      {"a missing key",
       File({{"ZB002", "-"}}),
       RunKind::kTest,
       {"nyckeln ZB002 (teckenlängden) saknas"}},
      {"a byte-order mark hides the first key",
       "\xEF\xBB\xBF" + File(),
       RunKind::kTest,
       {"nyckeln ZB001 (tonen) saknas: filen börjar med ett BOM-tecken"}},
      {"a byte-order mark before a key found again later is harmless",
       "\xEF\xBB\xBF" + File() + "ZB001    800\r\n",
       RunKind::kTest,
       {}},
      {"an empty file",
       "",
       RunKind::kCounted,
       {"ZB001", "ZB002", "ZB003", "ZB004", "ZB005", "ZB007", "ZB008", "ZB006"}},
      {"a key in lower case is no key",
       File({{"ZB004", "-"}}) + "zb004    0\r\n",
       RunKind::kTest,
       {"nyckeln ZB004 (bärvågen) saknas"}},

      // The dot length and the carrier against the board's guard.
      {"a dot of 0 ms",
       File({{"ZB002", "0"}}),
       RunKind::kTest,
       {"teckenlängden (ZB002) är 0 ms: den måste vara minst 1 ms"}},
      {"a negative dot",
       File({{"ZB002", "-5"}}),
       RunKind::kTest,
       {"är -5 ms: den måste vara minst 1 ms"}},
      {"a dot that is no number",
       File({{"ZB002", "femtio"}}),
       RunKind::kTest,
       {"\"femtio\" (läses som 0 ms): den måste vara minst 1 ms"}},
      {"a dot that reads as not-a-number",
       File({{"ZB002", "NaN"}}),
       RunKind::kTest,
       {"\"NaN\" (inget tal)"}},
      {"a dot of half a millisecond rounds to 0",
       File({{"ZB002", "0.5"}}),
       RunKind::kTest,
       {"\"0.5\" (läses som 0 ms)"}},
      {"a dot whose dash reaches the guard",
       File({{"ZB002", "40000"}}),
       RunKind::kTest,
       {"är 40000 ms: ett streck (tre punkter) når kortets spärr på 120 s"}},
      {"a dot of 100000 ms", File({{"ZB002", "100000"}}), RunKind::kTest, {"högst 39999 ms"}},
      {"a carrier that reaches the guard",
       File({{"ZB004", "120000"}}),
       RunKind::kTest,
       {"bärvågen (ZB004) är 120000 ms: den når kortets spärr på 120 s"}},

      // The strip.
      {"a strip in lower case",
       File({{"ZB003", "vvv de sm0xyz"}}),
       RunKind::kTest,
       {"texten (ZB003) har tecken som inte sänds: \"v\", \"d\", \"e\", \"s\", \"m\", \"x\", "
        "\"y\", "
        "\"z\"; små bokstäver sänds inte, de måste skrivas som versaler (V, D, E, S, M, X, Y, Z)"}},
      {"Swedish small letters and a sign the table lacks",
       File({{"ZB003", "SMÅ å ä ö!"}}),
       RunKind::kTest,
       {"\"å\", \"ä\", \"ö\", \"!\"; små bokstäver sänds inte, de måste skrivas som versaler (Å, "
        "Ä, Ö)"}},
      {"a tab and a character beyond the first plane",
       File({{"ZB003", "CQ\tDE \xF0\x9F\x93\xBB"}}),
       RunKind::kTest,
       {"inte sänds: U+0009, \"\xF0\x9F\x93\xBB\""}},
      {"an empty strip and no carrier",
       File({{"ZB003", ""}}),
       RunKind::kScheduled,
       {"texten (ZB003) är tom och ingen bärvåg är satt: inget att sända"}},
      {"a strip of blanks",
       File({{"ZB003", "   "}}),
       RunKind::kScheduled,
       {"har inga tecken med punkter eller streck och ingen bärvåg är satt: inget att sända"}},
      {"a strip of signs the table lacks",
       File({{"ZB003", "###"}}),
       RunKind::kScheduled,
       {"inte sänds: \"#\"", "inget att sända"}},

      // The minutes.
      {"a month and a time that do not exist",
       File({{"ZB009", "2026-13-45 99:99"}}),
       RunKind::kScheduled,
       {"starttiden (ZB009) \"2026-13-45 99:99\" är ingen riktig tid i formen \"ÅÅÅÅ-MM-DD "
        "TT:MM\""}},
      {"an hour without its leading zero",
       File({{"ZB010", "2026-12-13 5:52"}}),
       RunKind::kScheduled,
       {"stopptiden (ZB010) \"2026-12-13 5:52\" är ingen riktig tid"}},
      {"the 29th of February of a common year",
       File({{"ZB009", "2026-02-29 10:00"}}),
       RunKind::kScheduled,
       {"\"2026-02-29 10:00\" är ingen riktig tid"}},
      {"the 31st of April",
       File({{"ZB010", "2026-04-31 10:00"}}),
       RunKind::kScheduled,
       {"\"2026-04-31 10:00\""}},
      {"hour 24",
       File({{"ZB009", "2026-12-13 24:00"}}),
       RunKind::kScheduled,
       {"\"2026-12-13 24:00\""}},
      {"another separator",
       File({{"ZB009", "2026/12/13 10:00"}}),
       RunKind::kScheduled,
       {"\"2026/12/13 10:00\""}},
      {"an empty start",
       File({{"ZB009", ""}}),
       RunKind::kScheduled,
       {"starttiden (ZB009) \"\" är ingen"}},
      {"a start with a trailing blank",
       File({{"ZB009", "2026-12-13 10:00 "}}),
       RunKind::kScheduled,
       {"\"2026-12-13 10:00 \""}},
      {"a stop before the start",
       File({{"ZB009", "2026-12-14 10:00"}, {"ZB010", "2026-12-13 12:00"}}),
       RunKind::kScheduled,
       {"stopptiden (ZB010) 2026-12-13 12:00 ligger före starttiden (ZB009) 2026-12-14 10:00"}},

      // The count of a counted run.
      {"a count of 0",
       File({{"ZB006", "0"}}),
       RunKind::kCounted,
       {"antalet utsändningar (ZB006) är 0: en körning med antal behöver minst 1"}},
      {"a negative count", File({{"ZB006", "-3"}}), RunKind::kCounted, {"är -3: en körning"}},
      {"a count that is no number",
       File({{"ZB006", "tre"}}),
       RunKind::kCounted,
       {"\"tre\" (läses som 0)"}},

      // Bytes that are not UTF-8.
      {"a Latin-1 strip",
       File({{"ZB003", "SM\xC5"}}),
       RunKind::kTest,
       {"rad 3 är inte UTF-8 (är filen sparad som Latin-1?)"}},
      {"Latin-1 on two lines, one the beacon does not key",
       File({{"ZB003", "SM\xC5"}, {"ZB021", "\xD6"}}),
       RunKind::kTest,
       {"raderna 3, 11 är inte UTF-8"}},
      {"an overlong form and a surrogate are not UTF-8",
       File({{"ZB021", "\xC0\xAF"}, {"ZB022", "\xED\xA0\x80"}}),
       RunKind::kTest,
       {"raderna 11, 12 är inte UTF-8"}},
      {"a sequence cut short at the end",
       File() + "ZB025    \xE2\x82",
       RunKind::kTest,
       {"rad 16 är inte UTF-8"}},

      // Several problems at once, in the file's key order.
      {"everything a hand-edited file can get wrong",
       "\xEF\xBB\xBF" + File({{"ZB002", "0"},
                              {"ZB003", "vvv #"},
                              {"ZB004", "200000"},
                              {"ZB009", "2026-13-45 99:99"},
                              {"ZB010", "2026-12-13 5:52"},
                              {"ZB021", "\xC5"}}),
       RunKind::kScheduled,
       {"rad 11 är inte UTF-8", "nyckeln ZB001", "teckenlängden", "texten", "bärvågen",
        "starttiden", "stopptiden"}},

      // A schedule that is over: not a problem of the file, but nothing is sent.
      {"the stop minute has passed",
       File({{"ZB009", "2026-12-01 10:00"}, {"ZB010", "2026-12-06 12:00"}}),
       RunKind::kScheduled,
       {},
       true},
      {"a passed stop minute means nothing to a counted run",
       File({{"ZB009", "2026-12-01 10:00"}, {"ZB010", "2026-12-06 12:00"}}),
       RunKind::kCounted,
       {}},
      {"a passed stop minute before its start",
       File({{"ZB009", "2026-12-07 10:00"}, {"ZB010", "2026-12-06 12:00"}}),
       RunKind::kScheduled,
       {"ligger före"},
       true},
  };
  return cases;
}

// Each row must match exactly: the same number of problems, and each expected fragment must be
// found inside the problem at the same index. This tests the order of the problems as well as
// their presence, while a fragment pins only the part of the message the row is about.
TEST(SettingsCheck, FindsEveryProblemOfAFileAndNoneInAFitOne) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // kNow is passed as UTF-16 while the file is passed as raw bytes. The check gets both the
    // bytes and the clock from the caller, so the result depends on nothing else.
    const SettingsCheck check = CheckSettings(c.bytes, c.run, kNow);
    // ASSERT ends the whole test at the first row whose count differs. That keeps the index loop
    // below from reading past the end of check.problems.
    ASSERT_EQ(check.problems.size(), c.problems.size()) << testing::PrintToString(check.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_NE(check.problems[i].find(c.problems[i]), std::string::npos)
          << "problem " << i << ": " << check.problems[i];
    // scheduleOver is a message, and an empty one means the schedule is not over. The row's bool
    // is therefore compared with whether any text was given.
    EXPECT_EQ(!check.scheduleOver.empty(), c.scheduleOver) << check.scheduleOver;
  }
}

// The same file as the row "the stop minute has passed". Here the whole message is checked,
// including the stop minute exactly as written in the file.
TEST(SettingsCheck, SaysWhichStopMinuteHasPassed) {
  const SettingsCheck check =
      CheckSettings(File({{"ZB009", "2026-12-01 10:00"}, {"ZB010", "2026-12-06 12:00"}}),
                    RunKind::kScheduled, kNow);
  // The stop minute is 2026-12-06 12:00, earlier than kNow at 2026-12-13 09:00, so the run is over
  // even though its start lies before its stop.
  EXPECT_EQ(check.scheduleOver, "stopptiden (ZB010) 2026-12-06 12:00 har passerat");
}

// The size check stands before everything else: a file too large gives one problem instead of a
// list for each key.
TEST(SettingsCheck, AFileTooLargeToBeSettingsIsOneProblem) {
  // A fit file plus kSettingsBytesLimit more bytes is larger than the limit whatever that limit
  // is, so the case holds if the limit changes.
  const std::string bytes = File() + std::string(kSettingsBytesLimit, 'x');
  const SettingsCheck check = CheckSettings(bytes, RunKind::kTest, kNow);
  ASSERT_EQ(check.problems.size(), 1u);
  // The message names the limit as 1 MiB, so this fragment ties the message to
  // kSettingsBytesLimit.
  EXPECT_NE(check.problems[0].find("större än 1 MiB"), std::string::npos);
}

// Only "YYYY-MM-DD HH:MM" with a date that exists is taken. 2000-02-29 fits because 2000 divides
// by 400; 1900-02-29 does not, because 1900 divides by 100 but not by 400.
TEST(MinuteStamp, TakesRealMinutesOnly) {
  for (const char16_t* fit : {u"2026-12-13 00:00", u"2000-02-29 23:59", u"2030-01-31 12:30"})
    EXPECT_TRUE(IsMinuteStamp(fit)) << testing::PrintToString(std::u16string(fit));
  // Each unfit stamp breaks one rule: month 00, day 00, minute 60, a "T" separator, added seconds,
  // a full-width digit, or a sign in place of a digit.
  for (const char16_t* unfit :
       {u"1900-02-29 00:00", u"2026-00-10 10:00", u"2026-12-00 10:00", u"2026-12-13 10:60",
        u"2026-12-13T10:00", u"2026-12-13 10:00:00", u"２026-12-13 10:00", u"+026-12-13 10:00"})
    EXPECT_FALSE(IsMinuteStamp(unfit)) << testing::PrintToString(std::u16string(unfit));
}

}  // namespace
}  // namespace beacon
