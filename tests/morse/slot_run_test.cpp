// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduled run on the grid with the clocks in the test's hand: the waits'
// clock advances only in the waits, the wall clock (UTC, and local time the
// same) runs on it plus whatever steps the test gives it, and the system's
// word on the clock is the test's. Real windows (offscreen), the sound engine
// without a device, a pseudo-terminal as the board, the log in the working
// folder.

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/event_log_lines.h"
#include "support/keyer_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using app::keying;
using test::LogTexts;
using test::U;
using test::Utf8;

constexpr std::int64_t kSecond = 1'000'000'000;
// 2027-01-01 11:59:50 UTC, when the run starts.
constexpr std::int64_t kBaseUtcS = 1'798'804'790;
constexpr platform::LocalTime kBase{2027, 1, 1, 11, 59, 50};

class SlotRunTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() { test::EnsureOfflineSoundSystem(); }

  void SetUp() override {
    KeyerTest::SetUp();
    platform::EscapeReleased();
    platform::SetUtcClock([this] { return kBaseUtcS * kSecond + now_ + step_; });
    platform::SetLocalClock([this] {
      return platform::SecondsLater(kBase, static_cast<int>((now_ + step_) / kSecond));
    });
    platform::SetClockTruthAnswer([this] { return truth_; });
    output::SetWaitClock([this] { return now_; },
                         [this](std::int64_t until) {
                           portLine.push_back(Utf8(platform::ControlText(18)));
                           now_ = until;
                           // What the test does to the clocks once the wall
                           // clock has reached its instant.
                           while (!events_.empty() && Wall() >= events_.front().first) {
                             events_.front().second();
                             events_.erase(events_.begin());
                           }
                         });
  }
  void TearDown() override {
    output::CloseEventLog();
    output::SetWaitClock({}, {});
    platform::SetUtcClock({});
    platform::SetClockTruthAnswer({});
    output::DropKeyingPort();
    KeyerTest::TearDown();
  }

  // Seconds of the wall clock after 12:00:00.
  double Wall() const { return static_cast<double>(now_ + step_) / kSecond - 10; }
  // At the first sleep that ends at or after 12:00:00 + seconds.
  void At(double seconds, std::function<void()> action) {
    events_.emplace_back(seconds, std::move(action));
  }
  void Step(std::int64_t ns) { step_ += ns; }

  // Runs the scheduled run on the grid over these settings, from 11:59:50 with
  // start minute 12:00 and stop minute 12:01 unless changed.
  void Run(morse::SlotGrid grid, std::vector<std::pair<const char*, std::string>> changes = {}) {
    std::vector<std::pair<const char*, std::string>> settings{
        {"ZB002", "2"},
        {"ZB003", "E"},
        {"ZB004", "0"},
        {"ZB005", "3000"},  // the pause, which the grid does not wait
        {"ZB007", "0"},
        {"ZB009", "2027-01-01 12:00"},
        {"ZB010", "2027-01-01 12:01"}};
    settings.insert(settings.end(), changes.begin(), changes.end());
    WriteFile("morlinde.cnf", SettingsBytes(settings));
    app::BuildMainWindow();
    keying.portName = U(board.slavePath());
    output::OpenEventLog("brivano");
    app::startupRunSlots = morse::SlotSchedule{grid, true};
    app::RunScheduled();
    output::CloseEventLog();
    endWall = Wall();
  }

  // The log's lines of the grid: transmissions, steps, skips, the clock's
  // word and the run's end.
  static std::vector<std::string> GridLines() {
    std::vector<std::string> lines;
    for (const std::string& text : LogTexts("brivano.log"))
      if (text.starts_with("Sändning") || text.starts_with("Klockan") ||
          text.starts_with("Körning slut"))
        lines.push_back(text);
    return lines;
  }

  static std::string Sent(int n, const char* slot) {
    return "Sändning nr " + std::to_string(n) + ": tidsstyrd, slot " + slot + " UTC";
  }
  // On the test's clocks nothing passes between the slot's instant and the
  // first key-down: the first element starts exactly on its slot.
  static std::string OnTime(int n, const char* slot) {
    return "Sändning nr " + std::to_string(n) + ": första nedtryckningen 0,0 ms efter slot " +
           slot + " UTC";
  }
  static std::string Done(int transmissions) {
    return "Körning slut: tidsstyrd, Klart, " + std::to_string(transmissions) +
           (transmissions == 1 ? " sändning" : " sändningar");
  }

  std::int64_t now_ = 0;
  std::int64_t step_ = 0;
  platform::ClockTruth truth_ = platform::ClockTruth::kSynchronised;
  std::vector<std::pair<double, std::function<void()>>> events_;
  std::vector<std::string> portLine;  // label 18 at each sleep
  double endWall = 0;
  PtyBoard board;
};

std::string Pairs(int elements) {
  std::string bytes;
  for (int i = 0; i < elements; ++i) bytes += "10";
  return bytes;
}

