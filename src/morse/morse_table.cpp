// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/morse_table.h"

namespace morse {

const MorseEntry* FindMorseEntry(char16_t character) {
  // Scans every entry in table order, so a lowercase letter finds nothing and returns null.
  for (const MorseEntry& entry : MorseTable) {
    if (entry.character == character) return &entry;
  }
  return nullptr;
}

}  // namespace morse
