// The offscreen images of the 3D view and the two framebuffers that draw into
// them, sized to the view. The helper framebuffer (fboId) holds the probe's
// back and front faces, the lens's front faces, the volume depth, the mesh
// depth of the voxelization and the ray entry points, over one depth and
// stencil image; the image framebuffer (fboWindowId) holds the ray-cast
// colour image and, again, the volume depth. The sampled images sit on their
// fixed texture units (4 to 7, and 9 for the entry points).
#pragma once

#include <vector>

#include "render/GLObjects.h"

class OffscreenTargets {
 public:
  // Colour attachments of the helper framebuffer.
  enum HelperImage {
    PROBE_BACK = 0,
    PROBE_FRONT = 1,
    LENS_FRONT = 2,
    VOLUME_DEPTH = 3,
    MESH_DEPTH = 4,
    BLOCK_ENTRY = 5,
  };
  // Colour attachments of the image framebuffer.
  enum WindowImage { IMAGE_COLOR = 0, IMAGE_VOLUME_DEPTH = 1 };

  // Makes (on the first call) or resizes the images to width x height, each
  // bounded to 1 .. the GPU's rectangle texture limit, and attaches them.
  // False, with a line on standard output, if a framebuffer is incomplete.
  // The caller's framebuffer bindings are kept.
  bool allocate(int width, int height);
  bool ready() const { return static_cast<bool>(fboId); }
  int width() const { return fboWidth; }
  int height() const { return fboHeight; }

  // Binds a framebuffer for drawing and reading.
  void bindHelper() const;
  void bindImage() const;
  // Binds the image framebuffer for reading only.
  void bindImageForReading() const;

  // The texture names of the images, for checks that they are released.
  void appendTextureNames(std::vector<unsigned int>* names) const;

 private:
  GLFramebuffer fboId;
  GLFramebuffer fboWindowId;
  GLTexture probeBackTexture;
  GLTexture probeFrontTexture;
  GLTexture lensTexture;
  GLTexture volumeDepthTexture;
  GLTexture meshDepthTexture;
  GLTexture fboDepthTexture;
  GLTexture colorTexture;
  GLTexture blockEntryTexture;
  int fboWidth = 0;
  int fboHeight = 0;
};

// Colour attachment k (0 .. 5) as a GL enumeration.
unsigned int OffscreenTargets_attachment(int k);
