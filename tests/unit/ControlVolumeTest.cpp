/*
 * Checks how ControlVolume writes tags into a record's tag array, four bytes per voxel. It covers
 * brush sizes in millimetres turned into voxel boxes, clipping at the borders, the rule that a
 * brush stroke leaves tags already set, the fixed footprints used for painting and crop layers,
 * tagging by point and by cursor, replace and clear, and records it must leave untouched. Each
 * test builds a record with makeVolume and wraps it in a ControlVolume that writes into that
 * record's controlVolume bytes. It then reads those bytes back through tagAt or taggedBox.
 * CountingUploader counts upload calls so a test can see which operations send the tag array to a
 * texture.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "VolumeBuilder.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"

namespace {

// Upload hook that accepts every call, counting the calls and keeping the last texture id, so
// ReplaceAndClear can tell which ControlVolume operations upload and which do not.
struct CountingUploader : ControlVolumeUploader {
  bool uploadControlVolume(const _DCMDataStruct&, unsigned int texture) override {
    ++uploads;
    lastTexture = texture;
    return true;
  }
  int uploads = 0;
  unsigned int lastTexture = 0;
};

// Builds a w x h x d record with the given voxel spacing in millimetres and an allocated tag
// array, 8-bit unless a test asks for another type.
_DCMDataStruct makeVolume(int w, int h, int d, float dx, float dy, float dz, DataType type = DATA_8BIT) {
  return testdata::VolumeBuilder(w, h, d).spacing(dx, dy, dz).type(type).controlVolume().build();
}

// Each voxel owns four consecutive tag bytes, channels 0 to 3, so channel c of voxel index i sits
// at byte 4 * i + c.
uint8_t tagAt(const _DCMDataStruct& v, int x, int y, int z, int channel = 0) {
  return v.controlVolume[static_cast<std::size_t>(4 * DCMData_voxelIndex(v, x, y, z) + channel)];
}

// The box of voxels holding `value` in channel 0: count and per-axis bounds.
struct Box {
  int count = 0;
  // The lows start far above any coordinate and the highs below it, so the first match sets both;
  // with count 0 they keep these values.
  std::array<int, 3> lo = {1 << 30, 1 << 30, 1 << 30};
  std::array<int, 3> hi = {-1, -1, -1};
};
// Scans every voxel's channel 0 once and widens the box for each match; lo and hi are inclusive
// voxel coordinates.
Box taggedBox(const _DCMDataStruct& v, uint8_t value) {
  Box b;
  for (int z = 0; z < v.depth; ++z)
    for (int y = 0; y < v.height; ++y)
      for (int x = 0; x < v.width; ++x) {
        if (tagAt(v, x, y, z) != value) continue;
        ++b.count;
        const int p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
          b.lo[a] = std::min(b.lo[a], p[a]);
          b.hi[a] = std::max(b.hi[a], p[a]);
        }
      }
  return b;
}

// Voxels per axis follow brush size over spacing, with at least one: 3 mm on 1.5 mm gives 2, on
// 0.5 mm gives 6, and on 2 mm or 4 mm gives 1. An odd count n spans centre - n/2 to centre + n/2;
// an even count starts at centre - n/2 and so reaches one further below, which puts n = 6 on y at
// 7 to 12.
TEST(ControlVolume, BrushBoxesForOddEvenAndAnisotropicSizes) {
  const struct {
    float dx, dy, dz;
    unsigned char brush;
    int count;
    std::array<int, 3> lo, hi;  // around the centre (10, 10, 10)
  } cases[] = {
      {1, 1, 1, 3, 27, {9, 9, 9}, {11, 11, 11}},        // odd: centred
      {1, 1, 1, 4, 64, {8, 8, 8}, {11, 11, 11}},        // even: one further below
      {1, 1, 1.5f, 3, 18, {9, 9, 9}, {11, 11, 10}},     // 3 x 3 x 2, z from centre - 1 to centre
      {2, 2, 2, 3, 1, {10, 10, 10}, {10, 10, 10}},      // 1 voxel per axis
      {1, 0.5f, 1.5f, 3, 36, {9, 7, 9}, {11, 12, 10}},  // 3 x 6 x 2
      {4, 4, 4, 3, 1, {10, 10, 10}, {10, 10, 10}},      // voxels larger than the brush: the voxel under it
      {1, 1.5f, 1, 1, 1, {10, 10, 10}, {10, 10, 10}},   // the default 1 mm brush on 1.5 mm rows
      {0.5f, 3, 1, 1, 2, {9, 10, 10}, {10, 10, 10}},    // 2 x 1 x 1
  };
  for (const auto& c : cases) {
    _DCMDataStruct v = makeVolume(20, 20, 20, c.dx, c.dy, c.dz);
    // The second argument is the texture id that uploads receive; no uploader is given here.
    ControlVolume cv(&v, 5);
    cv.setBrushSize(c.brush);
    // Voxel (10, 10, 10) lies well inside the 20-voxel grid, so no case in the table is clipped.
    cv.setTag(10u, 10u, 10u, 0u, TAG_ERASING);
    const Box b = taggedBox(v, TAG_ERASING);
    EXPECT_EQ(b.count, c.count) << c.dx << "," << c.dy << "," << c.dz << " brush " << int(c.brush);
    EXPECT_EQ(b.lo, c.lo) << c.dz << " brush " << int(c.brush);
    EXPECT_EQ(b.hi, c.hi) << c.dz << " brush " << int(c.brush);
  }
}

// A 3 mm brush on 1 mm voxels is 3 x 3 x 3. Centred on a corner of the 4 x 5 x 6 grid, only the 2
// x 2 x 2 part inside remains, 8 voxels, at the low corner and at the high corner alike.
TEST(ControlVolume, BrushIsClippedAtTheVolumeBorders) {
  _DCMDataStruct v = makeVolume(4, 5, 6, 1, 1, 1);
  ControlVolume cv(&v, 1);
  cv.setBrushSize(3);
  cv.setTag(0u, 0u, 0u, 0u, TAG_ERASING);
  Box b = taggedBox(v, TAG_ERASING);
  EXPECT_EQ(b.count, 8);
  EXPECT_EQ(b.hi, (std::array<int, 3>{1, 1, 1}));
  cv.setTag(3u, 4u, 5u, 0u, TAG_ERASED);
  b = taggedBox(v, TAG_ERASED);
  EXPECT_EQ(b.count, 8);
  EXPECT_EQ(b.lo, (std::array<int, 3>{2, 3, 4}));
  // A centre far outside tags nothing.
  cv.setTag(100u, 100u, 100u, 0u, TAG_SPHERE);
  EXPECT_EQ(taggedBox(v, TAG_SPHERE).count, 0);
}

// The 1 mm brush marks only the centre voxel. The later 3 mm stroke covers 27 voxels but leaves
// that one, so 26 carry the eraser tag.
TEST(ControlVolume, TagsAreNeverOverwrittenByTheBrush) {
  _DCMDataStruct v = makeVolume(8, 8, 8, 1, 1, 1);
  ControlVolume cv(&v, 1);
  cv.setBrushSize(1);
  cv.setTag(4u, 4u, 4u, 0u, TAG_ERASED);
  cv.setBrushSize(3);
  cv.setTag(4u, 4u, 4u, 0u, TAG_ERASING);
  EXPECT_EQ(tagAt(v, 4, 4, 4), TAG_ERASED);
  EXPECT_EQ(tagAt(v, 3, 4, 4), TAG_ERASING);
  EXPECT_EQ(taggedBox(v, TAG_ERASING).count, 26);
  // Channels are independent.
  cv.setTag(4u, 4u, 4u, 1u, 200);
  EXPECT_EQ(tagAt(v, 4, 4, 4, 1), 200);
  EXPECT_EQ(tagAt(v, 4, 4, 4, 0), TAG_ERASED);
  cv.setTag(4u, 4u, 4u, 4u, 9);  // no such channel
  // Channel 4 would be byte 4 * index + 4, which is channel 0 of the voxel with the next index, so
  // a neighbour's channel 0 must still hold its eraser tag.
  EXPECT_EQ(tagAt(v, 5, 4, 4, 0), TAG_ERASING);
}

// TAG_PAINTED strokes get a fixed 3 mm footprint, 27 voxels on 1 mm spacing, while the brush size
// the user set stays 1 and the next eraser stroke still covers a single voxel.
TEST(ControlVolume, PaintingUsesThreeMillimetresButKeepsTheUsersBrush) {
  _DCMDataStruct v = makeVolume(10, 10, 10, 1, 1, 1);
  ControlVolume cv(&v, 1);
  cv.setBrushSize(1);
  cv.setTag(5u, 5u, 5u, 0u, TAG_PAINTED);
  EXPECT_EQ(taggedBox(v, TAG_PAINTED).count, 27);
  EXPECT_EQ(cv.getBrushSize(), 1);
  cv.setTag(1u, 1u, 1u, 0u, TAG_ERASING);  // the eraser keeps its 1 mm brush
  EXPECT_EQ(taggedBox(v, TAG_ERASING).count, 1);
}

TEST(ControlVolume, CropLayersUseTheirOwnFootprintWhateverTheEraserBrush) {
  // One millimetre, at least a voxel per axis: on 1 x 1.5 x 1 mm voxels one
  // voxel, on 0.5 mm voxels two per axis; the eraser's brush plays no part.
  const struct {
    float dx, dy, dz;
    int count;
  } cases[] = {{1, 1.5f, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 8}, {3, 3, 3, 1}};
  for (const auto& c : cases)
    for (unsigned char brush : {1, 10}) {
      _DCMDataStruct v = makeVolume(20, 20, 20, c.dx, c.dy, c.dz);
      ControlVolume cv(&v, 1);
      cv.setBrushSize(brush);
      cv.setLayerTag(10u, 10u, 10u, 1u, 77);
      int layered = 0;
      // Bytes 1, 5, 9 and so on are channel 1 of successive voxels; counting them covers the whole
      // grid.
      for (size_t i = 1; i < v.controlVolume.size(); i += 4) layered += v.controlVolume[i] == 77;
      EXPECT_EQ(layered, c.count) << c.dx << "," << c.dy << "," << c.dz << " brush " << int(brush);
      EXPECT_EQ(tagAt(v, 10, 10, 10, 1), 77);
      EXPECT_EQ(cv.getBrushSize(), brush);
    }
}

TEST(ControlVolume, TaggingByPoint) {
  _DCMDataStruct v = makeVolume(10, 20, 5, 1, 1, 1);
  ControlVolume cv(&v, 1);
  cv.setBrushSize(1);
  Point3D p;
  p.x = 0.55f;  // voxel (5, 3, 4)
  p.y = 0.19f;
  p.z = 0.99f;
  // The normalised point is scaled by each axis size and truncated: 0.55 x 10 = 5.5 gives 5, 0.19
  // x 20 = 3.8 gives 3, and 0.99 x 5 = 4.95 gives 4.
  cv.setTag(p, 0, TAG_POR);
  EXPECT_EQ(tagAt(v, 5, 3, 4), TAG_POR);
  EXPECT_EQ(taggedBox(v, TAG_POR).count, 1);
  Point3D unset;
  unset.x = unset.y = unset.z = -1.0f;
  cv.setBrushSize(3);
  // A point with every coordinate at -1 counts as unset, so even a 3 mm brush tags nothing.
  cv.setTag(unset, 0, TAG_POI);
  EXPECT_EQ(taggedBox(v, TAG_POI).count, 0);
}

// The cursor marks the 2 x 2 x 2 block that reaches one voxel below the point's voxel on each
// axis, clipped to the grid, and it writes over tags already set. The corner point leaves only (0,
// 0, 0) inside; the inner point covers 2..3 on each axis, which includes (2, 2, 2) but not (4, 3,
// 3).
TEST(ControlVolume, CursorTaggingCoversTheEightVoxelsAroundThePoint) {
  _DCMDataStruct v = makeVolume(6, 6, 6, 1, 1, 1);
  ControlVolume cv(&v, 1);
  Point3D corner;
  corner.x = corner.y = corner.z = 0.05f;  // voxel (0, 0, 0)
  cv.setTagCursor3D(corner, 0, TAG_SPHERE);
  EXPECT_EQ(taggedBox(v, TAG_SPHERE).count, 1);
  EXPECT_EQ(tagAt(v, 0, 0, 0), TAG_SPHERE);

  cv.setBrushSize(1);
  cv.setTag(3u, 3u, 3u, 0u, TAG_ERASED);
  Point3D inner;
  inner.x = inner.y = inner.z = 0.55f;  // voxel (3, 3, 3)
  cv.setTagCursor3D(inner, 0, TAG_SPHERE);
  const Box b = taggedBox(v, TAG_SPHERE);
  // The corner voxel from the first call plus the eight of the inner block.
  EXPECT_EQ(b.count, 1 + 8);
  EXPECT_EQ(tagAt(v, 3, 3, 3), TAG_SPHERE);  // written over the existing tag
  EXPECT_EQ(tagAt(v, 2, 2, 2), TAG_SPHERE);
  EXPECT_EQ(tagAt(v, 4, 3, 3), TAG_NONE);

  Point3D beyond;
  beyond.x = beyond.y = beyond.z = 1.0f;  // voxel (6, 6, 6): only (5, 5, 5) lies inside
  // The cursor also writes to a channel other than 0, here with value 9.
  cv.setTagCursor3D(beyond, 1, 9);
  EXPECT_EQ(tagAt(v, 5, 5, 5, 1), 9);
}

TEST(ControlVolume, ReplaceAndClear) {
  _DCMDataStruct v = makeVolume(4, 4, 4, 1, 1, 1);
  CountingUploader uploader;
  ControlVolume cv(&v, 42, &uploader);
  EXPECT_EQ(uploader.uploads, 1);  // construction uploads once
  EXPECT_EQ(uploader.lastTexture, 42u);
  cv.setBrushSize(1);  // redraws the (absent) measurement marks: one upload
  EXPECT_EQ(uploader.uploads, 2);
  // The counter is reset after the brush change so the later checks count only tagging, replace
  // and clear. Tagging and replaceTag do not upload, while each clearControlVolume call uploads
  // once.
  uploader.uploads = 1;
  cv.setTag(0u, 0u, 0u, 0u, TAG_ERASED);
  cv.setTag(1u, 0u, 0u, 0u, TAG_ERASING);
  cv.setTag(2u, 0u, 0u, 0u, TAG_ERASING);
  cv.setTag(0u, 0u, 0u, 1u, 77);
  cv.setTag(1u, 1u, 1u, 1u, 78);
  EXPECT_EQ(uploader.uploads, 1);  // tagging does not upload

  // Every ERASING in channel 0 becomes ERASED: the two eraser voxels join the one already erased,
  // 3 in all.
  cv.replaceTag(0, TAG_ERASING, TAG_ERASED);
  EXPECT_EQ(taggedBox(v, TAG_ERASED).count, 3);
  EXPECT_EQ(uploader.uploads, 1);

  cv.setTag(3u, 3u, 3u, 0u, TAG_ERASING);
  cv.clearControlVolume(0, TAG_ERASING);  // only the stroke in progress
  EXPECT_EQ(taggedBox(v, TAG_ERASING).count, 0);
  EXPECT_EQ(taggedBox(v, TAG_ERASED).count, 3);
  EXPECT_EQ(uploader.uploads, 2);

  cv.clearControlVolume(1, 0);  // the whole channel
  EXPECT_EQ(tagAt(v, 0, 0, 0, 1), 0);
  EXPECT_EQ(tagAt(v, 1, 1, 1, 1), 0);
  EXPECT_EQ(taggedBox(v, TAG_ERASED).count, 3);
  EXPECT_EQ(uploader.uploads, 3);
  EXPECT_TRUE(cv.LoadControlVolume());
}

TEST(ControlVolume, RecordsThatCannotBeTaggedAreLeftAlone) {
  // 16-bit volumes cover bufferLength / 2 voxels; other types none.
  _DCMDataStruct wide = makeVolume(4, 4, 4, 1, 1, 1, DATA_16BIT);
  EXPECT_EQ(ControlVolume(&wide, 1).getVoxelCount(), 64);
  _DCMDataStruct floats = makeVolume(4, 4, 4, 1, 1, 1, DATA_FLOAT);
  ControlVolume floatCv(&floats, 1);
  EXPECT_EQ(floatCv.getVoxelCount(), 0);
  // With no voxels counted for a float record, a 3 mm stroke leaves its tags at zero.
  floatCv.setBrushSize(3);
  floatCv.setTag(1u, 1u, 1u, 0u, TAG_ERASING);
  EXPECT_EQ(taggedBox(floats, TAG_ERASING).count, 0);

  // A tag array shorter than the grid is never written past.
  _DCMDataStruct shortTags = makeVolume(4, 4, 4, 1, 1, 1);
  // Ten bytes cannot hold the four channels of even three voxels, while the grid claims 64. Every
  // operation below must stay within those ten bytes and leave them zero.
  shortTags.controlVolume.resize(10);
  ControlVolume cv(&shortTags, 1);
  cv.setBrushSize(3);
  cv.setTag(1u, 1u, 1u, 0u, TAG_ERASING);
  cv.clearControlVolume(0, 0);
  Point3D p;
  cv.setTagCursor3D(p, 0, TAG_SPHERE);
  EXPECT_EQ(shortTags.controlVolume, std::vector<uint8_t>(10, 0));

  // Without a record every call is expected to do nothing, and LoadControlVolume still returns
  // true.
  ControlVolume none(nullptr, 1);
  none.setTag(0u, 0u, 0u, 0u, 1);
  none.clearControlVolume(0, 0);
  EXPECT_TRUE(none.LoadControlVolume());
}

}  // namespace
