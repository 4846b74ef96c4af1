/*
 * Builds the shader programs once and makes each pipeline's renderer. It also holds uploads that
 * must wait for a current context. setTransferFunction and controlVolumeChanged only record work,
 * and attachRenderer or flush delivers it to the attached renderer. endRenderer either frees a
 * renderer at once or keeps it in retired until flush. Failures stay latched in buildFailed and
 * refused until beginPipeline clears them.
 */
#include "render/SharedGPUState.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <cstdio>

#include "render/GLShaders.h"
#include "render/VolumeRenderer.h"

SharedGPUState::SharedGPUState() = default;

// Ended renderers and the programs are freed in the context if one is
// current; without one they went with it.
SharedGPUState::~SharedGPUState() = default;

bool SharedGPUState::buildPrograms(const std::string& basePath, std::string* errorOut) {
  // Once built, later calls return true at once, even after beginPipeline.
  if (ready) return true;
  if (buildFailed) {
    if (errorOut) *errorOut = error;
    return false;
  }
  std::string why;
  // The library moves into shaders only when both steps succeed, so a failed build leaves shaders
  // empty.
  auto library = std::make_unique<ShaderLibrary>();
  if (!GLRenderer_initGL(&why)) {
    error = "wxGLVolumeRender::InitGL() " + why;
  } else if (!library->build(basePath, &why)) {
    error = "wxGLVolumeRender::InitShader() " + why;
  } else {
    shaders = std::move(library);
    ready = true;
    return true;
  }
  buildFailed = true;
  if (errorOut) *errorOut = error;
  return false;
}

void SharedGPUState::beginPipeline() {
  buildFailed = false;
  refused = false;
}

std::unique_ptr<VolumeRenderer> SharedGPUState::makeRenderer(_DCMDataStruct* data, int width, int height) {
  if (!ready || refused || !data) return nullptr;
  // The attempt is counted before init, so refused attempts count too.
  ++attempts;
  auto created = std::make_unique<VolumeRenderer>();
  std::string why;
  if (!created->init(data, shaders.get(), width, height, &why)) {
    refused = true;
    error = why;
    return nullptr;
  }
  return created;
}

bool SharedGPUState::queryLimits(int limits[4]) const {
  if (!ready) return false;
  GLint values[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &values[0]);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &values[1]);
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &values[2]);
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &values[3]);
  for (int i = 0; i < 4; ++i) limits[i] = values[i];
  return true;
}

void SharedGPUState::attachRenderer(GPUUploadTarget* renderer) {
  attached = renderer;
  if (!attached) return;
  // The kept tables replace the defaults; the control volume is fresh.
  for (int which = 0; which < 2; ++which) {
    // Both kept tables are sent. sendTable skips a table shorter than 8 bytes, but its pending
    // flag is still cleared.
    sendTable(which);
    tablePending[which] = false;
  }
  controlVolumePending = false;
}

void SharedGPUState::endRenderer(std::unique_ptr<GPUUploadTarget> renderer, bool contextCurrent) {
  if (!renderer) return;
  if (renderer.get() == attached) attached = nullptr;
  // With the context current, the renderer is destroyed here as the unique_ptr leaves scope;
  // otherwise it waits in retired.
  if (!contextCurrent) retired.push_back(std::move(renderer));
}

void SharedGPUState::setTransferFunction(int which, const std::vector<uint8_t>& rgbaBytes) {
  if (which < 0 || which > 1) return;
  tables[which] = rgbaBytes;
  tablePending[which] = true;
}

void SharedGPUState::controlVolumeChanged() {
  if (attached) controlVolumePending = true;
}

bool SharedGPUState::uploadsPending() const { return tablePending[0] || tablePending[1] || controlVolumePending; }

void SharedGPUState::flush() {
  // Retired renderers are freed first, even when nothing is attached.
  retired.clear();
  if (!attached) return;
  for (int which = 0; which < 2; ++which) {
    if (!tablePending[which]) continue;
    sendTable(which);
    tablePending[which] = false;
  }
  if (controlVolumePending) {
    // The flag is cleared before the upload, so a failed upload is reported once and not retried.
    controlVolumePending = false;
    std::string why;
    if (!attached->uploadControlVolume(&why))
      std::fprintf(stderr, "wxGLVolumeRender: control volume not uploaded: %s\n", why.c_str());
  }
}

void SharedGPUState::sendTable(int which) {
  const std::vector<uint8_t>& bytes = tables[which];
  // A table needs at least two RGBA entries. A 1024-byte table goes out as 256 entries, each byte
  // divided by 255, so 255 becomes 1.0.
  if (!attached || bytes.size() < 8) return;
  scratch.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) scratch[i] = bytes[i] / 255.0f;
  std::string why;
  if (!attached->uploadTransferFunction(which, scratch.data(), static_cast<int>(bytes.size() / 4), &why))
    std::fprintf(stderr, "wxGLVolumeRender: transfer function not uploaded: %s\n", why.c_str());
}

void SharedGPUState::countFrame(int canvasType) {
  if (canvasType >= 0 && canvasType < 4) ++frames[canvasType];
}

long SharedGPUState::framesDrawn(int canvasType) const {
  return (canvasType >= 0 && canvasType < 4) ? frames[canvasType] : 0;
}
