// SPDX-License-Identifier: GPL-3.0-or-later
// Key-up on a crash on Win32: an unhandled exception (an access violation, a
// stack overflow) reaches the top-level filter, an uncaught C++ exception
// std::terminate. Either writes the key-up byte with one WriteFile to the
// armed line and then lets the process die as it would have. Nothing here
// allocates or locks: the process may have crashed inside the heap.

#include "platform/windows/crash.h"
#include "platform/serial.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <exception>

namespace platform {
namespace {

std::atomic<NativeHandle> g_armedLine{kNoHandle};
std::atomic<char> g_keyUpByte{'0'};
// A line-keyed port: the levels its DTR and RTS go to instead of a byte.
std::atomic<bool> g_armedLines{false};
std::atomic<bool> g_dtrIdleRaised{false};
std::atomic<bool> g_rtsIdleRaised{false};

std::atomic<bool> g_installed{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

void WriteKeyUp() {
  // Taken, so a second fault on the way out (or inside WriteFile) writes no more.
  const NativeHandle line = g_armedLine.exchange(kNoHandle);
  if (line == kNoHandle) return;
  if (g_armedLines.load()) {
    const HANDLE port = reinterpret_cast<HANDLE>(line);
    EscapeCommFunction(port, g_dtrIdleRaised.load() ? SETDTR : CLRDTR);
    EscapeCommFunction(port, g_rtsIdleRaised.load() ? SETRTS : CLRRTS);
    return;
  }
  const char byte = g_keyUpByte.load();
  DWORD written = 0;
  WriteFile(reinterpret_cast<HANDLE>(line), &byte, 1, &written, nullptr);
}

LONG WINAPI KeyUpOnException(EXCEPTION_POINTERS* info) {
  WriteKeyUp();
  // The C runtime's own filter (signal handlers), then Windows' error report.
  return g_previousFilter ? g_previousFilter(info) : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void KeyUpOnTerminate() {
  WriteKeyUp();
  if (g_previousTerminate) g_previousTerminate();  // says what was thrown, then aborts
  std::abort();
}

}  // namespace

void InstallCrashKeyUp() {
  if (g_installed.exchange(true)) return;
  g_previousFilter = SetUnhandledExceptionFilter(KeyUpOnException);
  g_previousTerminate = std::set_terminate(KeyUpOnTerminate);
}

void ArmCrashKeyUp(const SerialLine& line, char keyUpByte) {
  g_armedLines = false;
  g_keyUpByte = keyUpByte;
  g_armedLine = line.Handle();
}

void ArmCrashLinesIdle(const SerialLine& line, bool dtrRaised, bool rtsRaised) {
  g_dtrIdleRaised = dtrRaised;
  g_rtsIdleRaised = rtsRaised;
  g_armedLines = true;
  g_armedLine = line.Handle();
}

void DisarmCrashKeyUp() {
  g_armedLine = kNoHandle;
}

void DisarmCrashKeyUpOf(NativeHandle handle) {
  NativeHandle armed = handle;
  g_armedLine.compare_exchange_strong(armed, kNoHandle);
}

}  // namespace platform
