#include "platform/stop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t noted = 0;
// The self-pipe: the handler writes a byte, the event loop wakes on it.
int wakeRead = -1;
int wakeWrite = -1;
QPointer<QSocketNotifier> notifier;

std::function<void()> lastAction;

extern "C" void NoteStopSignal(int signal) {
  const int savedErrno = errno;
  noted = signal;
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!write(wakeWrite, &byte, 1);  // a full pipe wakes the loop all the same
  }
  errno = savedErrno;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void CatchStopSignals() {
  if (wakeRead < 0) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      wakeRead = ends[0];
      wakeWrite = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // Slow calls restart; the waits sleep in slices and look at the flag anyway.
  action.sa_flags = SA_RESTART;
  for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void WakeEventLoopOnStopSignal() {
  if (wakeRead < 0 || QCoreApplication::instance() == nullptr || !notifier.isNull()) return;
  notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier.data(), &QSocketNotifier::activated, [] {
    DrainWakePipe();
    // A modal box runs a loop of its own, out of the program's sight: closing
    // it hands the flow back, and the program's next look sees the signal.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
}

bool StopRequested() {
  return noted != 0;
}

void ThrowIfStopRequested() {
  if (noted != 0) throw StopSignalled{noted};
}

void ForgetStopSignal() {
  noted = 0;
  if (wakeRead >= 0) DrainWakePipe();
}

void SetLastAction(std::function<void()> action) {
  lastAction = std::move(action);
}

void EndAbruptly() {
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (!ending.test_and_set() && lastAction) lastAction();
  _exit(0);
}

}  // namespace platform
