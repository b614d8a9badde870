// SPDX-License-Identifier: GPL-3.0-or-later
// The message pump of the Win32 back end: the program's event wait, the
// display pump's one message, the painting during waits, and the input block
// that keeps clicks and keys given to a busy keyer from acting later.

#include "platform/clock.h"
#include "platform/common/backend_support.h"
#include "platform/stop.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace win32 {
namespace {

bool IsInputMessage(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
         message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE;
}

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
         message == WM_SYSKEYUP;
}

}  // namespace

bool PumpOne(UINT kinds) {
  MSG msg{};
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | kinds)) return false;
  if (IsInputMessage(msg.message)) {
    if (inputBlocks > 0) return true;  // dropped as it arrives
    if (IsKeyMessage(msg.message))
      if (const int window = WindowNumberOf(msg.hwnd); window != 0)
        QueueKeyEvent(window, static_cast<int>(msg.message));  // one for a key's repeats
  }
  // Tab and Shift+Tab move through the controls in their creation order.
  if (msg.hwnd != nullptr) {
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    for (const auto& [number, window] : windows)
      if (window.hwnd == top && IsDialogMessageW(top, &msg)) return true;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void PumpAll(UINT kinds) {
  // Bounded: a window that keeps asking to be painted must not hold the
  // program here.
  for (int i = 0; i < 1000 && PumpOne(kinds); ++i) {
  }
}

}  // namespace win32

using namespace win32;

WindowEvent WaitWindowEvent() {
  while (!EventQueued()) {
    ThrowIfStopRequested();
    // Nothing could ever arrive without a window.
    if (windows.empty()) return {};
    if (!PumpOne(0)) MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return *TakeQueuedEvent();
}

std::optional<WindowEvent> TakePendingEvent() {
  PumpAll(0);
  return TakeQueuedEvent();
}

bool PopupOpen() {
  return !popups.empty();
}

// GetAsyncKeyState tells Escape's state only when asked: the wait looks at
// it every 20 ms, with the windows painted between.
void SleepUntilInputNs(std::int64_t instantNs) {
  constexpr std::int64_t kEscapePollNs = 20'000'000;
  KeepWindowsPainted();
  SleepUntilNs(std::min(instantNs, MonotonicNs() + kEscapePollNs));
}

void KeepWindowsPainted() {
  // Sent and posted messages and paints; clicks and keys stay queued.
  PumpAll(PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT);
}

UserInputBlock::UserInputBlock() {
  ++inputBlocks;
}

UserInputBlock::~UserInputBlock() {
  // Input still in the system's queue is dropped on the way; what became
  // events before is taken off the program's queue.
  PumpAll(0);
  DropUserInputEvents();
  --inputBlocks;
}

}  // namespace platform
