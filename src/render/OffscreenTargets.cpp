/*
 * Creates and sizes the eight rectangle textures of the 3D view and attaches them to two
 * framebuffers. allocate clamps the size, then defines every texture on its unit with nearest
 * filtering and edge clamping. It then attaches six colour images plus the depth-stencil image to
 * the helper framebuffer, and the colour image, the volume depth and the same depth-stencil image
 * to the image framebuffer. The bind methods switch between the two later. fboWidth and fboHeight
 * change only when both framebuffers are complete.
 */
#include "render/OffscreenTargets.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

// A negative k maps to attachment 0; there is no upper clamp, so k must stay within the
// attachments in use.
unsigned int OffscreenTargets_attachment(int k) { return GL_COLOR_ATTACHMENT0 + unsigned(std::max(0, k)); }

bool OffscreenTargets::allocate(int width, int height) {
  GLint maxRect = 0;
  glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &maxRect);
  // The lower bound of 1 means a zero-sized view, or a limit query that yields 0, still gives a 1
  // x 1 image.
  width = std::max(1, std::min(width, static_cast<int>(maxRect)));
  height = std::max(1, std::min(height, static_cast<int>(maxRect)));
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // Scratch images are bound only while they are defined. Unit 10 is used when the context has
  // more than ten units, otherwise unit 7, which volumeDepthTexture also uses. Because
  // volumeDepthTexture is last in the list, its binding is the one left on unit 7.
  const GLenum scratchUnit = units > 10 ? GL_TEXTURE10 : GL_TEXTURE7;
  // The entry points need only two float channels when red/green textures exist (GL 3.0 or the ARB
  // extension); otherwise four channels are used.
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  struct Image {
    GLTexture* texture;
    GLenum unit;
    GLint internalFormat;
    GLenum format;
    GLenum type;
  } images[8] = {
      {&blockEntryTexture, GL_TEXTURE9, haveRed ? GL_RG32F : GL_RGBA32F_ARB, GLenum(haveRed ? GL_RG : GL_RGBA),
       GL_FLOAT},
      {&meshDepthTexture, scratchUnit, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
      {&fboDepthTexture, scratchUnit, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
      {&colorTexture, scratchUnit, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
      {&probeBackTexture, GL_TEXTURE4, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
      {&probeFrontTexture, GL_TEXTURE5, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
      {&lensTexture, GL_TEXTURE6, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
      {&volumeDepthTexture, GL_TEXTURE7, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
  };
  for (Image& im : images) {
    glActiveTexture(im.unit);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    // Texture objects are made once and reused. glTexImage2D with no data replaces the storage at
    // the new size, and the contents are undefined until drawn.
    if (!*im.texture) *im.texture = GLTexture::create();
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, im.texture->id());
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, im.internalFormat, width, height, 0, im.format, im.type, nullptr);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
  }
  glActiveTexture(GL_TEXTURE0);

  bool complete = false;
  {
    const GLFramebufferBinding caller;
    if (!fboId) fboId = GLFramebuffer::create();
    if (!fboWindowId) fboWindowId = GLFramebuffer::create();
    glBindFramebuffer(GL_FRAMEBUFFER, fboId.id());
    const GLTexture* colour[6] = {&probeBackTexture,   &probeFrontTexture, &lensTexture,
                                  &volumeDepthTexture, &meshDepthTexture,  &blockEntryTexture};
    // The order of colour[] matches the HelperImage enum, so attachment i holds image i;
    // reordering one without the other breaks the shaders' outputs.
    for (int i = 0; i < 6; ++i)
      glFramebufferTexture2D(GL_FRAMEBUFFER, OffscreenTargets_attachment(i), GL_TEXTURE_RECTANGLE_ARB, colour[i]->id(),
                             0);
    // The same depth-stencil texture is attached to both framebuffers, so depth and stencil values
    // drawn through one are seen through the other.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_RECTANGLE_ARB, fboDepthTexture.id(),
                           0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, fboWindowId.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE_ARB, colorTexture.id(), 0);
    // The volume depth is attached to both framebuffers as well: helper attachment 3 and image
    // attachment 1.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_RECTANGLE_ARB, volumeDepthTexture.id(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_RECTANGLE_ARB, fboDepthTexture.id(),
                           0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // allocate succeeds only if both framebuffers are complete.
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  // The textures have already been resized by this point, but width() and height() keep reporting
  // the previous size.
  if (!complete) {
    std::printf("FBO  = %u error!!!!\n", fboId.id());
    return false;
  }
  fboWidth = width;
  fboHeight = height;
  return true;
}

void OffscreenTargets::bindHelper() const { glBindFramebuffer(GL_FRAMEBUFFER, fboId.id()); }

void OffscreenTargets::bindImage() const { glBindFramebuffer(GL_FRAMEBUFFER, fboWindowId.id()); }

void OffscreenTargets::bindImageForReading() const { glBindFramebuffer(GL_READ_FRAMEBUFFER, fboWindowId.id()); }

void OffscreenTargets::appendTextureNames(std::vector<unsigned int>* names) const {
  for (const GLTexture* t : {&probeBackTexture, &probeFrontTexture, &lensTexture, &volumeDepthTexture,
                             &meshDepthTexture, &fboDepthTexture, &colorTexture, &blockEntryTexture})
    names->push_back(t->id());
}
