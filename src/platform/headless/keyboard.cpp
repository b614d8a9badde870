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

std::optional<bool> ReadEscapeKey() {
  return std::nullopt;
}

}  // namespace platform
