// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/empty_transmission.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/run_log.h"
#include "morse/run_observer.h"
#include "morse/slot_run.h"
#include "output/beeps.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/unwind.h"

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

// The waits before a run's first element look at Escape and the clock
// between their sleeps.
void LookAround(RunObserver& observer) {
  if (observer.AbortRequested()) platform::RequestRebuild();
  observer.RefreshClock();
}

// The waits before a run's first element sleep until just past the next turn
// of the clock's second (for the clock and the start minute), at most
// limitNs, and wake early for Escape, a stop signal or the windows. The main
// window's clock timer fires a millisecond past the turn too: one wake-up.
void WaitForNextSecond(std::int64_t limitNs) {
  constexpr std::int64_t kPastTheTurnNs = 1'000'000;
  output::WaitForInputUntilNs(output::WaitClockNs() +
                              std::min(limitNs, platform::NsToNextLocalSecond() + kPastTheTurnNs));
}

void KeepSoundForStart(const KeyingParameters& keying, const platform::LocalTime& now) {
  const platform::LocalTime soon = platform::SecondsLater(now, kSoundWarmUpLeadS);
  if (SortsAfter(keying.startStamp, platform::FormatMinuteStamp(soon))) {
    output::RestSoundWhenIdle();
  } else {
    output::EnsureSoundSystem();
  }
}

// The board resets when its port opens and listens only after its
// bootloader has finished: the run waits for it before its first element, so
// the first transmission goes out whole. Escape and the clock stay live.
void AwaitBoard(const KeyingParameters& keying, RunObserver& observer) {
  std::int64_t left = output::PrepareKeyingPort(keying.portName);
  if (left <= 0) return;
  observer.BoardStarting(true);
  // The sound device takes its own second or two to start at the first
  // element: it starts now, while the board does.
  output::EnsureSoundSystem();
  left = output::PrepareKeyingPort(keying.portName);
  while (left > 0) {
    LookAround(observer);
    WaitForNextSecond(left * 1'000'000);
    left = output::PrepareKeyingPort(keying.portName);
  }
  observer.BoardStarting(false);
}

void SendTransmission(KeyingParameters& keying, RunObserver& observer) {
  observer.TransmissionBegins(LogTransmission());
  SendText(keying, observer);
}

// A run that keyed: the port's line says when the sidetone was silent.
void ShowSidetoneSilence(RunObserver& observer) {
  const std::u16string silence = output::DescribeSidetoneSilence();
  if (!silence.empty()) observer.PortTrouble(silence);
}

// A run that did not reach the board never ends as a plain success: the
// status says so, with the reason.
void EndRun(RunKind kind, RunObserver& observer) {
  const std::optional<output::KeyingTrouble> trouble = output::KeyingTroubleOfRun();
  if (!trouble) {
    LogRunEnd(u"Klart");
    observer.RunEnded(kind, u"Klart", {});
    ShowSidetoneSilence(observer);
    return;
  }
  const std::u16string_view status =
      trouble->elementsKeyed == 0 ? u"Ej nycklad" : u"Delvis nycklad";
  const std::u16string text = output::DescribeKeyingTrouble(*trouble);
  LogRunEnd(status, text);
  observer.RunEnded(kind, status, text);
}

}  // namespace

bool SortsAfter(std::u16string_view a, std::u16string_view b) {
  return a.compare(b) > 0;
}

void Run(RunKind kind, KeyingParameters& keying, RunObserver& observer) {
  switch (kind) {
    case RunKind::kTest:
      RunTest(keying, observer);
      break;
    case RunKind::kCounted:
      RunCounted(keying, observer);
      break;
    case RunKind::kScheduled:
      RunScheduled(keying, observer);
      break;
  }
}

void RunTest(KeyingParameters& keying, RunObserver& observer) {
  observer.RunStarted(RunKind::kTest);
  const RunLog log(RunKind::kTest, keying);
  output::BeginKeyingRun();
  AwaitBoard(keying, observer);
  keying.messageNumber = 1;
  SendTransmission(keying, observer);
  EndRun(RunKind::kTest, observer);
}

