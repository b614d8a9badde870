// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_option.h"

#include <array>

namespace app {
namespace {

struct RunName {
  RunKind kind;
  std::string_view name;
  int button;
};
constexpr std::array<RunName, 3> kRunNames{{
    {RunKind::kTest, "test", 63},
    {RunKind::kCounted, "counted", 64},
    {RunKind::kScheduled, "scheduled", 65},
}};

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
    value = args[++i];
  } else if (arg.starts_with("--run=")) {
    value = arg.substr(6);
  } else {
    return false;
  }
  if (run) {
    error = "--run får bara anges en gång";
    return true;
  }
  run = RunKindNamed(value);
  if (!run)
    error = "okänd körning \"" + value + "\" till --run: ange test, counted eller scheduled";
  return true;
}

std::string UnknownOption(std::string_view arg) {
  return "okänt val \"" + std::string(arg) + "\"";
}

}  // namespace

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

std::optional<RunKind> RunOfButton(int control) {
  for (const RunName& entry : kRunNames)
    if (entry.button == control) return entry.kind;
  return std::nullopt;
}

KeyerArguments ParseKeyerArguments(const std::vector<std::string>& args) {
  KeyerArguments parsed;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    if (TakeRunOption(args, i, parsed.run, parsed.error)) continue;
    if (args[i] == "--help" || args[i] == "-h") {
      parsed.help = true;
    } else {
      parsed.error = UnknownOption(args[i]);
    }
  }
  return parsed;
}

BeaconArguments ParseBeaconArguments(const std::vector<std::string>& args) {
  BeaconArguments parsed;
  std::optional<RunKind> run;
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    if (TakeRunOption(args, i, run, parsed.error)) continue;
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
  parsed.run = run.value_or(RunKind::kScheduled);
  return parsed;
}

std::string KeyerUsage() {
  return "Användning: brivano [--run test|counted|scheduled]\n"
         "  --run KÖRNING  startar körningen när huvudfönstret är byggt, som ett klick\n"
         "                 på \"Testa slingan\", \"Kör n antal TX\" eller \"Tid start/stopp\"\n";
}

std::string BeaconUsage() {
  return "Användning: brivano-beacon [--run test|counted|scheduled] [--no-sidetone] [--check]\n"
         "  --run KÖRNING   test, counted eller scheduled (standard: scheduled)\n"
         "  --no-sidetone   ingen sidoton (nyckling och tider som annars)\n"
         "  --check         granskar bara morlinde.cnf för körningen och visar alla fel;\n"
         "                  slutkod 0 när filen duger, 3 när den inte gör det\n"
         "  --version       visar versionen\n"
         "Läser morlinde.cnf i arbetsmappen och skriver aldrig i den.\n";
}

}  // namespace app
