// SPDX-License-Identifier: GPL-3.0-or-later
// SCHED_FIFO and mlockall for the keying thread. Under systemd the unit's
// CPUSchedulingPolicy=fifo starts every thread real-time; elsewhere the
// thread asks itself, which the kernel grants to a privileged process or up
// to RLIMIT_RTPRIO (a desktop's limits.conf or the unit's LimitRTPRIO).

#include "platform/realtime.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

std::int64_t SoftLimit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<std::int64_t>(limit.rlim_cur);
}

bool RunsRealtime(int& priority) {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
  priority = param.sched_priority;
  return policy == SCHED_FIFO || policy == SCHED_RR;
}

void SetPolicy(int policy, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  (void)pthread_setschedparam(pthread_self(), policy, &param);
}

}  // namespace

KeyingPriority RaiseKeyingPriority() {
  KeyingPriority granted;
  granted.realtimeLimit = SoftLimit(RLIMIT_RTPRIO);
  sched_param param{};
  param.sched_priority = kKeyingPriority;
  granted.realtimeError = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  int priority = 0;
  if (granted.realtimeError != 0 && RunsRealtime(priority) && priority > 0) {
    // Refused the raise but started real-time (a unit's lower priority with
    // no LimitRTPRIO): it keeps what it has, the sound comes below it.
    granted.realtime = true;
    granted.priority = priority;
  } else if (granted.realtimeError == 0) {
    granted.realtime = true;
    granted.priority = kKeyingPriority;
  }
  // Root may lock past the limit (CAP_IPC_LOCK); others only where it is
  // unlimited.
  granted.memoryLockLimitKb = SoftLimit(RLIMIT_MEMLOCK);
  if (granted.memoryLockLimitKb >= 0 && geteuid() != 0) {
    granted.memoryLockLimitKb /= 1024;
    return granted;
  }
  granted.lockTried = true;
  granted.memoryLocked = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
  if (!granted.memoryLocked) granted.lockError = errno;
  return granted;
}

void LowerKeyingPriority() {
  int priority = 0;
  if (RunsRealtime(priority)) SetPolicy(SCHED_OTHER, 0);
}

void KeepBelowKeying() {
  int priority = 0;
  if (RunsRealtime(priority) && priority > kAudioPriorityCeiling)
    SetPolicy(SCHED_FIFO, kAudioPriorityCeiling);
}

void KeepLogBelowKeying() {
  int priority = 0;
  if (RunsRealtime(priority) && priority > kLogPriority) SetPolicy(SCHED_FIFO, kLogPriority);
}

}  // namespace platform
