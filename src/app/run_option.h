// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of both programs: which run starts by itself, and the
// scheduled run's grid of the clock.
//   brivano [--run test|counted|scheduled] [SLOTS]
//   brivano-beacon [--run test|counted|scheduled] [--no-sidetone] [--check] [SLOTS]
// SLOTS: --every SECONDS [--offset SECONDS] [--no-clock-check], with the
// scheduled run only.

#include "morse/keying.h"
#include "morse/slot_grid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

using morse::RunKind;

// The run's name on the command line ("test", "counted", "scheduled").
std::optional<RunKind> RunKindNamed(std::string_view name);
std::string_view RunKindName(RunKind kind);
// The main window's button that starts the run (63, 64, 65), and the run a
// button starts (none for another control).
int RunButton(RunKind kind);
std::optional<RunKind> RunOfButton(int control);

// What a command line asked for. error is a Swedish message for standard
// error when the line cannot be used; then nothing else counts.
struct KeyerArguments {
  std::optional<RunKind> run;                // none: the window waits for a click
  std::optional<morse::SlotSchedule> slots;  // the run it starts only, not the buttons
  bool help = false;
  std::string error;
};
struct BeaconArguments {
  RunKind run = RunKind::kScheduled;
  std::optional<morse::SlotSchedule> slots;
  bool sidetone = true;
  bool check = false;  // only check the settings file for the run
  bool help = false;
  bool version = false;
  std::string error;
};

// The arguments after the program's name, as UTF-8.
KeyerArguments ParseKeyerArguments(const std::vector<std::string>& args);
BeaconArguments ParseBeaconArguments(const std::vector<std::string>& args);

// The usage lines for --help and after an error.
std::string KeyerUsage();
std::string BeaconUsage();

// Exit code of a command line that cannot be used (both programs).
inline constexpr int kBadArgumentsExit = 2;

}  // namespace app
