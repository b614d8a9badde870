// SPDX-License-Identifier: GPL-3.0-or-later
// Escape is polled, not waited for: GetAsyncKeyState answers at once, also
// while the program's thread is busy sending, and only while the main window
// is the foreground window.

#include "platform/keyboard.h"

#include "platform/common/backend.h"
#include "platform/window.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

namespace platform {
namespace {
int mainWindow = 0;
}  // namespace

bool StartKeyboard(int mainWindowNumber) {
  mainWindow = mainWindowNumber;
  return true;
}

void StopKeyboard() {}

std::optional<EscapeReading> ReadEscapeKey() {
  // An open list or calendar has the keyboard: its Escape closes it and is
  // no release for the program.
  if (PopupOpen()) return std::nullopt;
  HWND main = win32::NativeWindow(mainWindow);
  if (main == nullptr || GetForegroundWindow() != main) return std::nullopt;
  return EscapeReading{.down = (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0};
}

// Polled: only a look tells.
bool EscapeNewsPossible() {
  return true;
}

std::optional<bool> ForgetEscapeEvents() {
  return std::nullopt;
}

}  // namespace platform
