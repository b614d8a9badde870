// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_option.h"

#include <array>
#include <cstdint>
#include <utility>

namespace app {
namespace {

// Each run kind's row joins its command-line name to the number of the main-window button that
// starts it, so lookups in both directions read one table.
struct RunName {
  RunKind kind;
  std::string_view name;
  int button;
};
// Kinds, names and buttons are all distinct across the three rows, so each lookup below matches at
// most one row.
constexpr std::array<RunName, 3> kRunNames{{
    {RunKind::kTest, "test", 63},
    {RunKind::kCounted, "counted", 64},
    {RunKind::kScheduled, "scheduled", 65},
}};

// Returns the last row when no row matches, so RunKindName and RunButton always return a value.
const RunName& Named(RunKind kind) {
  for (const RunName& entry : kRunNames)
    if (entry.kind == kind) return entry;
  return kRunNames.back();
}

// Takes "--run KIND" or "--run=KIND" at args[i] (moving i past its value);
// false when args[i] is another option. A taken but unusable one sets error.
bool TakeRunOption(const std::vector<std::string>& args, std::size_t& i,
                   std::optional<RunKind>& run, std::string& error) {
  const std::string_view arg = args[i];
  std::string value;
  if (arg == "--run") {
    if (i + 1 >= args.size()) {
      error = "--run saknar värde: ange test, counted eller scheduled";
      return true;
    }
    // The pre-increment leaves i on the value, and the caller's loop increment then steps past it.
    // For example, with {"--run", "test", "-h"} and i = 0, the call ends with i = 1 and the loop
    // resumes at "-h".
    value = args[++i];
  } else if (arg.starts_with("--run=")) {
    // Everything after the six characters of "--run=" is the value, so "--run=" alone gives an
    // empty value, which RunKindNamed then rejects.
    value = arg.substr(6);
  } else {
    return false;
  }
  // A second --run is refused even when it names the same kind as the first.
  if (run) {
    error = "--run får bara anges en gång";
    return true;
  }
  run = RunKindNamed(value);
  if (!run)
    error = "okänd körning \"" + value + "\" till --run: ange test, counted eller scheduled";
  // Returns true after setting error too, so the caller does not treat the argument as unknown and
  // overwrite the message.
  return true;
}

std::string UnknownOption(std::string_view arg) {
  return "okänt val \"" + std::string(arg) + "\"";
}

// The options of the grid as they come, checked together at the end.
struct SlotWords {
  // These stay empty until their option is seen, which lets a repeat be caught and lets SlotsOf
  // tell an absent option from a given 0.
  std::optional<std::int64_t> every;
  std::optional<std::int64_t> offset;
  bool noClockCheck = false;
};

// A count of seconds: decimal digits alone, at most nine of them (a day has
// five), so no sign, blank or fraction slips through.
std::optional<std::int64_t> Seconds(std::string_view text) {
  // The nine-digit cap keeps the value below 10^9, well inside int64_t, so the accumulation cannot
  // overflow. For example, "0900" gives 900, while "+5" and "" give none.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Takes "--every N", "--every=N", "--offset N", "--offset=N" or
// "--no-clock-check" at args[i]; false when args[i] is another option.
bool TakeSlotOption(const std::vector<std::string>& args, std::size_t& i, SlotWords& words,
                    std::string& error) {
  const std::string_view arg = args[i];
  if (arg == "--no-clock-check") {
    words.noClockCheck = true;
    return true;
  }
  // One parse serves both options that take a value; each pair gives the option's name and the
  // SlotWords field that receives it.
  for (const auto& [name, target] : {std::pair{std::string_view("--every"), &words.every},
                                     std::pair{std::string_view("--offset"), &words.offset}}) {
    std::string value;
    if (arg == name) {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " saknar värde: ange ett helt antal sekunder";
        return true;
      }
      value = args[++i];
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
    } else {
      continue;
    }
    // A repeat, a bad number and a good one all return true, because the argument was recognized;
    // error alone tells the outcome.
    if (*target) {
      error = std::string(name) + " får bara anges en gång";
    } else if (const std::optional<std::int64_t> seconds = Seconds(value)) {
      *target = seconds;
    } else {
      error = std::string(name) + " vill ha ett helt antal sekunder, inte \"" + value + "\"";
    }
    return true;
  }
  // No name matched and i is untouched, so the caller can go on to test its own options.
  return false;
}

// The grid the words make for the run; error when they make none or belong
// to no scheduled run.
std::optional<morse::SlotSchedule> SlotsOf(const SlotWords& words, std::optional<RunKind> run,
                                           std::string& error) {
  // Without --every, the other grid words have nothing to adjust. If both are given, the
  // --no-clock-check message is the one left.
  if (!words.every) {
    if (words.offset) error = "--offset gäller bara med --every";
    if (words.noClockCheck) error = "--no-clock-check gäller bara med --every";
    return std::nullopt;
  }
  // An absent run also fails this test, so in the keyer --every needs an explicit "--run
  // scheduled". The beacon passes its default scheduled kind.
  if (run != RunKind::kScheduled) {
    error = "--every gäller bara den tidsstyrda körningen (--run scheduled)";
    return std::nullopt;
  }
  // An absent offset counts as 0. SlotGridError's text becomes the parse error, and an empty text
  // lets the grid through.
  const morse::SlotGrid grid{*words.every, words.offset.value_or(0)};
  error = morse::SlotGridError(grid.periodS, grid.offsetS);
  if (!error.empty()) return std::nullopt;
  // The flag passed is true unless --no-clock-check was given.
  return morse::SlotSchedule{grid, !words.noClockCheck};
}

// Both usage texts share this, so the grid options read the same in both programs.
constexpr std::string_view kSlotUsage =
    "  --every SEKUNDER   den tidsstyrda körningens sändningar börjar på klockans rutnät\n"
    "                     (UTC): var SEKUNDER:e sekund räknat från 00:00, ett tal som\n"
    "                     delar 86400; pausen mellan sändningarna används inte\n"
    "  --offset SEKUNDER  rutnätet förskjutet så många sekunder (mindre än perioden)\n"
    "  --no-clock-check   sänder även när systemet inte kallar klockan synkroniserad\n";

}  // namespace

// The match is exact and case-sensitive; for example, "Test" gives none.
std::optional<RunKind> RunKindNamed(std::string_view name) {
  for (const RunName& entry : kRunNames)
    if (entry.name == name) return entry.kind;
  return std::nullopt;
}

std::string_view RunKindName(RunKind kind) {
  return Named(kind).name;
}

int RunButton(RunKind kind) {
  return Named(kind).button;
}

// Gives none for any control not in the table, so every clicked control can be passed in.
std::optional<RunKind> RunOfButton(int control) {
  for (const RunName& entry : kRunNames)
    if (entry.button == control) return entry.kind;
  return std::nullopt;
}

KeyerArguments ParseKeyerArguments(const std::vector<std::string>& args) {
  KeyerArguments parsed;
  SlotWords slots;
  // The loop stops at the first error, so later arguments are never looked at and the first
  // complaint is the one reported.
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    // Run and grid options are tried before the program's own words; a taker that does not own the
    // argument returns false and leaves i alone.
    if (TakeRunOption(args, i, parsed.run, parsed.error)) continue;
    if (TakeSlotOption(args, i, slots, parsed.error)) continue;
    if (args[i] == "--help" || args[i] == "-h") {
      parsed.help = true;
    } else {
      parsed.error = UnknownOption(args[i]);
    }
  }
  // The grid is checked only after all arguments are seen, because --every may come before --run.
  // The check is skipped when an error already stands, so that message is kept.
  if (parsed.error.empty()) parsed.slots = SlotsOf(slots, parsed.run, parsed.error);
  return parsed;
}

