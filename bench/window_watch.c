/* Starts a program and reports, from the X server's own events, when its
 * windows map and when a photo appears in one of them; optionally the PSS of
 * its process tree some time after that, or how long stepping to the next
 * photo takes.
 *
 *   window_watch [--paint-min-width PX] [--pss-after MS] [--timeout MS]
 *                [--step-key KEYSYM [--settle MS]] -- CMD ARGS...
 *
 * Prints lines "map MS WxH" (every window), "target MS" (the first at least
 * --paint-min-width wide), "painted MS", "pss KIB NAME", "private KIB NAME"
 * (private clean + dirty) and "libs N NAME" (shared objects mapped; one each
 * per process) and "pss-total KIB"; MS counts from just before the exec, whose
 * CLOCK_MONOTONIC time "t0 MS" gives. Without a window
 * manager every top-level window is a child of the root, so MapNotify on the
 * root sees it at once. "Painted" means that most of the samples taken over
 * the window's centre have colours of their own: true of a photo, not of an
 * empty or text-only page or of an icon. With --step-key, the key is pressed
 * (XTest) --settle ms (default 1500) after the photo painted, and "stepped MS"
 * gives the time from the press until another photo fills the centre. The
 * program's process group is ended at the end.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

enum { kSamples = 1024 };

/* 32 x 32 samples of the window's centre third; false when it cannot be read. */
static int centre_samples(Display* d, Window w, int width, int height, unsigned long* px) {
  int x = width / 3, y = height / 3, cw = width / 3, ch = height / 3;
  if (cw < 8 || ch < 8) return 0;
  XImage* img = XGetImage(d, w, x, y, cw, ch, AllPlanes, ZPixmap);
  if (!img) return 0;
  int n = 0;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) px[n++] = XGetPixel(img, j * cw / 32, i * ch / 32) & 0xffffff;
  XDestroyImage(img);
  return 1;
}

static int compare_colours(const void* a, const void* b) {
  unsigned long x = *(const unsigned long*)a, y = *(const unsigned long*)b;
  return (x > y) - (x < y);
}

/* Fraction of samples whose colour no other sample has: near 1 for a photo,
 * small for flat areas, text and icons. */
static double photo_fraction(const unsigned long* px) {
  unsigned long sorted[kSamples];
  memcpy(sorted, px, sizeof sorted);
  qsort(sorted, kSamples, sizeof sorted[0], compare_colours);
  int unique = 0;
  for (int i = 0; i < kSamples; ++i) {
    int same_before = i > 0 && sorted[i - 1] == sorted[i];
    int same_after = i + 1 < kSamples && sorted[i + 1] == sorted[i];
    unique += !same_before && !same_after;
  }
  return (double)unique / kSamples;
}

/* Fraction of samples that clearly changed between two readings. */
static double changed_fraction(const unsigned long* a, const unsigned long* b) {
  int changed = 0;
  for (int j = 0; j < kSamples; ++j) {
    int dr = (int)((a[j] >> 16) & 255) - (int)((b[j] >> 16) & 255);
    int dg = (int)((a[j] >> 8) & 255) - (int)((b[j] >> 8) & 255);
    int db = (int)(a[j] & 255) - (int)(b[j] & 255);
    changed += abs(dr) + abs(dg) + abs(db) > 24;
  }
  return (double)changed / kSamples;
}

/* The PSS of `pid`, and in *private_kib its private (clean + dirty) memory. */
static long pss_of(int pid, long* private_kib) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  *private_kib = 0;
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "Pss:", 4) == 0) kib = strtol(line + 4, NULL, 10);
    if (strncmp(line, "Private_Clean:", 14) == 0) *private_kib += strtol(line + 14, NULL, 10);
    if (strncmp(line, "Private_Dirty:", 14) == 0) *private_kib += strtol(line + 14, NULL, 10);
  }
  fclose(f);
  return kib;
}

/* Distinct shared objects mapped into `pid`. */
static int libraries_of(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/maps", pid);
  FILE* f = fopen(path, "r");
  if (!f) return 0;
  enum { kMaxLibs = 2048 };
  static char seen[kMaxLibs][128];
  int count = 0;
  char line[512];
  while (fgets(line, sizeof line, f)) {
    char* name = strchr(line, '/');
    if (!name || !strstr(name, ".so")) continue;
    name[strcspn(name, "\n")] = 0;
    int known = 0;
    for (int i = 0; i < count && !known; ++i) known = strncmp(seen[i], name, 127) == 0;
    if (!known && count < kMaxLibs) snprintf(seen[count++], sizeof seen[0], "%s", name);
  }
  fclose(f);
  return count;
}

