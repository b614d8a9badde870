// SPDX-License-Identifier: GPL-3.0-or-later
// The runs with no window at all: this program links the platform's
// windowless half, as the beacon does, and the runs tell a recording
// observer what happens. The sound engine without a device, a
// pseudo-terminal as the board, a fake clock; sequences only.

#include "morse/run_observer.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "support/pty_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

using morse::RunKind;

std::string Utf8(std::u16string_view text) {
  return platform::ToUtf8(text);
}

// Each call as a line, with the bytes the board had when it came for the
// events that follow key codes.
class Recorder final : public morse::RunObserver {
 public:
  explicit Recorder(PtyBoard& board) : board_(board) {}

  void RunStarted(RunKind kind) override { Note("started " + Kind(kind)); }
  void WaitingForStart(bool waiting) override { Note(waiting ? "waiting" : "start minute"); }
  void BoardStarting(bool starting) override { Note(starting ? "board starting" : "board ready"); }
  void TransmissionBegins(std::int64_t n) override { Note("transmission " + std::to_string(n)); }
  void CharacterShown(std::int64_t number, std::u16string_view shown) override {
    Note("shown " + std::to_string(number) + " \"" + Utf8(shown) + '"');
  }
  void CarrierStarted(std::int64_t ms) override { Note("carrier " + std::to_string(ms)); }
  void CarrierPauseStarted() override { Note("carrier pause"); }
  void CarrierPauseEnded() override { Note("carrier pause ended"); }
  // Nothing is keyed in the pause: the line holds what the text sent.
  void TransmissionPauseStarted() override {
    sent += perTransmission;
    Note("pause, line " + board_.TextAfter(sent));
  }
  void TransmissionPauseEnded() override { Note("pause ended"); }
  void CounterChanged(std::int64_t count) override { Note("counter " + std::to_string(count)); }
  void PortTrouble(std::u16string_view why) override { Note("port: " + Utf8(why)); }
  void RunEnded(RunKind kind, std::u16string_view status, std::u16string_view why) override {
    Note("ended " + Kind(kind) + ", " + Utf8(status) + (why.empty() ? "" : ": " + Utf8(why)));
  }
  bool AbortRequested() override {
    ++looks;
    if (aborts.empty()) return false;
    const bool abort = aborts.front();
    aborts.pop_front();
    return abort;
  }
  void RefreshClock() override { ++clockRefreshes; }
  void PumpEvent() override { Note("pump"); }

  std::vector<std::string> events;
  std::deque<bool> aborts;          // AbortRequested's answers, in order; then no
  std::size_t perTransmission = 0;  // the bytes each transmission keys
  int looks = 0;
  int clockRefreshes = 0;

 private:
  std::size_t sent = 0;
  static std::string Kind(RunKind kind) {
    return kind == RunKind::kTest ? "test" : kind == RunKind::kCounted ? "counted" : "scheduled";
  }
  void Note(std::string line) { events.push_back(std::move(line)); }
  PtyBoard& board_;
};

class RunObserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    output::UseSoundSystemWithoutDevice();
    ASSERT_TRUE(output::EnsureSoundSystem());
  }
  void SetUp() override {
    ASSERT_TRUE(board.ok());
    output::SetBoardStartMs(0);
    output::SetWaitClock([this] { return now; }, [this](std::int64_t until) { now = until; });
    keying.toneHz = 700;
    keying.dotMs = 2;
    keying.text = u"E";
    keying.portName = platform::FromUtf8(board.slavePath());
  }
  void TearDown() override {
    output::SetWaitClock({}, {});
    output::DropKeyingPort();
    output::SetBoardStartMs(output::kBoardStartMs);
  }

  std::int64_t now = 1'000'000'000;
  PtyBoard board;
  morse::KeyingParameters keying;
};

TEST_F(RunObserverTest, ACountedRunTellsEachStepInOrder) {
  keying.carrierMs = 3;
  keying.carrierPauseMs = 1;
  keying.transmissionPauseMs = 1;
  keying.transmissionCount = 2;
  Recorder recorder(board);
  recorder.perTransmission = 4;  // the carrier and the dot
  morse::RunCounted(keying, recorder);
  const std::vector<std::string> expected{
      "started counted",
      "pump",
      "transmission 1",
      "carrier 3",
      "carrier pause",
      "carrier pause ended",
      "shown 1 \" E\"",
      "pause, line 1010",
      "pause ended",
      "pump",
      "pump",
      "counter 1",
      "pump",
      "transmission 2",
      "carrier 3",
      "carrier pause",
      "carrier pause ended",
      "shown 2 \" E\"",
      "pause, line 10101010",
      "pause ended",
      "pump",
      "pump",
      "counter 2",
      "ended counted, Klart",
  };
  EXPECT_EQ(recorder.events, expected);
  EXPECT_EQ(board.TextAfter(8), "10101010");
  EXPECT_EQ(recorder.looks, 2);  // once at each dot
  EXPECT_EQ(keying.messageNumber, 3);
}

TEST_F(RunObserverTest, TheBoardsStartAndTheStartMinuteAreToldAndLookedAround) {
  output::SetBoardStartMs(2500);
  keying.startStamp = u"";  // passed: the run starts at once
  keying.stopStamp = u"";
  Recorder recorder(board);
  recorder.perTransmission = 2;
  morse::RunScheduled(keying, recorder);
  ASSERT_GE(recorder.events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(recorder.events.begin(), recorder.events.begin() + 5),
            (std::vector<std::string>{"started scheduled", "waiting", "start minute",
                                      "board starting", "board ready"}));
  EXPECT_EQ(recorder.events.back(), "ended scheduled, Klart");
  // The wait for the minute looked once; the board's start once a second.
  EXPECT_GE(recorder.clockRefreshes, 3);
  EXPECT_EQ(recorder.looks, recorder.clockRefreshes + 1);  // and the dot
}

TEST_F(RunObserverTest, AnAbortAtADotUnwindsTheRunWithoutItsEnd) {
  keying.text = u"EE";
  Recorder recorder(board);
  recorder.aborts = {false, true};
  EXPECT_THROW(morse::RunTest(keying, recorder), platform::RebuildRequested);
  EXPECT_EQ(board.TextAfter(2), "10");
  EXPECT_EQ(recorder.events.back(), "shown 1 \" EE\"");
}

TEST_F(RunObserverTest, EscapeStopsACountedRunThatKeysNothing) {
  // No dot to look at Escape; without a look between the transmissions the
  // run would end "Klart" after all of them (or after hours, at a large count).
  keying.text = u"#";
  keying.transmissionCount = 100;
  Recorder recorder(board);
  recorder.aborts = {false, false, true};
  EXPECT_THROW(morse::RunCounted(keying, recorder), platform::RebuildRequested);
  EXPECT_EQ(recorder.looks, 3);
  EXPECT_EQ(recorder.events.back(), "pump");
  EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "counter 2"), 1);
  EXPECT_EQ(board.TextAfter(0), "");
}

TEST_F(RunObserverTest, APortThatDoesNotOpenIsToldAtTheEnd) {
  keying.portName = u"/nowhere/ttyACM9";
  keying.stopStamp = u"";
  Recorder recorder(board);
  morse::RunScheduled(keying, recorder);
  ASSERT_GE(recorder.events.size(), 2u);
  const std::string& trouble = recorder.events[recorder.events.size() - 2];
  const std::string& end = recorder.events.back();
  EXPECT_TRUE(trouble.starts_with("port: ")) << trouble;
  EXPECT_EQ(end, "ended scheduled, Ej nycklad: " + trouble.substr(6));
}

}  // namespace
