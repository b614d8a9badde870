// SPDX-License-Identifier: GPL-3.0-or-later
// Key-up on a crash. While the key is down, the descriptor of its line and
// the key-up byte wait here; a fatal signal or std::terminate writes that byte
// with one write(2), the one thing a dying process can still do safely, and
// then lets the process die as it would have. Whoever writes takes the
// descriptor, so the abort that follows a terminate writes nothing more.

#include "platform/posix/crash.h"
#include "platform/serial.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <exception>

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

std::atomic<int> armedDescriptor{-1};
std::atomic<char> armedByte{0};
// A line-keyed port: the modem lines to drop and to raise instead of a byte.
std::atomic<bool> armedLines{false};
std::atomic<int> armedDrop{0};
std::atomic<int> armedRaise{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler cannot take a lock");

struct sigaction previous[NSIG];
std::terminate_handler previousTerminate = nullptr;
bool installed = false;

// A stack of its own, so an overflow of the main stack still gets its key-up.
alignas(16) char handlerStack[64 * 1024];

void WriteKeyUp() {
  const int fd = armedDescriptor.exchange(-1);
  if (fd < 0) return;
  if (armedLines.load()) {
    int drop = armedDrop.load(), raise = armedRaise.load();
    if (drop != 0) ioctl(fd, TIOCMBIC, &drop);
    if (raise != 0) ioctl(fd, TIOCMBIS, &raise);
    return;
  }
  const char byte = armedByte.load();
  (void)!write(fd, &byte, 1);
}

extern "C" void OnFatalSignal(int signal) {
  const int savedErrno = errno;
  WriteKeyUp();
  // What was there before (the default, or a sanitizer's report) takes over;
  // the signal is blocked in here and arrives again on return.
  sigaction(signal, &previous[signal], nullptr);
  raise(signal);
  errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
  WriteKeyUp();
  if (previousTerminate) previousTerminate();
  std::abort();
}

}  // namespace

void InstallCrashKeyUp() {
  if (installed) return;
  installed = true;
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  for (int signal : kFatalSignals) sigaction(signal, &action, &previous[signal]);
  previousTerminate = std::set_terminate(OnTerminate);
}

void ArmCrashKeyUp(const SerialLine& line, char keyUpByte) {
  armedLines.store(false);
  armedByte.store(keyUpByte);
  armedDescriptor.store(line.IsOpen() ? static_cast<int>(line.Handle()) : -1);
}

void ArmCrashLinesIdle(const SerialLine& line, bool dtrRaised, bool rtsRaised) {
  armedDrop.store((dtrRaised ? 0 : TIOCM_DTR) | (rtsRaised ? 0 : TIOCM_RTS));
  armedRaise.store((dtrRaised ? TIOCM_DTR : 0) | (rtsRaised ? TIOCM_RTS : 0));
  armedLines.store(true);
  armedDescriptor.store(line.IsOpen() ? static_cast<int>(line.Handle()) : -1);
}

void DisarmCrashKeyUp() {
  armedDescriptor.store(-1);
}

void DisarmCrashKeyUpOf(NativeHandle handle) {
  int armed = static_cast<int>(handle);
  armedDescriptor.compare_exchange_strong(armed, -1);
}

}  // namespace platform
