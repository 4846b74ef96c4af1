/*
 * Renders one medical image volume with OpenGL: a GPU ray caster in the 3D view, textured slice
 * quads in the 2D views, and a triangle mesh drawn from three directions for voxel tagging.
 * GLRenderer_initGL must succeed with a context current before init, and init must succeed before
 * any upload or render. The renderer keeps the GL objects it shares with the shaders: the transfer
 * tables on units 0 and 3, the volume on unit 1, the control volume on unit 2, and the offscreen
 * helper and image targets that feed units 4 to 9. A 3D frame draws the helper images, ray casts
 * into the image target, blits that to the window and draws overlays. The table and tag upload
 * counters, with the frame's matrices and plane settings, form a key that says whether a depth
 * image handed back earlier still holds.
 */
#include "render/VolumeRenderer.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mesh/Curvilinear.h"

namespace {

// Writes only through a non-null pointer, so callers pass null when they need no message.
void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// A name the program does not use yields -1, and GL ignores uniform calls at location -1, so
// programs may omit any of these uniforms.
GLint loc(unsigned int program, const char* name) { return glGetUniformLocation(program, name); }

// Fixes the unit each sampler reads, matching the glActiveTexture calls used for the uploads: 0
// and 3 hold tables A and B, 1 the volume, 2 the control volume, 4 to 7 the helper images and 8
// and 9 the block textures. The program must be current, since glUniform acts on the current
// program.
void setSamplers(unsigned int program) {
  glUniform1i(loc(program, "TRANSFERFUNCTION1D"), 0);
  glUniform1i(loc(program, "IMAGE3D"), 1);
  glUniform1i(loc(program, "CONTROLVOLUME"), 2);
  glUniform1i(loc(program, "TRANSFERFUNCTIONCOLOR1D"), 3);
  glUniform1i(loc(program, "PROBEBACKDEPTHGEOMETRY"), 4);
  glUniform1i(loc(program, "PROBEFRONTDEPTHGEOMETRY"), 5);
  glUniform1i(loc(program, "LENSDEPTHGEOMETRY"), 6);
  glUniform1i(loc(program, "VOLUMEDATA_DEPTH"), 7);
  glUniform1i(loc(program, "BLOCKMAX"), 8);
  glUniform1i(loc(program, "BLOCKENTRY"), 9);
}

// Compares in chunks of 4096 bytes against a static zero buffer, the last chunk shortened. For
// example, 10000 bytes are checked as 4096, 4096 and 1808 bytes. A length of zero returns true.
bool allBytesZero(const uint8_t* data, std::size_t length) {
  static const uint8_t zeros[4096] = {};
  for (std::size_t at = 0; at < length; at += sizeof zeros)
    if (std::memcmp(data + at, zeros, std::min(sizeof zeros, length - at)) != 0) return false;
  return true;
}

}  // namespace

// Needs a current context; glewExperimental is set before glewInit so that GLEW loads every entry
// point the driver exports, not only those it advertises.
bool GLRenderer_initGL(std::string* error) {
  glewExperimental = GL_TRUE;
  GLenum status = glewInit();
  if (status != GLEW_OK) {
    setError(error, std::string("GLEW Init Error: ") + reinterpret_cast<const char*>(glewGetErrorString(status)));
    return false;
  }
  // glewInit may leave a GL error queued; draining it keeps later glGetError checks from reporting
  // it as their own.
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!glewIsSupported("GL_VERSION_2_0")) {
    setError(error, "OpenGL 2.0 not supported!");
    return false;
  }
  // Framebuffer objects may come from core GL 3.0 or from the ARB extension; rectangle textures
  // have no such alternative.
  if (!(GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object) || !GLEW_ARB_texture_rectangle) {
    setError(error, "OpenGL framebuffer objects or rectangle textures are not supported!");
    return false;
  }
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  const GLfloat light[4] = {0.0f, 0.0f, 10.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A start-up projection only: setViewTransform and renderSlice load their own projection for
  // each frame.
  glOrtho(-0.6, 0.6, -0.6, 0.6, -3.0, 3.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return true;
}

// The tags go into an RGBA8 3D texture on unit 2, four bytes per voxel. A control volume shorter
// than 4 × width × height × depth bytes is not read at all: the one-texel fallback is uploaded and
// false is returned, so the shaders still sample defined data.
bool GLControlVolume_upload(unsigned int textureName, const _DCMDataStruct& d, std::string* error) {
  static const uint8_t empty[4] = {0, 0, 0, 0};
  // The product is taken in 64 bits: 2048 × 2048 × 2048 voxels, about 8.6e9, would overflow an
  // int.
  const int64_t voxels = static_cast<int64_t>(d.width) * d.height * d.depth;
  const bool valid =
      d.width > 0 && d.height > 0 && d.depth > 0 && static_cast<int64_t>(d.controlVolume.size()) >= 4 * voxels;
  glActiveTexture(GL_TEXTURE2);
  glEnable(GL_TEXTURE_3D);
  glBindTexture(GL_TEXTURE_3D, textureName);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Clears earlier errors so that the check after glTexImage3D sees only that upload's result.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Without any tag one texel of zeros reads as no tag everywhere (the
  // coordinates clamp to it) and spares the card a texture of the volume's size.
  const bool anyTag = valid && !allBytesZero(d.controlVolume.data(), static_cast<std::size_t>(4 * voxels));
  if (anyTag)
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, d.width, d.height, d.depth, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 d.controlVolume.data());
  else
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, empty);
  GLenum err = glGetError();
  // Unit 0 is made active again before either return, the state the other uploads assume.
  glActiveTexture(GL_TEXTURE0);
  // The invalid case is reported before a GL error, and only after the fallback upload.
  if (!valid) {
    setError(error, "The control volume does not match the volume; no tags are shown.");
    return false;
  }
  if (err != GL_NO_ERROR) {
    setError(error, "The graphics card refused the control volume texture.");
    return false;
  }
  return true;
}

VolumeRenderer::VolumeRenderer() = default;

VolumeRenderer::~VolumeRenderer() = default;

// Frees every GL object so that init can start over. The empty-space skipping object is rebuilt,
// but the user's choice to enable it survives.
void VolumeRenderer::releaseGL() {
  probeQuadric.reset();
  lensQuadric.reset();
  targets = OffscreenTargets();
  const bool skippingOn = skipping.isEnabled();
  skipping = EmptySpaceSkipping();
  skipping.setEnabled(skippingOn);
  for (GLTexture& t : textureID) t.reset();
  volume.reset();
  box.reset();
}

