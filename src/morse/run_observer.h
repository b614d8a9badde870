// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run tells its front end while it keys, and what it asks of it
// between elements. The window program shows it in the main window's labels,
// the beacon in its log; the runs know neither. Every call has a default that
// does nothing, so a front end answers only what it shows.

#include "morse/keying.h"

#include <cstdint>
#include <string_view>

namespace morse {

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The run has its values and begins (before its first log line).
  virtual void RunStarted(RunKind) {}
  // The scheduled run waits for its start minute; false once the minute came.
  virtual void WaitingForStart(bool) {}
  // The board behind the port starts (it resets when the port opens); false
  // once it listens.
  virtual void BoardStarting(bool) {}
  // Transmission n of the run begins, n counting from 1.
  virtual void TransmissionBegins(std::int64_t) {}
  // Before each character of a transmission: the message number the run
  // shows and the characters shown so far (a blank, then the text up to
  // this one).
  virtual void CharacterShown(std::int64_t, std::u16string_view) {}
  // The carrier before the text is keyed for that many ms; then the pause
  // after it begins and ends. A carrier that could not sound has no pause.
  virtual void CarrierStarted(std::int64_t) {}
  virtual void CarrierPauseStarted() {}
  virtual void CarrierPauseEnded() {}
  // The text is out; the pause between transmissions begins and ends.
  virtual void TransmissionPauseStarted() {}
  virtual void TransmissionPauseEnded() {}
  // The run's counter after a transmission.
  virtual void CounterChanged(std::int64_t) {}
  // What keeps key codes from the board, during a scheduled run that goes on.
  virtual void PortTrouble(std::u16string_view) {}
  // The run's end: "Klart", "Ej nycklad" or "Delvis nycklad", and why it
  // could not key (empty when all went out). Comes after the run's last log
  // line.
  virtual void RunEnded(RunKind, std::u16string_view, std::u16string_view) {}

  // The run's looks between elements and in its waits: true when the
  // operator asked to abandon it (Escape released); the run then unwinds
  // with platform::RebuildRequested.
  virtual bool AbortRequested() { return false; }
  // The clock shown to the operator, if any, is brought up to the second.
  virtual void RefreshClock() {}
  // One pending event of the front end is taken and dropped.
  virtual void PumpEvent() {}
};

}  // namespace morse
