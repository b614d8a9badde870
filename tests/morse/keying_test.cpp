// SPDX-License-Identifier: GPL-3.0-or-later
// The sender and the runs end to end inside the process: real windows
// (offscreen), the real sound engine without a device, and a pseudo-terminal
// as the Arduino. Dot lengths are a few milliseconds; only sequences are
// asserted.

#include "morse/keying.h"
#include "app/main_window.h"
#include "app/window_runs.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/unwind.h"
#include "support/keyer_fixture.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

using app::keying;
using test::U;
using test::Utf8;

std::string Pairs(int elements) {
  std::string bytes;
  for (int i = 0; i < elements; ++i) bytes += "10";
  return bytes;
}

class KeyingTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() { test::EnsureOfflineSoundSystem(); }

  // Builds the main window over a settings file with these changes to quick
  // defaults, and keys into the pseudo-terminal.
  void SetUp() override {
    KeyerTest::SetUp();
    platform::EscapeReleased();  // forget Escape's state from earlier tests
  }

  void Build(std::vector<std::pair<const char*, std::string>> changes) {
    std::vector<std::pair<const char*, std::string>> quick{
        {"ZB002", "2"}, {"ZB004", "0"}, {"ZB005", "0"}, {"ZB007", "0"}, {"ZB006", "1"}};
    quick.insert(quick.end(), changes.begin(), changes.end());
    WriteFile("morlinde.cnf", SettingsBytes(quick));
    app::BuildMainWindow();
    keying.portName = U(port.slavePath());
  }

  // What the board has received once the expected bytes, written before the
  // keyer went on, have crossed the line.
  std::string Received(std::size_t count = 0) { return port.TextAfter(count); }

  PtyBoard port;
};

TEST_F(KeyingTest, EachElementKeysOnePairAndTheTextIsShown) {
  struct Case {
    const char* text;
    int elements;
  };
  const Case cases[] = {
      {"E", 1}, {"T", 1}, {"EE", 2},  {"A B", 6}, {"e", 0},  {"åäö", 0},     {"ÅÄÖ", 13},
      {"-", 6}, {",", 6}, {"@?", 12}, {"", 0},    {"  ", 0}, {"SOS\tX", 13}, {"0", 5},
  };
  Build({});
  app::ReadKeyingParameters();
  app::MainWindowObserver window;
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    keying.text = U(c.text);
    keying.messageNumber = 1;
    morse::SendText(keying, window);
    const std::string bytes = Received(sent + 2 * c.elements);
    EXPECT_EQ(bytes.substr(sent), Pairs(c.elements));
    sent = bytes.size();
    if (*c.text != '\0') {
      EXPECT_EQ(platform::ControlText(12), u' ' + U(c.text));
    }
    const platform::ControlSetup status = platform::DescribeControl(9);
    EXPECT_EQ(status.text, u"");
    EXPECT_EQ(status.y, 380);
  }
}

// What the operator, the board and the air see during each wait of a
// transmission, on a fake clock.
struct Moment {
  std::int64_t ms;
  bool tone;
  std::string line;     // the bytes the board has received
  std::string status;   // label 9 and its row (UTF-8)
  std::string carrier;  // label 10 and its row
  std::string shown;    // label 12

  bool operator==(const Moment&) const = default;
};

void PrintTo(const Moment& m, std::ostream* os) {
  *os << m.ms << " ms, tone " << m.tone << ", line " << m.line << ", 9: " << m.status
      << ", 10: " << m.carrier << ", 12: " << m.shown;
}

std::string Label(int number) {
  if (!platform::ControlExists(number)) return {};
  const platform::ControlSetup shown = platform::DescribeControl(number);
  return Utf8(shown.text) + '@' + std::to_string(shown.y);
}

