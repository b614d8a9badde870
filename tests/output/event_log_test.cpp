// SPDX-License-Identifier: GPL-3.0-or-later
// The program's log: its lines in order with their millisecond stamps, the
// copy for journald, and the rotation at 1 MiB that keeps one old file. Real
// files in a folder of their own; the same program runs under Wine.

#include "output/event_log.h"
#include "output/event_log_file.h"
#include "output/event_log_repeats.h"
#include "support/event_log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace output {
namespace {

namespace fs = std::filesystem;
using test::LogLines;
using test::LogTexts;

const std::string kSettings = "ZB001    800\r\nZB002    50\r\n";

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Whether LINE is "YYYY-MM-DD hh:mm:ss.mmm " and a text: '9' in the shape
// stands for any digit.
bool Stamped(const std::string& line) {
  const std::string shape = "9999-99-99 99:99:99.999 ";
  if (line.size() <= shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i])
      return false;
  return true;
}

std::string Stamp(std::chrono::system_clock::time_point when) {
  return FormatLogLine(when, "").substr(0, test::kLogStampLength - 1);
}

// A folder of its own with a settings file beside the log, as in the
// keyer's working folder.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("brivano-log-" + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir_));
    std::ofstream(dir_ / "morlinde.cnf", std::ios::binary) << kSettings;
    SetEventLogPath(Log());
  }
  void TearDown() override {
    CloseEventLog();
    EchoEventLog(nullptr);
    SetEventLogPath("");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Log() const { return (dir_ / "brivano.log").string(); }
  std::string Old() const { return Log() + ".1"; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectSettingsUntouched() const { EXPECT_EQ(ReadBytes(dir_ / "morlinde.cnf"), kSettings); }

  fs::path dir_;
};

TEST_F(EventLogTest, LinesComeInOrderStampedToTheMillisecondWhenLogged) {
  const auto before = std::chrono::system_clock::now();
  OpenEventLog("test-program");
  std::vector<std::string> stamps;  // taken around each call
  for (int i = 0; i < 2000; ++i) {
    const auto called = std::chrono::system_clock::now();
    LogEvent("Rad " + std::to_string(i));
    if (i % 500 == 0) stamps.push_back(Stamp(called));
  }
  LogEvent("två\nrader\r i en");
  CloseEventLog();  // its own line is the last, stamped in this call
  const auto after = std::chrono::system_clock::now();
  LogEvent("efter slutet");  // no log open: nothing

  const std::vector<std::string> lines = LogLines(Log());
  ASSERT_EQ(lines.size(), 2003u);
  for (const std::string& line : lines) ASSERT_TRUE(Stamped(line)) << line;
  const std::vector<std::string> texts = LogTexts(Log());
  EXPECT_TRUE(texts.front().starts_with("Program startat: test-program ")) << texts.front();
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(texts[1 + i], "Rad " + std::to_string(i));
  EXPECT_EQ(texts[2001], "två rader  i en");
  EXPECT_EQ(texts[2002], "Program avslutat: " + texts[0].substr(17));
  // The stamps never go back, lie between the calls around them, and each is
  // the moment of its call, not of its writing.
  for (std::size_t i = 1; i < lines.size(); ++i)
    ASSERT_LE(lines[i - 1].substr(0, 23), lines[i].substr(0, 23));
  EXPECT_LE(Stamp(before), lines.front().substr(0, 23));
  EXPECT_GE(Stamp(after), lines.back().substr(0, 23));
  for (std::size_t k = 0; k < stamps.size(); ++k)
    EXPECT_LE(stamps[k], lines[1 + 500 * k].substr(0, 23));
#ifdef _WIN32
  EXPECT_NE(ReadBytes(Log()).find("Rad 0\r\n"), std::string::npos);
#else
  EXPECT_EQ(ReadBytes(Log()).find('\r'), std::string::npos);
#endif
  ExpectSettingsUntouched();
}

TEST_F(EventLogTest, AnOpenAppendsToTheLogOfEarlierStartsAndEchoesWhenAsked) {
  OpenEventLog("brivano");
  LogEvent("första gången");
  CloseEventLog();
  const fs::path echoPath = dir_ / "echo.txt";
  std::FILE* echo = std::fopen(echoPath.string().c_str(), "wb");
  ASSERT_NE(echo, nullptr);
  EchoEventLog(echo);
  OpenEventLog("brivano-beacon");
  LogEvent("andra gången");
  FlushEventLog();
  EchoEventLog(nullptr);
  LogEvent("utan kopia");
  CloseEventLog();
  std::fclose(echo);

  const std::vector<std::string> texts = LogTexts(Log());
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_TRUE(texts[0].starts_with("Program startat: brivano "));
  EXPECT_EQ(texts[1], "första gången");
  EXPECT_TRUE(texts[3].starts_with("Program startat: brivano-beacon "));
  EXPECT_EQ(texts[4], "andra gången");
  EXPECT_EQ(texts[5], "utan kopia");
  // The copy has the same lines as the file, from the echo's setting on.
  const std::vector<std::string> echoed = LogLines(echoPath.string());
  const std::vector<std::string> lines = LogLines(Log());
  ASSERT_EQ(echoed.size(), 2u);
  EXPECT_EQ(echoed[0], lines[3]);
  EXPECT_EQ(echoed[1], lines[4]);
}

TEST_F(EventLogTest, AtOneMebibyteTheLogBecomesTheOldFileAndOnlyOneIsKept) {
  // 100-byte lines, numbered; 2.5 MiB of them rotate twice.
  const std::string filler(70, 'x');
  OpenEventLog("brivano");
  const int count = 26000;
  for (int i = 0; i < count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", i);
    LogEvent(std::string("Rad ") + number + " " + filler);
    if (i % 5000 == 0) FlushEventLog();  // the queue never overflows here
  }
  CloseEventLog();

  EXPECT_EQ(Names(), (std::vector<std::string>{"brivano.log", "brivano.log.1", "morlinde.cnf"}));
  const std::uintmax_t oldSize = fs::file_size(Old()), size = fs::file_size(Log());
  EXPECT_LE(oldSize, kEventLogLimitBytes);
  EXPECT_LE(size, kEventLogLimitBytes);
  const std::string bytes = ReadBytes(Log());
  const std::size_t lineBytes = bytes.find('\n') + 1;
  EXPECT_GT(oldSize + lineBytes, kEventLogLimitBytes);  // filled before it moved
  // The old file and the log hold the newest lines without a gap, whole.
  std::vector<std::string> texts = LogTexts(Old());
  const std::vector<std::string> newer = LogTexts(Log());
  texts.insert(texts.end(), newer.begin(), newer.end());
  ASSERT_EQ(texts.back().substr(0, 18), "Program avslutat: ");
  texts.pop_back();
  const int first = std::stoi(texts.front().substr(4, 6));
  EXPECT_GT(first, 0);  // the first file is gone
  ASSERT_EQ(static_cast<int>(texts.size()), count - first);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", first + static_cast<int>(k));
    ASSERT_EQ(texts[k], std::string("Rad ") + number + " " + filler);
  }
  ExpectSettingsUntouched();
}

