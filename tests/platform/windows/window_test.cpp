// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 windows on real windows under Wine: controls as built and as
// other programs see them, the program's event queue fed by real input
// (SendInput), the timer, the input block, the pickers and the Escape poll.

#include "platform/window.h"
#include "platform/keyboard.h"
#include "support/window_events.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int kMain = 7;
constexpr int kInfo = 69;
constexpr Rgb kGrey{100, 100, 100};

using test::Change;
using test::Click;

// A program window of that client size, found as another program would.
HWND TopWindow(int width, int height) {
  for (HWND top = FindWindowExW(nullptr, nullptr, L"BrivanoWindow", nullptr); top != nullptr;
       top = FindWindowExW(nullptr, top, L"BrivanoWindow", nullptr)) {
    RECT client{};
    GetClientRect(top, &client);
    if (client.right == width && client.bottom == height) return top;
  }
  return nullptr;
}

HWND MainHwnd() {
  return TopWindow(1280, 800);
}

HWND ControlWindow(int number) {
  return GetDlgItem(MainHwnd(), number);
}

// Events the system delivered so far, taken off the queue by Settle.
std::vector<WindowEvent> settled;

// Events taken until the queue is empty, timer events left out.
std::vector<WindowEvent> DrainEvents() {
  std::vector<WindowEvent> taken = std::exchange(settled, {});
  while (auto event = TakePendingEvent()) taken.push_back(*event);
  std::erase_if(taken, [](const WindowEvent& e) { return e.kind == EventKind::Timer; });
  return taken;
}

// Lets the system deliver what real input put into the queue.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    Sleep(20);
    while (auto event = TakePendingEvent()) settled.push_back(*event);
  }
}

// The control events among them: keys queue wake-ups of their own.
std::vector<WindowEvent> ControlEvents() {
  std::vector<WindowEvent> events = DrainEvents();
  std::erase_if(events, [](const WindowEvent& e) { return e.kind != EventKind::Control; });
  return events;
}

void ClickAt(HWND control, int x, int y) {
  POINT at{x, y};
  ClientToScreen(control, &at);
  const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
  const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / width;
    input.mi.dy = at.y * 65535 / height;
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(3, inputs, sizeof(INPUT));
}

void ClickControl(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  ClickAt(control, client.right / 2, client.bottom / 2);
}

void Key(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

void Type(HWND control, const wchar_t* text) {
  SetForegroundWindow(GetAncestor(control, GA_ROOT));
  SetFocus(control);
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    const SHORT key = VkKeyScanW(*c);
    const bool shift = (key & 0x100) != 0;
    if (shift) Key(VK_SHIFT, true);
    Key(LOBYTE(key), true);
    Key(LOBYTE(key), false);
    if (shift) Key(VK_SHIFT, false);
  }
  Settle();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartWindowSystem();
    OpenWindow(kMain, u"Brivano version 015", 1280, 800);
    DrainEvents();
  }
  void TearDown() override { StopWindowSystem(); }
};