// Leaves no object of an earlier record behind, because releaseGL runs first. Any failure returns
// false with a message, and later steps do not run.
bool VolumeRenderer::init(_DCMDataStruct* data_, ShaderLibrary* shaders_, int width, int height, std::string* error) {
  releaseGL();
  data = data_;
  shaders = shaders_;
  if (!data || !shaders || !shaders->isBuilt()) {
    setError(error, "The renderer needs a volume and built shader programs.");
    return false;
  }
  const _DCMDataStruct& d = *data;
  if (d.width <= 0 || d.height <= 0 || d.depth <= 0) {
    setError(error, "The volume is empty.");
    return false;
  }
  // The mean over the axes of dx/width, dy/height and dz/depth. For example, with dx = dy = dz = 1
  // and 256 × 256 × 128 voxels it is (1/256 + 1/256 + 1/128) / 3 = 1/192, about 0.0052.
  stepSize =
      (d.dx / static_cast<float>(d.width) + d.dy / static_cast<float>(d.height) + d.dz / static_cast<float>(d.depth)) /
      3.0f;

  probeQuadric = GLQuadric_create();
  lensQuadric = GLQuadric_create();
  for (GLTexture& t : textureID) t = GLTexture::create();
  // The volume texture takes name 1 of the array, which setSamplers binds to unit 1 as IMAGE3D.
  volume.reset(new Volume(data, textureID[1].id()));
  if (!volume->ok()) {
    setError(error, volume->message());
    return false;
  }
  std::string cvMessage;
  // The result is ignored, so a record with a missing or short control volume still renders, with
  // the empty one-texel texture.
  GLControlVolume_upload(textureID[2].id(), d, &cvMessage);  // a missing control volume shows no tags
  // Skipping reads the block maxima of the volume just uploaded, so it must follow the Volume
  // construction; scanTags follows it in turn.
  skipping.init(data, volume.get());
  scanTags();
  box.reset(new Box(data));

  // Value mapping of the normalised samples.
  const float typeMax = d.dataType == DATA_16BIT ? 65535.0f : 255.0f;
  const int typeBits = d.dataType == DATA_16BIT ? 16 : 8;
  // The transfer-function model's largest value: table entry k stands for
  // value k M / (N - 1).
  maxValue = TransferFunction_workspace(d.maxScalarValue).maxValue;
  // A bitsStored outside 1 to the type's width falls back to that width. For 16-bit data, 12 stays
  // 12 and 0 becomes 16.
  const int bits = (d.bitsStored >= 1 && d.bitsStored <= typeBits) ? d.bitsStored : typeBits;
  storedBits = bits;
  // A normalised sample s stands for s × typeMax stored units, so multiplying by typeMax /
  // maxValue gives value / maxValue. For example, 16-bit data with maxValue 4095 gives a factor of
  // about 16.0, and a voxel of 4095 maps to 1.0.
  valueScale[0] = typeMax / static_cast<float>(maxValue);
  // The noise threshold is a fraction of the whole value range: the
  // enhancement spreads the values over the element type's range whatever
  // the number of stored bits, so the slider's top end hides everything.
  valueScale[1] = 1.0f;

  // The default curves of the editor until it uploads its own tables.
  const TransferFunctionModel defaults(d.maxScalarValue);
  alphaScratch.reserve(size_t(defaults.workspace().entries));
  // Table A goes to unit 0 and table B to unit 3. Either failure ends init with that message.
  if (!uploadTransferFunction(0, defaults.uploadTableA(), error) ||
      !uploadTransferFunction(1, defaults.uploadTableB(), error))
    return false;

  // Construction-time uniforms.
  for (unsigned int program : shaders->volumePrograms) {
    glUseProgram(program);
    glUniform4fv(loc(program, "scaleFactor"), 1, d.inverseExtent);
    glUniform3fv(loc(program, "extents"), 1, d.normalizedExtent);
    glUniform1f(loc(program, "stepSize"), stepSize);
    // The size of one voxel in texture coordinates. For example, 256 voxels across gives 1/256 ≈
    // 0.0039.
    glUniform3f(loc(program, "texelSize"), 1.0f / float(d.width), 1.0f / float(d.height), 1.0f / float(d.depth));
    setSamplers(program);
    glUseProgram(0);
  }
  skipping.setBlockUniforms(*shaders);
  // The depth storage program draws the spheres and the mesh in model units, so it needs only the
  // scale to texture space.
  glUseProgram(shaders->shader_depth_storage_geometry->program);
  glUniform4fv(loc(shaders->shader_depth_storage_geometry->program, "scaleFactor"), 1, d.inverseExtent);
  // The toon programs that draw overlays read the volume's depth image on unit 7 to hide lines
  // behind the volume.
  const _shader_type* toon[5] = {shaders->shader_toon_geometry_wireframe.get(),
                                 shaders->shader_toon_cursor3d_axis_x.get(), shaders->shader_toon_cursor3d_axis_y.get(),
                                 shaders->shader_toon_cursor3d_axis_z.get(), shaders->shader_toon_cube_wireframe.get()};
  for (const _shader_type* t : toon) {
    glUseProgram(t->program);
    glUniform1i(loc(t->program, "VOLUMEDATA_DEPTH"), 7);
  }
  glUseProgram(0);

  // The targets are allocated last; on failure everything above stays allocated until the next
  // releaseGL.
  if (!targets.allocate(width, height)) {
    setError(error, "The offscreen framebuffer of the 3D view is incomplete.");
    return false;
  }
  return true;
}

void VolumeRenderer::setStepSize(float s) {
  // The negated test also rejects NaN; before init, with no shaders, nothing changes.
  if (!(s > 0.0f) || !shaders) return;
  stepSize = s;
  for (unsigned int program : shaders->volumePrograms) {
    glUseProgram(program);
    glUniform1f(loc(program, "stepSize"), stepSize);
  }
  glUseProgram(0);
}

// Reallocates only when the size changed. It returns false while the targets were never allocated.
bool VolumeRenderer::resize(int width, int height) {
  if (!targets.ready()) return false;
  if (width == targets.width() && height == targets.height()) return true;
  return targets.allocate(width, height);
}
// rgba holds four floats per entry; the alphas are copied out so that skipping can tell which
// values are transparent.
bool VolumeRenderer::uploadTransferFunction(int which, const float* rgba, int entries, std::string* error) {
  if (!rgba || entries < 2) {
    setError(error, "A transfer function needs at least 2 entries.");
    return false;
  }
  alphaScratch.resize(size_t(entries));
  for (int k = 0; k < entries; ++k) alphaScratch[size_t(k)] = rgba[size_t(k) * 4 + 3];
  return uploadTable(which, rgba, GL_FLOAT, entries, alphaScratch.data(), error);
}

// The table holds bytes, so each alpha is divided by 255 to share the float scale of the other
// overload.
bool VolumeRenderer::uploadTransferFunction(int which, const TFTable& table, std::string* error) {
  const int entries = int(table.size());
  if (entries < 2) {
    setError(error, "A transfer function needs at least 2 entries.");
    return false;
  }
  alphaScratch.resize(size_t(entries));
  for (int k = 0; k < entries; ++k) alphaScratch[size_t(k)] = table[size_t(k)][3] / 255.0f;
  return uploadTable(which, table.data(), GL_UNSIGNED_BYTE, entries, alphaScratch.data(), error);
}

