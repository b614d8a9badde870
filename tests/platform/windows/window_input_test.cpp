// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 windows under Wine fed by real input (SendInput): the program's
// event queue, the timer, the input block, the pickers, the Escape poll and
// the Tab order, and fields given values longer than they show.

#include "win32_window_fixture.h"

namespace platform {
namespace {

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

// A field shows at most 32767 characters of a value the program gives it;
// read back, the value is whole (a save of a strip of two million characters
// stores it whole), and the field takes no typing that would cut it. A value
// the program sets anew replaces it.
TEST_F(WindowTest, AFieldShowsTheBeginningOfALongValueAndKeepsItWhole) {
  struct Case {
    ControlKind kind;
    std::size_t length;
  };
  const Case cases[] = {{ControlKind::UpperCaseEdit, 32767},
                        {ControlKind::UpperCaseEdit, 32768},
                        {ControlKind::UpperCaseEdit, 2000000},
                        {ControlKind::Edit, 2000000},
                        {ControlKind::ReadOnlyEdit, 2000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::u16string value(c.length, u'K');
    CreateControl(kMain, ControlAt(51, c.kind, 320, 555, 900, 20, value));
    ASSERT_NE(ControlWindow(51), nullptr);
    EXPECT_EQ(GetWindowTextLengthW(ControlWindow(51)),
              static_cast<int>(std::min<std::size_t>(c.length, 32767)));
    EXPECT_EQ(ControlText(51), value);
    EXPECT_EQ(DescribeControl(51).text, value);
  }
  Type(ControlWindow(51), L"x");  // the read-only field takes nothing
  EXPECT_EQ(ControlText(51), std::u16string(2000000, u'K'));

  CreateControl(kMain, ControlAt(51, ControlKind::UpperCaseEdit, 320, 555, 900, 20,
                                 std::u16string(2000000, u'K')));
  Type(ControlWindow(51), L"x");
  EXPECT_EQ(ControlText(51), std::u16string(2000000, u'K'));
  CreateControl(kMain, ControlAt(51, ControlKind::UpperCaseEdit, 320, 555, 900, 20,
                                 std::u16string(32767, u'K')));
  Type(ControlWindow(51), L"x");  // a field that shows all of its value takes typing
  EXPECT_EQ(ControlText(51), u"X" + std::u16string(32767, u'K'));
  // Given a value anew, it keeps that one whole again.
  CreateControl(kMain, ControlAt(51, ControlKind::UpperCaseEdit, 320, 555, 900, 20,
                                 std::u16string(40000, u'Q')));
  EXPECT_EQ(ControlText(51), std::u16string(40000, u'Q'));
  SetControlText(51, u"cq");
  EXPECT_EQ(ControlText(51), u"CQ");
}

}  // namespace
}  // namespace platform
