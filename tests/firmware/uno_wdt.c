// SPDX-License-Identifier: GPL-3.0-or-later
/* The watchdog of the simulated part, timed like the hardware's.
 *
 * simavr 1.6 arms the watchdog with the right period on a restart (WDR) or
 * when it is switched on, but a new prescaler written in the timed sequence
 * keeps the old deadline: it reads the prescaler back after the write, sees
 * no change and leaves the timer alone. On the part the counter runs on and
 * the new prescaler taps it: the time-out comes at the next whole period of
 * the new prescaler since the last restart, within one new period. This
 * module wraps simavr's register write and moves simavr's timer to that
 * deadline; it also times the watchdog with an oscillator other than the
 * nominal 128 kHz. */
#include <avr_watchdog.h>
#include <math.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_regbit.h>
#include <stdlib.h>
#include <string.h>

#include "uno_parts.h"

struct UnoWatchdog {
  avr_t* avr;
  avr_watchdog_t* wd;
  double hz;
  avr_cycle_timer_t timer; /* simavr's time-out, beside its WDCE timer */
  avr_io_write_t write;
  void* param;
  uint64_t period; /* the period the running timer was armed with */
};

static avr_cycle_timer_slot_p timer_slot(const UnoWatchdog* wdt) {
  for (avr_cycle_timer_slot_p slot = wdt->avr->cycle_timers.timer; slot; slot = slot->next)
    if (slot->param == wdt->wd && slot->timer == wdt->timer) return slot;
  return NULL;
}

static uint64_t period_cycles(const UnoWatchdog* wdt) {
  unsigned wdp = avr_regbit_get_array(wdt->avr, wdt->wd->wdp, 4);
  return (uint64_t)llround(2048.0 * (1u << wdp) * (double)wdt->avr->frequency / wdt->hz);
}

/* Puts simavr's timer where the part would fire: WAS_RUNNING with the timer
   that had been due at OLD_DEADLINE, after a restart OLD_PERIOD before it. */
static void rearm(UnoWatchdog* wdt, int was_running, uint64_t old_deadline, uint64_t old_period) {
  avr_t* avr = wdt->avr;
  const uint64_t period = period_cycles(wdt);
  wdt->wd->cycle_count = period; /* what the next WDR arms */
  if (!timer_slot(wdt)) return;
  const uint64_t now = avr->cycle;
  uint64_t deadline = now + period;
  if (was_running && old_deadline >= old_period) {
    const uint64_t restart = old_deadline - old_period;
    const uint64_t periods = now > restart ? (now - restart + period - 1) / period : 1;
    deadline = restart + (periods ? periods : 1) * period;
  }
  avr_cycle_timer_cancel(avr, wdt->timer, wdt->wd);
  avr_cycle_timer_register(avr, deadline - now, wdt->timer, wdt->wd);
  wdt->period = period;
}

static void write_wdtcsr(avr_t* avr, avr_io_addr_t addr, uint8_t value, void* param) {
  UnoWatchdog* wdt = param;
  avr_cycle_timer_slot_p slot = timer_slot(wdt);
  const int was_running = slot != NULL;
  const uint64_t old_deadline = slot ? slot->when : 0;
  wdt->write(avr, addr, value, wdt->param);
  rearm(wdt, was_running, old_deadline, wdt->period);
}

UnoWatchdog* uno_wdt_attach(avr_t* avr, double hz) {
  avr_watchdog_t* wd = NULL;
  for (avr_io_t* io = avr->io_port; io; io = io->next)
    if (strcmp(io->kind, "watchdog") == 0) wd = (avr_watchdog_t*)io;
  if (!wd) return NULL;
  UnoWatchdog* wdt = calloc(1, sizeof *wdt);
  if (!wdt) abort();
  wdt->avr = avr;
  wdt->wd = wd;
  wdt->hz = hz;
  /* simavr's time-out callback is private: a restart of the watchdog,
     switched on for a moment, shows which of the timers is that one. */
  avr_regbit_set(avr, wd->wde);
  avr_ioctl(avr, AVR_IOCTL_WATCHDOG_RESET, NULL);
  for (avr_cycle_timer_slot_p slot = avr->cycle_timers.timer; slot; slot = slot->next)
    if (slot->param == wd) wdt->timer = slot->timer;
  if (wdt->timer) avr_cycle_timer_cancel(avr, wdt->timer, wd);
  avr_regbit_clear(avr, wd->wde);
  if (!wdt->timer) {
    free(wdt);
    return NULL;
  }
  const int io = AVR_DATA_TO_IO(wd->wdce.reg);
  wdt->write = avr->io[io].w.c;
  wdt->param = avr->io[io].w.param;
  avr->io[io].w.c = write_wdtcsr;
  avr->io[io].w.param = wdt;
  return wdt;
}

void uno_wdt_free(UnoWatchdog* wdt) {
  free(wdt);
}

void uno_wdt_after_reset(UnoWatchdog* wdt) {
  /* After a watchdog reset simavr restarts it (WDE forced, 16 ms). */
  rearm(wdt, 0, 0, 0);
}
