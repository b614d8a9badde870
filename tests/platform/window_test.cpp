// SPDX-License-Identifier: GPL-3.0-or-later
// The window platform on Qt's offscreen screen: controls as built and as the
// user works them.

#include "qt_window_fixture.h"

namespace platform {
namespace {

// Every control is built from its setup and read back through DescribeControl, which must report
// each field as it was given; the Qt widgets are then checked for what DescribeControl does not
// report.
TEST_F(WindowTest, ControlsShowWhatTheirSetupsSay) {
  // One control of each kind, some with text, font points and colour and some without; control 27
  // passes an explicit std::nullopt colour, which must read back as none.
  const std::vector<ControlSetup> setups = {
      ControlAt(11, ControlKind::Label, 400, 30, 600, 30, u"BRIVANO by QUANDREL", 16,
                Rgb{100, 100, 100}),
      ControlAt(21, ControlKind::Label, 120, 90, 600, 20, u"Fyll i alla fält & klicka", 10,
                Rgb{1, 2, 3}),
      ControlAt(12, ControlKind::BorderedLabel, 320, 290, 900, 20),
      ControlAt(24, ControlKind::UpperCaseEdit, 320, 170, 50, 20, u"com1"),
      ControlAt(25, ControlKind::Chooser, 380, 170, 70, 20),
      ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"800", 14, std::nullopt),
      ControlAt(31, ControlKind::ReadOnlyEdit, 320, 260, 900, 20, u"TEST DE NOCALL"),
      ControlAt(60, ControlKind::Button, 120, 700, 100, 20, u"Spara/Uppdatera", 0, Rgb{200, 0, 0}),
  };
  // All controls are created before any is checked, so a later creation that disturbed an earlier
  // control would show in its readback.
  for (const ControlSetup& setup : setups) CreateControl(kMain, setup);
  for (const ControlSetup& setup : setups) {
    SCOPED_TRACE(setup.number);
    EXPECT_TRUE(ControlExists(setup.number));
    const ControlSetup shown = DescribeControl(setup.number);
    EXPECT_EQ(shown.number, setup.number);
    EXPECT_EQ(shown.kind, setup.kind);
    // Compared as rectangles, so one failure shows the whole geometry.
    EXPECT_EQ(QRect(shown.x, shown.y, shown.width, shown.height),
              QRect(setup.x, setup.y, setup.width, setup.height));
    EXPECT_EQ(shown.text, setup.text);
    EXPECT_EQ(shown.fontPoints, setup.fontPoints);
    EXPECT_EQ(shown.color, setup.color);
  }
  // The caption font is sized in the layout's units; Qt scales it with the
  // rest to the screen's resolution.
  const QLabel* clock = ControlWidget<QLabel>(kMain, 11);
  ASSERT_NE(clock, nullptr);
  // 16 points at 96 pixels per inch over 72 points per inch is 21.33, so the font must hold 21
  // pixels rather than a point size.
  EXPECT_EQ(clock->font().pixelSize(), std::lround(16 * 96 / 72.0));
  EXPECT_TRUE(clock->font().bold());
  // The widget's pixel ratio is the fixture's kDpi over 96, so scaling to the screen is left to
  // Qt.
  EXPECT_DOUBLE_EQ(clock->devicePixelRatioF(), kDpi / 96);
  // Texts show literally: an ampersand is no mnemonic, markup is no markup.
  EXPECT_EQ(ControlWidget<QLabel>(kMain, 21)->textFormat(), Qt::PlainText);
  // An auto-default button would take the default role when it gets the focus; this one must not.
  EXPECT_FALSE(ControlWidget<QPushButton>(kMain, 60)->autoDefault());
  EXPECT_TRUE(ControlWidget<QLineEdit>(kMain, 31)->isReadOnly());
  // No length limit on edit fields, where Qt's own default would be 32767.
  EXPECT_EQ(ControlWidget<QLineEdit>(kMain, 27)->maxLength(), std::numeric_limits<int>::max());

