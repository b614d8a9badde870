// SPDX-License-Identifier: GPL-3.0-or-later
// Stop signals on POSIX: the handler notes the signal and writes to a pipe
// that the toolkit's event loop watches.

#include "platform/stop.h"

#include "platform/posix/stop_pipe.h"

#include "platform/clock.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signal noted last, 0 for none. The handler may run on any thread (the
// audio thread among them): an atomic, lock-free so a handler may touch it.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The self-pipe: the handler writes a byte, the event loop wakes on it.
int wakeRead = -1;
int wakeWrite = -1;

std::function<void()> lastAction;

extern "C" void NoteStopSignal(int signal) {
  const int savedErrno = errno;
  noted.store(signal, std::memory_order_relaxed);
  if (wakeWrite >= 0) {
    const char byte = 1;
    (void)!write(wakeWrite, &byte, 1);  // a full pipe wakes the loop all the same
  }
  errno = savedErrno;
}

}  // namespace

int StopWakeDescriptor() {
  return wakeRead;
}

void DrainStopWakes() {
  char bytes[64];
  while (wakeRead >= 0 && read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

void SleepUntilStopOrInputNs(std::int64_t instantNs, int otherDescriptor) {
  if (StopRequested()) return;
  const std::int64_t leftNs = instantNs - MonotonicNs();
  if (leftNs <= 0) return;
  pollfd watched[2] = {{wakeRead, POLLIN, 0}, {otherDescriptor, POLLIN, 0}};
  const timespec timeout{static_cast<time_t>(leftNs / 1'000'000'000),
                         static_cast<long>(leftNs % 1'000'000'000)};
  // A signal ends the poll early (EINTR), with or without the pipe; the
  // caller looks at the flag and at the clock.
  ppoll(watched, 2, &timeout, nullptr);
}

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
  // A write to a pipe whose reader has gone (standard output or error piped
  // to "head", a journal restarting, a log file that is a FIFO) then fails
  // with EPIPE, and the keying goes on, instead of the signal ending the
  // program with the key down and no key-up code sent.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool StopRequested() {
  return noted.load(std::memory_order_relaxed) != 0;
}

void ThrowIfStopRequested() {
  if (const int signal = noted.load(std::memory_order_relaxed); signal != 0)
    throw StopSignalled{signal};
}

void ForgetStopSignal() {
  noted.store(0, std::memory_order_relaxed);
  DrainStopWakes();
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