TEST_F(EventLogTest, AHugeTextIsCutSoOneEventStaysALine) {
  OpenEventLog("brivano");
  LogEvent("Körning startad: text \"" + std::string(100000, 'A') + "Å\"");
  LogEvent(std::string(3999, 'B') + "Å");  // the cut falls inside the Å
  CloseEventLog();
  const std::vector<std::string> texts = LogTexts(Log());
  ASSERT_EQ(texts.size(), 4u);
  const std::string prefix = "Körning startad: text \"";
  EXPECT_EQ(texts[1].size(), 4000 + std::string(" …").size());
  EXPECT_TRUE(texts[1] == prefix + std::string(4000 - prefix.size(), 'A') + " …");
  EXPECT_EQ(texts[2], std::string(3999, 'B') + " …");
}

TEST_F(EventLogTest, ARunRepeatingItselfIsCountedInsteadOfRotatingTheDayAway) {
  // Far more identical lines than the log's limit holds: one line, its count
  // when another line comes, and the day's earlier lines still there.
  OpenEventLog("brivano");
  LogEvent("Körning startad: tidsstyrd");
  const std::string repeated = "Port svarar inte: \"ACM0\" " + std::string(200, 'x');
  for (int i = 0; i < 20000; ++i) {
    LogEvent(repeated);
    if (i % 5000 == 0) FlushEventLog();  // the queue never overflows here
  }
  LogEvent("Körning slut: tidsstyrd, Klart, 1 sändning");
  LogEvent(repeated);
  LogEvent(repeated);
  CloseEventLog();
  EXPECT_FALSE(fs::exists(Old()));
  const std::vector<std::string> texts = LogTexts(Log());
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[1], "Körning startad: tidsstyrd");
  EXPECT_EQ(texts[2], repeated);
  EXPECT_EQ(texts[3], repeated + " (upprepad 19999 gånger till)");
  EXPECT_EQ(texts[4], "Körning slut: tidsstyrd, Klart, 1 sändning");
  EXPECT_EQ(texts[5], repeated);
  // The count left when the log closes comes before its end line.
  EXPECT_EQ(texts[6], repeated + " (upprepad 1 gång till)");
  EXPECT_TRUE(texts[7].starts_with("Program avslutat: brivano "));
}

// The counting on a clock of the test's own: repeats at one a second for
// three and a half minutes give the line and one count a minute, each
// stamped with the last repeat it counts.
TEST(RepeatCounter, CountsRepeatsIntoOneLineAMinuteAtMost) {
  using std::chrono::seconds;
  const std::chrono::system_clock::time_point start{seconds(1'800'000'000)};
  RepeatCounter counter;
  std::vector<LogEntry> written;
  const auto take = [&](int second, const std::string& text) {
    for (LogEntry& entry : counter.Take({start + seconds(second), text})) written.push_back(entry);
  };
  for (int second = 0; second <= 210; ++second) take(second, "Port svarar inte");
  ASSERT_EQ(counter.Due(), start + seconds(240));
  take(211, "Körning slut");
  const std::vector<std::pair<int, std::string>> expected{
      {0, "Port svarar inte"},
      {60, "Port svarar inte (upprepad 60 gånger till)"},
      {120, "Port svarar inte (upprepad 60 gånger till)"},
      {180, "Port svarar inte (upprepad 60 gånger till)"},
      {210, "Port svarar inte (upprepad 30 gånger till)"},
      {211, "Körning slut"}};
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(written[i].when, start + seconds(expected[i].first)) << i;
    EXPECT_EQ(written[i].text, expected[i].second);
  }
  // Nothing waits now; a line that differs only in its number is no repeat.
  EXPECT_EQ(counter.Due(), std::nullopt);
  EXPECT_EQ(counter.Flush(), std::nullopt);
  EXPECT_EQ(counter.Take({start + seconds(212), "Sändning nr 1"}).size(), 1u);
  EXPECT_EQ(counter.Take({start + seconds(213), "Sändning nr 2"}).size(), 1u);
}

}  // namespace
}  // namespace output
