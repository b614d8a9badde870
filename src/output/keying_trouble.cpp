// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's message when a run's key codes did not all reach the board.

#include "output/keying_port.h"
#include "output/port_field.h"
#include "platform/text.h"

namespace output {

using platform::SerialOpenError;

// Turns each open error into one Swedish sentence about the quoted port name. The refusal log in
// keying_port.cpp uses it, and so does the last branch of DescribeKeyingTrouble.
std::u16string DescribeOpenError(SerialOpenError error, std::u16string_view portName) {
  const std::u16string port = u"\"" + std::u16string(portName) + u"\"";
  switch (error) {
    case SerialOpenError::kNoPermission:
      // Only Linux answers this way; Windows says a held port is denied.
      return u"Brivano får inte öppna porten " + port +
             u". Lägg till dig i gruppen dialout (sudo usermod -aG dialout $USER) och logga "
             u"ut och in igen.";
    case SerialOpenError::kBusy:
      return u"Porten " + port + u" används av ett annat program.";
    case SerialOpenError::kNotSerial:
      return u"Porten " + port + u" är ingen serieport.";
    case SerialOpenError::kRefused:
      return u"Porten " + port + u" tar inte emot inställningarna 9600 baud 8N1.";
    case SerialOpenError::kNoModemLines:
      return u"Porten " + port +
             u" kan inte styra linjerna DTR och RTS: den kan inte nyckla "
             u"sändaren.";
    // kNone and kAbsent leave the switch, as would any value it does not list. All of them get the
    // "does not exist" message at the end.
    case SerialOpenError::kNone:
    case SerialOpenError::kAbsent:
      break;
  }
  return u"Porten " + port + u" finns inte: kortet är inte anslutet, eller namnet är fel.";
}

// The first cause that holds sets the message, checked in this order: bad suffix, sketch board,
// lost, stuck, back, and otherwise the open error. The count of unkeyed elements is then appended.
std::u16string DescribeKeyingTrouble(const KeyingTrouble& trouble) {
  const std::u16string port = u"\"" + trouble.portName + u"\"";
  std::u16string text;
  if (trouble.badSuffix) {
    text = u"Portfältet " + port + u" går inte att läsa: en linje skrivs som " + PortFieldForms() +
           u".";
  } else if (trouble.sketchBoard) {
    text = u"Porten " + port +
           u" leder till ett kort med Brivanos skiss: skriv portens namn utan linje (som ACM0).";
  } else if (trouble.lost) {
    text = u"Kortet på porten " + port + u" försvann under körningen";
    text +=
        trouble.back ? u" och kom tillbaka; det nycklas igen." : u" och har inte kommit tillbaka.";
  } else if (trouble.stuck) {
    text = u"Porten " + port + u" tar inte emot något: kortet svarar inte.";
  } else if (trouble.back) {
    text = u"Kortet på porten " + port + u" kom tillbaka och nycklas igen.";
  } else {
    text = DescribeOpenError(trouble.openError, trouble.portName);
  }
  // When no element was keyed at all, no count is given, only the plain sentence that the
  // transmitter was not keyed.
  if (trouble.elementsKeyed == 0) return text + u" Sändaren nycklades inte.";
  // For example, 3 missed and 7 keyed give " 3 av 10 element nycklades inte."
  return text + u" " + platform::DecimalText(trouble.elementsMissed) + u" av " +
         platform::DecimalText(trouble.elementsMissed + trouble.elementsKeyed) +
         u" element nycklades inte.";
}

}  // namespace output
