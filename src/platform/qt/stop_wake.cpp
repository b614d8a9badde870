// SPDX-License-Identifier: GPL-3.0-or-later
// A stop signal wakes Qt's event loop through the signals' self-pipe.

#include "platform/posix/stop_pipe.h"
#include "platform/stop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>

namespace platform {
namespace {
QPointer<QSocketNotifier> notifier;
}  // namespace

void WakeEventLoopOnStopSignal() {
  const int wakeRead = StopWakeDescriptor();
  if (wakeRead < 0 || QCoreApplication::instance() == nullptr || !notifier.isNull()) return;
  notifier = new QSocketNotifier(wakeRead, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier.data(), &QSocketNotifier::activated, [] {
    DrainStopWakes();
    // A modal box runs a loop of its own, out of the program's sight: closing
    // it hands the flow back, and the program's next look sees the signal.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
}

}  // namespace platform
