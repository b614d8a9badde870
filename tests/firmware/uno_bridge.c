/* The serial link between the real keyer and a simulated Uno.
 *
 *   uno_bridge LINK HEX PORTLOG TIMELINE
 *
 * Opens a pseudo-terminal pair and links LINK to its terminal side (the keyer
 * opens that path as its serial port). A reader thread stamps every byte that
 * arrives with CLOCK_MONOTONIC and appends it to PORTLOG as
 * "SECONDS.NANOSECONDS HEX" (the format of e2e_helper portlog, so the scenario
 * helpers work on it). The main thread runs the companion program's HEX on a
 * simulated ATmega328P paced to real time, a fixed lag behind the clock:
 * simulated time t is real time t after the start, and each byte enters the
 * simulated UART at the simulated time of its arrival. A byte the simulation
 * has already passed (the machine stalled longer than the lag) enters at once
 * and is counted as late.
 *
 * On SIGTERM or SIGINT it takes the remaining bytes, runs 100 ms further and
 * writes TIMELINE, all times in ms of simulated time since the start:
 *   byte ARRIVAL_MS INJECTED_MS HEX     every byte, in order
 *   pin EDGE_MS LEVEL                   every change of pin 2 (1 = key closed)
 *   late N                              bytes injected after their arrival
 *   behind MS                           the most the simulation fell behind
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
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

/* Bytes from the reader thread, in arrival order. */
static struct {
  pthread_mutex_t lock;
  double arrival_ms[kMaxBytes]; /* since start_ms */
  uint8_t value[kMaxBytes];
  size_t count;
} received = {.lock = PTHREAD_MUTEX_INITIALIZER};

static double start_ms;
static int master_fd;
static FILE* port_log;

static void* reader(void* arg) {
  (void)arg;
  /* Stamps are taken as bytes are read: when allowed (root), this thread runs
     ahead of everything else on the machine. */
  struct sched_param param = {.sched_priority = 10};
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  while (!stop_requested) {
    struct pollfd pfd = {.fd = master_fd, .events = POLLIN};
    int r = poll(&pfd, 1, 100);
    if (r <= 0) continue;
    uint8_t buf[256];
    ssize_t n = read(master_fd, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) break;
      usleep(1000);
      continue;
    }
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    double at = t.tv_sec * 1e3 + t.tv_nsec / 1e6 - start_ms;
    pthread_mutex_lock(&received.lock);
    for (ssize_t i = 0; i < n && received.count < kMaxBytes; i++) {
      received.arrival_ms[received.count] = at;
      received.value[received.count++] = buf[i];
      fprintf(port_log, "%lld.%09ld %02x\n", (long long)t.tv_sec, t.tv_nsec, buf[i]);
    }
    pthread_mutex_unlock(&received.lock);
    fflush(port_log);
  }
  return NULL;
}

static int open_link(const char* link_path) {
  master_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd < 0 || grantpt(master_fd) != 0 || unlockpt(master_fd) != 0) return -1;
  const char* slave_name = ptsname(master_fd);
  /* Our own hold on the terminal side keeps the pair alive between the
     keyer's opens (a master whose slave is closed reads EIO). */
  int slave = slave_name ? open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) return -1;
  struct termios tio;
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  /* The link appears when everything is ready: the scripts wait for it. */
  char tmp_link[4096];
  snprintf(tmp_link, sizeof tmp_link, "%s.tmp", link_path);
  unlink(tmp_link);
  if (symlink(slave_name, tmp_link) != 0 || rename(tmp_link, link_path) != 0) return -1;
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s LINK HEX PORTLOG TIMELINE\n", argv[0]);
    return 2;
  }
  UnoSim* sim = uno_sim_open(argv[2]);
  port_log = fopen(argv[3], "a");
  if (!sim || !port_log) {
    fprintf(stderr, "uno_bridge: cannot load %s or open %s\n", argv[2], argv[3]);
    return 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);

  start_ms = now_ms();
  if (open_link(argv[1]) != 0) {
    perror("uno_bridge: pseudo-terminal");
    return 1;
  }
  pthread_t thread;
  if (pthread_create(&thread, NULL, reader, NULL) != 0) {
    fprintf(stderr, "uno_bridge: no reader thread\n");
    return 1;
  }

  static double injected_ms[kMaxBytes];
  size_t injected = 0, late = 0;
  double behind_ms = 0;
  int draining = 0;
  for (;;) {
    if (stop_requested && !draining) {
      pthread_join(thread, NULL);
      draining = 1;
    }
    double target = now_ms() - start_ms - kLagMs;
    pthread_mutex_lock(&received.lock);
    size_t count = received.count;
    pthread_mutex_unlock(&received.lock);
    if (draining && count > 0) {
      double last = received.arrival_ms[count - 1];
      if (target < last) target = last;
    }
    /* Each byte enters at its arrival time, or at once when that is past. */
    while (injected < count && (draining || received.arrival_ms[injected] <= target)) {
      double at = received.arrival_ms[injected];
      double sim_ms = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      if (at > sim_ms) {
        if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(at)) != 0) goto crashed;
      } else if (at < sim_ms) {
        late++;
      }
      injected_ms[injected] = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
      uno_sim_send(sim, received.value[injected++]);
    }
    if (draining) {
      target = uno_sim_cycles_to_ms(uno_sim_cycle(sim)) + 100;
      if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(target)) != 0) goto crashed;
      break;
    }
    double sim_ms = uno_sim_cycles_to_ms(uno_sim_cycle(sim));
    if (target - sim_ms > behind_ms) behind_ms = target - sim_ms;
    if (target > sim_ms) {
      /* Small steps, so a new byte never waits long for its turn. */
      double step_to = sim_ms + 1 < target ? sim_ms + 1 : target;
      if (uno_sim_run_until(sim, uno_sim_ms_to_cycles(step_to)) != 0) goto crashed;
    } else {
      usleep(500);
    }
  }

  FILE* out = fopen(argv[4], "w");
  if (!out) {
    perror("uno_bridge: timeline");
    return 1;
  }
  for (size_t i = 0; i < injected; i++)
    fprintf(out, "byte %.4f %.4f %02x\n", received.arrival_ms[i], injected_ms[i],
            received.value[i]);
  const UnoKeyEdge* edges;
  size_t edge_count = uno_sim_edges(sim, &edges);
  for (size_t i = 0; i < edge_count; i++)
    fprintf(out, "pin %.4f %d\n", uno_sim_cycles_to_ms(edges[i].cycle), edges[i].closed);
  fprintf(out, "late %zu\nbehind %.1f\n", late, behind_ms);
  fclose(out);
  unlink(argv[1]);
  uno_sim_close(sim);
  return 0;

crashed:
  fprintf(stderr, "uno_bridge: the simulated program stopped\n");
  return 1;
}
