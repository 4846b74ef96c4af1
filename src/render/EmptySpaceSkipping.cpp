#include "render/EmptySpaceSkipping.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "control/ControlVolume.h"
#include "render/GLShaders.h"
#include "render/Volume.h"

void EmptySpaceSkipping::init(const _DCMDataStruct* data_, Volume* volume_) {
  data = data_;
  volume = volume_;
  typeMax = data->dataType == DATA_16BIT ? 65535.0f : 255.0f;
  invisibleUpTo[0] = invisibleUpTo[1] = -1;
  marksPresent = false;
  markedBlocks.clear();
  blockThreshold = -1;
  blockFaceVertices = 0;
  const int* blocks = volume->getBlockCount();
  blockFaces.clear();
  blockFaces.reserve(size_t(blocks[0]) * blocks[1] * blocks[2] * 6 * 4 * 3);
  blockFaceBuffer = GLBuffer::create();
  glBindBuffer(GL_ARRAY_BUFFER, blockFaceBuffer.id());
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(blockFaces.capacity() * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void EmptySpaceSkipping::noteTable(int which, const float* alphas, int entries, int maxValue) {
  if (which < 0 || which > 1 || !alphas || entries < 2) return;
  // Stored value r sits at entry position r (N - 1) / M; with the first
  // entry of non-zero opacity k, the filtered opacity is zero exactly up to
  // position k - 1, i.e. for r <= (k - 1) M / (N - 1).
  int first = -1;
  for (int k = 0; k < entries && first < 0; ++k)
    if (alphas[k] * 255.0f >= 0.5f) first = k;
  if (first < 0)
    invisibleUpTo[which] = int64_t(1) << 40;  // nothing shows
  else if (first == 0)
    invisibleUpTo[which] = -1;
  else
    invisibleUpTo[which] = (int64_t(first - 1) * maxValue) / (entries - 1);
}

bool EmptySpaceSkipping::scanTags() {
  // Channels 0 and 1 change what the shaders show; without any tag the
  // ray caster is built without the control-volume lookups. Marks show on
  // transparent voxels too, so the blocks that hold them are never empty.
  bool tagsPresent = false;
  const bool hadMarks = marksPresent;
  marksPresent = false;
  const LargeBytes& cv = data->controlVolume;
  const size_t voxels = size_t(std::max<int64_t>(0, DCMData_voxelCount(*data)));
  const int* count = volume ? volume->getBlockCount() : nullptr;
  const size_t blocks = count ? size_t(count[0]) * count[1] * count[2] : 0;
  if (markedBlocks.size() != blocks) markedBlocks.assign(blocks, 0);
  std::fill(markedBlocks.begin(), markedBlocks.end(), uint8_t(0));
  if (cv.size() >= voxels * 4 && voxels > 0) {
    const uint8_t* p = cv.data();
    const int b = Volume::kBlockSize;
    for (int z = 0; z < data->depth; ++z)
      for (int y = 0; y < data->height; ++y)
        for (int x = 0; x < data->width; ++x, p += 4) {
          if (!(p[0] | p[1])) continue;
          tagsPresent = true;
          const uint8_t tag = p[0];
          if (blocks && (tag == TAG_POR || tag == TAG_POI || tag == TAG_LINE || tag == TAG_SPHERE)) {
            marksPresent = true;
            markedBlocks[(size_t(z / b) * count[1] + y / b) * count[0] + x / b] = 1;
          }
        }
  }
  if (marksPresent || hadMarks) applyMarkedBlocks();
  return tagsPresent;
}

void EmptySpaceSkipping::volumeChanged() { applyMarkedBlocks(); }

void EmptySpaceSkipping::applyMarkedBlocks() {
  if (!volume) return;
  volume->raiseBlocks(marksPresent ? &markedBlocks : nullptr);
  blockThreshold = -1;  // the block faces follow
}

void EmptySpaceSkipping::rebuildBlockFaces(int threshold) {
  blockThreshold = threshold;
  blockFaces.clear();
  const int* n = volume->getBlockCount();
  const std::vector<uint16_t>& maxima = volume->getBlockMaxima();
  if (maxima.size() != size_t(n[0]) * n[1] * n[2]) return;
  auto occupied = [&](int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0 || x >= n[0] || y >= n[1] || z >= n[2]) return false;
    const size_t i = (size_t(z) * n[1] + y) * n[0] + x;
    return int(maxima[i]) >= threshold || (marksPresent && markedBlocks[i]);
  };
  const int dims[3] = {data->width, data->height, data->depth};
  // Object coordinate of block boundary b on an axis.
  auto bound = [&](int axis, int b) {
    const int voxel = std::min(b * Volume::kBlockSize, dims[axis]);
    return float(voxel) / float(dims[axis]) * data->normalizedExtent[axis];
  };
  for (int z = 0; z < n[2]; ++z)
    for (int y = 0; y < n[1]; ++y)
      for (int x = 0; x < n[0]; ++x) {
        if (!occupied(x, y, z)) continue;
        const int b[3] = {x, y, z};
        for (int axis = 0; axis < 3; ++axis)
          for (int side = 0; side < 2; ++side) {
            int nb[3] = {x, y, z};
            nb[axis] += side ? 1 : -1;
            if (occupied(nb[0], nb[1], nb[2])) continue;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const float fixed = bound(axis, b[axis] + side);
            const float us[4] = {bound(u, b[u]), bound(u, b[u] + 1), bound(u, b[u] + 1), bound(u, b[u])};
            const float vs[4] = {bound(v, b[v]), bound(v, b[v]), bound(v, b[v] + 1), bound(v, b[v] + 1)};
            for (int k = 0; k < 4; ++k) {
              float q[3];
              q[axis] = fixed;
              q[u] = us[k];
              q[v] = vs[k];
              blockFaces.insert(blockFaces.end(), q, q + 3);
            }
          }
      }
  blockFaceVertices = int(blockFaces.size() / 3);
  glBindBuffer(GL_ARRAY_BUFFER, blockFaceBuffer.id());
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(blockFaces.size() * sizeof(float)), blockFaces.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

int64_t EmptySpaceSkipping::emptyLimit(float noiseThreshold) const {
  // Both tables must hide a value for it to show nothing anywhere.
  int64_t limit = std::min(invisibleUpTo[0], invisibleUpTo[1]);
  // The noise threshold hides r < noise typeMax; one value less than that,
  // so that rounding on the GPU never shows a value skipped here.
  const double noise = double(noiseThreshold) * double(typeMax);
  if (noise > 0) limit = std::max<int64_t>(limit, int64_t(std::ceil(noise)) - 2);
  // Blocks holding marks are raised to the largest value: they stay occupied.
  return std::min<int64_t>(limit, int64_t(typeMax) - (marksPresent ? 1 : 0));
}

float EmptySpaceSkipping::emptyUpTo(float noiseThreshold) const {
  const int64_t limit = emptyLimit(noiseThreshold);
  return enabled && limit >= 0 ? float((double(limit) + 0.5) / typeMax) : -1.0f;
}

void EmptySpaceSkipping::setBlockUniforms(const ShaderLibrary& shaders) const {
  if (!volume || !data) return;
  const int* count = volume->getBlockCount();
  const float dims[3] = {float(data->width), float(data->height), float(data->depth)};
  const float scale[3] = {dims[0] / Volume::kBlockSize, dims[1] / Volume::kBlockSize, dims[2] / Volume::kBlockSize};
  const float blocks[3] = {float(count[0]), float(count[1]), float(count[2])};
  for (unsigned int program : shaders.volumePrograms) {
    glUseProgram(program);
    glUniform3fv(glGetUniformLocation(program, "blockScale"), 1, scale);
    glUniform3fv(glGetUniformLocation(program, "blockCount"), 1, blocks);
  }
  glUseProgram(0);
}

void EmptySpaceSkipping::drawEntryImage(const ShaderLibrary& shaders, unsigned int entryAttachment,
                                        float noiseThreshold) {
  glDrawBuffer(entryAttachment);
  if (!enabled) {
    // The probe and volume-depth programs start at the entry image: with
    // skipping off every ray runs from the box face to the far plane.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  // Blocks whose largest value is above the empty limit are occupied.
  const int threshold = int(emptyLimit(noiseThreshold) + 1);
  if (threshold != blockThreshold) rebuildBlockFaces(threshold);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (blockFaceVertices == 0) return;
  // Stencil 1 wherever a ray meets an occupied block; the nearest and the
  // farthest face by blending with the larger value.
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xff);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendEquation(GL_MAX);
  glUseProgram(shaders.blockFaces->program);
  glBindBuffer(GL_ARRAY_BUFFER, blockFaceBuffer.id());
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glDrawArrays(GL_QUADS, 0, blockFaceVertices);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
}
