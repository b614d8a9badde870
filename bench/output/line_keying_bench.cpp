// SPDX-License-Identifier: GPL-3.0-or-later
// Key edges on a modem line beside the board's bytes: PARIS keyed as the
// keyer keys it, in board mode (each byte timestamped by the pseudo-
// terminal's reader) and on DTR (each change timestamped by the modem-line
// stand-in, tests/support/modem_lines.c, inside the ioctl), interleaved
// round by round at 50 and 20 ms dots. An edge's error is its time since the
// edge before it less the schedule's: a key-down's length, a gap's length.
// (Measured from the run's first edge instead, one stall of this busy
// machine would move every later edge; the keyer never catches up a stall
// of more than 100 ms, by design.)
//
//   LD_PRELOAD=build/tests/support/libbrivano_modem_lines.so
//       build/bench/output/line_keying_bench [ROUNDS]    (one command line)
//
// It also times the open's own pulse: from the open's return (the stand-in
// raises both lines there, as Linux does unless the speed is B0) to the
// keyer's first call, which drops them, for the line-keyed open and for
// start-up's probe, 200 opens each. That is the keyer's own share; the
// kernel's raise inside open(2) and a USB adapter's latency come on top.

#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"
#include "platform/text.h"
#include "support/pty_board.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kWord[] = {".--.", ".-", ".-.", "..", "..."};  // P A R I S
constexpr int kWords = 4;                                        // 56 elements a run

// The scheduled edges (ms from the first key-down): down, up, down, up...
std::vector<double> KeyOnce(const std::u16string& port, std::int64_t dotMs) {
  std::vector<double> schedule;
  double at = 0;
  for (int w = 0; w < kWords; ++w) {
    for (const char* character : kWord) {
      for (const char* e = character; *e != 0; ++e) {
        const std::int64_t downMs = *e == '.' ? dotMs : 3 * dotMs;
        const std::optional<output::ToneImage> image = output::MakeToneImage(48000, 800);
        if (!image) return {};
        if (output::SidetoneHandle sound = output::StartSidetone(*image)) {
          output::SendKeyCode(port, output::kKeyDownCode);
          output::WaitKeyDownMs(downMs);
          output::StopSidetone(std::move(sound));
          output::SendKeyCode(port, output::kKeyUpCode);
        }
        schedule.push_back(at);
        schedule.push_back(at + downMs);
        at += downMs + dotMs;
        output::WaitMs(dotMs);
      }
      output::WaitMs(2 * dotMs);
      at += 2 * dotMs;
    }
    output::WaitMs(4 * dotMs);
    at += 4 * dotMs;
  }
  output::DropKeyingPort();
  return schedule;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// |error| of each edge against the schedule, each from the edge before it.
void AddErrors(const std::vector<std::int64_t>& edgesNs, const std::vector<double>& schedule,
               std::vector<double>& errors) {
  if (edgesNs.size() != schedule.size()) {
    std::printf("  edges %zu, expected %zu: run left out\n", edgesNs.size(), schedule.size());
    return;
  }
  for (std::size_t i = 1; i < edgesNs.size(); ++i)
    errors.push_back(
        std::fabs((edgesNs[i] - edgesNs[i - 1]) / 1e6 - (schedule[i] - schedule[i - 1])));
}

std::vector<std::int64_t> LineEdges(const std::string& log) {
  std::vector<std::int64_t> edges;
  std::ifstream in(log);
  std::string line;
  int last = -1;
  bool opened = false;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long long ns = 0;
    int pid = 0, dtr = 0, rts = 0;
    std::string what;
    f >> ns >> pid >> what >> dtr >> rts;
    if (what != "line") continue;
    if (!opened) {  // the drop after the open
      opened = true;
      last = dtr;
      continue;
    }
    if (dtr != last) edges.push_back(ns);
    last = dtr;
  }
  return edges;
}

