// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the Win32 windows: the standard controls by kind, made,
// described, read and set by the program's control numbers.

#include "platform/clock.h"
#include "platform/common/backend_support.h"
#include "platform/windows/wide.h"
#include "platform/windows/window_state.hpp"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

namespace platform {
namespace win32 {
namespace {

// Draws what FormatMinuteStamp writes; ControlText gives the latter.
const wchar_t* const kPickerFormat = L"yyyy'-'MM'-'dd' 'HH':'mm";
const wchar_t* const kNoDate = L"' '";
// The list a chooser drops below its field. The field itself is as high as
// the dialog font makes it (21 pixels, one more than the layout's row).
constexpr int kListHeight = 200;
// Longer values are not fitted to their field by a smaller font.
constexpr int kLongestFitted = 256;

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

double ScaleOf(int window) {
  auto found = windows.find(window);
  return found == windows.end() ? 1.0 : found->second.scale;
}

// Where a control's window goes: a chooser's reaches down over its list.
RECT NativeRect(const Control& control, double scale) {
  Units units = control.units;
  if (control.kind == ControlKind::Chooser) units.height += kListHeight;
  return ToPixels(units, scale);
}

HFONT FontFor(int fontPoints, double scale) {
  return fontPoints > 0 ? FontOfSize(fontPoints, scale) : DialogFont(scale);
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
  return FromWide(text);
}

// A field shows a program-given value up to the length an edit control
// starts with; a longer one (a strip of two million characters) it shows as
// its beginning. Windows' own edit control would take more, but lays out and
// paints the whole line on every change: at a million characters a field is
// not made at all, and under Wine a window with such a field takes tens of
// seconds to close.
constexpr std::size_t kShownLength = 32767;

// Sets a field to a program-given value; the value when the field shows only
// its beginning (to be kept for ControlText), else empty. Such a field takes
// no typing: an edit would keep only what it shows, and the next save would
// drop the rest of a value the file holds whole.
std::u16string ShowInField(HWND hwnd, std::u16string_view value) {
  const std::u16string_view shown = value.substr(0, kShownLength);
  SetWindowTextW(hwnd, Wide(shown).c_str());
  if (shown.size() == value.size()) return {};
  SendMessageW(hwnd, EM_SETREADONLY, TRUE, 0);
  return std::u16string(value);
}

std::u16string ChooserEntry(HWND chooser, int index) {
  const LRESULT length = SendMessageW(chooser, CB_GETLBTEXTLEN, index, 0);
  if (length == CB_ERR) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(chooser, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<std::size_t>(got));
  return FromWide(text);
}

// The system's own parts (borders, an edit field's margins, a drop-down
// list's button) keep their dpi's size, also in a window drawn smaller to
// fit a small work area, and a font's figures advance by whole pixels: at
// some scales a field's value or a list's entries would no longer fit the
// room the layout gives them in the dialog font. Such a field or list takes
// the largest smaller size, down to three quarters, in which they fit; one
// whose texts do not fit even so keeps the dialog font (a long value
// scrolls, as typed text always does).
void FitFieldFont(const Control& control, double scale) {
  const auto before = reinterpret_cast<HFONT>(SendMessageW(control.hwnd, WM_GETFONT, 0, 0));
  int room = 0;
  std::vector<std::wstring> texts;
  if (control.kind == ControlKind::Chooser) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control.hwnd, &info)) return;
    room = info.rcItem.right - info.rcItem.left;
    const int count = static_cast<int>(SendMessageW(control.hwnd, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) texts.push_back(Wide(ChooserEntry(control.hwnd, i)));
  } else if (IsEdit(control.kind)) {
    // The room of the dialog font's margins; a smaller font's are no wider.
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont(scale)), FALSE);
    RECT format{};
    SendMessageW(control.hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    room = format.right - format.left;
    // Whatever is far too long for the field scrolls anyway.
    texts.push_back(GetWindowTextLengthW(control.hwnd) > kLongestFitted
                        ? std::wstring()
                        : Wide(WindowText(control.hwnd)));
  } else {
    return;
  }
  const HDC dc = GetDC(control.hwnd);
  if (dc == nullptr) {
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(before), FALSE);
    return;
  }
  const HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
  auto fits = [&](HFONT font) {
    SelectObject(dc, font);
    for (const std::wstring& text : texts) {
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      if (size.cx > room) return false;
    }
    return true;
  };
  const int full = DialogFontHeight(scale);
  int height = full;
  while (height > (full * 3 + 3) / 4 && !fits(DialogFontOfHeight(height))) --height;
  if (!fits(DialogFontOfHeight(height))) height = full;
  SelectObject(dc, old);
  ReleaseDC(control.hwnd, dc);
  const HFONT font = DialogFontOfHeight(height);
  SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), font != before);
}

