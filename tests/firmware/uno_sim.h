// SPDX-License-Identifier: GPL-3.0-or-later
/* A simulated Arduino Uno (ATmega328P at 16 MHz, simavr) running the companion
 * program's .hex, alone or behind a bootloader: bytes go onto its serial line
 * at 9600 baud, and every change of pin 2, the key output, is recorded with
 * the simulated cycle it happened at.
 *
 * The part as the Uno has it: every reset starts at the boot section (BOOTRST
 * programmed), MCUSR tells an external reset (EXTRF, the DTR pulse of a port
 * open) from a watchdog reset (WDRF), and after every reset the CPU is held
 * for the fuses' start-up time-out (14 CK + 65 ms of the watchdog
 * oscillator), with the USART in reset. The watchdog follows the hardware
 * where simavr 1.6 does not: a new prescaler counts from the last restart
 * of the watchdog, it does not keep the old deadline.
 * Plain C over libsimavr, shared by the firmware tests and the chain bridge. */
#ifndef BRIVANO_UNO_SIM_H
#define BRIVANO_UNO_SIM_H

#include <stddef.h>
#include <stdint.h>

#include "uno_rx.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UNO_SIM_HZ 16000000ULL
#define UNO_SIM_NEVER UINT64_MAX

typedef struct UnoSim UnoSim;

typedef struct {
  const char* sketch_hex;
  /* The bootloader's .hex; its lowest address is the boot section (0x7E00 for
     optiboot, 0x7800 for ATmegaBOOT). NULL: no bootloader, a reset starts the
     sketch. */
  const char* boot_hex;
  /* The watchdog oscillator, which times the watchdog and the start-up
     time-out; 0 for the nominal 128 kHz. */
  double watchdog_hz;
} UnoSimBoard;

typedef struct {
  uint64_t cycle; /* simulated cycle of the change */
  int closed;     /* 1: pin 2 went high (key closed), 0: low (key open) */
} UnoKeyEdge;

enum { UNO_RESET_EXTERNAL = 1, UNO_RESET_WATCHDOG = 2 };
typedef struct {
  uint64_t cycle;
  int cause; /* UNO_RESET_... */
} UnoReset;

/* A powered board at the end of its power-on start-up: cycle 0 runs the boot
   section (or the sketch without a bootloader) with MCUSR = PORF. NULL, with
   a message on stderr, when a file cannot be read or does not fit. */
UnoSim* uno_sim_open_board(const UnoSimBoard* board);
/* The sketch alone. */
UnoSim* uno_sim_open(const char* hex_path);
void uno_sim_close(UnoSim* sim);

uint64_t uno_sim_cycle(const UnoSim* sim);
static inline uint64_t uno_sim_ms_to_cycles(double ms) {
  return (uint64_t)(ms * (UNO_SIM_HZ / 1000));
}
static inline double uno_sim_cycles_to_ms(uint64_t cycles) {
  return cycles / (double)(UNO_SIM_HZ / 1000);
}

/* Runs the part until it reaches CYCLE. Returns 0, or -1 when the program
   stopped or crashed. */
int uno_sim_run_until(UnoSim* sim, uint64_t cycle);

/* BYTE goes onto the serial line now, at 9600 baud (or right after the byte
   still on it); the receiver decodes the frame at the rate the running
   program set. */
void uno_sim_send(UnoSim* sim, uint8_t byte);

/* What opening the USB port does: DTR pulls the reset line low for 1 ms. */
void uno_sim_reset(UnoSim* sim);

/* 1 when pin 2 drives high now (an output set high), else 0. */
int uno_sim_key_closed(const UnoSim* sim);

/* Every change of pin 2 so far, oldest first. */
size_t uno_sim_edges(const UnoSim* sim, const UnoKeyEdge** edges);
/* Every reset after power-on, oldest first. */
size_t uno_sim_resets(const UnoSim* sim, const UnoReset** resets);
/* Every frame the receiver took off the line, oldest first. */
size_t uno_sim_frames(const UnoSim* sim, const UnoRxFrame** frames);
/* When the sketch last started (its reset vector ran) after the last reset,
   or UNO_SIM_NEVER. */
uint64_t uno_sim_sketch_started(const UnoSim* sim);

#ifdef __cplusplus
}
#endif
#endif
