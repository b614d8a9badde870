#include "morse/morse_table.h"

namespace morse {

const MorseEntry* FindMorseEntry(QChar character) {
  for (const MorseEntry& entry : MorseTable) {
    if (entry.character == character.unicode()) return &entry;
  }
  return nullptr;
}

}  // namespace morse
