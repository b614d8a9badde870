// SPDX-License-Identifier: GPL-3.0-or-later
// No keyboard without a window: Escape cannot be read, so it never counts as
// released. A headless run ends on its own or on a stop signal.

#include "platform/keyboard.h"
#include "platform/common/backend.h"

namespace platform {

bool StartKeyboard(int) {
  return true;
}

void StopKeyboard() {}

std::optional<EscapeReading> ReadEscapeKey() {
  return std::nullopt;
}

// Nothing ever comes: an examination need not look.
bool EscapeNewsPossible() {
  return false;
}

std::optional<bool> ForgetEscapeEvents() {
  return std::nullopt;
}

}  // namespace platform
