// SPDX-License-Identifier: GPL-3.0-or-later
// The keying thread's real-time priority on the real kernel: granted to root
// with the other threads below it, refused to an unprivileged user without
// harm, and the log's words for each. Each case runs in a child process, so
// the test program keeps its own policy.

#include "app/keying_priority.h"
#include "platform/realtime.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// The child's exit code: 0 when every check held, else the number of the
// first that failed.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

int Policy(int& priority) {
  int policy = 0;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  priority = param.sched_priority;
  return policy;
}

TEST(KeyingPriority, RootGetsFifoAndTheOtherThreadsStayBelow) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  EXPECT_EQ(InChild([] {
              const platform::KeyingPriority granted = platform::RaiseKeyingPriority();
              int priority = 0;
              if (!granted.realtime || granted.priority != platform::kKeyingPriority) return 1;
              if (Policy(priority) != SCHED_FIFO || priority != platform::kKeyingPriority) return 2;
              if (!granted.memoryLocked) return 3;
              // A thread started now inherits the keying thread's policy:
              // the sound's comes below it, the log's below that.
              int sound = -1, soundPriority = 0, log = -1, logPriority = 0;
              std::thread([&] {
                platform::KeepBelowKeying();
                sound = Policy(soundPriority);
              }).join();
              std::thread([&] {
                platform::KeepLogBelowKeying();
                log = Policy(logPriority);
              }).join();
              if (sound != SCHED_FIFO || soundPriority != platform::kAudioPriorityCeiling) return 4;
              if (log != SCHED_FIFO || logPriority != platform::kLogPriority) return 5;
              platform::LowerKeyingPriority();
              return Policy(priority) == SCHED_OTHER ? 0 : 6;
            }),
            0);
}

TEST(KeyingPriority, AnUnprivilegedUserIsRefusedAndKeysAsBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  EXPECT_EQ(InChild([] {
              if (setgid(65534) != 0 || setuid(65534) != 0) return 1;
              const platform::KeyingPriority granted = platform::RaiseKeyingPriority();
              int priority = 0;
              if (granted.realtime || granted.realtimeError == 0) return 2;
              if (Policy(priority) != SCHED_OTHER) return 3;
              // A finite limit on locked memory: no lock is tried.
              if (granted.memoryLockLimitKb >= 0 && (granted.lockTried || granted.memoryLocked))
                return 4;
              // Lowering what was never raised is harmless.
              platform::LowerKeyingPriority();
              platform::KeepBelowKeying();
              return Policy(priority) == SCHED_OTHER ? 0 : 5;
            }),
            0);
}

TEST(KeyingPriority, TheLogSaysWhatWasGrantedAndWhyNot) {
  platform::KeyingPriority granted;
  granted.realtime = true;
  granted.priority = 60;
  granted.memoryLocked = true;
  granted.lockTried = true;
  EXPECT_EQ(app::DescribeKeyingPriority(granted),
            "Nycklingen i realtid (prioritet 60), minnet låst");

  platform::KeyingPriority refused;
  refused.realtimeError = 1;
  refused.realtimeLimit = 0;
  refused.memoryLockLimitKb = 8192;
  EXPECT_EQ(app::DescribeKeyingPriority(refused),
            "Nycklingen med vanlig prioritet: realtid nekad (fel 1, RLIMIT_RTPRIO 0), minnet inte "
            "låst (RLIMIT_MEMLOCK 8192 kB: låses bara utan gräns)");

  refused.lockTried = true;
  refused.lockError = 12;
  EXPECT_NE(app::DescribeKeyingPriority(refused).find("minnet inte låst (fel 12)"),
            std::string::npos);
}

}  // namespace