TEST_F(KeyingTest, ToneKeyCodesAndLabelsFollowEachOtherInOrder) {
  Build({{"ZB003", "ET"}, {"ZB004", "3"}, {"ZB007", "2"}, {"ZB005", "4"}});
  const std::vector<Moment> expected = {
      {3, true, "1", "@440", "Bärvåg i 3 millisekunder@320", "@290"},
      {2, false, "10", "@440", "Paus mellan bärvåg och text@350", "@290"},
      {2, true, "101", "Meddelande nr 1 sänds ut@410", "@350", " E@290"},
      {2, false, "1010", "Meddelande nr 1 sänds ut@410", "@350", " E@290"},
      {6, false, "1010", "Meddelande nr 1 sänds ut@410", "@350", " ET@290"},
      {6, true, "10101", "Meddelande nr 1 sänds ut@410", "@350", " ET@290"},
      {2, false, "101010", "Meddelande nr 1 sänds ut@410", "@350", " ET@290"},
      {6, false, "101010", "Meddelande nr 1 sänds ut@410", "@350", " ET@290"},
      {4, false, "101010", "Pause mellan utsändningarna@380", "@350", " ET@290"},
  };
  std::vector<Moment> seen;
  std::int64_t now = 1'000'000'000;
  output::SetWaitClock([&now] { return now; },
                       [&](std::int64_t until) {
                         float frames[480] = {};
                         std::uint32_t channels = 1;
                         const std::uint64_t read = output::RenderSidetone(frames, 480, &channels);
                         bool tone = false;
                         for (std::uint64_t i = 0; i < read * channels && i < 480; ++i)
                           tone |= std::abs(frames[i]) > 0.01f;
                         const std::size_t bytes =
                             seen.size() < expected.size() ? expected[seen.size()].line.size() : 0;
                         seen.push_back({(until - now) / 1'000'000, tone, Received(bytes), Label(9),
                                         Label(10), Label(12)});
                         now = until;
                       });
  app::RunTest();
  output::SetWaitClock({}, {});
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Label(9), "Klart@440");
}

TEST_F(KeyingTest, CarrierComesFirstWithItsLabels) {
  Build({{"ZB003", "E"}, {"ZB004", "3"}, {"ZB007", "2"}});
  app::RunTest();
  EXPECT_EQ(Received(4), Pairs(2));
  const platform::ControlSetup carrier = platform::DescribeControl(10);
  EXPECT_EQ(carrier.y, 350);
  EXPECT_EQ(carrier.text, u"");
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  EXPECT_EQ(platform::DescribeControl(9).y, 440);
  EXPECT_EQ(platform::ControlText(15), u" ");
}

TEST_F(KeyingTest, ToneOutsideTheAudibleStillKeysWithFullTiming) {
  for (const char* tone : {"0", "-5", "abc", "50000"}) {
    SCOPED_TRACE(tone);
    Build({{"ZB001", tone}, {"ZB003", "E"}});
    const std::size_t before = Received().size();
    app::RunTest();
    EXPECT_EQ(Received(before + 2).substr(before), Pairs(1));
    platform::CloseWindow(app::kMainWindow);
  }
}

