// Shared by the GL benchmarks: an offscreen context of the view size with the
// program's shader programs and a renderer of one volume.
#pragma once

#include <string>

#include "data/DCMDataStruct.h"
#include "render/GLOffscreenContext.h"
#include "render/VolumeRenderer.h"

namespace bench {

// Creates the context, loads GL, builds the shaders from `base` and the
// renderer of `data` for a size x size view; false with the reason.
inline bool startRenderer(GLOffscreenContext& context, ShaderLibrary& shaders, VolumeRenderer& renderer,
                          _DCMDataStruct& data, int size, const std::string& base, std::string* error) {
  return context.create(size, size, error) && GLRenderer_initGL(error) && shaders.build(base, error) &&
         renderer.init(&data, &shaders, size, size, error);
}

}  // namespace bench
