// SPDX-License-Identifier: GPL-3.0-or-later
// The window platform on Qt's offscreen screen: controls as built, the
// program's event queue, and the close box.

#include "platform/window.h"
#include "support/window_events.h"

#include "platform/qt/native_window.h"
#include "platform/qt/qt_state.hpp"
#include "platform/stop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kMain = 7;
constexpr int kInfo = 69;
constexpr double kDpi = 120;  // not 96, so a font sized for 96 dpi shows

using test::Change;
using test::Click;

QWidget* TopLevel(int window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isWindow() && static_cast<unsigned long>(widget->winId()) == NativeWindowId(window))
      return widget;
  return nullptr;
}

template <typename Widget>
Widget* ControlWidget(int window, int number) {
  const ControlSetup setup = DescribeControl(number);
  QWidget* top = TopLevel(window);
  if (top == nullptr) return nullptr;
  for (Widget* widget : top->findChildren<Widget*>())
    if (widget->geometry() == QRect(setup.x, setup.y, setup.width, setup.height)) return widget;
  return nullptr;
}

std::vector<WindowEvent> TakeAll() {
  std::vector<WindowEvent> taken;
  while (std::optional<WindowEvent> event = TakePendingEvent()) taken.push_back(*event);
  return taken;
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A 1600 x 1000 screen at 120 dpi: the 1280 x 800 main window fits, and
    // Qt would scale everything by 1.25 if let.
    const QString config = QDir::temp().filePath(
        QStringLiteral("brivano-offscreen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"screens": [{"name": "brivano",)"
                              R"( "x": 0, "y": 0, "width": 1600, "height": 1000,)"
                              R"( "logicalDpi": %1, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(kDpi)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    StartWindowSystem();
    LoadFonts();
    QFile::remove(config);
  }
  static void TearDownTestSuite() { StopWindowSystem(); }

  void SetUp() override { OpenWindow(kMain, u"Brivano", 1280, 800); }
  void TearDown() override {
    CloseWindow(kInfo);
    CloseWindow(kMain);
    TakeAll();
    SetMessageBoxHandler({});
  }
};

TEST_F(WindowTest, ControlsShowWhatTheirSetupsSay) {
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
  for (const ControlSetup& setup : setups) CreateControl(kMain, setup);
  for (const ControlSetup& setup : setups) {
    SCOPED_TRACE(setup.number);
    EXPECT_TRUE(ControlExists(setup.number));
    const ControlSetup shown = DescribeControl(setup.number);
    EXPECT_EQ(shown.number, setup.number);
    EXPECT_EQ(shown.kind, setup.kind);
    EXPECT_EQ(QRect(shown.x, shown.y, shown.width, shown.height),
              QRect(setup.x, setup.y, setup.width, setup.height));
    EXPECT_EQ(shown.text, setup.text);
    EXPECT_EQ(shown.fontPoints, setup.fontPoints);
    EXPECT_EQ(shown.color, setup.color);
  }
  // Verdana is sized for the screen's logical resolution.
  const QLabel* clock = ControlWidget<QLabel>(kMain, 11);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->font().pixelSize(), std::lround(16 * kDpi / 72.0));
  EXPECT_TRUE(clock->font().bold());
  // Texts show literally: an ampersand is no mnemonic, markup is no markup.
  EXPECT_EQ(ControlWidget<QLabel>(kMain, 21)->textFormat(), Qt::PlainText);
  EXPECT_FALSE(ControlWidget<QPushButton>(kMain, 60)->autoDefault());
  EXPECT_TRUE(ControlWidget<QLineEdit>(kMain, 31)->isReadOnly());
  EXPECT_EQ(ControlWidget<QLineEdit>(kMain, 27)->maxLength(), std::numeric_limits<int>::max());

  // Tab follows creation order over the controls that take the focus.
  std::vector<int> tabOrder;
  QWidget* first = ControlWidget<QLineEdit>(kMain, 24);
  QWidget* widget = first;
  do {
    for (int number : {24, 25, 27, 31, 60})
      if (DescribeControl(number).x == widget->x() && DescribeControl(number).y == widget->y() &&
          widget->parentWidget() == TopLevel(kMain))
        tabOrder.push_back(number);
    widget = widget->nextInFocusChain();
  } while (widget != first);
  EXPECT_EQ(tabOrder, (std::vector<int>{24, 25, 27, 31, 60}));
}