TEST_F(KeyingTest, NotANumberDotLengthSaturatesAndWaitsNothing) {
  Build({{"ZB002", "NaN"}, {"ZB003", "ET E"}});
  app::RunTest();
  EXPECT_EQ(keying.dotMs, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(keying.dashDownMs, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(keying.wordGapMs, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Received(6), Pairs(3));
}

TEST_F(KeyingTest, EscapeReleasedAtADotAbandonsTheRun) {
  Build({{"ZB003", "EEEE"}});
  // First dot: Escape down; second dot: released.
  escapeSamples = {true, false};
  EXPECT_THROW(app::RunTest(), platform::RebuildRequested);
  EXPECT_EQ(Received(2), Pairs(1));
  EXPECT_NE(platform::ControlText(9), u"Klart");
}

TEST_F(KeyingTest, DashesAreNotAbortPoints) {
  Build({{"ZB003", "TTEE"}});
  escapeSamples = {true, false};  // seen only by the dots of the two E's
  EXPECT_THROW(app::RunTest(), platform::RebuildRequested);
  EXPECT_EQ(Received(6), Pairs(3));
}

TEST_F(KeyingTest, CountedRunCountsItsTransmissions) {
  Build({{"ZB003", "E"}, {"ZB006", "3"}});
  app::RunCounted();
  EXPECT_EQ(Received(6), Pairs(3));
  EXPECT_EQ(platform::ControlText(20), u" 3");
  EXPECT_EQ(app::runCounterText, u" 3");
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  EXPECT_EQ(platform::ControlText(16), u" ");
}

TEST_F(KeyingTest, CountedRunWithoutACountSendsNothing) {
  for (const char* count : {"0", "-1", "abc", ""}) {
    SCOPED_TRACE(count);
    app::runCounterText = u" 9";
    Build({{"ZB003", "E"}, {"ZB006", count}});
    app::RunCounted();
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(platform::ControlText(20), u" 9");
    EXPECT_EQ(platform::ControlText(9), u"Klart");
    platform::CloseWindow(app::kMainWindow);
  }
  app::runCounterText.clear();
}

TEST_F(KeyingTest, CountedRunReadsUnsavedFieldsButNotTheTypedPort) {
  Build({{"ZB003", "E"}, {"ZB006", "1"}});
  platform::SetControlText(39, u"2");
  platform::SetControlText(24, u"ACM9");  // reaches the runs only through a save
  app::RunCounted();
  EXPECT_EQ(Received(4), Pairs(2));
}

TEST_F(KeyingTest, ScheduledRunWaitsForItsStartAndEndsAtItsStop) {
  struct Case {
    const char* start;
    const char* stop;
    int minutesBeforeStart;  // clock readings at 11:59 before it turns 12:00
  };
  const Case cases[] = {
      {"2000-01-01 00:00", "2027-01-01 12:00", 0},  // start passed, stop is this minute
      {"2027-01-01 12:00", "2000-01-01 00:00", 0},  // stop before start
      {"", "", 0},                                  // empty stamps sort first
      {"2027-01-01 12:00", "2027-01-01 12:00", 5},  // waits, then exactly one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " / " + c.stop);
    int reads = 0;
    const int early = c.minutesBeforeStart;
    platform::SetLocalClock([&reads, early] {
      return reads++ < early ? platform::LocalTime{2027, 1, 1, 11, 59, 30}
                             : platform::LocalTime{2027, 1, 1, 12, 0, 0};
    });
    Build({{"ZB003", "E"}, {"ZB009", c.start}, {"ZB010", c.stop}});
    const std::size_t before = Received().size();
    app::RunScheduled();
    EXPECT_EQ(Received(before + 2).substr(before), Pairs(1));
    EXPECT_EQ(platform::ControlText(9), u"Klart");
    EXPECT_EQ(app::runCounterText, u" 1");
    platform::CloseWindow(app::kMainWindow);
  }
}

TEST_F(KeyingTest, ScheduledRunEndsAfterTheTransmissionThatBeganAtItsStop) {
  // The wall clock stands at 12:00 until the first transmission begins, then
  // runs on the waits' clock, a second for each millisecond, so the stop
  // minute can pass during a transmission: the stamp that decides is the one
  // taken before the transmission began.
  struct Case {
    const char* what;
    const char* stop;
    int minutes;                     // the pause between transmissions, each a little longer
    std::vector<std::string> begun;  // the minutes at which transmissions begin
  };
  const Case cases[] = {
      {"three minutes each, stop at 12:05", "2027-01-01 12:05", 3, {"12:00", "12:03", "12:06"}},
      {"the stop minute passes during a transmission", "2027-01-01 12:02", 3, {"12:00", "12:03"}},
      {"a transmission ends in the stop minute", "2027-01-01 12:03", 3, {"12:00", "12:03"}},
      {"a minute each", "2027-01-01 12:03", 1, {"12:00", "12:01", "12:02", "12:03"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int64_t now = 1'000'000'000;
    std::optional<std::int64_t> first;  // the first transmission's start
    auto wallClock = [&now, &first] {
      const int seconds = first ? static_cast<int>((now - *first) / 1'000'000) : 0;
      return platform::LocalTime{2027, 1, 1, 12 + seconds / 3600, seconds / 60 % 60, seconds % 60};
    };
    platform::SetLocalClock(wallClock);
    Build({{"ZB003", "E"},
           {"ZB005", std::to_string(60 * c.minutes)},
           {"ZB009", "2027-01-01 12:00"},
           {"ZB010", c.stop}});
    const std::size_t before = Received().size();
    std::vector<std::u16string> numbers;  // the status label while each dot is down
    std::vector<std::string> begun;
    output::SetWaitClock(
        [&now] { return now; },
        [&](std::int64_t until) {
          const std::u16string status = platform::ControlText(9);
          if (status.starts_with(u"Meddelande") && (numbers.empty() || numbers.back() != status)) {
            numbers.push_back(status);
            if (!first) first = now;
            const platform::LocalTime t = wallClock();
            begun.push_back(Utf8(platform::FormatTime(t)).substr(0, 5));
          }
          now = until;
        });
    app::RunScheduled();
    output::SetWaitClock({}, {});
    EXPECT_EQ(begun, c.begun);
    const int sent = static_cast<int>(c.begun.size());
    EXPECT_EQ(Received(before + 2 * sent).substr(before), Pairs(sent));
    EXPECT_EQ(app::runCounterText, u' ' + U(std::to_string(sent)));
    // The k-th transmission shows number k - 1.
    std::vector<std::u16string> shown;
    for (int k = 0; k < sent; ++k)
      shown.push_back(u"Meddelande nr " + U(std::to_string(k)) + u" sänds ut");
    EXPECT_EQ(numbers, shown);
    EXPECT_EQ(platform::ControlText(9), u"Klart");
    platform::CloseWindow(app::kMainWindow);
  }
  app::runCounterText.clear();
}

TEST_F(KeyingTest, EscapeDuringTheScheduledWaitSendsNothing) {
  Build({{"ZB003", "E"}, {"ZB009", "X"}});  // sorts after every stamp of digits
  escapeSamples = {false, false, true, false};
  EXPECT_THROW(app::RunScheduled(), platform::RebuildRequested);
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(platform::ControlText(9), u"Inväntar starttid");
}

// A stop signal is acted on at the next wait slice: the wait throws, the
// element unwinds with its sidetone stopped, and the key-up code the program's
// end sends (ReleaseKey) is the last byte; no key-up is sent twice.
TEST_F(KeyingTest, StopSignalEndsTheRunAtTheNextWaitSlice) {
  struct Moment {
    const char* name;
    std::string label;  // control 9 and its row while the wait of that moment sleeps
    void (*run)();
    const char* bytes;  // on the line once the key is released
  };
  const Moment moments[] = {
      {"key down", "Meddelande nr 1 sänds ut@410", app::RunTest, "10"},
      {"pause", "Pause mellan utsändningarna@380", app::RunTest, "10"},
      {"scheduled wait", "Inväntar starttid@680", app::RunScheduled, ""},
  };
  platform::CatchStopSignals();
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    for (const Moment& moment : moments) {
      SCOPED_TRACE(std::string(moment.name) + ", signal " + std::to_string(signal));
      Build({{"ZB003", "T"}, {"ZB002", "50"}, {"ZB005", "500"}, {"ZB009", "X"}});
      const std::size_t before = Received().size();
      std::int64_t now = 1'000'000'000;
      output::SetWaitClock([&now] { return now; },
                           [&](std::int64_t until) {
                             now = until;
                             if (Label(9) == moment.label) raise(signal);
                           });
      try {
        moment.run();
        ADD_FAILURE() << "the run went on to its end";
      } catch (const platform::StopSignalled& stop) {
        EXPECT_EQ(stop.signal, signal);
      }
      output::SetWaitClock({}, {});
      float frames[480] = {};
      std::uint32_t channels = 1;
      const std::uint64_t read = output::RenderSidetone(frames, 480, &channels);
      for (std::uint64_t i = 0; i < read * channels && i < 480; ++i) ASSERT_EQ(frames[i], 0.0f);
      output::ReleaseKey();
      output::ReleaseKey();
      EXPECT_EQ(Received(before + std::strlen(moment.bytes)).substr(before), moment.bytes);
      platform::ForgetStopSignal();
      platform::CloseWindow(app::kMainWindow);
    }
  }
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
}

}  // namespace
