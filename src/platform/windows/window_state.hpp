// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private to the Win32 back end, hence .hpp: the windows, controls, fonts and
// scale its files share (window.cpp, controls.cpp, fonts.cpp, scale.cpp,
// message_loop.cpp) and what its keyboard poll needs.

#include "platform/window.h"

#include <windows.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace platform::win32 {

inline const wchar_t* const kWindowClass = L"BrivanoWindow";
inline constexpr UINT_PTR kTimerId = 1;

// A client area's layout is in units of 1/96 inch: the pixels of a screen
// at 96 dpi. Each window draws them at its own scale, its monitor's dpi / 96
// or less where the window would not fit the monitor's work area.
struct Units {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Units&) const = default;
};

struct ProgramWindow {
  HWND hwnd = nullptr;
  HBRUSH background = nullptr;  // owned
  COLORREF backgroundColor = 0;
  int width = 0;  // client size in units
  int height = 0;
  int dpi = 96;
  double scale = 1.0;  // pixels per unit
};

struct Control {
  int window = 0;
  ControlKind kind = ControlKind::Label;
  HWND hwnd = nullptr;
  Units units;  // as laid out; the chooser's list below its field not counted
  std::optional<Rgb> color;
  int fontPoints = 0;
  int seen = -1;  // a chooser's last selection the program saw: tells a new pick
  // A picker's hour and minute: a pick in the calendar changes the date only.
  WORD hour = 0;
  WORD minute = 0;
  // A field's value given by the program when the field shows only its
  // beginning (controls.cpp); empty otherwise.
  std::u16string whole = {};
};

extern std::map<int, ProgramWindow> windows;
extern std::map<int, Control> controls;
extern bool started;
extern int inputBlocks;  // live UserInputBlocks
// Texts and values the program sets report nothing; only the user's do.
extern int quiet;
// The controls whose list or calendar is open now.
extern std::set<int> popups;

struct Quiet {
  Quiet() { ++quiet; }
  ~Quiet() { --quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

// The native window of a program window; null when it is not open.
HWND NativeWindow(int number);
// The program window a native window (or a list or calendar it owns) belongs to; 0 for none.
int WindowNumberOf(HWND hwnd);
std::pair<const int, Control>* ControlOf(HWND hwnd);
Control* FindControl(int number);
Control* FindControl(int number, ControlKind kind);
COLORREF ColorOf(const Rgb& rgb);
void DestroyControl(int number);
// Places a window's controls and sets their fonts anew at its scale.
void LayOutControls(int window);

// fonts.cpp: kept for the program's life, one per pixel height.
int ScreenDpi();
HFONT FontOfSize(int points, double scale);  // Verdana bold
HFONT DialogFont(double scale);
int DialogFontHeight(double scale);  // in pixels
HFONT DialogFontOfHeight(int pixels);
// The point size of a control's font in units (0: not Verdana bold).
int FontPointsOf(HFONT font, double scale);
void DeleteFonts();

// scale.cpp
// Per-monitor dpi awareness (version 2 where Windows has it).
void BecomeDpiAware();
int DpiOf(HWND hwnd);
// Units to pixels and back. Edges are scaled, so neighbours stay neighbours.
int ToPixels(int units, double scale);
RECT ToPixels(const Units& units, double scale);
// What a control's pixels are in units: the laid-out value for every edge
// still where the layout put it.
Units ToUnits(const RECT& pixels, const Units& laidOut, double scale);
// The scale and the outer rectangle of a window of that client size (in
// units) on the monitor at the dpi: centred on the monitor, dpi / 96 or less
// so that it fits the monitor's work area, moved into the work area. With
// a wanted top left corner, there instead (moved into the work area).
struct Placement {
  double scale = 1.0;
  RECT outer{};
};
Placement PlaceWindow(HMONITOR monitor, int dpi, int width, int height, DWORD style, DWORD exStyle,
                      const POINT* topLeft = nullptr);

// message_loop.cpp: takes and handles one message of the thread's queue (of
// the kinds the flags admit); false when there was none.
bool PumpOne(UINT kinds);
void PumpAll(UINT kinds);

}  // namespace platform::win32
