// SPDX-License-Identifier: GPL-3.0-or-later
// The companion program's .hex on a simulated Uno (ATmega328P at 16 MHz):
// bytes enter its UART at 9600 baud, pin 2 is the key. Every time here is
// simulated time, so the bounds on how soon the pin follows a byte are exact.
#include <gtest/gtest.h>

#include <memory>

#include "firmware/uno_sim.h"

namespace {

// A byte at the Uno's 9600 baud setting (16 MHz / 8 / 208 = 9615 baud, 8
// samples a bit with U2X0): the receiver has it once it sampled the middle of
// the stop bit, samples 4 to 6 of the tenth bit after the start's first sample.
constexpr double kByteMs = (9 * 8 + 5) * 208 / 16e3;
constexpr double kReactMs = 1.5;  // byte in the program's hands -> pin changed

struct SimCloser {
  void operator()(UnoSim* sim) const { uno_sim_close(sim); }
};

class Board {
 public:
  explicit Board(const char* hex) : sim_(uno_sim_open(hex)) {}
  bool ok() const { return sim_ != nullptr; }
  double NowMs() const { return uno_sim_cycles_to_ms(uno_sim_cycle(sim_.get())); }
  void RunUntilMs(double ms) {
    ASSERT_EQ(uno_sim_run_until(sim_.get(), uno_sim_ms_to_cycles(ms)), 0);
  }
  void RunForMs(double ms) { RunUntilMs(NowMs() + ms); }
  void Send(int byte) { uno_sim_send(sim_.get(), static_cast<uint8_t>(byte)); }
  void Reset() { uno_sim_reset(sim_.get()); }
  bool Closed() const { return uno_sim_key_closed(sim_.get()) != 0; }
  size_t EdgeCount() const { return uno_sim_edges(sim_.get(), &edges_); }
  UnoKeyEdge Edge(size_t i) const {
    EdgeCount();
    return edges_[i];
  }
  double EdgeMs(size_t i) const { return uno_sim_cycles_to_ms(Edge(i).cycle); }

