// SPDX-License-Identifier: GPL-3.0-or-later
// The devices' rest while the program idles: a running device has the audio
// thread and the sound server wake every few milliseconds. The sidetone's
// device starts again at a run's first element, or before a start minute, and
// learns its clock anew.

#include "output/sidetone_internal.h"
#include "output/wait.h"

#include "platform/beep.h"

namespace output {
namespace sidetone {

void StopDevice(SoundSystem& sys) {
  // The device first: after it no callback reads the engine or a sound.
  if (sys.hasDevice) ma_device_stop(&sys.device);
  ReleaseAll();
  ma_engine_uninit(&sys.engine);
  if (sys.hasDevice) ma_device_uninit(&sys.device);
  sys.hasDevice = false;
  // A sound system is looked for anew at the next start; the null one stays.
  if (sys.hasContext) ma_context_uninit(&sys.context);
  sys.hasContext = false;
}

bool StartDeviceAgain(SoundSystem& sys) {
  // No audio thread runs now: the clock starts over from the first callback.
  EngineClock& clock = sys.clock;
  for (auto* count : {&clock.reads, &clock.readStart, &clock.delivered, &clock.rendered,
                      &clock.mostRead, &clock.callbacks})
    count->store(0, std::memory_order_relaxed);
  clock.offsetNs.store(0, std::memory_order_relaxed);
  clock.device = DeviceClock{};
  sys.lastStop = 0;
  return StartSomeDevice(sys);
}

}  // namespace sidetone

using namespace sidetone;

void NoteSoundUse() {
  System().lastUse = WaitClockNs();
}

void RestSoundWhenIdle() {
  SoundSystem& sys = System();
  if (!sys.lastUse || WaitClockNs() - *sys.lastUse < kSoundRestNs) return;
  sys.lastUse.reset();
  platform::RestBeeps();
  // An engine without a device has nothing to let go.
  if (!sys.started || !sys.hasDevice) return;
  StopDevice(sys);
  sys.started = false;
  sys.resting = true;
}

bool SoundDeviceRunning() {
  const SoundSystem& sys = System();
  return sys.started && sys.hasDevice;
}

}  // namespace output
