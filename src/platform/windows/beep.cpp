// SPDX-License-Identifier: GPL-3.0-or-later
// The system beep on Windows: kernel32's Beep, loaded by name at each use.
// Beep blocks for its length, so the tones sound one after the other on a
// thread of their own and StartBeeps returns at once, as on Linux.

#include "platform/beep.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using BeepFunction = BOOL(WINAPI*)(DWORD, DWORD);

struct BeepQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Beep> tones;
};

BeepQueue& Queue() {
  static BeepQueue* queue = [] {
    auto* q = new BeepQueue;  // lives as long as its thread: to the end of the process
    std::thread([q] {
      for (;;) {
        Beep tone;
        {
          std::unique_lock lock(q->mutex);
          q->wake.wait(lock, [q] { return !q->tones.empty(); });
          tone = q->tones.front();
          q->tones.pop_front();
        }
        if (HMODULE kernel = LoadLibraryW(L"kernel32.dll")) {
          if (auto beep = reinterpret_cast<BeepFunction>(
                  reinterpret_cast<void*>(GetProcAddress(kernel, "Beep"))))
            beep(static_cast<DWORD>(tone.hz), static_cast<DWORD>(tone.ms));
          FreeLibrary(kernel);
        }
      }
    }).detach();
    return q;
  }();
  return *queue;
}

}  // namespace

int StartBeeps(std::initializer_list<Beep> tones) {
  std::deque<Beep> kept;
  int totalMs = 0;
  for (const Beep& tone : tones) {
    if (tone.hz <= 0 || tone.ms <= 0) continue;
    kept.push_back(tone);
    totalMs += tone.ms;
  }
  BeepQueue& queue = Queue();
  {
    std::lock_guard lock(queue.mutex);
    queue.tones = std::move(kept);  // tones of an earlier call not yet begun give way
  }
  queue.wake.notify_one();
  return totalMs;
}

// Windows makes the tones itself; the program feeds no samples.
std::vector<float> BeepSamples(std::initializer_list<Beep>) {
  return {};
}

// Beep holds no device between the tones.
void RestBeeps() {}

void QuietAudioLibraries() {}

}  // namespace platform