TEST_F(SlotRunTest, EachTransmissionOnItsSlotUntilTheStopMinute) {
  Run({10, 0});
  const std::vector<std::string> expected{
      "Klockan är synkroniserad enligt systemet: sändningen börjar på slot 12:00:00 UTC",
      Sent(1, "12:00:00"),
      OnTime(1, "12:00:00"),
      Sent(2, "12:00:10"),
      OnTime(2, "12:00:10"),
      Sent(3, "12:00:20"),
      OnTime(3, "12:00:20"),
      Sent(4, "12:00:30"),
      OnTime(4, "12:00:30"),
      Sent(5, "12:00:40"),
      OnTime(5, "12:00:40"),
      Sent(6, "12:00:50"),
      OnTime(6, "12:00:50"),
      Done(6)};
  EXPECT_EQ(GridLines(), expected);
  EXPECT_EQ(app::runCounterText, u" 6");
  // The stop minute is the next slot's: the run ends with the last
  // transmission, without waiting for 12:01:00.
  EXPECT_LT(endWall, 51);
  EXPECT_EQ(board.TextAfter(12), Pairs(6));
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, AStepOfTheClockForwardSkipsToTheNewTimesSlot) {
  At(13, [this] { Step(30 * kSecond); });
  Run({10, 0});
  const std::vector<std::string> lines = GridLines();
  const std::vector<std::string> expected{
      "Klockan är synkroniserad enligt systemet: sändningen börjar på slot 12:00:00 UTC",
      Sent(1, "12:00:00"),
      OnTime(1, "12:00:00"),
      Sent(2, "12:00:10"),
      OnTime(2, "12:00:10"),
      "Klockan ställdes 30,000 s framåt: nästa slot räknas från den nya tiden",
      Sent(3, "12:00:50"),
      OnTime(3, "12:00:50"),
      Done(3)};
  EXPECT_EQ(lines, expected);
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, AStepBackNeverSendsTwiceInASlot) {
  // Back into the slot just sent (12:00:13 becomes 12:00:01): 12:00:10 is not
  // sent again; the next is 12:00:20 by the new time.
  At(13, [this] { Step(-12 * kSecond); });
  Run({10, 0});
  const std::vector<std::string> expected{
      "Klockan är synkroniserad enligt systemet: sändningen börjar på slot 12:00:00 UTC",
      Sent(1, "12:00:00"),
      OnTime(1, "12:00:00"),
      Sent(2, "12:00:10"),
      OnTime(2, "12:00:10"),
      "Klockan ställdes 12,000 s bakåt: nästa slot räknas från den nya tiden",
      Sent(3, "12:00:20"),
      OnTime(3, "12:00:20"),
      Sent(4, "12:00:30"),
      OnTime(4, "12:00:30"),
      Sent(5, "12:00:40"),
      OnTime(5, "12:00:40"),
      Sent(6, "12:00:50"),
      OnTime(6, "12:00:50"),
      Done(6)};
  EXPECT_EQ(GridLines(), expected);
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, NothingSentUntilTheClockIsSynchronised) {
  truth_ = platform::ClockTruth::kUnsynchronised;
  At(25, [this] { truth_ = platform::ClockTruth::kSynchronised; });
  Run({10, 0});
  const std::string why =
      "Klockan är inte synkroniserad enligt systemet: inget sänds förrän den är det";
  const std::vector<std::string> expected{
      why + " (slot 12:00:00 UTC)",
      "Klockan är synkroniserad enligt systemet: sändningen börjar på slot 12:00:30 UTC",
      Sent(1, "12:00:30"),
      OnTime(1, "12:00:30"),
      Sent(2, "12:00:40"),
      OnTime(2, "12:00:40"),
      Sent(3, "12:00:50"),
      OnTime(3, "12:00:50"),
      Done(3)};
  EXPECT_EQ(GridLines(), expected);
  // The port's line says why while it waits, and no longer once it sends.
  EXPECT_NE(std::find(portLine.begin(), portLine.end(), why), portLine.end());
  EXPECT_EQ(portLine.back(), "");
  EXPECT_EQ(board.TextAfter(6), Pairs(3));
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, AClockThatNeverSynchronisesSendsNothingAndTheRunEndsAtTheStopMinute) {
  truth_ = platform::ClockTruth::kUnsynchronised;
  Run({10, 0});
  const std::vector<std::string> lines = GridLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Klockan är inte synkroniserad"));
  EXPECT_EQ(lines[1], Done(0));
  EXPECT_EQ(board.TextAfter(0), "");
}

TEST_F(SlotRunTest, TheStopMinuteReachedBetweenSlotsEndsTheRun) {
  // A minute's grid: one slot in the run's minute, then the stop minute's,
  // which is not sent; a step past the stop minute during a wait ends it too.
  Run({60, 0});
  EXPECT_EQ(GridLines().back(), Done(1));
  EXPECT_LT(endWall, 1);
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, AStepPastTheStopMinuteWhileWaitingEndsTheRun) {
  At(15, [this] { Step(120 * kSecond); });
  Run({30, 0});
  const std::vector<std::string> lines = GridLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Klockan ställdes 120,000 s framåt: nästa slot räknas från den nya tiden");
  EXPECT_EQ(lines.back(), Done(1));
  app::runCounterText.clear();
}

TEST_F(SlotRunTest, ATransmissionLongerThanThePeriodSkipsTheSlotsItOverran) {
  // A 15 s carrier from 12:00:00 overruns 12:00:10; the next is 12:00:20.
  Run({10, 0}, {{"ZB004", "15000"}});
  const std::vector<std::string> lines = GridLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], Sent(1, "12:00:00"));
  EXPECT_EQ(lines[2], OnTime(1, "12:00:00"));  // the carrier's key-down
  EXPECT_EQ(
      lines[3],
      "Sändningen räckte in i slot 12:00:10 UTC: den hoppas över, nästa är slot 12:00:20 UTC");
}

}  // namespace
