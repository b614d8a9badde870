// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs as the main window's buttons start them: the values read from
// the fields at the run's start, and what the run tells shown in the window's
// labels (run_labels.h).

#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/run_observer.h"

#include <optional>
#include <string>

namespace app {

// The window program's one record: the port and the two minutes as the
// window's build and the pick commands set them, the rest as the fields read
// at the last run's start. It outlives every rebuild of the main window.
inline morse::KeyingParameters keying;
// The grid of the clock for the run the command line starts (brivano --run
// scheduled --every ...); that run takes it, the buttons' runs keep the pause.
inline std::optional<morse::SlotSchedule> startupRunSlots;

// The counter label's text; it survives rebuilds of the main window.
inline std::u16string runCounterText;

// Reads the fields' values into keying (all but the port and the minutes).
void ReadKeyingParameters();

// What a run tells, shown in the main window; Escape released abandons it.
class MainWindowObserver final : public morse::RunObserver {
 public:
  void RunStarted(morse::RunKind kind) override;
  void WaitingForStart(bool waiting) override;
  void BoardStarting(bool starting) override;
  void CharacterShown(std::int64_t messageNumber, std::u16string_view shown) override;
  void CarrierStarted(std::int64_t ms) override;
  void CarrierPauseStarted() override;
  void CarrierPauseEnded() override;
  void TransmissionPauseStarted() override;
  void TransmissionPauseEnded() override;
  void CounterChanged(std::int64_t count) override;
  void PortTrouble(std::u16string_view why) override;
  void RunEnded(morse::RunKind kind, std::u16string_view status, std::u16string_view why) override;
  bool AbortRequested() override;
  void RefreshClock() override;
  void PumpEvent() override;
};

// The run of that kind with the fields' values, shown in the main window.
void RunFromWindow(morse::RunKind kind);
void RunTest();
void RunCounted();
void RunScheduled();

// What a test or counted run leaves to tell the operator (why it could not
// key), to be shown in a box once the run has given the windows back; none
// when all went out. A scheduled run, which must not stop, shows it on the
// port's line instead. Taking it clears it.
std::optional<std::u16string> TakeRunReport();

}  // namespace app
