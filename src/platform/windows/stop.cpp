// SPDX-License-Identifier: GPL-3.0-or-later
// Requests to end the program on Windows: the console's Ctrl+C, Ctrl+Break,
// close, logoff and shutdown events are noted as the signals are on Linux,
// and the program acts on them in its own flow.

#include "platform/stop.h"

#include <windows.h>

#include <atomic>
#include <utility>

namespace platform {
namespace {

std::atomic<int> noted{0};
std::function<void()> lastAction;

BOOL WINAPI NoteStopRequest(DWORD event) {
  noted = static_cast<int>(event) + 1;  // CTRL_C_EVENT is 0; 0 means none
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  SetConsoleCtrlHandler(NoteStopRequest, TRUE);
}

bool StopRequested() {
  return noted != 0;
}

void ThrowIfStopRequested() {
  if (const int event = noted) throw StopSignalled{event};
}

void ForgetStopSignal() {
  noted = 0;
}

void SetLastAction(std::function<void()> action) {
  lastAction = std::move(action);
}

void EndAbruptly() {
  if (std::function<void()> action = std::exchange(lastAction, {})) action();
  // Not ExitProcess: that unloads the libraries while the sound system's
  // threads still play into them, which can crash the process on its way
  // out. The system closes the port and the files either way.
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);  // not reached
}

}  // namespace platform
