// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon/check_command.h"

#include "app/run_option.h"
#include "beacon/beacon.h"
#include "beacon/check.h"
#include "output/event_log.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "settings/settings_file.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace beacon {
namespace {

// Turns the settings check into output and an exit code for two callers. CheckSettingsFile serves
// the --check command: it prints every problem to standard output and also writes them to a log it
// opens and closes itself. RefuseRun runs before a run, with the log already open, and sends the
// problems to standard error and the log. Both get their result through CheckNow, which reads the
// file and checks it at the current local minute, or returns a reason when the file cannot be
// read. Verdict gives the closing sentence with the problem count.
const std::string kSettingsName = platform::ToUtf8(settings::kSettingsFileName);

std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  // Falls back to "." when the current folder cannot be found, so every message still names a
  // place.
  return error ? std::string(".") : folder.string();
}

// The check now, or none with the reason when the file cannot be read.
std::optional<SettingsCheck> CheckNow(morse::RunKind run, std::string& unreadable) {
  const std::optional<std::string> bytes = ReadSettingsBytes();
  if (!bytes) {
    std::error_code error;
    // Asked only after a failed read, to tell a missing file from one that exists but cannot be
    // read; if exists itself fails it returns false, so the file is reported as missing.
    const bool exists = std::filesystem::exists(kSettingsName, error);
    // unreadable is filled only on this path; callers read it only when no check came back.
    unreadable = kSettingsName + (exists ? " kan inte läsas i " : " saknas i ") + WorkingFolder();
    return std::nullopt;
  }
  return CheckSettings(*bytes, run, platform::FormatMinuteStamp(platform::LocalNow()));
}

std::string Verdict(std::size_t problems) {
  return kSettingsName + " duger inte: " + std::to_string(problems) + " fel, inget sänds";
}

}  // namespace

int CheckSettingsFile(morse::RunKind run) {
  const std::string runName = "--run " + std::string(app::RunKindName(run));
  std::string unreadable;
  const std::optional<SettingsCheck> check = CheckNow(run, unreadable);
  if (!check) {
    std::printf("%s\n", unreadable.c_str());
    return kExitNoSettings;
  }
  std::printf("%s i %s, för %s:\n", kSettingsName.c_str(), WorkingFolder().c_str(),
              runName.c_str());
  for (const std::string& problem : check->problems) std::printf("  fel: %s\n", problem.c_str());
  if (!check->scheduleOver.empty())
    std::printf("  obs: schemat är slut: %s, så en tidsstyrd körning sänder inget\n",
                check->scheduleOver.c_str());
  // A fit file gives kExitDone even when the schedule is over; that note is printed above but is
  // not a problem.
  if (check->problems.empty()) {
    std::printf("%s duger\n", kSettingsName.c_str());
    std::fflush(stdout);
    return kExitDone;
  }
  std::printf("%s\n", Verdict(check->problems.size()).c_str());
  std::fflush(stdout);
  // The log beside the file keeps why the beacon did not start, as a run's
  // refusal would.
  output::EchoEventLog(nullptr);
  output::OpenEventLog("brivano-beacon");
  for (const std::string& problem : check->problems)
    output::LogEvent("Fel: " + kSettingsName + ": " + problem);
  output::LogEvent("Kontroll (" + runName + "): " + Verdict(check->problems.size()));
  output::CloseEventLog();
  return kExitNoSettings;
}

std::optional<int> RefuseRun(morse::RunKind run) {
  // To standard error, where the service's journal keeps it, and to the log.
  const auto complain = [](const std::string& text) {
    std::fprintf(stderr, "brivano-beacon: %s\n", text.c_str());
    output::LogEvent("Fel: " + text);
  };
  std::string unreadable;
  const std::optional<SettingsCheck> check = CheckNow(run, unreadable);
  if (!check) {
    complain(unreadable + ": inget sänds");
    return kExitNoSettings;
  }
  if (!check->problems.empty()) {
    for (const std::string& problem : check->problems) complain(kSettingsName + ": " + problem);
    complain(Verdict(check->problems.size()) + " (brivano-beacon --check visar felen)");
    return kExitNoSettings;
  }
  // A fit file whose schedule has passed is logged only, not sent to standard error, and returns
  // kExitDone so the beacon ends without keying.
  if (!check->scheduleOver.empty()) {
    output::LogEvent("Schemat är slut: " + check->scheduleOver + ", inget sänds");
    return kExitDone;
  }
  // None only when there are no problems and the schedule is not over.
  return std::nullopt;
}

}  // namespace beacon
