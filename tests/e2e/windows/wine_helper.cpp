// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows end-to-end scripts need from inside Wine, where the shell
// cannot look: the keyer's windows and controls seen from another process,
// as any Windows program sees them.
//
//   wine_helper controls
//       Checks the main window against the keyer's own control table: every
//       control there under its number, of its class, at its position and
//       size, with its text where the table gives one. Prints one line per
//       control and "MISMATCH ..." for each difference; exit code 1 on any.
//   wine_helper chooser NUMBER
//       The entries of the main window's chooser NUMBER, one per line, and
//       "selected: I" last.
//   wine_helper text NUMBER
//       The text of the main window's control NUMBER.
//   wine_helper close main|info
//       What a click on the window's close box sends it, and as the click
//       does, in the window's own thread: the answer comes once the window
//       has taken it (the keyer queues its close request then).
//   wine_helper box [ok]
//       The text of the open "Information" message box (exit code 1 when
//       none is open); with "ok", a click on its OK button as well.
//   wine_helper desk
//       Holds the desktop until the process is ended, as the shell of a
//       Windows desk does: a hidden window and its message loop. Prints
//       "holding" once it is on the desktop.

#include "app/main_window.h"
#include "platform/text.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Search {
  int width;
  int height;
  HWND found;
};

BOOL CALLBACK FindWindowOfSize(HWND hwnd, LPARAM lParam) {
  auto& search = *reinterpret_cast<Search*>(lParam);
  wchar_t className[64] = {};
  GetClassNameW(hwnd, className, 64);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (std::wcscmp(className, L"BrivanoWindow") == 0 && IsWindowVisible(hwnd) &&
      client.right == search.width && client.bottom == search.height) {
    search.found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The keyer's window of that client size.
HWND KeyerWindow(int width, int height) {
  Search search{width, height, nullptr};
  EnumWindows(FindWindowOfSize, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr)
    std::fprintf(stderr, "wine_helper: no %dx%d window\n", width, height);
  return search.found;
}

std::string Utf8(const std::wstring& text) {
  return platform::ToUtf8(std::u16string(text.begin(), text.end()));
}

std::wstring TextOf(HWND control) {
  // WM_GETTEXT crosses the process boundary; GetWindowText would not ask it.
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto got =
      SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got));
  return text;
}

const wchar_t* ClassOf(platform::ControlKind kind) {
  using enum platform::ControlKind;
  switch (kind) {
    case Label:
    case BorderedLabel:
      return L"Static";
    case Edit:
    case UpperCaseEdit:
    case PortNameEdit:
    case ReadOnlyEdit:
      return L"Edit";
    case Chooser:
      return L"ComboBox";
    case DatePicker:
      return L"SysDateTimePick32";
    case Button:
      return L"Button";
  }
  return L"";
}

int CheckControls(HWND main) {
  int mismatches = 0;
  // A fixed-size window with its caption, system menu and close box only.
  const LONG windowStyle = GetWindowLongW(main, GWL_STYLE);
  const LONG wanted = WS_CAPTION | WS_SYSMENU;
  const LONG unwanted = WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if ((windowStyle & wanted) != wanted || (windowStyle & unwanted) != 0) {
    std::printf("MISMATCH window style %lx\n", static_cast<unsigned long>(windowStyle));
    ++mismatches;
  }
  const std::u16string title = app::WindowTitle();
  if (TextOf(main) != std::wstring(title.begin(), title.end())) {
    std::printf("MISMATCH window title \"%s\"\n", Utf8(TextOf(main)).c_str());
    ++mismatches;
  }
  for (const app::MainControl& row : app::kMainWindowControls) {
    HWND control = GetDlgItem(main, row.number);
    if (control == nullptr) {
      std::printf("MISMATCH %d: missing\n", row.number);
      ++mismatches;
      continue;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&rect), 2);
    wchar_t className[64] = {};
    GetClassNameW(control, className, 64);
    const std::wstring text = TextOf(control);
    std::printf("%d %ls %ld %ld %ld %ld \"%s\"\n", row.number, className, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, Utf8(text).c_str());
    auto mismatch = [&](const char* what) {
      std::printf("MISMATCH %d: %s\n", row.number, what);
      ++mismatches;
    };
    if (_wcsicmp(className, ClassOf(row.kind)) != 0) mismatch("class");
    if (rect.left != row.x || rect.top != row.y) mismatch("position");
    // A drop-down list's closed field is as high as its font makes it: the
    // layout's row give or take two pixels.
    const int height = rect.bottom - rect.top;
    const bool heightFits = row.kind == platform::ControlKind::Chooser
                                ? std::abs(height - row.height) <= 2
                                : height == row.height;
    if (rect.right - rect.left != row.width || !heightFits) mismatch("size");
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool sunken = (style & SS_SUNKEN) != 0;
    if (row.kind == platform::ControlKind::Label && sunken) mismatch("sunken label");
    if (row.kind == platform::ControlKind::BorderedLabel && !sunken) mismatch("flat label");
    if (row.kind == platform::ControlKind::ReadOnlyEdit && (style & ES_READONLY) == 0)
      mismatch("editable");
    if (row.kind == platform::ControlKind::UpperCaseEdit && (style & ES_UPPERCASE) == 0)
      mismatch("not upper case");
    if (row.source == app::Source::Text) {
      const std::u16string want = platform::FromUtf8(row.text);
      if (text != std::wstring(want.begin(), want.end())) mismatch("text");
    }
  }
  return mismatches == 0 ? 0 : 1;
}

