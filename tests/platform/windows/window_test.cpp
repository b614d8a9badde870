// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 windows on real windows under Wine: controls as built and as
// other programs see them, and the windows themselves.

#include "win32_window_fixture.h"

namespace platform {
namespace {

// Each kind is built once and then read back two ways: through DescribeControl, which is the
// program's own view, and through the Win32 class name and style bits of the handle that
// GetDlgItem finds on the main window, which is what another program sees.
TEST_F(WindowTest, ControlsShowWhatTheirSetupsSay) {
  LoadFonts();
  CreateControl(kMain, ControlAt(11, ControlKind::Label, 400, 30, 600, 30, u"BRIVANO", 16, kGrey));
  CreateControl(kMain, ControlAt(12, ControlKind::BorderedLabel, 320, 290, 900, 20, u"A & B"));
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"800"));
  CreateControl(kMain, ControlAt(31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, u"cq"));
  CreateControl(kMain, ControlAt(49, ControlKind::UpperCaseEdit, 320, 530, 900, 20, u"TEST"));
  CreateControl(kMain, ControlAt(59, ControlKind::Chooser, 320, 655, 900, 20));
  CreateControl(kMain, ControlAt(63, ControlKind::Button, 250, 700, 100, 20, u"Testa slingan"));
  // The picker is given seconds, but the checks below expect its text to stop at minutes and
  // PickerValue to return 0 seconds.
  ControlSetup picker = ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20);
  picker.pickerValue = LocalTime{2031, 2, 3, 4, 5, 6};
  CreateControl(kMain, picker);

  // fontPoints is 0 for the rows whose setup gave no font size.
  struct Expected {
    int number;
    const wchar_t* nativeClass;
    int x, y, width, height;
    std::u16string text;
    int fontPoints;
  };
  // Chooser 59 is not in the table. Its height is checked with a tolerance below, and its text
  // depends on the selection.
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
    // GetClassNameW cuts the name to fit the buffer; 64 wide characters hold the longest expected
    // name, SysDateTimePick32 at 17.
    wchar_t nativeClass[64] = {};
    GetClassNameW(ControlWindow(row.number), nativeClass, 64);
    EXPECT_STREQ(nativeClass, row.nativeClass);
  }
  EXPECT_EQ(DescribeControl(11).color, kGrey);
  EXPECT_EQ(DescribeControl(27).color, std::nullopt);
  // Only these style bits set the bordered label, the read-only field and the upper-case field
  // apart from the plain kinds that share their class names.
  EXPECT_TRUE(GetWindowLongW(ControlWindow(12), GWL_STYLE) & SS_SUNKEN);
  EXPECT_TRUE(GetWindowLongW(ControlWindow(31), GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(GetWindowLongW(ControlWindow(49), GWL_STYLE) & ES_UPPERCASE);
  EXPECT_EQ(PickerValue(41), (LocalTime{2031, 2, 3, 4, 5, 0}));
  // The closed list's field is as high as its font makes it.
  EXPECT_NEAR(DescribeControl(59).height, 20, 2);

  // The empty middle entry is kept as an entry of its own, so all three come back in order.
  SetChooserEntries(59, {u"TEST DE NOCALL", u"", u"CQ"});
  EXPECT_EQ(ChooserEntries(59), (std::vector<std::u16string>{u"TEST DE NOCALL", u"", u"CQ"}));
  // After entries are set, nothing is selected (-1) and the field's text is empty.
  EXPECT_EQ(ChooserSelection(59), -1);
  EXPECT_EQ(ControlText(59), u"");
  // Index 2 is the third entry, "CQ".
  SelectChooserEntry(59, 2);
  EXPECT_EQ(ControlText(59), u"CQ");
  // The program's own settings report nothing; only the pick above did.
  EXPECT_EQ(DrainEvents(), (std::vector<WindowEvent>{Change(kMain, 59)}));
}

// Controls are looked up by number alone. Creating 20 in the info window takes that number from
// the main window, whose Win32 child disappears while the info window's child is found.
TEST_F(WindowTest, ANumberNamesOneControlAcrossWindows) {
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  CreateControl(kMain, ControlAt(20, ControlKind::Label, 10, 10, 50, 20, u"main"));
  CreateControl(kInfo, ControlAt(20, ControlKind::Label, 30, 40, 50, 20, u"info"));
  EXPECT_EQ(ControlText(20), u"info");
  EXPECT_EQ(DescribeControl(20).x, 30);
  EXPECT_EQ(GetDlgItem(MainHwnd(), 20), nullptr);
  EXPECT_NE(GetDlgItem(TopWindow(600, 600), 20), nullptr);
  // Closing a window takes its controls with it.
  CloseWindow(kInfo);
  EXPECT_FALSE(ControlExists(20));
  EXPECT_FALSE(WindowExists(kInfo));
  EXPECT_TRUE(WindowExists(kMain));
}

// A label placed again takes its new place, look and text, whether its window
// is kept (same place and look) or made anew.
TEST_F(WindowTest, ALabelPlacedAgainShowsOnlyItsLatestSetup) {
  // Placed again with the same place and look, the label keeps its handle and only its text
  // changes; first holds that handle for the comparison.
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"Meddelande nr 1 sänds ut");
  const HWND first = ControlWindow(9);
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"Meddelande nr 2 sänds ut");
  EXPECT_EQ(ControlText(9), u"Meddelande nr 2 sänds ut");
  EXPECT_EQ(ControlWindow(9), first);
  // An empty text is set like any other text, not skipped.
  PlaceLabel(kMain, 9, 390, 410, 200, 20, u"");
  EXPECT_EQ(ControlText(9), u"");

  PlaceLabel(kMain, 9, 390, 380, 200, 20, u"Pause mellan utsändningarna");
  ControlSetup moved = DescribeControl(9);
  EXPECT_EQ(std::pair(moved.x, moved.y), std::pair(390, 380));
  EXPECT_EQ(moved.text, u"Pause mellan utsändningarna");

  // Switching the kind to a bordered label turns on SS_SUNKEN on the window numbered 9.
  PlaceBorderedLabel(kMain, 9, 390, 380, 200, 20, u"E");
  EXPECT_EQ(DescribeControl(9).kind, ControlKind::BorderedLabel);
  EXPECT_NE(GetWindowLongW(ControlWindow(9), GWL_STYLE) & SS_SUNKEN, 0);
  CreateControl(kMain,
                ControlAt(9, ControlKind::BorderedLabel, 390, 380, 200, 20, u"E", 16, kGrey));
  const ControlSetup styled = DescribeControl(9);
  EXPECT_EQ(styled.fontPoints, 16);
  EXPECT_EQ(styled.color, std::optional<Rgb>(kGrey));
  // Counting every child of the main window with ID 9 shows that none of the placements above left
  // an older window behind.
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
  // A centred window's left and right edges add up to the screen width. For example, a window 1300
  // wide on a 1920 screen spans 310 to 1610, and 310 + 1610 = 1920. The tolerance of 1 covers odd
  // remainders.
  EXPECT_NEAR(outer.left + outer.right, GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(outer.top + outer.bottom, GetSystemMetrics(SM_CYSCREEN), 1);

  // The window's own background, also behind its labels.
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  CreateControl(kInfo, ControlAt(71, ControlKind::Label, 40, 70, 550, 20, u"x"));
  HWND info = TopWindow(600, 600);
  // UpdateWindow and Settle let painting finish before GetPixel reads the screen.
  UpdateWindow(info);
  Settle();
  HDC dc = GetDC(info);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(173, 216, 230));
  // The point (500, 80) lies inside label 71 (x 40 to 590, y 70 to 90), so the label is painted
  // with the window's background colour.
  EXPECT_EQ(GetPixel(dc, 500, 80), RGB(173, 216, 230));  // inside label 71
  ReleaseDC(info, dc);

  // The close box asks; the window stays until the program closes it.
  SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  // SendMessageW delivers SC_CLOSE synchronously, so the CloseRequest is already queued when
  // DrainEvents runs.
  EXPECT_EQ(DrainEvents(),
            (std::vector<WindowEvent>{{.window = kMain, .kind = EventKind::CloseRequest}}));
  EXPECT_TRUE(IsWindow(main));
}

}  // namespace
}  // namespace platform
