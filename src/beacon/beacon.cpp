// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon/beacon.h"

#include "app/key_guard.h"
#include "app/keying_priority.h"
#include "app/run_values.h"
#include "beacon/check_command.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/run_observer.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "settings/settings_file.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace beacon {
namespace {

const std::string kSettingsName = platform::ToUtf8(settings::kSettingsFileName);

// To standard error, where the service's journal keeps it, and to the log.
void Complain(const std::string& text) {
  std::fprintf(stderr, "brivano-beacon: %s\n", text.c_str());
  output::LogEvent("Fel: " + text);
}

std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string(".") : folder.string();
}

// The run's ends go to the journal: a run that could not key says why there,
// as the window program says it in a box or on the port's line.
class JournalObserver final : public morse::RunObserver {
 public:
  void RunEnded(morse::RunKind, std::u16string_view, std::u16string_view why) override {
    if (why.empty()) return;
    notKeyed = true;
    Complain(platform::ToUtf8(why));
  }
  bool notKeyed = false;
};

// The run as its button starts it in a window built from these settings; the
// exit code it ends with.
int KeyRun(const app::BeaconArguments& arguments, const settings::SettingValues& values) {
  const app::KeyingThreadPriority priority;
  morse::KeyingParameters keying = app::KeyingParametersFromSettings(values);
  keying.slots = arguments.slots;
  JournalObserver observer;
  morse::Run(arguments.run, keying, observer);
  return observer.notKeyed ? kExitNotKeyed : kExitDone;
}

}  // namespace

int RunBeacon(const app::BeaconArguments& arguments) {
  // A transmitter keyed when the beacon ends stays keyed: every way out sends
  // the key-up code first, a crash too.
  app::GuardTheKey(output::ReleaseKey);
  output::EchoEventLog(stdout);
  output::OpenEventLog("brivano-beacon");

  // Never the defaults: without a readable file of its own nothing is sent,
  // and the file is never made or written.
  const std::optional<settings::SettingValues> values = settings::ReadExistingSettings();
  if (!values) {
    std::error_code error;
    const bool exists = std::filesystem::exists(kSettingsName, error);
    Complain(kSettingsName + (exists ? " kan inte läsas i " : " saknas i ") + WorkingFolder() +
             ": inget sänds");
    output::CloseEventLog();
    return kExitNoSettings;
  }
  // A file that is not fit keys nothing; a schedule that is over neither.
  if (const std::optional<int> refused = RefuseRun(arguments.run)) {
    output::CloseEventLog();
    return *refused;
  }
  output::LogEvent("Inställningar lästa: " + kSettingsName + " i " + WorkingFolder() +
                   ", körning " + std::string(app::RunKindName(arguments.run)));
  // Without the sidetone the elements play into miniaudio's null device: the
  // same timing, and no sound server is needed.
  if (!arguments.sidetone) output::UseNullSoundDevice();

  int code = kExitDone;
  int stopSignal = 0;
  std::string fault;
  try {
    // A signal that came while the file was read ends the beacon before the
    // port is opened (which would reset the board).
    platform::ThrowIfStopRequested();
    code = KeyRun(arguments, *values);
  } catch (const platform::StopSignalled& stop) {
    // Thrown at the next slice of a wait: the element in progress has
    // unwound and its sidetone stopped; the key-up code follows in Release.
    stopSignal = stop.signal;
  } catch (const std::exception& error) {
    fault = error.what();
  } catch (...) {
    fault = "okänt undantag";
  }
  // The key first, the words after.
  app::ReleaseKeyer();
  if (stopSignal != 0)
    output::LogEvent("Program stoppas: signal " + std::to_string(stopSignal) + ", nyckeln släppt");
  if (!fault.empty()) {
    Complain("oväntat fel: " + fault);
    code = kExitFailed;
  }
  output::CloseEventLog();
  return code;
}

}  // namespace beacon
