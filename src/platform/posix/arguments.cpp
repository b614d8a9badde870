// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/arguments.h"

namespace platform {

// Skips argv[0], the program's name as invoked, and copies each remaining argument in order.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace platform