BeaconArguments ParseBeaconArguments(const std::vector<std::string>& args) {
  BeaconArguments parsed;
  std::optional<RunKind> run;
  SlotWords slots;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    if (TakeRunOption(args, i, run, parsed.error)) continue;
    if (TakeSlotOption(args, i, slots, parsed.error)) continue;
    if (args[i] == "--no-sidetone") {
      parsed.sidetone = false;
    } else if (args[i] == "--check") {
      parsed.check = true;
    } else if (args[i] == "--help" || args[i] == "-h") {
      parsed.help = true;
    } else if (args[i] == "--version") {
      parsed.version = true;
    } else {
      parsed.error = UnknownOption(args[i]);
    }
  }
  // The beacon always has a kind, scheduled unless --run named another. It is set before SlotsOf,
  // so --every works without --run.
  parsed.run = run.value_or(RunKind::kScheduled);
  if (parsed.error.empty()) parsed.slots = SlotsOf(slots, parsed.run, parsed.error);
  return parsed;
}

std::string KeyerUsage() {
  return "Användning: brivano [--run test|counted|scheduled] [--every SEKUNDER [--offset "
         "SEKUNDER]\n"
         "                [--no-clock-check]]\n"
         "  --run KÖRNING  startar körningen när huvudfönstret är byggt, som ett klick\n"
         "                 på \"Testa slingan\", \"Kör n antal TX\" eller \"Tid start/stopp\"\n" +
         std::string(kSlotUsage);
}

std::string BeaconUsage() {
  return "Användning: brivano-beacon [--run test|counted|scheduled] [--no-sidetone] [--check]\n"
         "                [--every SEKUNDER [--offset SEKUNDER] [--no-clock-check]]\n"
         "  --run KÖRNING   test, counted eller scheduled (standard: scheduled)\n"
         "  --no-sidetone   ingen sidoton (nyckling och tider som annars)\n"
         "  --check         granskar bara morlinde.cnf för körningen och visar alla fel;\n"
         "                  slutkod 0 när filen duger, 3 när den inte gör det\n" +
         std::string(kSlotUsage) +
         "  --version       visar versionen\n"
         "Läser morlinde.cnf i arbetsmappen och skriver aldrig i den.\n";
}

}  // namespace app