TEST_F(WindowTest, ControlsShowWhatTheirSetupsSay) {
  LoadFonts();
  CreateControl(kMain, ControlAt(11, ControlKind::Label, 400, 30, 600, 30, u"BRIVANO", 16, kGrey));
  CreateControl(kMain, ControlAt(12, ControlKind::BorderedLabel, 320, 290, 900, 20, u"A & B"));
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"800"));
  CreateControl(kMain, ControlAt(31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, u"cq"));
  CreateControl(kMain, ControlAt(49, ControlKind::UpperCaseEdit, 320, 530, 900, 20, u"TEST"));
  CreateControl(kMain, ControlAt(59, ControlKind::Chooser, 320, 655, 900, 20));
  CreateControl(kMain, ControlAt(63, ControlKind::Button, 250, 700, 100, 20, u"Testa slingan"));
  ControlSetup picker = ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20);
  picker.pickerValue = LocalTime{2031, 2, 3, 4, 5, 6};
  CreateControl(kMain, picker);

  struct Expected {
    int number;
    const wchar_t* nativeClass;
    int x, y, width, height;
    std::u16string text;
    int fontPoints;
  };
  const Expected table[] = {
      {11, L"Static", 400, 30, 600, 30, u"BRIVANO", 16},
      {12, L"Static", 320, 290, 900, 20, u"A & B", 0},
      {27, L"Edit", 320, 200, 50, 20, u"800", 0},
      {31, L"Edit", 320, 260, 900, 20, u"cq", 0},
      {49, L"Edit", 320, 530, 900, 20, u"TEST", 0},
      {63, L"Button", 250, 700, 100, 20, u"Testa slingan", 0},
      {41, L"SysDateTimePick32", 430, 470, 20, 20, u"2031-02-03 04:05", 0},
  };
  for (const Expected& row : table) {
    SCOPED_TRACE(row.number);
    const ControlSetup shown = DescribeControl(row.number);
    EXPECT_EQ(shown.x, row.x);
    EXPECT_EQ(shown.y, row.y);
    EXPECT_EQ(shown.width, row.width);
    EXPECT_EQ(shown.height, row.height);
    EXPECT_EQ(shown.text, row.text);
    EXPECT_EQ(shown.fontPoints, row.fontPoints);
    wchar_t nativeClass[64] = {};
    GetClassNameW(ControlWindow(row.number), nativeClass, 64);
    EXPECT_STREQ(nativeClass, row.nativeClass);
  }
  EXPECT_EQ(DescribeControl(11).color, kGrey);
  EXPECT_EQ(DescribeControl(27).color, std::nullopt);
  EXPECT_TRUE(GetWindowLongW(ControlWindow(12), GWL_STYLE) & SS_SUNKEN);
  EXPECT_TRUE(GetWindowLongW(ControlWindow(31), GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongW(ControlWindow(49), GWL_STYLE) & ES_UPPERCASE);
  EXPECT_EQ(PickerValue(41), (LocalTime{2031, 2, 3, 4, 5, 0}));
  // The closed list's field is as high as its font makes it.
  EXPECT_NEAR(DescribeControl(59).height, 20, 2);

  SetChooserEntries(59, {u"TEST DE NOCALL", u"", u"CQ"});
  EXPECT_EQ(ChooserEntries(59), (std::vector<std::u16string>{u"TEST DE NOCALL", u"", u"CQ"}));
  EXPECT_EQ(ChooserSelection(59), -1);
  EXPECT_EQ(ControlText(59), u"");
  SelectChooserEntry(59, 2);
  EXPECT_EQ(ControlText(59), u"CQ");
  // The program's own settings report nothing; only the pick above did.
  EXPECT_EQ(DrainEvents(), (std::vector<WindowEvent>{Change(kMain, 59)}));
}

TEST_F(WindowTest, ANumberNamesOneControlAcrossWindows) {
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  CreateControl(kMain, ControlAt(20, ControlKind::Label, 10, 10, 50, 20, u"main"));
  CreateControl(kInfo, ControlAt(20, ControlKind::Label, 30, 40, 50, 20, u"info"));
  EXPECT_EQ(ControlText(20), u"info");
  EXPECT_EQ(DescribeControl(20).x, 30);
  EXPECT_EQ(GetDlgItem(MainHwnd(), 20), nullptr);
  EXPECT_NE(GetDlgItem(TopWindow(600, 600), 20), nullptr);
  CloseWindow(kInfo);
  EXPECT_FALSE(ControlExists(20));
  EXPECT_FALSE(WindowExists(kInfo));
  EXPECT_TRUE(WindowExists(kMain));
}

// A label placed again takes its new place, look and text, whether its window
// is kept (same place and look) or made anew.
TEST_F(WindowTest, ALabelPlacedAgainShowsOnlyItsLatestSetup) {
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"Meddelande nr 1 sänds ut");
  const HWND first = ControlWindow(9);
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"Meddelande nr 2 sänds ut");
  EXPECT_EQ(ControlText(9), u"Meddelande nr 2 sänds ut");
  EXPECT_EQ(ControlWindow(9), first);
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"");
  EXPECT_EQ(ControlText(9), u"");

  PlaceLabel(kMain, 9, 390, 380, 200, 20, u"Pause mellan utsändningarna");
  ControlSetup moved = DescribeControl(9);
  EXPECT_EQ(std::pair(moved.x, moved.y), std::pair(390, 380));
  EXPECT_EQ(moved.text, u"Pause mellan utsändningarna");

  PlaceBorderedLabel(kMain, 9, 390, 380, 200, 20, u"E");
  EXPECT_EQ(DescribeControl(9).kind, ControlKind::BorderedLabel);
  EXPECT_NE(GetWindowLongW(ControlWindow(9), GWL_STYLE) & SS_SUNKEN, 0);
  CreateControl(kMain,
                ControlAt(9, ControlKind::BorderedLabel, 390, 380, 200, 20, u"E", 16, kGrey));
  const ControlSetup styled = DescribeControl(9);
  EXPECT_EQ(styled.fontPoints, 16);
  EXPECT_EQ(styled.color, std::optional<Rgb>(kGrey));
  int labels = 0;
  for (HWND child = GetWindow(MainHwnd(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT))
    labels += GetDlgCtrlID(child) == 9;
  EXPECT_EQ(labels, 1);
}

