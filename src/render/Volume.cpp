#include "render/Volume.h"

#include <GL/glew.h>

#include <algorithm>

Volume::Volume(_DCMDataStruct* data_, unsigned int textureName_)
    : data(data_), textureName(textureName_) {
  if (data) DCMData_computeExtents(*data);
  LoadImageVolume();
}

bool Volume::LoadImageVolume() {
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
  const int64_t needed = static_cast<int64_t>(d.width) * d.height * d.depth *
                         static_cast<int64_t>(DCMData_elementSize(d));
  if (d.bufferLength < needed || static_cast<int64_t>(d.buffer.size()) < needed) {
    lastMessage = "The volume's voxel buffer is shorter than its dimensions.";
    return false;
  }
  GLint max3D = 0;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
  if (d.width > max3D || d.height > max3D || d.depth > max3D) {
    lastMessage = "The volume is larger than the graphics card's 3D texture limit (" +
                  std::to_string(max3D) + " per axis).";
    return false;
  }
  const bool is16 = d.dataType == DATA_16BIT;
  // One channel: red textures where available, luminance otherwise; the
  // shaders read the first component either way.
  const bool haveRed = GLEW_VERSION_3_0 || GLEW_ARB_texture_rg;
  GLint internalFormat = haveRed ? (is16 ? GL_R16 : GL_R8) : (is16 ? GL_LUMINANCE16 : GL_LUMINANCE8);
  GLenum format = haveRed ? GL_RED : GL_LUMINANCE;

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
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, d.width, d.height, d.depth, 0, format,
               is16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, d.buffer.data());
  GLenum err = glGetError();
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  glActiveTexture(GL_TEXTURE0);
  if (err != GL_NO_ERROR) {
    lastMessage = "The graphics card refused the volume texture (out of memory?).";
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
  bytesPerVoxel = (total + 7) / 8;
  uploaded = true;
  lastMessage.clear();
  return true;
}
