// SPDX-License-Identifier: GPL-3.0-or-later
/* The serial link between the real keyer and a simulated Uno.
 *
 *   uno_bridge [--boot BOOT_HEX] HEX PORTLOG TIMELINE
 *
 * PORTLOG is the growing log of `e2e_helper portlog --opens`, which stamps
 * every byte the keyer writes to its pseudo-terminal with CLOCK_MONOTONIC as
 * it arrives ("SECONDS.NANOSECONDS HEX" a line), and every open and close of
 * the port ("SECONDS.NANOSECONDS open"). The bridge follows that log and runs
 * the companion program's HEX, behind the bootloader BOOT_HEX if given, on a
 * simulated Uno paced to real time, a fixed lag behind the clock: simulated
 * time t is real time t after the bridge started, each byte goes onto the
 * serial line at the simulated time of its arrival, and an open of the port
 * that no one holds open resets the board then, as DTR does. An event the simulation has already
 * passed (the machine stalled longer than the lag) happens at once and is counted as late.
 *
 * On SIGTERM or SIGINT it takes the rest of the log, runs 100 ms further and
 * writes TIMELINE, all times in ms of simulated time since the start:
 *   byte ARRIVAL_MS INJECTED_MS HEX     every byte, in order
 *   open ARRIVAL_MS INJECTED_MS         every open of the port
 *   close ARRIVAL_MS INJECTED_MS        every close
 *   pin EDGE_MS LEVEL                   every change of pin 2 (1 = key closed)
 *   reset MS external|watchdog          every reset of the part
 *   sketch MS                           when the sketch last started
 *   late N                              events injected after their arrival
 *   behind MS                           the most the simulation fell behind
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "uno_sim.h"

enum { kMaxBytes = 1 << 16 };
static const double kLagMs = 20; /* how far the simulation trails the clock */

static volatile sig_atomic_t stop_requested;
static void on_stop(int sig) {
  (void)sig;
  stop_requested = 1;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

enum { kOpen = 0x100, kClose = 0x101 };
static double arrival_ms[kMaxBytes], injected_ms[kMaxBytes];
static unsigned value[kMaxBytes]; /* a byte, kOpen or kClose */
static size_t received;

/* Reads the complete lines that the log has gained since the last call. */
static void follow_log(int fd, double start_ms) {
  static char pending[4096];
  static size_t have;
  ssize_t n;
  while ((n = read(fd, pending + have, sizeof pending - 1 - have)) > 0) {
    have += (size_t)n;
    pending[have] = '\0';
    char* line = pending;
    char* end;
    while ((end = strchr(line, '\n')) != NULL) {
      *end = '\0';
      double stamp_s;
      char what[8];
      unsigned byte;
      if (sscanf(line, "%lf %7s", &stamp_s, what) == 2 && received < kMaxBytes) {
        int event = -1;
        if (strcmp(what, "open") == 0)
          event = kOpen;
        else if (strcmp(what, "close") == 0)
          event = kClose;
        else if (strlen(what) == 2 && sscanf(what, "%x", &byte) == 1)
          event = (int)byte;
        if (event >= 0) {
          arrival_ms[received] = stamp_s * 1e3 - start_ms;
          value[received++] = (unsigned)event;
        }
      }
      line = end + 1;
    }
    have -= (size_t)(line - pending);
    memmove(pending, line, have);
  }
}

int main(int argc, char** argv) {
  UnoSimBoard board = {NULL, NULL, 0};
  if (argc == 6 && strcmp(argv[1], "--boot") == 0) {
    board.boot_hex = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 4) {
    fprintf(stderr, "usage: %s [--boot BOOT_HEX] HEX PORTLOG TIMELINE\n", argv[0]);
    return 2;
  }
  board.sketch_hex = argv[1];
  UnoSim* sim = uno_sim_open_board(&board);
  int log_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (!sim || log_fd < 0) {
    fprintf(stderr, "uno_bridge: cannot load %s or read %s\n", argv[1], argv[2]);
    return 1;
  }
  signal(SIGTERM, on_stop);
  signal(SIGINT, on_stop);

  const double start_ms = now_ms();
  size_t injected = 0, late = 0, open_count = 0;
  double behind_ms = 0;
  for (;;) {
    const int draining = stop_requested;
    follow_log(log_fd, start_ms);
    const double target = now_ms() - start_ms - kLagMs;
    /* Each event happens at its arrival time, or at once when that is past. */
    while (injected < received && (draining || arrival_ms[injected] <= target)) {
      const double at = arrival_ms[injected];
      const double sim_ms = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      if (at > sim_ms) {
        if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(at)) != 0) goto crashed;
      } else if (at < sim_ms) {
        late++;
      }
      injected_ms[injected] = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      const unsigned event = value[injected++];
      /* DTR rises, and resets the board, when the first descriptor of the
         port opens; further opens leave it high, the last close drops it. */
      if (event == kOpen && open_count++ == 0)
        uno_sim_reset(sim);
      else if (event == kClose && open_count > 0)
        open_count--;
      else if (event < kOpen)
        uno_sim_send(sim, (uint8_t)event);
    }
    const double sim_ms = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
    if (draining) {
      if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(sim_ms + 100)) != 0) goto crashed;
      break;
    }
    if (target - sim_ms > behind_ms) behind_ms = target - sim_ms;
    if (target > sim_ms) {
      /* Small steps, so the log is read often. */
      const double step_to = sim_ms + 1 < target ? sim_ms + 1 : target;
      if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(step_to)) != 0) goto crashed;
    } else {
      usleep(500);
    }
  }

  FILE* out = fopen(argv[3], "w");
  if (!out) {
    perror("uno_bridge: timeline");
    return 1;
  }
  for (size_t i = 0; i < injected; i++) {
    if (value[i] == kOpen || value[i] == kClose)
      fprintf(out, "%s %.4f %.4f\n", value[i] == kOpen ? "open" : "close", arrival_ms[i],
              injected_ms[i]);
    else
      fprintf(out, "byte %.4f %.4f %02x\n", arrival_ms[i], injected_ms[i], value[i]);
  }
  const UnoKeyEdge* edges;
  const size_t edge_count = uno_sim_edges(sim, &edges);
  for (size_t i = 0; i < edge_count; i++)
    fprintf(out, "pin %.4f %d\n", uno_sim_cycles_to_ms(edges[i].cycle), edges[i].closed);
  const UnoReset* resets;
  const size_t reset_count = uno_sim_resets(sim, &resets);
  for (size_t i = 0; i < reset_count; i++)
    fprintf(out, "reset %.4f %s\n", uno_sim_cycles_to_ms(resets[i].cycle),
            resets[i].cause == UNO_RESET_EXTERNAL ? "external" : "watchdog");
  if (uno_sim_sketch_started(sim) != UNO_SIM_NEVER)
    fprintf(out, "sketch %.4f\n", uno_sim_cycles_to_ms(uno_sim_sketch_started(sim)));
  fprintf(out, "late %zu\nbehind %.1f\n", late, behind_ms);
  fclose(out);
  uno_sim_close(sim);
  return 0;

crashed:
  fprintf(stderr, "uno_bridge: the simulated program stopped\n");
  return 1;
}
