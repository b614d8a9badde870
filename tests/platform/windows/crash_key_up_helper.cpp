// SPDX-License-Identifier: GPL-3.0-or-later
// Keys COM1 down and then crashes, for win32_serial_test: with the crash
// key-up installed and armed, the port must receive "1" and then "0".
//
//   crash_key_up_helper access-violation   writes through a null pointer
//   crash_key_up_helper uncaught-exception throws what nothing catches (the
//                                          C++ runtime calls std::terminate)
//   crash_key_up_helper terminate          calls std::terminate itself
//   crash_key_up_helper lines-MODE         the same with COM1 keyed on its
//                                          DTR, PTT on RTS: both must drop
//
// Exit code 2 when COM1 does not open or the crash did not happen.

#include "platform/serial.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <stdexcept>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // No crash dialog and no debugger: the process just ends with the
  // exception's code. Wine 8 starts its debugger in spite of the error mode,
  // so a filter of this program's own says the same; the keyer's filter,
  // installed over it, must hand on to it after the key-up.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(
      [](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
  platform::InstallCrashKeyUp();
  const char* mode = argv[1];
  const bool lines = std::strncmp(mode, "lines-", 6) == 0;
  const std::u16string com1 = platform::SerialDevicePath(u"COM1");
  const platform::SerialLine line =
      lines ? platform::OpenModemLinePort(com1) : platform::OpenSerialLine(com1);
  if (!line.IsOpen()) return 2;
  if (lines) {
    mode += 6;
    platform::ArmCrashLinesIdle(line, false, false);
    if (!platform::SetModemLine(line, platform::ModemLine::kRts, true) ||
        !platform::SetModemLine(line, platform::ModemLine::kDtr, true))
      return 2;
  } else {
    platform::ArmCrashKeyUp(line, '0');
    if (platform::WriteSerialLine(line, "1", 1) != 1) return 2;
  }
  if (std::strcmp(mode, "access-violation") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (std::strcmp(mode, "uncaught-exception") == 0) {
    throw std::runtime_error("not caught");
  } else if (std::strcmp(mode, "terminate") == 0) {
    std::terminate();
  }
  return 2;
}
