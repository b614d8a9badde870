// SPDX-License-Identifier: GPL-3.0-or-later
// The command lines of the window program and the beacon.
#include "app/main_window.h"
#include "app/run_option.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace app {
namespace {

using Args = std::vector<std::string>;

struct Case {
  Args args;
  std::optional<RunKind> run;  // for the beacon: none means its default
  bool error;
};

const std::vector<Case> kCases = {
    {{}, std::nullopt, false},
    {{"--run", "test"}, RunKind::kTest, false},
    {{"--run", "counted"}, RunKind::kCounted, false},
    {{"--run", "scheduled"}, RunKind::kScheduled, false},
    {{"--run=counted"}, RunKind::kCounted, false},
    {{"--run"}, std::nullopt, true},  // no value
    {{"--run", "Scheduled"}, std::nullopt, true},
    {{"--run", ""}, std::nullopt, true},
    {{"--run="}, std::nullopt, true},
    {{"--run", "test", "--run", "counted"}, std::nullopt, true},
    {{"--run", "--help"}, std::nullopt, true},  // the value is the next word, whatever it is
    {{"--runs", "test"}, std::nullopt, true},
    {{"-r", "test"}, std::nullopt, true},
    {{"scheduled"}, std::nullopt, true},
    {{"--autostart"}, std::nullopt, true},
};

TEST(ProgramArguments, WindowProgramTakesOnlyTheRun) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const KeyerArguments parsed = ParseKeyerArguments(c.args);
    EXPECT_EQ(!parsed.error.empty(), c.error);
    if (!c.error) {
      EXPECT_EQ(parsed.run, c.run);
    }
  }
  EXPECT_TRUE(ParseKeyerArguments({"--help"}).help);
  // The beacon's own option is not the window's.
  EXPECT_FALSE(ParseKeyerArguments({"--no-sidetone"}).error.empty());
}

TEST(ProgramArguments, BeaconRunsScheduledUnlessToldOtherwise) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const BeaconArguments parsed = ParseBeaconArguments(c.args);
    EXPECT_EQ(!parsed.error.empty(), c.error);
    if (!c.error) {
      EXPECT_EQ(parsed.run, c.run.value_or(RunKind::kScheduled));
    }
    EXPECT_TRUE(parsed.sidetone);
  }
  const BeaconArguments quiet = ParseBeaconArguments({"--no-sidetone", "--run", "test"});
  EXPECT_TRUE(quiet.error.empty());
  EXPECT_FALSE(quiet.sidetone);
  EXPECT_EQ(quiet.run, RunKind::kTest);
  EXPECT_TRUE(ParseBeaconArguments({"--version"}).version);
  EXPECT_TRUE(ParseBeaconArguments({"--help"}).help);
  EXPECT_FALSE(ParseBeaconArguments({}).check);
  // The check is for the run the beacon would run.
  const BeaconArguments check = ParseBeaconArguments({"--check", "--run", "counted"});
  EXPECT_TRUE(check.error.empty());
  EXPECT_TRUE(check.check);
  EXPECT_EQ(check.run, RunKind::kCounted);
  EXPECT_EQ(ParseBeaconArguments({"--check"}).run, RunKind::kScheduled);
  // The window program checks nothing.
  EXPECT_FALSE(ParseKeyerArguments({"--check"}).error.empty());
}

TEST(ProgramArguments, MessagesNameWhatWasWrong) {
  EXPECT_NE(ParseKeyerArguments({"--bogus"}).error.find("\"--bogus\""), std::string::npos);
  EXPECT_NE(ParseBeaconArguments({"--run", "daily"}).error.find("\"daily\""), std::string::npos);
  EXPECT_NE(ParseBeaconArguments({"--run"}).error.find("--run"), std::string::npos);
}

