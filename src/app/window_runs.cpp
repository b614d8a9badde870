// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_runs.h"

#include "app/main_window.h"
#include "app/run_labels.h"
#include "app/run_values.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/window.h"

#include <utility>

namespace app {

using morse::RunKind;

namespace {

// Set by RunEnded only for a test or counted run that gives a reason, and cleared by
// TakeRunReport. A later report replaces an earlier one that was not taken.
std::optional<std::u16string> runReport;

}  // namespace

void ReadKeyingParameters() {
  // platform::ControlText is the reader, so the numbers are those on screen at the moment the run
  // starts.
  ReadFieldValues(keying, platform::ControlText);
}

void MainWindowObserver::RunStarted(RunKind kind) {
  if (kind == RunKind::kTest) ShowRunLabel(RunLabel::kTestRunning, u"Testkörning pågår");
  if (kind == RunKind::kCounted) ShowRunLabel(RunLabel::kCountedRunning, u"Nu körs n antal TX");
}

void MainWindowObserver::WaitingForStart(bool waiting) {
  // Seventeen blanks, the length of the waiting text, overwrite it instead of an empty string.
  ShowRunLabel(RunLabel::kWaitingForStart,
               waiting ? std::u16string(u"Inväntar starttid") : std::u16string(17, u' '));
}

void MainWindowObserver::BoardStarting(bool starting) {
  ShowRunLabel(RunLabel::kPortStatus,
               starting ? u"Kortet startar, sändningen börjar om ett ögonblick" : u"");
}

void MainWindowObserver::CharacterShown(std::int64_t messageNumber, std::u16string_view shown) {
  ShowRunLabel(RunLabel::kSending,
               u"Meddelande nr " + platform::DecimalText(messageNumber) + u" sänds ut");
  // The clock is refreshed on each character, and the shown text goes to field 12.
  app::RefreshClock();
  ShowInField(12, shown);
}

void MainWindowObserver::CarrierStarted(std::int64_t ms) {
  ShowRunLabel(RunLabel::kCarrier, u"Bärvåg i " + platform::DecimalText(ms) + u" millisekunder");
}

void MainWindowObserver::CarrierPauseStarted() {
  // The carrier label is blanked before the pause label appears, so only one of the two phases
  // shows at a time.
  ShowRunLabel(RunLabel::kCarrier, u"");
  ShowRunLabel(RunLabel::kCarrierPause, u"Paus mellan bärvåg och text");
}

void MainWindowObserver::CarrierPauseEnded() {
  ShowRunLabel(RunLabel::kCarrierPause, u"");
}

void MainWindowObserver::TransmissionPauseStarted() {
  // Blanking the sending label marks the end of the message before the pause text is shown.
  ShowRunLabel(RunLabel::kSending, u"");
  ShowRunLabel(RunLabel::kTransmissionPause, u"Pause mellan utsändningarna");
}

void MainWindowObserver::TransmissionPauseEnded() {
  ShowRunLabel(RunLabel::kTransmissionPause, u"");
}

void MainWindowObserver::CounterChanged(std::int64_t count) {
  // The count is stored with a leading blank in runCounterText, so a rebuilt window can show the
  // last count again.
  runCounterText = u' ' + platform::DecimalText(count);
  ShowInField(20, runCounterText);
}

void MainWindowObserver::PortTrouble(std::u16string_view why) {
  ShowRunLabel(RunLabel::kPortStatus, why);
}

// The reason comes once: in a box after a test or counted run, on the port's
// line in a scheduled one.
void MainWindowObserver::RunEnded(RunKind kind, std::u16string_view status,
                                  std::u16string_view why) {
  if (kind == RunKind::kTest) ShowRunLabel(RunLabel::kTestRunning, u" ");
  if (kind == RunKind::kCounted) ShowRunLabel(RunLabel::kCountedRunning, u" ");
  ShowRunLabel(RunLabel::kRunEnd, status);
  // A run that keyed everything passes an empty reason and leaves no report.
  if (why.empty()) return;
  // A scheduled run goes on, so its reason is shown on the port's line instead of being kept for a
  // box.
  if (kind == RunKind::kScheduled) {
    ShowRunLabel(RunLabel::kPortStatus, why);
  } else {
    runReport = std::u16string(why);
  }
}

bool MainWindowObserver::AbortRequested() {
  // The release of Escape, not its press, abandons the run.
  return platform::EscapeReleased();
}

void MainWindowObserver::RefreshClock() {
  app::RefreshClock();
}

void MainWindowObserver::PumpEvent() {
  // No separate drawing surface here: the pump is its event step alone, and
  // the event it takes is dropped.
  (void)platform::TakePendingEvent();
}

void RunFromWindow(RunKind kind) {
  ReadKeyingParameters();
  // std::exchange gives the command line's grid to this run only and empties it, so later runs
  // started by buttons get no grid.
  keying.slots = std::exchange(startupRunSlots, std::nullopt);
  MainWindowObserver observer;
  morse::Run(kind, keying, observer);
}

void RunTest() {
  RunFromWindow(RunKind::kTest);
}

void RunCounted() {
  RunFromWindow(RunKind::kCounted);
}

void RunScheduled() {
  RunFromWindow(RunKind::kScheduled);
}

std::optional<std::u16string> TakeRunReport() {
  // Taking the report clears it, so each reason is shown once.
  return std::exchange(runReport, std::nullopt);
}

}  // namespace app
