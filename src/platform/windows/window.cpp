// Windows and controls on Win32 standard controls. The window procedures only
// queue events; the program's loop takes them and runs the commands, so no
// command ever runs nested inside a window procedure.

#include "platform/common/backend.h"
#include "platform/keyboard.h"
#include "platform/stop.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <commctrl.h>

#include <cmath>
#include <map>
#include <set>

namespace platform {
namespace win32 {
namespace {

const wchar_t* const kWindowClass = L"BrivanoWindow";
const wchar_t* const kPickerFormat = L"yyyy'-'MM'-'dd' 'HH':'mm";
constexpr UINT_PTR kTimerId = 1;
// The list a chooser drops below its field. The field itself is as high as
// the dialog font makes it (21 pixels, one more than the layout's row).
constexpr int kListHeight = 200;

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
};

std::map<int, ProgramWindow> windows;
std::map<int, Control> controls;
std::map<int, HFONT> fonts;  // Verdana bold by point size, owned
bool started = false;
int inputBlocks = 0;  // live UserInputBlocks
// Texts and values the program sets report nothing; only the user's do.
int quiet = 0;
// The controls whose list or calendar is open now.
std::set<int> popups;

struct Quiet {
  Quiet() { ++quiet; }
  ~Quiet() { --quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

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
      if (index < 0) break;
      const bool change = index != control.seen;
      control.seen = index;
      QueueControlEvent(window, number, change);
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

// A date picker is a button for its calendar: typing, arrows and the wheel
// change nothing; Tab still moves on (the window handles it before the
// picker sees it).
LRESULT CALLBACK PickerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return 0;
    default:
      return DefSubclassProc(hwnd, message, wParam, lParam);
  }
}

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

// Takes and handles one message of the thread's queue (of the kinds the
// flags admit); false when there was none.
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

struct NativeKind {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

NativeKind NativeKindOf(ControlKind kind) {
  constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT;
  switch (kind) {
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::BorderedLabel:
      return {L"STATIC", SS_LEFT | SS_NOPREFIX | SS_SUNKEN, 0};
    case ControlKind::Edit:
      return {L"EDIT", kEdit, WS_EX_CLIENTEDGE};
    case ControlKind::UpperCaseEdit:
    case ControlKind::PortNameEdit:
      // Windows names its ports COMn: the port field is upper case as a whole.
      return {L"EDIT", kEdit | ES_UPPERCASE, WS_EX_CLIENTEDGE};
    case ControlKind::ReadOnlyEdit:
      return {L"EDIT", kEdit | ES_READONLY, WS_EX_CLIENTEDGE};
    case ControlKind::Chooser:
      return {L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
    case ControlKind::DatePicker:
      return {DATETIMEPICK_CLASSW, WS_TABSTOP, 0};
    case ControlKind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
  }
  return {L"STATIC", 0, 0};
}

// Where a control sits in its window's client area.
RECT ControlRect(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SYSTEMTIME ToSystemTime(const LocalTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  return st;
}

std::u16string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), length + 1)));
  return std::u16string(text.begin(), text.end());
}

std::u16string ChooserEntry(HWND chooser, int index) {
  const LRESULT length = SendMessageW(chooser, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(chooser, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<std::size_t>(got));
  return std::u16string(text.begin(), text.end());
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
  for (const auto& [points, font] : fonts) DeleteObject(font);
  fonts.clear();
  started = false;
}

void LoadFonts() {
  for (int points : {10, 14, 16}) FontOfSize(points);
}

// Nothing blocks for good here: the event wait looks at the stop flag every
// 100 ms.
void WakeEventLoopOnStopSignal() {}

void OpenWindow(int number, std::u16string_view title, int width, int height,
                std::optional<Rgb> background) {
  if (!started) return;
  DestroyProgramWindow(number);
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const int outerWidth = outer.right - outer.left;
  const int outerHeight = outer.bottom - outer.top;
  const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - outerWidth) / 2);
  const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - outerHeight) / 2);
  ProgramWindow window;
  window.backgroundColor =
      background ? ColorOf(*background) : static_cast<COLORREF>(GetSysColor(COLOR_BTNFACE));
  window.background = CreateSolidBrush(window.backgroundColor);
  window.hwnd =
      CreateWindowExW(kExStyle, kWindowClass, Wide(title).c_str(), kStyle, x, y, outerWidth,
                      outerHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window.hwnd == nullptr) {
    DeleteObject(window.background);
    return;
  }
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