// The grid of the clock: both programs take it for the scheduled run alone,
// and refuse what makes no grid with a message naming the rule.
TEST(ProgramArguments, SlotGridForTheScheduledRunOnly) {
  using morse::SlotSchedule;
  struct SlotCase {
    Args args;  // for the window program; the beacon's default run is scheduled
    std::optional<SlotSchedule> slots;
    const char* error;  // what the message names; null when none
  };
  const std::vector<SlotCase> cases = {
      {{"--run", "scheduled"}, std::nullopt, nullptr},
      {{"--run", "scheduled", "--every", "5"}, SlotSchedule{{5, 0}, true}, nullptr},
      {{"--every=180", "--offset=10", "--run=scheduled"}, SlotSchedule{{180, 10}, true}, nullptr},
      {{"--run", "scheduled", "--every", "60", "--no-clock-check"},
       SlotSchedule{{60, 0}, false},
       nullptr},
      {{"--run", "scheduled", "--every", "86400", "--offset", "86399"},
       SlotSchedule{{86400, 86399}, true},
       nullptr},
      {{"--run", "scheduled", "--every", "7"}, std::nullopt, "86400"},
      {{"--run", "scheduled", "--every", "0"}, std::nullopt, "86400"},
      {{"--run", "scheduled", "--every", "172800"}, std::nullopt, "86400"},
      {{"--run", "scheduled", "--every", "60", "--offset", "60"},
       std::nullopt,
       "mindre än perioden"},
      {{"--run", "scheduled", "--every", "-5"}, std::nullopt, "\"-5\""},
      {{"--run", "scheduled", "--every", "+5"}, std::nullopt, "\"+5\""},
      {{"--run", "scheduled", "--every", "5.0"}, std::nullopt, "\"5.0\""},
      {{"--run", "scheduled", "--every", " 5"}, std::nullopt, "\" 5\""},
      {{"--run", "scheduled", "--every", "99999999999999999999"}, std::nullopt, "--every"},
      {{"--run", "scheduled", "--every="}, std::nullopt, "\"\""},
      {{"--run", "scheduled", "--every"}, std::nullopt, "--every saknar värde"},
      {{"--run", "scheduled", "--every", "5", "--every", "10"}, std::nullopt, "en gång"},
      {{"--run", "scheduled", "--offset", "5"}, std::nullopt, "--offset gäller bara med --every"},
      {{"--run", "scheduled", "--no-clock-check"},
       std::nullopt,
       "--no-clock-check gäller bara med --every"},
      {{"--run", "test", "--every", "5"}, std::nullopt, "--run scheduled"},
      {{"--run", "counted", "--every", "5"}, std::nullopt, "--run scheduled"},
      {{"--everyx", "5"}, std::nullopt, "\"--everyx\""},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const KeyerArguments keyer = ParseKeyerArguments(c.args);
    const BeaconArguments beacon = ParseBeaconArguments(c.args);
    if (c.error) {
      EXPECT_NE(keyer.error.find(c.error), std::string::npos) << keyer.error;
      EXPECT_NE(beacon.error.find(c.error), std::string::npos) << beacon.error;
    } else {
      EXPECT_EQ(keyer.error, "");
      EXPECT_EQ(beacon.error, "");
      EXPECT_EQ(keyer.slots, c.slots);
      EXPECT_EQ(beacon.slots, c.slots);
    }
  }
  // The window program starts no run by itself unless told: a grid without
  // --run has nothing to go with, while the beacon's default run takes it.
  EXPECT_NE(ParseKeyerArguments({"--every", "5"}).error.find("--run scheduled"), std::string::npos);
  EXPECT_EQ(ParseBeaconArguments({"--every", "5"}).slots, (SlotSchedule{{5, 0}, true}));
}

// Each run starts from the button that starts it in the window.
TEST(ProgramArguments, EachRunIsItsButton) {
  const std::vector<std::pair<RunKind, const char*>> buttons = {
      {RunKind::kTest, "Testa slingan"},
      {RunKind::kCounted, "Kör n antal TX"},
      {RunKind::kScheduled, "Tid start/stopp"},
  };
  for (const auto& [kind, caption] : buttons) {
    bool found = false;
    for (const MainControl& control : kMainWindowControls) {
      if (control.number != RunButton(kind)) continue;
      found = true;
      EXPECT_EQ(control.kind, platform::ControlKind::Button);
      EXPECT_STREQ(control.text, caption);
    }
    EXPECT_TRUE(found) << caption;
    EXPECT_EQ(RunOfButton(RunButton(kind)), kind);
    EXPECT_EQ(RunKindNamed(RunKindName(kind)), kind);
  }
  EXPECT_FALSE(RunOfButton(60));  // "Spara/Uppdatera" starts no run
}

}  // namespace
}  // namespace app
