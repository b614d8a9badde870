// SPDX-License-Identifier: GPL-3.0-or-later
// No sound, said once: with no sound server and no sound device the runs key
// the board as ever and end "Klart", and the port's line and the log say that
// the sidetone could not start, and why, once. The sound systems are the real
// ones, each pointed at nothing (a process of its own, since the engine
// starts once per process).

#include "app/main_window.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/event_log.h"
#include "output/sidetone.h"
#include "support/event_log_lines.h"
#include "support/keyer_fixture.h"

#include <cstdlib>
#include <fstream>

namespace {

using app::keying;
using test::U;

class SilentSidetoneTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() {
    // No PulseAudio (nor PipeWire's) server, an ALSA without a device, no
    // JACK server: what a Raspberry Pi without sound has, on any machine.
    const std::string none = std::filesystem::temp_directory_path() / "brivano-no-sound";
    std::ofstream(none + ".alsa.conf") << "# no devices\n";
    setenv("PULSE_SERVER", ("unix:" + none + ".pulse").c_str(), 1);
    setenv("ALSA_CONFIG_PATH", (none + ".alsa.conf").c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "brivano-no-sound", 1);
  }
  void TearDown() override {
    output::CloseEventLog();
    output::DropKeyingPort();
    KeyerTest::TearDown();
  }
  void Run(void (*run)()) {
    WriteFile("morlinde.cnf", SettingsBytes({{"ZB002", "10"},
                                             {"ZB003", "E"},
                                             {"ZB004", "0"},
                                             {"ZB005", "0"},
                                             {"ZB006", "2"},
                                             {"ZB007", "0"},
                                             {"ZB009", "2000-01-01 00:00"},
                                             {"ZB010", ""}}));
    app::BuildMainWindow();
    keying.portName = U(board.slavePath());
    run();
  }

  PtyBoard board;
};

TEST_F(SilentSidetoneTest, RunsKeyAsEverAndThePortsLineAndTheLogSayWhyOnce) {
  output::OpenEventLog("brivano");
  EXPECT_EQ(output::DescribeSidetoneSilence(), u"");  // nothing said before a start
  Run(app::RunCounted);
  EXPECT_EQ(board.TextAfter(4), "1010");
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  const std::u16string silence = output::DescribeSidetoneSilence();
  EXPECT_TRUE(silence.starts_with(u"Sidotonen kunde inte starta: ")) << test::Utf8(silence);
  EXPECT_NE(silence.find(u"PulseAudio gick inte att nå"), std::u16string::npos);
  // ALSA without a device, or (a machine without libasound, as the arm64
  // tests' root under qemu) a library that cannot be loaded.
  EXPECT_TRUE(silence.find(u"ALSA har ingen uppspelningsenhet") != std::u16string::npos ||
              silence.find(u"ALSA gick inte att nå") != std::u16string::npos)
      << test::Utf8(silence);
  EXPECT_TRUE(silence.ends_with(u"; nycklingen fortsätter utan ljud"));
  EXPECT_EQ(platform::ControlText(18), silence);
  platform::CloseWindow(app::kMainWindow);

  // The next runs say it on the port's line again, the log not.
  Run(app::RunScheduled);
  EXPECT_EQ(board.TextAfter(6), "101010");
  EXPECT_EQ(platform::ControlText(18), silence);
  platform::CloseWindow(app::kMainWindow);
  Run(app::RunTest);
  EXPECT_EQ(board.TextAfter(8), "10101010");
  EXPECT_EQ(platform::ControlText(9), u"Klart");
  output::CloseEventLog();
  EXPECT_EQ(test::LogTexts("brivano.log", "Sidotonen kunde inte starta").size(), 1u);
  EXPECT_EQ(test::LogTexts("brivano.log", "Körning slut").size(), 3u);
}

}  // namespace