void RunCounted(KeyingParameters& keying, RunObserver& observer) {
  observer.RunStarted(RunKind::kCounted);
  const RunLog log(RunKind::kCounted, keying);
  output::BeginKeyingRun();
  AwaitBoard(keying, observer);
  // A transmission that keys nothing has no dot to look at Escape: the run
  // looks between them, or a large count of them could not be stopped.
  const bool keysNothing = KeysNothing(keying.text, keying.carrierMs);
  for (keying.messageNumber = 1; keying.messageNumber <= keying.transmissionCount;
       ++keying.messageNumber) {
    observer.PumpEvent();
    if (keysNothing) LookAround(observer);
    SendTransmission(keying, observer);
    observer.CounterChanged(keying.messageNumber);
    // The count cannot pass the largest number: stop before it would wrap.
    if (keying.messageNumber == std::numeric_limits<std::int64_t>::max()) break;
  }
  EndRun(RunKind::kCounted, observer);
}

namespace {

// On the grid the slots start each transmission: the pause between them is
// not waited (the record has its pause back once the run ends).
void SendScheduledOnGrid(KeyingParameters& keying, RunObserver& observer) {
  struct PauseBack {
    KeyingParameters& keying;
    std::int64_t pauseMs;
    ~PauseBack() { keying.transmissionPauseMs = pauseMs; }
  } pauseBack{keying, std::exchange(keying.transmissionPauseMs, 0)};
  const SlotRunHooks hooks{
      .look = [&observer] { LookAround(observer); },
      .transmit =
          [&keying, &observer](std::int64_t n) {
            // The slot's instant is the first element's: the pump of the
            // front end's events comes after the text.
            observer.TransmissionBegins(n);
            SendText(keying, observer);
            observer.PumpEvent();
            keying.messageNumber = n;
            observer.CounterChanged(n);
            if (const auto trouble = output::KeyingTroubleOfRun())
              observer.PortTrouble(output::DescribeKeyingTrouble(*trouble));
            else
              ShowSidetoneSilence(observer);
          },
      .showWhy = [&observer](std::u16string_view why) { observer.PortTrouble(why); },
  };
  SendOnGrid(*keying.slots, keying.startStamp, keying.stopStamp, hooks);
}

}  // namespace

void RunScheduled(KeyingParameters& keying, RunObserver& observer) {
  observer.RunStarted(RunKind::kScheduled);
  output::PlayBeeps({{800, 500}});
  const RunLog log(RunKind::kScheduled, keying);
  output::BeginKeyingRun();
  // The board starts while the run waits for its minute.
  output::PrepareKeyingPort(keying.portName);
  keying.messageNumber = 0;
  observer.WaitingForStart(true);
  for (;;) {
    LookAround(observer);
    const platform::LocalTime now = platform::LocalNow();
    // The grid's slots take over a little before the minute.
    const platform::LocalTime until =
        keying.slots ? platform::SecondsLater(now, kGridStartLeadS) : now;
    if (!SortsAfter(keying.startStamp, platform::FormatMinuteStamp(until))) break;
    // On a grid the slot's wait starts the device before the first slot.
    if (keying.slots) {
      output::RestSoundWhenIdle();
    } else {
      KeepSoundForStart(keying, now);
    }
    WaitForNextSecond(std::numeric_limits<std::int64_t>::max());
  }
  observer.WaitingForStart(false);
  AwaitBoard(keying, observer);
  if (keying.slots) {
    SendScheduledOnGrid(keying, observer);
    EndRun(RunKind::kScheduled, observer);
    return;
  }
  std::u16string stamp;
  const bool keysNothing = KeysNothing(keying.text, keying.carrierMs);
  do {
    stamp = CurrentMinuteStamp();
    const EmptyTransmissionPace pace(keysNothing);
    observer.PumpEvent();
    SendTransmission(keying, observer);
    ++keying.messageNumber;
    observer.CounterChanged(keying.messageNumber);
    if (const auto trouble = output::KeyingTroubleOfRun())
      observer.PortTrouble(output::DescribeKeyingTrouble(*trouble));
    else
      ShowSidetoneSilence(observer);
    pace.Finish(observer);
  } while (SortsAfter(keying.stopStamp, stamp));
  EndRun(RunKind::kScheduled, observer);
}

}  // namespace morse