TEST_F(WindowTest, ANumberNamesOneControlAcrossWindows) {
  CreateControl(kMain, ControlAt(9, ControlKind::Button, 10, 10, 100, 20, u"Avsluta"));
  CreateControl(kMain, ControlAt(10, ControlKind::Label, 10, 40, 100, 20, u"stays"));
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  CreateControl(kInfo, ControlAt(9, ControlKind::Label, 40, 70, 550, 20, u"moved"));
  EXPECT_EQ(DescribeControl(9).kind, ControlKind::Label);
  EXPECT_EQ(ControlText(9), u"moved");
  EXPECT_TRUE(TopLevel(kMain)->findChildren<QPushButton*>().isEmpty());

  // Closing a window takes its controls along, and only those.
  CloseWindow(kInfo);
  EXPECT_FALSE(WindowExists(kInfo));
  EXPECT_FALSE(ControlExists(9));
  EXPECT_EQ(ControlText(10), u"stays");

  // A window opened under a number in use replaces the old one whole.
  const unsigned long oldId = NativeWindowId(kMain);
  OpenWindow(kMain, u"Brivano", 1280, 800);
  EXPECT_FALSE(ControlExists(10));
  EXPECT_NE(NativeWindowId(kMain), oldId);
  EXPECT_EQ(NativeWindowId(kInfo), 0u);
}

TEST_F(WindowTest, WindowsAreFixedCentredAndCarryTheirBackground) {
  OpenWindow(kInfo, u"Info", 600, 600, Rgb{173, 216, 230});
  for (int window : {kMain, kInfo}) {
    SCOPED_TRACE(window);
    QWidget* top = TopLevel(window);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->minimumSize(), top->maximumSize());
    EXPECT_EQ(top->frameGeometry().center(), QRect(0, 0, 1600, 1000).center());
    const Qt::WindowFlags flags = top->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  }
  EXPECT_EQ(TopLevel(kMain)->size(), QSize(1280, 800));
  EXPECT_EQ(TopLevel(kInfo)->palette().color(QPalette::Window), QColor(173, 216, 230));
  EXPECT_TRUE(TopLevel(kInfo)->autoFillBackground());
  // The background is no text colour.
  CreateControl(kInfo, ControlAt(71, ControlKind::Label, 40, 70, 550, 20, u"plain"));
  CreateControl(kInfo, ControlAt(70, ControlKind::Label, 230, 30, 300, 30, u"Information", 14,
                                 Rgb{100, 100, 255}));
  EXPECT_EQ(DescribeControl(71).color, std::nullopt);
  EXPECT_EQ(DescribeControl(70).color, (Rgb{100, 100, 255}));

  // Larger than the screen: at its top left corner.
  OpenWindow(kInfo, u"Info", 2000, 1200);
  EXPECT_EQ(TopLevel(kInfo)->frameGeometry().topLeft(), QPoint(0, 0));
}

