// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and the window system on a real X server ($DISPLAY, an Xvfb
// without a window manager), driven with xdotool. Skipped without a display.

#include "platform/keyboard.h"
#include "platform/clock.h"
#include "platform/window.h"

#include "platform/qt/native_window.h"
#include "support/thread_state.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

constexpr int kMain = 7;
constexpr int kInfo = 69;

int Shell(const std::string& command) {
  return std::system(command.c_str());
}

std::string Id(unsigned long window) {
  return std::to_string(window);
}

QWidget* TopLevel(int window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (static_cast<unsigned long>(widget->winId()) == NativeWindowId(window)) return widget;
  return nullptr;
}

ControlSetup Button(int number, int x, int y) {
  ControlSetup setup;
  setup.number = number;
  setup.kind = ControlKind::Button;
  setup.x = x;
  setup.y = y;
  setup.width = 100;
  setup.height = 20;
  setup.text = std::u16string(1, u'b');  // GCC 12 warns falsely (-Wrestrict) on a literal here
  return setup;
}

// A round trip on the program's own X connection: every event the server
// made before it (xdotool's, which waits for the server as it exits) is then
// read into Qt's queue.
void RoundTripToServer() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  XSync(x11->display(), False);
}

// Runs command once the main thread sleeps in its event wait, so the key it
// presses comes during that wait and not before it.
std::thread WhenMainThreadWaits(std::string command) {
  return std::thread([command, main = ::getpid()] {
    if (!test::AwaitThreadWaitingInEventLoop(main)) {
      ADD_FAILURE() << "the main thread never slept in its event wait";
      return;
    }
    Shell(command);
  });
}

void OpenExposed(int window, int width, int height) {
  OpenWindow(window, u"Brivano", width, height);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(TopLevel(window)));
}

TEST(KeyboardWithoutDisplay, AnswersNoneAndTheSamplerStandsIn) {
  const std::string saved = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", ":199", 1);
  EXPECT_FALSE(DisplayAvailable());
  EXPECT_FALSE(StartKeyboard(7));
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  SetKeyboardSampler([] { return std::optional<bool>(true); });
  EXPECT_EQ(SampleEscapeDown(), true);
  SetKeyboardSampler({});
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  if (saved.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", saved.c_str(), 1);
}

class OnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr || !DisplayAvailable()) return;
    StartWindowSystem();
    ASSERT_TRUE(StartKeyboard(7));
  }
  static void TearDownTestSuite() {
    StopKeyboard();
    StopWindowSystem();
  }
  void SetUp() override {
    if (QApplication::instance() == nullptr) GTEST_SKIP() << "no X display";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  }
  void TearDown() override {
    Shell("xdotool keyup Escape");
    CloseWindow(kInfo);
    CloseWindow(kMain);
    while (TakePendingEvent()) {
    }
  }
};

TEST_F(OnX, EscapeIsReadWhileTheMainWindowHasTheFocus) {
  OpenExposed(kMain, 1280, 800);
  const unsigned long main = NativeWindowId(kMain);
  // Opening made it the active window already.
  EXPECT_EQ(SampleEscapeDown(), false);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(main)), 0);
  EXPECT_EQ(SampleEscapeDown(), false);
  ASSERT_EQ(Shell("xdotool keydown Escape"), 0);
  EXPECT_EQ(SampleEscapeDown(), true);
  ASSERT_EQ(Shell("xdotool keyup Escape"), 0);
  EXPECT_EQ(SampleEscapeDown(), false);

  // The focus on a native child of the main window still counts.
  CreateControl(kMain, Button(60, 120, 700));
  QWidget* button = TopLevel(kMain)->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(button->winId())), 0);
  ASSERT_EQ(Shell("xdotool keydown Escape"), 0);
  EXPECT_EQ(SampleEscapeDown(), true);
  ASSERT_EQ(Shell("xdotool keyup Escape"), 0);

  // Another window in front: the keyboard is not ours to read.
  OpenExposed(kInfo, 600, 600);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(NativeWindowId(kInfo))), 0);
  ASSERT_EQ(Shell("xdotool keydown Escape"), 0);
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  ASSERT_EQ(Shell("xdotool keyup Escape"), 0);

  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(main)), 0);
  EXPECT_EQ(SampleEscapeDown(), false);

  // Focus following the pointer: the main window has it while the pointer
  // is over it.
  CloseWindow(kInfo);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XCloseDisplay(display);
  ASSERT_EQ(Shell("xdotool mousemove --sync 5 5"), 0);
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
  ASSERT_EQ(Shell("xdotool mousemove --window " + Id(main) + " --sync 600 400"), 0);
  EXPECT_EQ(SampleEscapeDown(), false);

  CloseWindow(kMain);
  EXPECT_EQ(SampleEscapeDown(), std::nullopt);
}

