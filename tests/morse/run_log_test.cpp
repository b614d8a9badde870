// SPDX-License-Identifier: GPL-3.0-or-later
// The runs in the program's log: a run's start with its values, each
// transmission with its number, its end or abort, and the port's refusal; and
// a log that cannot be written keys on all the same. Real windows
// (offscreen), the sound engine without a device, a pseudo-terminal as the
// board, the log in the test's working folder.

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/stop.h"
#include "platform/unwind.h"
#include "support/event_log_lines.h"
#include "support/keyer_fixture.h"

#include <csignal>
#include <cstdio>

namespace {

using app::keying;
using test::LogTexts;
using test::U;
using test::Utf8;

constexpr const char* kLog = "brivano.log";

std::string Pairs(int elements) {
  std::string bytes;
  for (int i = 0; i < elements; ++i) bytes += "10";
  return bytes;
}

class RunLogTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() { test::EnsureOfflineSoundSystem(); }
  void SetUp() override {
    KeyerTest::SetUp();
    platform::EscapeReleased();  // forget Escape's state from earlier tests
  }
  void TearDown() override {
    output::CloseEventLog();
    output::SetEventLogPath("");
    output::SetWaitClock({}, {});
    output::DropKeyingPort();
    platform::SetSerialDeviceDirectory(u"/dev");
    KeyerTest::TearDown();
  }
  // The main window over quick settings with these changes, keying the
  // pseudo-terminal, and the log opened in the working folder.
  void Build(std::vector<std::pair<const char*, std::string>> changes, bool toBoard = true) {
    std::vector<std::pair<const char*, std::string>> quick{
        {"ZB001", "700"}, {"ZB002", "2"}, {"ZB003", "E"}, {"ZB004", "0"},
        {"ZB005", "1"},   {"ZB006", "1"}, {"ZB007", "0"}};
    quick.insert(quick.end(), changes.begin(), changes.end());
    WriteFile("morlinde.cnf", SettingsBytes(quick));
    app::BuildMainWindow();
    if (toBoard) keying.portName = U(board.slavePath());
    output::OpenEventLog("brivano");
  }
  // The run's lines once the log has closed: its start, transmissions, end
  // or abort, without the program's own.
  static std::vector<std::string> RunLines() {
    output::CloseEventLog();
    std::vector<std::string> lines;
    for (const std::string& text : LogTexts(kLog))
      if (text.starts_with("Körning") || text.starts_with("Sändning")) lines.push_back(text);
    return lines;
  }
  std::string Values(const std::string& rest, const std::string& text = "E") const {
    return "ton 700 Hz, punkt 2 ms, bärvåg 0 ms, paus efter bärvåg 0 ms, paus mellan sändningar "
           "1 ms, " +
           rest + "port \"" + board.slavePath() + "\", text \"" + text + "\"";
  }

  PtyBoard board;
};

TEST_F(RunLogTest, ACountedRunLogsItsValuesEachTransmissionWithItsNumberAndItsEnd) {
  Build({{"ZB006", "3"}});
  // At each key-down: the bytes on the line and the transmissions logged by
  // then, so each transmission's line is known to come before its key codes.
  std::vector<std::pair<std::string, std::size_t>> keyDowns;
  std::int64_t now = 1'000'000'000;
  output::SetWaitClock([&now] { return now; },
                       [&](std::int64_t until) {
                         now = until;
                         const std::string line = board.TextAfter(0);
                         if (line.empty() || line.back() != '1') return;
                         output::FlushEventLog();
                         keyDowns.emplace_back(line, LogTexts(kLog, "Sändning").size());
                       });
  app::RunCounted();
  EXPECT_EQ(board.TextAfter(6), Pairs(3));
  using KeyDown = std::pair<std::string, std::size_t>;
  EXPECT_EQ(keyDowns, (std::vector<KeyDown>{{"1", 1}, {"101", 2}, {"10101", 3}}));
  output::CloseEventLog();
  const std::vector<std::string> texts = LogTexts(kLog);
  const std::vector<std::string> expected{
      "Körning startad: antal; " + Values("antal 3, "),
      "Port öppnad: \"" + board.slavePath() + "\" (" + board.slavePath() + ")",
      "Sändning nr 1: antal",
      "Sändning nr 2: antal",
      "Sändning nr 3: antal",
      "Körning slut: antal, Klart, 3 sändningar",
  };
  ASSERT_EQ(texts.size(), expected.size() + 2);
  EXPECT_TRUE(texts.front().starts_with("Program startat: brivano "));
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.end() - 1), expected);
  EXPECT_TRUE(texts.back().starts_with("Program avslutat: brivano "));
}

TEST_F(RunLogTest, TestAndScheduledRunsLogTheValuesTheyUse) {
  Build({{"ZB009", "2000-01-01 00:00"}, {"ZB010", ""}, {"ZB003", "TEST \"DE\" SM5ÅÄÖ"}});
  app::RunTest();
  platform::CloseWindow(app::kMainWindow);
  Build({{"ZB009", "2000-01-01 00:00"}, {"ZB010", ""}});
  app::RunScheduled();
  EXPECT_EQ(RunLines(),
            (std::vector<std::string>{
                "Körning startad: test; " + Values("", "TEST \"DE\" SM5ÅÄÖ"),
                "Sändning nr 1: test",
                "Körning slut: test, Klart, 1 sändning",
                "Körning startad: tidsstyrd; " + Values("start \"2000-01-01 00:00\", stopp \"\", "),
                "Sändning nr 1: tidsstyrd",
                "Körning slut: tidsstyrd, Klart, 1 sändning",
            }));
}

