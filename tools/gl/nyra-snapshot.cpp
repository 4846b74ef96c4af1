// Renders one view of a DICOM file or directory, or of a project header
// (.dat), offscreen into a PNG file, with the same import, renderer and
// state after a view reset as the program.
//
//   nyra-snapshot INPUT OUTPUT.png [--view 3d|axial|sagittal|coronal]
//                 [--size WxH] [--side front|back|left|right|top|bottom]
//                 [--scale 1|2|4] [--turntable N]
//
// --scale draws the picture at that multiple of the view size; --turntable
// writes N frames of a full turn of the 3D view about its vertical axis,
// numbered after OUTPUT (head.png: head-001.png, ...).
//
// Needs an X display (Xvfb will do); the shaders are read from the
// directory that holds the program.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/DCMDataStruct.h"
#include "data/Import.h"
#include "data/VolumeLoad.h"
#include "interaction/Interactions.h"
#include "project/ProjectFiles.h"
#include "render/GLOffscreenContext.h"
#include "render/InteractionsFrame.h"
#include "render/PictureRender.h"
#include "render/PngImage.h"
#include "render/VolumeRenderer.h"
#include "tf/TransferFunctionModel.h"

namespace {

std::string programDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  const std::string s(path);
  return s.substr(0, s.find_last_of('/'));
}

