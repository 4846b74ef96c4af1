/*
 * Tests for a surface built from a painted 2D outline: the mask is filled, sampled on a grid whose
 * step depends on the view width, and each sample is un-projected through a depth image into the
 * volume's unit box to become a mesh vertex. The fixtures build that input by hand. maskFrom and
 * rowsOf turn text rows into masks and back, FlatView supplies an orthographic view over a flat
 * depth buffer, and dots marks single pixels. Later tests push the built mesh outward by a
 * displacement offset and then peel it inward step by step, checking the crop schedule, the
 * progress reports and the refusals.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "VolumeBuilder.h"
#include "data/DCMDataStruct.h"
#include "data/Progress.h"
#include "interaction/InteractionMath.h"
#include "mesh/Curvilinear.h"

namespace {

// ------------------------------------------------------------ fixtures --

// Masks as text rows: '#' painted, '.' not.
std::vector<uint8_t> maskFrom(const std::vector<std::string>& rows) {
  // Row-major, one byte per character; every row is expected to have the width of the first, since
  // rowsOf reads the mask back by that width.
  std::vector<uint8_t> mask;
  for (const auto& r : rows)
    for (char c : r) mask.push_back(c == '#' ? 1 : 0);
  return mask;
}

std::vector<std::string> rowsOf(const std::vector<uint8_t>& mask, int width) {
  std::vector<std::string> rows;
  // The row count comes from the mask size over the width: 48 bytes at width 8 give 6 rows.
  for (std::size_t y = 0; y * width < mask.size(); ++y) {
    std::string r;
    for (int x = 0; x < width; ++x) r += mask[y * width + x] ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

// An n-cube with equal spacing on every axis; withTags false builds it without a control volume,
// as the crop-schedule test only needs its size.
_DCMDataStruct cubeVolume(int32_t n, float spacing, DataType type, bool withTags = true) {
  testdata::VolumeBuilder volume(n, n, n);
  volume.spacing(spacing, spacing, spacing).type(type).extents();
  if (withTags) volume.controlVolume();
  return volume.build();
}

// A 3D view of W x H pixels looking down -z at the unit box: glOrtho(0, 1,
// 0, 1, -1, 1) with an identity modelview, so object x = column / W, object
// y = window row / H, and depth d means object z = 1 - 2d.
struct FlatView {
  FlatView(int w, int h, float surfaceZ) : width(w), height(h), depth(static_cast<std::size_t>(w) * h) {
    setSurface(surfaceZ);
    // Column-major glOrtho(0, 1, 0, 1, -1, 1): x and y are scaled by 2 and shifted by -1, and z is
    // negated, so window column / W maps straight to object x.
    const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    for (int i = 0; i < 16; ++i) view.projection[i] = projection[i];
    view.viewport[2] = w;
    view.viewport[3] = h;
    view.depth = depth.data();
    view.depthLength = depth.size();
  }
  void setSurface(float z) {
    // Inverse of z = 1 - 2d, giving every pixel the same depth: surface z 0.5 gives d 0.25, a flat
    // plane facing the viewer.
    for (float& d : depth) d = (1.0f - z) / 2.0f;
  }
  // The mask pointer is borrowed from the caller and must outlive the result; buffer and view
  // sizes are set equal so the size check in the builder passes.
  PaintInput input(std::vector<uint8_t>* mask, const _DCMDataStruct* volume) const {
    PaintInput in;
    in.width = in.bufferWidth = width;
    in.height = in.bufferHeight = height;
    in.mask = mask->data();
    in.view = view;
    in.volume = volume;
    in.log = nullptr;
    return in;
  }
  int width, height;
  std::vector<float> depth;
  SurfaceView view;
};

// Marks single pixels.
std::vector<uint8_t> dots(int w, int h, const std::vector<std::pair<int, int>>& pixels) {
  // Pairs are (x, y), stored at y * w + x.
  std::vector<uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
  for (const auto& p : pixels) mask[static_cast<std::size_t>(p.second) * w + p.first] = 1;
  return mask;
}

// ---------------------------------------------------------------- tests --

TEST(CurvilinearGrid, StepFollowsTheViewWidth) {
  // Up to 256 pixels the step is 16, and it grows by 8 each time the width passes the next
  // doubling: 257 gives 24, 513 gives 32, 1025 gives 40.
  const int cases[][2] = {{1, 16}, {256, 16}, {257, 24}, {512, 24}, {513, 32}, {1024, 32}, {1025, 40}, {1400, 40}};
  for (const auto& c : cases) EXPECT_EQ(Curvilinear_gridStep(c[0]), c[1]) << c[0];
}

TEST(CurvilinearFill, RowsThenColumns) {
  struct Case {
    const char* name;
    std::vector<std::string> painted;
    std::vector<std::string> filled;
  };
  // In "vee" the row pass fills only the top row between its two ends, because the bottom dot is
  // alone in its row; the column pass then fills only column 2, the one column with painted pixels
  // both above and below.
  const Case cases[] = {
      {"closed outline",
       {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"},
       {"........", ".#####..", ".#####..", ".#####..", ".#####..", "........"}},
      {"open outline with a notch", {"#...#", "#.#.#", "##.##"}, {"#####", "#####", "#####"}},
      {"single pixel", {".....", "..#..", "....."}, {".....", "..#..", "....."}},
      // Rows first: only the middle column links the top row to the point.
      {"vee", {"#...#", ".....", "..#.."}, {"#####", "..#..", "..#.."}},
      {"nothing", {"...", "..."}, {"...", "..."}},
  };
  for (const auto& c : cases) {
    const int w = static_cast<int>(c.painted[0].size());
    auto mask = maskFrom(c.painted);
    Curvilinear_fillRegion(mask.data(), w, static_cast<int>(c.painted.size()));
    EXPECT_EQ(rowsOf(mask, w), c.filled) << c.name;
  }
}

TEST(CurvilinearUnProject, MatchesTheProjectionItInverts) {
  // Modelview: translation (0.1, 0.2, 0); projection: glOrtho(-1, 1, -1, 1, -1, 1).
  const float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0, 1};
  // Worked numbers: pixel (75, 25) of a 100-pixel viewport at depth 0.25 gives NDC (0.5, -0.5,
  // -0.5); the negated z gives eye z 0.5; removing the translation (0.1, 0.2, 0) gives (0.4, -0.7,
  // 0.5).
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  const int viewport[4] = {0, 0, 100, 100};
  double object[3];
  ASSERT_TRUE(Curvilinear_unProject(75, 25, 0.25, modelview, projection, viewport, object));
  EXPECT_NEAR(object[0], 0.4, 1e-6);
  EXPECT_NEAR(object[1], -0.7, 1e-6);
  EXPECT_NEAR(object[2], 0.5, 1e-6);
  // An all-zero projection cannot be inverted, so the call reports failure instead of returning a
  // point.
  const float singular[16] = {};
  EXPECT_FALSE(Curvilinear_unProject(75, 25, 0.25, modelview, singular, viewport, object));
}

TEST(CurvilinearLayer, RoundsTheDepthTimes255) {
  const struct {
    float depth;
    int layer;
  } cases[] = {{0.0f, 0}, {-0.1f, 0}, {0.5f, 128}, {1.0f / 512.0f, 0}, {0.3f, 77}, {1.0f, 255}, {1.5f, 255}};
  for (const auto& c : cases) EXPECT_EQ(Curvilinear_layerValue(c.depth), c.layer) << c.depth;
}

// The voxels under a depth image are those that un-projecting each covered
// pixel one at a time (gluUnProject's formula) gives, for a rotated and
// scaled view of a box whose extent is not 1 on every axis.
TEST(CurvilinearVoxelize, CoveredPixelsGiveTheVoxelsOfTheirUnProjection) {
  const int w = 40, h = 30;
  const float c = std::cos(0.6f), s = std::sin(0.6f);
  // Rotation about y, scale 0.8, translation; glOrtho(-0.6, 0.6, -0.6, 0.6, -3, 3).
  const float mvF[16] = {0.8f * c, 0, -0.8f * s, 0, 0, 0.8f, 0, 0, 0.8f * s, 0, 0.8f * c, 0, -0.3f, -0.25f, 0.1f, 1};
  const float prF[16] = {1 / 0.6f, 0, 0, 0, 0, 1 / 0.6f, 0, 0, 0, 0, -1 / 3.0f, 0, 0, 0, 0, 1};
  double mv[16], pr[16];
  for (int i = 0; i < 16; ++i) {
    mv[i] = mvF[i];
    pr[i] = prF[i];
  }
  const int viewport[4] = {0, 0, w, h};
  const int dims[3] = {50, 60, 70};
  const float extent[3] = {0.7f, 0.85f, 1.0f};
  std::vector<float> depth(static_cast<std::size_t>(w) * h, 1.0f);
  // About one pixel in five keeps depth 1.0 and counts as background; the rest get depths between
  // 0.3 and 0.49.
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      if ((row * 7 + col * 3) % 5 != 0)
        depth[static_cast<std::size_t>(row) * w + col] = 0.3f + 0.01f * ((row + col) % 20);

  std::vector<std::array<int, 3>> expected, got;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const float d = depth[static_cast<std::size_t>(row) * w + col];
      double o[3];
      // The reference path skips background pixels and pixels whose un-projection fails, the same
      // pixels the tested function should leave out.
      if (d >= 1.0f || !Picking_unProject(col, row, d, mvF, prF, viewport, o)) continue;
      // Each axis maps object position to a voxel by dims * position / extent, truncated toward
      // zero.
      expected.push_back({static_cast<int>(dims[0] * o[0] / extent[0]), static_cast<int>(dims[1] * o[1] / extent[1]),
                          static_cast<int>(dims[2] * o[2] / extent[2])});
    }
  const int64_t covered =
      Curvilinear_voxelsUnderDepthImage(depth.data(), w, h, mv, pr, viewport, dims, extent, [&](int x, int y, int z) {
        got.push_back({x, y, z});
      });
  EXPECT_EQ(covered, static_cast<int64_t>(expected.size()));
  ASSERT_EQ(got.size(), expected.size());
  int differing = 0;
  // Voxels are compared by position in the list, so both paths must visit pixels in the same
  // row-then-column order.
  for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
  // Rounding may move a point lying exactly on a voxel boundary; nothing else.
  EXPECT_LE(differing, 2);
  // Guards against a test that passes with nothing to compare: more than half the pixels must be
  // covered.
  EXPECT_GT(expected.size(), static_cast<std::size_t>(w * h / 2));

  // A singular view or an empty viewport covers nothing.
  const double zero[16] = {};
  const int empty[4] = {0, 0, 0, 0};
  int calls = 0;
  auto count = [&](int, int, int) { ++calls; };
  EXPECT_EQ(Curvilinear_voxelsUnderDepthImage(depth.data(), w, h, mv, zero, viewport, dims, extent, count), 0);
  EXPECT_EQ(Curvilinear_voxelsUnderDepthImage(depth.data(), w, h, mv, pr, empty, dims, extent, count), 0);
  EXPECT_EQ(calls, 0);
}

TEST(CurvilinearPick, HitsMissesAndTheEdgeOfTheImage) {
  FlatView view(100, 100, 0.5f);
  // Index 50 * 100 + 20 is window row 50, column 20.
  view.depth[50 * 100 + 20] = 1.0f;  // background under window row 50, column 20
  SurfacePicker picker;
  const float unit[3] = {1, 1, 1};
  ASSERT_TRUE(picker.init(view.view, unit));
  float t[3];
  // Column 30 gives x 0.30, and mouse row 60 is window row 40, which gives y 0.40; depth 0.25
  // gives z 0.5.
  ASSERT_TRUE(picker.pick(30, 60, t));
  EXPECT_NEAR(t[0], 0.30f, 1e-6);
  EXPECT_NEAR(t[1], 0.40f, 1e-6);  // window row 100 - 60
  EXPECT_NEAR(t[2], 0.5f, 1e-6);
  EXPECT_FALSE(picker.pick(20, 50, t));  // background
  EXPECT_FALSE(picker.pick(10, 0, t));   // window row 100 lies past the image
  EXPECT_FALSE(picker.pick(-1, 10, t));
  EXPECT_FALSE(picker.pick(100, 10, t));
  // The picked position scales with the values passed to init: depth for surface z 0.2 picks t[2]
  // = 0.2 * 3 = 0.6, while column 50 would give x 1.5, past the box, so that pick fails.
  const float third[3] = {3, 3, 3};  // the box covers a third of the view
  view.setSurface(0.2f);
  ASSERT_TRUE(picker.init(view.view, third));
  EXPECT_FALSE(picker.pick(50, 50, t));
  ASSERT_TRUE(picker.pick(10, 90, t));
  EXPECT_NEAR(t[2], 0.6f, 1e-6);
}

TEST(CurvilinearMesh, PaintedSquareOnAFlatSurfaceForEveryVolumeType) {
  // 256-pixel view: step 16. The outline from pixel 40 to 200 holds the
  // samples 48, 64, ..., 192 on each axis: 10 x 10 vertices, 9 x 9 cells.
  for (DataType type : {DATA_8BIT, DATA_16BIT}) {
    SCOPED_TRACE(DataType_name(type));
    const _DCMDataStruct volume = cubeVolume(64, 1.0f, type);
    FlatView view(256, 256, 0.5f);
    std::vector<uint8_t> mask(256 * 256, 0);
    for (int i = 40; i <= 200; ++i) {
      mask[40 * 256 + i] = mask[200 * 256 + i] = 1;
      mask[i * 256 + 40] = mask[i * 256 + 200] = 1;
    }
    PaintInput in = view.input(&mask, &volume);
    in.displaceOffset = Curvilinear_displaceOffset(volume);
    // The offset depends on the volume size: 64 voxels give 1/128, and the 256 cube below gives
    // 1/512.
    ASSERT_FLOAT_EQ(in.displaceOffset, 1.0f / 128.0f);
    MeshBuildResult r = MakeMeshFromPaintedSamples(in);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_NE(r.mesh, nullptr);
    EXPECT_EQ(r.gridStep, 16);
    EXPECT_EQ(mask[120 * 256 + 120], 1);  // filled in place
    EXPECT_EQ(r.samples, 100);
    EXPECT_EQ(r.missedSamples, 0);
    EXPECT_EQ(r.mesh->vertexCount(), 100u);
    // The 9 x 9 cells each split into two triangles: 81 * 2 = 162.
    EXPECT_EQ(r.triangles, 162);
    EXPECT_EQ(r.refusedTriangles, 0);
    std::string why;
    EXPECT_TRUE(r.mesh->checkInvariants(&why)) << why;
    std::vector<long> cycles;
    r.mesh->getAllCycles(&cycles);
    // A single boundary cycle shows an open sheet with one outer edge and no holes.
    EXPECT_EQ(cycles.size(), 1u);
    // The surface faces the viewer (+z) and moved five steps towards it.
    ASSERT_EQ(r.paintedPoints.size(), 100u);
    for (const Point3D& p : r.paintedPoints) {
      EXPECT_FLOAT_EQ(p.nz, 1.0f);
      // The vertices sit five offsets toward the viewer; on 64 voxels, z = 0.5 + 5/128 gives 34.5
      // voxels, so k is 34.
      EXPECT_FLOAT_EQ(p.z, 0.5f + 5.0f / 128.0f);
      EXPECT_EQ(p.k, 34);
      EXPECT_EQ(p.flag, 1);
    }
    EXPECT_EQ(r.paintedVoxels.size(), 100u);
    _DCMDataStruct tagged = volume;
    // The count covers only voxels that were not yet tagged, which is why a second call on the
    // same voxels returns 0.
    EXPECT_EQ(Curvilinear_markPainted(tagged, r.paintedVoxels), 100);
    const int64_t v = DCMData_voxelIndex(tagged, r.paintedPoints[0].i, r.paintedPoints[0].j, 34);
    EXPECT_EQ(tagged.controlVolume[4 * v], CURVILINEAR_TAG_PAINTED);
    EXPECT_EQ(tagged.controlVolume[4 * v + 1], 0);
    EXPECT_EQ(Curvilinear_markPainted(tagged, r.paintedVoxels), 0);  // tags stay
    std::vector<float> corners;
    const float scale[3] = {1.0f, 2.0f, 0.5f};
    // Nine floats per triangle (three corners of x, y, z); the z scale of 0.5 halves every
    // corner's z.
    Curvilinear_facePositions(*r.mesh, scale, &corners);
    ASSERT_EQ(corners.size(), 162u * 9u);
    for (std::size_t c = 2; c < corners.size(); c += 3) EXPECT_FLOAT_EQ(corners[c], (0.5f + 5.0f / 128.0f) * 0.5f);
  }
}

TEST(CurvilinearMesh, TrianglesOfFourAndThreeSamples) {
  // Samples at pixels 16 and 32 (step 16). Painted single pixels; the fill
  // joins them, and the sample (32, 32) or (16, 32) or (32, 16) may be missing.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> painted;
    std::size_t vertices;
    int triangles;
  };
  // Both triangles of a cell use the diagonal from (16, 16) to (32, 32), so losing (32, 32) leaves
  // no triangle; losing either other corner leaves one.
  const Case cases[] = {
      {"square", {{16, 16}, {32, 16}, {16, 32}, {32, 32}}, 4, 2},
      {"lower left half", {{16, 16}, {16, 32}, {32, 32}}, 3, 1},
      {"upper right half", {{16, 16}, {32, 16}, {32, 32}}, 3, 1},
      {"no diagonal", {{16, 16}, {32, 16}, {16, 32}}, 3, 0},
  };
  const _DCMDataStruct volume = cubeVolume(64, 1.0f, DATA_16BIT);
  FlatView view(256, 256, 0.5f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mask = dots(256, 256, c.painted);
    MeshBuildResult r = MakeMeshFromPaintedSamples(view.input(&mask, &volume));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.mesh->vertexCount(), c.vertices);
    EXPECT_EQ(r.triangles, c.triangles);
    EXPECT_EQ(r.mesh->faceCount(), static_cast<std::size_t>(c.triangles));
  }
}

TEST(CurvilinearMesh, SamplesOnOneVoxelShareAVertex) {
  // Four voxels across 256 pixels: the samples at 64 and 80 fall in voxel 1,
  // the one at 48 in voxel 0. Rows keep their own voxels (256 rows).
  const _DCMDataStruct volume = testdata::VolumeBuilder(4, 256, 64).spacing(64.0f, 1.0f, 4.0f).extents().build();
  FlatView view(256, 256, 0.5f);
  auto mask = dots(256, 256, {{48, 16}, {80, 16}, {48, 32}, {80, 32}});
  MeshBuildResult r = MakeMeshFromPaintedSamples(view.input(&mask, &volume));
  ASSERT_TRUE(r.ok) << r.message;
  // The fill joins 48 to 80 in both rows, so the samples are 48, 64 and 80 in rows 16 and 32: 6
  // samples but 4 distinct voxels.
  EXPECT_EQ(r.samples, 6);
  EXPECT_EQ(r.mesh->vertexCount(), 4u);
  // The cell 48-64 gives two triangles; the cell 64-80 collapses onto the
  // shared vertices and gives none.
  EXPECT_EQ(r.triangles, 2);
  EXPECT_EQ(r.refusedTriangles, 2);
  std::string why;
  EXPECT_TRUE(r.mesh->checkInvariants(&why)) << why;
}

TEST(CurvilinearMesh, RefusesAMaskOfAnotherSizeAndAnUndrawnView) {
  const _DCMDataStruct volume = cubeVolume(16, 1.0f, DATA_8BIT);
  FlatView view(64, 64, 0.5f);
  std::vector<uint8_t> mask(64 * 64, 1);
  std::ostringstream log;
  PaintInput in = view.input(&mask, &volume);
  in.log = &log;
  // A buffer width of 80 against a 64-pixel view is rejected before any mesh is built; the message
  // also goes to the log with a newline.
  in.bufferWidth = 80;
  MeshBuildResult r = MakeMeshFromPaintedSamples(in);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "No compatible size");
  EXPECT_EQ(log.str(), "No compatible size\n");
  EXPECT_EQ(r.mesh, nullptr);

  in = view.input(&mask, &volume);
  // A zero-width viewport is refused too; only a non-empty message is required here.
  in.view.viewport[2] = 0;
  r = MakeMeshFromPaintedSamples(in);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.message.empty());
}

TEST(CurvilinearCrop, ScheduleOfA256VoxelCube) {
  const _DCMDataStruct cube = cubeVolume(256, 1.0f, DATA_8BIT, false);
  const float offset = Curvilinear_displaceOffset(cube);
  ASSERT_FLOAT_EQ(offset, 1.0f / 512.0f);
  const auto steps = Curvilinear_cropSchedule(offset, 100);
  // Worked numbers: 0.3 * 512 = 153.6, so step 154 at depth 154/512 (about 0.3008) is the first to
  // reach 0.3, and its layer is round(255 * 0.3008) = 77, while step 153 (0.2988) is still short.
  ASSERT_EQ(steps.size(), 154u);
  EXPECT_LT(steps[152].depth, 0.3f);
  EXPECT_GE(steps.back().depth, 0.3f);
  EXPECT_EQ(steps.back().layer, 77);
  EXPECT_EQ(steps.front().gauge, 0);
  EXPECT_EQ(steps.front().layer, 0);  // round(255 / 512)
  EXPECT_EQ(steps.back().gauge, 99);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i].layer, steps[i - 1].layer);

  // Pairs of gauge total and schedule length: a total of ten or fewer gives no schedule, eleven
  // gives the full 154 steps.
  const std::size_t counts[][2] = {{0, 0}, {10, 0}, {11, 154}};
  for (const auto& c : counts) EXPECT_EQ(Curvilinear_cropSchedule(offset, c[0]).size(), c[1]) << c[0];
  EXPECT_TRUE(Curvilinear_cropSchedule(0.0f, 100).empty());
  EXPECT_TRUE(Curvilinear_cropSchedule(-offset, 100).empty());
  EXPECT_TRUE(Curvilinear_cropSchedule(1e-12f, 100).empty());  // would never reach 0.3 in float
}

// Records the total from begin, each value passed to step, and whether end was called, so the test
// can check one report per crop step.
struct CountingProgress : ProgressObserver {
  void begin(const std::string&, int64_t t) override { total = t; }
  void step(int64_t done) override { values.push_back(done); }
  void end() override { ended = true; }
  int64_t total = 0;
  std::vector<int64_t> values;
  bool ended = false;
};

TEST(CurvilinearCrop, PeelsTheBuiltSurfaceStepByStep) {
  const _DCMDataStruct volume = cubeVolume(64, 1.0f, DATA_8BIT);
  FlatView view(256, 256, 0.5f);
  std::vector<uint8_t> mask(256 * 256, 0);
  // A filled square rather than an outline, so the fill leaves it as it is.
  for (int y = 40; y <= 200; ++y)
    for (int x = 40; x <= 200; ++x) mask[y * 256 + x] = 1;
  PaintInput in = view.input(&mask, &volume);
  in.displaceOffset = Curvilinear_displaceOffset(volume);
  MeshBuildResult r = MakeMeshFromPaintedSamples(in);
  ASSERT_TRUE(r.ok);

  std::vector<CropStep> seen;
  CountingProgress progress;
  CropResult crop = CurvilinearSlicing(
      r.mesh.get(), volume, in.displaceOffset, [&](const CropStep& s) { seen.push_back(s); }, &progress, nullptr);
  ASSERT_TRUE(crop.ok);
  // 0.3 / (1/128) = 38.4: 39 steps; the surface starts ten steps outside the
  // painted one and ends 29 steps inside it.
  EXPECT_EQ(crop.steps, 39);
  ASSERT_EQ(seen.size(), 39u);
  EXPECT_FLOAT_EQ(crop.depth, seen.back().depth);
  EXPECT_EQ(seen.back().layer, static_cast<uint8_t>(std::lround(255.0f * 39.0f / 128.0f)));
  EXPECT_EQ(progress.total, 100);
  EXPECT_EQ(progress.values.size(), 39u);
  EXPECT_TRUE(progress.ended);
  std::vector<long> ids;
  r.mesh->getAllVertices(&ids);
  // Every vertex ends at the same depth, so the flat surface stays flat while it is peeled.
  for (long id : ids) {
    const auto* p = static_cast<const Point3D*>(r.mesh->getVGeomPtr(id));
    EXPECT_NEAR(p->z, 0.5f - 29.0f / 128.0f, 1e-5);
  }
}

TEST(CurvilinearCrop, WithoutSamplesNothingHappens) {
  const _DCMDataStruct volume = cubeVolume(16, 1.0f, DATA_16BIT);
  Mesh empty;
  std::ostringstream log;
  int calls = 0;
  // A null mesh and an empty mesh fail the same way: the same log text, and the step callback is
  // never called.
  for (Mesh* m : {static_cast<Mesh*>(nullptr), &empty}) {
    log.str("");
    CropResult crop = CurvilinearSlicing(
        m, volume, 0.01f, [&](const CropStep&) { ++calls; }, nullptr, &log);
    EXPECT_FALSE(crop.ok);
    EXPECT_NE(crop.message.find("no painted region"), std::string::npos) << crop.message;
    EXPECT_EQ(log.str(), "Reference samples should be selected first\n");
  }
  EXPECT_EQ(calls, 0);
}

TEST(CurvilinearCrop, ARegionOfTenVerticesOrFewerIsTooSmallToPeel) {
  const _DCMDataStruct volume = cubeVolume(64, 1.0f, DATA_8BIT);
  // Ten vertices is the largest count refused; 11 is the smallest accepted.
  for (int vertices : {1, 10, 11}) {
    Mesh mesh;
    for (int n = 0; n < vertices; ++n) {
      auto* p = new Point3D();
      p->x = p->y = 0.5f;
      // Each vertex gets its own z so that the check below can tell whether any of them moved.
      p->z = 0.1f + 0.01f * n;
      mesh.addVertex(-1, p);
    }
    int calls = 0;
    const CropResult crop = CurvilinearSlicing(
        &mesh, volume, Curvilinear_displaceOffset(volume), [&](const CropStep&) { ++calls; }, nullptr, nullptr);
    EXPECT_EQ(crop.ok, vertices > 10) << vertices;
    EXPECT_EQ(calls > 0, vertices > 10) << vertices;
    if (vertices <= 10) {
      EXPECT_NE(crop.message.find("too small to peel"), std::string::npos) << crop.message;
      std::vector<long> ids;
      mesh.getAllVertices(&ids);
      // Nothing moved.
      for (std::size_t n = 0; n < ids.size(); ++n)
        EXPECT_FLOAT_EQ(static_cast<const Point3D*>(mesh.getVGeomPtr(ids[n]))->z, 0.1f + 0.01f * n);
    }
  }
}

}  // namespace
