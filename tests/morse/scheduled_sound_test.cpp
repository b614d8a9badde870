// SPDX-License-Identifier: GPL-3.0-or-later
// The sidetone's device around the runs, on miniaudio's null device (a real
// audio thread) with the waits' clock and the wall clock in the test's hand:
// it rests while the scheduled run waits for its minute, runs again from a
// few seconds before it, and stays through every transmission and pause. A
// process of its own, since the engine starts once per process.

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "output/sidetone.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/keyer_fixture.h"

#include <string>
#include <vector>

namespace {

using app::keying;
using test::U;
using test::Utf8;

constexpr std::int64_t kSecond = 1'000'000'000;

// What the keyer was doing at one of its sleeps.
struct Moment {
  std::string wall;  // hh:mm:ss
  bool deviceRunning;
  std::u16string status;  // label 9
};

class ScheduledSoundTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() { output::UseNullSoundDevice(); }

  void SetUp() override {
    KeyerTest::SetUp();
    platform::EscapeReleased();
    // The wall clock runs on the waits' clock from 11:58:00.
    platform::SetLocalClock(
        [this] { return platform::SecondsLater(kStart, static_cast<int>(now_ / kSecond)); });
    output::SetWaitClock(
        [this] { return now_; },
        [this](std::int64_t until) {
          moments.push_back({Utf8(platform::FormatTime(platform::LocalNow())),
                             output::SoundDeviceRunning(), platform::ControlText(9)});
          now_ = until;
        });
  }
  void TearDown() override {
    output::SetWaitClock({}, {});
    KeyerTest::TearDown();
  }

  void Build(std::vector<std::pair<const char*, std::string>> changes) {
    std::vector<std::pair<const char*, std::string>> quick{
        {"ZB002", "2"}, {"ZB004", "0"}, {"ZB007", "0"}, {"ZB006", "1"}, {"ZB003", "E"}};
    quick.insert(quick.end(), changes.begin(), changes.end());
    WriteFile("morlinde.cnf", SettingsBytes(quick));
    app::BuildMainWindow();
    keying.portName = U(port.slavePath());
  }

  // The device's state at each change, from the first moment on, with the
  // wall time it was first seen in.
  std::vector<std::pair<std::string, bool>> Changes() const {
    std::vector<std::pair<std::string, bool>> changes;
    for (const Moment& m : moments)
      if (changes.empty() || changes.back().second != m.deviceRunning)
        changes.emplace_back(m.wall, m.deviceRunning);
    return changes;
  }

  static constexpr platform::LocalTime kStart{2027, 1, 1, 11, 58, 0};
  std::int64_t now_ = 0;
  std::vector<Moment> moments;
  PtyBoard port;
};

TEST_F(ScheduledSoundTest, TheDeviceRestsInTheWaitAndRunsFromJustBeforeTheMinuteToTheEnd) {
  // An earlier run left the device running. Three transmissions, at 12:00:00,
  // about 12:00:40 and 12:01:20, with pauses far longer than the rest.
  ASSERT_TRUE(output::EnsureSoundSystem());
  Build({{"ZB005", "40000"}, {"ZB009", "2027-01-01 12:00"}, {"ZB010", "2027-01-01 12:01"}});
  app::RunScheduled();
  EXPECT_EQ(app::runCounterText, u" 3");

  // Let go five seconds after the last sound (the start beep, which ended at
  // 11:58:00.5; the waits look at 11:58:05.5), started again three seconds
  // before the minute, and never let go after.
  const std::vector<std::pair<std::string, bool>> expected{
      {"11:58:00", true}, {"11:58:05", false}, {"11:59:57", true}};
  EXPECT_EQ(Changes(), expected);
  // The first element goes out on the minute.
  std::string firstKeyed;
  for (const Moment& m : moments)
    if (m.status.starts_with(u"Meddelande")) {
      firstKeyed = m.wall;
      break;
    }
  EXPECT_EQ(firstKeyed, "12:00:00");
  // Each wait of the start minute's is a second long: one look a second.
  int waits = 0;
  for (const Moment& m : moments) waits += m.status == u"Inväntar starttid" ? 1 : 0;
  EXPECT_EQ(waits, 120);
  app::runCounterText.clear();
}

TEST_F(ScheduledSoundTest, OnTheGridTheDeviceRunsFromJustBeforeEachSlot) {
  // Slots a minute apart at second 30: the device rests in the long waits
  // and runs from three seconds before each slot that is sent.
  constexpr std::int64_t k1158Utc = 1'798'804'680;  // 2027-01-01 11:58:00 UTC
  platform::SetUtcClock([this] { return k1158Utc * kSecond + now_; });
  ASSERT_TRUE(output::EnsureSoundSystem());
  Build({{"ZB005", "0"}, {"ZB009", "2027-01-01 12:00"}, {"ZB010", "2027-01-01 12:02"}});
  app::startupRunSlots = morse::SlotSchedule{{60, 30}, false};
  app::RunScheduled();
  platform::SetUtcClock({});
  EXPECT_EQ(app::runCounterText, u" 2");
  std::vector<std::string> keyed;
  for (const Moment& m : moments)
    if (m.status.starts_with(u"Meddelande") && (keyed.empty() || keyed.back() != m.wall)) {
      keyed.push_back(m.wall);
      EXPECT_TRUE(m.deviceRunning) << m.wall;
    }
  EXPECT_EQ(keyed, (std::vector<std::string>{"12:00:30", "12:01:30"}));
  const std::vector<std::pair<std::string, bool>> expected{{"11:58:00", true},
                                                           {"11:58:05", false},
                                                           {"12:00:27", true},
                                                           {"12:00:35", false},
                                                           {"12:01:27", true}};
  EXPECT_EQ(Changes(), expected);
  app::runCounterText.clear();
}

TEST_F(ScheduledSoundTest, ATestRunStartsTheRestingDeviceBeforeItsFirstElement) {
  ASSERT_TRUE(output::EnsureSoundSystem());
  now_ += output::kSoundRestNs;
  output::RestSoundWhenIdle();
  ASSERT_FALSE(output::SoundDeviceRunning());
  Build({{"ZB005", "0"}});
  app::RunTest();
  bool keyedAtRest = false;
  int keyed = 0;
  for (const Moment& m : moments) {
    if (!m.status.starts_with(u"Meddelande")) continue;
    ++keyed;
    keyedAtRest = keyedAtRest || !m.deviceRunning;
  }
  EXPECT_GT(keyed, 0);
  EXPECT_FALSE(keyedAtRest);
}

}  // namespace