TEST_F(WindowTest, WindowsAreFixedCentredWithCaptionAndCloseBox) {
  HWND main = MainHwnd();
  ASSERT_NE(main, nullptr);
  RECT client{};
  GetClientRect(main, &client);
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 800);
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  RECT outer{};
  GetWindowRect(main, &outer);
  EXPECT_NEAR(outer.left + outer.right, GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(outer.top + outer.bottom, GetSystemMetrics(SM_CYSCREEN), 1);

  // The window's own background, also behind its labels.
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  CreateControl(kInfo, ControlAt(71, ControlKind::Label, 40, 70, 550, 20, u"x"));
  HWND info = TopWindow(600, 600);
  UpdateWindow(info);
  Settle();
  HDC dc = GetDC(info);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(173, 216, 230));
  EXPECT_EQ(GetPixel(dc, 500, 80), RGB(173, 216, 230));  // inside label 71
  ReleaseDC(info, dc);

  // The close box asks; the window stays until the program closes it.
  SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(DrainEvents(),
            (std::vector<WindowEvent>{{.window = kMain, .kind = EventKind::CloseRequest}}));
  EXPECT_TRUE(IsWindow(main));
}

TEST_F(WindowTest, ClicksAndTypingQueueInOrderProgramSetsDoNot) {
  CreateControl(kMain, ControlAt(60, ControlKind::Button, 120, 700, 100, 20, u"Spara"));
  CreateControl(kMain, ControlAt(63, ControlKind::Button, 250, 700, 100, 20, u"Testa"));
  CreateControl(kMain, ControlAt(49, ControlKind::UpperCaseEdit, 320, 530, 900, 20, u"x"));
  SetForegroundWindow(MainHwnd());
  ClickControl(ControlWindow(63));
  ClickControl(ControlWindow(60));
  Settle();
  EXPECT_EQ(ControlEvents(), (std::vector<WindowEvent>{Click(kMain, 63), Click(kMain, 60)}));

  Type(ControlWindow(49), L"ab");
  // The caret starts at the front; the Win32 upper-case field shows the
  // program's own text in capitals as well.
  EXPECT_EQ(ControlText(49), u"ABX");
  EXPECT_EQ(ControlEvents(), (std::vector<WindowEvent>{Click(kMain, 49), Click(kMain, 49)}));

  // As typing: capitals in an upper-case field, an event each.
  SetControlText(49, u"cq de");
  EXPECT_EQ(ControlText(49), u"CQ DE");
  EXPECT_EQ(DrainEvents(), (std::vector<WindowEvent>{Click(kMain, 49)}));
  CreateControl(kMain, ControlAt(31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, u"E"));
  SetControlText(31, u"X");
  EXPECT_EQ(ControlText(31), u"E");
  EXPECT_TRUE(DrainEvents().empty());
}

TEST_F(WindowTest, InputDuringABlockIsDroppedAndTheTimerCoalesces) {
  CreateControl(kMain, ControlAt(63, ControlKind::Button, 250, 700, 100, 20, u"Testa"));
  SetForegroundWindow(MainHwnd());
  StartWindowTimer(kMain, 10);
  {
    const UserInputBlock block;
    ClickControl(ControlWindow(63));
    Settle();
    Key(VK_SPACE, true);
    Key(VK_SPACE, false);
    Sleep(100);
  }
  // Many timer periods passed; one timer event stands for them all.
  std::vector<WindowEvent> taken;
  while (auto event = TakePendingEvent()) taken.push_back(*event);
  EXPECT_EQ(taken, (std::vector<WindowEvent>{{.window = kMain, .kind = EventKind::Timer}}));

  // Without the block the same click counts.
  ClickControl(ControlWindow(63));
  Settle();
  EXPECT_EQ(ControlEvents(), (std::vector<WindowEvent>{Click(kMain, 63)}));

  CloseWindow(kMain);
  Sleep(50);
  EXPECT_EQ(TakePendingEvent(), std::nullopt);
}

