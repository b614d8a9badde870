// SPDX-License-Identifier: GPL-3.0-or-later
// The windowless program asks no real-time kit: it links no D-Bus, and the
// beacon it serves is started real-time by its systemd unit, or from a
// session whose RLIMIT_RTPRIO grants it. The build without a toolkit has the
// same half, for the core's tests.

#include "platform/realtime.h"

namespace platform {

RealtimeKitResult AskRealtimeKit(std::int64_t, int) {
  return {};
}

}  // namespace platform
