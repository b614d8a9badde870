// SPDX-License-Identifier: GPL-3.0-or-later
// The wide command line: argv of a Windows program is in the ANSI code page,
// which cannot carry every character.

#include "platform/arguments.h"
#include "platform/text.h"
#include "platform/windows/wide.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace platform {

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    args.push_back(ToUtf8(FromWide(wide[i])));
  }
  LocalFree(wide);
  return args;
}

}  // namespace platform
