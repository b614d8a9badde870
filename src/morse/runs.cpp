// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/run_log.h"
#include "morse/slot_run.h"
#include "output/beeps.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace morse {

namespace {

std::u16string CurrentMinuteStamp() {
  return platform::FormatMinuteStamp(platform::LocalNow());
}

// The waits before a run's first element sleep until just past the next turn
// of the clock's second (for the clock label and the start minute), at most
// limitNs, and wake early for Escape, a stop signal or the windows. The main
// window's clock timer fires a millisecond past the turn too: one wake-up.
void WaitForNextSecond(std::int64_t limitNs) {
  constexpr std::int64_t kPastTheTurnNs = 1'000'000;
  output::WaitForInputUntilNs(output::WaitClockNs() +
                              std::min(limitNs, platform::NsToNextLocalSecond() + kPastTheTurnNs));
}

void KeepSoundForStart(const platform::LocalTime& now) {
  const platform::LocalTime soon = platform::SecondsLater(now, kSoundWarmUpLeadS);
  if (SortsAfter(keying.startStamp, platform::FormatMinuteStamp(soon))) {
    output::RestSoundWhenIdle();
  } else {
    output::EnsureSoundSystem();
  }
}

void PlaceLabel(int number, int x, int y, int width, int height, std::u16string_view text) {
  platform::PlaceLabel(platform::kMainWindow, number, x, y, width, height, text);
}

// The port's own line, beside the port field: the board's start and what
// kept key codes from it.
void ShowPortStatus(std::u16string_view text) {
  PlaceLabel(18, 460, 170, 760, 20, text);
}

// The board resets when its port opens and listens only after its
// bootloader has finished: the run waits for it before its first element, so
// the first transmission goes out whole. Escape and the clock stay live.
void AwaitBoard() {
  std::int64_t left = output::PrepareKeyingPort(keying.portName);
  if (left <= 0) return;
  ShowPortStatus(u"Kortet startar, sändningen börjar om ett ögonblick");
  // The sound device takes its own second or two to start at the first
  // element: it starts now, while the board does.
  output::EnsureSoundSystem();
  left = output::PrepareKeyingPort(keying.portName);
  while (left > 0) {
    if (platform::EscapeReleased()) platform::RequestRebuild();
    platform::RefreshClockLabel();
    WaitForNextSecond(left * 1'000'000);
    left = output::PrepareKeyingPort(keying.portName);
  }
  ShowPortStatus(u"");
}

std::optional<std::u16string> runReport;

// A run that did not reach the board never ends as a plain success: the
// status says so, and the reason comes once, in a box after a test or
// counted run, on the port's line in a scheduled one (which must not stop).
void EndRun(int x, bool modal) {
  const std::optional<output::KeyingTrouble> trouble = output::KeyingTroubleOfRun();
  if (!trouble) {
    PlaceLabel(9, x, 440, 200, 20, u"Klart");
    LogRunEnd(u"Klart");
    return;
  }
  const std::u16string_view status =
      trouble->elementsKeyed == 0 ? u"Ej nycklad" : u"Delvis nycklad";
  PlaceLabel(9, x, 440, 200, 20, status);
  const std::u16string text = output::DescribeKeyingTrouble(*trouble);
  LogRunEnd(status, text);
  if (modal) {
    runReport = text;
  } else {
    ShowPortStatus(text);
  }
}

void ShowRunCounter() {
  runCounterText = u' ' + platform::DecimalText(keying.messageNumber);
  platform::PlaceBorderedLabel(platform::kMainWindow, 20, 320, 440, 50, 20, runCounterText);
}

}  // namespace

std::optional<std::u16string> TakeRunReport() {
  return std::exchange(runReport, std::nullopt);
}

bool SortsAfter(std::u16string_view a, std::u16string_view b) {
  return a.compare(b) > 0;
}

void ReadKeyingParameters() {
  keying.toneHz = FieldNumber(platform::ControlText(27));
  keying.dotMs = FieldNumber(platform::ControlText(29));
  keying.text = platform::ControlText(31);
  keying.carrierMs = FieldNumber(platform::ControlText(33));
  keying.carrierPauseMs = FieldNumber(platform::ControlText(35));
  keying.transmissionPauseMs = FieldNumber(platform::ControlText(37));
  keying.transmissionCount = FieldNumber(platform::ControlText(39));
}