int usage() {
  std::fprintf(stderr,
               "usage: nyra-snapshot INPUT OUTPUT.png [--view 3d|axial|sagittal|coronal] [--size WxH] "
               "[--side front|back|left|right|top|bottom] [--scale 1|2|4] [--turntable N]\n");
  return 2;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<float> tableFloats(const TFTable& table) {
  std::vector<float> out;
  out.reserve(table.size() * 4);
  for (const auto& entry : table)
    for (uint8_t v : entry) out.push_back(v / 255.0f);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  if (argc < 3) return usage();
  const std::string input = argv[1], output = argv[2];
  std::string viewName = "3d", side;
  int width = 512, height = 512, scale = 1, turntable = 0;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    if (!std::strcmp(argv[i], "--view")) {
      viewName = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--size")) {
      if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) return usage();
    } else if (!std::strcmp(argv[i], "--side")) {
      side = argv[i + 1];
    } else if (!std::strcmp(argv[i], "--scale")) {
      scale = std::atoi(argv[i + 1]);
      if (scale != 1 && scale != 2 && scale != 4) return usage();
    } else if (!std::strcmp(argv[i], "--turntable")) {
      char* end = nullptr;
      const long n = std::strtol(argv[i + 1], &end, 10);
      if (*end || n < 1 || n > 3600) {
        std::fprintf(stderr, "nyra-snapshot: --turntable takes 1 to 3600 frames\n");
        return 2;
      }
      turntable = static_cast<int>(n);
    } else {
      return usage();
    }
  }
  if (width < 16 || height < 16 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "nyra-snapshot: --size must lie within 16x16 and 4096x4096\n");
    return 2;
  }
  const int kind = viewName == "3d"         ? VOLUME3D
                   : viewName == "axial"    ? AXIAL
                   : viewName == "sagittal" ? SAGITTAL
                   : viewName == "coronal"  ? CORONAL
                                            : -1;
  if (kind < 0) return usage();
  if (turntable && kind != VOLUME3D) {
    std::fprintf(stderr, "nyra-snapshot: a turntable is of the 3D view\n");
    return 2;
  }

  // The volume, as the program gets it.
  std::unique_ptr<Import> importer;
  std::unique_ptr<_DCMDataStruct> opened;
  _DCMDataStruct* data = nullptr;
  int noise = 0;  // a project's saved noise threshold; 0 after an import
  std::error_code ec;
  if (endsWith(input, ".dat") && std::filesystem::is_regular_file(input, ec)) {
    opened = std::make_unique<_DCMDataStruct>();
    std::string error;
    if (!Project_read(input.substr(0, input.size() - 4), opened.get(), &noise, &error)) {
      std::fprintf(stderr, "nyra-snapshot: %s\n", error.c_str());
      return 1;
    }
    data = opened.get();
  } else {
    importer = VolumeLoad_import(input);
    if (!importer->isValid()) {
      std::fprintf(stderr, "nyra-snapshot: %s\n", importer->errorMessage().c_str());
      return 1;
    }
    data = importer->getDataStruct();
  }
  if (!DataType_isDisplayable(data->dataType)) {
    std::fprintf(stderr, "nyra-snapshot: %s volumes cannot be displayed\n", DataType_name(data->dataType));
    return 1;
  }
  if (opened) VolumeLoad_prepare(data);

  // The state after a view reset, turned to the chosen side.
  Interactions::resetStaticParams(*data);
  Interactions state(data);
  state.resetTransformations();
  if (side == "front")
    state.setFrontVolumeSide();
  else if (side == "back")
    state.setBackVolumeSide();
  else if (side == "left")
    state.setLeftVolumeSide();
  else if (side == "right")
    state.setRightVolumeSide();
  else if (side == "top")
    state.setTopVolumeSide();
  else if (side == "bottom")
    state.setBottomVolumeSide();
  else if (!side.empty())
    return usage();
  // As the program does when it places a new volume's views.
  state.setNoiseThreshold(static_cast<unsigned int>(std::max(0, noise)));
  Interactions::floatParams.depthSlicing = 0.0f;

  std::string error;
  GLOffscreenContext context;
  ShaderLibrary shaders;
  VolumeRenderer renderer;
  if (!context.create(width, height, &error) || !GLRenderer_initGL(&error) ||
      !shaders.build(programDirectory(), &error) || !renderer.init(data, &shaders, width, height, &error)) {
    std::fprintf(stderr, "nyra-snapshot: %s\n", error.c_str());
    return 1;
  }
  TransferFunctionModel model(data->maxScalarValue);
  const std::vector<float> a = tableFloats(model.uploadTableA()), b = tableFloats(model.uploadTableB());
  if (!renderer.uploadTransferFunction(0, a.data(), static_cast<int>(a.size() / 4), &error) ||
      !renderer.uploadTransferFunction(1, b.data(), static_cast<int>(b.size() / 4), &error)) {
    std::fprintf(stderr, "nyra-snapshot: %s\n", error.c_str());
    return 1;
  }

  const int pictureWidth = width * scale, pictureHeight = height * scale;
  // Letters and strokes grow with the picture, as on a display of that scale.
  renderer.setPixelScale(static_cast<float>(scale));
  if (turntable) {
    const int written = PictureRender_turntable(
        renderer, state, turntable, pictureWidth, pictureHeight,
        [&](int index, const std::vector<uint8_t>& rgba, std::string* why) {
          return PngImage_write(PictureRender_turntableFrameName(output, index), pictureWidth, pictureHeight, rgba,
                                why);
        },
        nullptr, &error);
    if (written < turntable) {
      std::fprintf(stderr, "nyra-snapshot: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s ... %s: %d frames of the 3d view %dx%d of %d x %d x %d voxels\n",
                PictureRender_turntableFrameName(output, 0).c_str(),
                PictureRender_turntableFrameName(output, turntable - 1).c_str(), turntable, pictureWidth, pictureHeight,
                data->width, data->height, data->depth);
    return 0;
  }
  std::vector<uint8_t> top;
  if (!PictureRender_draw(renderer, state, kind, pictureWidth, pictureHeight, &top, &error) ||
      !PngImage_write(output, pictureWidth, pictureHeight, top, &error)) {
    std::fprintf(stderr, "nyra-snapshot: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %s view %dx%d of %d x %d x %d voxels\n", output.c_str(), viewName.c_str(), pictureWidth,
              pictureHeight, data->width, data->height, data->depth);
  return 0;
}