TEST_F(WindowTest, EveryCalendarPickCountsAndTypingChangesNothing) {
  ControlSetup setup = ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20);
  setup.pickerValue = LocalTime{2030, 1, 1, 0, 0, 0};
  CreateControl(kMain, setup);
  HWND picker = ControlWindow(41);
  SetForegroundWindow(MainHwnd());
  SetFocus(picker);
  for (int key : {VK_UP, VK_DOWN, int{'5'}}) {
    Key(static_cast<WORD>(key), true);
    Key(static_cast<WORD>(key), false);
  }
  SendMessageW(picker, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
  Settle();
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 1, 0, 0, 0}));
  EXPECT_TRUE(ControlEvents().empty());

  // The same date picked again counts as a change too.
  SetPickerValue(41, LocalTime{2030, 1, 1, 0, 0, 0});
  SetPickerValue(41, LocalTime{2030, 1, 2, 3, 4, 5});
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 2, 3, 4, 0}));
  EXPECT_EQ(DrainEvents(), (std::vector<WindowEvent>{Change(kMain, 41), Change(kMain, 41)}));

  // A click on the picker opens its calendar, which has the keyboard: Escape
  // is not the program's while it is open.
  RECT box{};
  GetClientRect(picker, &box);
  ClickAt(picker, box.right - 5, box.bottom / 2);
  Settle();
  EXPECT_TRUE(PopupOpen());
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  HWND calendar = reinterpret_cast<HWND>(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0));
  ASSERT_NE(calendar, nullptr);
  // A click on a day of the calendar picks it and closes the calendar.
  // The 15th of the month shown, found as the calendar itself tells.
  RECT area{};
  GetClientRect(calendar, &area);
  POINT fifteenth{-1, -1};
  for (int y = 0; y < area.bottom && fifteenth.x < 0; y += 3) {
    for (int x = 0; x < area.right; x += 3) {
      MCHITTESTINFO hit{};
      hit.cbSize = MCHITTESTINFO_V1_SIZE;
      hit.pt = {x, y};
      SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.uHit == MCHT_CALENDARDATE && hit.st.wDay == 15) {
        fifteenth = {x + 1, y + 1};
        break;
      }
    }
  }
  ASSERT_GE(fifteenth.x, 0);
  ClickAt(calendar, fifteenth.x, fifteenth.y);
  Settle();
  EXPECT_FALSE(PopupOpen());
  EXPECT_EQ(ControlEvents(), (std::vector<WindowEvent>{Change(kMain, 41)}));
  const LocalTime picked = PickerValue(41);
  EXPECT_EQ(picked.year * 10000 + picked.month * 100 + picked.day, 2030'01'15);
  EXPECT_EQ(picked.hour * 100 + picked.minute, 3 * 100 + 4);  // the time stays
}

TEST_F(WindowTest, EscapeIsReadOnlyWhileTheMainWindowIsInFront) {
  ASSERT_TRUE(StartKeyboard(kMain));
  HWND main = MainHwnd();
  SetForegroundWindow(main);
  Settle();
  ASSERT_EQ(GetForegroundWindow(), main);
  // Escape goes down or up, then the keyer examines it.
  auto escape = [](bool down) {
    Key(VK_ESCAPE, down);
    Settle();
    return SampleEscapeDown();
  };
  EXPECT_EQ(SampleEscapeDown(), false);
  EXPECT_EQ(escape(true), true);
  EXPECT_EQ(escape(false), false);

  // An open list has the keyboard; the Escape that closes it is the list's,
  // also while it is still held.
  CreateControl(kMain, ControlAt(25, ControlKind::Chooser, 380, 170, 70, 20));
  SetChooserEntries(25, {u"COM1", u""});
  ClickControl(ControlWindow(25));
  Settle();
  EXPECT_TRUE(PopupOpen());
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  EXPECT_EQ(escape(true), false);
  EXPECT_FALSE(PopupOpen());
  EXPECT_EQ(escape(false), false);
  EXPECT_EQ(escape(true), true);
  escape(false);

  OpenWindow(kInfo, u"Info", 600, 600);
  Settle();
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  StopKeyboard();
}

TEST_F(WindowTest, TabFollowsTheOrderOfCreation) {
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"800"));
  CreateControl(kMain, ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20));
  CreateControl(kMain, ControlAt(63, ControlKind::Button, 250, 700, 100, 20, u"Testa"));
  SetForegroundWindow(MainHwnd());
  SetFocus(ControlWindow(27));
  auto tab = [] {
    Key(VK_TAB, true);
    Key(VK_TAB, false);
    Settle();
    return GetDlgCtrlID(GetFocus());
  };
  // The picker is one stop, whatever sections it shows.
  EXPECT_EQ(tab(), 41);
  EXPECT_EQ(tab(), 63);
  // Made anew, a control comes last.
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"700"));
  EXPECT_EQ(tab(), 27);
  EXPECT_EQ(tab(), 41);
}

}  // namespace
}  // namespace platform
