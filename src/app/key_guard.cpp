// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/key_guard.h"

#include "output/keying_port.h"
#include "output/sidetone.h"
#include "platform/serial.h"
#include "platform/stop.h"

#include <utility>

namespace app {

void GuardTheKey(std::function<void()> lastAction) {
  platform::CatchStopSignals();
  platform::SetLastAction(std::move(lastAction));
  // A crash cannot run that path: the key-up byte waits armed for it.
  platform::InstallCrashKeyUp();
}

void ReleaseKeyer() {
  output::ReleaseKey();
  output::ShutdownSoundSystem();
  output::DropKeyingPort();
}

}  // namespace app
