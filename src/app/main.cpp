// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/event_loop.h"
#include "app/run_option.h"
#include "app/startup.h"
#include "app/window_runs.h"
#include "platform/arguments.h"

#include <cstdio>

int main(int argc, char** argv) {
  // The command line is checked before anything opens: a wrong one starts
  // nothing.
  const app::KeyerArguments arguments =
      app::ParseKeyerArguments(platform::ProgramArguments(argc, argv));
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "brivano: %s\n%s", arguments.error.c_str(), app::KeyerUsage().c_str());
    return app::kBadArgumentsExit;
  }
  if (arguments.help) {
    std::fputs(app::KeyerUsage().c_str(), stdout);
    return 0;
  }
  if (arguments.run) app::startupRunButton = app::RunButton(*arguments.run);
  app::startupRunSlots = arguments.slots;
  return app::StartUp();
}
