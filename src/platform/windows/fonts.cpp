// SPDX-License-Identifier: GPL-3.0-or-later
// The fonts of the Win32 windows: Verdana bold by point size, at the
// screen's resolution, and the dialog font of the standard controls.

#include "platform/window.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

namespace platform {
namespace win32 {
namespace {
std::map<int, HFONT> fonts;  // owned
}  // namespace

int ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HFONT FontOfSize(int points) {
  auto found = fonts.find(points);
  if (found != fonts.end()) return found->second;
  const HFONT font = CreateFontW(-MulDiv(points, ScreenDpi(), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                                 FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Verdana");
  fonts.emplace(points, font);
  return font;
}

// The classic dialog font the layout's 20-pixel rows are made for.
HFONT DialogFont() {
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void DeleteFonts() {
  for (const auto& [points, font] : fonts) DeleteObject(font);
  fonts.clear();
}

}  // namespace win32

using namespace win32;

void LoadFonts() {
  for (int points : {10, 14, 16}) FontOfSize(points);
}

}  // namespace platform
