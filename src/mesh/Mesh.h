// Half-edge boundary representation of a triangulated surface with borders.
//
// Vertices, faces (triangles) and boundary cycles are addressed by integer
// IDs. Every half-edge lies either in a face loop (three half-edges) or in a
// cycle loop (the outer border or a hole), so the half-edges leaving a vertex
// are always reached by the rotation h -> h->mate->next.
//
// IDs the caller does not choose (-1) come from per-kind counters, so they are
// unique for the life of the mesh. Vertex, face and edge records are owned by
// the mesh. Geometry pointers are opaque: vertex geometry is released by the
// mesh only when a vertex geometry deleter is installed; face geometry always
// stays the caller's.
//
// Diagnostic lines go to the log stream (standard output unless changed).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct HalfEdge;
struct Loop;
struct Edge;

constexpr uint32_t LOOP_FACE = 1;
constexpr uint32_t LOOP_CYCLE = 2;

struct Vertex {
  long ID = 0;
  void* geom = nullptr;
  HalfEdge* half = nullptr;  // one half-edge leaving the vertex; null while unused
};

struct HalfEdge {
  HalfEdge* next = nullptr;
  HalfEdge* previous = nullptr;
  HalfEdge* mate = nullptr;
  Vertex* origin = nullptr;
  Loop* loop = nullptr;
  Edge* edge = nullptr;
};

struct Edge {
  long ID = 0;
  void* geom = nullptr;
  HalfEdge* half = nullptr;  // the half-edge from the first vertex to the second
  HalfEdge pair[2];          // storage of both half-edges of the edge
};

struct Loop {
  long ID = 0;
  uint32_t type = LOOP_CYCLE;
  void* geom = nullptr;
  HalfEdge* half = nullptr;  // one half-edge of the loop; null for an empty cycle
};

class Mesh {
 public:
  using GeomDeleter = void (*)(void*);

  Mesh();
  virtual ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // Diagnostic stream; null silences the mesh.
  void setLog(std::ostream* log) { log_ = log; }
  std::ostream* log() const { return log_; }

  // With a deleter installed the mesh owns vertex geometry: it is released
  // when replaced through setVGeomPtr, by removeMesh and by the destructor.
  void setVertexGeomDeleter(GeomDeleter deleter) { vertexGeomDeleter_ = deleter; }

  // A new unused vertex; id -1 asks for a generated ID. Returns the ID, or -1
  // when a vertex with that ID exists.
  long addVertex(long id, void* geom);
  // Adds the triangle va -> vb -> vc. Returns the face ID, -1 when faceId is
  // taken, 0 when the triangle cannot be inserted (the mesh is then unchanged).
  long addTriangle(long faceId, long va, long vb, long vc, void* geom);
  // Releases every vertex, edge and face and returns to the state after
  // construction (the outer loop stays, empty).
  void removeMesh();

  void* getVGeomPtr(long id);
  int setVGeomPtr(long id, void* geom);
  void* getFGeomPtr(long id);
  int setFGeomPtr(long id, void* geom);

  HalfEdge* getHalfEdge(long a, long b) const;
  // 1 when a cycle passes through the vertex, 0 when not, -1 when the vertex
  // is unknown or unused.
  int isVOnBoundary(long id) const;
  // The output vectors are cleared first.
  void getFVertices(long faceId, std::vector<void*>* geoms) const;
  void getFVertices(long faceId, std::vector<long>* ids) const;
  void getVVertices(long id, std::vector<void*>* geoms) const;
  void getVVertices(long id, std::vector<long>* ids) const;
  void getVFaces(long id, std::vector<void*>* geoms) const;
  void getAllVertices(std::vector<long>* ids) const;
  void getAllFaces(std::vector<long>* ids) const;
  // Origins of the half-edges of a loop, following next from its half.
  void getLoopVertices(long loopId, std::vector<long>* ids) const;
  // IDs of all cycle loops that have half-edges, ascending.
  void getAllCycles(std::vector<long>* ids) const;

  int32_t getCycleCounter() const { return cycleCounter_; }
  const Loop* getOuterLoop() const { return outerLoop_; }
  const Vertex* getVertex(long id) const;
  const Loop* getLoop(long id) const;
  std::size_t vertexCount() const { return vertices_.size(); }
  std::size_t edgeCount() const { return edges_.size(); }
  std::size_t faceCount() const { return faceCount_; }

  // Checks the structural invariants; on failure describes the first one
  // broken in *why (when given).
  bool checkInvariants(std::string* why) const;

 protected:
  // Drops a loop from the mesh; does nothing for the outer loop (which is
  // emptied instead) or an unlisted loop.
  void remove_loop(Loop* loop);

 private:
  Vertex* findVertex(long id) const;
  Loop* findLoop(long id) const;
  long newVertexId();
  long newLoopId();
  HalfEdge* findHalfEdge(const Vertex* a, const Vertex* b) const;
  Loop* getOuterLoop(const Vertex* va, const Vertex* vb, const Vertex* vc) const;
  void cyclesThrough(const Vertex* v, std::vector<Loop*>* out) const;
  HalfEdge* findGap(const Vertex* v, const HalfEdge* in, const HalfEdge* out, const Loop* preferred) const;
  HalfEdge* newEdgePair(Vertex* a, Vertex* b);
  Loop* newLoop(long id, uint32_t type);
  void updateCycles(const std::vector<HalfEdge*>& seeds, std::vector<Loop*>& oldLoops, Loop* L, bool lWasEmpty);
  void releaseVertexGeom(Vertex* v);

  int32_t cycleCounter_ = 1;
  Loop* outerLoop_ = nullptr;
  std::map<long, std::unique_ptr<Loop>> loops_;  // all loops, the outer loop included
  std::map<long, std::unique_ptr<Vertex>> vertices_;
  std::map<long, std::unique_ptr<Edge>> edges_;
  std::size_t faceCount_ = 0;
  long nextVertexId_ = 1;
  long nextLoopId_ = 1;
  long nextEdgeId_ = 1;
  std::ostream* log_;
  GeomDeleter vertexGeomDeleter_ = nullptr;
};
