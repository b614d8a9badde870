// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keying thread at a real-time priority for the length of a run, where
// the system grants it; the log says what it got, and why not when not.

#include "platform/realtime.h"

#include <string>

namespace app {

// The log's line for what the system granted.
std::string DescribeKeyingPriority(const platform::KeyingPriority& granted);

// Raises the calling thread while it lives (and logs how far); its end puts
// the thread back at the normal policy. Memory once locked stays locked.
class KeyingThreadPriority {
 public:
  KeyingThreadPriority();
  ~KeyingThreadPriority();
  KeyingThreadPriority(const KeyingThreadPriority&) = delete;
  KeyingThreadPriority& operator=(const KeyingThreadPriority&) = delete;
};

}  // namespace app
