// SPDX-License-Identifier: GPL-3.0-or-later
// The window platform on Qt's offscreen screen: the program's event queue,
// the timer, the close box, the message box, stop signals and the toolkit's
// fatal errors.

#include "qt_window_fixture.h"
#include "support/thread_state.h"

namespace platform {
namespace {

// Keeps the windows painted until the window's timer has fired n times (at
// most ten seconds): the moment a test means, however slow the machine.
bool PaintUntilTimerFired(int window, int n) {
  QTimer* timer = nullptr;
  for (QTimer* child : TopLevel(window)->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
    if (child->isActive()) timer = child;
  if (timer == nullptr) return false;
  int fired = 0;
  const QMetaObject::Connection counting =
      QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fired < n && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    KeepWindowsPainted();
  }
  QObject::disconnect(counting);
  return fired >= n;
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
  ASSERT_TRUE(PaintUntilTimerFired(kMain, 6)) << "the window's timer does not fire";
  QTest::mouseClick(button, Qt::LeftButton);
  // The queue is not empty, so these take without letting the timer in.
  EXPECT_EQ(WaitWindowEvent(), Click(kMain, 60));
  EXPECT_EQ(WaitWindowEvent(), (WindowEvent{.window = kMain, .kind = EventKind::Timer}));
  EXPECT_EQ(WaitWindowEvent(), Click(kMain, 60));

  OpenWindow(kInfo, u"Info", 600, 600);
  CreateControl(kInfo, ControlAt(91, ControlKind::Button, 250, 550, 100, 20, u"Avsluta Info"));
  CloseWindow(kMain);
  // A timer of the same interval started later has fired thrice: the closed
  // window's would have fired by then.
  StartWindowTimer(kInfo, 5);
  ASSERT_TRUE(PaintUntilTimerFired(kInfo, 3)) << "the window's timer does not fire";
  QTest::mouseClick(ControlWidget<QPushButton>(kInfo, 91), Qt::LeftButton);
  EXPECT_EQ(WaitWindowEvent(), (WindowEvent{.window = kInfo, .kind = EventKind::Timer}));
  EXPECT_EQ(WaitWindowEvent(), Click(kInfo, 91));
}

// The clock's timer wakes the loop once a second, as the second turns: each
// of its events finds the clock on a second the one before did not.
TEST_F(WindowTest, TheClockTimerFiresOncePerSecondOfTheClock) {
  StartClockTimer(kMain);
  std::vector<int> seconds;
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(WaitWindowEvent(), (WindowEvent{.window = kMain, .kind = EventKind::Timer}));
    seconds.push_back(LocalNow().second);
  }
  EXPECT_NE(seconds[0], seconds[1]);
  EXPECT_NE(seconds[1], seconds[2]);
}

// The waits sleep to their instant when nothing comes, and a stop signal
// ends them early.
TEST_F(WindowTest, TheInputWaitSleepsToItsInstantOrUntilASignal) {
  const std::int64_t instant = MonotonicNs() + 50'000'000;
  while (MonotonicNs() < instant) SleepUntilInputNs(instant);
  CatchStopSignals();
  WakeEventLoopOnStopSignal();
  const std::int64_t far = MonotonicNs() + 60'000'000'000;
  QTimer::singleShot(50, [] { raise(SIGTERM); });
  while (!StopRequested() && MonotonicNs() < far) SleepUntilInputNs(far);
  EXPECT_TRUE(StopRequested());
  EXPECT_LT(MonotonicNs(), far);
  ForgetStopSignal();
  std::signal(SIGTERM, SIG_DFL);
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
  std::thread signaller([&, main = ::getpid()] {
    // The signal comes while the loop sleeps, not before it.
    if (!test::AwaitThreadWaitingInEventLoop(main))
      ADD_FAILURE() << "the loop never slept in its event wait";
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

// Standard error piped to "head", which has gone: the keyer's next write
// fails, and the program lives on to send its key-up code.
TEST(StopSignals, AWriteToAPipeWithoutReaderFailsAndEndsNothing) {
  CatchStopSignals();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  const char byte = 1;
  EXPECT_EQ(write(ends[1], &byte, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) std::signal(signal, SIG_DFL);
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
