// Curvilinear reformatting, display-free part: the painted region becomes a
// surface mesh over a coarse pixel grid, and the crop moves that mesh into
// the head step by step. The GPU voxelization of each step and the widgets are
// wired by the caller (a callback and a progress observer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "control/Point3D.h"
#include "mesh/Mesh.h"

struct _DCMDataStruct;
class ProgressObserver;

// Channel-0 tag of the voxels under the painted surface.
constexpr uint8_t CURVILINEAR_TAG_PAINTED = 2;
// Depth in texture units that the crop covers.
constexpr float CURVILINEAR_CROP_DEPTH = 0.3f;

// Grid step in pixels for a 3D view of the given width: 16 up to 256, 24 up
// to 512, 32 up to 1024, 40 beyond.
int Curvilinear_gridStep(int viewportWidth);

// One crop step in texture units: a sixth of the mean of dx/width,
// dy/height, dz/depth. 0 for an empty record.
float Curvilinear_displaceOffset(const _DCMDataStruct& volume);

// Fills the painted outline in place: every row from its first to its last
// marked pixel, then every column likewise (non-zero counts as marked; the
// filled pixels become 1). The mask holds width * height bytes, row by row.
void Curvilinear_fillRegion(uint8_t* mask, int width, int height);

// gluUnProject with column-major float matrices: the object point of window
// position (winX, winY, winZ). False when the matrices cannot be inverted.
bool Curvilinear_unProject(double winX, double winY, double winZ, const float modelview[16], const float projection[16],
                           const int viewport[4], double object[3]);

// What the 3D view hands back after a frame.
struct SurfaceView {
  const float* depth = nullptr;  // depth image, rows from the bottom, viewport[2] values per row
  std::size_t depthLength = 0;   // floats available at depth
  float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int viewport[4] = {0, 0, 0, 0};
};

// Finds the visible volume surface under a pixel of the 3D view: reads the
// handed-back depth and un-projects it (the inverse matrix is computed once).
class SurfacePicker {
 public:
  // False when the matrices cannot be inverted or the viewport is empty.
  bool init(const SurfaceView& view, const float inverseExtent[3]);
  // Mouse position (origin top left). On a hit, texture holds texture
  // coordinates in [0, 1]. Background, pixels outside the depth image and
  // points outside the volume box are misses.
  bool pick(int x, int y, float texture[3]) const;

 private:
  SurfaceView view_;
  double inverse_[16] = {};
  float inverseExtent_[3] = {0, 0, 0};
  bool ready_ = false;
};

struct PaintInput {
  int width = 0;  // mask size: the 3D viewport when the button was released
  int height = 0;
  int bufferWidth = 0;  // size the paint buffers were made for ("Paint")
  int bufferHeight = 0;
  uint8_t* mask = nullptr;  // width * height bytes, non-zero = painted; filled in place
  SurfaceView view;
  const _DCMDataStruct* volume = nullptr;
  float displaceOffset = 0.0f;  // one crop step, see Curvilinear_displaceOffset
  std::ostream* log = nullptr;  // diagnostic lines (mesh included); null = silent
};

struct MeshBuildResult {
  bool ok = false;
  std::string message;  // why it failed, for the user
  // Vertex geometry (Point3D) is owned by the mesh.
  std::unique_ptr<Mesh> mesh;
  // Vertex positions after the outward move: where TAG_PAINTED goes
  // (brush centres), and their voxel indices (x + width * (y + height * z)),
  // each once, in vertex order.
  std::vector<Point3D> paintedPoints;
  std::vector<int64_t> paintedVoxels;
  int gridStep = 0;
  int samples = 0;        // painted grid pixels
  int missedSamples = 0;  // of which the pick missed the volume
  int triangles = 0;
  int refusedTriangles = 0;
};

// Fill, surface lookup, sampling grid, triangulation, smoothing, normals and
// the move five steps outward. Works for every volume whatever its sample
// width. Fails with a message when the mask does not have the buffer size.
MeshBuildResult MakeMeshFromPaintedSamples(const PaintInput& input);

// Corner positions of every face, in face and loop order: nine floats per
// triangle, each texture coordinate multiplied by scale (the record's
// normalizedExtent gives object coordinates). For drawing the mesh.
void Curvilinear_facePositions(const Mesh& mesh, const float scale[3], std::vector<float>* out);

// Writes TAG_PAINTED into channel 0 of the given voxels whose tag is 0.
// Returns the number of voxels tagged; indices outside the control volume are
// skipped.
int64_t Curvilinear_markPainted(_DCMDataStruct& volume, const std::vector<int64_t>& voxels);

// More steps than this mean a crop step too small for any volume we load.
constexpr int CURVILINEAR_MAX_CROP_STEPS = 1000000;
// True for a finite positive step that reaches the crop depth within
// CURVILINEAR_MAX_CROP_STEPS steps.
bool Curvilinear_validOffset(float displaceOffset);

// Channel-1 value of a crop depth: round(255 * depth), kept within 0..255
// (0.5 gives 128).
uint8_t Curvilinear_layerValue(float depth);

// The voxels a depth image of a view covers: every pixel (column, row) of the
// width x height image whose depth d is below 1 is un-projected as
// gluUnProject(column, row, d) would with the view's modelview, projection
// and viewport (the matrices are inverted once), and tag(x, y, z) is called
// with x = trunc(dims[0] * X / extent[0]) and likewise y and z (object
// point (X, Y, Z); extent is the record's normalizedExtent). Indices are not
// checked against the volume. Returns the pixels handed out; 0 when the
// matrices cannot be inverted.
int64_t Curvilinear_voxelsUnderDepthImage(const float* depth, int width, int height, const double modelview[16],
                                          const double projection[16], const int viewport[4], const int dims[3],
                                          const float extent[3], const std::function<void(int x, int y, int z)>& tag);

struct CropStep {
  int index = 0;
  int gauge = 0;       // progress 0..99 shown before the step
  float depth = 0.0f;  // depth reached by the step
  uint8_t layer = 0;   // channel-1 value of the step: round(255 * depth)
};

// A mesh of this many vertices or fewer is too small to crop.
constexpr std::size_t CURVILINEAR_MIN_CROP_VERTICES = 10;

// The steps of the crop: while the mesh has more than 10 vertices and the
// depth is below 0.3, one step of displaceOffset (a 256-voxel cube of 1 mm
// gives 154 steps, the last with layer 77).
std::vector<CropStep> Curvilinear_cropSchedule(float displaceOffset, std::size_t vertexCount);

struct CropResult {
  bool ok = false;
  std::string message;
  int steps = 0;
  float depth = 0.0f;  // depth reached (slicingDepth)
};

// The crop loop: five steps outward, then per step of the schedule one step
// inward, smoothing, normals, and voxelize(step) (the caller tags channel 1
// with step.layer). Progress goes to the observer (range 100) when given.
// Refused, with the message for the user and nothing moved: no mesh or an
// empty one (the log gets "Reference samples should be selected first"), a
// mesh of CURVILINEAR_MIN_CROP_VERTICES vertices or fewer (the region is too
// small to peel), an unusable step.
CropResult CurvilinearSlicing(Mesh* mesh, const _DCMDataStruct& volume, float displaceOffset,
                              const std::function<void(const CropStep&)>& voxelize, ProgressObserver* progress,
                              std::ostream* log);
