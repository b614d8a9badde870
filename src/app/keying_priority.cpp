// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/keying_priority.h"

#include "output/event_log.h"


namespace app {
namespace {

// A negative limit means none: -1 gives "obegränsad". 8192 with " kB" gives "8192 kB".
std::string Limit(std::int64_t value, const char* unit) {
  return value < 0 ? std::string("obegränsad") : std::to_string(value) + unit;
}

// The system's number alone: its texts are not in the program's language.
std::string Why(int error) {
  return std::to_string(error);
}

}  // namespace

// The text is built in two parts. The first is real-time granted or denied, with the error and
// RLIMIT_RTPRIO. The second is one of three memory endings: locked, tried and failed, or not tried
// because RLIMIT_MEMLOCK was not unlimited.
std::string DescribeKeyingPriority(const platform::KeyingPriority& granted) {
  std::string text;
  if (granted.realtime) {
    text = "Nycklingen i realtid (prioritet " + std::to_string(granted.priority) + ")";
  } else {
    text = "Nycklingen med vanlig prioritet: realtid nekad (fel " + Why(granted.realtimeError) +
           ", RLIMIT_RTPRIO " + Limit(granted.realtimeLimit, "") + ")";
  }
  if (granted.memoryLocked) return text + ", minnet låst";
  if (granted.lockTried) return text + ", minnet inte låst (fel " + Why(granted.lockError) + ")";
  return text + ", minnet inte låst (RLIMIT_MEMLOCK " + Limit(granted.memoryLockLimitKb, " kB") +
         ": låses bara utan gräns)";
}

// Raises the priority first and logs what was granted.
KeyingThreadPriority::KeyingThreadPriority() {
  output::LogEvent(DescribeKeyingPriority(platform::RaiseKeyingPriority()));
}

// Lowers only the thread's policy and leaves locked memory locked.
KeyingThreadPriority::~KeyingThreadPriority() {
  platform::LowerKeyingPriority();
}

}  // namespace app
