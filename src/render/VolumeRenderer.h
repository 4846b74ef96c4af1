// Draws the 3D view and the slice views of one volume into the current GL
// context. Takes the state it draws as plain values and hands back the
// matrices, viewport and depth image the picking needs. Knows nothing of
// windows: the canvas makes the shared context current, calls render3D or
// renderSlice and swaps buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionParams.h"
#include "interaction/SliceView.h"
#include "render/Box.h"
#include "render/EmptySpaceSkipping.h"
#include "render/GLObjects.h"
#include "render/GLShaders.h"
#include "render/OffscreenTargets.h"
#include "render/SharedGPUState.h"
#include "render/Volume.h"
#include "tf/TransferFunctionModel.h"

// View transformation of the 3D view and the size of the view being drawn.
using GLenumType = unsigned int;

struct _ViewState {
  // Rotation, column-major as glMultMatrixf takes it.
  float rotationMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float scale = 1.0f;
  float translation[2] = {0, 0};
  bool boundingBoxChecked = false;
  int queryToolType = QUERY_NONE;
  int viewportWidth = 0;
  int viewportHeight = 0;
  // Level of detail of the 3D view: one ray per reduction x reduction block
  // of pixels, the image upscaled to the viewport; 1 is full quality. A
  // reduced frame hands back no depth image.
  int reduction = 1;
};

// The five process-wide parameter records, as read for one frame.
struct _ShaderParams {
  _IntParams intParams;
  _FloatParams floatParams;
  _RenderVars renderVars;
  _LensVars lensVars;
  _ProbeVars probeVars;
};

// What a drawn view hands back.
struct _ViewHandBack {
  float modelViewMatrix[16] = {0};
  float projectionMatrix[16] = {0};
  int viewport[4] = {0, 0, 0, 0};
  // True when a depth image was copied into the caller's buffer: always for
  // the 3D view (alpha of the volume-depth image), for the slice views while
  // the 3D cursor or the probe is in use (window depth). False also when the buffer is
  // too small; depthPixels then says how many values were needed.
  bool depthImageWritten = false;
  std::size_t depthPixels = 0;
  // 3D view: true when no depth image was written and the one handed back
  // last no longer matches what this frame shows (a reduced frame of a
  // changed view); renderDepth3D then gives the exact one.
  bool depthImageStale = false;
};

// Where the time of one mesh voxelization went.
struct _VoxelizeStats {
  double drawReadMs = 0.0;    // the three draws of the mesh and depth read-backs
  double tagMs = 0.0;         // un-projecting the covered pixels and tagging their voxels
  int64_t coveredPixels = 0;  // pixels handed to the tagging, over the three images
};

// Background of the views, as the shaders composite over it.
constexpr float kClear3D[4] = {0.5f, 0.5f, 0.5f, 0.0f};
constexpr float kClearSlice[4] = {0.5f, 0.5f, 0.5f, 0.5f};
// Colour of the view letters.
constexpr float kLabelColor[3] = {1.0f, 1.0f, 0.0f};

// Makes GLEW usable in the current context and sets the fixed GL state.
// Returns false with a message if GLEW fails or OpenGL 2.0 with framebuffer
// objects is missing.
bool GLRenderer_initGL(std::string* error);

// Uploads a record's control volume (four tag bytes per voxel) into a 3D
// texture on unit 2; a volume without any tag as one texel of zeros (no GPU
// memory for tags that do not exist yet). A missing or short control volume
// uploads an empty one (no tags) and returns false with a message.
bool GLControlVolume_upload(unsigned int textureName, const _DCMDataStruct& data, std::string* error);

class VolumeRenderer : public ControlVolumeUploader, public GPUUploadTarget {
 public:
  VolumeRenderer();
  ~VolumeRenderer() override;
  VolumeRenderer(const VolumeRenderer&) = delete;
  VolumeRenderer& operator=(const VolumeRenderer&) = delete;

  // Creates every GPU resource of one volume in the current context: the
  // seven texture names, the volume and control-volume textures, the default
  // gray transfer functions, the box, the offscreen framebuffers sized
  // (width, height), the construction-time uniforms. The shader library must
  // have been built in this context and outlive the renderer. The record is
  // not owned and must outlive the renderer.
  bool init(_DCMDataStruct* data, ShaderLibrary* shaders, int width, int height, std::string* error);

  // Resizes the offscreen images to a new view size (call from the size
  // handler; drawing at a new size resizes first as well). The size is
  // bounded by the GPU's texture limit.
  bool resize(int width, int height);

