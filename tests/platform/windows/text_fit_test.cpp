// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 windows at the screen's scale, measured in the fonts they really
// have: every control of the main window and the information window shows
// its whole text (GetTextExtentPoint32W against the room its box leaves),
// the windows fit the monitor's work area with every button on it, the
// layout reads back in 96-dpi units, and a change of dpi lays it all out
// anew. tests/platform/windows/desk_scales.sh runs it at 96, 120 and 144 dpi
// on screens of 1600x1000 and 1366x768 (BRIVANO_EXPECT_DPI: the dpi the
// windows must have; BRIVANO_FIT_VERBOSE: every measure printed).

#include "app/event_loop.h"
#include "app/info_window.h"
#include "app/main_window.h"
#include "app/run_labels.h"
#include "app/startup.h"
#include "output/keying_port.h"
#include "platform/text.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using platform::ControlKind;

// A window of the program by its number (the window keeps it as its user data).
HWND TopWindow(int number) {
  for (HWND top = FindWindowExW(nullptr, nullptr, L"BrivanoWindow", nullptr); top != nullptr;
       top = FindWindowExW(nullptr, top, L"BrivanoWindow", nullptr))
    if (GetWindowLongPtrW(top, GWLP_USERDATA) == number) return top;
  return nullptr;
}

std::vector<HWND> Children(HWND top) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(top, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Utf8(const std::wstring& text) {
  return platform::ToUtf8(std::u16string(text.begin(), text.end()));
}

// Pixels per unit of a window whose client area is that many units wide.
double ScaleOf(HWND top, int widthUnits) {
  RECT client{};
  GetClientRect(top, &client);
  return static_cast<double>(client.right) / widthUnits;
}

struct Extent {
  SIZE size{};
  TEXTMETRICW metrics{};
};

// The text's extent in the control's own font.
Extent Measure(HWND control, const std::wstring& text) {
  Extent extent;
  const HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  const HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent.size);
  GetTextMetricsW(dc, &extent.metrics);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return extent;
}

// The tightest fit seen, for the log.
struct Tightest {
  int slack = 1 << 30;
  std::string what;
};

// Whether each text of the control fits the room its box leaves for text:
// a label its client area (blanks at the end wrap away unseen), an edit
// field its formatting rectangle, a button its face inside the border and
// the focus frame, a drop-down list the field beside its button. Adds a
// failure naming the control for each text that does not fit.
void ExpectFits(HWND control, double scale, Tightest& tightest) {
  const std::wstring kind = ClassOf(control);
  const int number = GetDlgCtrlID(control);
  RECT client{};
  GetClientRect(control, &client);
  RECT room = client;
  std::vector<std::wstring> texts;
  if (_wcsicmp(kind.c_str(), L"Static") == 0) {
    std::wstring text = TextOf(control);
    text.erase(text.find_last_not_of(L' ') + 1);
    texts.push_back(text);
  } else if (_wcsicmp(kind.c_str(), L"Edit") == 0) {
    SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    room.top = client.top;
    room.bottom = client.bottom;
    texts.push_back(TextOf(control));
  } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
    const int inset = static_cast<int>(std::ceil(3 * scale));
    InflateRect(&room, -inset, -inset);
    texts.push_back(TextOf(control));
  } else if (_wcsicmp(kind.c_str(), L"ComboBox") == 0) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(control, &info)) << number;
    room = info.rcItem;
    const auto count = SendMessageW(control, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      std::wstring entry(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, i, 0)) + 1,
                         L'\0');
      entry.resize(static_cast<std::size_t>(
          SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
      texts.push_back(entry);
    }
  } else if (_wcsicmp(kind.c_str(), L"SysDateTimePick32") == 0) {
    // Beside its button a date picker shows its whole date or none of it.
    std::wstring text = TextOf(control);
    text.erase(text.find_last_not_of(L' ') + 1);
    texts.push_back(text);
    room.right -= GetSystemMetrics(SM_CXVSCROLL);
  } else {
    return;
  }
  for (const std::wstring& text : texts) {
    if (text.empty()) continue;
    const Extent extent = Measure(control, text);
    const int width = room.right - room.left;
    const int height = room.bottom - room.top;
    EXPECT_LE(extent.size.cx, width)
        << "control " << number << " (" << Utf8(kind) << ") cuts \"" << Utf8(text)
        << "\": " << extent.size.cx << " pixels wide in " << width;
    EXPECT_LE(extent.metrics.tmHeight, height)
        << "control " << number << " (" << Utf8(kind) << ") cuts \"" << Utf8(text)
        << "\": a line of " << extent.metrics.tmHeight << " pixels in " << height;
    if (std::getenv("BRIVANO_FIT_VERBOSE") != nullptr)
      std::printf("  %d \"%s\" %ld/%d\n", number, Utf8(text).c_str(), extent.size.cx, width);
    if (width - extent.size.cx < tightest.slack) {
      tightest.slack = width - extent.size.cx;
      tightest.what = std::to_string(number) + " \"" + Utf8(text) + "\" " +
                      std::to_string(extent.size.cx) + "/" + std::to_string(width);
    }
  }
}

