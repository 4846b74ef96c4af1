// The arithmetic of picking, slice planes and the query tools, on plain
// values: projection and un-projection with the matrices a canvas hands back
// (the GLU formulas, in double precision), voxel lookup, plane indices from
// points and slice picks, the wheel, the trackball coordinates, the depth
// step of the cursor drag, the view direction and the noise threshold.
#pragma once

#include <cstdint>

struct _DCMDataStruct;

// gluProject: object point -> window (x, y from the bottom left, depth).
// False when the point has a clip w of 0.
bool Picking_project(const double object[3], const float modelview[16], const float projection[16],
                     const int viewport[4], double window[3]);
// gluUnProject: window (x, y from the bottom, depth) -> object point. False
// when projection x modelview cannot be inverted, the viewport is empty or the
// point lands at infinity.
bool Picking_unProject(double winX, double winY, double winZ, const float modelview[16], const float projection[16],
                       const int viewport[4], double object[3]);

// Voxel index along an axis of `dim` voxels for texture coordinate t:
// (int)(dim * t) kept within [0, dim - 1] (so t = 1 reads the last voxel).
// 0 for an empty axis.
int Picking_voxelIndex(float t, int dim);
// The voxel value at texture coordinates t (8- and 16-bit volumes). False,
// with *value unchanged, for other data types, an empty volume or a buffer
// shorter than its dimensions say.
bool Picking_sampleAt(const _DCMDataStruct& data, const float t[3], int* value);

// True when every coordinate of p lies in [0, extent] (ends included).
bool Picking_insideBox(const float p[3], const float extent[3]);

// Fraction of a slice below a slice boundary that still counts as on it.
constexpr float kPlaneIndexTolerance = 1.0e-3f;
// Plane index of a normalised object coordinate q on an axis with factor
// `inverseExtent` and a scroll bar of `range`: q * inverseExtent * range in
// float, truncated towards zero after adding kPlaneIndexTolerance (so a point
// on the slice grid keeps its slice), and kept within [0, range - 1] (the far
// face of the box is on the last slice).
int Planes_indexOf(float q, float inverseExtent, int range);

// Plane indices from a pick (u, v) in slice view `view` (0 sagittal: u = x,
// v = y; 1 coronal: u = y, v = z; 2 axial: u = x, v = z). ranges and thumbs
// are per plane kind; the picked view's own plane keeps its thumb. Indices
// are written per plane kind. False for other views.
bool Planes_fromSlicePick(int view, float u, float v, const float inverseExtent[3], const int ranges[3],
                          const int thumbs[3], int indices[3]);

// The object axis a plane kind moves along: 0 -> z (2), 1 -> x (0), 2 -> y (1).
int Planes_axisOf(int kind);

// The slice one wheel notch moves to: thumb + 1 for a rotation of 0 or more,
// thumb - 1 otherwise, kept within the bar's positions [0, range - 1].
int Planes_wheelIndex(int thumb, int wheelRotation, int range);

// Bounds of the 3D view's scale: at the smallest the volume still spans a
// tenth of the view, at the largest a tenth of it fills the view.
constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 10.0f;
// The scale kept within [kMinScale, kMaxScale]; kMinScale for NaN.
float Interactions_clampScale(float scale);

// Trackball coordinates of window position (x, y) in a view of width x
// height: nx = (2x - W) / W, ny = (H - 2y) / H. False for an empty view.
bool Interactions_trackballCoordinates(int x, int y, int width, int height, float* nx, float* ny);

// Change of window depth for a drag of (dx, dy) pixels with key Z held in a
// view of width x height: sqrt(dx^2 + dy^2) / (4 sqrt(W^2 + H^2)), positive
// (away from the viewer) when the mouse moved up (dy < 0). 0 for an empty view.
float QueryTools_depthStep(int dx, int dy, int width, int height);

// The viewing direction in object space: the inverse of the model-view's
// upper 3 x 3 applied to (0, 0, -1), normalised. False when the matrix cannot
// be inverted.
bool QueryTools_viewDirection(const float modelview[16], float direction[3]);

// The noise threshold as a fraction of the largest stored value:
// value / (2^bits - 1) in double precision. A record without bits stored uses
// the bit width of its elements (8 or 16); 0 for anything else.
float NoiseThreshold_fraction(unsigned int value, int bitsStored, int bitsAllocated);
