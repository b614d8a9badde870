// SPDX-License-Identifier: GPL-3.0-or-later
/* Pieces of the simulated Uno that uno_sim.c puts together: the Intel HEX
 * loader and the watchdog as the hardware has it. Internal to the harness. */
#ifndef BRIVANO_UNO_PARTS_H
#define BRIVANO_UNO_PARTS_H

#include <stdint.h>

struct avr_t;

/* Reads the Intel HEX file PATH into FLASH (SIZE bytes, erased to 0xFF by the
   caller); USED marks the bytes written so far, so two images that overlap
   are refused. Sets *LOW and *HIGH to the image's first and last address.
   Returns 0, or -1 with a message on stderr. */
int uno_load_hex(const char* path, uint8_t* flash, uint8_t* used, uint32_t size, uint32_t* low,
                 uint32_t* high);

typedef struct UnoWatchdog UnoWatchdog;

/* Takes over the watchdog's control register writes (after avr_init), timing
   it with an oscillator of HZ. NULL when the part has no watchdog. */
UnoWatchdog* uno_wdt_attach(struct avr_t* avr, double hz);
void uno_wdt_free(UnoWatchdog* wdt);
/* After a reset: the watchdog as the reset left it, timed at HZ. */
void uno_wdt_after_reset(UnoWatchdog* wdt);

#endif
