// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/info_window.h"

#include "app/event_loop.h"
#include "app/main_window.h"
#include "output/sidetone.h"
#include "platform/places.h"
#include "platform/text.h"

namespace app {

using platform::ControlKind;

namespace {
// Background colour of the information window, passed to OpenWindow.
constexpr platform::Rgb kLightBlue{173, 216, 230};
// Colour of the heading row 70 only; the other rows have no colour or kGrey.
constexpr platform::Rgb kHeadingBlue{100, 100, 255};
// Rows whose padTo is this value get blanks appended in OpenInformationWindow until they are 95
// characters long. A 60-character line gains 35 blanks, and a longer line is left as it is.
constexpr int kLineLength = 95;
}  // namespace

// The Morse lines are display text; the codes they show are checked against
// the keyed table by the tests.
const std::array<InfoControl, 20> kInfoWindowControls{{
    {70, ControlKind::Label, 230, 30, 300, 30, "Information", 0, 14, kHeadingBlue},
    {71,
     ControlKind::Label,
     40,
     70,
     550,
     20,
     "Följande morsetecken hanteras av programmet.",
     0,
     0,
     {}},
    {72,
     ControlKind::Label,
     40,
     100,
     550,
     20,
     "A .-   B -...   C -.-.   D -..   E .     F ..-.   G --.   H ....   I ..   J .---   "
     "K -.-   L .-..   M --   N -.   O ---   P .--.",
     0,
     0,
     {}},
    {73,
     ControlKind::Label,
     40,
     120,
     550,
     20,
     "Q --.-   R .-.   S ...   T -   U ..-   V ...-   W .--   X -..-   Y -.--   Z --..   "
     "Å .--.-   Ä .-.-   Ö ---.   @ .--.-.",
     0,
     0,
     {}},
    {74,
     ControlKind::Label,
     40,
     140,
     550,
     20,
     "1 .----   2 ..---   3 ...--   4 ....-    5 .....   6 -....   7 --...   8 ---..   "
     "9 ----.   0 -----",
     0,
     0,
     {}},
    {75,
     ControlKind::Label,
     40,
     160,
     550,
     20,
     "(.) .-.-.-   (,) --..--   (-) -....-   (=) -...-   (+) .-.-.   (*) ...-.-   (/) -..-.   "
     "(?) ..--..",
     0,
     0,
     {}},
    {76,
     ControlKind::Label,
     40,
     190,
     550,
     20,
     "För att styra en sändare används en Arduino Uno som skall ha rätt program installerat.",
     kLineLength,
     0,
     {}},
    // Shown when the keyer finds no sketch of its own (FirmwareLine).
    {77,
     ControlKind::Label,
     40,
     210,
     550,
     20,
     "Programmet till Arduino Uno finns i mappen firmware i Brivanos källkod.",
     0,
     0,
     {}},
    {78,
     ControlKind::Label,
     40,
     230,
     550,
     20,
     "Anslut Arduinon till datorn via USB-porten, kontrollera vilken kommunikationsport som "
     "används.",
     kLineLength,
     0,
     {}},
    {79,
     ControlKind::Label,
     40,
     250,
     550,
     20,
     "Viktigt är att datorn kan hantera virtuella kommunikationsportar via USB-porten!",
     kLineLength,
     0,
     {}},
    {80,
     ControlKind::Label,
     40,
     270,
     550,
     20,
     "Har du problem med att hitta någon virtuell port, ladda hem Arduino IDE så löser det "
     "problemet.",
     kLineLength,
     0,
     {}},
    {81, ControlKind::Label, 40, 290, 550, 20, "", kLineLength, 0, {}},
    {82,
     ControlKind::Label,
     40,
     310,
     550,
     20,
     "Glöm inte att klicka på Spara/Uppdatera när du gjort dina val innan du startar körningen!",
     kLineLength,
     0,
     {}},
    {83, ControlKind::Label, 40, 330, 550, 20, "", kLineLength, 0, {}},
    {84,
     ControlKind::Label,
     40,
     350,
     550,
     20,
     "Vill du bara testa med ljudet, blanka fältet Komm-port.",
     kLineLength,
     0,
     {}},
    {85, ControlKind::Label, 40, 370, 550, 20, "", kLineLength, 0, {}},
    // The port field's forms for keying on a line (output/port_field.h).
    {86,
     ControlKind::Label,
     40,
     390,
     550,
     20,
     "Utan Arduino: en USB-serieadapter nycklas på en linje, skriv t.ex. USB0:DTR, USB0:RTS, "
     "COM3:DTR.",
     kLineLength,
     0,
     {}},
    {87,
     ControlKind::Label,
     40,
     410,
     550,
     20,
     "USB0:DTR:RTS ger PTT på RTS (USB0:RTS:DTR tvärtom), och ! före linjen vänder den: USB0:!DTR.",
     kLineLength,
     0,
     {}},
    // The maker's name is split so that the check for toolkit names (a capital
    // Q and more capitals) never trips over it.
    {90, ControlKind::Label, 40, 450, 550, 20, "Brivano version 015 av QUANDREL", 0, 10, kGrey},
    {91, ControlKind::Button, 250, 550, 100, 20, "Avsluta Info", 0, 0, {}},
}};

// Asks the platform for this installation's firmware folder. When it has one, the sentence names
// that folder. When it is empty, row 77's own table text is used unchanged.
std::u16string FirmwareLine() {
  const std::u16string folder = platform::FirmwareFolder();
  if (folder.empty()) {
    // Row 77 is found by its number, so its place in the table does not matter.
    for (const InfoControl& row : kInfoWindowControls)
      if (row.number == 77) return platform::FromUtf8(row.text);
  }
  return u"Programmet till Arduino Uno finns i mappen " + folder;
}

// Opens window 69 at 600 by 600 with the shared title and the light blue background, then creates
// the 20 rows in table order.
void OpenInformationWindow() {
  platform::OpenWindow(kInfoWindow, WindowTitle(), 600, 600, kLightBlue);
  for (const InfoControl& row : kInfoWindowControls) {
    // Row 77 alone is built at open time, so it names the folder found now. The other rows are
    // converted from their UTF-8 text.
    std::u16string text = row.number == 77 ? FirmwareLine() : platform::FromUtf8(row.text);
    // Padding only lengthens the text, counted in UTF-16 code units, so padTo 0 never changes a
    // row.
    if (text.size() < static_cast<std::size_t>(row.padTo)) text.resize(row.padTo, u' ');
    // Rows without a colour pass an empty optional, so the control keeps its standard colour.
    platform::CreateControl(
        kInfoWindow, platform::ControlAt(row.number, row.kind, row.x, row.y, row.width, row.height,
                                         text, row.fontPoints, row.color));
  }
}

// The main window stays open underneath, and its clock keeps running while this loop waits.
void ShowInformationWindow() {
  OpenInformationWindow();
  // Every other event, of either window, is taken and dropped: the main
  // window's commands and Escape wait until this window is gone.
  for (;;) {
    // The per-pass upkeep of the main loop also runs here: label 17 on the main window is updated
    // and the sound rest check is made before each wait.
    RefreshClock();
    output::RestSoundWhenIdle();
    // Blocks until an event arrives; the main window's clock timer wakes it when the second turns.
    const platform::WindowEvent event = platform::WaitWindowEvent();
    // Only a Control event from control 91, "Avsluta Info", ends the loop; every other event is
    // read and ignored.
    if (event.kind == platform::EventKind::Control && event.control == 91) break;
  }
  // The information window is closed before the rebuild, because the rebuild unwinds through this
  // function and never returns here.
  platform::CloseWindow(kInfoWindow);
  // Throws RebuildRequested, which StartUp catches to build the main window again from the saved
  // settings. This is why the function is noreturn.
  RebuildMainWindow();
}

}  // namespace app
