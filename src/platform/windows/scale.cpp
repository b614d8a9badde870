// SPDX-License-Identifier: GPL-3.0-or-later
// The scale of the Win32 windows: the layout is in units of 1/96 inch, drawn
// at the monitor's dpi, and smaller where a window would not fit the
// monitor's work area (the taskbar stays clear, every button on screen).
// The dpi functions of newer Windows are looked up, so an older one runs at
// the system's dpi.

#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>

namespace platform::win32 {
namespace {

// Below this the dialog font is too small to read: a window that does not
// fit even so is placed at the work area's top left corner.
constexpr double kSmallestScale = 0.5;

template <typename Function>
Function User32(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

// What a frame of this style adds to the client size at the dpi.
SIZE FrameSize(int dpi, DWORD style, DWORD exStyle) {
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32<Adjust>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, 100, 100};
  if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  return {rect.right - rect.left - 100, rect.bottom - rect.top - 100};
}

}  // namespace

void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  static const auto setContext = User32<SetContext>("SetProcessDpiAwarenessContext");
  // The manifest may have set it already; then these fail and change nothing.
  if (setContext != nullptr && (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
                                setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)))
    return;
  if (setContext == nullptr) SetProcessDPIAware();
}

int DpiOf(HWND hwnd) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto getDpi = User32<GetDpi>("GetDpiForWindow");
  const int dpi = getDpi != nullptr && hwnd != nullptr ? static_cast<int>(getDpi(hwnd)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}

int ToPixels(int units, double scale) {
  return static_cast<int>(std::lround(units * scale));
}

RECT ToPixels(const Units& units, double scale) {
  return {ToPixels(units.x, scale), ToPixels(units.y, scale),
          ToPixels(units.x + units.width, scale), ToPixels(units.y + units.height, scale)};
}

Units ToUnits(const RECT& pixels, const Units& laidOut, double scale) {
  auto edge = [scale](LONG pixel, int laid) {
    return pixel == ToPixels(laid, scale) ? laid : static_cast<int>(std::lround(pixel / scale));
  };
  const int left = edge(pixels.left, laidOut.x);
  const int top = edge(pixels.top, laidOut.y);
  return {left, top, edge(pixels.right, laidOut.x + laidOut.width) - left,
          edge(pixels.bottom, laidOut.y + laidOut.height) - top};
}

Placement PlaceWindow(HMONITOR monitor, int dpi, int width, int height, DWORD style, DWORD exStyle,
                      const POINT* topLeft) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
    info.rcMonitor = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  }
  const RECT& screen = info.rcMonitor;
  const RECT& work = info.rcWork;
  const SIZE frame = FrameSize(dpi, style, exStyle);
  const LONG workWidth = work.right - work.left;
  const LONG workHeight = work.bottom - work.top;
  auto fits = [&](double scale) {
    return ToPixels(width, scale) + frame.cx <= workWidth &&
           ToPixels(height, scale) + frame.cy <= workHeight;
  };
  double scale = std::min({dpi / 96.0, static_cast<double>(workWidth - frame.cx) / width,
                           static_cast<double>(workHeight - frame.cy) / height});
  scale = std::max(scale, kSmallestScale);
  // Rounding to whole pixels may add one.
  while (scale > kSmallestScale && !fits(scale)) scale -= 1.0 / 1024;
  const int outerWidth = ToPixels(width, scale) + frame.cx;
  const int outerHeight = ToPixels(height, scale) + frame.cy;
  POINT at = topLeft != nullptr
                 ? *topLeft
                 : POINT{screen.left + (screen.right - screen.left - outerWidth) / 2,
                         screen.top + (screen.bottom - screen.top - outerHeight) / 2};
  // Into the work area; a window larger than it keeps its top left corner.
  at.x = std::max(work.left, std::min<LONG>(at.x, work.right - outerWidth));
  at.y = std::max(work.top, std::min<LONG>(at.y, work.bottom - outerHeight));
  return {scale, {at.x, at.y, at.x + outerWidth, at.y + outerHeight}};
}

}  // namespace platform::win32