// which 0 fills texture 0 on unit 0 and which 1 fills texture 3 on unit 3. The length must lie
// between 2 and the driver's largest texture size.
bool VolumeRenderer::uploadTable(int which, const void* texels, GLenumType type, int entries, const float* alphas,
                                 std::string* error) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (which < 0 || which > 1 || !texels || entries < 2 || entries > maxSize) {
    setError(error, "A transfer function needs between 2 and " + std::to_string(maxSize) + " entries.");
    return false;
  }
  glActiveTexture(which == 0 ? GL_TEXTURE0 : GL_TEXTURE3);
  glEnable(GL_TEXTURE_1D);
  glBindTexture(GL_TEXTURE_1D, textureID[which == 0 ? 0 : 3].id());
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The caller's unpack alignment is saved and put back afterwards, so later uploads keep theirs.
  GLint previousAlignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, entries, 0, GL_RGBA, type, texels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  glDisable(GL_TEXTURE_1D);
  glActiveTexture(GL_TEXTURE0);
  // Bookkeeping runs before the length check: the new table stays uploaded and counted even when
  // false is returned.
  tfEntries[which] = entries;
  // Bumping the count changes every later depth key, so a depth image from before the new table
  // counts as stale.
  ++tableUploads;
  // The shaders receive the table length; after a mismatch it is the length of the table uploaded
  // last.
  valueScale[2] = static_cast<float>(entries);
  skipping.noteTable(which, alphas, entries, maxValue);
  // Reported only once both tables are known. For example, A with 256 entries and then B with 4096
  // returns false here, although B is already on the card.
  if (tfEntries[0] && tfEntries[1] && tfEntries[0] != tfEntries[1]) {
    setError(error, "Transfer functions A and B have different lengths.");
    return false;
  }
  return true;
}

// Without a record or its texture nothing is uploaded. Otherwise the tags are rescanned and the
// counter bumped even when the upload fails, since the fallback texture also changes what is
// shown.
bool VolumeRenderer::uploadControlVolume(std::string* error) {
  if (!data || !textureID[2]) return false;
  const bool ok = GLControlVolume_upload(textureID[2].id(), *data, error);
  scanTags();
  ++tagUploads;
  return ok;
}

// Uploads any record into any texture. The tag scan runs only for the record being rendered, and
// the message is dropped.
bool VolumeRenderer::uploadControlVolume(const _DCMDataStruct& record, unsigned int texture) {
  std::string message;
  const bool ok = GLControlVolume_upload(texture, record, &message);
  if (&record == data) scanTags();
  ++tagUploads;
  return ok;
}

// Reads back the size of the texture on unit 2. It returns 4 only for a full-size upload, not the
// 1 × 1 × 1 fallback. A one-voxel volume reports 0, because there the two cannot be told apart.
int VolumeRenderer::controlBytesPerVoxel() const {
  if (!textureID[2] || !data) return 0;
  GLint size[3] = {0, 0, 0};
  glActiveTexture(GL_TEXTURE2);
  glBindTexture(GL_TEXTURE_3D, textureID[2].id());
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &size[0]);
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &size[1]);
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &size[2]);
  glActiveTexture(GL_TEXTURE0);
  const bool full = size[0] == data->width && size[1] == data->height && size[2] == data->depth;
  return full && DCMData_voxelCount(*data) > 1 ? 4 : 0;
}

void VolumeRenderer::scanTags() { tagsPresent = skipping.scanTags(); }
// The volume texture is replaced first; if that fails nothing else changes.
bool VolumeRenderer::LoadImageVolume() {
  if (!volume || !volume->LoadImageVolume()) return false;
  ++tagUploads;  // new voxel values: the depth image changes as with new tags
  // The block uniforms are set again because the volume reload may have changed the block grid.
  skipping.setBlockUniforms(*shaders);
  // New block maxima: the marks are raised again and the faces rebuilt.
  skipping.volumeChanged();
  return true;
}
// The program must be current. These are the values that may change from frame to frame.
void VolumeRenderer::setVolumeUniforms(unsigned int program, const _ShaderParams& p) {
  setSamplers(program);
  glUniform3fv(loc(program, "valueScale"), 1, valueScale);
  // Skipping turns the noise threshold into the value up to which samples count as empty.
  glUniform1f(loc(program, "emptyUpTo"), skipping.emptyUpTo(p.floatParams.noiseThreshold));
  glUniform3fv(loc(program, "viewDirection"), 1, frameViewDirection);
  glUniform4fv(loc(program, "depthPlane"), 1, frameDepthPlane);
  glUniform1f(loc(program, "rayJitter"), rayJitter ? 1.0f : 0.0f);
  glUniform3fv(loc(program, "cursorPosition"), 1, p.floatParams.cursorPosition);
  glUniform1f(loc(program, "depth_slicing"), p.floatParams.depthSlicing);
  glUniform3iv(loc(program, "drawPlaneSide1"), 1, p.intParams.drawPlaneSide1);
  glUniform3iv(loc(program, "drawPlaneSide2"), 1, p.intParams.drawPlaneSide2);
  glUniform3iv(loc(program, "clippingPlaneSide1"), 1, p.intParams.clippingPlaneSide1);
  glUniform3iv(loc(program, "clippingPlaneSide2"), 1, p.intParams.clippingPlaneSide2);
  glUniform1f(loc(program, "noise_threshold"), p.floatParams.noiseThreshold);
  glUniform1i(loc(program, "flipPlaneSide1"), p.renderVars.flipPlaneSide1 ? 1 : 0);
}

// Reading the calls from the last one: the volume, spanning 0 to normalizedExtent, is moved so its
// centre is at the origin, then scaled, rotated and panned.
void VolumeRenderer::setViewTransform(const _ViewState& view, const _ShaderParams& p) {
  const _FloatParams& f = p.floatParams;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The depth range grows with the zoom, so that a magnified volume is never
  // cut by the near or far plane.
  const float depthScale = std::max(1.0f, view.scale);
  glOrtho(f.orthoLeft, f.orthoRight, f.orthoBottom, f.orthoTop, f.orthoNear * depthScale, f.orthoFar * depthScale);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(view.translation[0], view.translation[1], 0.0f);
  glMultMatrixf(view.rotationMatrix);
  glScalef(view.scale, view.scale, view.scale);
  glTranslatef(-data->normalizedExtent[0] / 2.0f, -data->normalizedExtent[1] / 2.0f, -data->normalizedExtent[2] / 2.0f);
}

