// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_option.h"
#include "beacon/beacon.h"
#include "beacon/check_command.h"
#include "platform/arguments.h"

#include <cstdio>

// Parses the arguments and handles them in order. A parse error prints its message and the usage
// to standard error and returns kBadArgumentsExit. Otherwise help, version and --check each finish
// without a run. Only when none of these applies does RunBeacon key, and its result becomes the
// exit code.
int main(int argc, char** argv) {
  const app::BeaconArguments arguments =
      app::ParseBeaconArguments(platform::ProgramArguments(argc, argv));
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "brivano-beacon: %s\n%s", arguments.error.c_str(),
                 app::BeaconUsage().c_str());
    return app::kBadArgumentsExit;
  }
  if (arguments.help) {
    std::fputs(app::BeaconUsage().c_str(), stdout);
    return beacon::kExitDone;
  }
  if (arguments.version) {
    std::puts("brivano-beacon " BRIVANO_VERSION);
    return beacon::kExitDone;
  }
  if (arguments.check) return beacon::CheckSettingsFile(arguments.run);
  return beacon::RunBeacon(arguments);
}