TEST_F(WindowTest, UpperCaseFieldCapitalisesOnlyWhatIsTyped) {
  CreateControl(kMain, ControlAt(24, ControlKind::UpperCaseEdit, 320, 170, 50, 20, u"com"));
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20, u"x"));
  EXPECT_EQ(ControlText(24), u"com");

  QLineEdit* port = ControlWidget<QLineEdit>(kMain, 24);
  port->setCursorPosition(3);
  QTest::keyClicks(port, "4ab");
  EXPECT_EQ(ControlText(24), u"com4AB");
  port->setCursorPosition(0);  // "a" in front of "a...": the typed one is the first
  port->setText("ab");
  port->setCursorPosition(0);
  QTest::keyClicks(port, "a");
  EXPECT_EQ(ControlText(24), u"Aab");
  EXPECT_EQ(port->cursorPosition(), 1);

  ControlWidget<QLineEdit>(kMain, 27)->end(false);
  QTest::keyClicks(ControlWidget<QLineEdit>(kMain, 27), "yz");
  EXPECT_EQ(ControlText(27), u"xyz");

  SetControlText(24, u"com5");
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
    CreateControl(kMain, ControlAt(24, ControlKind::PortNameEdit, 320, 170, 50, 20, c.before));
    QLineEdit* port = ControlWidget<QLineEdit>(kMain, 24);
    port->end(false);
    QTest::keyClicks(port, c.typed);
    EXPECT_EQ(ControlText(24), c.after) << c.typed;
  }
}

TEST_F(WindowTest, ChooserReportsOnlyTheUsersPick) {
  CreateControl(kMain, ControlAt(25, ControlKind::Chooser, 380, 170, 70, 20));
  SetChooserEntries(25, {u"COM1", u"COM3", u""});
  EXPECT_EQ(ChooserSelection(25), -1);
  EXPECT_EQ(ChooserEntries(25), (std::vector<std::u16string>{u"COM1", u"COM3", u""}));
  EXPECT_TRUE(TakeAll().empty());

  // A pick with the keyboard, as the user makes it.
  QTest::keyClick(ControlWidget<QComboBox>(kMain, 25), Qt::Key_Down);
  EXPECT_EQ(ChooserSelection(25), 0);
  QTest::keyClick(ControlWidget<QComboBox>(kMain, 25), Qt::Key_Down);
  EXPECT_EQ(ControlText(25), u"COM3");
  SelectChooserEntry(25, 1);
  SelectChooserEntry(25, 2);
  std::vector<WindowEvent> controlEvents;
  for (const WindowEvent& event : TakeAll())
    if (event.kind == EventKind::Control) controlEvents.push_back(event);
  EXPECT_EQ(controlEvents, (std::vector<WindowEvent>{Change(kMain, 25), Change(kMain, 25),
                                                     Click(kMain, 25), Change(kMain, 25)}));

  // Filling anew leaves no selection and reports nothing.
  SetChooserEntries(25, {u"COM2"});
  EXPECT_EQ(ChooserSelection(25), -1);
  EXPECT_TRUE(TakeAll().empty());
}

TEST_F(WindowTest, DatePickerShowsMinutesInASwedishCalendar) {
  const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
  CreateControl(kMain, ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20));
  EXPECT_TRUE(TakeAll().empty());
  EXPECT_GE(qt::ToQDateTime(PickerValue(41)), before);
  EXPECT_LE(qt::ToQDateTime(PickerValue(41)), QDateTime::currentDateTime());

  const QDateTimeEdit* picker = ControlWidget<QDateTimeEdit>(kMain, 41);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->calendarPopup());
  EXPECT_EQ(picker->calendarWidget()->locale().language(), QLocale::Swedish);

  SetPickerValue(41, LocalTime{2030, 1, 1, 0, 0, 0});
  EXPECT_EQ(ControlText(41), u"2030-01-01 00:00");
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));
}

