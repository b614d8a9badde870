// SPDX-License-Identifier: GPL-3.0-or-later
// "Spara/Uppdatera": what the fields hold reaches the file exactly, and a file
// that cannot be written loses nothing.

#include "app/save_command.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "output/wait.h"
#include "platform/keyboard.h"
#include "platform/unwind.h"
#include "support/keyer_fixture.h"

#include <sys/stat.h>

namespace {

class SaveCommandTest : public test::KeyerTest {};

TEST_F(SaveCommandTest, FieldsReachTheFileAndTheWindowIsRebuilt) {
  app::BuildMainWindow();
  const std::string fresh = ReadFile("morlinde.cnf");
  EXPECT_THROW(app::SaveSettings(), platform::RebuildRequested);
  EXPECT_EQ(ReadFile("morlinde.cnf"), fresh);  // a save of the defaults rewrites them exactly

  app::BuildMainWindow();
  platform::SetControlText(27, u" 700 ");
  platform::SetControlText(24, u"ACM0");
  platform::SetControlText(57, u"CQ DE SM5ÅÄÖ");
  EXPECT_THROW(app::SaveSettings(), platform::RebuildRequested);
  EXPECT_EQ(ReadFile("morlinde.cnf"),
            SettingsBytes({{"ZB001", " 700 "}, {"ZB008", "ACM0"}, {"ZB025", "CQ DE SM5ÅÄÖ"}}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveCommandTest, ValuesLongerThanAMegabyteStayWhole) {
  // One field is enough: every edit field is made the same way.
  const std::string tone(1048576 + 3, '7');
  const std::string file = SettingsBytes({{"ZB001", tone}});
  WriteFile("morlinde.cnf", file);
  app::BuildMainWindow();
  EXPECT_EQ(platform::ControlText(27).size(), tone.size());
  EXPECT_THROW(app::SaveSettings(), platform::RebuildRequested);
  EXPECT_EQ(ReadFile("morlinde.cnf"), file);
}

TEST_F(SaveCommandTest, TheConfirmationStaysForTheLengthOfTheTones) {
  // The clock of the waits is the test's: it moves only by the waits, and
  // each wait notes what the confirmation label shows meanwhile. Sound or
  // not (both occur on test machines), the wait is the tones' 600 ms.
  std::int64_t nowNs = 0;
  std::int64_t confirmedNs = 0;
  output::SetWaitClock([&] { return nowNs; },
                       [&](std::int64_t untilNs) {
                         if (platform::ControlText(13) == u"Data är sparad")
                           confirmedNs += untilNs - nowNs;
                         nowNs = std::max(nowNs, untilNs);
                       });
  app::BuildMainWindow();
  EXPECT_THROW(app::SaveSettings(), platform::RebuildRequested);
  output::SetWaitClock({}, {});
  EXPECT_EQ(confirmedNs, 600'000'000);
  EXPECT_EQ(nowNs, 600'000'000);
  EXPECT_EQ(platform::ControlText(13), u" ");
}

TEST_F(SaveCommandTest, EmptyFieldsGiveKeysOnly) {
  app::BuildMainWindow();
  for (int field : {27, 29, 31, 33, 35, 37, 39, 24, 42, 45, 49, 51, 53, 55, 57})
    platform::SetControlText(field, u"");
  EXPECT_THROW(app::SaveSettings(), platform::RebuildRequested);
  EXPECT_EQ(ReadFile("morlinde.cnf").size(), 165u);
}

TEST_F(SaveCommandTest, ReadOnlyFileIsKeptAndTheEditsStay) {
  app::BuildMainWindow();
  const std::string before = ReadFile("morlinde.cnf");
  ASSERT_EQ(chmod("morlinde.cnf", 0444), 0);
  platform::SetControlText(27, u"700");

  EXPECT_NO_THROW(app::SaveSettings());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Information");
  EXPECT_EQ(boxes[0].text, u"Det gick inte att spara filen");
  EXPECT_EQ(ReadFile("morlinde.cnf"), before);
  EXPECT_EQ(platform::ControlText(27), u"700");
  EXPECT_FALSE(platform::ControlExists(13));  // no confirmation

  // Escape closed the box: its release must not end the program and lose the
  // edits. A new press and release still does.
  escapeSamples = {true, false, true, false};
  EXPECT_FALSE(platform::EscapeReleased());
  EXPECT_FALSE(platform::EscapeReleased());
  EXPECT_FALSE(platform::EscapeReleased());
  EXPECT_TRUE(platform::EscapeReleased());
  chmod("morlinde.cnf", 0644);
}

}  // namespace
