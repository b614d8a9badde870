// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port field names the port and, after a colon, how it keys: nothing
// more for the board with our sketch, or the modem line that keys a plain
// serial adapter (DTR or RTS), then optionally the line that switches the
// transmitter to send (PTT). "!" before a line name inverts it, for
// interfaces that key on a low line. "USB0:DTR", "COM3:rts", "USB0:DTR:RTS",
// "/dev/ttyUSB0:!DTR".

#include "platform/serial.h"

#include <optional>
#include <string>
#include <string_view>

namespace output {

struct LineUse {
  platform::ModemLine line = platform::ModemLine::kDtr;
  bool inverted = false;  // active low: the key is closed while the line is down
  bool operator==(const LineUse&) const = default;
};

struct PortField {
  std::u16string port;         // the port's own name, the suffix taken off
  std::optional<LineUse> key;  // keyed on this line; none: the board with our sketch
  std::optional<LineUse> ptt;  // and the transmitter switched to send on this one
  bool badSuffix = false;      // a colon followed by no form of the list
  bool operator==(const PortField&) const = default;
};

// Reads the field as the keyer reads it: a name without a leading "/" counts
// up to its first 59 code units (platform::kPortNameUnits), the suffix
// included; a path counts whole. Line names take any case. In a path only a
// last part such as ":DTR" or ":XYZ" counts as a suffix, so a link like
// /dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0 stays a path.
PortField ReadPortField(std::u16string_view field);

// The line forms the field takes, for the operator's message.
std::u16string PortFieldForms();

}  // namespace output
