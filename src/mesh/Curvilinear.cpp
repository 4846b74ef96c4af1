/*
 * Turns a painted mask of the 3D view into a triangle mesh lying on the volume surface, then
 * drives the crop that moves that mesh step by step. MakeMeshFromPaintedSamples fills the mask,
 * samples it on a coarse pixel grid and un-projects each sample through SurfacePicker into a
 * voxel. It shares one vertex per voxel, triangulates the grid cells, then smooths the mesh,
 * estimates normals and displaces it. CurvilinearSlicing later displaces, smooths and re-normals
 * the mesh once per step of Curvilinear_cropSchedule, handing each step to a caller callback. The
 * local matrix helpers do gluUnProject's work in column-major doubles for the picker,
 * Curvilinear_unProject and Curvilinear_voxelsUnderDepthImage.
 */
#include "mesh/Curvilinear.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "data/DCMDataStruct.h"
#include "data/Progress.h"
#include "mesh/SurfaceOps.h"

namespace {

const char* const kNoCompatibleSize = "No compatible size";
const char* const kNoSamples = "Reference samples should be selected first";
const char* const kNoRegion =
    "There is no painted region large enough to peel.\nPaint a region on the surface of the head with the left "
    "button while P is held, then crop.";
const char* const kRegionTooSmall =
    "The painted region is too small to peel.\nPaint a larger region on the surface of the head and crop again.";

// Installed as the mesh's vertex geometry deleter, so each Point3D handed to Mesh::addVertex is
// freed by the mesh, not by this file.
void deletePoint(void* p) { delete static_cast<Point3D*>(p); }

// out = a * b for column-major 4x4 matrices.
void multiply(const double* a, const double* b, double* out) {
  // Element (row r, column c) sits at index c * 4 + r, so out column c is a times column c of b.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

// Gauss-Jordan inversion with partial pivoting; false when singular.
bool invert(const double* m, double* out) {
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Transposes into row-major order and appends the identity, giving the augmented matrix [M |
      // I] that the elimination turns into [I | M^-1].
      a[r][c] = m[c * 4 + r];
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // After choosing the largest magnitude in this column at or below the diagonal, an exact zero
    // means every candidate pivot is zero and the matrix is singular; only exact zero is refused.
    if (a[pivot][col] == 0.0) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double scale = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= scale;
    // Clears this column in every other row, so after all four columns the left half is the
    // identity.
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
  return true;
}

// Inverts projection * modelview in doubles, the matrix that takes clip coordinates back to object
// coordinates.
bool inverseOf(const float* modelview, const float* projection, double* inverse) {
  double mv[16], pr[16], mvp[16];
  for (int i = 0; i < 16; ++i) {
    mv[i] = modelview[i];
    pr[i] = projection[i];
  }
  multiply(pr, mv, mvp);
  return invert(mvp, inverse);
}

bool unProjectWith(const double* inverse, double winX, double winY, double winZ, const int* viewport, double* object) {
  // An empty viewport would divide by zero in the normalization below.
  if (viewport[2] == 0 || viewport[3] == 0) return false;
  // Maps window coordinates to normalized device coordinates in [-1, 1]; e.g. viewport {0, 0, 800,
  // 600} and winX = 400 give 2 * 400 / 800 - 1 = 0, and depth 0.5 gives z = 0.
  const double in[4] = {2.0 * (winX - viewport[0]) / viewport[2] - 1.0, 2.0 * (winY - viewport[1]) / viewport[3] - 1.0,
                        2.0 * winZ - 1.0, 1.0};
  double out[4];
  for (int r = 0; r < 4; ++r)
    out[r] = inverse[r] * in[0] + inverse[4 + r] * in[1] + inverse[8 + r] * in[2] + inverse[12 + r] * in[3];
  // A zero w means the point has no finite position, so the un-projection fails.
  if (out[3] == 0.0) return false;
  for (int k = 0; k < 3; ++k) object[k] = out[k] / out[3];
  return true;
}

// Voxel index along an axis of n voxels for texture coordinate t in [0, 1]:
// t = 1 (the far face of the box) stays on the last voxel.
uint16_t voxelOf(float t, int64_t n) {
  // Example: n = 256 and t = 0.5 give voxel 128; t = 1 gives 256, which the next line pulls back
  // to 255.
  int64_t i = static_cast<int64_t>(static_cast<float>(n) * t);
  if (i >= n) i = n - 1;
  if (i < 0) i = 0;
  return static_cast<uint16_t>(i);
}

bool volumeUsable(const _DCMDataStruct* v) {
  if (v == nullptr) return false;
  const int32_t dims[3] = {v->width, v->height, v->depth};
  for (int32_t n : dims)
    if (n <= 0 || n > 65536) return false;  // voxel indices are kept in 16 bits
  return true;
}

}  // namespace

// Multiplying the step by the sample count keeps a sampling grid of up to 16 to 26 columns across
// each width band.
int Curvilinear_gridStep(int viewportWidth) {
  if (viewportWidth <= 256) return 16;
  if (viewportWidth <= 512) return 24;
  if (viewportWidth <= 1024) return 32;
  return 40;
}

float Curvilinear_displaceOffset(const _DCMDataStruct& v) {
  if (v.width <= 0 || v.height <= 0 || v.depth <= 0) return 0.0f;
  // Example: ratios of 0.006 on each axis give (0.006 + 0.006 + 0.006) / 6 = 0.003.
  return (v.dx / v.width + v.dy / v.height + v.dz / v.depth) / 6.0f;
}

void Curvilinear_fillRegion(uint8_t* mask, int width, int height) {
  if (mask == nullptr || width <= 0 || height <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  // First pass: in each row, everything between the first and last marked pixel is set, so an
  // outline's row spans become solid.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = mask + y * w;
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
      if (row[x] != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    // A row with no marked pixel stays untouched.
    if (first < 0) continue;
    std::fill(row + first, row + last + 1, uint8_t{1});
  }
  // Columns: first and last marked row of every column in one sweep over rows.
  std::vector<int> first(w, -1), last(w, -1);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      if (row[x] != 0) {
        if (first[x] < 0) first[x] = y;
        last[x] = y;
      }
    }
  }
  for (std::size_t x = 0; x < w; ++x)
    for (int y = first[x]; y >= 0 && y <= last[x]; ++y) mask[y * w + x] = 1;
}

bool Curvilinear_unProject(double winX, double winY, double winZ, const float modelview[16], const float projection[16],
                           const int viewport[4], double object[3]) {
  double inverse[16];
  if (!inverseOf(modelview, projection, inverse)) return false;
  return unProjectWith(inverse, winX, winY, winZ, viewport, object);
}

bool SurfacePicker::init(const SurfaceView& view, const float inverseExtent[3]) {
  view_ = view;
  for (int k = 0; k < 3; ++k) inverseExtent_[k] = inverseExtent[k];
  // The inverse is computed once here; pick then reuses it for every sample instead of inverting
  // per pixel.
  ready_ = view.viewport[2] > 0 && view.viewport[3] > 0 && inverseOf(view.modelview, view.projection, inverse_);
  return ready_;
}

bool SurfacePicker::pick(int x, int y, float texture[3]) const {
  if (!ready_ || view_.depth == nullptr) return false;
  const int w = view_.viewport[2];
  const int h = view_.viewport[3];
  // Mouse rows count from the top while the depth image and OpenGL window rows count from the
  // bottom.
  const int yw = h - y;  // OpenGL window row of the mouse row
  if (x < 0 || x >= w || yw < 0 || yw >= h) return false;
  // Computed in double so that w * yw cannot overflow int before the bounds check against
  // depthLength.
  const std::size_t index = static_cast<std::size_t>(static_cast<double>(w) * yw + x);
  if (index >= view_.depthLength) return false;
  const float d = view_.depth[index];
  // Depth 1.0 is the far plane, the value left where nothing was drawn, so it marks background.
  if (d == 1.0f) return false;
  double object[3];
  if (!unProjectWith(inverse_, x, yw, d, view_.viewport, object)) return false;
  for (int k = 0; k < 3; ++k) {
    // Scaling the object point by the inverse extent gives texture coordinates; the negated range
    // test also rejects NaN.
    texture[k] = static_cast<float>(object[k] * inverseExtent_[k]);
    if (!(texture[k] >= 0.0f && texture[k] <= 1.0f)) return false;
  }
  return true;
}

MeshBuildResult MakeMeshFromPaintedSamples(const PaintInput& in) {
  MeshBuildResult result;
  std::ostream* log = in.log;
  // The mask must match the buffers made for painting; a resized view since painting is refused
  // with kNoCompatibleSize.
  if (in.mask == nullptr || in.width <= 0 || in.height <= 0 || in.width != in.bufferWidth ||
      in.height != in.bufferHeight) {
    if (log != nullptr) *log << kNoCompatibleSize << std::endl;
    result.message = kNoCompatibleSize;
    return result;
  }
  if (!volumeUsable(in.volume)) {
    result.message = "The volume has no voxels to place the surface in.";
    return result;
  }
  const _DCMDataStruct& vol = *in.volume;
  const int W = in.width;
  const int H = in.height;
  // The step comes from the buffer width, which the check above ties to the mask width.
  const int s = Curvilinear_gridStep(in.bufferWidth);
  result.gridStep = s;

  // Filling first makes interior grid samples count as painted, not only the brushed outline.
  Curvilinear_fillRegion(in.mask, W, H);

  SurfacePicker picker;
  if (!picker.init(in.view, vol.inverseExtent)) {
    result.message = "The 3D view has not been drawn yet; paint again after it is shown.";
    return result;
  }

  auto mesh = std::make_unique<Mesh>();
  mesh->setLog(log);
  mesh->setVertexGeomDeleter(deletePoint);

  // Grid samples: one vertex per sample, shared by samples on the same voxel.
  const int nx = (W + s - 1) / s;
  const int ny = (H + s - 1) / s;
  std::vector<long> grid(static_cast<std::size_t>(nx) * ny, 0);
  std::unordered_map<int64_t, long> voxelVertex;
  voxelVertex.reserve(grid.size());
  // Sample positions are grid corners, so every sampled pixel lies inside the W x H mask.
  const int64_t dims[3] = {vol.width, vol.height, vol.depth};
  for (int gx = 0; gx < nx; ++gx) {
    for (int gy = 0; gy < ny; ++gy) {
      const int x = gx * s;
      const int y = gy * s;
      if (in.mask[static_cast<std::size_t>(y) * W + x] == 0) continue;
      ++result.samples;
      float t[3];
      if (!picker.pick(x, y, t)) {
        ++result.missedSamples;
        if (log != nullptr) *log << "pos = (" << x << ", " << y << ") misses the volume" << std::endl;
        continue;
      }
      const uint16_t i = voxelOf(t[0], dims[0]);
      const uint16_t j = voxelOf(t[1], dims[1]);
      const uint16_t k = voxelOf(t[2], dims[2]);
      // A pick landing on voxel (0, 0, 0) gets no vertex and its grid slot stays 0.
      if (i == 0 && j == 0 && k == 0) continue;
      // Linear voxel index x + width * (y + height * z); e.g. dims 256 and (i, j, k) = (1, 2, 3)
      // give (3 * 256 + 2) * 256 + 1.
      const int64_t key = (static_cast<int64_t>(k) * dims[1] + j) * dims[0] + i;
      // operator[] inserts 0 for an unseen voxel; 0 marks "no vertex yet", so several samples on
      // one voxel share one vertex.
      long& slot = voxelVertex[key];
      if (slot == 0) {
        auto p = std::make_unique<Point3D>();
        p->i = i;
        p->j = j;
        p->k = k;
        // The vertex sits at the voxel's low corner in texture units; e.g. i = 128 of 256 gives x
        // = 0.5.
        p->x = static_cast<float>(i) / static_cast<float>(dims[0]);
        p->y = static_cast<float>(j) / static_cast<float>(dims[1]);
        p->z = static_cast<float>(k) / static_cast<float>(dims[2]);
        p->flag = 1;
        // Ownership of the Point3D passes to the mesh here; deletePoint frees it with the mesh.
        slot = mesh->addVertex(-1, p.release());
      }
      // Grid slot 0 means no vertex; the triangulation below skips cells touching such slots.
      grid[static_cast<std::size_t>(gy) * nx + gx] = slot;
    }
  }

  // Two triangles per grid cell, split along the diagonal (x, y)-(x+s, y+s).
  auto at = [&](int gx, int gy) -> long {
    // Samples past the last row or column read as missing, so the last grid row and column start
    // no cells.
    if (gx >= nx || gy >= ny) return 0;
    return grid[static_cast<std::size_t>(gy) * nx + gx];
  };
  for (int gy = 0; gy < ny; ++gy) {
    for (int gx = 0; gx < nx; ++gx) {
      const long v00 = at(gx, gy);
      if (v00 == 0) continue;
      const long v01 = at(gx, gy + 1);
      const long v11 = at(gx + 1, gy + 1);
      const long v10 = at(gx + 1, gy);
      // Corners that fell on a shared voxel make repeated ids, which addTriangle refuses with 0;
      // such triangles and any the mesh rejects on topology are counted as refused.
      if (v01 != 0 && v11 != 0) {
        if (mesh->addTriangle(-1, v00, v01, v11, nullptr) > 0)
          ++result.triangles;
        else
          ++result.refusedTriangles;
      }
      if (v10 != 0 && v11 != 0) {
        if (mesh->addTriangle(-1, v00, v11, v10, nullptr) > 0)
          ++result.triangles;
        else
          ++result.refusedTriangles;
      }
    }
  }

  smoothMesh(*mesh);
  estimateNormal(*mesh);
  // Moves every vertex by five crop steps with the negative sign; the points collected below are
  // read after this move.
  displaceVertices(*mesh, vol, -5.0f * in.displaceOffset);

  std::vector<long> ids;
  mesh->getAllVertices(&ids);
  result.paintedPoints.reserve(ids.size());
  result.paintedVoxels.reserve(ids.size());
  std::unordered_set<int64_t> seen;
  seen.reserve(ids.size());
  // Voxel indices are kept in first-seen vertex order; the set drops repeats when several vertices
  // fall in one voxel.
  for (long id : ids) {
    const auto* p = static_cast<const Point3D*>(mesh->getVGeomPtr(id));
    if (p == nullptr) continue;
    result.paintedPoints.push_back(*p);
    const int64_t voxel = DCMData_voxelIndex(vol, p->i, p->j, p->k);
    if (seen.insert(voxel).second) result.paintedVoxels.push_back(voxel);
  }
  result.mesh = std::move(mesh);
  result.ok = true;
  return result;
}

// Faces that are not triangles are skipped and a corner without geometry yields (0, 0, 0), so the
// output stays a multiple of nine floats.
void Curvilinear_facePositions(const Mesh& mesh, const float scale[3], std::vector<float>* out) {
  out->clear();
  std::vector<long> faces;
  mesh.getAllFaces(&faces);
  out->reserve(faces.size() * 9);
  std::vector<void*> corners;
  for (long f : faces) {
    mesh.getFVertices(f, &corners);
    if (corners.size() != 3) continue;
    for (void* g : corners) {
      const auto* p = static_cast<const Point3D*>(g);
      out->push_back(p != nullptr ? p->x * scale[0] : 0.0f);
      out->push_back(p != nullptr ? p->y * scale[1] : 0.0f);
      out->push_back(p != nullptr ? p->z * scale[2] : 0.0f);
    }
  }
}

int64_t Curvilinear_markPainted(_DCMDataStruct& volume, const std::vector<int64_t>& voxels) {
  // The control volume holds four bytes per voxel; channel 0 of voxel v is byte 4 * v.
  const int64_t count = static_cast<int64_t>(volume.controlVolume.size() / 4);
  int64_t tagged = 0;
  for (int64_t v : voxels) {
    if (v < 0 || v >= count) continue;
    uint8_t& tag = volume.controlVolume[static_cast<std::size_t>(4 * v)];
    // Only voxels with tag 0 are tagged, so tags already set survive and a voxel listed twice
    // counts once.
    if (tag != 0) continue;
    tag = CURVILINEAR_TAG_PAINTED;
    ++tagged;
  }
  return tagged;
}

bool Curvilinear_validOffset(float displaceOffset) {
  // Example: 0.003 gives 0.3 / 0.003 = 100 steps, well within the limit; NaN, infinity, zero and
  // negative steps fail.
  return std::isfinite(displaceOffset) && displaceOffset > 0.0f &&
         CURVILINEAR_CROP_DEPTH / displaceOffset <= static_cast<float>(CURVILINEAR_MAX_CROP_STEPS);
}

uint8_t Curvilinear_layerValue(float depth) {
  // The negated test sends zero, negative and NaN depths to 0.
  if (!(depth > 0.0f)) return 0;
  // Example: 0.3 gives lround(76.5) = 77; depths above 1 are capped at 255.
  return static_cast<uint8_t>(std::min(255L, std::lround(255.0f * depth)));
}

int64_t Curvilinear_voxelsUnderDepthImage(const float* depth, int width, int height, const double modelview[16],
                                          const double projection[16], const int viewport[4], const int dims[3],
                                          const float extent[3], const std::function<void(int, int, int)>& tag) {
  if (depth == nullptr || width <= 0 || height <= 0 || viewport[2] == 0 || viewport[3] == 0) return 0;
  for (int a = 0; a < 3; ++a)
    if (!(extent[a] > 0.0f)) return 0;
  double mvp[16], inv[16];
  multiply(projection, modelview, mvp);
  if (!invert(mvp, inv)) return 0;
  const double sx = 2.0 / viewport[2], sy = 2.0 / viewport[3];
  int64_t covered = 0;
  // Image pixels are taken as window coordinates (column, row) directly, row 0 being the bottom
  // row of the buffer.
  for (int row = 0; row < height; ++row) {
    const float* line = depth + static_cast<std::size_t>(row) * width;
    const double ny = sy * (row - viewport[1]) - 1.0;
    // The part of inv * (nx, ny, nz, 1) that does not change along the row.
    double rowPart[4];
    // Hoisting the y and w columns of the inverse saves work on every pixel of the row; only the x
    // and z terms change per column.
    for (int r = 0; r < 4; ++r) rowPart[r] = inv[4 + r] * ny + inv[12 + r];
    for (int col = 0; col < width; ++col) {
      const float d = line[col];
      // Skips the far-plane background and, through the negated test, NaN depths.
      if (!(d < 1.0f)) continue;
      const double nx = sx * (col - viewport[0]) - 1.0;
      const double nz = 2.0 * d - 1.0;
      double out[4];
      for (int r = 0; r < 4; ++r) out[r] = inv[r] * nx + inv[8 + r] * nz + rowPart[r];
      if (out[3] == 0.0) continue;
      // Example: dims[0] = 256, extent[0] = 1 and X = 0.5 give x = 128; conversion truncates
      // toward zero.
      tag(static_cast<int>(dims[0] * (out[0] / out[3]) / extent[0]),
          static_cast<int>(dims[1] * (out[1] / out[3]) / extent[1]),
          static_cast<int>(dims[2] * (out[2] / out[3]) / extent[2]));
      ++covered;
    }
  }
  return covered;
}

std::vector<CropStep> Curvilinear_cropSchedule(float displaceOffset, std::size_t vertexCount) {
  std::vector<CropStep> steps;
  if (vertexCount <= CURVILINEAR_MIN_CROP_VERTICES || !Curvilinear_validOffset(displaceOffset)) return steps;
  // The step count plus slack for float rounding of the running depth.
  steps.reserve(static_cast<std::size_t>(CURVILINEAR_CROP_DEPTH / displaceOffset) + 2);
  float d = 0.0f;
  while (d < CURVILINEAR_CROP_DEPTH) {
    CropStep step;
    step.index = static_cast<int>(steps.size());
    // The gauge is taken from the depth before the step advances, so the first step shows 0.
    step.gauge = static_cast<int>(100.0f * d / CURVILINEAR_CROP_DEPTH);
    const float next = d + displaceOffset;
    // Guards the loop against a depth that float addition can no longer increase.
    if (!(next > d)) break;  // a step too small to advance the depth in float
    d = next;
    step.depth = d;
    // Example: offset 0.15 yields two steps, depths 0.15 and 0.3 with layers 38 and 77; the loop
    // stops once d reaches 0.3.
    step.layer = Curvilinear_layerValue(d);
    steps.push_back(step);
  }
  return steps;
}

CropResult CurvilinearSlicing(Mesh* mesh, const _DCMDataStruct& volume, float displaceOffset,
                              const std::function<void(const CropStep&)>& voxelize, ProgressObserver* progress,
                              std::ostream* log) {
  CropResult result;
  // Each refusal returns before any vertex moves.
  if (mesh == nullptr || mesh->vertexCount() == 0) {
    if (log != nullptr) *log << kNoSamples << std::endl;
    result.message = kNoRegion;
    return result;
  }
  if (mesh->vertexCount() <= CURVILINEAR_MIN_CROP_VERTICES) {
    result.message = kRegionTooSmall;
    return result;
  }
  if (!Curvilinear_validOffset(displaceOffset)) {
    result.message = "The crop step of this volume is not usable.";
    return result;
  }
  // The checks above give the schedule the same preconditions, so it holds at least one step here.
  const std::vector<CropStep> steps = Curvilinear_cropSchedule(displaceOffset, mesh->vertexCount());
  // Pushes the mesh five steps with the negative sign before the loop starts moving it back by one
  // step each time.
  displaceVertices(*mesh, volume, -5.0f * displaceOffset);
  if (progress != nullptr) progress->begin("Cropping", 100);
  for (const CropStep& step : steps) {
    if (progress != nullptr) progress->step(step.gauge);
    // Each step moves by one offset, then smoothing and normals are redone so the next step moves
    // along fresh normals.
    displaceVertices(*mesh, volume, displaceOffset);
    smoothMesh(*mesh);
    estimateNormal(*mesh);
    result.depth = step.depth;
    ++result.steps;
    // The callback runs after the mesh reached step.depth, so the voxelization sees the moved
    // surface.
    if (voxelize) voxelize(step);
  }
  if (progress != nullptr) progress->end();
  result.ok = true;
  return result;
}
