// SPDX-License-Identifier: GPL-3.0-or-later
// A serial adapter's modem lines for a pseudo-terminal, which has none (its
// DTR and RTS calls answer ENOTTY). Preloaded (LD_PRELOAD) into the keyer, or
// into Wine, whose serial driver turns EscapeCommFunction and the DCB's line
// controls into the same calls, it takes the modem-line ioctls for the one
// device named by BRIVANO_MODEM_DEVICE, keeps the lines' state and appends
// every event to the file BRIVANO_MODEM_LOG, one line each:
//
//   MONOTONIC_NS PID EVENT DTR RTS B0
//
// EVENT is "open", "close", "speed" (a tcsetattr) or "line" (a modem-line
// call that changed a line); DTR and RTS are the levels after it (1 raised),
// B0 whether the port's speed is B0. The state lives in the file itself (its
// last line), so it holds across opens and processes, as a driver keeps a
// port's settings. Linux's own behaviour is stood in too: an open raises both
// lines unless the speed is B0, leaving B0 raises them, setting B0 and the
// close (hang-up on close) drop them. A real adapter would do the same; what
// the stand-in cannot show is the electrical edge's own delay in the USB
// chip (a millisecond or so), nor a close by the process's death.
//   BRIVANO_MODEM_REFUSE=1 makes the modem-line calls fail with EIO, as an
// adapter without the lines does.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

struct lines {
  int dtr, rts, b0;
};

static int is_target(int fd) {
  const char* device = getenv("BRIVANO_MODEM_DEVICE");
  if (!device || !*device || fd < 0) return 0;
  struct stat want, got;
  if (stat(device, &want) != 0 || fstat(fd, &got) != 0) return 0;
  return S_ISCHR(got.st_mode) && got.st_rdev == want.st_rdev;
}

static int log_open(void) {
  const char* path = getenv("BRIVANO_MODEM_LOG");
  if (!path || !*path) return -1;
  static int (*real_open)(const char*, int, ...) = NULL;
  if (!real_open) real_open = dlsym(RTLD_NEXT, "open");
  const int fd = real_open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

// The state after the file's last line; a new adapter's lines are down and
// its speed is the driver's default (not B0).
static struct lines read_state(int logfd) {
  struct lines s = {0, 0, 0};
  char buf[65536];
  const off_t size = lseek(logfd, 0, SEEK_END);
  const off_t from = size > (off_t)sizeof buf - 1 ? size - (off_t)sizeof buf + 1 : 0;
  const ssize_t n = pread(logfd, buf, sizeof buf - 1, from);
  if (n <= 0) return s;
  buf[n] = 0;
  while (n > 0 && (buf[strlen(buf) - 1] == '\n')) buf[strlen(buf) - 1] = 0;
  const char* last = strrchr(buf, '\n');
  last = last ? last + 1 : buf;
  long long ns;
  int pid;
  char event[16];
  if (sscanf(last, "%lld %d %15s %d %d %d", &ns, &pid, event, &s.dtr, &s.rts, &s.b0) != 6)
    s.dtr = s.rts = s.b0 = 0;
  return s;
}

static void write_state(int logfd, const char* event, struct lines s) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[128];
  const int n = snprintf(line, sizeof line, "%lld %d %s %d %d %d\n",
                         (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec, (int)getpid(), event,
                         s.dtr, s.rts, s.b0);
  if (n > 0) (void)!write(logfd, line, (size_t)n);
}

static void log_close(int logfd) {
  flock(logfd, LOCK_UN);
  close(logfd);
}

static void note_open(int fd) {
  if (!is_target(fd)) return;
  const int logfd = log_open();
  if (logfd < 0) return;
  struct lines s = read_state(logfd);
  if (!s.b0) s.dtr = s.rts = 1;
  write_state(logfd, "open", s);
  log_close(logfd);
}

static int vopen(const char* name, const char* path, int flags, va_list ap) {
  int (*real)(const char*, int, ...) = dlsym(RTLD_NEXT, name);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  const int fd = real(path, flags, mode);
  note_open(fd);
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = vopen("open", path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = vopen("open64", path, flags, ap);
  va_end(ap);
  return fd;
}

static int vopenat(const char* name, int dir, const char* path, int flags, va_list ap) {
  int (*real)(int, const char*, int, ...) = dlsym(RTLD_NEXT, name);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
  const int fd = real(dir, path, flags, mode);
  note_open(fd);
  return fd;
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = vopenat("openat", dir, path, flags, ap);
  va_end(ap);
  return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = vopenat("openat64", dir, path, flags, ap);
  va_end(ap);
  return fd;
}

int close(int fd) {
  static int (*real)(int) = NULL;
  if (!real) real = dlsym(RTLD_NEXT, "close");
  if (is_target(fd)) {
    const int logfd = log_open();
    if (logfd >= 0) {
      struct lines s = read_state(logfd);
      s.dtr = s.rts = 0;  // hang-up on close
      write_state(logfd, "close", s);
      log_close(logfd);
    }
  }
  return real(fd);
}

int tcsetattr(int fd, int when, const struct termios* tio) {
  static int (*real)(int, int, const struct termios*) = NULL;
  if (!real) real = dlsym(RTLD_NEXT, "tcsetattr");
  const int result = real(fd, when, tio);
  if (result == 0 && is_target(fd)) {
    const int logfd = log_open();
    if (logfd >= 0) {
      struct lines s = read_state(logfd);
      const int b0 = cfgetospeed(tio) == B0;
      if (b0 && !s.b0) s.dtr = s.rts = 0;
      if (!b0 && s.b0) {
        s.dtr = 1;
        if (!(tio->c_cflag & CRTSCTS)) s.rts = 1;
      }
      s.b0 = b0;
      write_state(logfd, "speed", s);
      log_close(logfd);
    }
  }
  return result;
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*real)(int, unsigned long, ...) = NULL;
  if (!real) real = dlsym(RTLD_NEXT, "ioctl");
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const int modem =
      request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (!modem || !is_target(fd)) return real(fd, request, arg);
  const char* refuse = getenv("BRIVANO_MODEM_REFUSE");
  if (refuse && *refuse == '1') {
    errno = EIO;
    return -1;
  }
  const int logfd = log_open();
  if (logfd < 0) {
    errno = EIO;
    return -1;
  }
  struct lines s = read_state(logfd);
  const struct lines before = s;
  int* bits = arg;
  if (request == TIOCMGET) {
    *bits = (s.dtr ? TIOCM_DTR : 0) | (s.rts ? TIOCM_RTS : 0);
  } else {
    const int dtr = (*bits & TIOCM_DTR) != 0, rts = (*bits & TIOCM_RTS) != 0;
    if (request == TIOCMSET) {
      s.dtr = dtr;
      s.rts = rts;
    } else {
      const int level = request == TIOCMBIS;
      if (dtr) s.dtr = level;
      if (rts) s.rts = level;
    }
  }
  if (s.dtr != before.dtr || s.rts != before.rts) write_state(logfd, "line", s);
  log_close(logfd);
  return 0;
}