 private:
  std::unique_ptr<UnoSim, SimCloser> sim_;
  mutable const UnoKeyEdge* edges_ = nullptr;
};

// Sends BYTE now and checks that the key ends CLOSED: through exactly one
// edge, a byte time plus at most kReactMs later, when it changes, through
// none when it does not.
void SendAndExpect(Board& board, int byte, bool closed) {
  SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
  const bool before = board.Closed();
  const size_t edges = board.EdgeCount();
  const double sent = board.NowMs();
  board.Send(byte);
  board.RunForMs(20);
  EXPECT_EQ(board.Closed(), closed);
  if (closed == before) {
    EXPECT_EQ(board.EdgeCount(), edges);
    return;
  }
  ASSERT_EQ(board.EdgeCount(), edges + 1);
  EXPECT_EQ(board.Edge(edges).closed, closed ? 1 : 0);
  const double lag = board.EdgeMs(edges) - sent;
  EXPECT_GE(lag, kByteMs);
  EXPECT_LE(lag, kByteMs + kReactMs);
}

TEST(Firmware, KeyOpenAtPowerUpThenFollowsOnlyOneAndZero) {
  Board board(BRIVANO_FIRMWARE_HEX);
  ASSERT_TRUE(board.ok());
  board.RunUntilMs(50);
  EXPECT_FALSE(board.Closed());
  EXPECT_EQ(board.EdgeCount(), 0u) << "pin 2 went high during power-up";

  struct Step {
    int byte;
    bool closed;
  };
  // Foreign bytes in both states, repeats, the codes' neighbours and look-alikes.
  const Step steps[] = {
      {'x', false}, {'0', false},  {'2', false}, {'1', true},  {'1', true},  {0x00, true},
      {0xFF, true}, {'l', true},   {'I', true},  {'\r', true}, {'\n', true}, {0x31 | 0x80, true},
      {'0', false}, {0xB0, false}, {'/', false}, {'1', true},  {'0', false}, {'0', false}};
  for (const Step& step : steps) SendAndExpect(board, step.byte, step.closed);
}

TEST(Firmware, ResetOpensTheKeyAndTheProgramStartsAgain) {
  Board board(BRIVANO_FIRMWARE_HEX);
  ASSERT_TRUE(board.ok());
  board.RunUntilMs(50);
  SendAndExpect(board, '1', true);
  board.Reset();  // what opening the USB port does to a real Uno
  EXPECT_FALSE(board.Closed());
  const size_t edges = board.EdgeCount();
  board.RunForMs(500);
  EXPECT_FALSE(board.Closed());
  EXPECT_EQ(board.EdgeCount(), edges) << "the key closed after a reset without a byte";
  SendAndExpect(board, '1', true);
  SendAndExpect(board, '0', false);
}

TEST(Firmware, GuardOpensTheKeyAfterTwoMinutes) {
  // The real build's default limit, 120 s of simulated time (about 20 s of
  // processor time): held until then, open right after it.
  Board board(BRIVANO_FIRMWARE_HEX);
  ASSERT_TRUE(board.ok());
  board.RunUntilMs(50);
  SendAndExpect(board, '1', true);
  board.RunUntilMs(board.EdgeMs(0) + 120000 - 10);
  EXPECT_TRUE(board.Closed());
  board.RunUntilMs(board.EdgeMs(0) + 120000 + 10);
  EXPECT_FALSE(board.Closed());
  ASSERT_EQ(board.EdgeCount(), 2u);
  EXPECT_NEAR(board.EdgeMs(1) - board.EdgeMs(0), 120000, 3);
}

// A build whose limit is BRIVANO_SHORT_GUARD_MS instead of 120 s.
class ShortGuard : public testing::Test {
 protected:
  static constexpr double kLimitMs = BRIVANO_SHORT_GUARD_MS;
  void SetUp() override {
    ASSERT_TRUE(board_.ok());
    board_.RunUntilMs(50);
  }
  // Expects the key to open by itself kLimitMs after edge CLOSE_EDGE (millis()
  // runs up to 2 ms off the cycle count: a few ms of slack).
  void ExpectGuardOpens(size_t close_edge) {
    board_.RunUntilMs(board_.EdgeMs(close_edge) + kLimitMs + 10);
    EXPECT_FALSE(board_.Closed());
    ASSERT_EQ(board_.EdgeCount(), close_edge + 2);
    const double held = board_.EdgeMs(close_edge + 1) - board_.EdgeMs(close_edge);
    EXPECT_GE(held, kLimitMs - 2);
    EXPECT_LE(held, kLimitMs + 3);
  }
  Board board_{BRIVANO_SHORT_GUARD_HEX};
};

TEST_F(ShortGuard, OpensAStuckKeyAndKeepsItOpenUntilAZero) {
  SendAndExpect(board_, '1', true);
  ExpectGuardOpens(0);
  // A sender stuck repeating "1" cannot close it again ...
  SendAndExpect(board_, '1', false);
  board_.RunForMs(100);
  SendAndExpect(board_, '1', false);
  // ... but the next "0" re-arms the board and keying goes on as before.
  SendAndExpect(board_, '0', false);
  SendAndExpect(board_, '1', true);
  SendAndExpect(board_, '0', false);
}

TEST_F(ShortGuard, CountsFromTheKeyDownThatClosedTheKey) {
  // Elements shorter than the limit, together longer than it: never cut.
  for (int i = 0; i < 3; ++i) {
    SendAndExpect(board_, '1', true);
    board_.RunForMs(kLimitMs * 0.6);
    EXPECT_TRUE(board_.Closed());
    SendAndExpect(board_, '0', false);
  }
  // A repeated "1" while closed does not extend the time.
  const size_t close_edge = board_.EdgeCount();
  SendAndExpect(board_, '1', true);
  board_.RunForMs(kLimitMs / 2);
  SendAndExpect(board_, '1', true);
  ExpectGuardOpens(close_edge);
}

}  // namespace