  // Tab follows creation order over the controls that take the focus.
  std::vector<int> tabOrder;
  // Walks the focus chain once round, from the first control that takes the focus back to itself.
  QWidget* first = ControlWidget<QLineEdit>(kMain, 24);
  QWidget* widget = first;
  do {
    // A widget in the chain counts only if its position is a control's and its parent is the main
    // window, so inner widgets, such as the chooser's, match no number.
    for (int number : {24, 25, 27, 31, 60})
      if (DescribeControl(number).x == widget->x() && DescribeControl(number).y == widget->y() &&
          widget->parentWidget() == TopLevel(kMain))
        tabOrder.push_back(number);
    widget = widget->nextInFocusChain();
  } while (widget != first);
  // Labels 11, 21 and 12 never take the focus; the others appear in the order they were created.
  EXPECT_EQ(tabOrder, (std::vector<int>{24, 25, 27, 31, 60}));
}

TEST_F(WindowTest, ANumberNamesOneControlAcrossWindows) {
  CreateControl(kMain, ControlAt(9, ControlKind::Button, 10, 10, 100, 20, u"Avsluta"));
  CreateControl(kMain, ControlAt(10, ControlKind::Label, 10, 40, 100, 20, u"stays"));
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  // Control numbers are global: creating 9 in the Info window removes the button 9 of the main
  // window.
  CreateControl(kInfo, ControlAt(9, ControlKind::Label, 40, 70, 550, 20, u"moved"));
  EXPECT_EQ(DescribeControl(9).kind, ControlKind::Label);
  EXPECT_EQ(ControlText(9), u"moved");
  // The old button is gone from the main window, not merely hidden.
  EXPECT_TRUE(TopLevel(kMain)->findChildren<QPushButton*>().isEmpty());

  // Closing a window takes its controls along, and only those.
  CloseWindow(kInfo);
  EXPECT_FALSE(WindowExists(kInfo));
  EXPECT_FALSE(ControlExists(9));
  // Control 10 belonged to the main window, so closing Info leaves it.
  EXPECT_EQ(ControlText(10), u"stays");

  // A window opened under a number in use replaces the old one whole.
  const unsigned long oldId = NativeWindowId(kMain);
  // Reopening number kMain builds a new native window, and the controls of the old one go with it.
  OpenWindow(kMain, u"Brivano", 1280, 800);
  EXPECT_FALSE(ControlExists(10));
  EXPECT_NE(NativeWindowId(kMain), oldId);
  // A number with no open window gives the native id 0.
  EXPECT_EQ(NativeWindowId(kInfo), 0u);
}

TEST_F(WindowTest, WindowsAreFixedCentredAndCarryTheirBackground) {
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  for (int window : {kMain, kInfo}) {
    SCOPED_TRACE(window);
    QWidget* top = TopLevel(window);
    ASSERT_NE(top, nullptr);
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(top->minimumSize(), top->maximumSize());
    EXPECT_EQ(top->frameGeometry().center(), kScreen.center());
    const Qt::WindowFlags flags = top->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // Only the close box and system menu; no minimise or maximise.
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  }
  EXPECT_EQ(TopLevel(kMain)->size(), QSize(1280, 800));
  EXPECT_EQ(TopLevel(kInfo)->palette().color(QPalette::Window), QColor(173, 216, 230));
  // Without autoFillBackground the palette's window colour would not be painted.
  EXPECT_TRUE(TopLevel(kInfo)->autoFillBackground());
  // The background is no text colour.
  CreateControl(kInfo, ControlAt(71, ControlKind::Label, 40, 70, 550, 20, u"plain"));
  CreateControl(kInfo, ControlAt(70, ControlKind::Label, 230, 30, 300, 30, u"Information", 14,
                                 Rgb{100, 100, 255}));
  // The window's light blue background must not show up as a colour of its labels.
  EXPECT_EQ(DescribeControl(71).color, std::nullopt);
  EXPECT_EQ(DescribeControl(70).color, (Rgb{100, 100, 255}));

  // Larger than the screen: drawn smaller until it fits with its frame, its
  // controls and fonts with it; described in the layout's units still.
  OpenWindow(kInfo, u"Info", 2000, 1200);
  CreateControl(kInfo, ControlAt(91, ControlKind::Button, 1800, 1150, 200, 50, u"Avsluta Info"));
  CreateControl(kInfo, ControlAt(70, ControlKind::Label, 230, 30, 300, 30, u"Information", 14));
  QWidget* big = TopLevel(kInfo);
  EXPECT_TRUE(kScreen.contains(big->frameGeometry()));
  // The scale Qt drew at, taken from the width; the height must follow the same scale.
  const double fit = big->width() / 2000.0;
  EXPECT_LT(fit, 0.77);
  EXPECT_NEAR(big->height(), 1200 * fit, 1.0);
  const QPushButton* button = ControlWidget<QPushButton>(kInfo, 91);
  ASSERT_NE(button, nullptr);
  // The button whose layout corner is 2000,1200 ends exactly at the client corner, so rounding
  // pushes no control past the edge.
  EXPECT_EQ(button->geometry().bottomRight(), big->rect().bottomRight());
  EXPECT_NEAR(button->width(), 200 * fit, 1.0);
  // The default 11-pixel font scaled and truncated: at a fit of 0.7, 7.7 becomes 7.
  EXPECT_EQ(button->font().pixelSize(), static_cast<int>(11 * fit));
  const ControlSetup shown = DescribeControl(91);
  // Readback stays in layout units whatever the drawn scale.
  EXPECT_EQ(QRect(shown.x, shown.y, shown.width, shown.height), QRect(1800, 1150, 200, 50));
  EXPECT_EQ(DescribeControl(70).fontPoints, 14);
}

TEST_F(WindowTest, UpperCaseFieldCapitalisesOnlyWhatIsTyped) {
  CreateControl(kMain, ControlAt(24, ControlKind::UpperCaseEdit, 320, 170, 50, 20, u"com"));
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"x"));
  // The text given at creation keeps its case.
  EXPECT_EQ(ControlText(24), u"com");

  QLineEdit* port = ControlWidget<QLineEdit>(kMain, 24);
  port->setCursorPosition(3);
  QTest::keyClicks(port, "4ab");
  // Only the typed "4ab" is capitalised; "com" stays lowercase.
  EXPECT_EQ(ControlText(24), u"com4AB");
  port->setCursorPosition(0);  // "a" in front of "a...": the typed one is the first
  port->setText("ab");
  port->setCursorPosition(0);
  QTest::keyClicks(port, "a");
  // Only the typed "a" at the front becomes "A"; the existing "ab" stays.
  EXPECT_EQ(ControlText(24), u"Aab");
  // Replacing the typed character must leave the cursor just after it.
  EXPECT_EQ(port->cursorPosition(), 1);

  // Moves the cursor to the end without selecting, so typing appends.
  ControlWidget<QLineEdit>(kMain, 27)->end(false);
  QTest::keyClicks(ControlWidget<QLineEdit>(kMain, 27), "yz");
  EXPECT_EQ(ControlText(27), u"xyz");

  SetControlText(24, u"com5");
  // Text set by the program is capitalised whole, unlike the text given at creation.
  EXPECT_EQ(ControlText(24), u"COM5");
}

