// SPDX-License-Identifier: GPL-3.0-or-later
/* Small tools the end-to-end scripts need and the shell lacks.
 *
 *   e2e_helper portlog [--opens] LINK LOG
 *       Opens a pseudo-terminal pair, links LINK to its terminal side (the keyer
 *       opens that path as its serial port) and appends every byte that arrives
 *       on the other side to LOG as "SECONDS.NANOSECONDS HEX" (CLOCK_MONOTONIC),
 *       one byte per line, flushed at once. Runs until SIGTERM or SIGINT.
 *       With --opens, every open and close of the terminal side by another
 *       process goes to LOG too, as "SECONDS.NANOSECONDS open" and
 *       "SECONDS.NANOSECONDS close" (inotify on the terminal's node): a real
 *       Uno resets when its port is opened.
 *
 *   e2e_helper keying IN OUT RATE MIN_MS
 *       Reads raw signed 16-bit mono audio and writes the keying it carries as
 *       a clean 800 Hz tone: on where the input has tone (1 ms windows), off
 *       elsewhere. Bursts of tone shorter than MIN_MS are dropped: a starved
 *       audio client plays the tail of an element late, as a few ms of tone in
 *       the middle of a gap; holes shorter than MIN_MS inside tone (the same
 *       stall, heard from the other side) are filled. Prints the ms of tone kept, the ms of silence
 * at the end (so a script can tell when a transmission is over) and the pitch of the input's tone
 * in Hz (from its rising zero crossings).
 *
 *   e2e_helper freezes LOG MIN_MS
 *       Watches for moments when a processor of the machine stands still: on
 *       each processor a thread at a real-time priority above the keyer's
 *       (where the system grants it) sleeps 1 ms at a time and appends
 *       "SECONDS.NANOSECONDS LATE_MS cpuN" to LOG for every wake-up at least
 *       MIN_MS late. Nothing of this machine but a virtual machine's host or
 *       the kernel itself holds such a thread up. Runs until SIGTERM or SIGINT.
 *
 *   e2e_helper close-request WINDOW
 *       Sends WINDOW the WM_DELETE_WINDOW client message a window manager sends
 *       for a click on the close box (there is no window manager under Xvfb).
 *
 *   e2e_helper panel top|bottom PIXELS
 *       Shows a desktop panel: a dock window across the screen's top or bottom
 *       edge that reserves PIXELS of it (_NET_WM_STRUT_PARTIAL), as a taskbar
 *       or top bar does; the window manager leaves that strip out of the work
 *       area. Prints "ready" once mapped; runs until SIGTERM or SIGINT.
 *
 * Compiled with -DE2E_HELPER_NO_X11 it needs no X11 (no close-request, no
 * panel): the beacon's scenarios build it so where no X11 headers are installed.
 */
#define _GNU_SOURCE
#ifndef E2E_HELPER_NO_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stop_requested;

static void on_stop(int sig) {
  (void)sig;
  stop_requested = 1;
}

static void stamp(FILE* log, const char* what) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(log, "%lld.%09ld %s\n", (long long)now.tv_sec, now.tv_nsec, what);
  fflush(log);
}

/* Logs the opens and closes that inotify reports on the terminal side. */
static void log_opens(int watch_fd, FILE* log) {
  char buf[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
  ssize_t n;
  while ((n = read(watch_fd, buf, sizeof buf)) > 0) {
    for (char* p = buf; p < buf + n;) {
      const struct inotify_event* ev = (const struct inotify_event*)p;
      if (ev->mask & IN_OPEN) stamp(log, "open");
      if (ev->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) stamp(log, "close");
      p += sizeof *ev + ev->len;
    }
  }
}

static int portlog(const char* link_path, const char* log_path, int opens) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    perror("portlog: posix_openpt");
    return 1;
  }
  const char* slave_name = ptsname(master);
  if (!slave_name) {
    perror("portlog: ptsname");
    return 1;
  }
  /* Holding the terminal side open ourselves keeps the pair alive between the
     keyer's opens: a master whose slave is closed reads EIO. */
  int slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    perror("portlog: open slave");
    return 1;
  }
  struct termios tio;
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  FILE* log = fopen(log_path, "a");
  if (!log) {
    perror("portlog: log");
    return 1;
  }
  /* Watched after our own open of it, so only the others' opens show. */
  int watch_fd = -1;
  if (opens) {
    watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0 ||
        inotify_add_watch(watch_fd, slave_name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
      perror("portlog: inotify");
      return 1;
    }
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  signal(SIGPIPE, SIG_IGN);

  /* The link appears only once everything is ready, so it doubles as the
     readiness signal for the scripts. */
  char tmp_link[4096];
  snprintf(tmp_link, sizeof tmp_link, "%s.tmp", link_path);
  unlink(tmp_link);
  if (symlink(slave_name, tmp_link) != 0 || rename(tmp_link, link_path) != 0) {
    perror("portlog: symlink");
    return 1;
  }

  while (!stop_requested) {
    struct pollfd pfd[2] = {{.fd = master, .events = POLLIN}, {.fd = watch_fd, .events = POLLIN}};
    int r = poll(pfd, watch_fd >= 0 ? 2 : 1, 200);
    if (r < 0) {
      if (errno == EINTR) continue;
      perror("portlog: poll");
      break;
    }
    /* An open is logged before the bytes that follow it. */
    if (watch_fd >= 0 && (pfd[1].revents & POLLIN)) log_opens(watch_fd, log);
    if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    unsigned char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EIO) {
        usleep(10000);
        continue;
      }
      perror("portlog: read");
      break;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    for (ssize_t i = 0; i < n; i++)
      fprintf(log, "%lld.%09ld %02x\n", (long long)now.tv_sec, now.tv_nsec, buf[i]);
    fflush(log);
  }
  unlink(link_path);
  if (watch_fd >= 0) close(watch_fd);
  fclose(log);
  close(slave);
  close(master);
  return 0;
}

