/*
 * Checks the half-edge mesh through its public queries and its own checkInvariants. It covers how
 * triangles join one another and merge or split border cycles, which triangles are refused and
 * with which log message, and that a refused triangle leaves the counts unchanged. It also checks
 * the geometry pointers and the deleter that releases vertex geometry, and how ids are generated.
 * A fixed-seed shuffle inserts a grid's triangles in many orders, and a fuzz loop adds random
 * triangles, checking the invariants after every insertion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/Mesh.h"

namespace {

// True when b is a rotation of a (same cyclic order).
bool sameCycle(const std::vector<long>& a, const std::vector<long>& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  // Tries every starting offset into `a`, so the check costs size squared; two empty cycles count
  // as equal.
  for (std::size_t shift = 0; shift < a.size(); ++shift) {
    bool equal = true;
    for (std::size_t i = 0; i < a.size() && equal; ++i) equal = a[(i + shift) % a.size()] == b[i];
    if (equal) return true;
  }
  return false;
}

// Used only to print cycles in failure messages; every id is followed by a space.
std::string cycleText(const std::vector<long>& ids) {
  std::string s;
  for (long id : ids) s += std::to_string(id) + " ";
  return s;
}

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override { mesh.setLog(&log); }
  void addVertices(long first, long last) {
    // Vertices here carry no geometry; the returned id must equal the requested one.
    for (long id = first; id <= last; ++id) ASSERT_EQ(mesh.addVertex(id, nullptr), id);
  }
  std::vector<long> outerCycle() {
    std::vector<long> ids;
    // The outer loop's id is read afresh each call, because the tests change the mesh between
    // calls.
    mesh.getLoopVertices(mesh.getOuterLoop()->ID, &ids);
    return ids;
  }
  void expectValid() {
    std::string why;
    EXPECT_TRUE(mesh.checkInvariants(&why)) << why;
  }
  Mesh mesh;
  std::ostringstream log;
};

TEST_F(MeshTest, FirstTriangleMakesAFaceAndTheReversedOuterCycle) {
  addVertices(1, 3);
  const long f = mesh.addTriangle(-1, 1, 2, 3, nullptr);
  EXPECT_GT(f, 0);
  std::vector<long> faces;
  mesh.getAllFaces(&faces);
  EXPECT_EQ(faces, std::vector<long>{f});
  std::vector<long> corners;
  mesh.getFVertices(f, &corners);
  EXPECT_EQ(corners, (std::vector<long>{1, 2, 3}));
  // The border runs opposite to the face: face 1-2-3 leaves the border cycle 1-3-2.
  EXPECT_TRUE(sameCycle(outerCycle(), {1, 3, 2})) << cycleText(outerCycle());
  EXPECT_EQ(mesh.getCycleCounter(), 1);
  expectValid();
}

TEST_F(MeshTest, NeighbourTriangleTakesOverTheBorderHalfEdge) {
  addVertices(1, 4);
  ASSERT_GT(mesh.addTriangle(-1, 1, 2, 3, nullptr), 0);
  const std::size_t edgesBefore = mesh.edgeCount();
  ASSERT_GT(mesh.addTriangle(-1, 2, 1, 4, nullptr), 0);
  // The first triangle already created the half-edge 2-1 as its border mate of 1-2, so the second
  // triangle only adds the pairs for 1-4 and 4-2.
  EXPECT_EQ(mesh.edgeCount(), edgesBefore + 2);  // 2-1 is reused
  EXPECT_TRUE(sameCycle(outerCycle(), {1, 3, 2, 4})) << cycleText(outerCycle());
  EXPECT_EQ(mesh.getCycleCounter(), 1);
  expectValid();
}

struct RejectCase {
  const char* name;
  std::vector<std::vector<long>> before;  // triangles added first
  std::vector<long> rejected;
  const char* message;
};

TEST_F(MeshTest, RejectedTrianglesSayWhyAndLeaveTheMeshAlone) {
  // Each case names a triangle and a piece of the log message its refusal must contain. In the
  // articulated case, 1-4-5 already touches 1-2-3 at vertex 1 alone, and a further triangle that
  // meets only at vertex 1 is refused.
  const RejectCase cases[] = {
      {"duplicate", {{1, 2, 3}}, {1, 2, 3}, "Halfedge (1,2) is already occupied.\n"},
      {"unknown vertex", {{1, 2, 3}}, {2, 1, 9}, "Add vertex 9before.\n"},
      {"unknown first vertex", {}, {9, 1, 2}, "Add vertex 9 before.\n"},
      {"articulated vertex", {{1, 2, 3}, {1, 4, 5}}, {1, 6, 7}, "It is not allowed articulated vertex 1.\n"},
      // Vertex 1 closed all around by a fan: no border left at it.
      {"interior vertex", {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}}, {1, 7, 6}, "1 is not a 2D-manifold vertex.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    std::ostringstream out;
    m.setLog(&out);
    // Seven vertices cover every id the cases use, except 9, which stays unknown on purpose.
    for (long id = 1; id <= 7; ++id) m.addVertex(id, nullptr);
    for (const auto& t : c.before) ASSERT_GT(m.addTriangle(-1, t[0], t[1], t[2], nullptr), 0);
    const std::size_t edges = m.edgeCount();
    const std::size_t faces = m.faceCount();
    // The log is cleared after the setup triangles, so find() sees only the refusal.
    out.str("");
    EXPECT_EQ(m.addTriangle(-1, c.rejected[0], c.rejected[1], c.rejected[2], nullptr), 0);
    EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    EXPECT_EQ(m.edgeCount(), edges);
    EXPECT_EQ(m.faceCount(), faces);
    std::string why;
    EXPECT_TRUE(m.checkInvariants(&why)) << why;
  }
}

TEST_F(MeshTest, TakenFaceIdAndRepeatedCornersAreRefused) {
  addVertices(1, 4);
  // An explicit face id is returned as given; reusing it returns -1, a triangle with a repeated
  // corner returns 0, and a taken vertex id also returns -1.
  EXPECT_EQ(mesh.addTriangle(50, 1, 2, 3, nullptr), 50);
  EXPECT_EQ(mesh.addTriangle(50, 2, 1, 4, nullptr), -1);
  EXPECT_EQ(mesh.addTriangle(-1, 2, 1, 2, nullptr), 0);
  EXPECT_EQ(mesh.addVertex(3, nullptr), -1);
  expectValid();
}

TEST_F(MeshTest, SeparateTrianglesGetTheirOwnCycleUntilJoined) {
  addVertices(1, 6);
  ASSERT_GT(mesh.addTriangle(-1, 1, 2, 3, nullptr), 0);
  // Two triangles sharing nothing form two components, each with its own border cycle.
  ASSERT_GT(mesh.addTriangle(-1, 4, 5, 6, nullptr), 0);
  EXPECT_EQ(mesh.getCycleCounter(), 2);
  std::vector<long> cycles;
  mesh.getAllCycles(&cycles);
  EXPECT_EQ(cycles.size(), 2u);
  expectValid();
  // Shares the edge 1-2 with the first triangle and vertex 4 with the second.
  ASSERT_GT(mesh.addTriangle(-1, 2, 1, 4, nullptr), 0);
  // The joining triangle shares the edge 1-2 with one triangle and vertex 4 with the other, so the
  // two border cycles merge into one, which becomes the outer loop.
  EXPECT_EQ(mesh.getCycleCounter(), 1);
  mesh.getAllCycles(&cycles);
  EXPECT_EQ(cycles, std::vector<long>{mesh.getOuterLoop()->ID});
  // Vertex 4 is a pinch point and appears twice in the merged border.
  EXPECT_TRUE(sameCycle(outerCycle(), {1, 3, 2, 4, 6, 5, 4})) << cycleText(outerCycle());
  expectValid();
}

// A ring of six triangles around the triangular hole 1-2-3. The fifth one
// pinches the border in two; the part through the mate of its first new edge
// (4-3, on the hole side) gets a new cycle, so the hole is not the outer loop.
TEST_F(MeshTest, ClosingATriangularHoleTurnsItsCycleIntoTheFace) {
  addVertices(1, 6);
  // After the fifth triangle 4-3-6 the border splits; the sixth, 3-4-1, leaves the hole cycle
  // 1-2-3 apart from the outer cycle 4-6-5.
  const long ring[6][3] = {{1, 4, 5}, {1, 5, 2}, {2, 5, 6}, {2, 6, 3}, {4, 3, 6}, {3, 4, 1}};
  for (const auto& t : ring) ASSERT_GT(mesh.addTriangle(-1, t[0], t[1], t[2], nullptr), 0);
  expectValid();
  std::vector<long> cycles;
  mesh.getAllCycles(&cycles);
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(mesh.getCycleCounter(), 2);
  // The half-edge 1-2 exists only on the hole side, so its loop is the hole cycle.
  const HalfEdge* holeEdge = mesh.getHalfEdge(1, 2);
  ASSERT_NE(holeEdge, nullptr);
  const long holeId = holeEdge->loop->ID;
  ASSERT_NE(holeEdge->loop, mesh.getOuterLoop());
  std::vector<long> hole;
  mesh.getLoopVertices(holeId, &hole);
  EXPECT_TRUE(sameCycle(hole, {1, 2, 3})) << cycleText(hole);

  const std::size_t edges = mesh.edgeCount();
  // The triangle fills the hole with half-edges that already exist. Its cycle stops existing under
  // its old id and comes back as the face loop under the requested id 700.
  EXPECT_EQ(mesh.addTriangle(700, 1, 2, 3, nullptr), 700);
  EXPECT_EQ(mesh.edgeCount(), edges);
  EXPECT_EQ(mesh.getLoop(holeId), nullptr);
  ASSERT_NE(mesh.getLoop(700), nullptr);
  EXPECT_EQ(mesh.getLoop(700)->type, LOOP_FACE);
  mesh.getAllCycles(&cycles);
  EXPECT_EQ(cycles, std::vector<long>{mesh.getOuterLoop()->ID});
  EXPECT_TRUE(sameCycle(outerCycle(), {4, 6, 5})) << cycleText(outerCycle());
  // Vertex 1 no longer touches any border, while vertex 4 is still on the outer cycle.
  EXPECT_EQ(mesh.isVOnBoundary(1), 0);
  EXPECT_EQ(mesh.isVOnBoundary(4), 1);
  expectValid();
}

TEST_F(MeshTest, NeighboursAndBoundaryFlagsOfAClosedFan) {
  // Vertex 1 in the middle of four triangles.
  addVertices(1, 6);
  // Four triangles close vertex 1 all the way round; each gets its own element of `geoms` as face
  // geometry, so getVFaces can count distinct pointers.
  const long fan[4][3] = {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 2}};
  std::vector<int> geoms(4);
  for (int i = 0; i < 4; ++i) ASSERT_GT(mesh.addTriangle(-1, fan[i][0], fan[i][1], fan[i][2], &geoms[i]), 0);
  std::vector<long> around;
  mesh.getVVertices(1, &around);
  EXPECT_EQ(around.size(), 4u);
  // Either direction around the vertex is accepted.
  EXPECT_TRUE(sameCycle(around, {2, 5, 4, 3}) || sameCycle(around, {2, 3, 4, 5})) << cycleText(around);
  std::vector<void*> faceGeoms;
  mesh.getVFaces(1, &faceGeoms);
  EXPECT_EQ(faceGeoms.size(), 4u);
  // Vertex 2 lies in exactly two fan faces, 1-2-3 and 1-5-2.
  mesh.getVFaces(2, &faceGeoms);
  EXPECT_EQ(faceGeoms.size(), 2u);

  struct FlagCase {
    long id;
    int expected;
  };
  // isVOnBoundary returns 0 for an inner vertex, 1 for a border vertex, and -1 both for vertex 6,
  // which is in no triangle, and for the unknown id 42.
  const FlagCase flags[] = {{1, 0}, {2, 1}, {5, 1}, {6, -1}, {42, -1}};
  for (const auto& c : flags) EXPECT_EQ(mesh.isVOnBoundary(c.id), c.expected) << c.id;
  expectValid();
}

TEST_F(MeshTest, GeometryPointersAndTheirMessages) {
  int a = 0, b = 0;
  const long v = mesh.addVertex(-1, &a);
  EXPECT_EQ(mesh.getVGeomPtr(v), &a);
  // setVGeomPtr returns 1 on success, while setFGeomPtr on an unknown loop returns 0 and logs a
  // message.
  EXPECT_EQ(mesh.setVGeomPtr(v, &b), 1);
  EXPECT_EQ(mesh.getVGeomPtr(v), &b);
  EXPECT_EQ(mesh.getVGeomPtr(12345), nullptr);
  EXPECT_EQ(mesh.setFGeomPtr(777, &a), 0);
  // The two messages come in call order, one for the unknown vertex read and one for the unknown
  // loop write.
  EXPECT_EQ(log.str(), "Vertex 12345 does not exist.\nLoop 777 does not exist.\n");
  log.str("");
  std::vector<long> ids;
  // The outer loop is a loop but not a face, so no vertices are returned and a message is logged.
  mesh.getFVertices(mesh.getOuterLoop()->ID, &ids);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(log.str(), std::to_string(mesh.getOuterLoop()->ID) + "is not a face.\n");
}

TEST_F(MeshTest, GeneratedIdsAreUniqueAndSkipTakenOnes) {
  EXPECT_EQ(mesh.addVertex(2, nullptr), 2);
  std::vector<long> generated;
  for (int i = 0; i < 5; ++i) generated.push_back(mesh.addVertex(-1, nullptr));
  std::vector<long> all;
  mesh.getAllVertices(&all);
  EXPECT_EQ(all.size(), 6u);
  // The five generated ids skip the taken id 2 and never use 0.
  EXPECT_TRUE(std::find(generated.begin(), generated.end(), 2) == generated.end());
  EXPECT_TRUE(std::find(generated.begin(), generated.end(), 0) == generated.end());

  // An id that differs from a taken one only above its low 32 bits is a
  // different id.
  if (sizeof(long) >= 8) {
    // On 64-bit longs, 2 + 2^32 must be stored as a separate vertex from 2.
    const long high = 2 + (1L << 32);
    EXPECT_EQ(mesh.addVertex(high, nullptr), high);
    mesh.getAllVertices(&all);
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(std::count(all.begin(), all.end(), 2L), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), high), 1);
  }
}

int g_released = 0;
// Deleter for vertex geometry: it counts each release and frees the int that the test allocated.
void countRelease(void* p) {
  ++g_released;
  delete static_cast<int*>(p);
}

TEST_F(MeshTest, RemoveMeshReleasesOwnedGeometryAndStartsOver) {
  g_released = 0;
  {
    Mesh m;
    m.setLog(nullptr);
    m.setVertexGeomDeleter(countRelease);
    for (int i = 0; i < 3; ++i) m.addVertex(-1, new int(i));
    const long extra = m.addVertex(-1, new int(9));
    // Replacing the pointer of `extra` releases the int(9) at once, so one release is counted
    // before any removal.
    m.setVGeomPtr(extra, new int(10));  // the replaced record is released
    EXPECT_EQ(g_released, 1);
    std::vector<long> ids;
    m.getAllVertices(&ids);
    ASSERT_GT(m.addTriangle(-1, ids[0], ids[1], ids[2], nullptr), 0);
    // Four vertices still own an int each, so removeMesh brings the count to 1 + 4 = 5. The outer
    // loop survives, emptied, with no half-edge.
    m.removeMesh();
    EXPECT_EQ(g_released, 5);
    EXPECT_EQ(m.vertexCount(), 0u);
    EXPECT_EQ(m.faceCount(), 0u);
    EXPECT_EQ(m.getOuterLoop()->half, nullptr);
    EXPECT_NE(m.getLoop(m.getOuterLoop()->ID), nullptr);
    // The emptied mesh takes a new surface.
    for (long id = 1; id <= 3; ++id) m.addVertex(id, new int(0));
    EXPECT_GT(m.addTriangle(-1, 1, 2, 3, nullptr), 0);
    std::string why;
    EXPECT_TRUE(m.checkInvariants(&why)) << why;
  }
  // The three int(0) records added after removeMesh are released when `m` is destroyed: 5 + 3 = 8.
  EXPECT_EQ(g_released, 8);  // the destructor released the last three
}

// Every triangle of a grid, inserted in random orders, must give one
// consistent surface whose only border is the grid's outline.
TEST(MeshGrid, AnyInsertionOrderBuildsTheSameSurface) {
  const int n = 6;  // vertices per side
  // Ids run row by row from 1, so (x, y) gets 1 + x + 6 * y, and the grid has 25 cells, making 50
  // triangles.
  auto id = [&](int x, int y) { return static_cast<long>(1 + x + n * y); };
  std::vector<std::vector<long>> triangles;
  for (int y = 0; y + 1 < n; ++y) {
    for (int x = 0; x + 1 < n; ++x) {
      triangles.push_back({id(x, y), id(x, y + 1), id(x + 1, y + 1)});
      triangles.push_back({id(x, y), id(x + 1, y + 1), id(x + 1, y)});
    }
  }
  // A fixed seed makes every run try the same 40 orders.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    Mesh m;
    m.setLog(nullptr);
    for (int i = 0; i < n * n; ++i) m.addVertex(i + 1, nullptr);
    std::vector<std::vector<long>> order = triangles;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::vector<long>> refused;
    // Triangles meeting the mesh only at corners may be refused until their
    // neighbours are in; retry them until no more go in.
    bool progress = true;
    // A pass that adds nothing ends the loop; any triangles still refused then fail the assertion
    // below.
    while (!order.empty() && progress) {
      progress = false;
      refused.clear();
      for (const auto& t : order) {
        if (m.addTriangle(-1, t[0], t[1], t[2], nullptr) > 0) {
          progress = true;
          std::string why;
          ASSERT_TRUE(m.checkInvariants(&why)) << "round " << round << ": " << why;
        } else {
          refused.push_back(t);
        }
      }
      order = refused;
    }
    ASSERT_TRUE(order.empty()) << "round " << round;
    EXPECT_EQ(m.faceCount(), triangles.size());
    std::vector<long> cycles;
    m.getAllCycles(&cycles);
    ASSERT_EQ(cycles.size(), 1u) << "round " << round;
    std::vector<long> border;
    m.getLoopVertices(cycles[0], &border);
    // The outline of a 6 x 6 grid visits 4 * (6 - 1) = 20 vertices, each once.
    EXPECT_EQ(border.size(), static_cast<std::size_t>(4 * (n - 1)));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
        EXPECT_EQ(m.isVOnBoundary(id(x, y)), edge ? 1 : 0) << x << "," << y;
      }
  }
}

}  // namespace

namespace {

// Random triangles over a few vertices: most are refused (taken edges,
// articulated or closed vertices); whatever goes in, the structure stays
// sound, and a refused triangle changes nothing.
TEST(MeshFuzz, RandomTrianglesKeepTheStructureSound) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    Mesh m;
    m.setLog(nullptr);
    // Between 5 and 10 vertices per round keeps the meshes small enough that many picks hit taken
    // edges, closed vertices or repeated corners.
    const int n = 5 + round % 6;
    for (int i = 1; i <= n; ++i) m.addVertex(i, nullptr);
    std::uniform_int_distribution<int> pick(1, n);
    for (int t = 0; t < 60; ++t) {
      const long a = pick(rng), b = pick(rng), c = pick(rng);
      const std::size_t edges = m.edgeCount();
      const std::size_t faces = m.faceCount();
      const long f = m.addTriangle(-1, a, b, c, nullptr);
      std::string why;
      ASSERT_TRUE(m.checkInvariants(&why))
          << "round " << round << " triangle " << a << "," << b << "," << c << ": " << why;
      // The face id is -1 here, so any refusal returns 0. A refusal must leave the edge and face
      // counts unchanged, while an accepted triangle adds exactly one face.
      if (f <= 0) {
        EXPECT_EQ(m.edgeCount(), edges);
        EXPECT_EQ(m.faceCount(), faces);
      } else {
        EXPECT_EQ(m.faceCount(), faces + 1);
      }
    }
  }
}

}  // namespace