TEST_F(WindowTest, PortFieldKeepsTheCaseOfADevicePath) {
  const struct {
    std::u16string before;
    const char* typed;
    std::u16string after;
  } cases[] = {
      {u"", "acm0", u"ACM0"},
      {u"", "/dev/serial/by-id/usb-x", u"/dev/serial/by-id/usb-x"},
      {u"/dev/", "tty", u"/dev/tty"},
      {u"com", "1a", u"com1A"},
  };
  for (const auto& c : cases) {
    // Recreating number 24 replaces the previous case's field.
    CreateControl(kMain, ControlAt(24, ControlKind::PortNameEdit, 320, 170, 50, 20, c.before));
    QLineEdit* port = ControlWidget<QLineEdit>(kMain, 24);
    port->end(false);
    QTest::keyClicks(port, c.typed);
    EXPECT_EQ(ControlText(24), c.after) << c.typed;
  }
}

TEST_F(WindowTest, ChooserReportsOnlyTheUsersPick) {
  CreateControl(kMain, ControlAt(25, ControlKind::Chooser, 380, 170, 70, 20));
  // An empty entry is kept as an entry.
  SetChooserEntries(25, {u"COM1", u"COM3", u""});
  // Filling selects nothing (-1) and queues no event.
  EXPECT_EQ(ChooserSelection(25), -1);
  EXPECT_EQ(ChooserEntries(25), (std::vector<std::u16string>{u"COM1", u"COM3", u""}));
  EXPECT_TRUE(TakeAll().empty());

  // A pick with the keyboard, as the user makes it.
  QTest::keyClick(ControlWidget<QComboBox>(kMain, 25), Qt::Key_Down);
  // Down from no selection picks the first entry.
  EXPECT_EQ(ChooserSelection(25), 0);
  QTest::keyClick(ControlWidget<QComboBox>(kMain, 25), Qt::Key_Down);
  EXPECT_EQ(ControlText(25), u"COM3");
  SelectChooserEntry(25, 1);
  SelectChooserEntry(25, 2);
  std::vector<WindowEvent> controlEvents;
  // Keeps only control events, since the key presses also queue Key events.
  for (const WindowEvent& event : TakeAll())
    if (event.kind == EventKind::Control) controlEvents.push_back(event);
  EXPECT_EQ(controlEvents, (std::vector<WindowEvent>{Change(kMain, 25), Change(kMain, 25),
                                                     Click(kMain, 25), Change(kMain, 25)}));

  // Filling anew leaves no selection and reports nothing.
  SetChooserEntries(25, {u"COM2"});
  // Refilling clears the selection and reports nothing, as the first fill did.
  EXPECT_EQ(ChooserSelection(25), -1);
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(WindowTest, DatePickerShowsMinutesInASwedishCalendar) {
  // A minute before now, allowing for a value held to the minute.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
  CreateControl(kMain, ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20));
  EXPECT_TRUE(TakeAll().empty());
  EXPECT_GE(qt::ToQDateTime(PickerValue(41)), before);
  EXPECT_LE(qt::ToQDateTime(PickerValue(41)), QDateTime::currentDateTime());

  const QDateTimeEdit* picker = ControlWidget<QDateTimeEdit>(kMain, 41);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->calendarPopup());
  // The calendar popup speaks Swedish, so weeks and names follow that locale.
  EXPECT_EQ(picker->calendarWidget()->locale().language(), QLocale::Swedish);

  SetPickerValue(41, LocalTime{2030, 1, 1, 0, 0, 0});
  // Shown as year-month-day and hours:minutes, without seconds.
  EXPECT_EQ(ControlText(41), u"2030-01-01 00:00");
  // Unlike filling a chooser, setting the picker's value reports a Change.
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));
}

