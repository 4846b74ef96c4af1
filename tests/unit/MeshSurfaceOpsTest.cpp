/*
 * Exercises the mesh surface operations on small meshes whose vertex records live in the test, so
 * every change the operations make can be read straight from those records. A 3 x 3 patch checks
 * that Laplacian-style smoothing leaves a flat patch alone and pulls back only a vertex lying on
 * the positive side of its ring's plane. Hand-built triangles check that estimateNormal sums
 * corner normals, skips collinear faces, clears face geometry and logs vertices without geometry.
 * Single vertices and a row of three check that displaceVertices moves a vertex along its normal
 * only when the target stays inside the volume.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "VolumeBuilder.h"
#include "data/DCMDataStruct.h"
#include "mesh/Mesh.h"
#include "mesh/SurfaceOps.h"

namespace {

// A 3 x 3 grid of vertices in the plane z = 0.5, triangulated like the
// reformatting grid: cell (x, y) gives (00, 01, 11) and (00, 11, 10). The
// centre vertex (1, 1) is the only interior one.
class GridPatch : public ::testing::Test {
 protected:
  // The mesh keeps pointers into `points`, so a test moves a vertex by editing its array element,
  // and the array must outlive every use of the mesh. Vertex (x, y) sits at index y * 3 + x with
  // coordinates 0.3 + 0.1 * x and 0.3 + 0.1 * y, all at z = 0.5.
  void SetUp() override {
    mesh.setLog(&log);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        Point3D& p = points[y * 3 + x];
        p.x = 0.3f + 0.1f * x;
        p.y = 0.3f + 0.1f * y;
        p.z = 0.5f;
        // The requested id has to come back unchanged, since every later triangle names its
        // corners through id().
        ASSERT_EQ(mesh.addVertex(id(x, y), &p), id(x, y));
      }
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        // Both windings give a normal on -z: for cell (0, 0) the edges 00->01 = (0, 0.1, 0) and
        // 00->11 = (0.1, 0.1, 0) have the cross product (0, 0, -0.01).
        ASSERT_GT(mesh.addTriangle(-1, id(x, y), id(x, y + 1), id(x + 1, y + 1), nullptr), 0);
        ASSERT_GT(mesh.addTriangle(-1, id(x, y), id(x + 1, y + 1), id(x + 1, y), nullptr), 0);
      }
  }
  // Ids start at 1, so id(0, 0) = 1 and the centre id(1, 1) = 5, whose record is points[4].
  static long id(int x, int y) { return 1 + x + 3 * y; }
  Point3D& centre() { return points[4]; }

  Point3D points[9];
  Mesh mesh;
  std::ostringstream log;
};

TEST(NewellPlane, NormalFollowsTheOrderOfThePoints) {
  const float square[4][3] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
  const float line[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  struct Case {
    std::vector<const float*> points;
    float normal[3];
    float d;
  };
  // The square runs counter-clockwise seen from +z, so its normal is (0, 0, 1); d satisfies n . p
  // + d = 0 on z = 2, giving -2. Listing the points backwards flips both signs, and three
  // collinear points give a zero normal and a zero d.
  const Case cases[] = {
      {{square[0], square[1], square[2], square[3]}, {0, 0, 1}, -2.0f},
      {{square[3], square[2], square[1], square[0]}, {0, 0, -1}, 2.0f},
      {{line[0], line[1], line[2]}, {0, 0, 0}, 0.0f},
  };
  for (const auto& c : cases) {
    float u, v, w, d, centroid[3];
    newell_plane(static_cast<int>(c.points.size()), c.points.data(), &u, &v, &w, &d, centroid);
    EXPECT_FLOAT_EQ(u, c.normal[0]);
    EXPECT_FLOAT_EQ(v, c.normal[1]);
    EXPECT_FLOAT_EQ(w, c.normal[2]);
    EXPECT_FLOAT_EQ(d, c.d);
  }
  // The centroid is the mean of the four corners: (0.5, 0.5, 2).
  float u, v, w, d, centroid[3];
  const float* pts[4] = {square[0], square[1], square[2], square[3]};
  newell_plane(4, pts, &u, &v, &w, &d, centroid);
  EXPECT_FLOAT_EQ(centroid[0], 0.5f);
  EXPECT_FLOAT_EQ(centroid[1], 0.5f);
  EXPECT_FLOAT_EQ(centroid[2], 2.0f);
}

TEST_F(GridPatch, FlatPatchStaysPut) {
  // Every vertex already lies in its ring's plane, so nothing moves and no flag is set to mark a
  // pulled-back vertex.
  EXPECT_EQ(smoothMesh(mesh), 1);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(points[i].z, 0.5f);
    EXPECT_EQ(points[i].flag, 0);
  }
  EXPECT_FLOAT_EQ(centre().x, 0.4f);
  EXPECT_FLOAT_EQ(centre().y, 0.4f);
}

TEST_F(GridPatch, OnlyAVertexBehindItsRingIsPulledBack) {
  // The faces of this patch face -z; a vertex sticking out on +z lies on the
  // positive side of its ring's plane and returns to the ring's centroid.
  estimateNormal(mesh);
  // Each vertex takes the -z normal of its faces, as traced in SetUp.
  for (const auto& p : points) EXPECT_FLOAT_EQ(p.nz, -1.0f);
  struct Case {
    float offset;
    bool pulledBack;
  };
  // Each case resets the centre's x, z and flag, because the previous case may have moved it. The
  // normals come from the single estimateNormal call above, since smoothMesh does not recompute
  // them.
  for (const Case c : {Case{0.1f, true}, Case{-0.1f, false}}) {
    // x is put off the ring centroid (0.4) so that a pull-back has to show in the plane as well as
    // along z.
    centre().x = 0.42f;
    centre().z = 0.5f + c.offset;
    centre().flag = 0;
    smoothMesh(mesh);
    if (c.pulledBack) {
      EXPECT_FLOAT_EQ(centre().z, 0.5f);
      EXPECT_NEAR(centre().x, 0.4f, 1e-6);
      EXPECT_EQ(centre().flag, 1);
    } else {
      EXPECT_FLOAT_EQ(centre().z, 0.5f + c.offset);
      EXPECT_FLOAT_EQ(centre().x, 0.42f);
      EXPECT_EQ(centre().flag, 0);
    }
    for (int i = 0; i < 9; ++i) {
      if (i == 4) continue;
      EXPECT_FLOAT_EQ(points[i].z, 0.5f) << "border vertex " << i << " moved";
    }
  }
}

TEST(EstimateNormal, SingleAndDegenerateTriangles) {
  Mesh mesh;
  std::ostringstream log;
  mesh.setLog(&log);
  Point3D p[4];
  p[1].x = 1.0f;
  p[2].y = 1.0f;
  // p[3] = (2, 0, 0) is collinear with p[0] = (0, 0, 0) and p[1] = (1, 0, 0), so any triangle
  // through the three has a zero cross product.
  p[3].x = 2.0f;  // on the line through p[0] and p[1]
  for (int i = 0; i < 4; ++i) mesh.addVertex(i + 1, &p[i]);
  const long single = mesh.addTriangle(-1, 1, 2, 3, nullptr);
  ASSERT_GT(single, 0);
  // The cross product of (1, 0, 0) and (0, 1, 0) is (0, 0, 1), and every corner of the single
  // triangle gets it.
  estimateNormal(mesh);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(p[i].nx, 0.0f);
    EXPECT_FLOAT_EQ(p[i].ny, 0.0f);
    EXPECT_FLOAT_EQ(p[i].nz, 1.0f);
  }
  // The collinear triangle 2-1-4 adds nothing to its corners.
  ASSERT_GT(mesh.addTriangle(-1, 2, 1, 4, nullptr), 0);
  // The collinear face only adds zero, so p[0] and p[1] keep nz = 1, and p[3], a corner of that
  // face alone, keeps its zero normal.
  estimateNormal(mesh);
  EXPECT_FLOAT_EQ(p[0].nz, 1.0f);
  EXPECT_FLOAT_EQ(p[1].nz, 1.0f);
  EXPECT_FLOAT_EQ(p[3].nx, 0.0f);
  EXPECT_FLOAT_EQ(p[3].ny, 0.0f);
  EXPECT_FLOAT_EQ(p[3].nz, 0.0f);
  // Face geometry is gone after the call.
  std::vector<long> faces;
  mesh.getAllFaces(&faces);
  // No call to setFGeomPtr appears here, so any face geometry left is what estimateNormal set and
  // did not release.
  for (long f : faces) EXPECT_EQ(mesh.getFGeomPtr(f), nullptr);
  // A vertex without geometry is reported and skipped.
  mesh.setVGeomPtr(4, nullptr);
  // The log is cleared so that the comparison below sees only the message for vertex 4.
  log.str("");
  estimateNormal(mesh);
  EXPECT_EQ(log.str(), "No valid pointer to geometric data\n");
}

TEST(DisplaceVertices, StopsAtTheEdgeOfTheVolume) {
  // The cases treat the volume as covering [0, 1) on each axis with 10 voxels per axis, so a
  // coordinate c falls in voxel int(10 * c).
  const _DCMDataStruct volume = testdata::VolumeBuilder(10, 10, 10).extents().build();
  struct Case {
    float start[3];
    float normal[3];
    float s;
    bool moves;
  };
  // A vertex moves to start - s * normal; for example 0.5 - (-0.2) * 1 = 0.7. The upper edge 1.0
  // is outside, while 0 is inside.
  const Case cases[] = {
      {{0.50f, 0.5f, 0.5f}, {1, 0, 0}, -0.2f, true},   // to 0.7
      {{0.95f, 0.5f, 0.5f}, {1, 0, 0}, -0.1f, false},  // would reach 1.05
      {{0.90f, 0.5f, 0.5f}, {1, 0, 0}, -0.1f, false},  // would reach 1.0 exactly
      {{0.05f, 0.5f, 0.5f}, {1, 0, 0}, 0.1f, false},   // would go below 0
      {{0.5f, 0.05f, 0.5f}, {0, 1, 0}, 0.05f, true},   // reaches 0: inside
      {{0.5f, 0.5f, 0.95f}, {0, 0, -1}, 0.1f, false},  // along -n on z
      {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, 0.3f, true},     // no normal: stays, still inside
  };
  for (std::size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n) {
    const Case& c = cases[n];
    Mesh single;
    single.setLog(nullptr);
    Point3D p;
    p.x = c.start[0];
    p.y = c.start[1];
    p.z = c.start[2];
    p.nx = c.normal[0];
    p.ny = c.normal[1];
    p.nz = c.normal[2];
    // Flag starts at 7, so both outcomes prove the call writes the flag: 1 when the vertex moved,
    // 0 when it stayed.
    p.flag = 7;
    single.addVertex(1, &p);
    // The return value counts the vertices placed; a zero normal counts as well, because its
    // unchanged position is inside.
    EXPECT_EQ(displaceVertices(single, volume, c.s), c.moves ? 1 : 0) << n;
    const float expected[3] = {c.start[0] - c.s * c.normal[0], c.start[1] - c.s * c.normal[1],
                               c.start[2] - c.s * c.normal[2]};
    if (c.moves) {
      EXPECT_FLOAT_EQ(p.x, expected[0]) << n;
      EXPECT_FLOAT_EQ(p.y, expected[1]) << n;
      EXPECT_FLOAT_EQ(p.z, expected[2]) << n;
      // The voxel indices follow the new position; for example x = 0.7 gives i = 7.
      EXPECT_EQ(p.i, static_cast<int>(10 * expected[0])) << n;
      EXPECT_EQ(p.j, static_cast<int>(10 * expected[1])) << n;
      EXPECT_EQ(p.k, static_cast<int>(10 * expected[2])) << n;
      EXPECT_EQ(p.flag, 1) << n;
    } else {
      EXPECT_FLOAT_EQ(p.x, c.start[0]) << n;
      EXPECT_FLOAT_EQ(p.y, c.start[1]) << n;
      EXPECT_FLOAT_EQ(p.z, c.start[2]) << n;
      EXPECT_EQ(p.flag, 0) << n;
    }
  }
  // Together: the vertex at the edge stays while its neighbours move.
  Mesh mesh;
  mesh.setLog(nullptr);
  Point3D row[3];
  // With s = -0.05 each x grows by 0.05. The middle vertex would reach 1.03 and stays, so only two
  // vertices are counted.
  const float xs[3] = {0.5f, 0.98f, 0.6f};
  for (int n = 0; n < 3; ++n) {
    row[n].x = xs[n];
    row[n].y = row[n].z = 0.5f;
    row[n].nx = 1.0f;
    mesh.addVertex(-1, &row[n]);
  }
  EXPECT_EQ(displaceVertices(mesh, volume, -0.05f), 2);
  EXPECT_FLOAT_EQ(row[0].x, 0.55f);
  EXPECT_FLOAT_EQ(row[1].x, 0.98f);
  EXPECT_EQ(row[1].flag, 0);
  EXPECT_FLOAT_EQ(row[2].x, 0.65f);
  EXPECT_EQ(row[2].flag, 1);
}

}  // namespace
