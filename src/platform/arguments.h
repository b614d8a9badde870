// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's command-line arguments.

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, as UTF-8: on Windows from the wide
// command line (argv is in the ANSI code page there), elsewhere argv as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
