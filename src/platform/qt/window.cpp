// SPDX-License-Identifier: GPL-3.0-or-later
// Windows and controls on Qt Widgets. Qt's handlers only queue events; the
// program's loop takes them and runs the commands, so no command ever runs
// nested inside Qt's dispatcher.

#include "platform/common/backend.h"
#include "platform/common/backend_support.h"
#include "platform/keyboard.h"
#include "platform/posix/stop_pipe.h"
#include "platform/qt/key_events.h"
#include "platform/qt/native_window.h"
#include "platform/qt/qt_state.hpp"
#include "platform/stop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>

#include <climits>
#include <cstdio>

#include <unistd.h>

namespace platform {
namespace qt {

std::map<int, QPointer<ProgramWindow>> windows;
void ProgramWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  QueueEvent({.window = number_, .kind = EventKind::CloseRequest});
}

namespace {

// Key presses and releases of any of the program's windows wake the loop,
// which then polls the keyboard.
class KeyWatcher : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Raw on purpose: a QApplication still alive at exit must not be destroyed
// among the static destructors, after parts of Qt are gone already.
QApplication* application = nullptr;
KeyWatcher* keyWatcher = nullptr;
int inputBlocks = 0;  // live UserInputBlocks

const char* const kTimerName = "brivano-window-timer";

// The keyboard's connection stirs: its events are read at once, and one of
// Escape's wakes the program's loop, which then examines the key.
QPointer<QSocketNotifier> keyboardNotifier;
// The key type of those wake-ups, apart from Qt's own.
constexpr int kRawKeyType = -1;

// The keyboard's hook for its connection opening and closing.
void WatchKeyboard(int descriptor) {
  delete keyboardNotifier.data();
  if (descriptor < 0 || QCoreApplication::instance() == nullptr) return;
  keyboardNotifier =
      new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(keyboardNotifier.data(), &QSocketNotifier::activated, [] {
    if (TakeKeyEvents()) QueueKeyEvent(kMainWindow, kRawKeyType);
  });
}

// A timer of the window under that name, and the one before it gone.
QTimer* NewWindowTimer(int window) {
  auto found = windows.find(window);
  if (found == windows.end() || found->second.isNull()) return nullptr;
  ProgramWindow* owner = found->second.data();
  delete owner->findChild<QTimer*>(QString::fromLatin1(kTimerName), Qt::FindDirectChildrenOnly);
  auto* timer = new QTimer(owner);
  timer->setObjectName(QString::fromLatin1(kTimerName));
  return timer;
}

int MsFromNs(std::int64_t ns) {
  return static_cast<int>(std::clamp<std::int64_t>((ns + 999'999) / 1'000'000, 0, INT_MAX));
}

// Just past the turn of the second, so the clock reads the new one.
void ArmClockTimer(QTimer* timer) {
  timer->start(MsFromNs(NsToNextLocalSecond()) + 1);
}

// The program window a widget belongs to; a drop-down list or calendar
// belongs to the window of the control that opened it.
int WindowNumberOf(const QWidget* widget) {
  while (widget != nullptr) {
    const QWidget* top = widget->window();
    for (const auto& [number, window] : windows)
      if (window == top) return number;
    widget = top->parentWidget();
  }
  return 0;
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

bool KeyWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (inputBlocks > 0 && IsUserInput(event->type())) return true;
  // Escape closes an open list or calendar; that press belongs to the popup,
  // as the one that closes a message box belongs to the box. Qt closes the
  // popup before the press reaches any filter, so its hiding tells; closed
  // another way, the next examination sees Escape up and forgets nothing.
  if (event->type() == QEvent::Hide && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
    ForgetEscapePress();
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      watched->isWidgetType()) {
    if (int window = WindowNumberOf(static_cast<QWidget*>(watched)); window != 0)
      // One key event passes through every widget it propagates to; the loop
      // needs one wake-up for it, not one per widget.
      QueueKeyEvent(window, event->type());
  }
  return false;
}

void DestroyWindow(int number) {
  auto found = windows.find(number);
  if (found == windows.end()) return;
  for (auto control = controls.begin(); control != controls.end();) {
    if (control->second.window == number) {
      delete control->second.widget.data();
      control = controls.erase(control);
    } else {
      ++control;
    }
  }
  delete found->second.data();
  windows.erase(found);
  // What the window had queued has nobody to go to any more.
  DropEventsOf(number);
}

}  // namespace
}  // namespace qt

using namespace qt;

void StartWindowSystem() {
  if (keyWatcher != nullptr) return;
  // The keyer has no console output; Qt's own notices would be the only one.
  // A fatal one (the X server gone, say) still says why; the key-up code goes
  // out and the exit code stays 0.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    EndAbruptly();
  });
  if (QCoreApplication::instance() == nullptr) {
    // Keyboard polling needs X, so Qt goes to X; the tests' offscreen screen
    // is the one other platform taken.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
      qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt scales the layout's 96-dpi units to the screen (fit.cpp).
    // Through shared memory every paint ends in a round trip that wakes both
    // of Qt's threads, also the clock's each second; the idle window paints
    // little, and the socket carries it without one.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    static int argc = 1;
    static char name[] = "brivano";
    static char* argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Message boxes, lists and calendars too.
  QApplication::setFont(DialogFont(1.0));
  FollowScreens();
  // A blinking text cursor repaints twice a second for as long as a field
  // has the focus, which in the idle window is always: it stands still.
  QApplication::setCursorFlashTime(0);
  keyWatcher = new KeyWatcher;
  QCoreApplication::instance()->installEventFilter(keyWatcher);
  SetKeyboardHooks({.watch = WatchKeyboard, .focusWindow = [](int number) {
                      return PopupOpen() ? 0UL : NativeWindowId(number);
                    }});
}

void StopWindowSystem() {
  while (!windows.empty()) DestroyWindow(windows.begin()->first);
  for (auto& [number, control] : controls) delete control.widget.data();
  controls.clear();
  ClearEvents();
  delete keyWatcher;
  keyWatcher = nullptr;
  delete application;
  application = nullptr;
}

void OpenWindow(int number, std::u16string_view title, int width, int height,
                std::optional<Rgb> background) {
  if (QApplication::instance() == nullptr) return;
  DestroyWindow(number);
  auto* window = new ProgramWindow(number, QSize(width, height));
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setWindowTitle(ToQString(title));
  if (background) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window,
                     QColor(background->red, background->green, background->blue));
    window->setPalette(palette);
  }
  window->setAutoFillBackground(true);
  windows[number] = window;
  // Sized and centred by the frame of the last window framed; once shown, by
  // its own frame (ProgramWindow::event).
  FitWindow(window);
  window->show();
  window->activateWindow();
}