TEST_F(WindowTest, EveryCalendarPickCountsAndTypingChangesNothing) {
  const LocalTime held{2030, 1, 1, 8, 9, 0};
  ControlSetup setup = ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20);
  setup.pickerValue = held;
  // Edit fields before and after the picker, for the Tab checks below.
  CreateControl(kMain, ControlAt(40, ControlKind::Edit, 320, 440, 100, 20, u"before"));
  CreateControl(kMain, setup);
  CreateControl(kMain, ControlAt(42, ControlKind::Edit, 320, 470, 100, 20, u"after"));
  QDateTimeEdit* picker = ControlWidget<QDateTimeEdit>(kMain, 41);
  ASSERT_NE(picker, nullptr);

  // A click on the day the picker holds already, and on another day.
  QCalendarWidget* calendar = picker->calendarWidget();
  // The calendar's grid of days is its item view.
  auto* days = calendar->findChild<QAbstractItemView*>();
  ASSERT_NE(days, nullptr);
  // Clicks the centre of the day cell the calendar has current.
  const auto clickDay = [&] {
    const QRect cell = days->visualRect(days->currentIndex());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
  };
  clickDay();
  EXPECT_EQ(PickerValue(41), held);
  // A click on the day already held still reports one Change, and the value keeps 08:09.
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));
  calendar->setSelectedDate(QDate(2030, 1, 2));
  clickDay();
  // Another day keeps the held time of day.
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 2, 8, 9, 0}));
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));

  // Digits, arrows and the wheel leave the value alone and report nothing.
  picker->setFocus();
  QTest::keyClicks(picker, "1999");
  QTest::keyClick(picker, Qt::Key_Up);
  QWheelEvent wheel(QPointF(5, 5), picker->mapToGlobal(QPointF(5, 5)), {}, {0, 120}, Qt::NoButton,
                    {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(picker, &wheel);
  // Typing, the up arrow and the wheel leave the value as the last click set it.
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 2, 8, 9, 0}));
  for (const WindowEvent& event : TakeAll()) EXPECT_NE(event.kind, EventKind::Control);

  // One Tab stop: from the field before, Tab reaches the picker, and the
  // next Tab leaves it, whatever section it shows.
  QWidget* before = ControlWidget<QLineEdit>(kMain, 40);
  QWidget* after = ControlWidget<QLineEdit>(kMain, 42);
  EXPECT_EQ(before->nextInFocusChain(), picker);
  picker->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picker, Qt::Key_Tab);
  // After Tab the focus must have left the picker, whichever section it showed.
  EXPECT_TRUE(after->hasFocus() || QApplication::focusWidget() != picker);
  picker->setFocus(Qt::BacktabFocusReason);
  QTest::keyClick(picker, Qt::Key_Backtab);
  EXPECT_NE(QApplication::focusWidget(), picker);
}

}  // namespace
}  // namespace platform