static int parent_of(int pid, char* name, size_t name_size) {
  char path[64], buf[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  size_t len = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[len] = 0;
  char* open = strchr(buf, '(');
  char* close = strrchr(buf, ')');
  if (!open || !close) return -1;
  size_t n = (size_t)(close - open - 1);
  if (n >= name_size) n = name_size - 1;
  memcpy(name, open + 1, n);
  name[n] = 0;
  char state;
  int ppid;
  if (sscanf(close + 2, "%c %d", &state, &ppid) != 2) return -1;
  return ppid;
}

/* Sums the PSS of `root` and all its descendants, printing each. */
static void report_pss(int root) {
  enum { kMax = 65536 };
  static int pids[kMax], ppids[kMax];
  static char names[kMax][32];
  int count = 0;
  DIR* proc = opendir("/proc");
  struct dirent* e;
  while (proc && (e = readdir(proc)) && count < kMax) {
    int pid = atoi(e->d_name);
    if (pid <= 0) continue;
    int ppid = parent_of(pid, names[count], sizeof names[count]);
    if (ppid < 0) continue;
    pids[count] = pid;
    ppids[count] = ppid;
    ++count;
  }
  if (proc) closedir(proc);
  static int in_tree[kMax];
  memset(in_tree, 0, sizeof in_tree);
  for (int changed = 1; changed;) {
    changed = 0;
    for (int i = 0; i < count; ++i) {
      if (in_tree[i]) continue;
      int parent_in = pids[i] == root;
      for (int j = 0; j < count && !parent_in; ++j) parent_in = in_tree[j] && pids[j] == ppids[i];
      if (parent_in) in_tree[i] = changed = 1;
    }
  }
  long total = 0;
  for (int i = 0; i < count; ++i) {
    if (!in_tree[i]) continue;
    long private_kib;
    long kib = pss_of(pids[i], &private_kib);
    total += kib;
    printf("pss %ld %s\n", kib, names[i]);
    printf("private %ld %s\n", private_kib, names[i]);
    printf("libs %d %s\n", libraries_of(pids[i]), names[i]);
  }
  printf("pss-total %ld\n", total);
}

int main(int argc, char** argv) {
  int paint_min_width = 600;
  double pss_after = -1, timeout = 20000, settle = 1500;
  const char* step_key = NULL;
  int i = 1;
  for (; i < argc; ++i) {
    if (!strcmp(argv[i], "--")) {
      ++i;
      break;
    } else if (!strcmp(argv[i], "--paint-min-width") && i + 1 < argc) {
      paint_min_width = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--pss-after") && i + 1 < argc) {
      pss_after = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) {
      timeout = atof(argv[++i]);
    } else if (!strcmp(argv[i], "--step-key") && i + 1 < argc) {
      step_key = argv[++i];
    } else if (!strcmp(argv[i], "--settle") && i + 1 < argc) {
      settle = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: window_watch [--paint-min-width PX] [--pss-after MS] [--timeout MS]"
                      " [--step-key KEYSYM [--settle MS]] -- CMD...\n");
      return 2;
    }
  }
  if (i >= argc) return 2;
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "window_watch: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureNotifyMask);
  XSync(d, False);

  double t0 = now_ms();
  printf("t0 %.1f\n", t0);
  pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[i], argv + i);
    _exit(127);
  }
  setpgid(child, child);

  Window target = 0;
  int tw = 0, th = 0;
  double painted = -1, mapped = -1, pressed = -1, stepped = -1;
  unsigned long px[kSamples], before[kSamples];
  int fd = ConnectionNumber(d);
  while (now_ms() - t0 < timeout) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type != MapNotify || ev.xmap.event != root || ev.xmap.override_redirect) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, ev.xmap.window, &a) || a.width < 100) continue;
      double t = now_ms() - t0;
      printf("map %.1f %dx%d\n", t, a.width, a.height);
      fflush(stdout);
      if (!target && a.width >= paint_min_width) {
        target = ev.xmap.window, tw = a.width, th = a.height, mapped = t;
        printf("target %.1f\n", t);
      }
    }
    if (target && painted < 0 && centre_samples(d, target, tw, th, px) &&
        photo_fraction(px) > 0.5) {
      painted = now_ms() - t0;
      printf("painted %.1f\n", painted);
      fflush(stdout);
      if (pss_after < 0 && !step_key) break;
    }
    if (step_key && painted >= 0 && pressed < 0 && now_ms() - t0 >= painted + settle &&
        centre_samples(d, target, tw, th, before)) {
      KeyCode code = XKeysymToKeycode(d, XStringToKeysym(step_key));
      XSetInputFocus(d, target, RevertToParent, CurrentTime);
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      XFlush(d);
      pressed = now_ms() - t0;
    }
    if (pressed >= 0 && centre_samples(d, target, tw, th, px) &&
        changed_fraction(before, px) > 0.5 && photo_fraction(px) > 0.5) {
      stepped = now_ms() - t0 - pressed;
      printf("stepped %.1f\n", stepped);
      break;
    }
    if (painted >= 0 && pss_after >= 0 && now_ms() - t0 >= mapped + pss_after) {
      report_pss(child);
      break;
    }
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    struct timeval tv = {0, 3000};
    select(fd + 1, &set, NULL, NULL, &tv);
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "window_watch: the program ended early\n");
      return 1;
    }
  }
  int ok = painted >= 0 && (!step_key || stepped >= 0);
  if (!ok) fprintf(stderr, "window_watch: no photo appeared in time\n");
  kill(-child, SIGTERM);
  for (int k = 0; k < 50 && waitpid(child, NULL, WNOHANG) != child; ++k) usleep(20000);
  kill(-child, SIGKILL);
  waitpid(child, NULL, 0);
  XCloseDisplay(d);
  return ok ? 0 : 1;
}