static int keying(const char* in_path, const char* out_path, const char* rate_text,
                  const char* min_ms_text) {
  long rate = atol(rate_text), min_ms = atol(min_ms_text);
  FILE* in = fopen(in_path, "rb");
  if (!in || rate < 1000 || min_ms <= 0) {
    fprintf(stderr, "keying: cannot read %s\n", in_path);
    if (in) fclose(in);
    return 1;
  }
  size_t cap = 1 << 20, n = 0;
  short* s = malloc(cap * sizeof *s);
  for (;;) {
    if (!s) {
      fprintf(stderr, "keying: out of memory\n");
      fclose(in);
      return 1;
    }
    n += fread(s + n, sizeof *s, cap - n, in);
    if (n < cap) break;
    cap *= 2;
    short* grown = realloc(s, cap * sizeof *s);
    if (!grown) free(s);
    s = grown;
  }
  fclose(in);

  size_t win = (size_t)(rate / 1000), windows = n / win;
  unsigned char* on = calloc(windows + 1, 1);
  if (!on) {
    fprintf(stderr, "keying: out of memory\n");
    return 1;
  }
  int peak = 0;
  for (size_t i = 0; i < n; i++) peak = abs(s[i]) > peak ? abs(s[i]) : peak;
  /* A window is tone when its peak passes a tenth of the loudest sample. */
  for (size_t w = 0; w < windows; w++)
    for (size_t i = w * win; i < (w + 1) * win; i++)
      if (peak > 0 && abs(s[i]) * 10 > peak) {
        on[w] = 1;
        break;
      }
  /* Likewise a hole shorter than MIN_MS inside tone: PulseAudio played silence
   * for a starved client and then the rest of the element. */
  for (size_t w = 1, hole = 0; w < windows; w++) {
    if (!on[w]) {
      if (on[w - 1]) hole = w;
    } else if (!on[w - 1] && hole > 0) {
      if ((long)(w - hole) < min_ms) memset(on + hole, 1, w - hole);
      hole = 0;
    }
  }
  size_t tone_ms = 0, last_on = 0, run_start = 0, crossings = 0;
  int heard = 0;
  for (size_t w = 0; w <= windows; w++) {
    if (w < windows && on[w] && (w == 0 || !on[w - 1])) run_start = w;
    if ((w == windows || !on[w]) && w > 0 && on[w - 1]) {
      if ((long)(w - run_start) < min_ms) {
        memset(on + run_start, 0, w - run_start);
      } else {
        tone_ms += w - run_start;
        last_on = w;
        heard = 1;
        for (size_t i = run_start * win + 1; i < w * win; i++)
          if (s[i - 1] < 0 && s[i] >= 0) crossings++;
      }
    }
  }
  for (size_t w = 0; w < windows; w++)
    for (size_t i = w * win; i < (w + 1) * win; i++)
      s[i] = on[w] ? (short)(16000 * sin(2 * M_PI * 800.0 * (double)i / (double)rate)) : 0;
  free(on);
  FILE* out = fopen(out_path, "wb");
  if (!out || fwrite(s, sizeof *s, windows * win, out) != windows * win || fclose(out) != 0) {
    fprintf(stderr, "keying: cannot write %s\n", out_path);
    free(s);
    return 1;
  }
  free(s);
  printf("%zu %zu %.1f\n", tone_ms, heard ? windows - last_on : windows,
         tone_ms ? (double)crossings * 1000.0 / (double)tone_ms : 0.0);
  return 0;
}

#ifndef E2E_HELPER_NO_X11
static int close_request(const char* window_text) {
  char* end = NULL;
  unsigned long window = strtoul(window_text, &end, 0);
  if (!end || *end != '\0' || window == 0) {
    fprintf(stderr, "close-request: bad window id %s\n", window_text);
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "close-request: cannot open display\n");
    return 1;
  }
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = (Window)window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, (Window)window, False, NoEventMask, &ev);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}

