// SPDX-License-Identifier: GPL-3.0-or-later
#include "uno_sim.h"

#include <avr_ioport.h>
#include <math.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_regbit.h>
#include <stdio.h>
#include <stdlib.h>

#include "uno_parts.h"

#define FLASH_BYTES 0x8000u
#define NOMINAL_WATCHDOG_HZ 128000.0
/* The DTR pulse through the Uno's 100 nF capacitor and 10 kOhm pull-up. */
#define DTR_PULSE_MS 1.0
/* Low fuse 0xFF: start-up time-out of 14 CK + 65 ms at the nominal
   watchdog oscillator. */
#define STARTUP_CK 14
#define STARTUP_MS 65.0

struct UnoSim {
  avr_t* avr;
  UnoRx* rx;
  UnoWatchdog* wdt;
  avr_run_t core_run; /* simavr swaps it out when the watchdog fires */
  uint32_t reset_pc;  /* the boot section, or 0 */
  double watchdog_hz;
  uint64_t held_until; /* the CPU is held in reset before this cycle */
  uint64_t sketch_at;
  UnoKeyEdge* edges;
  size_t edge_count, edge_capacity;
  UnoReset* resets;
  size_t reset_count, reset_capacity;
  int level; /* last recorded level of pin 2 */
};

static void* grow(void* items, size_t* capacity, size_t size) {
  size_t wanted = *capacity ? 2 * *capacity : 64;
  void* grown = realloc(items, wanted * size);
  if (!grown) abort();
  *capacity = wanted;
  return grown;
}

static void record_level(UnoSim* sim, int closed) {
  if (closed == sim->level) return;
  sim->level = closed;
  if (sim->edge_count == sim->edge_capacity)
    sim->edges = grow(sim->edges, &sim->edge_capacity, sizeof *sim->edges);
  sim->edges[sim->edge_count++] = (UnoKeyEdge){sim->avr->cycle, closed};
}

/* Port D's pin-2 line: raised with the pin's output level on every write. */
static void on_pin2(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  UnoSim* sim = param;
  record_level(sim, uno_sim_key_closed(sim) && value);
}

/* The flash as a programmer leaves it: the sketch, and the bootloader in its
   boot section (one of the four BOOTSZ sizes). */
static int load_flash(const UnoSimBoard* board, uint8_t* flash, uint32_t* reset_pc) {
  uint8_t* used = calloc(FLASH_BYTES, 1);
  if (!used) abort();
  uint32_t low, high, boot_low = 0, boot_high;
  int result = uno_load_hex(board->sketch_hex, flash, used, FLASH_BYTES, &low, &high);
  if (result == 0 && board->boot_hex) {
    result = uno_load_hex(board->boot_hex, flash, used, FLASH_BYTES, &boot_low, &boot_high);
    if (result == 0 && boot_low != 0x7E00 && boot_low != 0x7C00 && boot_low != 0x7800 &&
        boot_low != 0x7000) {
      fprintf(stderr, "uno_sim: %s starts at 0x%X, not at a boot section\n", board->boot_hex,
              boot_low);
      result = -1;
    }
    if (result == 0 && high >= boot_low) {
      fprintf(stderr, "uno_sim: %s reaches into the boot section at 0x%X\n", board->sketch_hex,
              boot_low);
      result = -1;
    }
  }
  free(used);
  *reset_pc = boot_low;
  return result;
}

UnoSim* uno_sim_open_board(const UnoSimBoard* board) {
  uint8_t* flash = malloc(FLASH_BYTES);
  if (!flash) abort();
  for (uint32_t i = 0; i < FLASH_BYTES; i++) flash[i] = 0xFF;
  uint32_t reset_pc = 0;
  if (load_flash(board, flash, &reset_pc) != 0) {
    free(flash);
    return NULL;
  }
  avr_t* avr = avr_make_mcu_by_name("atmega328p");
  if (!avr) {
    free(flash);
    fprintf(stderr, "uno_sim: simavr has no atmega328p\n");
    return NULL;
  }
  avr_init(avr);
  avr->log = LOG_ERROR;
  avr->frequency = UNO_SIM_HZ;
  avr_loadcode(avr, flash, FLASH_BYTES, 0);
  free(flash);

  UnoSim* sim = calloc(1, sizeof *sim);
  if (!sim) abort();
  sim->avr = avr;
  sim->core_run = avr->run;
  sim->reset_pc = reset_pc;
  sim->watchdog_hz = board->watchdog_hz > 0 ? board->watchdog_hz : NOMINAL_WATCHDOG_HZ;
  sim->rx = uno_rx_attach(avr);
  sim->wdt = uno_wdt_attach(avr, sim->watchdog_hz);
  if (!sim->rx || !sim->wdt) abort(); /* every ATmega328P has both */
  avr->reset_pc = reset_pc;
  avr->pc = reset_pc; /* power-on: MCUSR holds PORF */
  sim->sketch_at = UNO_SIM_NEVER;
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_PIN2),
                          on_pin2, sim);
  return sim;
}

