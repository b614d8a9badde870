// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer's own sender keys 20 words of PARIS at a 50 ms dot on a named
// port, for a key line stamped outside the program: built for Linux and for
// Windows, so bench/morse/wine_vs_linux.sh can stamp both on the same
// pseudo-terminal, COM1 under Wine.
//
//   paris_on_port PORT [--no-device]
//
// The settings file goes into the working directory. The main window is the
// back end's (run the Qt one with QT_QPA_PLATFORM=offscreen), the sound
// system the default engine or, with --no-device, the engine without a device.

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "paris_run.h"
#include "platform/text.h"
#include "platform/window.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: paris_on_port PORT [--no-device]\n");
    return 2;
  }
  const bool withoutDevice = argc > 2 && std::strcmp(argv[2], "--no-device") == 0;
  platform::StartWindowSystem();
  platform::LoadFonts();
  if (withoutDevice) output::UseSoundSystemWithoutDevice();
  if (!output::EnsureSoundSystem()) std::printf("the sound system did not start\n");
  bench::WriteRunSettings(bench::ParisWords(), platform::DecimalText(bench::kDotMs),
                          platform::FromUtf8(argv[1]));
  app::BuildMainWindow();
  app::RunTest();
  output::DropKeyingPort();
  output::ShutdownSoundSystem();
  platform::StopWindowSystem();
  return 0;
}