void ExpectAllFit(int window, int widthUnits) {
  const HWND top = TopWindow(window);
  ASSERT_NE(top, nullptr);
  const double scale = ScaleOf(top, widthUnits);
  Tightest tightest;
  for (HWND control : Children(top)) ExpectFits(control, scale, tightest);
  std::printf("window %d at %.3f pixels a unit: tightest %s\n", window, scale,
              tightest.what.c_str());
}

// The window inside its monitor's work area (the taskbar left clear), and
// so every button.
void ExpectInWorkArea(int window) {
  const HWND top = TopWindow(window);
  ASSERT_NE(top, nullptr);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  RECT outer{};
  GetWindowRect(top, &outer);
  EXPECT_TRUE(outer.left >= work.left && outer.top >= work.top && outer.right <= work.right &&
              outer.bottom <= work.bottom)
      << "window " << window << " at " << outer.left << "," << outer.top << "-" << outer.right
      << "," << outer.bottom << " in a work area of " << work.right << "x" << work.bottom;
  for (HWND control : Children(top)) {
    if (_wcsicmp(ClassOf(control).c_str(), L"Button") != 0) continue;
    RECT button{};
    GetWindowRect(control, &button);
    EXPECT_TRUE(button.top >= work.top && button.bottom <= work.bottom &&
                button.left >= work.left && button.right <= work.right)
        << "button \"" << Utf8(TextOf(control)) << "\" is off the work area";
  }
}

// The scale a window of that client size has at the dpi: the dpi's unless
// its frame would then leave the work area.
double ExpectedScale(HWND top, int dpi, int width, int height) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongW(top, GWL_EXSTYLE)), dpi);
  const double roomWidth = monitor.rcWork.right - monitor.rcWork.left - (frame.right - frame.left);
  const double roomHeight = monitor.rcWork.bottom - monitor.rcWork.top - (frame.bottom - frame.top);
  return std::min({dpi / 96.0, roomWidth / width, roomHeight / height});
}

// What the runs place on the main window, at their longest, where their
// table (app/run_labels.h) puts it; the counter goes where the build puts it.
struct RunText {
  app::RunLabel label;
  std::u16string text;
};
std::vector<RunText> RunTexts() {
  output::KeyingTrouble lost{
      .portName = u"COM20", .lost = true, .elementsKeyed = 4321, .elementsMissed = 1234};
  output::KeyingTrouble busy{.portName = u"COM20", .openError = platform::SerialOpenError::kBusy};
  using app::RunLabel;
  return {
      {RunLabel::kSending, u"Meddelande nr 1000 sänds ut"},
      {RunLabel::kTransmissionPause, u"Pause mellan utsändningarna"},
      {RunLabel::kRunEnd, u"Delvis nycklad"},
      {RunLabel::kWaitingForStart, u"Inväntar starttid"},
      {RunLabel::kCarrier, u"Bärvåg i 60000 millisekunder"},
      {RunLabel::kCarrierPause, u"Paus mellan bärvåg och text"},
      {RunLabel::kTestRunning, u"Testkörning pågår"},
      {RunLabel::kCountedRunning, u"Nu körs n antal TX"},
      {RunLabel::kPortStatus, u"Kortet startar, sändningen börjar om ett ögonblick"},
      {RunLabel::kPortStatus, output::DescribeKeyingTrouble(lost)},
      {RunLabel::kPortStatus, output::DescribeKeyingTrouble(busy)},
  };
}

class WindowsAtScale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ =
        std::filesystem::path(temp) / ("brivano-fit-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    // No settings file: the build makes it with the defaults.
    std::filesystem::current_path(folder_);
    platform::SetMessageBoxHandler([](const std::u16string&, const std::u16string&) {});
    platform::StartWindowSystem();
    platform::LoadFonts();
    app::PortList = {u"COM1", u"COM20"};
    // Built once: Wine takes seconds to replace a window. Whatever a test
    // places or changes, every text must fit all the same.
    app::BuildMainWindow();
    app::RefreshClock();
    app::OpenInformationWindow();
  }
  static void TearDownTestSuite() {
    platform::StopWindowSystem();
    std::filesystem::current_path(folder_.parent_path());
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  static inline std::filesystem::path folder_;
};

TEST_F(WindowsAtScale, TheWindowsHaveTheScreensDpiOrFitTheWorkArea) {
  for (const auto& [window, width, height] :
       {std::tuple(app::kMainWindow, app::kMainWidth, app::kMainHeight),
        std::tuple(app::kInfoWindow, 600, 600)}) {
    const HWND top = TopWindow(window);
    ASSERT_NE(top, nullptr);
    const int dpi = static_cast<int>(GetDpiForWindow(top));
    if (const char* expected = std::getenv("BRIVANO_EXPECT_DPI")) {
      EXPECT_EQ(dpi, std::atoi(expected)) << "the dpi the prefix was given";
    }
    const double scale = ExpectedScale(top, dpi, width, height);
    RECT client{};
    GetClientRect(top, &client);
    EXPECT_NEAR(client.right, width * scale, 2.0) << "window " << window;
    EXPECT_NEAR(client.bottom, height * scale, 2.0) << "window " << window;
    ExpectInWorkArea(window);
  }
}