// A click made while windows are only kept painted is handled after a click
// delivered later by other means: it waited in Qt's queue, not in ours.
TEST_F(OnX, UserInputWaitsWhileWindowsAreKeptPainted) {
  OpenExposed(kMain, 1280, 800);
  CreateControl(kMain, Button(60, 120, 700));
  CreateControl(kMain, Button(63, 250, 700));
  for (int pass = 0; pass < 5; ++pass) KeepWindowsPainted();
  const unsigned long main = NativeWindowId(kMain);
  ASSERT_EQ(Shell("xdotool mousemove --window " + Id(main) + " 170 710 click 1"), 0);
  // The click is in Qt's queue now, not just somewhere on its way.
  RoundTripToServer();
  for (int pass = 0; pass < 10; ++pass) KeepWindowsPainted();
  QPushButton* later = nullptr;
  for (QPushButton* button : TopLevel(kMain)->findChildren<QPushButton*>())
    if (button->x() == 250) later = button;
  ASSERT_NE(later, nullptr);
  QTest::mouseClick(later, Qt::LeftButton);

  std::vector<int> clicked;
  for (int pass = 0; pass < 200 && clicked.size() < 2; ++pass) {
    while (std::optional<WindowEvent> event = TakePendingEvent())
      if (event->kind == EventKind::Control) clicked.push_back(event->control);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(clicked, (std::vector<int>{63, 60}));
}

// A press and release that both come between two examinations: a look at the
// key's state alone would find it up both times. Only while the main window
// has the focus, as for a held key.
TEST_F(OnX, AQuickPressBetweenTwoExaminationsIsARelease) {
  OpenExposed(kMain, 1280, 800);
  const unsigned long main = NativeWindowId(kMain);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(main)), 0);
  EXPECT_FALSE(EscapeReleased());
  ASSERT_EQ(Shell("xdotool key Escape"), 0);
  EXPECT_TRUE(EscapeReleased());
  EXPECT_FALSE(EscapeReleased());  // once

  OpenExposed(kInfo, 600, 600);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(NativeWindowId(kInfo))), 0);
  ASSERT_EQ(Shell("xdotool key Escape"), 0);
  EXPECT_FALSE(EscapeReleased());
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(main)), 0);
  EXPECT_FALSE(EscapeReleased());

  // A press that closed a box belongs to the box, its release too, however
  // quick; the next press is the program's again.
  ASSERT_EQ(Shell("xdotool key Escape"), 0);
  ForgetEscapePress();
  EXPECT_FALSE(EscapeReleased());
  ASSERT_EQ(Shell("xdotool key Escape"), 0);
  EXPECT_TRUE(EscapeReleased());
  // Still held when the box has gone: its release is the box's.
  ASSERT_EQ(Shell("xdotool keydown Escape"), 0);
  ForgetEscapePress();
  EXPECT_FALSE(EscapeReleased());
  ASSERT_EQ(Shell("xdotool keyup Escape"), 0);
  EXPECT_FALSE(EscapeReleased());
  // A box closed by another key leaves nothing to forget: the first press of
  // Escape after it counts, however soon it comes.
  ASSERT_EQ(Shell("xdotool key Return"), 0);
  ForgetEscapePress();
  ASSERT_EQ(Shell("xdotool key Escape"), 0);
  EXPECT_TRUE(EscapeReleased());
}

// The waits and the idle loop sleep until Escape comes, not in slices: a
// press made while they sleep ends the sleep long before its deadline, and
// the idle loop's wait hands over a key event.
TEST_F(OnX, EscapeWakesTheWaitAndTheIdleLoop) {
  OpenExposed(kMain, 1280, 800);
  ASSERT_EQ(Shell("xdotool windowfocus --sync " + Id(NativeWindowId(kMain))), 0);
  EXPECT_FALSE(EscapeReleased());
  const std::int64_t deadline = MonotonicNs() + 60'000'000'000;
  std::thread presser = WhenMainThreadWaits("xdotool key Escape");
  bool released = false;
  while (!released && MonotonicNs() < deadline) {
    SleepUntilInputNs(deadline);
    released = EscapeReleased();
  }
  presser.join();
  EXPECT_TRUE(released);
  EXPECT_LT(MonotonicNs(), deadline);

  while (TakePendingEvent()) {
  }
  StartWindowTimer(kMain, 30'000);  // a lost key fails the test, not hangs it
  std::thread again = WhenMainThreadWaits("xdotool key Escape");
  const WindowEvent event = WaitWindowEvent();
  again.join();
  EXPECT_EQ(event.kind, EventKind::Key);
  EXPECT_TRUE(EscapeReleased());
}

}  // namespace
}  // namespace platform
