// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/event_loop.h"
#include "app/key_guard.h"
#include "app/main_window.h"
#include "morse/run_log.h"
#include "output/event_log.h"
#include "output/keying_port.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/stop.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"
#include "settings/settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {

namespace {

bool windowSystemStarted = false;
bool orderlyEnd = false;

}  // namespace

int StartUp() {
  // Every way out sends the key-up code first, also the abrupt ones.
  GuardTheKey([] {
    output::ReleaseKey();
    morse::LogRunAborted("programmet avbryts");
    output::LogEvent("Program avbryts: fönstersystemet försvann eller sessionen slutar");
    output::CloseEventLog();
  });
  output::OpenEventLog("brivano");
  // The toolkit ends the process with exit(1) when its display connection
  // breaks; any end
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
        } catch (const platform::RebuildRequested&) {
          // The abandoned work has unwound; the main window starts over, with
          // a line-keyed port's PTT down.
          output::ReleaseKey();
        }
      }
    } catch (const platform::StopSignalled& stop) {
      // Noted by a handler, thrown at the next wait slice or wake-up of the
      // loop; whatever was in progress has unwound, its sidetone stopped.
      output::LogEvent("Program stoppas: signal " + std::to_string(stop.signal));
      ShutDown();
    }
  } catch (const ProgramEnd&) {
    return 0;
  }
}

void InitFacilities() {
  RequireFacility(platform::DisplayAvailable(),
                  u"Start av ritfunktionen (anslutning till bildskärmen): command failed.");
  platform::StartWindowSystem();
  windowSystemStarted = true;
  platform::WakeEventLoopOnStopSignal();
  RequireFacility(platform::StartKeyboard(kMainWindow),
                  u"Start av tangentbordsläsningen (tangenternas lägen): command failed.");
  platform::LoadFonts();
  DiscoverPorts();
}

void RequireFacility(bool started, std::u16string_view message) {
  if (started) return;
  if (windowSystemStarted) {
    platform::ShowMessageBox(u"Error", message);
  } else {
    // Without a display there is no box to show.
    std::fprintf(stderr, "Error: %s\n", platform::ToUtf8(message).c_str());
  }
  ShutDown();
}

void DiscoverPorts() {
  for (const std::u16string& name : platform::DiscoveryPortNames()) {
    if (output::ProbeKeyingPort(name)) PortList.push_back(name);
  }
  output::DropKeyingPort();
  std::string found;
  for (const std::u16string& name : PortList) found += ' ' + platform::ToUtf8(name);
  output::LogEvent("Portar vid start:" + (found.empty() ? std::string(" inga") : found));
}

void ShutDown() {
  ReleaseKeyer();
  platform::StopKeyboard();
  if (windowSystemStarted) {
    platform::StopWindowSystem();
    windowSystemStarted = false;
  }
  output::CloseEventLog();
  orderlyEnd = true;
  throw ProgramEnd{};
}

}  // namespace app