TEST_F(WindowTest, EveryCalendarPickCountsAndTypingChangesNothing) {
  const LocalTime held{2030, 1, 1, 8, 9, 0};
  ControlSetup setup = ControlAt(41, ControlKind::DatePicker, 430, 470, 20, 20);
  setup.pickerValue = held;
  CreateControl(kMain, ControlAt(40, ControlKind::Edit, 320, 440, 100, 20, u"before"));
  CreateControl(kMain, setup);
  CreateControl(kMain, ControlAt(42, ControlKind::Edit, 320, 470, 100, 20, u"after"));
  QDateTimeEdit* picker = ControlWidget<QDateTimeEdit>(kMain, 41);
  ASSERT_NE(picker, nullptr);

  // A click on the day the picker holds already, and on another day.
  QCalendarWidget* calendar = picker->calendarWidget();
  auto* days = calendar->findChild<QAbstractItemView*>();
  ASSERT_NE(days, nullptr);
  const auto clickDay = [&] {
    const QRect cell = days->visualRect(days->currentIndex());
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
  };
  clickDay();
  EXPECT_EQ(PickerValue(41), held);
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));
  calendar->setSelectedDate(QDate(2030, 1, 2));
  clickDay();
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 2, 8, 9, 0}));
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{Change(kMain, 41)}));

  // Digits, arrows and the wheel leave the value alone and report nothing.
  picker->setFocus();
  QTest::keyClicks(picker, "1999");
  QTest::keyClick(picker, Qt::Key_Up);
  QWheelEvent wheel(QPointF(5, 5), picker->mapToGlobal(QPointF(5, 5)), {}, {0, 120}, Qt::NoButton,
                    {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(picker, &wheel);
  EXPECT_EQ(PickerValue(41), (LocalTime{2030, 1, 2, 8, 9, 0}));
  for (const WindowEvent& event : TakeAll()) EXPECT_NE(event.kind, EventKind::Control);

  // One Tab stop: from the field before, Tab reaches the picker, and the
  // next Tab leaves it, whatever section it shows.
  QWidget* before = ControlWidget<QLineEdit>(kMain, 40);
  QWidget* after = ControlWidget<QLineEdit>(kMain, 42);
  EXPECT_EQ(before->nextInFocusChain(), picker);
  picker->setFocus(Qt::TabFocusReason);
  QTest::keyClick(picker, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus() || QApplication::focusWidget() != picker);
  picker->setFocus(Qt::BacktabFocusReason);
  QTest::keyClick(picker, Qt::Key_Backtab);
  EXPECT_NE(QApplication::focusWidget(), picker);
}

TEST_F(WindowTest, EventsAreTakenInTheOrderTheyCame) {
  for (int number : {60, 63})
    CreateControl(kMain, ControlAt(number, ControlKind::Button, number * 2, 700, 100, 20, u"b"));
  QTest::mouseClick(ControlWidget<QPushButton>(kMain, 63), Qt::LeftButton);
  QTest::mouseClick(ControlWidget<QPushButton>(kMain, 60), Qt::LeftButton);
  KeepWindowsPainted();
  EXPECT_EQ(WaitWindowEvent(), Click(kMain, 63));
  EXPECT_EQ(TakePendingEvent(), Click(kMain, 60));
  EXPECT_EQ(TakePendingEvent(), std::nullopt);

  // Keys wake the loop: one event per press and per release, however many
  // widgets the key passes through.
  CreateControl(kMain, ControlAt(27, ControlKind::Edit, 320, 200, 50, 20));
  QTest::keyClick(ControlWidget<QLineEdit>(kMain, 27), 'a');
  const WindowEvent key{.window = kMain, .kind = EventKind::Key};
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{key, Click(kMain, 27), key}));
  // Shift means nothing to a button, so it passes on to the window.
  QTest::keyClick(ControlWidget<QPushButton>(kMain, 60), Qt::Key_Shift);
  EXPECT_EQ(TakeAll(), (std::vector<WindowEvent>{key, key}));
}

