// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/backend.h"
#include "platform/common/backend_support.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/window.h"

namespace platform {
namespace {
MessageBoxHandler messageBoxHandler;
}  // namespace

void ShowMessageBox(std::u16string_view title, std::u16string_view text) {
  // The program is ending; a box now would hold it up.
  if (StopRequested()) return;
  // Escape may close the box; that press must not also end the program.
  ForgetEscapePress();
  if (messageBoxHandler) {
    messageBoxHandler(std::u16string(title), std::u16string(text));
    return;
  }
  ShowNativeMessageBox(title, text);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  messageBoxHandler = std::move(handler);
}

bool IsUserInputEvent(const WindowEvent& event) {
  return event.kind == EventKind::Control || event.kind == EventKind::Key ||
         event.kind == EventKind::CloseRequest;
}

}  // namespace platform
