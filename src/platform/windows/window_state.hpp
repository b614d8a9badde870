// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private to the Win32 back end, hence .hpp: the windows, controls and fonts
// its files share (window.cpp, controls.cpp, fonts.cpp, message_loop.cpp) and
// what its keyboard poll needs.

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

struct ProgramWindow {
  HWND hwnd = nullptr;
  HBRUSH background = nullptr;  // owned
  COLORREF backgroundColor = 0;
};

struct Control {
  int window = 0;
  ControlKind kind = ControlKind::Label;
  HWND hwnd = nullptr;
  std::optional<Rgb> color;
  int fontPoints = 0;
  int seen = -1;  // a chooser's last selection the program saw: tells a new pick
  // A picker's hour and minute: a pick in the calendar changes the date only.
  WORD hour = 0;
  WORD minute = 0;
  // A field's value given by the program when the field shows only its
  // beginning (controls.cpp); empty otherwise.
  std::u16string whole;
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

// fonts.cpp
int ScreenDpi();
HFONT FontOfSize(int points);  // Verdana bold, kept for the program's life
HFONT DialogFont();
void DeleteFonts();

// message_loop.cpp: takes and handles one message of the thread's queue (of
// the kinds the flags admit); false when there was none.
bool PumpOne(UINT kinds);
void PumpAll(UINT kinds);

}  // namespace platform::win32
