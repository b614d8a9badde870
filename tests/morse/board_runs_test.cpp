// SPDX-License-Identifier: GPL-3.0-or-later
// The runs and the board behind the port: the first run after an open waits
// for the board to start and then keys with its usual timing, and a run that
// could not key says so instead of ending "Klart". Real windows (offscreen),
// the sound engine without a device, a pseudo-terminal as the board and a
// fake clock.

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "support/keyer_fixture.h"

namespace {

using app::keying;
using test::U;
using test::Utf8;

// One wait of a run: its length, the bytes on the line and the port's label.
struct Wait {
  std::int64_t ms;
  std::string line;
  std::string portLabel;
  bool operator==(const Wait&) const = default;
};

void PrintTo(const Wait& w, std::ostream* os) {
  *os << w.ms << " ms, line " << w.line << ", port label " << w.portLabel;
}

class BoardRunsTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() { test::EnsureOfflineSoundSystem(); }
  void TearDown() override {
    output::SetWaitClock({}, {});
    output::DropKeyingPort();
    KeyerTest::TearDown();
  }
  // The main window over quick settings keying PORT; the clock is fake and
  // each wait is recorded with the bytes on the line and the port's label.
  void Build(const std::string& port, std::vector<std::pair<const char*, std::string>> more = {}) {
    std::vector<std::pair<const char*, std::string>> quick{
        {"ZB003", "E"}, {"ZB002", "2"}, {"ZB004", "0"}, {"ZB005", "0"},
        {"ZB007", "0"}, {"ZB006", "2"}, {"ZB008", port}};
    quick.insert(quick.end(), more.begin(), more.end());
    WriteFile("morlinde.cnf", SettingsBytes(quick));
    app::BuildMainWindow();
    output::SetWaitClock(
        [this] { return now; },
        [this](std::int64_t until) {
          // The bytes written so far, once they have crossed the line.
          waits.push_back({(until - now) / 1'000'000, board.TextAfter(0), PortLabel()});
          now = until;
        });
  }
  static std::string PortLabel() {
    return platform::ControlExists(18) ? Utf8(platform::ControlText(18)) : "";
  }

  std::int64_t now = 1'000'000'000;
  std::vector<Wait> waits;
  PtyBoard board;
};

TEST_F(BoardRunsTest, TheFirstRunWaitsForTheBoardAndThenKeysOnItsUsualTimeline) {
  ASSERT_TRUE(board.ok());
  output::SetBoardStartMs(50);
  Build(board.slavePath());
  app::RunTest();
  const std::string starting = "Kortet startar, sändningen börjar om ett ögonblick";
  // The board starts, with nothing on the line and the port's label shown;
  // then E goes out whole: the dot's key-down, its element gap and the
  // character gap.
  std::int64_t startMs = 0;
  std::size_t i = 0;
  for (; i < waits.size() && waits[i].portLabel == starting; ++i) {
    EXPECT_EQ(waits[i].line, "");
    startMs += waits[i].ms;
  }
  EXPECT_EQ(startMs, 50);
  ASSERT_GE(waits.size(), i + 3);
  EXPECT_EQ(waits[i], (Wait{2, "1", ""}));
  EXPECT_EQ(waits[i + 1].ms, 2);
  EXPECT_EQ(waits[i + 2].ms, 6);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  EXPECT_FALSE(app::TakeRunReport());

  // The port stays held: the next run starts at once.
  waits.clear();
  app::RunTest();
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits[0].ms, 2);
  EXPECT_EQ(board.TextAfter(4), "1010");
}

TEST_F(BoardRunsTest, ARunThatCouldNotKeySaysWhyOnceAndDoesNotEndKlart) {
  const struct {
    void (*run)();
    bool box;
    std::u16string status;
  } runs[] = {
      {app::RunTest, true, u"Ej nycklad"},
      {app::RunCounted, true, u"Ej nycklad"},
      {app::RunScheduled, false, u"Ej nycklad"},
  };
  const std::u16string why =
      u"Porten \"ACM9\" finns inte: kortet är inte anslutet, eller namnet är fel. Sändaren "
      u"nycklades inte.";
  platform::SetSerialDeviceDirectory(U(board.slavePath() + ".nowhere"));
  for (const auto& r : runs) {
    Build("ACM9", {{"ZB009", "2000-01-01 00:00"}, {"ZB010", "2000-01-01 00:00"}});
    r.run();
    EXPECT_EQ(platform::ControlText(9), r.status);
    const std::optional<std::u16string> report = app::TakeRunReport();
    EXPECT_FALSE(app::TakeRunReport());  // said once
    if (r.box) {
      ASSERT_TRUE(report);
      EXPECT_EQ(Utf8(*report), Utf8(why));
    } else {
      EXPECT_FALSE(report);  // a scheduled run never stops for a box
      EXPECT_EQ(PortLabel(), Utf8(why));
    }
    // The timing went on as if keyed: two transmissions of E for the counted run.
    EXPECT_FALSE(waits.empty());
  }
  platform::SetSerialDeviceDirectory(u"/dev");
}

}  // namespace