TEST_F(WindowsAtScale, EveryTextFitsItsControl) {
  // The picks' commands place their fields anew: the port last of the
  // twenty, the first strip, a start minute of wide figures.
  platform::SelectChooserEntry(25, 1);
  app::PickPort();
  platform::SelectChooserEntry(59, 0);
  app::PickStrip();
  platform::SetPickerValue(41, platform::LocalTime{2038, 8, 28, 20, 8, 0});
  app::PickStartMinute();
  ExpectAllFit(app::kMainWindow, app::kMainWidth);
  ExpectAllFit(app::kInfoWindow, 600);
}

TEST_F(WindowsAtScale, WhatTheRunsPlaceFitsToo) {
  const HWND main = TopWindow(app::kMainWindow);
  const double scale = ScaleOf(main, app::kMainWidth);
  Tightest tightest;
  for (const RunText& run : RunTexts()) {
    app::ShowRunLabel(run.label, run.text);
    ExpectFits(GetDlgItem(main, app::PlaceOf(run.label).number), scale, tightest);
  }
  app::ShowAsBuilt(20, u" 1000");
  ExpectFits(GetDlgItem(main, 20), scale, tightest);
  // The save's word.
  platform::PlaceLabel(app::kMainWindow, 13, 130, 680, 200, 20, u"Data är sparad");
  ExpectFits(GetDlgItem(main, 13), scale, tightest);
  std::printf("run labels: tightest %s\n", tightest.what.c_str());
  // The status label back where the build puts it.
  app::ShowAsBuilt(9, u"");
}

// The core's tests read the layout back in units, whatever the scale.
void ExpectLayoutInUnits() {
  for (const app::MainControl& row : app::kMainWindowControls) {
    const platform::ControlSetup shown = platform::DescribeControl(row.number);
    EXPECT_EQ(shown.x, row.x) << row.number;
    EXPECT_EQ(shown.y, row.y) << row.number;
    EXPECT_EQ(shown.width, row.width) << row.number;
    // A drop-down list's field is as high as its font makes it.
    EXPECT_NEAR(shown.height, row.height, row.kind == ControlKind::Chooser ? 2 : 0) << row.number;
    EXPECT_EQ(shown.fontPoints, row.fontPoints) << row.number;
  }
  const platform::ControlSetup clock = platform::DescribeControl(17);
  EXPECT_EQ(clock.fontPoints, 16);
  EXPECT_EQ(clock.width, 300);
}

TEST_F(WindowsAtScale, TheLayoutReadsBackInUnits) {
  ExpectLayoutInUnits();
}

// A move to a monitor of another dpi: Windows sends the new dpi and a
// rectangle; the window takes the new scale (or what fits), its controls and
// fonts follow, and the layout still reads back in units. Each dpi on this
// screen is one more scale at which every text must fit (the system's own
// parts stay at the dpi the process has, as Wine knows only one).
TEST_F(WindowsAtScale, ADpiChangeLaysTheWindowOutAnew) {
  const HWND main = TopWindow(app::kMainWindow);
  const int dpi = static_cast<int>(GetDpiForWindow(main));
  RECT before{};
  GetWindowRect(GetDlgItem(main, 68), &before);
  for (const int other : {96, 108, 120, 132, 144, 168, 192, dpi}) {
    RECT suggested{};
    GetWindowRect(main, &suggested);
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(other, other),
                 reinterpret_cast<LPARAM>(&suggested));
    const double scale = ExpectedScale(main, other, app::kMainWidth, app::kMainHeight);
    RECT client{};
    GetClientRect(main, &client);
    EXPECT_NEAR(client.right, app::kMainWidth * scale, 2.0) << "at " << other << " dpi";
    // "Avsluta" at 1030, 700, 100 x 20 units.
    RECT exit{};
    GetWindowRect(GetDlgItem(main, 68), &exit);
    MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&exit), 2);
    EXPECT_NEAR(exit.left, 1030 * scale, 1.0) << "at " << other << " dpi";
    EXPECT_NEAR(exit.right - exit.left, 100 * scale, 1.0) << "at " << other << " dpi";
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(main, 68), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(std::abs(font.lfHeight), std::lround(8 * 96.0 / 72.0 * scale))
        << "the dialog font at " << other << " dpi";
    ExpectLayoutInUnits();
    ExpectInWorkArea(app::kMainWindow);
    ExpectAllFit(app::kMainWindow, app::kMainWidth);
  }
  RECT after{};
  GetWindowRect(GetDlgItem(main, 68), &after);
  EXPECT_EQ(after.right - after.left, before.right - before.left) << "back at " << dpi << " dpi";
}

}  // namespace
