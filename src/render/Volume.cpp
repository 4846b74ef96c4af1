/*
 * Uploads a record's 8- or 16-bit voxels into a one-channel 3D texture, plus a coarse texture
 * holding each block's maximum. The constructor computes extents and calls LoadImageVolume. That
 * checks the record and the driver's limits through Volume_checkFits, uploads, and on success
 * builds the block maxima on texture unit 8. raiseBlocks later rewrites the block texture from the
 * kept maxima, lifting flagged blocks to the type's full value. Failures leave uploaded false and
 * put the reason in lastMessage.
 */
#include "render/Volume.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <vector>

Volume::Volume(_DCMDataStruct* data_, unsigned int textureName_) : data(data_), textureName(textureName_) {
  if (data) DCMData_computeExtents(*data);
  LoadImageVolume();
}

namespace {
template <typename T>
void blockMaxima(const T* v, const int dims[3], const int count[3], int size, std::vector<T>* out) {
  // There is one entry per block, x fastest. Each maximum starts at 0.
  out->assign(size_t(count[0]) * count[1] * count[2], 0);
  // Each block also covers one voxel around it: a linear sample in the block
  // reads that far.
  for (int bz = 0; bz < count[2]; ++bz)
    for (int by = 0; by < count[1]; ++by)
      for (int bx = 0; bx < count[0]; ++bx) {
        // With size 4, block bx = 1 reads x from 3 to 8, clipped at the volume's edges. The row
        // pointer assumes x varies fastest, then y, then z.
        const int lo[3] = {std::max(bx * size - 1, 0), std::max(by * size - 1, 0), std::max(bz * size - 1, 0)};
        const int hi[3] = {std::min((bx + 1) * size, dims[0] - 1), std::min((by + 1) * size, dims[1] - 1),
                           std::min((bz + 1) * size, dims[2] - 1)};
        T m = 0;
        for (int z = lo[2]; z <= hi[2]; ++z)
          for (int y = lo[1]; y <= hi[1]; ++y) {
            const T* row = v + (size_t(z) * dims[1] + y) * dims[0];
            for (int x = lo[0]; x <= hi[0]; ++x) m = std::max(m, row[x]);
          }
        (*out)[(size_t(bz) * count[1] + by) * count[0] + bx] = m;
      }
}
}  // namespace

void Volume::uploadBlockMaxima() {
  const _DCMDataStruct& d = *data;
  const int dims[3] = {d.width, d.height, d.depth};
  // The count is rounded up, so a partial block at the far edge still gets an entry. 181 voxels
  // with a block size of 8 would give 23.
  for (int k = 0; k < 3; ++k) blockCount[k] = (dims[k] + kBlockSize - 1) / kBlockSize;
  // The texture object is created once and reused by later uploads.
  if (!blockTexture) blockTexture = GLTexture::create();
  glActiveTexture(GL_TEXTURE8);
  glBindTexture(GL_TEXTURE_3D, blockTexture.id());
  // Nearest filtering keeps each texel exactly one block's maximum instead of a blend of
  // neighbours.
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  if (d.dataType == DATA_16BIT) {
    std::vector<uint16_t> maxima;
    blockMaxima(reinterpret_cast<const uint16_t*>(d.buffer.data()), dims, blockCount, kBlockSize, &maxima);
    // The raw maxima are kept so raiseBlocks can restore or raise them without rereading the
    // volume.
    blockMaximaRaw = maxima;
    // No alignment is set here. LoadImageVolume calls this while unpack alignment is 1, which odd
    // block counts need.
    glTexImage3D(GL_TEXTURE_3D, 0, haveRed ? GL_R16 : GL_LUMINANCE16, blockCount[0], blockCount[1], blockCount[2], 0,
                 haveRed ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_SHORT, maxima.data());
  } else {
    std::vector<uint8_t> maxima;
    blockMaxima(d.buffer.data(), dims, blockCount, kBlockSize, &maxima);
    // 8-bit maxima are widened into the 16-bit kept copy.
    blockMaximaRaw.assign(maxima.begin(), maxima.end());
    glTexImage3D(GL_TEXTURE_3D, 0, haveRed ? GL_R8 : GL_LUMINANCE8, blockCount[0], blockCount[1], blockCount[2], 0,
                 haveRed ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_BYTE, maxima.data());
  }
  glActiveTexture(GL_TEXTURE0);
}

