// Preloaded into the program by window_bench.sh: logs every buffer swap of
// every GL window, one line per swap, to the file named by NYRA_SWAPLOG:
//   <window id> <seconds, CLOCK_MONOTONIC> <root x> <root y> <width> <height>
// The program itself is not changed; each canvas is a GL window of its own,
// so the lines tell which view drew a frame and when.
#define _GNU_SOURCE
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static FILE* logFile;
static int logTried;

static void logSwap(Display* dpy, Drawable d) {
  if (!logTried) {
    logTried = 1;
    const char* path = getenv("NYRA_SWAPLOG");
    if (path) logFile = fopen(path, "w");
  }
  if (!logFile) return;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  Window root, child;
  int x = 0, y = 0, rx = 0, ry = 0;
  unsigned int w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(dpy, d, &root, &x, &y, &w, &h, &border, &depth))
    XTranslateCoordinates(dpy, d, root, 0, 0, &rx, &ry, &child);
  fprintf(logFile, "%lu %.6f %d %d %u %u\n", (unsigned long)d, ts.tv_sec + ts.tv_nsec * 1e-9, rx, ry, w, h);
  fflush(logFile);
}

void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
  static void (*real)(Display*, GLXDrawable);
  if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
  real(dpy, drawable);
  logSwap(dpy, drawable);
}
