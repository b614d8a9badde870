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