void RunTest() {
  PlaceLabel(15, 255, 680, 200, 20, u"Testkörning pågår");
  ReadKeyingParameters();
  const RunLog log(RunKind::kTest);
  output::BeginKeyingRun();
  AwaitBoard();
  keying.messageNumber = 1;
  LogTransmission();
  SendText();
  PlaceLabel(15, 255, 680, 200, 20, u" ");
  EndRun(390, true);
}

void RunCounted() {
  PlaceLabel(16, 385, 680, 200, 20, u"Nu körs n antal TX");
  ReadKeyingParameters();
  const RunLog log(RunKind::kCounted);
  output::BeginKeyingRun();
  AwaitBoard();
  for (keying.messageNumber = 1; keying.messageNumber <= keying.transmissionCount;
       ++keying.messageNumber) {
    PumpDisplay();
    LogTransmission();
    SendText();
    ShowRunCounter();
    // The count cannot pass the largest number: stop before it would wrap.
    if (keying.messageNumber == std::numeric_limits<std::int64_t>::max()) break;
  }
  PlaceLabel(16, 385, 680, 200, 20, u" ");
  EndRun(390, true);
}

// On the grid the slots start each transmission: the pause between them is
// not waited.
void SendScheduledOnGrid(const SlotSchedule& slots) {
  keying.transmissionPauseMs = 0;
  const SlotRunHooks hooks{
      .look =
          [] {
            if (platform::EscapeReleased()) platform::RequestRebuild();
            platform::RefreshClockLabel();
          },
      .transmit =
          [](std::int64_t n) {
            // The slot's instant is the first element's: the display's pump
            // comes after the text.
            keying.messageNumber = n - 1;
            SendText();
            PumpDisplay();
            keying.messageNumber = n;
            ShowRunCounter();
            if (const auto trouble = output::KeyingTroubleOfRun())
              ShowPortStatus(output::DescribeKeyingTrouble(*trouble));
          },
      .showWhy = ShowPortStatus,
  };
  SendOnGrid(slots, keying.startStamp, keying.stopStamp, hooks);
}

void RunScheduled() {
  const std::optional<SlotSchedule> slots = std::exchange(commandLineSlots, std::nullopt);
  output::PlayBeeps({{800, 500}});
  ReadKeyingParameters();
  const RunLog log(RunKind::kScheduled);
  output::BeginKeyingRun();
  // The board starts while the run waits for its minute.
  output::PrepareKeyingPort(keying.portName);
  keying.messageNumber = 0;
  PlaceLabel(9, 515, 680, 200, 20, u"Inväntar starttid");
  for (;;) {
    if (platform::EscapeReleased()) platform::RequestRebuild();
    platform::RefreshClockLabel();
    const platform::LocalTime now = platform::LocalNow();
    // The grid's slots take over a little before the minute.
    const platform::LocalTime until = slots ? platform::SecondsLater(now, kGridStartLeadS) : now;
    if (!SortsAfter(keying.startStamp, platform::FormatMinuteStamp(until))) break;
    // On a grid the slot's wait starts the device before the first slot.
    if (slots) {
      output::RestSoundWhenIdle();
    } else {
      KeepSoundForStart(now);
    }
    WaitForNextSecond(std::numeric_limits<std::int64_t>::max());
  }
  PlaceLabel(9, 515, 680, 200, 20, std::u16string(17, u' '));
  AwaitBoard();
  if (slots) {
    SendScheduledOnGrid(*slots);
    EndRun(390, false);
    return;
  }
  std::u16string stamp;
  do {
    stamp = CurrentMinuteStamp();
    PumpDisplay();
    LogTransmission();
    SendText();
    ++keying.messageNumber;
    ShowRunCounter();
    if (const auto trouble = output::KeyingTroubleOfRun())
      ShowPortStatus(output::DescribeKeyingTrouble(*trouble));
  } while (SortsAfter(keying.stopStamp, stamp));
  EndRun(390, false);
}

}  // namespace morse
