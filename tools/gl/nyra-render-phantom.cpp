// Renders one view of the synthetic head phantom, or of a DICOM file or
// series read through the program's import, offscreen into a PNG file.
//
//   nyra-render-phantom OUTPUT.png [--view 3d|axial|sagittal|coronal] [--size N]
//                       [--side left|right|back|front] [--bits 8|16] [--dicom PATH]
//                       [--base DIR]
//
// --base is the directory holding shaders/ (default: the program's own).
// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/VolumeLoad.h"
#include "render/GLOffscreenContext.h"
#include "render/PngImage.h"
#include "render/RenderPhantom.h"
#include "render/VolumeRenderer.h"

namespace {
// Resolves /proc/self/exe and drops the last path component, so "/opt/x/bin/tool" gives
// "/opt/x/bin". readlink does not add a terminating NUL, so one byte is kept free for it; on
// failure the current directory "." is used.
std::string programDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string s(path);
  return s.substr(0, s.find_last_of('/'));
}
}  // namespace

int main(int argc, char** argv) {
  // Called before anything reads argv, since glutInit may remove its own options and change argc.
  glutInit(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: nyra-render-phantom OUTPUT.png [--view 3d|axial|sagittal|coronal] [--size N] "
                 "[--side left|back|front] [--bits 8|16] [--base DIR]\n");
    return 2;
  }
  std::string output = argv[1], viewName = "3d", side = "back", base = programDirectory();
  int size = 256, bits = 16;
  std::string dicom;
  // Reads options in name/value pairs from argv[2]. Unknown names are skipped together with their
  // value, and a lone trailing option is ignored. A non-numeric --size becomes 0, which the range
  // check below rejects.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--view"))
      viewName = argv[i + 1];
    else if (!std::strcmp(argv[i], "--size"))
      size = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--side"))
      side = argv[i + 1];
    else if (!std::strcmp(argv[i], "--bits"))
      bits = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--base"))
      base = argv[i + 1];
    else if (!std::strcmp(argv[i], "--dicom"))
      dicom = argv[i + 1];
  }
  if (size < 16 || size > 4096) {
    std::fprintf(stderr, "nyra-render-phantom: --size must be 16..4096\n");
    return 2;
  }
  _DCMDataStruct data;
  _PhantomOptions options;
  // Any --bits other than 8, 12 for example, keeps the phantom's default options.
  if (bits == 8) {
    options.dataType = DATA_8BIT;
    options.maxValue = 255;
  }
  std::string error;
  GLOffscreenContext context;
  ShaderLibrary shaders;
  VolumeRenderer renderer;
  // With --dicom the phantom is never built, so --bits has no effect.
  if (!dicom.empty()) {
    // The program's pipeline: import, rescale and equalise, largest value.
    const std::unique_ptr<Import> import = VolumeLoad_import(dicom);
    if (!import->isValid()) {
      std::fprintf(stderr, "nyra-render-phantom: %s\n", import->errorMessage().c_str());
      return 1;
    }
    // Copies the volume struct out of the import before the import leaves this block.
    data = *import->getDataStruct();
  }
  // The short-circuit order matters: volume, GL context, GL setup, shaders, renderer, each needing
  // the previous one. Building the phantom sets no error text, hence the fallback message.
  if ((dicom.empty() && !RenderPhantom_makeHead(data, options)) || !context.create(size, size, &error) ||
      !GLRenderer_initGL(&error) || !shaders.build(base, &error) ||
      !renderer.init(&data, &shaders, size, size, &error)) {
    std::fprintf(stderr, "nyra-render-phantom: %s\n", error.empty() ? "cannot build the phantom" : error.c_str());
    return 1;
  }
  _ShaderParams params;
  // Sets every component of the cursor position to 0.5.
  for (float& p : params.floatParams.cursorPosition) p = 0.5f;
  _ViewHandBack back;
  bool ok = false;
  if (viewName == "3d") {
    _ViewState view;
    view.viewportWidth = view.viewportHeight = size;
    // Only entries 0, 2, 8 and 10, the X/Z block, are changed. "back" and "front" are opposite
    // quarter turns, and any other side, "left" included, keeps the rotation the view starts with.
    if (side == "back") {
      view.rotationMatrix[0] = 0;
      view.rotationMatrix[2] = 1;
      view.rotationMatrix[8] = -1;
      view.rotationMatrix[10] = 0;
    } else if (side == "front") {
      view.rotationMatrix[0] = 0;
      view.rotationMatrix[2] = -1;
      view.rotationMatrix[8] = 1;
      view.rotationMatrix[10] = 0;
    }
    // One depth value per output pixel, size x size.
    std::vector<float> depth(size_t(size) * size);
    ok = renderer.render3D(view, params, &back, depth.data(), depth.size());
  } else {
    // An unknown view name gives -1, so ok stays false and the error below names the unknown view.
    int kind = viewName == "axial" ? AXIAL : viewName == "sagittal" ? SAGITTAL : viewName == "coronal" ? CORONAL : -1;
    ok = kind >= 0 && renderer.renderSlice(kind, size, size, params, &back, nullptr, 0);
  }
  if (!ok) {
    std::fprintf(stderr, "nyra-render-phantom: unknown view or drawing failed\n");
    return 1;
  }
  std::vector<uint8_t> bottomUp(size_t(size) * size * 4), top(bottomUp.size());
  // A pack alignment of 1 keeps the rows read back tightly packed at size*4 bytes, with no
  // padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  // GL rows start at the bottom while PNG rows start at the top, so output row y takes GL row
  // size-1-y; with size 256, row 0 comes from row 255.
  for (int y = 0; y < size; ++y)
    std::memcpy(&top[size_t(y) * size * 4], &bottomUp[size_t(size - 1 - y) * size * 4], size_t(size) * 4);
  // Forces every alpha byte to 255, so the PNG is opaque whatever alpha the renderer left.
  for (size_t i = 3; i < top.size(); i += 4) top[i] = 255;
  if (!PngImage_write(output, size, size, top, &error)) {
    std::fprintf(stderr, "nyra-render-phantom: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
