// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the Win32 windows under Wine share: the main window
// opened afresh for each test, windows and controls found as another program
// finds them, and real input (SendInput) to click and type.

#include "platform/keyboard.h"
#include "platform/window.h"
#include "support/window_events.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

inline constexpr int kMain = 7;
inline constexpr int kInfo = 69;
inline constexpr Rgb kGrey{100, 100, 100};

using test::Change;
using test::Click;

// A program window of that client size, found as another program would.
inline HWND TopWindow(int width, int height) {
  for (HWND top = FindWindowExW(nullptr, nullptr, L"BrivanoWindow", nullptr); top != nullptr;
       top = FindWindowExW(nullptr, top, L"BrivanoWindow", nullptr)) {
    RECT client{};
    GetClientRect(top, &client);
    if (client.right == width && client.bottom == height) return top;
  }
  return nullptr;
}

inline HWND MainHwnd() {
  return TopWindow(1280, 800);
}

inline HWND ControlWindow(int number) {
  return GetDlgItem(MainHwnd(), number);
}

// Events the system delivered so far, taken off the queue by Settle.
inline std::vector<WindowEvent> settled;

// Events taken until the queue is empty, timer events left out.
inline std::vector<WindowEvent> DrainEvents() {
  std::vector<WindowEvent> taken = std::exchange(settled, {});
  while (auto event = TakePendingEvent()) taken.push_back(*event);
  std::erase_if(taken, [](const WindowEvent& e) { return e.kind == EventKind::Timer; });
  return taken;
}

// Lets the system deliver what real input put into the queue.
inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    Sleep(20);
    while (auto event = TakePendingEvent()) settled.push_back(*event);
  }
}

// The control events among them: keys queue wake-ups of their own.
inline std::vector<WindowEvent> ControlEvents() {
  std::vector<WindowEvent> events = DrainEvents();
  std::erase_if(events, [](const WindowEvent& e) { return e.kind != EventKind::Control; });
  return events;
}

inline void ClickAt(HWND control, int x, int y) {
  POINT at{x, y};
  ClientToScreen(control, &at);
  const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
  const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / width;
    input.mi.dy = at.y * 65535 / height;
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(3, inputs, sizeof(INPUT));
}

inline void ClickControl(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  ClickAt(control, client.right / 2, client.bottom / 2);
}

inline void Key(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

inline void Type(HWND control, const wchar_t* text) {
  SetForegroundWindow(GetAncestor(control, GA_ROOT));
  SetFocus(control);
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    const SHORT key = VkKeyScanW(*c);
    const bool shift = (key & 0x100) != 0;
    if (shift) Key(VK_SHIFT, true);
    Key(LOBYTE(key), true);
    Key(LOBYTE(key), false);
    if (shift) Key(VK_SHIFT, false);
  }
  Settle();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowSystem();
    OpenWindow(kMain, u"Brivano version 015", 1280, 800);
    DrainEvents();
  }
  void TearDown() override { StopWindowSystem(); }
};

}  // namespace platform