int ShowChooser(HWND main, int number) {
  HWND chooser = GetDlgItem(main, number);
  if (chooser == nullptr) return 1;
  const auto count = SendMessageW(chooser, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    const auto length = SendMessageW(chooser, CB_GETLBTEXTLEN, i, 0);
    std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(chooser, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(length));
    std::printf("%s\n", Utf8(entry).c_str());
  }
  std::printf("selected: %d\n", static_cast<int>(SendMessageW(chooser, CB_GETCURSEL, 0, 0)));
  return 0;
}

int ShowBox(bool ok) {
  HWND box = FindWindowW(L"#32770", L"Information");
  if (box == nullptr || !IsWindowVisible(box)) return 1;
  constexpr int kMessageText = 0xFFFF;  // the static control that holds the box's text
  HWND text = GetDlgItem(box, kMessageText);
  std::printf("%s\n", text != nullptr ? Utf8(TextOf(text)).c_str() : "");
  if (ok)
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  return 0;
}

// Wine closes a desktop a second after the last program on it has ended
// and makes a new one for the next program, so a program that starts then
// meets a desktop that is going or new. Windows keeps the desktop for the
// whole session, so the runs hold it throughout.
LRESULT CALLBACK DeskProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // the holder stays until it is ended
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

int HoldDesktop() {
  WNDCLASSW desk{};
  desk.lpfnWndProc = DeskProc;
  desk.hInstance = GetModuleHandleW(nullptr);
  desk.lpszClassName = L"BrivanoTestDesk";
  if (RegisterClassW(&desk) == 0) return 1;
  // Never shown: no X window appears, and no test sees it.
  if (CreateWindowExW(0, desk.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                      desk.hInstance, nullptr) == nullptr)
    return 1;
  std::printf("holding\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: wine_helper controls|chooser N|text N|close main|info|box [ok]|desk\n");
    return 2;
  }
  const std::string command = argv[1];
  if (argc >= 3 && command == "close") {
    const bool info = std::strcmp(argv[2], "info") == 0;
    HWND window = info ? KeyerWindow(600, 600) : KeyerWindow(app::kMainWidth, app::kMainHeight);
    DWORD_PTR answer = 0;
    constexpr UINT kWaitMs = 20000;
    return window != nullptr && SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL,
                                                    kWaitMs, &answer) != 0
               ? 0
               : 1;
  }
  if (command == "box") return ShowBox(argc >= 3 && std::strcmp(argv[2], "ok") == 0);
  if (command == "desk") return HoldDesktop();
  HWND main = KeyerWindow(app::kMainWidth, app::kMainHeight);
  if (main == nullptr) return 1;
  if (command == "controls") return CheckControls(main);
  if (argc >= 3 && command == "chooser") return ShowChooser(main, std::atoi(argv[2]));
  if (argc >= 3 && command == "text") {
    HWND control = GetDlgItem(main, std::atoi(argv[2]));
    if (control == nullptr) return 1;
    std::printf("%s\n", Utf8(TextOf(control)).c_str());
    return 0;
  }
  return 2;
}
