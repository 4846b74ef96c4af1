#include "render/GLOffscreenContext.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/glx.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// Mesa unloads its DRI driver when the last display that uses it closes.
// State the driver allocated for itself and keeps referenced from its own
// globals is then left orphaned on the heap, and leak reports about it can
// no longer name the driver (the code that allocated it is gone). Keeping the
// loaded driver resident until the process ends keeps that state owned, and
// a later context does not load the driver again.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

}  // namespace

GLOffscreenContext::~GLOffscreenContext() {
  Display* dpy = static_cast<Display*>(display);
  if (!dpy) return;
  glXMakeContextCurrent(dpy, None, None, nullptr);
  if (context) glXDestroyContext(dpy, static_cast<GLXContext>(context));
  if (pbuffer) glXDestroyPbuffer(dpy, pbuffer);
  XCloseDisplay(dpy);
}

bool GLOffscreenContext::create(int width, int height, std::string* error) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    if (error) *error = "Cannot open the X display (is DISPLAY set?).";
    return false;
  }
  display = dpy;
  const int attributes[] = {GLX_DRAWABLE_TYPE,
                            GLX_PBUFFER_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            GLX_ALPHA_SIZE,
                            0,
                            GLX_DEPTH_SIZE,
                            24,
                            GLX_DOUBLEBUFFER,
                            False,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), attributes, &count);
  if (!configs || count == 0) {
    if (configs) XFree(configs);
    if (error) *error = "No GLX pbuffer configuration.";
    return false;
  }
  GLXFBConfig config = configs[0];
  XFree(configs);
  const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, None};
  pbuffer = glXCreatePbuffer(dpy, config, pbufferAttributes);
  context = glXCreateNewContext(dpy, config, GLX_RGBA_TYPE, nullptr, True);
  if (!pbuffer || !context) {
    if (error) *error = "Cannot create the GLX pbuffer or context.";
    return false;
  }
  dl_iterate_phdr(keepDriverLoaded, nullptr);
  w = width;
  h = height;
  if (!makeCurrent()) {
    if (error) *error = "Cannot make the offscreen context current.";
    return false;
  }
  return true;
}

bool GLOffscreenContext::makeCurrent() {
  Display* dpy = static_cast<Display*>(display);
  return dpy && glXMakeContextCurrent(dpy, pbuffer, pbuffer, static_cast<GLXContext>(context)) == True;
}
