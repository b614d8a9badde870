// SPDX-License-Identifier: GPL-3.0-or-later
// Which sound system plays the sidetone: the first of miniaudio's that starts
// a playback device, else its null device, so the transmitter is keyed all
// the same. The operator is told once why the sidetone is then silent.

#include "output/event_log.h"
#include "output/sidetone_internal.h"

#include "platform/text.h"

#include <string>

namespace output {
namespace sidetone {
namespace {

// Starts the device on the first sound system that has one; false, with why
// none did, when none does.
bool StartOnSoundSystem(SoundSystem& sys, std::string& why) {
  ma_backend backends[MA_BACKEND_COUNT];
  std::size_t count = 0;
  if (ma_get_enabled_backends(backends, MA_BACKEND_COUNT, &count) != MA_SUCCESS) count = 0;
  std::string reasons;
  const auto add = [&reasons](std::string reason) {
    reasons += (reasons.empty() ? "" : ", ") + reason;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const ma_backend backend = backends[i];
    if (backend == ma_backend_null || backend == ma_backend_custom) continue;
    const std::string name = ma_get_backend_name(backend);
    // A library that is not installed and a server that does not answer look
    // alike to miniaudio.
    if (ma_context_init(&backend, 1, nullptr, &sys.context) != MA_SUCCESS) {
      add(name + " gick inte att nå");
      continue;
    }
    sys.hasContext = true;
    if (StartDevice(sys, &sys.context)) return true;
    ma_context_uninit(&sys.context);
    sys.hasContext = false;
    add(name + " har ingen uppspelningsenhet");
  }
  why = reasons.empty() ? "inget ljudsystem finns" : reasons;
  return false;
}

}  // namespace

bool StartSomeDevice(SoundSystem& sys) {
  if (!sys.nullDevice && !sys.hasNullContext) {
    std::string why;
    if (StartOnSoundSystem(sys, why)) return true;
    if (sys.silence.empty()) {
      sys.silence = u"Sidotonen kunde inte starta: " + platform::FromUtf8(why) +
                    u"; nycklingen fortsätter utan ljud";
      LogEvent(platform::ToUtf8(sys.silence));
    }
  }
  // Without a sound card (ALSA present but no device, say) the sidetone plays
  // into miniaudio's null device: the transmitter must still be keyed.
  if (!sys.hasNullContext) {
    const ma_backend nullBackend = ma_backend_null;
    if (ma_context_init(&nullBackend, 1, nullptr, &sys.nullContext) != MA_SUCCESS) return false;
    sys.hasNullContext = true;
  }
  if (StartDevice(sys, &sys.nullContext)) return true;
  ma_context_uninit(&sys.nullContext);
  sys.hasNullContext = false;
  return false;
}

}  // namespace sidetone

std::u16string DescribeSidetoneSilence() {
  return sidetone::System().silence;
}

}  // namespace output