static int panel(const char* side, const char* pixels_text) {
  const int top = strcmp(side, "top") == 0;
  const long pixels = strtol(pixels_text, NULL, 10);
  if ((!top && strcmp(side, "bottom") != 0) || pixels <= 0) {
    fprintf(stderr, "panel: top|bottom PIXELS\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "panel: cannot open display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  const int y = top ? 0 : height - (int)pixels;
  Window window = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, y, (unsigned)width,
                                      (unsigned)pixels, 0, 0, 0x404040);
  Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, (unsigned char*)&type, 1);
  /* left, right, top, bottom, then the start and end of each strip */
  long strut[12] = {0};
  if (top) {
    strut[2] = pixels;
    strut[9] = width - 1;
  } else {
    strut[3] = pixels;
    strut[11] = width - 1;
  }
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, (unsigned char*)strut, 12);
  XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, (unsigned char*)strut, 4);
  /* Where it asks to be, not where the window manager would place it. */
  XSizeHints hints;
  memset(&hints, 0, sizeof hints);
  hints.flags = USPosition | PPosition | PMinSize | PMaxSize;
  hints.x = 0;
  hints.y = y;
  hints.min_width = hints.max_width = width;
  hints.min_height = hints.max_height = (int)pixels;
  XSetWMNormalHints(dpy, window, &hints);
  XMapWindow(dpy, window);
  XSync(dpy, False);
  printf("ready\n");
  fflush(stdout);
  signal(SIGTERM, on_stop);
  signal(SIGINT, on_stop);
  while (!stop_requested) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
    usleep(50000);
  }
  XCloseDisplay(dpy);
  return 0;
}
#endif

// One watcher per processor: a virtual machine's host stops one virtual
// processor at a time, and a watcher elsewhere would not notice.
struct freeze_watch {
  int cpu;
  long min_ms;
  FILE* log;
  pthread_mutex_t* log_lock;
};

static void* watch_processor(void* arg) {
  const struct freeze_watch* w = arg;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(w->cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
  const struct timespec step = {0, 1000000};
  while (!stop_requested) {
    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    clock_nanosleep(CLOCK_MONOTONIC, 0, &step, NULL);
    clock_gettime(CLOCK_MONOTONIC, &after);
    const double late_ms = (double)(after.tv_sec - before.tv_sec) * 1e3 +
                           (double)(after.tv_nsec - before.tv_nsec) / 1e6 - 1.0;
    if (late_ms >= (double)w->min_ms) {
      pthread_mutex_lock(w->log_lock);
      fprintf(w->log, "%lld.%09ld %.1f cpu%d\n", (long long)before.tv_sec, before.tv_nsec,
              late_ms, w->cpu);
      fflush(w->log);
      pthread_mutex_unlock(w->log_lock);
    }
  }
  return NULL;
}

static int freezes(const char* log_path, const char* min_text) {
  const long min_ms = strtol(min_text, NULL, 10);
  FILE* log = fopen(log_path, "a");
  if (log == NULL || min_ms < 1) {
    fprintf(stderr, "freezes: cannot write %s, or MIN_MS is not a number of ms\n", log_path);
    return 2;
  }
  signal(SIGTERM, on_stop);
  signal(SIGINT, on_stop);
  // Above every thread of the keyer: only the host or the kernel holds it up.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  struct sched_param param = {.sched_priority = 70};
  pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  pthread_attr_setschedparam(&attr, &param);
  pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
  enum { kMostProcessors = 256 };
  static struct freeze_watch watches[kMostProcessors];
  static pthread_t threads[kMostProcessors];
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (processors < 1) processors = 1;
  if (processors > kMostProcessors) processors = kMostProcessors;
  for (long i = 0; i < processors; ++i) {
    watches[i] = (struct freeze_watch){(int)i, min_ms, log, &log_lock};
    if (pthread_create(&threads[i], &attr, watch_processor, &watches[i]) != 0) {
      // Without the privilege for real time, an ordinary thread: waits of the
      // scheduler then count as standstills too.
      if (i == 0) fprintf(stderr, "freezes: no real-time priority: the scheduler's waits count too\n");
      if (pthread_create(&threads[i], NULL, watch_processor, &watches[i]) != 0) return 2;
    }
  }
  for (long i = 0; i < processors; ++i) pthread_join(threads[i], NULL);
  fclose(log);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "portlog") == 0) return portlog(argv[2], argv[3], 0);
  if (argc == 5 && strcmp(argv[1], "portlog") == 0 && strcmp(argv[2], "--opens") == 0)
    return portlog(argv[3], argv[4], 1);
  if (argc == 6 && strcmp(argv[1], "keying") == 0)
    return keying(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 4 && strcmp(argv[1], "freezes") == 0) return freezes(argv[2], argv[3]);
#ifndef E2E_HELPER_NO_X11
  if (argc == 3 && strcmp(argv[1], "close-request") == 0) return close_request(argv[2]);
  if (argc == 4 && strcmp(argv[1], "panel") == 0) return panel(argv[2], argv[3]);
#endif
  fprintf(
      stderr,
      "usage: %s portlog [--opens] LINK LOG | keying IN OUT RATE MIN_MS | freezes LOG MIN_MS |\n"
      "       close-request WINDOW |\n"
      "       panel top|bottom PIXELS\n",
      argv[0]);
  return 2;
}