void Volume::raiseBlocks(const std::vector<uint8_t>* raised) {
  // Does nothing before the block texture exists. A flag list whose length differs from the block
  // count is ignored.
  if (!data || !blockTexture || (raised && raised->size() != blockMaximaRaw.size())) return;
  const bool is16 = data->dataType == DATA_16BIT;
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  // Each call starts from the kept maxima, so null restores the originals and earlier raises do
  // not accumulate.
  std::vector<uint16_t> maxima = blockMaximaRaw;
  if (raised)
    for (size_t i = 0; i < maxima.size(); ++i)
      if ((*raised)[i]) maxima[i] = is16 ? 65535 : 255;
  GLint previousAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  // This may run outside LoadImageVolume, so it sets byte alignment itself and restores the
  // caller's value afterwards.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE8);
  glBindTexture(GL_TEXTURE_3D, blockTexture.id());
  if (is16) {
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, blockCount[0], blockCount[1], blockCount[2],
                    haveRed ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_SHORT, maxima.data());
  } else {
    // Narrowed back to bytes for the 8-bit texture; every value here is at most 255.
    const std::vector<uint8_t> bytes(maxima.begin(), maxima.end());
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, blockCount[0], blockCount[1], blockCount[2],
                    haveRed ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_BYTE, bytes.data());
  }
  glActiveTexture(GL_TEXTURE0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

namespace {

std::string dimensionsText(const _DCMDataStruct& d) {
  return std::to_string(d.width) + " x " + std::to_string(d.height) + " x " + std::to_string(d.depth);
}

// Whether the driver takes a 3D texture of this size and format (a proxy
// texture: nothing is allocated).
bool proxyAccepts(GLint internalFormat, GLenum format, GLenum type, int w, int h, int d) {
  // With no loaded glTexImage3D entry point, no probe is made and the size is accepted.
  if (!glTexImage3D) return true;
  // Earlier errors are drained so they are not taken for the probe's own, and the probe's errors
  // are drained after it.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage3D(GL_PROXY_TEXTURE_3D, 0, internalFormat, w, h, d, 0, format, type, nullptr);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
  while (glGetError() != GL_NO_ERROR) {
  }
  return width == w;
}

}  // namespace

bool Volume_checkFits(const _DCMDataStruct& d, std::string* why) {
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // Other data types are kept without being uploaded: nothing to hold.
  if (d.dataType != DATA_8BIT && d.dataType != DATA_16BIT) return true;
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) return refuse("The volume is empty.");
  GLint max3D = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  // A limit of 0 skips this test.
  if (max3D > 0 && (d.width > max3D || d.height > max3D || d.depth > max3D))
    return refuse("The volume (" + dimensionsText(d) +
                  " voxels) is larger than the graphics card's 3D texture limit of " + std::to_string(max3D) +
                  " voxels per axis.");
  const bool is16 = d.dataType == DATA_16BIT;
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  const GLint internalFormat = haveRed ? (is16 ? GL_R16 : GL_R8) : (is16 ? GL_LUMINANCE16 : GL_LUMINANCE8);
  // Both the one-channel format and an RGBA8 texture of the same size must be accepted.
  if (!proxyAccepts(internalFormat, haveRed ? GL_RED : GL_LUMINANCE, is16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                    d.width, d.height, d.depth) ||
      !proxyAccepts(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, d.width, d.height, d.depth))
    return refuse("The graphics card cannot hold a 3D texture of " + dimensionsText(d) + " voxels.");
  return true;
}

bool Volume::LoadImageVolume() {
  // Cleared first so every failure path leaves the volume marked as not uploaded.
  uploaded = false;
  bytesPerVoxel = 0;
  if (!data) {
    lastMessage = "No volume to upload.";
    return false;
  }
  const _DCMDataStruct& d = *data;
  if (d.dataType != DATA_8BIT && d.dataType != DATA_16BIT) {
    lastMessage = "Only 8-bit and 16-bit volumes can be rendered.";
    return false;
  }
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) {
    lastMessage = "The volume is empty.";
    return false;
  }
  // Computed in 64 bits. 181 x 217 x 181 16-bit voxels need 14,218,274 bytes, and both
  // bufferLength and the vector must reach that.
  const int64_t needed =
      static_cast<int64_t>(d.width) * d.height * d.depth * static_cast<int64_t>(DCMData_elementSize(d));
  if (d.bufferLength < needed || static_cast<int64_t>(d.buffer.size()) < needed) {
    lastMessage = "The volume's voxel buffer is shorter than its dimensions.";
    return false;
  }
  if (!Volume_checkFits(d, &lastMessage)) return false;
  const bool is16 = d.dataType == DATA_16BIT;
  // One channel: red textures where available, luminance otherwise; the
  // shaders read the first component either way.
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  GLint internalFormat = haveRed ? (is16 ? GL_R16 : GL_R8) : (is16 ? GL_LUMINANCE16 : GL_LUMINANCE8);
  GLenum format = haveRed ? GL_RED : GL_LUMINANCE;

  // The volume lives on texture unit 1, and unit 0 is made active again on every path after the
  // upload.
  glActiveTexture(GL_TEXTURE1);
  glEnable(GL_TEXTURE_3D);
  glBindTexture(GL_TEXTURE_3D, textureName);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Rows of odd widths are not 4-byte aligned.
  GLint previousAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Pending errors are drained so err reflects only this upload.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, d.width, d.height, d.depth, 0, format,
               is16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, d.buffer.data());
  GLenum err = glGetError();
  // The block maxima are built only after a successful upload, and before the alignment is
  // restored.
  if (err == GL_NO_ERROR) uploadBlockMaxima();
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  glActiveTexture(GL_TEXTURE0);
  if (err != GL_NO_ERROR) {
    lastMessage = "The graphics card could not allocate the volume's 3D texture (" + dimensionsText(d) +
                  " voxels): it has too little free memory.";
    return false;
  }
  GLint bits[6] = {0, 0, 0, 0, 0, 0};
  const GLenum queries[6] = {GL_TEXTURE_RED_SIZE,   GL_TEXTURE_GREEN_SIZE,     GL_TEXTURE_BLUE_SIZE,
                             GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE};
  glActiveTexture(GL_TEXTURE1);
  int total = 0;
  for (int i = 0; i < 6; ++i) {
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, queries[i], &bits[i]);
    total += bits[i];
  }
  glActiveTexture(GL_TEXTURE0);
  // Bytes per voxel come from the driver's actual component sizes, rounded up: 16 bits gives 2, 8
  // gives 1, and 12 would give 2.
  bytesPerVoxel = (total + 7) / 8;
  uploaded = true;
  lastMessage.clear();
  return true;
}