namespace {

// A label placed again where it stands, in the same look, keeps its window
// and takes the new text. The runs place their status labels between
// characters, and making a window anew costs milliseconds that would show on
// the key line.
bool RelabelInPlace(int window, const ControlSetup& setup) {
  if (setup.kind != ControlKind::Label && setup.kind != ControlKind::BorderedLabel) return false;
  const Control* control = FindControl(setup.number, setup.kind);
  if (control == nullptr || control->window != window || control->color != setup.color ||
      control->fontPoints != setup.fontPoints)
    return false;
  const RECT rect = ControlRect(control->hwnd);
  if (rect.left != setup.x || rect.top != setup.y || rect.right - rect.left != setup.width ||
      rect.bottom - rect.top != setup.height)
    return false;
  if (WindowText(control->hwnd) != setup.text)
    SetWindowTextW(control->hwnd, Wide(setup.text).c_str());
  return true;
}

}  // namespace

void CreateControl(int window, const ControlSetup& setup) {
  if (RelabelInPlace(window, setup)) return;
  DestroyControl(setup.number);
  HWND parent = NativeWindow(window);
  if (parent == nullptr) return;
  const NativeKind native = NativeKindOf(setup.kind);
  const bool chooser = setup.kind == ControlKind::Chooser;
  const bool picker = setup.kind == ControlKind::DatePicker;
  const std::wstring text = chooser || picker ? std::wstring() : Wide(setup.text);
  const Quiet quietly;
  HWND hwnd =
      CreateWindowExW(native.exStyle, native.className, text.c_str(), WS_CHILD | native.style,
                      setup.x, setup.y, setup.width, setup.height + (chooser ? kListHeight : 0),
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(setup.number)),
                      GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return;
  SendMessageW(
      hwnd, WM_SETFONT,
      reinterpret_cast<WPARAM>(setup.fontPoints > 0 ? FontOfSize(setup.fontPoints) : DialogFont()),
      FALSE);
  if (IsEdit(setup.kind)) {
    // A field holds whatever the settings file holds, so a save never
    // shortens a value.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    // Set again after the limit: the text of the creation is cut at 32767.
    SetWindowTextW(hwnd, text.c_str());
  }
  if (picker) {
    SendMessageW(hwnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kPickerFormat));
    LocalTime value = setup.pickerValue.value_or(LocalNow());
    value.second = 0;
    SYSTEMTIME st = ToSystemTime(value);
    SendMessageW(hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    SetWindowSubclass(hwnd, PickerProcedure, 1, 0);
  }
  ShowWindow(hwnd, SW_SHOW);
  controls[setup.number] = Control{.window = window,
                                   .kind = setup.kind,
                                   .hwnd = hwnd,
                                   .color = setup.color,
                                   .fontPoints = setup.fontPoints,
                                   .seen = -1};
  if (picker) {
    const LocalTime value = PickerValue(setup.number);
    controls[setup.number].hour = static_cast<WORD>(value.hour);
    controls[setup.number].minute = static_cast<WORD>(value.minute);
  }
}

bool ControlExists(int number) {
  return FindControl(number) != nullptr;
}