TEST_F(WindowTest, TimerEventsCoalesceAndDieWithTheWindow) {
  CreateControl(kMain, ControlAt(60, ControlKind::Button, 120, 700, 100, 20, u"b"));
  StartWindowTimer(kMain, 5);
  QPushButton* button = ControlWidget<QPushButton>(kMain, 60);
  QTest::mouseClick(button, Qt::LeftButton);
  for (int pass = 0; pass < 6; ++pass) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    KeepWindowsPainted();
  }
  QTest::mouseClick(button, Qt::LeftButton);
  // The queue is not empty, so these take without letting the timer in.
  EXPECT_EQ(WaitWindowEvent(), Click(kMain, 60));
  EXPECT_EQ(WaitWindowEvent(), (WindowEvent{.window = kMain, .kind = EventKind::Timer}));
  EXPECT_EQ(WaitWindowEvent(), Click(kMain, 60));

  OpenWindow(kInfo, u"Info", 600, 600);
  CreateControl(kInfo, ControlAt(91, ControlKind::Button, 250, 550, 100, 20, u"Avsluta Info"));
  CloseWindow(kMain);
  for (int pass = 0; pass < 3; ++pass) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    KeepWindowsPainted();
  }
  QTest::mouseClick(ControlWidget<QPushButton>(kInfo, 91), Qt::LeftButton);
  EXPECT_EQ(WaitWindowEvent(), Click(kInfo, 91));
}

TEST_F(WindowTest, CloseBoxOnlyAsks) {
  QWidget* top = TopLevel(kMain);
  ASSERT_NE(top, nullptr);
  EXPECT_FALSE(top->close());
  EXPECT_TRUE(top->isVisible());
  EXPECT_TRUE(WindowExists(kMain));
  EXPECT_EQ(TakeAll(),
            (std::vector<WindowEvent>{{.window = kMain, .kind = EventKind::CloseRequest}}));

  // Closing for real drops what the window still had queued.
  top->close();
  CloseWindow(kMain);
  EXPECT_FALSE(WindowExists(kMain));
  EXPECT_EQ(TakePendingEvent(), std::nullopt);
}

TEST_F(WindowTest, MessageBoxShowsTitleTextAndOneOkButton) {
  QString seenTitle;
  QString seenText;
  int buttons = 0;
  QMessageBox::Icon icon = QMessageBox::Critical;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seenTitle = box->windowTitle();
    seenText = box->text();
    buttons = static_cast<int>(box->buttons().size());
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessageBox(u"Information", u"Couldn't open the file");
  EXPECT_EQ(seenTitle, "Information");
  EXPECT_EQ(seenText, "Couldn't open the file");
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(icon, QMessageBox::NoIcon);

  std::vector<std::pair<std::u16string, std::u16string>> routed;
  SetMessageBoxHandler([&](const std::u16string& title, const std::u16string& text) {
    routed.emplace_back(title, text);
  });
  ShowMessageBox(u"Error", u"x");
  EXPECT_EQ(routed, (std::vector<std::pair<std::u16string, std::u16string>>{{u"Error", u"x"}}));
}

// A stop signal noted while the loop sleeps in its event wait wakes it through
// the self-pipe alone (no timer runs here), and a modal box open at that
// moment closes so the program's flow gets to see the signal.
TEST_F(WindowTest, StopSignalWakesTheEventWaitAndClosesAModalBox) {
  CatchStopSignals();
  WakeEventLoopOnStopSignal();
  std::atomic<bool> woken = false;
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);  // any thread may take it
    for (int i = 0; i < 1000 && !woken; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!woken) std::abort();  // the wait never woke
  });
  EXPECT_THROW(WaitWindowEvent(), StopSignalled);
  woken = true;
  signaller.join();
  ForgetStopSignal();

  QTimer::singleShot(50, [] { raise(SIGHUP); });
  ShowMessageBox(u"Information", u"Couldn't open the file");
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_THROW(ThrowIfStopRequested(), StopSignalled);
  ForgetStopSignal();
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
}

// A fatal toolkit error (Qt's qFatal, as when its display breaks) runs the
// last action, which sends the key-up code in the keyer, and ends with code 0.
TEST_F(WindowTest, FatalToolkitErrorRunsTheLastActionAndEndsWithZero) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t child = fork();
  if (child == 0) {
    SetLastAction([&ends] { (void)!write(ends[1], "0", 1); });
    qFatal("the display broke");
  }
  close(ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  char byte = 0;
  EXPECT_EQ(read(ends[0], &byte, 1), 1);
  EXPECT_EQ(byte, '0');
  close(ends[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace platform
