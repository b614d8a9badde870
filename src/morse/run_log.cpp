// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/run_log.h"

#include "morse/empty_transmission.h"
#include "morse/keying_parameters.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "platform/stop.h"
#include "platform/text.h"

#include <string>

namespace morse {
namespace {

// One run's log state, shared by every function here through the single variable run; each RunLog
// replaces it whole.
struct RunState {
  const char* kind = "";
  std::int64_t transmissions = 0;
  // Cleared by LogRunEnd or LogRunAborted, so the destructor's abort line appears only for a run
  // that never logged its end.
  bool open = false;
  // Its transmissions key nothing: said once, not at every transmission.
  bool keysNothing = false;
};
RunState run;

const char* KindWord(RunKind kind) {
  switch (kind) {
    case RunKind::kTest:
      return "test";
    case RunKind::kCounted:
      return "antal";
    case RunKind::kScheduled:
      return "tidsstyrd";
  }
  // Reached only for a value outside the enum, which then logs an empty kind.
  return "";
}

std::string Quoted(std::u16string_view text) {
  return '"' + platform::ToUtf8(text) + '"';
}

std::string Ms(const char* what, std::int64_t ms) {
  return std::string(what) + ' ' + std::to_string(ms) + " ms, ";
}

std::string Values(RunKind kind, const KeyingParameters& keying) {
  std::string text = "ton " + std::to_string(keying.toneHz) + " Hz, " + Ms("punkt", keying.dotMs) +
                     Ms("bärvåg", keying.carrierMs) +
                     Ms("paus efter bärvåg", keying.carrierPauseMs) +
                     Ms("paus mellan sändningar", keying.transmissionPauseMs);
  // Only the counted run logs its count and only the scheduled run its start and stop stamps; the
  // test run logs neither.
  if (kind == RunKind::kCounted) text += "antal " + std::to_string(keying.transmissionCount) + ", ";
  if (kind == RunKind::kScheduled)
    text += "start " + Quoted(keying.startStamp) + ", stopp " + Quoted(keying.stopStamp) + ", ";
  text += "port " + Quoted(keying.portName);
  if (!output::IsPortSelected(keying.portName)) text += " (ingen: bara medhörning)";
  return text + ", text " + Quoted(keying.text);
}

std::string Transmissions() {
  // Singular only for exactly one: zero gives "0 sändningar".
  return std::to_string(run.transmissions) + (run.transmissions == 1 ? " sändning" : " sändningar");
}

}  // namespace

RunLog::RunLog(RunKind kind, const KeyingParameters& keying) {
  // Zeroes the counter and reopens the run, so a new run never counts on from the previous one.
  run = RunState{KindWord(kind), 0, true, KeysNothing(keying.text, keying.carrierMs)};
  output::LogEvent("Körning startad: " + std::string(run.kind) + "; " + Values(kind, keying));
}

RunLog::~RunLog() {
  // Only two things leave a run early: Escape, which rebuilds the main
  // window, and a stop signal.
  try {
    // Without a pending stop signal the cause is taken to be Escape; after a logged end
    // LogRunAborted writes nothing.
    LogRunAborted(platform::StopRequested() ? "stoppsignal" : "Escape");
  } catch (...) {
    // Unwinding already: a line that cannot be made is dropped.
  }
}

void LogRunAborted(std::string_view why) {
  // A second abort, or one after the end line, logs nothing.
  if (!run.open) return;
  run.open = false;
  output::LogEvent("Körning avbruten: " + std::string(run.kind) + ", " + std::string(why) + ", " +
                   Transmissions());
}

std::int64_t LogTransmission(std::string_view detail) {
  ++run.transmissions;
  // For example, three transmissions that key nothing log one line at the first, and the end line
  // then says "3 sändningar".
  if (run.keysNothing) {
    if (run.transmissions == 1)
      output::LogEvent("Sändning nr 1: " + std::string(run.kind) +
                       ", inget att sända (ingen bärvåg, inget tecken att nyckla); "
                       "följande sändningar räknas bara i körningens slut");
    return run.transmissions;
  }
  std::string text = "Sändning nr " + std::to_string(run.transmissions) + ": " + run.kind;
  // An empty detail leaves no trailing comma.
  if (!detail.empty()) text += ", " + std::string(detail);
  output::LogEvent(text);
  return run.transmissions;
}

void LogRunEnd(std::u16string_view status, std::u16string_view why) {
  // Closes the run without checking that it was open, so the destructor that follows stays silent.
  run.open = false;
  std::string text = "Körning slut: " + std::string(run.kind) + ", " + platform::ToUtf8(status) +
                     ", " + Transmissions();
  if (!why.empty()) text += ": " + platform::ToUtf8(why);
  output::LogEvent(text);
}

}  // namespace morse