UnoSim* uno_sim_open(const char* hex_path) {
  const UnoSimBoard board = {hex_path, NULL, 0};
  return uno_sim_open_board(&board);
}

void uno_sim_close(UnoSim* sim) {
  if (!sim) return;
  avr_terminate(sim->avr);
  free(sim->avr);
  uno_rx_free(sim->rx);
  uno_wdt_free(sim->wdt);
  free(sim->edges);
  free(sim->resets);
  free(sim);
}

uint64_t uno_sim_cycle(const UnoSim* sim) {
  return sim->avr->cycle;
}

/* A reset of CAUSE, with the reset line low for PULSE cycles first: the part
   starts afresh at the boot section once the start-up time-out is over. */
static void reset_part(UnoSim* sim, int cause, uint64_t pulse) {
  avr_t* avr = sim->avr;
  /* The reset flags stay until the program clears them. */
  const avr_regbit_t extrf = avr->reset_flags.extrf, wdrf = avr->reset_flags.wdrf;
  const uint8_t mcusr = avr->data[extrf.reg];
  avr_reset(avr); /* a pending watchdog reset sets WDRF itself */
  avr->data[extrf.reg] |= mcusr;
  avr_regbit_set(avr, cause == UNO_RESET_EXTERNAL ? extrf : wdrf);
  avr->pc = sim->reset_pc;
  uno_rx_reset(sim->rx);
  uno_wdt_after_reset(sim->wdt);

  const uint64_t hold =
      pulse + STARTUP_CK +
      (uint64_t)llround(STARTUP_MS * (UNO_SIM_HZ / 1000) * NOMINAL_WATCHDOG_HZ / sim->watchdog_hz);
  /* What the reset armed starts counting when the CPU starts. */
  for (avr_cycle_timer_slot_p slot = avr->cycle_timers.timer; slot; slot = slot->next)
    slot->when += hold;
  sim->held_until = avr->cycle + hold;
  sim->sketch_at = UNO_SIM_NEVER;
  if (sim->reset_count == sim->reset_capacity)
    sim->resets = grow(sim->resets, &sim->reset_capacity, sizeof *sim->resets);
  sim->resets[sim->reset_count++] = (UnoReset){avr->cycle, cause};
  /* A reset makes every pin an input without a write to the port. */
  record_level(sim, uno_sim_key_closed(sim));
}

int uno_sim_run_until(UnoSim* sim, uint64_t cycle) {
  avr_t* avr = sim->avr;
  while (avr->cycle < cycle) {
    if (avr->run != sim->core_run) {  // the watchdog fired
      reset_part(sim, UNO_RESET_WATCHDOG, 0);
      continue;
    }
    if (avr->cycle < sim->held_until) {
      avr->cycle = cycle < sim->held_until ? cycle : sim->held_until;
      continue;
    }
    if (avr->pc == 0 && sim->sketch_at == UNO_SIM_NEVER) sim->sketch_at = avr->cycle;
    int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed) return -1;
  }
  return 0;
}

void uno_sim_send(UnoSim* sim, uint8_t byte) {
  uno_rx_send(sim->rx, byte);
}

void uno_sim_reset(UnoSim* sim) {
  reset_part(sim, UNO_RESET_EXTERNAL, uno_sim_ms_to_cycles(DTR_PULSE_MS));
}

int uno_sim_key_closed(const UnoSim* sim) {
  avr_ioport_state_t state;
  if (avr_ioctl(sim->avr, AVR_IOCTL_IOPORT_GETSTATE('D'), &state) != 0) return 0;
  return (state.ddr & state.port & (1u << 2)) != 0;
}

size_t uno_sim_edges(const UnoSim* sim, const UnoKeyEdge** edges) {
  *edges = sim->edges;
  return sim->edge_count;
}

size_t uno_sim_resets(const UnoSim* sim, const UnoReset** resets) {
  *resets = sim->resets;
  return sim->reset_count;
}

size_t uno_sim_frames(const UnoSim* sim, const UnoRxFrame** frames) {
  return uno_rx_frames(sim->rx, frames);
}

uint64_t uno_sim_sketch_started(const UnoSim* sim) {
  return sim->sketch_at;
}
