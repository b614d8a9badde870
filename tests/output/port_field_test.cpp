// SPDX-License-Identifier: GPL-3.0-or-later
// The port field read as port name and keying lines.

#include "output/port_field.h"
#include "support/text.h"

#include <gtest/gtest.h>

namespace output {
namespace {

using platform::ModemLine;
using test::U;
using test::Utf8;

// A LineUse pairs a modem line with an inversion flag; the "!" forms in the cases below read as
// the inverted constants.
constexpr LineUse kDtr{ModemLine::kDtr, false};
constexpr LineUse kRts{ModemLine::kRts, false};
constexpr LineUse kNotDtr{ModemLine::kDtr, true};
constexpr LineUse kNotRts{ModemLine::kRts, true};

// The expected result for a field read whole as a port name: no key line, no ptt line, not
// refused.
PortField Board(std::string_view port) {
  return PortField{U(port), std::nullopt, std::nullopt, false};
}
// The second line named in a field becomes ptt, so "USB0:RTS:DTR" expects key RTS and ptt DTR.
PortField Keyed(std::string_view port, LineUse key, std::optional<LineUse> ptt = std::nullopt) {
  return PortField{U(port), key, ptt, false};
}
// A refused field still keeps the text before its first suffix as the port, as ":DTR" keeping an
// empty name shows.
PortField Refused(std::string_view port) {
  return PortField{U(port), std::nullopt, std::nullopt, true};
}

// Folds all four fields into one string, so a single EXPECT_EQ compares them and a failure prints
// both sides readably; Keyed("USB0", kDtr, kNotRts) shows as "[USB0] key DTR ptt !RTS".
std::string Show(const PortField& f) {
  auto line = [](const std::optional<LineUse>& use) -> std::string {
    if (!use) return "-";
    return std::string(use->inverted ? "!" : "") + (use->line == ModemLine::kDtr ? "DTR" : "RTS");
  };
  return "[" + Utf8(f.port) + "] key " + line(f.key) + " ptt " + line(f.ptt) +
         (f.badSuffix ? " refused" : "");
}

TEST(PortField, ReadsEveryFormAndRefusesTheRest) {
  // With no colon in these 59 units, longName + ":DTR" is 63 units and the cases expect it read
  // whole as a name, while the first 55 units + ":DTR" is exactly 59 and splits.
  const std::string longName = "COM3" + std::string(55, 'X');  // 59 units
  const struct {
    std::string field;
    PortField want;
  } cases[] = {
      // The board's names mean what they always meant.
      {"COM3", Board("COM3")},
      {"ACM0", Board("ACM0")},
      {"", Board("")},
      {" ", Board(" ")},
      {"/dev/ttyUSB0", Board("/dev/ttyUSB0")},
      // The line forms, in any case.
      {"USB0:DTR", Keyed("USB0", kDtr)},
      {"COM3:DTR", Keyed("COM3", kDtr)},
      {"USB0:RTS", Keyed("USB0", kRts)},
      {"usb0:dtr", Keyed("usb0", kDtr)},
      {"COM3:Rts", Keyed("COM3", kRts)},
      {"USB0:DTR:RTS", Keyed("USB0", kDtr, kRts)},
      {"USB0:RTS:DTR", Keyed("USB0", kRts, kDtr)},
      {"USB0:!DTR", Keyed("USB0", kNotDtr)},
      {"USB0:!dtr:!rts", Keyed("USB0", kNotDtr, kNotRts)},
      {"USB0:DTR:!RTS", Keyed("USB0", kDtr, kNotRts)},
      {"/dev/ttyUSB0:DTR", Keyed("/dev/ttyUSB0", kDtr)},
      {"/tmp/pty:rts:dtr", Keyed("/tmp/pty", kRts, kDtr)},
      // A path's colons in its own name are no suffix.
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
       Board("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0")},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0:DTR",
       Keyed("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", kDtr)},
      {"/dev/a:b/ttyUSB0:DTR", Keyed("/dev/a:b/ttyUSB0", kDtr)},
      // Wrong suffixes are refused, never taken as a port name.
      {"USB0:", Refused("USB0")},
      {"USB0:XYZ", Refused("USB0")},
      {"USB0:DT", Refused("USB0")},
      {"USB0:DTR:", Refused("USB0")},
      {"USB0:DTR:DTR", Refused("USB0")},
      {"USB0:!DTR:DTR", Refused("USB0")},
      {"USB0:DTR:RTS:DTR", Refused("USB0")},
      {"USB0:!", Refused("USB0")},
      {"USB0:!!DTR", Refused("USB0")},
      {"USB0: DTR", Refused("USB0")},
      {"USB0:DTR ", Refused("USB0")},
      {"USB0:1", Refused("USB0")},
      {":DTR", Refused("")},
      {"/dev/ttyUSB0:XYZ", Refused("/dev/ttyUSB0")},
      {"/dev/ttyUSB0:!DTR:PTT", Refused("/dev/ttyUSB0")},
      // A name counts up to its 59th unit, its suffix too; a path whole.
      {longName + ":DTR", Board(longName)},
      {longName.substr(0, 55) + ":DTR", Keyed(longName.substr(0, 55), kDtr)},
      {longName.substr(0, 56) + ":DTR", Refused(longName.substr(0, 56))},  // ":DT" is left
      {"/" + std::string(80, 'p') + ":DTR", Keyed("/" + std::string(80, 'p'), kDtr)},
  };
  for (const auto& c : cases) {
    // Each case is traced by its input text, so a failure names the field that was misread.
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Show(ReadPortField(U(c.field))), Show(c.want));
  }
}

TEST(PortField, TheFormsNameEveryLineAndTheInversion) {
  // The forms text is turned back into UTF-8 so each expected form can be searched for as a plain
  // substring.
  const std::string forms = Utf8(PortFieldForms());
  for (const char* form : {"USB0:DTR", "USB0:RTS", "USB0:DTR:RTS", "USB0:RTS:DTR", "USB0:!DTR"})
    EXPECT_NE(forms.find(form), std::string::npos) << form;
}

}  // namespace
}  // namespace output