void CloseWindow(int number) {
  DestroyWindow(number);
}

bool WindowExists(int number) {
  auto found = windows.find(number);
  return found != windows.end() && !found->second.isNull();
}

void StartWindowTimer(int window, int intervalMs) {
  QTimer* timer = NewWindowTimer(window);
  if (timer == nullptr) return;
  QObject::connect(timer, &QTimer::timeout, timer, [window] { QueueTimerEvent(window); });
  timer->start(intervalMs);
}

// Escape comes as events: the loop needs waking only when the second turns.
void StartClockTimer(int window) {
  QTimer* timer = NewWindowTimer(window);
  if (timer == nullptr) return;
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, timer, [window, timer] {
    QueueTimerEvent(window);
    ArmClockTimer(timer);
  });
  ArmClockTimer(timer);
}

void SleepUntilInputNs(std::int64_t instantNs) {
  // Key events already read off the connection would not wake the wait.
  if (TakeKeyEvents() || StopRequested()) return;
  const std::int64_t leftNs = instantNs - MonotonicNs();
  if (leftNs <= 0) return;
  if (QCoreApplication::instance() == nullptr || windows.empty()) {
    SleepUntilStopOrInputNs(instantNs, KeyboardDescriptor());
    return;
  }
  // The timer's event, the keyboard's or the signals' notifier, or anything
  // the windows get ends the one pass of Qt's loop.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  deadline.start(MsFromNs(leftNs));
  // User input stays queued, unless a block drops it anyway.
  QCoreApplication::processEvents(
      (inputBlocks > 0 ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents) |
      QEventLoop::WaitForMoreEvents);
}

WindowEvent WaitWindowEvent() {
  while (!EventQueued()) {
    // A stop signal wakes the wait (WakeEventLoopOnStopSignal) and ends it.
    ThrowIfStopRequested();
    // Nothing could ever arrive without Qt or a window.
    if (QCoreApplication::instance() == nullptr || windows.empty()) return {};
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return *TakeQueuedEvent();
}

std::optional<WindowEvent> TakePendingEvent() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  return TakeQueuedEvent();
}

bool PopupOpen() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QApplication::activePopupWidget() != nullptr;
}

void KeepWindowsPainted() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

UserInputBlock::UserInputBlock() {
  ++inputBlocks;
}

UserInputBlock::~UserInputBlock() {
  // Input that reached the program but not yet Qt is dropped by the filter
  // now; what Qt turned into events before is taken off the queue.
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  DropUserInputEvents();
  --inputBlocks;
}

void ShowNativeMessageBox(std::u16string_view title, std::u16string_view text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No screen to show it on: the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", qPrintable(ToQString(title)), qPrintable(ToQString(text)));
    return;
  }
  QMessageBox box;
  box.setWindowTitle(ToQString(title));
  box.setTextFormat(Qt::PlainText);
  box.setText(ToQString(text));
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  ForgetEscapePress();
}

unsigned long NativeWindowId(int number) {
  auto found = windows.find(number);
  if (found == windows.end() || found->second.isNull()) return 0;
  return static_cast<unsigned long>(found->second->winId());
}

}  // namespace platform
