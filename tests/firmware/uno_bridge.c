/* The serial link between the real keyer and a simulated Uno.
 *
 *   uno_bridge HEX PORTLOG TIMELINE
 *
 * PORTLOG is the growing log of `e2e_helper portlog`, which stamps every byte
 * the keyer writes to its pseudo-terminal with CLOCK_MONOTONIC as it arrives
 * ("SECONDS.NANOSECONDS HEX" a line). The bridge follows that log and runs the
 * companion program's HEX on a simulated ATmega328P paced to real time, a
 * fixed lag behind the clock: simulated time t is real time t after the
 * bridge started, and each byte enters the simulated UART at the simulated
 * time of its arrival. A byte the simulation has already passed (the machine
 * stalled longer than the lag) enters at once and is counted as late.
 *
 * On SIGTERM or SIGINT it takes the rest of the log, runs 100 ms further and
 * writes TIMELINE, all times in ms of simulated time since the start:
 *   byte ARRIVAL_MS INJECTED_MS HEX     every byte, in order
 *   pin EDGE_MS LEVEL                   every change of pin 2 (1 = key closed)
 *   late N                              bytes injected after their arrival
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

static double arrival_ms[kMaxBytes], injected_ms[kMaxBytes];
static unsigned value[kMaxBytes];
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
      unsigned byte;
      if (sscanf(line, "%lf %x", &stamp_s, &byte) == 2 && received < kMaxBytes) {
        arrival_ms[received] = stamp_s * 1e3 - start_ms;
        value[received++] = byte;
      }
      line = end + 1;
    }
    have -= (size_t)(line - pending);
    memmove(pending, line, have);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s HEX PORTLOG TIMELINE\n", argv[0]);
    return 2;
  }
  UnoSim* sim = uno_sim_open(argv[1]);
  int log_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (!sim || log_fd < 0) {
    fprintf(stderr, "uno_bridge: cannot load %s or read %s\n", argv[1], argv[2]);
    return 1;
  }
  signal(SIGTERM, on_stop);
  signal(SIGINT, on_stop);

  const double start_ms = now_ms();
  size_t injected = 0, late = 0;
  double behind_ms = 0;
  for (;;) {
    const int draining = stop_requested;
    follow_log(log_fd, start_ms);
    const double target = now_ms() - start_ms - kLagMs;
    /* Each byte enters at its arrival time, or at once when that is past. */
    while (injected < received && (draining || arrival_ms[injected] <= target)) {
      const double at = arrival_ms[injected];
      const double sim_ms = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      if (at > sim_ms) {
        if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(at)) != 0) goto crashed;
      } else if (at < sim_ms) {
        late++;
      }
      injected_ms[injected] = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      uno_sim_send(sim, (uint8_t)value[injected++]);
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
  for (size_t i = 0; i < injected; i++)
    fprintf(out, "byte %.4f %.4f %02x\n", arrival_ms[i], injected_ms[i], value[i]);
  const UnoKeyEdge* edges;
  const size_t edge_count = uno_sim_edges(sim, &edges);
  for (size_t i = 0; i < edge_count; i++)
    fprintf(out, "pin %.4f %d\n", uno_sim_cycles_to_ms(edges[i].cycle), edges[i].closed);
  fprintf(out, "late %zu\nbehind %.1f\n", late, behind_ms);
  fclose(out);
  uno_sim_close(sim);
  return 0;

crashed:
  fprintf(stderr, "uno_bridge: the simulated program stopped\n");
  return 1;
}
