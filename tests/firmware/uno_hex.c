// SPDX-License-Identifier: GPL-3.0-or-later
/* Intel HEX into the simulated flash, refusing what a programmer would
 * refuse: bytes past the end of the flash, or over another image's bytes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "uno_parts.h"

// Parses the two hex digits at TEXT into *VALUE; returns -1 if the text ends before two characters
// or strtoul stops short of the second digit.
static int hex_byte(const char* text, unsigned* value) {
  char digits[3] = {text[0], text[1], '\0'};
  char* end = NULL;
  if (!digits[0] || !digits[1]) return -1;
  *value = (unsigned)strtoul(digits, &end, 16);
  return *end == '\0' ? 0 : -1;
}

// Reads one record a line and stops at the first bad record, bad checksum, out-of-range or
// overlapping byte, or at the end-of-file record.
int uno_load_hex(const char* path, uint8_t* flash, uint8_t* used, uint32_t size, uint32_t* low,
                 uint32_t* high) {
  FILE* file = fopen(path, "r");
  if (!file) {
    fprintf(stderr, "uno_sim: cannot read %s\n", path);
    return -1;
  }
  char line[600];
  uint32_t base = 0;
  int line_no = 0, done = 0, result = 0;
  *low = UINT32_MAX;
  *high = 0;
  // After a type 1 record sets done, any lines that follow are never read.
  while (!done && fgets(line, sizeof line, file)) {
    line_no++;
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') continue;
    unsigned count, addr_hi, addr_lo, type, value, sum = 0;
    uint8_t data[256];
    // A record is a colon, then count, address high, address low, type, count data bytes and a
    // checksum, all as hex pairs, so its length is 11 + 2 * count (count 0x10 gives 43
    // characters).
    if (line[0] != ':' || hex_byte(line + 1, &count) || hex_byte(line + 3, &addr_hi) ||
        hex_byte(line + 5, &addr_lo) || hex_byte(line + 7, &type) ||
        strlen(line) != 11 + 2 * (size_t)count) {
      fprintf(stderr, "uno_sim: %s:%d: not an Intel HEX record\n", path, line_no);
      result = -1;
      break;
    }
    sum = count + addr_hi + addr_lo + type;
    // The pass with i == count reads the checksum byte, so the low byte of the sum of every byte
    // in the record must come to zero.
    for (unsigned i = 0; i <= count; i++) {
      if (hex_byte(line + 9 + 2 * i, &value)) value = 0x100;
      if (i < count) data[i] = (uint8_t)value;
      sum += value;
    }
    if ((sum & 0xFF) != 0) {
      fprintf(stderr, "uno_sim: %s:%d: bad checksum\n", path, line_no);
      result = -1;
      break;
    }
    if (type == 0) {
      // Base comes from type 2 (segment times 16) or type 4 (upper 16 bits) records; type 4 with
      // data 00 01 makes base 0x10000.
      uint32_t at = base + (addr_hi << 8 | addr_lo);
      // The end may equal SIZE: 0x7FF0 plus 0x10 bytes fits a 32768-byte flash exactly.
      if (at + count > size) {
        fprintf(stderr, "uno_sim: %s: bytes at 0x%X run past the end of the %u-byte flash\n", path,
                at + count - 1, size);
        result = -1;
        break;
      }
      for (unsigned i = 0; i < count; i++) {
        if (used[at + i]) {
          fprintf(stderr, "uno_sim: %s: byte 0x%X overlaps another image\n", path, at + i);
          result = -1;
          break;
        }
        flash[at + i] = data[i];
        used[at + i] = 1;
      }
      if (result) break;
      // Zero-length data records leave the image's bounds unchanged.
      if (count && at < *low) *low = at;
      if (count && at + count - 1 > *high) *high = at + count - 1;
    } else if (type == 1) {
      done = 1;
    } else if (type == 2 && count == 2) {
      base = (uint32_t)(data[0] << 8 | data[1]) << 4;
    } else if (type == 4 && count == 2) {
      base = (uint32_t)(data[0] << 8 | data[1]) << 16;
    } /* 3 and 5: a start address, which the part does not use */
  }
  fclose(file);
  // Still UINT32_MAX means no data record carried a byte.
  if (result == 0 && *low == UINT32_MAX) {
    fprintf(stderr, "uno_sim: %s holds no bytes\n", path);
    result = -1;
  }
  return result;
}