  // One frame of the 3D view into the current draw framebuffer. The depth
  // image (row-major from the bottom row, width x height values) goes into
  // depthImage if depthCapacity holds it.
  bool render3D(const _ViewState& view, const _ShaderParams& params, _ViewHandBack* out, float* depthImage,
                std::size_t depthCapacity);
  // Only the 3D view's depth image, at full resolution, as a full-quality
  // frame hands it back (for picks after reduced frames). Draws nothing into
  // the caller's framebuffer.
  bool renderDepth3D(const _ViewState& view, const _ShaderParams& params, _ViewHandBack* out, float* depthImage,
                     std::size_t depthCapacity);
  // One frame of a slice view (SAGITTAL, CORONAL or AXIAL) of the given size.
  // With `sliceView` the slice is fitted to the view, zoomed, panned and
  // windowed as it says; without, the orthographic bounds of the parameters
  // hold and the transfer function classifies.
  bool renderSlice(int canvasType, int width, int height, const _ShaderParams& params, _ViewHandBack* out,
                   float* depthImage, std::size_t depthCapacity, const _SliceView* sliceView = nullptr);

  // Voxelization of a triangle mesh: renders it with the 3D view's transform
  // from three directions (the view's own, rotated -90 degrees about x, and
  // about y) into the offscreen depth buffer, reads the three depth images
  // into depthImages[0..2] (each of depthCapacity floats, at least the
  // view's width x height) and calls tagVoxel(x, y, z) with the voxel under
  // every covered pixel. `triangles` holds three floats (texture coordinates,
  // 0..1 per axis) per vertex, three vertices per triangle. Draws nothing
  // into the window. Returns false if the buffers are too small.
  // When `stats` is given it receives the time spent drawing and reading
  // back, and un-projecting and tagging.
  bool renderVoxelize(const _ViewState& view, const _ShaderParams& params, const float* triangles,
                      std::size_t vertexCount, float* const depthImages[3], std::size_t depthCapacity,
                      const std::function<void(int x, int y, int z)>& tagVoxel, _VoxelizeStats* stats = nullptr);

  // Transfer function A (which = 0, unit 0) or B (which = 1, unit 3) from
  // `entries` RGBA floats in 0..1, or from a table of the transfer-function
  // model (what it returns from uploadTableA / uploadTableB). Both tables
  // must have the same length; entry k stands for value k M / (N - 1) with M
  // the model's largest value.
  bool uploadTransferFunction(int which, const float* rgba, int entries, std::string* error) override;
  bool uploadTransferFunction(int which, const TFTable& table, std::string* error);
  // The record's control volume again (after tags changed).
  bool uploadControlVolume(std::string* error) override;
  // ControlVolumeUploader: ControlVolume::LoadControlVolume uploads through
  // the renderer, which also notes whether any tag is set (without tags
  // the ray caster runs without control-volume lookups).
  bool uploadControlVolume(const _DCMDataStruct& data, unsigned int textureID) override;
  // The voxel values again (after they changed).
  bool LoadImageVolume();

  // Empty-space skipping (on by default): rays start at the first block of
  // voxels that the transfer functions can show and jump over empty blocks.
  // Off, every ray samples every step from the box face with the
  // all-features program; pictures are the same.
  void setEmptySpaceSkipping(bool on) { skipping.setEnabled(on); }

  // Per-pixel offsets of the rays' first samples within one step (on by
  // default): no rings of samples on planes parallel to the entry face, and
  // a fixed pattern, so that a still frame is always the same.
  void setRayJitter(bool on) { rayJitter = on; }
  // Drawable pixels per point of the display (2 on a display scaled by two):
  // the view letters and the cursor strokes grow with it, so that they read
  // as on a display of scale 1.
  void setPixelScale(float scale) { pixelScale = scale >= 1.0f && scale <= 8.0f ? scale : 1.0f; }
  float getPixelScale() const { return pixelScale; }
  bool getRayJitter() const { return rayJitter; }

  // Changes the sample distance of the ray casting (object units).
  void setStepSize(float stepSize);
  float getStepSize() const { return stepSize; }

  // Geometry helpers of the views.
  void drawBoundingGeometry(int canvasType, const float cursorPosition[3]);
  void DrawWireFrame();
  void DrawCursor2D(float gap, float length, bool xz, bool xy, bool yz);
  // Text at window pixel (x, y) from the lower left corner, 18-pt Helvetica
  // (at a pixel scale above 1, a stroke font of that many times the height).
  // glutInit must have been called in the process.
  void displayLabel(const char* text, int x, int y, int width, int height);