ControlSetup DescribeControl(int number) {
  ControlSetup setup;
  const Control* control = FindControl(number);
  if (control == nullptr) return setup;
  setup.number = number;
  setup.kind = control->kind;
  const RECT rect = ControlRect(control->hwnd);
  setup.x = rect.left;
  setup.y = rect.top;
  setup.width = rect.right - rect.left;
  setup.height = rect.bottom - rect.top;
  setup.text = ControlText(number);
  if (control->kind == ControlKind::DatePicker) setup.pickerValue = PickerValue(number);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control->hwnd, WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  if (font != nullptr && GetObjectW(font, sizeof logical, &logical) == sizeof logical &&
      std::wstring_view(logical.lfFaceName) == L"Verdana" && logical.lfWeight >= FW_BOLD)
    setup.fontPoints =
        static_cast<int>(std::lround(std::abs(logical.lfHeight) * 72.0 / ScreenDpi()));
  setup.color = control->color;
  return setup;
}

std::u16string ControlText(int number) {
  const Control* control = FindControl(number);
  if (control == nullptr) return {};
  switch (control->kind) {
    case ControlKind::Chooser:
      return ChooserEntry(control->hwnd,
                          static_cast<int>(SendMessageW(control->hwnd, CB_GETCURSEL, 0, 0)));
    case ControlKind::DatePicker:
      return FormatMinuteStamp(PickerValue(number));
    default:
      return WindowText(control->hwnd);
  }
}

void SetChooserEntries(int number, const std::vector<std::u16string>& entries) {
  Control* control = FindControl(number, ControlKind::Chooser);
  if (control == nullptr) return;
  const Quiet quietly;
  SendMessageW(control->hwnd, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& entry : entries)
    SendMessageW(control->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
  SendMessageW(control->hwnd, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  control->seen = -1;
}

int ChooserSelection(int number) {
  const Control* control = FindControl(number, ControlKind::Chooser);
  if (control == nullptr) return -1;
  const LRESULT index = SendMessageW(control->hwnd, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

std::vector<std::u16string> ChooserEntries(int number) {
  std::vector<std::u16string> entries;
  const Control* control = FindControl(number, ControlKind::Chooser);
  if (control == nullptr) return entries;
  const LRESULT count = SendMessageW(control->hwnd, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) entries.push_back(ChooserEntry(control->hwnd, i));
  return entries;
}

void SelectChooserEntry(int number, int index) {
  Control* control = FindControl(number, ControlKind::Chooser);
  if (control == nullptr || index < 0 ||
      index >= static_cast<int>(SendMessageW(control->hwnd, CB_GETCOUNT, 0, 0)))
    return;
  SendMessageW(control->hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  const bool change = index != control->seen;
  control->seen = index;
  QueueControlEvent(control->window, number, change);
}

LocalTime PickerValue(int number) {
  const Control* control = FindControl(number, ControlKind::DatePicker);
  if (control == nullptr) return {};
  SYSTEMTIME st{};
  if (SendMessageW(control->hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
    return {};
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, 0};
}

void SetPickerValue(int number, const LocalTime& value) {
  Control* control = FindControl(number, ControlKind::DatePicker);
  if (control == nullptr) return;
  control->hour = static_cast<WORD>(value.hour);
  control->minute = static_cast<WORD>(value.minute);
  {
    const Quiet quietly;
    SYSTEMTIME st = ToSystemTime(value);
    SendMessageW(control->hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
  QueueControlEvent(control->window, number, true);
}

void SetControlText(int number, std::u16string_view text) {
  const Control* control = FindControl(number);
  if (control == nullptr || !IsEdit(control->kind) || control->kind == ControlKind::ReadOnlyEdit)
    return;
  std::wstring typed = Wide(text);
  // As typed: the field's own capitals, whether or not the edit control
  // applies them to a text set at once.
  if (control->kind != ControlKind::Edit && !typed.empty())
    CharUpperBuffW(typed.data(), static_cast<DWORD>(typed.size()));
  {
    const Quiet quietly;
    SetWindowTextW(control->hwnd, typed.c_str());
  }
  QueueControlEvent(control->window, number, false);
}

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

void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text) {
  MessageBoxW(NativeWindow(kMainWindow), Wide(text).c_str(), Wide(title).c_str(),
              MB_OK | MB_SETFOREGROUND);
  ForgetEscapePress();
}

}  // namespace platform