TEST_F(RunLogTest, AScheduledRunWithNothingToKeySaysSoOnceAndGoesOnceASecond) {
  // "###" keys nothing, and there is neither carrier nor pause: each
  // transmission takes no time. The wall clock runs on the waits' clock from
  // 12:00:00; the run waits a second after each transmission's start (and a
  // millisecond past the turn), from 0.5 s (after its start beep) on: 60
  // transmissions begin in 12:00 and the 61st, in the stop minute, ends it.
  std::int64_t now = 1'000'000'000;
  platform::SetLocalClock([&now] {
    const int seconds = static_cast<int>((now - 1'000'000'000) / 1'000'000'000);
    return platform::LocalTime{2027, 1, 1, 12, seconds / 60, seconds % 60};
  });
  Build({{"ZB003", "###"},
         {"ZB005", "0"},
         {"ZB009", "2027-01-01 12:00"},
         {"ZB010", "2027-01-01 12:01"}});
  output::SetWaitClock([&now] { return now; }, [&now](std::int64_t until) { now = until; });
  app::RunScheduled();
  platform::SetLocalClock({});
  const std::vector<std::string> lines = RunLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("Körning startad: tidsstyrd; "));
  EXPECT_TRUE(lines[1].starts_with("Sändning nr 1: tidsstyrd, inget att sända")) << lines[1];
  EXPECT_EQ(lines[2], "Körning slut: tidsstyrd, Klart, 61 sändningar");
  EXPECT_EQ(board.TextAfter(0), "");
}

TEST_F(RunLogTest, ARunLeftEarlyIsLoggedAsAbortedWithWhatEndedIt) {
  struct Case {
    const char* what;
    void (*run)();
    std::vector<std::pair<const char*, std::string>> settings;
    std::deque<std::optional<bool>> escape;  // Escape at each look
    bool signal;                             // a stop signal at the first wait of a key-down
    std::string line;
  };
  const Case cases[] = {
      {"Escape at the second transmission's dot",
       app::RunCounted,
       {{"ZB006", "3"}},
       {true, false},
       false,
       "Körning avbruten: antal, Escape, 2 sändningar"},
      {"Escape in the wait for the start minute",
       app::RunScheduled,
       {{"ZB009", "X"}},
       {true, false},
       false,
       "Körning avbruten: tidsstyrd, Escape, 0 sändningar"},
      {"a stop signal at a key-down",
       app::RunTest,
       {},
       {},
       true,
       "Körning avbruten: test, stoppsignal, 1 sändning"},
  };
  platform::CatchStopSignals();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.settings);
    escapeSamples = c.escape;
    std::int64_t now = 1'000'000'000;
    output::SetWaitClock([&now] { return now; },
                         [&](std::int64_t until) {
                           now = until;
                           if (c.signal) raise(SIGTERM);
                         });
    try {
      c.run();
      ADD_FAILURE() << "the run went on to its end";
    } catch (const platform::RebuildRequested&) {
      EXPECT_FALSE(c.signal);
    } catch (const platform::StopSignalled&) {
      EXPECT_TRUE(c.signal);
    }
    output::SetWaitClock({}, {});
    output::ReleaseKey();
    platform::ForgetStopSignal();
    const std::vector<std::string> lines = RunLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
    std::remove(kLog);
    platform::CloseWindow(app::kMainWindow);
  }
  std::signal(SIGTERM, SIG_DFL);
}

TEST_F(RunLogTest, APortThatDoesNotOpenIsLoggedOnceWithTheReasonTheOperatorIsGiven) {
  platform::SetSerialDeviceDirectory(U(board.slavePath() + ".nowhere"));
  Build({{"ZB008", "ACM9"}, {"ZB003", "EE"}}, false);
  app::RunTest();
  output::CloseEventLog();
  const std::string why =
      "Porten \"ACM9\" finns inte: kortet är inte anslutet, eller namnet är fel.";
  // The run's start, the port at the run's start and at each element: one
  // refusal.
  EXPECT_EQ(LogTexts(kLog, "Port "), (std::vector<std::string>{"Port vägrad: \"ACM9\": " + why}));
  EXPECT_EQ(LogTexts(kLog, "Körning slut"),
            (std::vector<std::string>{"Körning slut: test, Ej nycklad, 1 sändning: " + why +
                                      " Sändaren nycklades inte."}));
}

TEST_F(RunLogTest, ALogThatCannotBeWrittenKeysEveryElementAndLeavesTheSettingsAlone) {
  output::SetEventLogPath("/dev/full");
  Build({{"ZB006", "3"}, {"ZB003", "EE"}});
  const std::string settings = ReadFile("morlinde.cnf");
  app::RunCounted();
  output::CloseEventLog();
  EXPECT_EQ(board.TextAfter(12), Pairs(6));
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  EXPECT_EQ(ReadFile("morlinde.cnf"), settings);
}

}  // namespace
