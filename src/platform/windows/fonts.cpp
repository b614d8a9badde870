// SPDX-License-Identifier: GPL-3.0-or-later
// The fonts of the Win32 windows: Verdana bold by point size and the classic
// dialog font of the standard controls, each at a window's scale.

#include "platform/window.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace platform {
namespace win32 {
namespace {

// The dialog font's points: the layout's 20-unit rows are made for it.
constexpr int kDialogPoints = 8;
const wchar_t* const kDialogFace = L"MS Shell Dlg";
const wchar_t* const kCaptionFace = L"Verdana";

// By point size (0: the dialog font) and pixel height.
std::map<std::pair<int, int>, HFONT> fonts;  // owned

int PixelHeight(int points, double scale) {
  return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0 * scale)));
}

HFONT FontOf(int points, int height) {
  const bool dialog = points == 0;
  const auto key = std::pair(points, height);
  if (auto found = fonts.find(key); found != fonts.end()) return found->second;
  const HFONT font =
      CreateFontW(-height, 0, 0, 0, dialog ? FW_NORMAL : FW_BOLD, FALSE, FALSE, FALSE,
                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                  DEFAULT_PITCH | FF_SWISS, dialog ? kDialogFace : kCaptionFace);
  if (font != nullptr) fonts.emplace(key, font);
  return font;
}

}  // namespace

int ScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

HFONT FontOfSize(int points, double scale) {
  return FontOf(points, PixelHeight(points, scale));
}

int DialogFontHeight(double scale) {
  return PixelHeight(kDialogPoints, scale);
}

HFONT DialogFont(double scale) {
  return FontOf(0, DialogFontHeight(scale));
}

HFONT DialogFontOfHeight(int pixels) {
  return FontOf(0, std::max(1, pixels));
}

int FontPointsOf(HFONT font, double scale) {
  LOGFONTW logical{};
  if (font == nullptr || GetObjectW(font, sizeof logical, &logical) != sizeof logical ||
      std::wstring_view(logical.lfFaceName) != kCaptionFace || logical.lfWeight < FW_BOLD)
    return 0;
  return static_cast<int>(std::lround(std::abs(logical.lfHeight) * 72.0 / (96.0 * scale)));
}

void DeleteFonts() {
  for (const auto& [key, font] : fonts) DeleteObject(font);
  fonts.clear();
}

}  // namespace win32

using namespace win32;

void LoadFonts() {
  for (int points : {10, 14, 16}) FontOfSize(points, ScreenDpi() / 96.0);
}

}  // namespace platform