// At the layout's 20 units a date picker shows its drop-down button alone.
// Its button need not grow with the dpi as the control does (Wine's keeps
// its size), and then figures of the date would show in part beside it: a
// picker too narrow for its whole date shows none.
void ShowPickerDateWholeOrNone(HWND picker) {
  SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kPickerFormat));
  wchar_t shown[64] = {};
  const int length = GetWindowTextW(picker, shown, 64);
  SIZE text{};
  if (const HDC dc = GetDC(picker)) {
    const HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(picker, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, shown, length, &text);
    SelectObject(dc, old);
    ReleaseDC(picker, dc);
  }
  RECT client{};
  GetClientRect(picker, &client);
  if (text.cx > client.right - GetSystemMetrics(SM_CXVSCROLL))
    SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kNoDate));
}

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
  if (control->units != Units{setup.x, setup.y, setup.width, setup.height}) return false;
  if (WindowText(control->hwnd) != setup.text)
    SetWindowTextW(control->hwnd, Wide(setup.text).c_str());
  return true;
}

}  // namespace

void LayOutControls(int window) {
  const double scale = ScaleOf(window);
  for (const auto& [number, control] : controls) {
    if (control.window != window) continue;
    // The font first: a chooser's field takes its height from it.
    SendMessageW(control.hwnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(FontFor(control.fontPoints, scale)), TRUE);
    const RECT rect = NativeRect(control, scale);
    SetWindowPos(control.hwnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (control.fontPoints == 0) FitFieldFont(control, scale);
    if (control.kind == ControlKind::DatePicker) ShowPickerDateWholeOrNone(control.hwnd);
  }
}

}  // namespace win32

using namespace win32;

void CreateControl(int window, const ControlSetup& setup) {
  if (RelabelInPlace(window, setup)) return;
  DestroyControl(setup.number);
  HWND parent = NativeWindow(window);
  if (parent == nullptr) return;
  const NativeKind native = NativeKindOf(setup.kind);
  const bool chooser = setup.kind == ControlKind::Chooser;
  const bool picker = setup.kind == ControlKind::DatePicker;
  const std::wstring text = chooser || picker ? std::wstring() : Wide(setup.text);
  const double scale = ScaleOf(window);
  Control control{.window = window,
                  .kind = setup.kind,
                  .units = {setup.x, setup.y, setup.width, setup.height},
                  .color = setup.color,
                  .fontPoints = setup.fontPoints,
                  .seen = -1};
  const RECT rect = NativeRect(control, scale);
  const Quiet quietly;
  // A field gets its text once its limit is lifted (ShowInField).
  HWND hwnd = CreateWindowExW(native.exStyle, native.className,
                              IsEdit(setup.kind) ? L"" : text.c_str(), WS_CHILD | native.style,
                              rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                              parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(setup.number)),
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return;
  control.hwnd = hwnd;
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(setup.fontPoints, scale)), FALSE);
  if (IsEdit(setup.kind)) {
    // A field holds whatever the settings file holds, so a save never
    // shortens a value.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
  }
  const std::u16string whole = IsEdit(setup.kind) ? ShowInField(hwnd, setup.text) : u"";
  if (picker) {
    SendMessageW(hwnd, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(kPickerFormat));
    LocalTime value = setup.pickerValue.value_or(LocalNow());
    value.second = 0;
    SYSTEMTIME st = ToSystemTime(value);
    SendMessageW(hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
    SetWindowSubclass(hwnd, PickerProcedure, 1, 0);
    ShowPickerDateWholeOrNone(hwnd);
  }
  ShowWindow(hwnd, SW_SHOW);
  control.whole = whole;
  controls[setup.number] = control;
  if (IsEdit(setup.kind) && setup.fontPoints == 0) FitFieldFont(control, scale);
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
  // In units, as the layout gives them, whatever the window's scale.
  const double scale = ScaleOf(control->window);
  const Units units = ToUnits(ControlRect(control->hwnd), control->units, scale);
  setup.x = units.x;
  setup.y = units.y;
  setup.width = units.width;
  setup.height = units.height;
  setup.text = ControlText(number);
  if (control->kind == ControlKind::DatePicker) setup.pickerValue = PickerValue(number);
  setup.fontPoints =
      FontPointsOf(reinterpret_cast<HFONT>(SendMessageW(control->hwnd, WM_GETFONT, 0, 0)), scale);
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
    default: {
      // The value the field was given, as long as it still shows its
      // beginning unchanged; once the user changes it, what it shows.
      std::u16string shown = WindowText(control->hwnd);
      if (!control->whole.empty() && shown.size() == kShownLength &&
          std::u16string_view(control->whole).starts_with(shown))
        return control->whole;
      return shown;
    }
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
  FitFieldFont(*control, ScaleOf(control->window));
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
  QueueChooserPick(control->window, number, index, control->seen);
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
  Control* control = FindControl(number);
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
  // A value set anew shows whole again, and the field takes typing again.
  if (!control->whole.empty()) SendMessageW(control->hwnd, EM_SETREADONLY, FALSE, 0);
  control->whole.clear();
  QueueControlEvent(control->window, number, false);
}

}  // namespace platform
