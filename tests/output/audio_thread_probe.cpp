// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone as the keyer starts it, for realtime_kit.sh: plays a tone on
// miniaudio's null device with the log open, says which kernel thread plays
// it, and holds the tone until its input ends, while the script looks at that
// thread from outside. With "app", a Qt application runs on the thread that
// starts the sound, as in the window program; without, none does, as in a
// test program.
//   audio_thread_probe LOG [app]
// Prints "PID TID" once the tone sounds; exits 0 once the tone has played,
// 1 on a wrong call, 2 when no tone played.

#include "output/event_log.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace {

std::atomic<long> audioThread{0};
std::atomic<long> soundingFrames{0};

void NoteFrames(std::uint64_t, const float* frames, std::uint32_t count, std::uint32_t channels) {
  audioThread.store(::gettid(), std::memory_order_relaxed);
  long sounding = 0;
  for (std::uint32_t i = 0; i < count; ++i) sounding += frames[std::size_t{i} * channels] != 0.0f;
  soundingFrames.fetch_add(sounding, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace output;
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "app")) return 1;
  std::unique_ptr<QCoreApplication> app;
  if (argc == 3) app = std::make_unique<QCoreApplication>(argc, argv);
  SetEventLogPath(argv[1]);
  OpenEventLog("brivano");
  UseNullSoundDevice();
  SetSidetoneTap(NoteFrames);
  const std::optional<ToneImage> image = MakeToneImage(48000, 700);
  if (!image || !EnsureSoundSystem()) return 2;
  SidetoneHandle tone = StartSidetone(*image);
  for (int i = 0; i < 200 && soundingFrames.load() == 0; ++i) WaitMs(10);
  if (soundingFrames.load() == 0) return 2;
  std::printf("%d %ld\n", static_cast<int>(::getpid()), audioThread.load());
  std::fflush(stdout);
  // The tone keeps sounding until the script has looked.
  while (std::getchar() != EOF) {
  }
  StopSidetone(std::move(tone));
  SetSidetoneTap(nullptr);
  CloseEventLog();
  return 0;
}
