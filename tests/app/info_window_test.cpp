// SPDX-License-Identifier: GPL-3.0-or-later
// The information window: its texts against the keyed Morse table, and its
// own loop that ends in a rebuild.

#include "app/info_window.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "morse/morse_table.h"
#include "platform/unwind.h"
#include "support/keyer_fixture.h"

#include "platform/text.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// leftJustified only pads: a text longer than padTo comes back whole, which is why the test below
// also bounds the raw text.
QString PaddedText(const app::InfoControl& row) {
  QString text = QString::fromUtf8(row.text);
  return text.leftJustified(row.padTo, u' ');
}

TEST(InfoWindowTable, NoteLinesAreNinetyFiveCharacters) {
  for (const app::InfoControl& row : app::kInfoWindowControls) {
    // Label rows 76 to 85 except 77, whose text the window test below compares with FirmwareLine.
    if (row.number >= 76 && row.number <= 85 && row.number != 77) {
      SCOPED_TRACE(row.number);
      EXPECT_EQ(PaddedText(row).size(), 95);
      EXPECT_LE(QString::fromUtf8(row.text).size(), 95);
    }
  }
  // Label 80's text fills the line without padding.
  for (const app::InfoControl& row : app::kInfoWindowControls)
    if (row.number == 80) {
      EXPECT_EQ(QString::fromUtf8(row.text).size(), 95);
    }
}

// Rows 72 to 75 hold pairs of a character and its elements, separated by blanks. A character may
// be shown in parentheses, and "(X)" is read as "X". Each pair must match the sender's table entry
// for that character.
TEST(InfoWindowTable, MorseLinesShowWhatTheSenderKeys) {
  int shown = 0;
  for (const app::InfoControl& row : app::kInfoWindowControls) {
    if (row.number < 72 || row.number > 75) continue;
    const QString line = QString::fromUtf8(row.text);
    EXPECT_FALSE(line.startsWith(u' ') || line.endsWith(u' ')) << row.number;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    // An odd word count means a character without its code, or a code split by a blank.
    ASSERT_EQ(words.size() % 2, 0) << row.number;
    for (qsizetype i = 0; i < words.size(); i += 2) {
      QString character = words[i];
      if (character.size() == 3 && character.startsWith(u'(') && character.endsWith(u')'))
        character = character.mid(1, 1);
      ASSERT_EQ(character.size(), 1) << words[i].toStdString();
      const morse::MorseEntry* entry = morse::FindMorseEntry(character[0].unicode());
      ASSERT_NE(entry, nullptr) << character.toStdString();
      EXPECT_EQ(words[i + 1], QString::fromLatin1(entry->elements)) << character.toStdString();
      ++shown;
    }
  }
  EXPECT_EQ(shown, 48);  // every entry of the table but the blank
  // split drops runs of blanks, so these two spot checks pin the spacing within a line.
  const QString line1 = QString::fromUtf8(app::kInfoWindowControls[2].text);
  EXPECT_TRUE(line1.contains("E .     F ..-."));
  const QString line3 = QString::fromUtf8(app::kInfoWindowControls[4].text);
  EXPECT_TRUE(line3.contains("4 ....-    5 ....."));
}

class InfoWindowTest : public test::KeyerTest {};

// The first timer clicks the main window's "Avsluta" while the information window's own loop runs.
// The second reads the note, firmware and heading controls, then clicks "Avsluta Info", which ends
// that loop by throwing RebuildRequested.
TEST_F(InfoWindowTest, AvslutaInfoClosesItAndRebuilds) {
  app::BuildMainWindow();
  std::u16string shownNote;
  std::u16string shownFirmware;
  int headingPoints = 0;
  // Clicks on the main window are taken and dropped while the window is open.
  QTimer::singleShot(50, [] {
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QPushButton*>(widget);
      if (button && button->text() == "Avsluta") button->click();
    }
  });
  QTimer::singleShot(150, [&] {
    shownNote = platform::ControlText(76);
    shownFirmware = platform::ControlText(77);
    headingPoints = platform::DescribeControl(70).fontPoints;
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QPushButton*>(widget);
      if (button && button->text() == "Avsluta Info") button->click();
    }
  });
  // Cleared first, so the check after the throw shows that the "Avsluta" click was dropped and is
  // not a leftover value.
  app::endRequested = false;
  EXPECT_THROW(app::ShowInformationWindow(), platform::RebuildRequested);
  EXPECT_FALSE(platform::WindowExists(app::kInfoWindow));
  EXPECT_FALSE(app::endRequested);
  EXPECT_EQ(shownNote.size(), 95u);
  EXPECT_EQ(shownFirmware, app::FirmwareLine());
  EXPECT_EQ(headingPoints, 14);
}

// Run from the build, the keyer points to the source tree's sketch (the
// install trees are tests/packaging/firmware_folder.sh's).
TEST(InfoWindowFirmware, BuildTreeNamesTheSourceTreesFirmwareFolder) {
  // canonical resolves links and throws when the folder is missing, so the expected text names the
  // resolved path.
  const std::filesystem::path folder =
      std::filesystem::canonical(std::filesystem::path(BRIVANO_SOURCE_DIR) / "firmware");
  std::string shown = folder.string();
  // Only an absolute HOME that is a whole leading directory of the path is shortened: HOME
  // "/home/a" turns "/home/a/src/firmware" into "~/src/firmware" but leaves "/home/ab/firmware" as
  // it is.
  if (const char* home = std::getenv("HOME");
      home != nullptr && *home == '/' && shown.starts_with(std::string(home) + "/"))
    shown = "~" + shown.substr(std::strlen(home));
  EXPECT_EQ(platform::ToUtf8(app::FirmwareLine()),
            "Programmet till Arduino Uno finns i mappen " + shown);
}

}  // namespace