// Computes, once per frame, the values the shaders need to turn ray positions into window depth.
// It must run after the matrices are set, since it reads them back from GL.
void VolumeRenderer::computeFrameVectors() {
  float mv[16], pr[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  glGetFloatv(GL_PROJECTION_MATRIX, pr);
  // Viewing direction: the inverse of the modelview's linear part applied to
  // (0, 0, -1), i.e. minus its third column, normalised.
  const float a = mv[0], b = mv[4], c = mv[8], d = mv[1], e = mv[5], f = mv[9], g = mv[2], h = mv[6], i = mv[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  float dir[3] = {0, 0, -1};
  // With a singular linear part the direction stays (0, 0, -1).
  if (std::fabs(det) > 1e-12f) {
    // Third column of the inverse = (b f - c e, c d - a f, a e - b d) / det.
    dir[0] = -(b * f - c * e) / det;
    dir[1] = -(c * d - a * f) / det;
    dir[2] = -(a * e - b * d) / det;
  }
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // Dividing by the extents turns the model-space direction into a texture-space one.
  for (int k = 0; k < 3; ++k) frameViewDirection[k] = (len > 0 ? dir[k] / len : 0.0f) * data->inverseExtent[k];
  // Row 2 of projection x modelview, for points given in texture coordinates.
  float row[4];
  // Under glOrtho the clip w is 1, so this row gives the normalised device z directly.
  for (int col = 0; col < 4; ++col) {
    row[col] = 0;
    for (int k = 0; k < 4; ++k) row[col] += pr[2 + 4 * k] * mv[k + 4 * col];
  }
  // Window depth is 0.5 z + 0.5. A texture coordinate t is the model point t × extent, so the
  // coefficients take the extent. Dotting (t, 1) with this plane gives the window depth of t.
  for (int k = 0; k < 3; ++k) frameDepthPlane[k] = 0.5f * row[k] * data->normalizedExtent[k];
  frameDepthPlane[3] = 0.5f * row[3] + 0.5f;
}

// Clears the attachment to white, the far value, and then draws one side of the sphere with the
// depth storage program. backFaces culls the front faces, keeping the far surface.
void VolumeRenderer::drawSphereFaces(unsigned int attachment, const float* position, float radius, GLUquadric* quadric,
                                     bool backFaces) {
  glDrawBuffer(OffscreenTargets_attachment(int(attachment)));
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(shaders->shader_depth_storage_geometry->program);
  glEnable(GL_CULL_FACE);
  glCullFace(backFaces ? GL_FRONT : GL_BACK);
  glPushMatrix();
  glTranslatef(position[0], position[1], position[2]);
  gluQuadricDrawStyle(quadric, GLU_FILL);
  gluSphere(quadric, radius, 40, 40);
  glPopMatrix();
  glDisable(GL_CULL_FACE);
  glUseProgram(0);
}

// The steps run in a fixed order: beginFrame3D sets the matrices that depthKeyOf reads, the helper
// images must exist before the ray casting shaders sample them, and overlays draw over the blitted
// image. It returns false without targets or shaders, or with an empty viewport.
bool VolumeRenderer::render3D(const _ViewState& view, const _ShaderParams& p, _ViewHandBack* out, float* depthImage,
                              std::size_t depthCapacity) {
  if (!targets.ready() || !shaders) return false;
  if (view.viewportWidth <= 0 || view.viewportHeight <= 0) return false;
  if (!resize(view.viewportWidth, view.viewportHeight)) return false;
  // A reduced frame traces one ray per block of reduction x reduction pixels
  // into the lower left part of the images.
  const int f = std::max(1, std::min(view.reduction, 8));
  tracedWidth = (targets.width() + f - 1) / f;
  tracedHeight = (targets.height() + f - 1) / f;
  // The caller's framebuffers (the window) are bound again on return.
  const GLFramebufferBinding window;
  beginFrame3D(view, p);
  // Taken after beginFrame3D, so it holds this frame's matrices.
  const DepthKey key = depthKeyOf(p);
  drawHelperImages(view.queryToolType, p);
  rayCast(view.queryToolType, p);
  drawOverlays(view, p, window, out);
  // Only a full-resolution frame has a depth image for every pixel to hand back.
  if (f == 1) {
    handBackDepth(out, depthImage, depthCapacity);
    if (out && out->depthImageWritten) {
      handedBackKey = key;
      handedBack = true;
    }
  } else if (out) {
    // No depth image: the one handed back last still serves picks when the
    // volume depth cannot have changed since (a lens or probe move).
    out->depthPixels = static_cast<std::size_t>(targets.width()) * static_cast<std::size_t>(targets.height());
    out->depthImageWritten = false;
    out->depthImageStale = !(handedBack && sameKey(key, handedBackKey));
  }
  return true;
}

// Draws only the volume depth, at full resolution, for picks; no colour image is made. It returns
// true when no hand-back record is given, and otherwise whether the depth image was written.
bool VolumeRenderer::renderDepth3D(const _ViewState& view, const _ShaderParams& p, _ViewHandBack* out,
                                   float* depthImage, std::size_t depthCapacity) {
  if (!targets.ready() || !shaders) return false;
  if (view.viewportWidth <= 0 || view.viewportHeight <= 0) return false;
  if (!resize(view.viewportWidth, view.viewportHeight)) return false;
  tracedWidth = targets.width();
  tracedHeight = targets.height();
  const GLFramebufferBinding caller;
  beginFrame3D(view, p);
  const DepthKey key = depthKeyOf(p);
  if (out) {
    // The matrices and viewport the depth was drawn with are handed back, so the caller can
    // unproject picks.
    glGetFloatv(GL_PROJECTION_MATRIX, out->projectionMatrix);
    glGetFloatv(GL_MODELVIEW_MATRIX, out->modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, out->viewport);
  }
  // The volume depth as the probe and lens frames draw it.
  targets.bindHelper();
  skipping.drawEntryImage(*shaders, OffscreenTargets_attachment(OffscreenTargets::BLOCK_ENTRY),
                          p.floatParams.noiseThreshold);
  glDrawBuffer(OffscreenTargets_attachment(OffscreenTargets::VOLUME_DEPTH));
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const unsigned int program = shaders->shader_depth_storage_volumedata->program;
  glUseProgram(program);
  setVolumeUniforms(program, p);
  drawBoundingGeometry(VOLUME3D, p.floatParams.cursorPosition);
  glUseProgram(0);
  handBackDepth(out, depthImage, depthCapacity);
  caller.restore();
  if (out && out->depthImageWritten) {
    handedBackKey = key;
    handedBack = true;
  }
  return out ? out->depthImageWritten : true;
}

// The memset zeroes the padding bytes too, which lets sameKey compare the keys byte by byte. The
// upload counters make any new table or tag upload produce a different key.
VolumeRenderer::DepthKey VolumeRenderer::depthKeyOf(const _ShaderParams& p) const {
  DepthKey k;
  std::memset(&k, 0, sizeof k);
  glGetFloatv(GL_MODELVIEW_MATRIX, k.modelView);
  glGetFloatv(GL_PROJECTION_MATRIX, k.projection);
  k.size[0] = targets.width();
  k.size[1] = targets.height();
  const _IntParams& ip = p.intParams;
  for (int i = 0; i < 3; ++i) {
    k.planes[i] = ip.drawPlaneSide1[i];
    k.planes[3 + i] = ip.drawPlaneSide2[i];
    k.planes[6 + i] = ip.clippingPlaneSide1[i];
    k.planes[9 + i] = ip.clippingPlaneSide2[i];
    k.planePositions[i] = p.floatParams.cursorPosition[i];
  }
  k.depthSlicing = p.floatParams.depthSlicing;
  k.noiseThreshold = p.floatParams.noiseThreshold;
  k.flip = p.renderVars.flipPlaneSide1 ? 1 : 0;
  k.tables = tableUploads;
  k.tags = tagUploads;
  return k;
}

bool VolumeRenderer::sameKey(const DepthKey& a, const DepthKey& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The viewport is the traced size, smaller than the targets for reduced frames.
// computeFrameVectors must follow setViewTransform because it reads the matrices from GL.
void VolumeRenderer::beginFrame3D(const _ViewState& view, const _ShaderParams& p) {
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);
  glClearDepth(1.0);
  glViewport(0, 0, tracedWidth, tracedHeight);
  setViewTransform(view, p);
  computeFrameVectors();
}

void VolumeRenderer::drawHelperImages(int tool, const _ShaderParams& p) {
  // The spheres of the tool in use and, with a tool, the volume depth of
  // the plain classification.
  targets.bindHelper();
  // The block entry image is drawn for every frame, with or without a tool.
  skipping.drawEntryImage(*shaders, OffscreenTargets_attachment(OffscreenTargets::BLOCK_ENTRY),
                          p.floatParams.noiseThreshold);
  // The probe needs both its far and near surfaces; the lens needs only its near one.
  if (tool == QUERY_PROBE) {
    drawSphereFaces(OffscreenTargets::PROBE_BACK, p.probeVars.probe3DPosition, p.probeVars.probeRadius,
                    probeQuadric.get(), true);
    drawSphereFaces(OffscreenTargets::PROBE_FRONT, p.probeVars.probe3DPosition, p.probeVars.probeRadius,
                    probeQuadric.get(), false);
  } else if (tool == QUERY_LENS) {
    drawSphereFaces(OffscreenTargets::LENS_FRONT, p.lensVars.lensPosition, p.lensVars.lensRadius, lensQuadric.get(),
                    false);
  }
  // With a tool the volume depth gets a pass of its own; without one rayCast writes it together
  // with the image.
  if (tool == QUERY_PROBE || tool == QUERY_LENS) {
    glDrawBuffer(OffscreenTargets_attachment(OffscreenTargets::VOLUME_DEPTH));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned int program = shaders->shader_depth_storage_volumedata->program;
    glUseProgram(program);
    setVolumeUniforms(program, p);
    drawBoundingGeometry(VOLUME3D, p.floatParams.cursorPosition);
    glUseProgram(0);
  }
}

void VolumeRenderer::rayCast(int tool, const _ShaderParams& p) {
  // Without the probe or lens the volume depth is written with the image.
  const bool separateDepth = tool == QUERY_PROBE || tool == QUERY_LENS;
  // The volume depth attachment is cleared to white, the far value, only when this pass will write
  // it.
  targets.bindImage();
  if (!separateDepth) {
    glDrawBuffer(OffscreenTargets_attachment(OffscreenTargets::IMAGE_VOLUME_DEPTH));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDrawBuffer(OffscreenTargets_attachment(OffscreenTargets::IMAGE_COLOR));
  glClearColor(kClear3D[0], kClear3D[1], kClear3D[2], kClear3D[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const _IntParams& ip = p.intParams;
  bool planes = false, drawnPlanes = false;
  // planes is set by any drawn or clipping plane, drawnPlanes only by a drawn plane.
  for (int i = 0; i < 3; ++i) {
    planes =
        planes || ip.drawPlaneSide1[i] || ip.drawPlaneSide2[i] || ip.clippingPlaneSide1[i] || ip.clippingPlaneSide2[i];
    drawnPlanes = drawnPlanes || ip.drawPlaneSide1[i] || ip.drawPlaneSide2[i];
  }
  // Pixels whose ray meets no occupied block keep the background unshaded,
  // unless a drawn plane can show there, or the lens bends rays.
  const bool stencil = skipping.isEnabled() && !drawnPlanes && tool != QUERY_LENS;
  // Only pixels whose stencil value is 1 are shaded; the stencil values are left unchanged.
  if (stencil) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  }
  // The variant index has 1 for tags, 2 for planes and 4 for shading. For example, tags with
  // shading and no planes selects 5. The probe and lens programs replace whichever was chosen.
  unsigned int program =
      skipping.isEnabled()
          ? shaders->program3DVariants[(tagsPresent ? 1 : 0) | (planes ? 2 : 0) | (p.renderVars.shading ? 4 : 0)]
                ->program
          : shaders->shaderProgram3D.id();
  if (tool == QUERY_PROBE) program = shaders->shader_probe->program;
  if (tool == QUERY_LENS) program = shaders->shader_lens->program;
  // Both outputs are bound, so one pass writes the colour and the volume depth.
  if (!separateDepth) {
    const GLenum both[2] = {OffscreenTargets_attachment(OffscreenTargets::IMAGE_COLOR),
                            OffscreenTargets_attachment(OffscreenTargets::IMAGE_VOLUME_DEPTH)};
    glDrawBuffers(2, both);
  }
  glUseProgram(program);
  setVolumeUniforms(program, p);
  // Only the lens program has these uniforms.
  if (tool == QUERY_LENS) {
    glUniform1i(loc(program, "useSelTF"), p.renderVars.useSelTF ? 1 : 0);
    glUniform1i(loc(program, "lensComposition"), p.lensVars.lensComposition ? 1 : 0);
    glUniform3fv(loc(program, "focalPoint"), 1, p.lensVars.focalPoint);
    glUniform3fv(loc(program, "lensCentre"), 1, p.lensVars.lensPosition);
    glUniform1f(loc(program, "lensZooming"), p.lensVars.lensZooming);
  }
  drawBoundingGeometry(VOLUME3D, p.floatParams.cursorPosition);
  glUseProgram(0);
  glDisable(GL_STENCIL_TEST);
}

// Copies the traced lower-left part of the image to the whole window, stretched with linear
// filtering when the frame was reduced. It then draws the box, probe and cursor over it.
void VolumeRenderer::drawOverlays(const _ViewState& view, const _ShaderParams& p, const GLFramebufferBinding& window,
                                  _ViewHandBack* out) {
  const int w = targets.width(), h = targets.height();
  window.restoreDraw();
  targets.bindImageForReading();
  glReadBuffer(OffscreenTargets_attachment(OffscreenTargets::IMAGE_COLOR));
  const bool reduced = tracedWidth != w || tracedHeight != h;
  glBlitFramebuffer(0, 0, tracedWidth, tracedHeight, 0, 0, w, h, GL_COLOR_BUFFER_BIT, reduced ? GL_LINEAR : GL_NEAREST);
  // The viewport goes back to the full size, and the depth buffer is cleared so that the window's
  // old depth cannot hide the overlays.
  glViewport(0, 0, w, h);
  glClear(GL_DEPTH_BUFFER_BIT);
  if (view.boundingBoxChecked) DrawWireFrame();
  // These are the frame's matrices again, because the helper passes push and pop theirs.
  if (out) {
    glGetFloatv(GL_PROJECTION_MATRIX, out->projectionMatrix);
    glGetFloatv(GL_MODELVIEW_MATRIX, out->modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, out->viewport);
  }
  if (view.queryToolType == QUERY_PROBE && p.probeVars.selectionGeometryVisible) drawProbeWireframe(p);
  if (view.queryToolType == QUERY_CURSOR3D && p.renderVars.useCursor3D) drawCursorStrokes(p);
  glFlush();
}

// The depth test always passes: the toon program itself compares against the volume depth image to
// hide lines. The default depth function is restored at the end.
void VolumeRenderer::drawProbeWireframe(const _ShaderParams& p) {
  glDepthFunc(GL_ALWAYS);
  unsigned int toon = shaders->shader_toon_geometry_wireframe->program;
  glUseProgram(toon);
  glUniform1i(loc(toon, "useVolumeDepth"), 1);
  glUniform2f(loc(toon, "volumeDepthScale"), depthScaleX(), depthScaleY());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPushMatrix();
  glTranslatef(p.probeVars.probe3DPosition[0], p.probeVars.probe3DPosition[1], p.probeVars.probe3DPosition[2]);
  gluQuadricDrawStyle(probeQuadric.get(), GLU_LINE);
  gluSphere(probeQuadric.get(), p.probeVars.probeRadius, 20, 20);
  glPopMatrix();
  glDisable(GL_BLEND);
  glUseProgram(0);
  glDepthFunc(GL_LESS);
}

// Each axis is two segments, from ±0.03 to ±0.09, leaving a gap at the cursor itself. The lines
// widen with pixelScale.
void VolumeRenderer::drawCursorStrokes(const _ShaderParams& p) {
  glDepthFunc(GL_ALWAYS);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(4.0f * pixelScale);
  glPushMatrix();
  glTranslatef(p.floatParams.cursor3DPosition[0], p.floatParams.cursor3DPosition[1], p.floatParams.cursor3DPosition[2]);
  const _shader_type* axes[3] = {shaders->shader_toon_cursor3d_axis_x.get(), shaders->shader_toon_cursor3d_axis_y.get(),
                                 shaders->shader_toon_cursor3d_axis_z.get()};
  for (int a = 0; a < 3; ++a) {
    glUseProgram(axes[a]->program);
    glUniform1i(loc(axes[a]->program, "useVolumeDepth"), 1);
    glUniform2f(loc(axes[a]->program, "volumeDepthScale"), depthScaleX(), depthScaleY());
    float v[4] = {0.03f, 0.09f, -0.03f, -0.09f};
    glBegin(GL_LINES);
    for (float s : v) {
      float q[3] = {0, 0, 0};
      q[a] = s;
      glVertex3fv(q);
    }
    glEnd();
    glUseProgram(0);
  }
  glPopMatrix();
  glDisable(GL_BLEND);
  glDepthFunc(GL_LESS);
  glLineWidth(1.0f);
}

void VolumeRenderer::handBackDepth(_ViewHandBack* out, float* depthImage, std::size_t depthCapacity) {
  // This is the full target size, which matches the traced size only for unreduced frames.
  const int w = targets.width(), h = targets.height();
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (out) {
    out->depthPixels = pixels;
    out->depthImageWritten = false;
  }
  // A buffer too small, or none, leaves depthImageWritten false while depthPixels still reports
  // the size needed.
  if (depthImage && pixels <= depthCapacity) {
    targets.bindImageForReading();
    glReadBuffer(OffscreenTargets_attachment(OffscreenTargets::IMAGE_VOLUME_DEPTH));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The volume depth is stored in the alpha channel and read back as floats.
    glReadPixels(0, 0, w, h, GL_ALPHA, GL_FLOAT, depthImage);
    if (out) out->depthImageWritten = true;
  }
}
// Draws the mesh three times, each from a viewing direction turned a quarter turn from the last,
// into depth-only images. It then tags the voxels under each image through tagVoxel, and returns
// false on bad targets, viewport or buffers. The triangles are in unit coordinates per axis.
bool VolumeRenderer::renderVoxelize(const _ViewState& view, const _ShaderParams& p, const float* triangles,
                                    std::size_t vertexCount, float* const depthImages[3], std::size_t depthCapacity,
                                    const std::function<void(int, int, int)>& tagVoxel, _VoxelizeStats* stats) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  if (!targets.ready() || !data || view.viewportWidth <= 0 || view.viewportHeight <= 0) return false;
  if (!resize(view.viewportWidth, view.viewportHeight)) return false;
  const int w = targets.width(), h = targets.height();
  if (!depthImages || !depthImages[0] || !depthImages[1] || !depthImages[2] || size_t(w) * size_t(h) > depthCapacity)
    return false;
  const GLFramebufferBinding caller;

  targets.bindHelper();
  glViewport(0, 0, w, h);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDepthRange(0.0, 1.0);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClearDepth(1.0);
  setViewTransform(view, p);
  glDrawBuffer(OffscreenTargets_attachment(OffscreenTargets::MESH_DEPTH));
  glReadBuffer(OffscreenTargets_attachment(OffscreenTargets::MESH_DEPTH));
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  double modelview[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const float ex = data->normalizedExtent[0], ey = data->normalizedExtent[1], ez = data->normalizedExtent[2];
  double views[3][16];
  // Only the depth images are read back: the colour attachment is neither
  // cleared nor written, which halves the pass on a software rasterizer.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  for (int k = 0; k < 3; ++k) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    if (k > 0) {
      glLoadIdentity();
      // k = 1 prepends a turn of -90° about x and k = 2 one about y, in eye space; k = 0 keeps the
      // view. The projection is the same for all three.
      glRotatef(-90.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f, 0.0f);
      glMultMatrixd(modelview);
    }
    // Each view's modelview is kept so that its depth image is unprojected with the matrix it was
    // drawn with.
    glGetDoublev(GL_MODELVIEW_MATRIX, views[k]);
    if (triangles && vertexCount >= 3) {
      glUseProgram(shaders->shader_depth_storage_geometry->program);
      glBegin(GL_TRIANGLES);
      // A trailing part-triangle is skipped. For example, 7 vertices draw two triangles. Without
      // triangles the depth stays cleared to 1.
      for (size_t i = 0; i + 2 < vertexCount; i += 3)
        for (size_t j = i; j < i + 3; ++j)
          glVertex3f(triangles[3 * j] * ex, triangles[3 * j + 1] * ey, triangles[3 * j + 2] * ez);
      glEnd();
      glUseProgram(0);
    }
    glPopMatrix();
    // Float rows are always multiples of 4 bytes, so an alignment of 4 adds no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depthImages[k]);
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  caller.restore();

  const Clock::time_point drawn = Clock::now();

  // Each view's matrices are inverted once for all its pixels.
  const int dims[3] = {data->width, data->height, data->depth};
  int64_t covered = 0;
  // The covered counts of the three views are summed.
  for (int k = 0; k < 3; ++k)
    covered += Curvilinear_voxelsUnderDepthImage(depthImages[k], w, h, views[k], projection, viewport, dims,
                                                 data->normalizedExtent, tagVoxel);
  if (stats) {
    stats->drawReadMs = std::chrono::duration<double, std::milli>(drawn - start).count();
    stats->tagMs = std::chrono::duration<double, std::milli>(Clock::now() - drawn).count();
    stats->coveredPixels = covered;
  }
  return true;
}

// Draws one axis-aligned slice as a textured quad, with the cursor and probe marks and the side
// labels. It returns false for an unknown canvas, an empty size, or before init.
bool VolumeRenderer::renderSlice(int canvasType, int width, int height, const _ShaderParams& p, _ViewHandBack* out,
                                 float* depthImage, std::size_t depthCapacity, const _SliceView* sliceView) {
  if (!shaders || !data || canvasType < SAGITTAL || canvasType > AXIAL || width <= 0 || height <= 0) return false;
  const float ex = data->normalizedExtent[0], ey = data->normalizedExtent[1], ez = data->normalizedExtent[2];
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glViewport(0, 0, width, height);
  glClearColor(kClearSlice[0], kClearSlice[1], kClearSlice[2], kClearSlice[3]);
  glClearDepth(1.0);
  glDepthRange(0.0, 1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const _FloatParams& f = p.floatParams;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  float ortho[4] = {f.orthoLeft, f.orthoRight, f.orthoBottom, f.orthoTop};
  if (sliceView) {
    SliceView_ortho(canvasType, data->normalizedExtent, width, height, *sliceView, ortho);
    // A fitted slice often has its edges exactly on pixel centres, where the
    // window and an offscreen image may rasterise differently: move the
    // picture by a 256th of a pixel so that no edge is a tie.
    const float dx = (ortho[1] - ortho[0]) / (256.0f * static_cast<float>(width));
    // For example, a span of 1.2 over 512 pixels moves the picture by 1.2 / (256 × 512) ≈ 9.2e-6
    // units.
    const float dy = (ortho[3] - ortho[2]) / (256.0f * static_cast<float>(height));
    ortho[0] += dx;
    ortho[1] += dx;
    ortho[2] += dy;
    ortho[3] += dy;
  }
  gluOrtho2D(ortho[0], ortho[1], ortho[2], ortho[3]);
  // The cursor and probe marks keep their size on screen whatever the zoom.
  const float fullHeight = f.orthoTop - f.orthoBottom;
  // For example, with a full height of 1.2 and a zoomed span of 0.6, the mark is 0.015 units,
  // which is the same size on screen as 0.03 unzoomed.
  const float markSize = fullHeight != 0.0f ? 0.03f * (ortho[3] - ortho[2]) / fullHeight : 0.03f;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // These pick which components of the cursor and probe positions become a mark's offset on the
  // canvas.
  int ia = 0, ib = 1;  // volume axes on the canvas's horizontal and vertical axes
  if (canvasType == SAGITTAL) {
    glTranslatef(-ex / 2.0f, -ey / 2.0f, 0.0f);
  } else if (canvasType == CORONAL) {
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(-ey / 2.0f, -ez / 2.0f, 0.0f);
    ia = 1;
    ib = 2;
  } else {
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    // The half turn about y, exactly: glRotatef(180) leaves sin(180 deg) as a
    // tiny float that tilts the plane z = 0, and then the slice quad can win
    // the depth test against the cursor marks drawn in that plane before it.
    glScalef(-1.0f, 1.0f, -1.0f);
    glTranslatef(-ex / 2.0f, -ez / 2.0f, 0.0f);
    ia = 0;
    ib = 2;
  }
  const bool xz = canvasType == AXIAL, xy = canvasType == SAGITTAL, yz = canvasType == CORONAL;
  if (p.renderVars.useCursor3D) {
    glPushMatrix();
    glTranslatef(f.cursor3DPosition[ia], f.cursor3DPosition[ib], 0.0f);
    DrawCursor2D(markSize, markSize, xz, xy, yz);
    glPopMatrix();
  }
  if (p.probeVars.useProbe3D) {
    glPushMatrix();
    glTranslatef(p.probeVars.probe3DPosition[ia], p.probeVars.probe3DPosition[ib], 0.0f);
    DrawCursor2D(markSize, markSize, xz, xy, yz);
    glPopMatrix();
  }
  const unsigned int program =
      shaders->plainVariants[(tagsPresent ? 1 : 0) | (p.probeVars.useProbe3D ? 2 : 0)]->program;
  glUseProgram(program);
  setSamplers(program);
  glUniform3fv(loc(program, "valueScale"), 1, valueScale);
  glUniform1f(loc(program, "depth_slicing"), f.depthSlicing);
  glUniform1i(loc(program, "useProbe3D"), p.probeVars.useProbe3D ? 1 : 0);
  glUniform1f(loc(program, "probeRadius"), p.probeVars.probeRadius);
  glUniform3fv(loc(program, "probe3DPosition"), 1, p.probeVars.probe3DPosition);
  // Window/level: grey = (value - low) / window, in sample units of the texture.
  const float typeMax = data->dataType == DATA_16BIT ? 65535.0f : 255.0f;
  // The window is clamped to at least 0.001 to keep the division finite. For example, 16-bit data
  // with level 1000 and window 400 gives 800/65535 and 65535/400, so a voxel of 1000 comes out
  // grey (1000 - 800) / 400 = 0.5.
  if (sliceView && sliceView->windowed) {
    const float window = std::max(sliceView->window, 1e-3f);
    glUniform3f(loc(program, "windowLevel"), (sliceView->level - 0.5f * window) / typeMax, typeMax / window, 1.0f);
  } else {
    // The identity mapping, with 0 in the third component.
    glUniform3f(loc(program, "windowLevel"), 0.0f, 1.0f, 0.0f);
  }
  if (out) {
    glGetFloatv(GL_PROJECTION_MATRIX, out->projectionMatrix);
    glGetFloatv(GL_MODELVIEW_MATRIX, out->modelViewMatrix);
    glGetIntegerv(GL_VIEWPORT, out->viewport);
  }
  drawBoundingGeometry(canvasType, f.cursorPosition);
  glUseProgram(0);

  const char* left = canvasType == SAGITTAL ? "F" : "L";
  const char* right = canvasType == SAGITTAL ? "B" : "R";
  const int y = height / 2;
  // The labels sit near the left and right edges, inset by a few pixels scaled with pixelScale, at
  // mid height.
  const int leftX = static_cast<int>(2 * pixelScale), rightX = width - static_cast<int>(12 * pixelScale);
  if (canvasType == AXIAL) {
    displayLabel(right, rightX, y, width, height);
    displayLabel(left, leftX, y, width, height);
  } else {
    displayLabel(left, leftX, y, width, height);
    displayLabel(right, rightX, y, width, height);
  }
  glFlush();

  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (out) {
    out->depthPixels = pixels;
    out->depthImageWritten = false;
  }
  // Slice picks (cursor and probe) read this depth: hand it back while
  // either tool is on, into the caller's preallocated image.
  const bool pickable = p.renderVars.useCursor3D || p.probeVars.useProbe3D;
  // The depth is copied only while a pick tool is on and the caller's image is large enough.
  if (pickable && depthImage && pixels <= depthCapacity) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depthImage);
    if (out) out->depthImageWritten = true;
  }
  return true;
}

// Sends texture coordinates on unit 1 with each vertex. A slice quad fixes one coordinate at a
// cursor component. The 3D box maps each corner to its position divided by the extents, with 0 for
// a zero extent.
void VolumeRenderer::drawBoundingGeometry(int canvasType, const float cursorPosition[3]) {
  if (!data) return;
  const float ex = data->normalizedExtent[0], ey = data->normalizedExtent[1], ez = data->normalizedExtent[2];
  const float p0 = cursorPosition[0], p1 = cursorPosition[1], p2 = cursorPosition[2];
  auto vertex = [](float x, float y, float z, float s, float t, float r) {
    glMultiTexCoord3f(GL_TEXTURE1, s, t, r);
    glVertex3f(x, y, z);
  };
  if (canvasType == SAGITTAL) {
    glBegin(GL_QUADS);
    vertex(0, 0, 0, 0, 0, p0);
    vertex(ex, 0, 0, 1, 0, p0);
    vertex(ex, ey, 0, 1, 1, p0);
    vertex(0, ey, 0, 0, 1, p0);
    glEnd();
  } else if (canvasType == CORONAL) {
    glBegin(GL_QUADS);
    vertex(0, 0, 0, p1, 0, 0);
    vertex(0, ez, 0, p1, 0, 1);
    vertex(ey, ez, 0, p1, 1, 1);
    vertex(ey, 0, 0, p1, 1, 0);
    glEnd();
  } else if (canvasType == AXIAL) {
    glBegin(GL_QUADS);
    vertex(0, 0, 0, 0, p2, 0);
    vertex(ex, 0, 0, 1, p2, 0);
    vertex(ex, ez, 0, 1, p2, 1);
    vertex(0, ez, 0, 0, p2, 1);
    glEnd();
  } else if (canvasType == VOLUME3D) {
    const float* c[8];
    // Needs the Box made in init; the faces are wound so that back-face culling keeps the faces
    // turned to the viewer.
    for (int i = 0; i < 8; ++i) c[i] = box->corner(i);
    struct Face {
      float n[3];
      int v[4];
    } faces[6] = {{{0, 0, -1}, {0, 3, 2, 1}}, {{0, 0, 1}, {4, 5, 6, 7}},  {{0, 1, 0}, {3, 7, 6, 2}},
                  {{0, -1, 0}, {0, 1, 5, 4}}, {{-1, 0, 0}, {0, 4, 7, 3}}, {{1, 0, 0}, {1, 2, 6, 5}}};
    const float inv[3] = {ex > 0 ? 1.0f / ex : 0.0f, ey > 0 ? 1.0f / ey : 0.0f, ez > 0 ? 1.0f / ez : 0.0f};
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glBegin(GL_QUADS);
    for (const Face& face : faces) {
      glNormal3fv(face.n);
      for (int k : face.v) vertex(c[k][0], c[k][1], c[k][2], c[k][0] * inv[0], c[k][1] * inv[1], c[k][2] * inv[2]);
    }
    glEnd();
    glDisable(GL_CULL_FACE);
  }
}

// Draws the box faces as lines and resets useVolumeDepth to 0 afterwards, so other users of the
// program start from that state.
void VolumeRenderer::DrawWireFrame() {
  if (!box) return;
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const unsigned int program = shaders->shader_toon_cube_wireframe->program;
  glUseProgram(program);
  // Drawn as if before the volume: the volume covers it wherever it shows.
  glUniform1i(loc(program, "useVolumeDepth"), 1);
  _FaceBox faces[6] = {box->getBack(),  box->getFront(),      box->getLeft(),
                       box->getRight(), box->getBottomFace(), box->getTopFace()};
  for (const _FaceBox& face : faces) box->drawFace(&face);
  glUniform1i(loc(program, "useVolumeDepth"), 0);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glUseProgram(0);
}

// For each enabled pair, draws a cross of two horizontal and two vertical strokes, from gap to gap
// + length on either side, leaving the centre open. Each axis has its own program.
void VolumeRenderer::DrawCursor2D(float gap, float length, bool xz, bool xy, bool yz) {
  struct Pair {
    bool on;
    const _shader_type* horizontal;
    const _shader_type* vertical;
  } pairs[3] = {
      {xz, shaders->shader_toon_cursor3d_axis_x.get(), shaders->shader_toon_cursor3d_axis_z.get()},
      {xy, shaders->shader_toon_cursor3d_axis_x.get(), shaders->shader_toon_cursor3d_axis_y.get()},
      {yz, shaders->shader_toon_cursor3d_axis_y.get(), shaders->shader_toon_cursor3d_axis_z.get()},
  };
  glLineWidth(pixelScale);
  for (const Pair& pair : pairs) {
    if (!pair.on) continue;
    glUseProgram(pair.horizontal->program);
    glUniform1i(loc(pair.horizontal->program, "useVolumeDepth"), 0);
    glBegin(GL_LINES);
    glVertex2f(gap, 0.0f);
    glVertex2f(gap + length, 0.0f);
    glVertex2f(-gap, 0.0f);
    glVertex2f(-gap - length, 0.0f);
    glEnd();
    glUseProgram(pair.vertical->program);
    glUniform1i(loc(pair.vertical->program, "useVolumeDepth"), 0);
    glBegin(GL_LINES);
    glVertex2f(0.0f, gap);
    glVertex2f(0.0f, gap + length);
    glVertex2f(0.0f, -gap);
    glVertex2f(0.0f, -gap - length);
    glEnd();
    glUseProgram(0);
  }
  glLineWidth(1.0f);
}

// Draws the text in window pixels with both matrices pushed and restored. The depth test is turned
// back on only if it was on before.
void VolumeRenderer::displayLabel(const char* text, int x, int y, int width, int height) {
  if (!text) return;
  GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  // A program of its own: the outline's reads the volume's depth image,
  // which the software driver's compiler cannot combine with bitmaps.
  glUseProgram(shaders->shader_label->program);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0.0, width, 0.0, height);
  glColor3fv(kLabelColor);
  if (pixelScale > 1.0f) {
    // Bitmaps do not scale: the stroke font, its capitals (about 119 units
    // high) as high as Helvetica 18's times the scale.
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    // For example, a pixelScale of 2 gives 26 / 119.05 ≈ 0.218, so the capitals are about 26
    // pixels high.
    const float unit = 13.0f * pixelScale / 119.05f;
    glScalef(unit, unit, 1.0f);
    glLineWidth(1.5f * pixelScale);
    for (const char* c = text; *c; ++c) glutStrokeCharacter(GLUT_STROKE_ROMAN, *c);
    glLineWidth(1.0f);
    // Projection is made current again so that the pops below restore projection first and then
    // the modelview.
    glMatrixMode(GL_PROJECTION);
  } else {
    glRasterPos2i(x, y);
    for (const char* c = text; *c; ++c) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, *c);
  }
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glUseProgram(0);
  if (depthTest) glEnable(GL_DEPTH_TEST);
}
