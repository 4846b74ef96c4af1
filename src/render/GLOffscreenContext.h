// A GL context without a window (GLX pbuffer) for tests, tools and
// benchmarks. Needs an X display (Xvfb will do).
#pragma once

#include <string>

class GLOffscreenContext {
 public:
  GLOffscreenContext() = default;
  ~GLOffscreenContext();
  GLOffscreenContext(const GLOffscreenContext&) = delete;
  GLOffscreenContext& operator=(const GLOffscreenContext&) = delete;

  // Opens the display, creates a width x height RGBA8 pbuffer with a depth
  // buffer and a compatibility context, and makes it current. Returns false
  // with a message otherwise.
  bool create(int width, int height, std::string* error);
  bool makeCurrent();
  int width() const { return w; }
  int height() const { return h; }

 private:
  void* display = nullptr;
  void* context = nullptr;
  unsigned long pbuffer = 0;
  int w = 0;
  int h = 0;
};
