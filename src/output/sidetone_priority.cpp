// SPDX-License-Identifier: GPL-3.0-or-later
// The audio thread's place on the processor: beside busy programs an ordinary
// thread is left waiting for tens of ms, and the sound server then plays
// silence inside a tone. The thread asks the kernel for real time itself;
// where that is refused (a desktop user without RLIMIT_RTPRIO) the thread
// that started the device asks the system's real-time kit for it, so the
// audio thread never waits on the bus.

#include "output/event_log.h"
#include "output/sidetone_internal.h"

#include "platform/realtime.h"

#include <algorithm>
#include <string>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace output {
namespace sidetone {
namespace {

// One step below PulseAudio's own default, so the server always comes first,
// and far below the keying thread's, so a key edge never waits for a buffer.
constexpr int kAudioThreadPriority = 4;
static_assert(kAudioThreadPriority < platform::kAudioPriorityCeiling);

// Real-time scheduling where the system grants it to the thread itself
// (root, or the RLIMIT_RTPRIO a desktop gives its audio users).
bool AskRealTimeScheduling() {
#if defined(__linux__)
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  // Children of this thread, if any, start as ordinary ones.
  constexpr int kPolicy = SCHED_FIFO | SCHED_RESET_ON_FORK;
  if (::pthread_setschedparam(::pthread_self(), kPolicy, &param) == 0) return true;
  // Without privilege a thread may rise as far as its RLIMIT_RTPRIO.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1) return false;
  param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kAudioThreadPriority));
  return ::pthread_setschedparam(::pthread_self(), kPolicy, &param) == 0;
#else
  return true;  // nothing to ask for elsewhere: the device's thread is what it is
#endif
}

// Why the audio thread stays at the ordinary priority, for the log.
std::string WhyOrdinary(const platform::RealtimeKitResult& kit) {
  using platform::RealtimeKitAnswer;
  switch (kit.answer) {
    case RealtimeKitAnswer::kGranted:
      break;
    case RealtimeKitAnswer::kNotBuilt:
      return "systemet gav inte realtid och programmet frågar ingen realtidstjänst";
    case RealtimeKitAnswer::kNoBus:
      return "systemets meddelandebuss (D-Bus) svarar inte";
    case RealtimeKitAnswer::kAbsent:
      return "systemets realtidstjänst (rtkit) finns inte";
    case RealtimeKitAnswer::kNoTimeLimit:
      return "gränsen RLIMIT_RTTIME som realtidstjänsten kräver gick inte att sätta";
    case RealtimeKitAnswer::kRefused:
      return "systemets realtidstjänst sa nej (" + kit.error + ")";
    case RealtimeKitAnswer::kNoAnswer:
      return "systemets realtidstjänst svarade inte inom en sekund";
  }
  return {};
}

}  // namespace

void NoteAudioThread(SoundSystem& sys) {
  AudioThread& thread = sys.audioThread;
  thread.realtime.store(AskRealTimeScheduling(), std::memory_order_relaxed);
#if defined(__linux__)
  thread.kernelId.store(::gettid(), std::memory_order_relaxed);
#endif
  // One that inherited the keying thread's priority and kept it comes below
  // it.
  platform::KeepBelowKeying();
}

void RaiseAudioThread(SoundSystem& sys) {
  const AudioThread& thread = sys.audioThread;
  const std::int64_t id = thread.kernelId.load(std::memory_order_relaxed);
  if (thread.realtime.load(std::memory_order_relaxed) || id == 0) return;
  const platform::RealtimeKitResult kit = platform::AskRealtimeKit(id, kAudioThreadPriority);
  const std::string note =
      kit.answer == platform::RealtimeKitAnswer::kGranted
          ? "Sidotonens ljudtråd går i realtid (prioritet " + std::to_string(kit.priority) +
                ") genom systemets realtidstjänst"
          : "Sidotonens ljudtråd går med vanlig prioritet: " + WhyOrdinary(kit) +
                "; tonen kan hacka när datorn har mycket att göra";
  // Each device start asks anew; the log hears of it when the answer changes.
  if (note == sys.audioThreadNote) return;
  sys.audioThreadNote = note;
  LogEvent(note);
}

}  // namespace sidetone
}  // namespace output