  // The volume-texture name for a ControlVolume of this renderer.
  unsigned int getControlVolumeTextureID() const { return textureID[2].id(); }
  unsigned int getTF1DTextureID_CP() const { return textureID[0].id(); }
  unsigned int getTF1DTextureID_WI() const { return textureID[3].id(); }
  unsigned int getTextureID(int i) const { return (i >= 0 && i < 7) ? textureID[i].id() : 0; }
  // Every texture name this renderer owns (the seven, the offscreen images,
  // the block maxima), for checks that they are released.
  std::vector<unsigned int> ownedTextureNames() const {
    std::vector<unsigned int> names;
    for (const GLTexture& t : textureID) names.push_back(t.id());
    targets.appendTextureNames(&names);
    if (volume) names.push_back(volume->getBlockTexture());
    return names;
  }
  Volume* getVolume() { return volume.get(); }
  const Box* getBox() const { return box.get(); }
  int getOffscreenWidth() const { return targets.width(); }
  int getOffscreenHeight() const { return targets.height(); }
  // GPU bytes of the volume texture per voxel, and of the control volume.
  int volumeBytesPerVoxel() const { return volume ? volume->gpuBytesPerVoxel() : 0; }
  // (0 while no tag is set: the texture is then a single texel).
  int controlBytesPerVoxel() const;

 private:
  void releaseGL();
  void setViewTransform(const _ViewState& view, const _ShaderParams& params);
  void setVolumeUniforms(unsigned int program, const _ShaderParams& params);
  void computeFrameVectors();
  void scanTags();
  bool uploadTable(int which, const void* texels, GLenumType type, int entries, const float* alphas,
                   std::string* error);

  // The passes of a 3D frame, in order.
  // GL state, viewport and view transformation of the frame.
  void beginFrame3D(const _ViewState& view, const _ShaderParams& params);
  // Into the helper framebuffer: the ray entry image, the sphere faces of
  // the tool in use and, with the probe or lens, the volume depth.
  void drawHelperImages(int tool, const _ShaderParams& params);
  // Into the image framebuffer: the ray-cast volume with the program of the
  // tool in use (and, without the probe or lens, the volume depth with it).
  void rayCast(int tool, const _ShaderParams& params);
  // Into the caller's framebuffer: the ray-cast image, the box outline and
  // the tool geometry; the window's matrices and viewport go into `out`.
  void drawOverlays(const _ViewState& view, const _ShaderParams& params, const GLFramebufferBinding& window,
                    _ViewHandBack* out);
  // The volume depth image into the caller's buffer when it holds it.
  void handBackDepth(_ViewHandBack* out, float* depthImage, std::size_t depthCapacity);
  // What the volume depth image depends on, for the frame being drawn.
  struct DepthKey {
    float modelView[16];
    float projection[16];
    int size[2];
    int planes[12];
    float planePositions[3];
    float depthSlicing, noiseThreshold;
    int flip;
    unsigned long long tables, tags;
  };
  DepthKey depthKeyOf(const _ShaderParams& params) const;
  static bool sameKey(const DepthKey& a, const DepthKey& b);
  // Window pixels traced by the current frame (the viewport over the reduction).
  int tracedWidth = 0, tracedHeight = 0;
  // Window position to volume-depth texel of the current frame.
  float depthScaleX() const { return targets.width() > 0 ? float(tracedWidth) / float(targets.width()) : 1.0f; }
  float depthScaleY() const { return targets.height() > 0 ? float(tracedHeight) / float(targets.height()) : 1.0f; }

  void drawSphereFaces(unsigned int attachment, const float* position, float radius, GLUquadric* quadric,
                       bool backFaces);
  void drawProbeWireframe(const _ShaderParams& params);
  void drawCursorStrokes(const _ShaderParams& params);

  _DCMDataStruct* data = nullptr;
  ShaderLibrary* shaders = nullptr;
  GLTexture textureID[7];
  std::unique_ptr<Volume> volume;
  std::unique_ptr<Box> box;
  GLQuadric probeQuadric;
  GLQuadric lensQuadric;
  OffscreenTargets targets;
  EmptySpaceSkipping skipping;
  bool tagsPresent = false;
  bool rayJitter = true;
  float pixelScale = 1.0f;
  // Changes of the tables and the tags, and the key of the last depth image
  // handed back at full resolution.
  unsigned long long tableUploads = 0, tagUploads = 0;
  DepthKey handedBackKey{};
  bool handedBack = false;
  std::vector<float> alphaScratch;  // opacities of a table being uploaded

  float stepSize = 0.0f;
  float valueScale[3] = {1, 1, 256};
  int tfEntries[2] = {0, 0};
  int maxValue = 1;
  int storedBits = 8;
  // Derived from the current frame's matrices (see glslDefs.h).
  float frameViewDirection[3] = {0, 0, -1};
  float frameDepthPlane[4] = {0, 0, 0, 0.5f};
};
