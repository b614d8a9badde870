// SPDX-License-Identifier: GPL-3.0-or-later
// A real run through the keyer's own sender, measured on the key line.
//
//   run_bench [--no-device]          20 words of PARIS at a 50 ms dot
//   run_bench --memory [--no-device] resident memory after 1000 elements and 100 saves
//   run_bench --counted [--log] [--no-device]
//                                    a counted run of 150 transmissions of "EE" at a 20 ms
//                                    dot without pauses, with or without the log open:
//                                    the gaps across the transmissions' edges, where each
//                                    transmission's log line is queued (log_ab.sh)
//   run_bench --log-call             how long LogEvent holds its caller: 300 calls 5 ms
//                                    apart (as a run's lines come), then 10000 at once
//
// The main window is real (Qt's offscreen platform unless QT_QPA_PLATFORM says
// otherwise), the port a pseudo-terminal whose reader stamps every byte, the
// sound system miniaudio's default engine (a PulseAudio null sink when one
// runs) or, with --no-device, the engine without a device.

#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "morse/morse_table.h"
#include "output/event_log.h"
#include "output/sidetone.h"
#include "paris_run.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"
#include "settings/save_command.h"
#include "settings/settings_file.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::kDotMs;
using bench::WriteRunSettings;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Key-down lengths from the nominal timing of the text, in order.
std::vector<std::int64_t> NominalKeyDowns(const std::u16string& text, std::int64_t& totalMs) {
  std::vector<std::int64_t> downs;
  totalMs = 0;
  for (char16_t c : text) {
    if (c == u' ') {
      totalMs += 7 * kDotMs;
      continue;
    }
    for (const char* e = morse::FindMorseEntry(c)->elements; *e; ++e) {
      downs.push_back(*e == '.' ? kDotMs : 3 * kDotMs);
      totalMs += downs.back() + kDotMs;
    }
    totalMs += 3 * kDotMs;
  }
  return downs;
}

int Timing() {
  const std::u16string text = bench::ParisWords();
  WriteRunSettings(text, platform::DecimalText(kDotMs));
  PtyBoard board;
  app::BuildMainWindow();
  app::keying.portName = platform::FromUtf8(board.slavePath());
  const std::int64_t start = MonotonicNs();
  app::RunTest();
  const std::int64_t end = MonotonicNs();

  std::int64_t nominalMs = 0;
  const std::vector<std::int64_t> downs = NominalKeyDowns(text, nominalMs);
  const std::vector<StampedByte> bytes = board.Bytes();
  if (bytes.size() != 2 * downs.size()) {
    std::printf("byte stream: %zu bytes, expected %zu\n", bytes.size(), 2 * downs.size());
    return 1;
  }
  std::vector<double> errors, absErrors;
  for (std::size_t i = 0; i < downs.size(); ++i) {
    errors.push_back((bytes[2 * i + 1].ns - bytes[2 * i].ns) / 1e6 - downs[i]);
    absErrors.push_back(std::fabs(errors.back()));
  }
  // From the first key-down to the end of the last character gap.
  const double keyedMs = (end - bytes.front().ns) / 1e6;
  std::printf("elements %zu (20 x PARIS, dot %lld ms)\n", downs.size(),
              static_cast<long long>(kDotMs));
  std::printf("key-down error ms: median %+.3f, median |e| %.3f, p99 |e| %.3f, max |e| %.3f\n",
              Percentile(errors, 0.5), Percentile(absErrors, 0.5), Percentile(absErrors, 0.99),
              Percentile(absErrors, 1.0));
  std::printf(
      "first key-down to end of text: %.1f ms, nominal %lld ms, drift %+.3f ms (%+.4f %%)\n",
      keyedMs, static_cast<long long>(nominalMs), keyedMs - nominalMs,
      100.0 * (keyedMs - nominalMs) / nominalMs);
  std::printf("click to end of run: %.1f ms\n", (end - start) / 1e6);
  return 0;
}

