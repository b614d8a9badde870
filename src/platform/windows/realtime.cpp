// SPDX-License-Identifier: GPL-3.0-or-later
// Windows has no real-time policy for a program of the normal priority
// class: the keying thread goes to the top of its class (time-critical),
// above the sound's thread, which miniaudio starts at "highest". Memory is
// not locked (VirtualLock works on ranges, not on a whole program).

#include "platform/realtime.h"

#include <windows.h>

namespace platform {

KeyingPriority RaiseKeyingPriority() {
  KeyingPriority granted;
  granted.realtime = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
  if (!granted.realtime) granted.realtimeError = static_cast<int>(GetLastError());
  granted.priority = THREAD_PRIORITY_TIME_CRITICAL;
  return granted;
}

void LowerKeyingPriority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

void KeepBelowKeying() {}

void KeepLogBelowKeying() {}

// miniaudio's WASAPI thread takes what Windows gives it; there is no kit to ask.
RealtimeKitResult AskRealtimeKit(std::int64_t, int) {
  return {};
}

}  // namespace platform
