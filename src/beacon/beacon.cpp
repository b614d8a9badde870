// SPDX-License-Identifier: GPL-3.0-or-later
#include "beacon/beacon.h"

#include "app/keying_priority.h"
#include "app/main_window.h"
#include "morse/keying.h"
#include "morse/slot_run.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "platform/serial.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"
#include "settings/settings_file.h"

#include <csignal>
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

void RunChosen(app::RunKind kind) {
  switch (kind) {
    case app::RunKind::kTest:
      morse::RunTest();
      break;
    case app::RunKind::kCounted:
      morse::RunCounted();
      break;
    case app::RunKind::kScheduled:
      morse::RunScheduled();
      break;
  }
}

// The run as its button starts it; the exit code it ends with.
int KeyRun(app::RunKind kind) {
  const app::KeyingThreadPriority priority;
  try {
    RunChosen(kind);
  } catch (const platform::RebuildRequested&) {
    // Only Escape asks for a rebuild, and there is no keyboard here.
  }
  // A test or counted run leaves its word for a box; the scheduled one shows
  // it on the port's line. Either way the reason goes to the journal.
  (void)morse::TakeRunReport();
  if (const std::optional<output::KeyingTrouble> trouble = output::KeyingTroubleOfRun()) {
    Complain(platform::ToUtf8(output::DescribeKeyingTrouble(*trouble)));
    return kExitNotKeyed;
  }
  return kExitDone;
}

// As the window program's ShutDown: the key-up code first.
void Release() {
  output::ReleaseKey();
  output::ShutdownSoundSystem();
  output::DropKeyingPort();
  platform::StopWindowSystem();
}

}  // namespace

int RunBeacon(const app::BeaconArguments& arguments) {
  // A transmitter keyed when the beacon ends stays keyed: every way out sends
  // the key-up code first, a crash too.
  platform::CatchStopSignals();
  platform::SetLastAction(output::ReleaseKey);
  platform::InstallCrashKeyUp();
  // Standard output may be a pipe whose reader goes (a journal restarting,
  // "| head"): its write then fails, and the keying goes on, instead of the
  // signal ending the beacon with the key down.
  std::signal(SIGPIPE, SIG_IGN);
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
    platform::StartWindowSystem();
    app::OpenMainWindow();
    app::FillMainWindow(*values);
    morse::commandLineSlots = arguments.slots;
    code = KeyRun(arguments.run);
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
  Release();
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