// 150 transmissions of two dots: each dot 20 ms down and 20 ms up, 60 ms
// between the characters, so 80 ms from one key-up to the next key-down
// inside a transmission and across its edge alike.
int Counted(bool log) {
  constexpr int kTransmissions = 150;
  constexpr double kUpMs = 80;
  WriteRunSettings(u"EE", u"20");
  PtyBoard board;
  app::BuildMainWindow();
  platform::SetControlText(39, platform::DecimalText(kTransmissions));
  app::keying.portName = platform::FromUtf8(board.slavePath());
  if (log) output::OpenEventLog("run_bench");
  app::RunCounted();
  if (log) output::CloseEventLog();
  const std::vector<StampedByte> bytes =
      board.TextAfter(4 * kTransmissions).size() == 4 * kTransmissions ? board.Bytes()
                                                                       : std::vector<StampedByte>{};
  if (bytes.size() != 4 * kTransmissions) {
    std::printf("byte stream: %zu bytes, expected %d\n", board.Bytes().size(), 4 * kTransmissions);
    return 1;
  }
  std::vector<double> downErrors, insideErrors, edgeErrors;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    downErrors.push_back(std::fabs((bytes[i + 1].ns - bytes[i].ns) / 1e6 - 20));
    if (i + 2 >= bytes.size()) break;
    const double up = std::fabs((bytes[i + 2].ns - bytes[i + 1].ns) / 1e6 - kUpMs);
    // Every second key-down begins a transmission.
    (i % 4 == 2 ? edgeErrors : insideErrors).push_back(up);
  }
  long lines = 0;
  if (log) {
    std::ifstream file("brivano.log");
    for (std::string line; std::getline(file, line);)
      lines += line.find(" Sändning nr ") != std::string::npos;
  }
  auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("%s |error| ms: median %.3f, p99 %.3f, max %.3f (%zu)\n", what, Percentile(v, 0.5),
                Percentile(v, 0.99), Percentile(v, 1.0), v.size());
  };
  std::printf("log: %s%s\n", log ? "open, 'Sändning nr' lines " : "none",
              log ? std::to_string(lines).c_str() : "");
  row("key-down length", downErrors);
  row("key-up to key-down inside a transmission", insideErrors);
  row("key-up to key-down across a transmission's edge", edgeErrors);
  return 0;
}

int LogCall() {
  output::OpenEventLog("run_bench");
  const std::string line = "Sändning nr 123: tidsstyrd";
  auto measure = [&line](int calls, int apartMs) {
    std::vector<double> us;
    for (int i = 0; i < calls; ++i) {
      const std::int64_t before = MonotonicNs();
      output::LogEvent(line);
      us.push_back((MonotonicNs() - before) / 1e3);
      if (apartMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(apartMs));
    }
    std::printf(
        "%5d calls %d ms apart: LogEvent returned after median %.1f us, p99 %.1f, max "
        "%.1f\n",
        calls, apartMs, Percentile(us, 0.5), Percentile(us, 0.99), Percentile(us, 1.0));
  };
  measure(300, 5);
  measure(10000, 0);
  output::CloseEventLog();
  return 0;
}

int Memory() {
  PtyBoard board;
  std::printf("resident at start: %ld KiB\n", ResidentKiB());
  for (int round = 0; round < 10; ++round) {
    WriteRunSettings(std::u16string(100, u'E'), u"1");  // 100 dots a transmission
    app::BuildMainWindow();
    app::keying.portName = platform::FromUtf8(board.slavePath());
    app::RunTest();
    if (round == 0) std::printf("after 100 elements: %ld KiB\n", ResidentKiB());
  }
  std::printf("after 1000 elements: %ld KiB (%zu bytes on the line)\n", ResidentKiB(),
              board.Bytes().size());
  for (int save = 1; save <= 100; ++save) {
    try {
      app::BuildMainWindow();
      settings::SaveSettings();
    } catch (const platform::RebuildRequested&) {
    }
    if (save == 10 || save == 100) std::printf("after %d saves: %ld KiB\n", save, ResidentKiB());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool memory = false;
  bool withoutDevice = false;
  bool counted = false;
  bool log = false;
  bool logCall = false;
  for (int i = 1; i < argc; ++i) {
    memory |= std::strcmp(argv[i], "--memory") == 0;
    counted |= std::strcmp(argv[i], "--counted") == 0;
    log |= std::strcmp(argv[i], "--log") == 0;
    logCall |= std::strcmp(argv[i], "--log-call") == 0;
    withoutDevice |= std::strcmp(argv[i], "--no-device") == 0;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  platform::StartWindowSystem();
  platform::LoadFonts();
  if (withoutDevice) output::UseSoundSystemWithoutDevice();
  std::printf("sound system: %s\n",
              output::EnsureSoundSystem()
                  ? (withoutDevice ? "engine without a device" : "default engine")
                  : "did not start");
  test::TempDir dir;
  std::filesystem::current_path(dir.Path());
  const int result = logCall ? LogCall() : memory ? Memory() : counted ? Counted(log) : Timing();
  output::ShutdownSoundSystem();
  platform::StopWindowSystem();
  return result;
}