// Open to first drop, in microseconds, for each open logged.
std::vector<double> OpenPulses(const std::string& log) {
  std::vector<double> pulses;
  std::ifstream in(log);
  std::string line;
  long long openNs = -1;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    long long ns = 0;
    int pid = 0, dtr = 0, rts = 0;
    std::string what;
    f >> ns >> pid >> what >> dtr >> rts;
    if (what == "open" && dtr + rts > 0) openNs = ns;
    if (what == "line" && dtr + rts == 0 && openNs >= 0) {
      pulses.push_back((ns - openNs) / 1e3);
      openNs = -1;
    }
  }
  return pulses;
}

void TimeOpenPulses(const std::string& dir) {
  PtyBoard board;
  const std::string log = dir + "/pulses.log";
  setenv("BRIVANO_MODEM_DEVICE", board.slavePath().c_str(), 1);
  setenv("BRIVANO_MODEM_LOG", log.c_str(), 1);
  const std::u16string path = platform::FromUtf8(board.slavePath());
  for (const bool probe : {false, true}) {
    std::remove(log.c_str());
    for (int i = 0; i < 200; ++i) {
      // As a new adapter: its speed is not B0, so the open raises the lines.
      { std::ofstream(log, std::ios::app) << "0 0 close 0 0 0\n"; }
      if (probe) {
        output::ProbeKeyingPort(path);
      } else {
        output::PrepareKeyingPort(path + u":DTR");
        output::DropKeyingPort();
      }
    }
    const std::vector<double> pulses = OpenPulses(log);
    std::printf("%s: open to first drop (us): median %.1f, p95 %.1f, max %.1f, opens %zu\n",
                probe ? "start-up's probe" : "line-keyed open ", Percentile(pulses, 0.5),
                Percentile(pulses, 0.95), Percentile(pulses, 1.0), pulses.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (!std::getenv("LD_PRELOAD")) {
    std::printf("run with the modem-line stand-in in LD_PRELOAD\n");
    return 1;
  }
  output::UseSoundSystemWithoutDevice();
  output::SetBoardStartMs(0);  // a pseudo-terminal listens at once
  if (!output::EnsureSoundSystem()) return 1;
  test::TempDir dir;
  TimeOpenPulses(dir.Path());
  std::map<std::string, std::vector<double>> errors;  // "mode dot" -> |error| ms
  for (int round = 0; round < rounds; ++round) {
    for (std::int64_t dotMs : {50, 20}) {
      for (const bool onLine : {round % 2 == 0, round % 2 != 0}) {  // alternating first
        PtyBoard board;
        const std::string log = dir.Path() + "/lines.log";
        std::remove(log.c_str());
        setenv("BRIVANO_MODEM_DEVICE", board.slavePath().c_str(), 1);
        setenv("BRIVANO_MODEM_LOG", log.c_str(), 1);
        const std::u16string port = platform::FromUtf8(board.slavePath() + (onLine ? ":DTR" : ""));
        const std::vector<double> schedule = KeyOnce(port, dotMs);
        std::vector<std::int64_t> edges;
        if (onLine) {
          edges = LineEdges(log);
        } else {
          board.TextAfter(schedule.size());
          for (const StampedByte& b : board.Bytes()) edges.push_back(b.ns);
        }
        const std::string key =
            std::string(onLine ? "DTR  " : "board") + " " + std::to_string(dotMs) + " ms";
        AddErrors(edges, schedule, errors[key]);
      }
    }
  }
  std::printf("key-edge |error| against the schedule, %d rounds of %d x PARIS, interleaved\n",
              rounds, kWords);
  std::printf("%-14s %8s %8s %8s %6s\n", "mode, dot", "median", "p95", "max", "edges");
  for (const auto& [key, e] : errors)
    std::printf("%-14s %8.3f %8.3f %8.3f %6zu\n", key.c_str(), Percentile(e, 0.5),
                Percentile(e, 0.95), Percentile(e, 1.0), e.size());
  output::ShutdownSoundSystem();
  return 0;
}
