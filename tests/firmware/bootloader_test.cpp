// SPDX-License-Identifier: GPL-3.0-or-later
// The companion program behind the Uno's real bootloaders, in simulated time:
// the keyer opens the port (DTR resets the board into its bootloader) and
// keys "PARIS" at a 50 ms dot, or sends nothing. What reaches pin 2, and
// when the sketch starts, decide how long the keyer must wait after the open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/uno_sim.h"

namespace {

constexpr double kOpenMs = 1000;  // the board has been powered this long
// A byte is in the sketch's hands at the middle of its stop bit (9600 baud,
// 8 samples a bit); pin 2 follows within kReactMs.
constexpr double kByteMs = (9 * 8 + 5) * 208 / 16e3;
constexpr double kReactMs = 1.5;

enum class Boot { kNone, kOptiboot, kAtmegaBoot };

const char* BootHex(Boot boot) {
  switch (boot) {
    case Boot::kOptiboot:
      return BRIVANO_OPTIBOOT_HEX;
    case Boot::kAtmegaBoot:
      return BRIVANO_ATMEGABOOT_HEX;
    case Boot::kNone:
      break;
  }
  return nullptr;
}

struct SimCloser {
  void operator()(UnoSim* sim) const { uno_sim_close(sim); }
};
using SimPtr = std::unique_ptr<UnoSim, SimCloser>;

double Ms(uint64_t cycle) {
  return uno_sim_cycles_to_ms(cycle) - kOpenMs;
}

// A board powered kOpenMs before the keyer opens its port, reset by the open.
SimPtr OpenedBoard(Boot boot, double watchdog_hz = 0) {
  const UnoSimBoard board{BRIVANO_FIRMWARE_HEX, BootHex(boot), watchdog_hz};
  SimPtr sim(uno_sim_open_board(&board));
  if (sim) {
    EXPECT_EQ(uno_sim_run_until(sim.get(), uno_sim_ms_to_cycles(kOpenMs)), 0);
    uno_sim_reset(sim.get());
  }
  return sim;
}

struct Byte {
  double ms;  // after the open
  uint8_t value;
};

// The keyer's bytes for an optional carrier (CARRIER_MS, then PAUSE_MS) and
// "PARIS" at a 50 ms dot, the first byte START_MS after the open, spaced as
// the keyer sends them: 200 ms from a character's last key-up to the next
// character.
std::vector<Byte> Keying(double start_ms, double carrier_ms = 0, double pause_ms = 0) {
  std::vector<Byte> bytes;
  double t = start_ms;
  if (carrier_ms > 0) {
    bytes.push_back({t, '1'});
    bytes.push_back({t += carrier_ms, '0'});
    t += pause_ms;
  }
  for (char c : std::string(".--. .- .-. .. ...")) {
    if (c == ' ') {
      t += 150;
      continue;
    }
    bytes.push_back({t, '1'});
    bytes.push_back({t += c == '.' ? 50 : 150, '0'});
    t += 50;
  }
  return bytes;
}

// Sends BYTES at their times and runs until 100 ms after the last.
void Play(UnoSim* sim, const std::vector<Byte>& bytes, double until_ms = 0) {
  for (const Byte& byte : bytes) {
    ASSERT_EQ(uno_sim_run_until(sim, uno_sim_ms_to_cycles(kOpenMs + byte.ms)), 0);
    uno_sim_send(sim, byte.value);
  }
  const double end = bytes.empty() ? until_ms : bytes.back().ms + 100;
  ASSERT_EQ(uno_sim_run_until(sim, uno_sim_ms_to_cycles(kOpenMs + end)), 0);
}

// The watchdog resets after the open, in ms.
std::vector<double> WatchdogResets(const UnoSim* sim) {
  const UnoReset* resets;
  std::vector<double> out;
  for (size_t i = 0, n = uno_sim_resets(sim, &resets); i < n; i++)
    if (resets[i].cause == UNO_RESET_WATCHDOG) out.push_back(Ms(resets[i].cycle));
  return out;
}

// Checks that pin 2 follows exactly the bytes from FIRST on, one change per
// byte, each a byte time plus at most kReactMs after it, and never moves
// before.
void ExpectKeyedFrom(const UnoSim* sim, const std::vector<Byte>& bytes, size_t first) {
  const UnoKeyEdge* edges;
  const size_t count = uno_sim_edges(sim, &edges);
  std::vector<UnoKeyEdge> after_open;
  for (size_t i = 0; i < count; i++)
    if (Ms(edges[i].cycle) > 0) after_open.push_back(edges[i]);
  ASSERT_EQ(after_open.size(), bytes.size() - first) << "pin changes after the open";
  for (size_t i = first; i < bytes.size(); i++) {
    SCOPED_TRACE(testing::Message() << "byte " << i << " at " << bytes[i].ms << " ms");
    const UnoKeyEdge& edge = after_open[i - first];
    EXPECT_EQ(edge.closed, bytes[i].value == '1' ? 1 : 0);
    EXPECT_GE(Ms(edge.cycle) - bytes[i].ms, kByteMs);
    EXPECT_LE(Ms(edge.cycle) - bytes[i].ms, kByteMs + kReactMs);
  }
}

TEST(Bootloader, ReceiverDecodesTheKeyersFramesAtItsOwnRate) {
  // A 9600-baud byte seen by a receiver set to another rate; "!" marks a
  // framing error (the stop bit sampled low).
  struct Case {
    Boot boot;
    uint8_t sent;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {Boot::kOptiboot, '1', {"00!", "00!", "00!"}},   // 115200 baud (117647)
      {Boot::kOptiboot, '0', {"00!", "00!"}},          //
      {Boot::kAtmegaBoot, '1', {"e0", "00!", "00!"}},  // 57600 baud (58824)
      {Boot::kAtmegaBoot, '0', {"00!", "00!"}},        //
      {Boot::kNone, '1', {"31"}},                      // the sketch's 9600
      {Boot::kNone, '0', {"30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "boot " << static_cast<int>(c.boot) << " byte " << c.sent);
    SimPtr sim = OpenedBoard(c.boot);
    ASSERT_TRUE(sim);
    Play(sim.get(), {{100, c.sent}}, 0);  // the bootloaders listen by then
    const UnoRxFrame* frames;
    std::vector<std::string> got;
    for (size_t i = 0, n = uno_sim_frames(sim.get(), &frames); i < n; i++) {
      char text[8];
      snprintf(text, sizeof text, "%02x%s", frames[i].byte,
               frames[i].flags & UNO_RX_FRAMING_ERROR ? "!" : "");
      got.push_back(text);
    }
    EXPECT_EQ(got, c.frames);
  }
}

TEST(Bootloader, TheFirstRunAfterTheOpenLosesWhatArrivesBeforeTheSketch) {
  // Times in ms after the open. The sketch starts when the bootloader gives
  // up: optiboot on the framing errors (its 16 ms watchdog), ATmegaBOOT at
  // the fifth character it does not know, or after its time-outs when
  // nothing arrives.
  struct Case {
    const char* name;
    Boot boot;
    std::vector<Byte> bytes;
    double sketch_ms;
    std::vector<double> watchdog_ms;
    size_t first_keyed;  // the first byte that reaches pin 2
  };
  const std::vector<Byte> paris = Keying(0);
  const Case cases[] = {
      // optiboot: all of P lost, A's first element is the first key-down.
      {"optiboot, PARIS from the open", Boot::kOptiboot, paris, 521.4, {456.4}, 8},
      // ATmegaBOOT: P's first three elements lost.
      {"ATmegaBOOT, PARIS from the open", Boot::kAtmegaBoot, paris, 300.4, {}, 6},
      // The DTR reset alone: the start-up time-out takes P's first element.
      {"no bootloader, PARIS from the open", Boot::kNone, paris, 66.0, {}, 2},
      // The carrier is lost, PARIS is whole.
      {"optiboot, carrier", Boot::kOptiboot, Keying(0, 1500, 2000), 1529.4, {1464.4}, 2},
      {"ATmegaBOOT, carrier", Boot::kAtmegaBoot, Keying(0, 1500, 2000), 1391.1, {}, 2},
      // A byte while optiboot waits: its framing errors do not restart the
      // watchdog, so the 16 ms time-out counts from the LED's last restart.
      {"optiboot, one byte late", Boot::kOptiboot, {{1008, '1'}}, 1081.4, {1016.4}, 1},
      // Nothing sent: how long the keyer must wait before its first byte.
      {"optiboot, nothing", Boot::kOptiboot, {}, 1529.4, {1464.4}, 0},
      {"ATmegaBOOT, nothing", Boot::kAtmegaBoot, {}, 1391.1, {}, 0},
      {"no bootloader, nothing", Boot::kNone, {}, 66.0, {}, 0},
      // Two seconds after the open every board listens: all of it arrives.
      {"optiboot, PARIS 2 s after the open", Boot::kOptiboot, Keying(2000), 1529.4, {1464.4}, 0},
      {"ATmegaBOOT, PARIS 2 s after the open", Boot::kAtmegaBoot, Keying(2000), 1391.1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimPtr sim = OpenedBoard(c.boot);
    ASSERT_TRUE(sim);
    Play(sim.get(), c.bytes, 2500);
    EXPECT_NEAR(Ms(uno_sim_sketch_started(sim.get())), c.sketch_ms, 0.1);
    const std::vector<double> resets = WatchdogResets(sim.get());
    ASSERT_EQ(resets.size(), c.watchdog_ms.size());
    for (size_t i = 0; i < resets.size(); i++) EXPECT_NEAR(resets[i], c.watchdog_ms[i], 0.1);
    ExpectKeyedFrom(sim.get(), c.bytes, c.first_keyed);
  }
}

TEST(Bootloader, WatchdogOscillatorShiftsTheStartButNotWhatIsLost) {
  // The watchdog oscillator (about 128 kHz) times the start-up time-out and
  // the watchdog; over 93 to 145 kHz optiboot still gives up on the framing
  // errors in time for A, and a keyer that waits 2 s after the open still
  // loses nothing: the slowest start, with nothing sent, is under 2 s.
  for (double hz : {93e3, 145e3}) {
    SCOPED_TRACE(testing::Message() << hz << " Hz");
    SimPtr keyed = OpenedBoard(Boot::kOptiboot, hz);
    ASSERT_TRUE(keyed);
    Play(keyed.get(), Keying(0));
    ExpectKeyedFrom(keyed.get(), Keying(0), 8);
    for (Boot boot : {Boot::kOptiboot, Boot::kAtmegaBoot}) {
      SimPtr late = OpenedBoard(boot, hz);
      ASSERT_TRUE(late);
      Play(late.get(), Keying(2000));
      EXPECT_LT(Ms(uno_sim_sketch_started(late.get())), 2000);
      ExpectKeyedFrom(late.get(), Keying(2000), 0);
    }
  }
}

}  // namespace
