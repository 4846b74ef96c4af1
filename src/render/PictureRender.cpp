/*
 * Draws a view offscreen at any size the card allows and reads it back, and builds turntable
 * sequences from repeated draws. PictureRender_draw makes a colour and depth texture pair on a
 * framebuffer of its own. It fills a full-resolution frame from the interaction state, lets the
 * renderer draw into that framebuffer, and flips the rows from bottom-up to top-down.
 * PictureRender_turntable turns the interaction state before each frame, always starting from the
 * saved rotation, and puts the rotation back at the end.
 */
#include "render/PictureRender.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interaction/Interactions.h"
#include "render/GLObjects.h"
#include "render/InteractionsFrame.h"

int PictureRender_maxEdge() {
  GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  // This is the smallest of four limits; a renderbuffer limit of 0 falls back to the texture
  // limit. For example, limits of 16384, 16384 and a viewport of 16384 x 8192 give 8192.
  return std::min({texture, renderbuffer > 0 ? renderbuffer : texture, viewport[0], viewport[1]});
}

bool PictureRender_draw(VolumeRenderer& renderer, const Interactions& interactions, int kind, int width, int height,
                        std::vector<uint8_t>* rgba, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const int maxEdge = PictureRender_maxEdge();
  // If every query returned 0, maxEdge is 0 and every size is refused.
  if (width < 1 || height < 1 || width > maxEdge || height > maxEdge)
    return fail("The graphics card draws pictures of at most " + std::to_string(maxEdge) + " x " +
                std::to_string(maxEdge) + " pixels; " + std::to_string(width) + " x " + std::to_string(height) +
                " were asked for.");

  // A colour and a depth image of the picture's size, drawn into instead of the window.
  GLTexture color = GLTexture::create(), depthTexture = GLTexture::create();
  GLFramebuffer framebuffer = GLFramebuffer::create();
  glActiveTexture(GL_TEXTURE7);
  glBindTexture(GL_TEXTURE_2D, color.id());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, depthTexture.id());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
               nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  // Any pending GL error, including one left by an earlier call, ends the draw here.
  if (glGetError() != GL_NO_ERROR) return fail("The graphics card has no memory for a picture of that size.");

  const GLFramebufferBinding caller;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color.id(), 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture.id(), 0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return fail("The graphics card cannot draw a picture of that size.");

  _ViewState view;
  _ShaderParams params;
  RenderFrame_fromInteractions(interactions, width, height, &view, &params);
  // Pictures are always drawn with reduction 1, whatever the window's view uses.
  view.reduction = 1;
  _ViewHandBack back;  // not handed back: picking keeps the window's view
  // Any kind other than VOLUME3D is treated as a slice and drawn with that slice's own view from
  // the interaction state.
  const bool ok = kind == VOLUME3D ? renderer.render3D(view, params, &back, nullptr, 0)
                                   : renderer.renderSlice(kind, width, height, params, &back, nullptr, 0,
                                                          &interactions.getSliceView(kind));
  if (!ok) return fail("The view could not be drawn.");
  std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
  // A pack alignment of 1 makes glReadPixels store rows exactly width * 4 bytes apart, matching
  // the row size used below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  rgba->resize(bottomUp.size());
  const size_t row = static_cast<size_t>(width) * 4;
  // glReadPixels returns the bottom row first, so output row y takes row height - 1 - y. For
  // example, with height 3, rows 0, 1, 2 come from 2, 1, 0.
  for (int y = 0; y < height; ++y)
    std::memcpy(rgba->data() + y * row, bottomUp.data() + static_cast<size_t>(height - 1 - y) * row, row);
  // Every alpha byte is overwritten with 255, whatever the framebuffer held.
  for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
  return true;
}

std::string PictureRender_turntableFrameName(const std::string& path, int index) {
  std::string stem = path;
  const std::size_t slash = stem.find_last_of('/');
  const std::size_t dot = stem.find_last_of('.');
  // The extension is cut only when the last dot comes after the last slash. "head.png" becomes
  // "head", while "dir.v2/head" is kept whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem = stem.substr(0, dot);
  char number[32];
  // The frame number is one-based and padded to three digits. Index 0 gives "-001.png"; index 999
  // gives "-1000.png", which is wider.
  std::snprintf(number, sizeof number, "-%03d.png", index + 1);
  return stem + number;
}

int PictureRender_turntable(VolumeRenderer& renderer, Interactions& interactions, int frames, int width, int height,
                            const std::function<bool(int, const std::vector<uint8_t>&, std::string*)>& write,
                            const std::function<bool(int, int)>& progress, std::string* error) {
  if (error) error->clear();
  // The frame count is checked before the rotation is touched, so returning early here needs no
  // restore.
  if (frames < 1 || frames > 3600) {
    if (error) *error = "A turntable has 1 to 3600 frames.";
    return 0;
  }
  const Trackball saved = interactions.getTrackball();
  const _Matrix16 savedMatrix = interactions.getRotationMatrix();
  int written = 0;
  std::vector<uint8_t> rgba;
  for (int i = 0; i < frames; ++i) {
    // Each frame starts again from the saved rotation and turns by the full angle, so rounding
    // does not build up. With 4 frames, the angles are 0, 90, 180 and 270 degrees.
    interactions.restoreRotation(saved, savedMatrix);
    if (i > 0) interactions.turnAboutVerticalAxis(360.0f * static_cast<float>(i) / static_cast<float>(frames));
    std::string why;
    // `why` holds the message of whichever step failed; when progress stops the loop, error stays
    // as cleared above.
    if (!PictureRender_draw(renderer, interactions, VOLUME3D, width, height, &rgba, &why) || !write(i, rgba, &why)) {
      if (error) *error = why;
      break;
    }
    ++written;
    if (progress && !progress(written, frames)) break;
  }
  // This runs after every way out of the loop, so the view's rotation is put back whether the loop
  // ended, failed or was stopped.
  interactions.restoreRotation(saved, savedMatrix);
  return written;
}
