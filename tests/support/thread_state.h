// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waits until a thread of this process sleeps in an event loop's wait, as
// /proc tells: a test that presses a key or sends a signal "while the loop
// waits" then acts at that moment however slow the machine is, instead of
// after a guessed sleep. Linux only.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace test {

// True while thread tid is blocked in poll or ppoll over at least two
// descriptors (an event loop's, not a single reply's) with no timeout or one
// of a second or more.
inline bool ThreadWaitsInEventLoop(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream fields(line);
  long number = -1;
  if (!(fields >> number)) return false;  // "running"
  std::uintptr_t args[3] = {};
  for (std::uintptr_t& arg : args) {
    std::string text;
    if (!(fields >> text)) return false;
    arg = std::stoull(text, nullptr, 16);
  }
  if (args[1] < 2) return false;
#ifdef SYS_poll
  if (number == SYS_poll) {
    const int timeoutMs = static_cast<int>(args[2]);
    return timeoutMs < 0 || timeoutMs >= 1000;
  }
#endif
  if (number == SYS_ppoll) {
    // The timeout lies in this process's memory, and stays while it waits.
    const auto* timeout = reinterpret_cast<const struct timespec*>(args[2]);
    return timeout == nullptr || timeout->tv_sec >= 1;
  }
  return false;
}

// Waits up to ten seconds for that; false if it never came.
inline bool AwaitThreadWaitingInEventLoop(pid_t tid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ThreadWaitsInEventLoop(tid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace test
