// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone on miniaudio's null device: a real audio thread, paced by a
// timer, asks for its periods as a sound card would. A process of its own,
// since the engine starts once per process.

#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <grp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace output {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr double kRate = 48000;

// The frames at which a tone begins after a silence, as the device took them.
// Only the audio thread writes; the test reads once the tap is off.
struct Onsets {
  static constexpr int kMost = 1024;
  std::uint64_t frames[kMost] = {};
  std::atomic<int> count{0};
  std::uint64_t silentRun = 0;  // the audio thread's own
};
Onsets onsets;

void NoteOnsets(std::uint64_t frame, const float* frames, std::uint32_t count,
                std::uint32_t channels) {
  // Inside a tone the sine passes zero too: an onset comes after a silence
  // longer than any of those.
  constexpr std::uint64_t kSilence = 48;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (frames[std::size_t{i} * channels] == 0.0f) {
      ++onsets.silentRun;
      continue;
    }
    const int n = onsets.count.load(std::memory_order_relaxed);
    if (onsets.silentRun >= kSilence && n < Onsets::kMost) {
      onsets.frames[n] = frame + i;
      onsets.count.store(n + 1, std::memory_order_release);
    }
    onsets.silentRun = 0;
  }
}

// The audio thread's scheduling as its callback finds it: the policy, and
// the priority where it is a real-time one.
std::atomic<int> audioPolicy{-1};
std::atomic<int> audioPriority{0};

void NoteScheduling(std::uint64_t, const float*, std::uint32_t, std::uint32_t) {
  int policy = -1;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  audioPriority.store(param.sched_priority, std::memory_order_relaxed);
  audioPolicy.store(policy & ~SCHED_RESET_ON_FORK, std::memory_order_release);
}

// What a child process's sidetone does with the scheduling it is allowed
// (nobody, with RLIMIT_RTPRIO at rtprio, when asUnprivileged): its exit
// code is 100 + the real-time priority of the audio thread, 1 for an
// ordinary thread, 2 when the device took no frames, 3 when the privileges
// could not be dropped, 4 when this machine allows no such limit.
int SchedulingInAChild(bool asUnprivileged, rlim_t rtprio) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (asUnprivileged) {
      // A desktop's real-time kit would give the thread real time after all;
      // realtime_kit.sh tests that on a bus of its own.
      setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
      const rlimit limit{rtprio, rtprio};
      if (setrlimit(RLIMIT_RTPRIO, &limit) != 0) _exit(4);
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(3);
    }
    UseNullSoundDevice();
    SetSidetoneTap(NoteScheduling);
    if (!EnsureSoundSystem()) _exit(2);
    const std::uint64_t before = SidetoneFramesRendered();
    for (int i = 0; i < 500 && (audioPolicy.load() < 0 || SidetoneFramesRendered() == before); ++i)
      WaitMs(10);
    if (SidetoneFramesRendered() == before) _exit(2);
    const int policy = audioPolicy.load(std::memory_order_acquire);
    _exit(policy == SCHED_FIFO ? 100 + audioPriority.load() : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Whether this process may make a thread real-time at all.
bool RealTimeAllowed() {
  const pid_t pid = fork();
  if (pid == 0) {
    sched_param param{};
    param.sched_priority = 1;
    _exit(sched_setscheduler(0, SCHED_FIFO, &param) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The audio thread asks for a low real-time priority, gets what the system
// grants (root, or a real-time limit as desktops give their audio users),
// and without any plays at the usual priority all the same. Each case in a
// child, since the engine starts once per process.
TEST(SidetoneOnADevice, AudioThreadRunsAtARealTimePriorityWhereGranted) {
  if (geteuid() == 0 || RealTimeAllowed()) {
    EXPECT_EQ(SchedulingInAChild(false, 0), RealTimeAllowed() ? 104 : 1);
  }
  if (geteuid() == 0) {
    EXPECT_EQ(SchedulingInAChild(true, 0), 1) << "refused: the usual priority, frames all the same";
    // A container without CAP_SYS_RESOURCE cannot raise the limit to try it.
    const int belowLimit = SchedulingInAChild(true, 2);
    if (belowLimit != 4) {
      EXPECT_EQ(belowLimit, 102) << "up to the limit and no further";
      EXPECT_EQ(SchedulingInAChild(true, 99), 104);
    } else {
      std::printf("no real-time limit can be set here: the limited cases did not run\n");
    }
  } else if (!RealTimeAllowed()) {
    EXPECT_EQ(SchedulingInAChild(false, 0), 1);
  }
}

TEST(SidetoneOnADevice, EveryToneBeginsTheSameDelayAfterItsKeyInstant) {
  // The latency covers the period a callback renders ahead, so an edge never
  // lands on frames made already and the delay does not depend on where in
  // the device's period the key goes down. The delay is taken on the
  // device's clock as the sidetone reckons it: the clock's own slow moves
  // (the null device's callbacks come late in a saw-tooth) stay out.
  UseNullSoundDevice();
  ASSERT_TRUE(EnsureSoundSystem());
  const std::optional<ToneImage> image = MakeToneImage(48000, 800);
  ASSERT_TRUE(image);
  SetSidetoneTap(NoteOnsets);
  // Elements 11 ms apart step through every millisecond of the device's 10 ms
  // period, over several seconds of the null device's callback pattern. An
  // element is left out when its start ran 6 ms or more behind its timeline
  // (it then sounds from an instant the test does not know), or when a
  // callback moved the clock while it was placed.
  constexpr int kElements = 250;
  std::vector<std::optional<std::int64_t>> keyed;  // on the device's clock
  for (int k = 0; k < kElements; ++k) {
    WaitMs(6);
    const std::int64_t instant = TimelineNs().value_or(0);
    const std::int64_t offset = SidetoneDeviceOffsetNs();
    SidetoneHandle sound = StartSidetone(*image);
    ASSERT_TRUE(sound);
    const bool known =
        platform::MonotonicNs() - instant < 6 * kMs && SidetoneDeviceOffsetNs() == offset;
    keyed.push_back(known ? std::optional(instant - offset) : std::nullopt);
    WaitKeyDownMs(5);
    StopSidetone(std::move(sound));
  }
  WaitMs(200);  // the last tone reaches the device
  SetSidetoneTap(nullptr);
  ASSERT_EQ(onsets.count.load(std::memory_order_acquire), kElements);
  std::vector<double> delays;
  for (int k = 0; k < kElements; ++k)
    if (keyed[k]) delays.push_back(onsets.frames[k] / kRate * 1e9 - *keyed[k]);
  ASSERT_FALSE(delays.empty());
  const auto [least, most] = std::minmax_element(delays.begin(), delays.end());
  EXPECT_LE(*most - *least, 2 / kRate * 1e9) << "from " << *least / 1e6 << " ms to " << *most / 1e6
                                             << " ms over " << delays.size() << " elements";
}

}  // namespace
}  // namespace output
