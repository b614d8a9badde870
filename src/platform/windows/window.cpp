// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows on Win32: their window procedure, which only queues
// events (the program's loop takes them and runs the commands, so no command
// ever runs nested inside a window procedure), the end of the session, and
// opening and closing the windows. The controls are in controls.cpp, the
// fonts in fonts.cpp, the scale in scale.cpp, the message pump in
// message_loop.cpp.

#include "platform/common/backend.h"
#include "platform/common/backend_support.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

namespace platform {
namespace win32 {

std::map<int, ProgramWindow> windows;
std::map<int, Control> controls;
bool started = false;
int inputBlocks = 0;
int quiet = 0;
std::set<int> popups;

int WindowNumberOf(HWND hwnd) {
  if (hwnd == nullptr) return 0;
  // A drop-down list or a calendar is owned by its control's window.
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (HWND owner = GetWindow(top, GW_OWNER)) top = GetAncestor(owner, GA_ROOT);
  for (const auto& [number, window] : windows)
    if (window.hwnd == top) return number;
  return 0;
}

std::pair<const int, Control>* ControlOf(HWND hwnd) {
  for (auto& entry : controls)
    if (entry.second.hwnd == hwnd) return &entry;
  return nullptr;
}

Control* FindControl(int number) {
  auto found = controls.find(number);
  return found == controls.end() ? nullptr : &found->second;
}

Control* FindControl(int number, ControlKind kind) {
  Control* control = FindControl(number);
  return control != nullptr && control->kind == kind ? control : nullptr;
}

COLORREF ColorOf(const Rgb& rgb) {
  return RGB(rgb.red, rgb.green, rgb.blue);
}

void DestroyControl(int number) {
  auto found = controls.find(number);
  if (found == controls.end()) return;
  DestroyWindow(found->second.hwnd);
  popups.erase(number);
  controls.erase(found);
}

namespace {

void DestroyProgramWindow(int number) {
  auto found = windows.find(number);
  if (found == windows.end()) return;
  for (auto control = controls.begin(); control != controls.end();) {
    if (control->second.window == number) {
      popups.erase(control->first);
      control = controls.erase(control);
    } else {
      ++control;
    }
  }
  const ProgramWindow window = found->second;
  windows.erase(found);
  DestroyWindow(window.hwnd);  // its controls with it
  if (window.background != nullptr) DeleteObject(window.background);
  // What the window had queued has nobody to go to any more.
  DropEventsOf(number);
}

LRESULT ColorStatic(const ProgramWindow& window, HDC dc, HWND child) {
  auto* entry = ControlOf(child);
  if (entry != nullptr && entry->second.color) SetTextColor(dc, ColorOf(*entry->second.color));
  // A read-only field shows the dialog colour behind its text; a label the
  // window's own.
  if (entry != nullptr && entry->second.kind == ControlKind::ReadOnlyEdit) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  }
  SetBkColor(dc, window.backgroundColor);
  return reinterpret_cast<LRESULT>(window.background);
}

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// The window moved to a monitor of another dpi (or the user changed it):
// Windows suggests a rectangle; the window takes its corner and its own size
// there, which fits that monitor's work area, and its controls follow.
void ChangeDpi(int number, int dpi, const RECT& suggested) {
  auto found = windows.find(number);
  if (found == windows.end() || dpi <= 0) return;
  ProgramWindow& window = found->second;
  const POINT corner{suggested.left, suggested.top};
  const Placement placement =
      PlaceWindow(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST), dpi, window.width,
                  window.height, kStyle, kExStyle, &corner);
  window.dpi = dpi;
  window.scale = placement.scale;
  const RECT& outer = placement.outer;
  SetWindowPos(window.hwnd, nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutControls(number);
  InvalidateRect(window.hwnd, nullptr, TRUE);
}

void HandleCommand(int window, WPARAM wParam, LPARAM lParam) {
  // Enter and Escape in a window make commands of no control (IDOK,
  // IDCANCEL); they are no clicks.
  auto* entry = ControlOf(reinterpret_cast<HWND>(lParam));
  if (entry == nullptr) return;
  const int number = entry->first;
  Control& control = entry->second;
  switch (HIWORD(wParam)) {
    case BN_CLICKED:
      if (control.kind == ControlKind::Button) QueueControlEvent(window, number, false);
      break;
    case EN_CHANGE:
      if (quiet == 0 && IsEdit(control.kind)) QueueControlEvent(window, number, false);
      break;
    case CBN_SELENDOK: {
      const int index = static_cast<int>(SendMessageW(control.hwnd, CB_GETCURSEL, 0, 0));
      if (index >= 0) QueueChooserPick(window, number, index, control.seen);
      break;
    }
    case CBN_DROPDOWN:
      popups.insert(number);
      break;
    case CBN_CLOSEUP:
      // The Escape that closes a list belongs to the list.
      popups.erase(number);
      ForgetEscapePress();
      break;
    default:
      break;
  }
}

void HandleNotify(int window, const NMHDR& header) {
  auto* entry = ControlOf(header.hwndFrom);
  if (entry == nullptr || entry->second.kind != ControlKind::DatePicker) return;
  switch (header.code) {
    case DTN_DATETIMECHANGE: {
      if (quiet > 0) break;
      // Only a pick in the calendar gets here: typing into the picker is
      // stopped before it. The calendar may bring midnight with its date;
      // the picker's time stays. Every pick counts, equal date or not.
      const auto& change = reinterpret_cast<const NMDATETIMECHANGE&>(header);
      if (change.dwFlags == GDT_VALID) {
        SYSTEMTIME st = change.st;
        st.wHour = entry->second.hour;
        st.wMinute = entry->second.minute;
        st.wSecond = 0;
        st.wMilliseconds = 0;
        const Quiet quietly;
        SendMessageW(header.hwndFrom, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
      }
      QueueControlEvent(window, entry->first, true);
      break;
    }
    case DTN_DROPDOWN:
      popups.insert(entry->first);
      break;
    case DTN_CLOSEUP:
      popups.erase(entry->first);
      ForgetEscapePress();
      break;
    default:
      break;
  }
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int number = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto found = windows.find(number);
  if (number == 0 || found == windows.end() || found->second.hwnd != hwnd)
    return DefWindowProcW(hwnd, message, wParam, lParam);
  const ProgramWindow& window = found->second;
  switch (message) {
    case WM_CLOSE:
      // The close box never closes: it asks the program, which decides.
      QueueEvent({.window = number, .kind = EventKind::CloseRequest});
      return 0;
    case WM_TIMER:
      if (wParam == kTimerId) QueueTimerEvent(number);
      return 0;
    case WM_COMMAND:
      HandleCommand(number, wParam, lParam);
      return 0;
    case WM_NOTIFY:
      HandleNotify(number, *reinterpret_cast<const NMHDR*>(lParam));
      return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, window.background);
      return 1;
    }
    case WM_CTLCOLORSTATIC:
      return ColorStatic(window, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLOREDIT: {
      auto* entry = ControlOf(reinterpret_cast<HWND>(lParam));
      const HDC dc = reinterpret_cast<HDC>(wParam);
      if (entry != nullptr && entry->second.color) SetTextColor(dc, ColorOf(*entry->second.color));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED:
      ChangeDpi(number, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Windows ends the process soon after this returns, so the program's
      // own flow never gets to see a noted request: the key-up code goes out
      // here if the key is down, and the process ends with the port released
      // by its end. The settings file is whole: a save replaces it in one
      // step and never lets messages through while it writes.
      if (wParam) EndAbruptly();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
}

}  // namespace

HWND NativeWindow(int number) {
  auto found = windows.find(number);
  return found == windows.end() ? nullptr : found->second.hwnd;
}

}  // namespace win32

using namespace win32;

bool DisplayAvailable() {
  // Windows always has its desktop.
  return true;
}

void StartWindowSystem() {
  if (started) return;
  BecomeDpiAware();
  INITCOMMONCONTROLSEX common{};
  common.dwSize = sizeof common;
  common.dwICC = ICC_STANDARD_CLASSES | ICC_DATE_CLASSES;
  InitCommonControlsEx(&common);
  RegisterWindowClass();
  started = true;
}

void StopWindowSystem() {
  while (!windows.empty()) DestroyProgramWindow(windows.begin()->first);
  controls.clear();
  popups.clear();
  ClearEvents();
  DeleteFonts();
  started = false;
}

// Nothing blocks for good here: the event wait looks at the stop flag every
// 100 ms.
void WakeEventLoopOnStopSignal() {}

void OpenWindow(int number, std::u16string_view title, int width, int height,
                std::optional<Rgb> background) {
  if (!started) return;
  DestroyProgramWindow(number);
  // Centred on the primary monitor, at that monitor's scale: the window is
  // made there unseen, asked for its dpi, and then sized.
  const HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  Placement placement = PlaceWindow(primary, 96, width, height, kStyle, kExStyle);
  ProgramWindow window;
  window.width = width;
  window.height = height;
  window.backgroundColor =
      background ? ColorOf(*background) : static_cast<COLORREF>(GetSysColor(COLOR_BTNFACE));
  window.background = CreateSolidBrush(window.backgroundColor);
  const RECT& outer = placement.outer;
  window.hwnd = CreateWindowExW(kExStyle, kWindowClass, Wide(title).c_str(), kStyle, outer.left,
                                outer.top, outer.right - outer.left, outer.bottom - outer.top,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window.hwnd == nullptr) {
    DeleteObject(window.background);
    return;
  }
  window.dpi = DpiOf(window.hwnd);
  placement = PlaceWindow(primary, window.dpi, width, height, kStyle, kExStyle);
  window.scale = placement.scale;
  const RECT& sized = placement.outer;
  SetWindowPos(window.hwnd, nullptr, sized.left, sized.top, sized.right - sized.left,
               sized.bottom - sized.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowLongPtrW(window.hwnd, GWLP_USERDATA, number);
  windows[number] = window;
  ShowWindow(window.hwnd, SW_SHOW);
  UpdateWindow(window.hwnd);
  SetForegroundWindow(window.hwnd);
}

void CloseWindow(int number) {
  DestroyProgramWindow(number);
}

bool WindowExists(int number) {
  return NativeWindow(number) != nullptr;
}

void StartWindowTimer(int window, int intervalMs) {
  if (HWND hwnd = NativeWindow(window))
    SetTimer(hwnd, kTimerId, static_cast<UINT>(std::max(1, intervalMs)), nullptr);
}

// The idle loop polls Escape at every wake-up: four a second.
void StartClockTimer(int window) {
  StartWindowTimer(window, 250);
}

void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text) {
  MessageBoxW(NativeWindow(kMainWindow), Wide(text).c_str(), Wide(title).c_str(),
              MB_OK | MB_SETFOREGROUND);
  ForgetEscapePress();
}

}  // namespace platform
