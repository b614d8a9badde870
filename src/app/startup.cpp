#include "app/startup.h"

#include "app/event_loop.h"
#include "app/main_window.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/window.h"
#include "settings/settings_file.h"

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

bool windowSystemStarted = false;
bool orderlyEnd = false;

// The candidates probed at start-up: a genuine Uno shows up as ttyACMn, the
// common clones as ttyUSBn.
QStringList DiscoveryCandidates() {
  QStringList names;
  for (const char* prefix : {"ACM", "USB"})
    for (int n = 0; n <= 9; ++n) names.append(QLatin1String(prefix) + QString::number(n));
  return names;
}

}  // namespace

int StartUp() {
  // A transmitter keyed when the program ends stays keyed: every way out
  // sends the key-up code first, also the abrupt ones.
  platform::CatchStopSignals();
  platform::SetLastAction(output::ReleaseKey);
  // Qt ends the process with exit(1) when its X connection breaks; any end
  // that does not come through ShutDown is an abrupt one.
  std::atexit([] {
    if (!orderlyEnd) platform::EndAbruptly();
  });
  try {
    try {
      PortList.clear();
      settings::RemoveLeftoverSaveFiles();
      InitFacilities();
      for (;;) {
        try {
          ShowMainWindow();
        } catch (const RebuildRequested&) {
          // The abandoned work has unwound; the main window starts over.
        }
      }
    } catch (const platform::StopSignalled&) {
      // Noted by a handler, thrown at the next wait slice or wake-up of the
      // loop; whatever was in progress has unwound, its sidetone stopped.
      ShutDown();
    }
  } catch (const ProgramEnd&) {
    return 0;
  }
}

void InitFacilities() {
  RequireFacility(platform::DisplayAvailable(),
                  QStringLiteral("Drawing facility start (X display connection) command failed."));
  platform::StartWindowSystem();
  windowSystemStarted = true;
  platform::WakeEventLoopOnStopSignal();
  RequireFacility(platform::StartKeyboard(kMainWindow),
                  QStringLiteral("Keyboard-state facility start (X keymap query) command failed."));
  platform::LoadFonts();
  DiscoverPorts();
}

void RequireFacility(bool started, const QString& message) {
  if (started) return;
  if (windowSystemStarted) {
    platform::ShowMessageBox(QStringLiteral("Error"), message);
  } else {
    // Without a display there is no box to show.
    std::fprintf(stderr, "Error: %s\n", message.toLocal8Bit().constData());
  }
  ShutDown();
}

void DiscoverPorts() {
  for (const QString& name : DiscoveryCandidates()) {
    if (output::OpenKeyingPort(name)) PortList.append(name);
  }
  output::DropKeyingPort();
}

void ShutDown() {
  output::ReleaseKey();
  output::ShutdownSoundSystem();
  output::DropKeyingPort();
  platform::StopKeyboard();
  if (windowSystemStarted) {
    platform::StopWindowSystem();
    windowSystemStarted = false;
  }
  orderlyEnd = true;
  throw ProgramEnd{};
}

}  // namespace app
