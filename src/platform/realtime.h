// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying thread's place on the processor: a real-time policy where the
// system grants it, so a busy machine does not stretch the elements, and its
// memory locked so no page fault stalls a key edge. Every other thread of the
// program stays below it.

#include <cstdint>
#include <string>

namespace platform {

// SCHED_FIFO priorities on Linux. The keying thread asks for kKeyingPriority;
// a thread that plays sound may run real-time too but never above
// kAudioPriorityCeiling; the log's thread, when it inherited real time, runs
// at kLogPriority.
inline constexpr int kKeyingPriority = 60;
inline constexpr int kAudioPriorityCeiling = 50;
inline constexpr int kLogPriority = 40;

// What the system granted the keying thread. The errors are the system's
// (errno on POSIX), 0 where that step succeeded or was not tried.
struct KeyingPriority {
  bool realtime = false;  // runs at kKeyingPriority (Windows: time-critical)
  int priority = 0;       // its real-time priority when realtime
  int realtimeError = 0;
  std::int64_t realtimeLimit = -1;  // RLIMIT_RTPRIO's soft limit; -1 unlimited or none
  bool memoryLocked = false;        // all pages now and later kept in memory
  int lockError = 0;
  std::int64_t memoryLockLimitKb = -1;  // RLIMIT_MEMLOCK's soft limit; -1 unlimited or none
  bool lockTried = false;
};

// Raises the calling thread, the one that keys, as far as the system lets
// it; refusals leave it as it was. Memory is locked only where the limit on
// locked memory is unlimited: under a finite limit a lock of future pages
// would make the program's later allocations fail instead.
KeyingPriority RaiseKeyingPriority();
// Puts the calling thread back at the normal policy (the end of a run in the
// window program, whose thread also draws the windows).
void LowerKeyingPriority();

// The sound's thread, on its first callback: a real-time policy at or above
// the keying thread's (inherited from it) comes down to the ceiling. Lowering
// needs no privilege.
void KeepBelowKeying();
// What the system's real-time kit did for a thread it was asked to raise.
// On a desktop that is RealtimeKit (rtkit) on the system's D-Bus: it gives an
// unprivileged program's thread real time, which the kernel would refuse.
enum class RealtimeKitAnswer {
  kGranted,      // the thread runs real-time at `priority`
  kNotBuilt,     // this program cannot ask one (the windowless one, Windows)
  kNoBus,        // the system's message bus does not answer
  kAbsent,       // no real-time kit on the bus
  kNoTimeLimit,  // RLIMIT_RTTIME, which the kit requires, could not be set
  kRefused,      // the kit said no; `error` names its reason
  kNoAnswer,     // the kit did not answer in time
};
struct RealtimeKitResult {
  RealtimeKitAnswer answer = RealtimeKitAnswer::kNotBuilt;
  int priority = 0;
  std::string error;  // the bus's name for the refusal
};

// Asks the system's real-time kit to run the thread with this kernel id (of
// this process) real-time at `priority`, or at the kit's highest where that
// is lower. The kit requires a limit on how long a real-time thread may run
// without blocking: where RLIMIT_RTTIME is unlimited it is set, for the whole
// process, to the kit's own largest (200 ms where it does not say); a
// real-time thread that then runs that long without blocking ends the
// program. Blocks for about a second at most; call it from an ordinary
// thread, never from the one it raises.
RealtimeKitResult AskRealtimeKit(std::int64_t threadId, int priority);

// The log's thread: below the sound's when it inherited real time, which it
// keeps: the keying thread takes the log's lock for each line, and a holder
// that any busy program could push off the processor would hold it up.
void KeepLogBelowKeying();

}  // namespace platform
