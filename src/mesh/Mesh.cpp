/*
 * Keeps a triangle mesh as a half-edge structure: vertices, edges that each own a pair of mated
 * half-edges, and loops that are either triangular faces or border cycles, all stored by id and
 * owned by the mesh. A border cycle loop created in the constructor serves as the default outer
 * loop and is never erased, only emptied. addTriangle checks a new triangle against existing
 * half-edges, then splices it in, taking over border half-edges and moving border stretches around
 * shared corners; updateCycles afterwards gives each affected border cycle one loop. Vertex
 * geometry is opaque and freed through the installed deleter, and checkInvariants walks every
 * loop, edge and vertex rotation to confirm the links.
 */
#include "mesh/Mesh.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

namespace {

// Every link goes through here so next and previous stay mutual.
void link(HalfEdge* from, HalfEdge* to) {
  from->next = to;
  to->previous = from;
}

// A half-edge on a border cycle has no face on its side, so it is where a new triangle can attach.
bool inCycle(const HalfEdge* h) { return h->loop != nullptr && h->loop->type == LOOP_CYCLE; }

template <typename T>
void pushUnique(std::vector<T>* list, T value) {
  if (std::find(list->begin(), list->end(), value) == list->end()) list->push_back(value);
}

}  // namespace

// The outer loop takes the first loop id and starts empty; log lines go to standard output until
// setLog changes it.
Mesh::Mesh() : log_(&std::cout) { outerLoop_ = newLoop(newLoopId(), LOOP_CYCLE); }

Mesh::~Mesh() {
  // Edges and loops are held by owning maps; only the opaque vertex geometry needs an explicit
  // release.
  for (auto& entry : vertices_) releaseVertexGeom(entry.second.get());
}

void Mesh::releaseVertexGeom(Vertex* v) {
  // Without a deleter the geometry pointer is only forgotten, not freed.
  if (vertexGeomDeleter_ != nullptr && v->geom != nullptr) vertexGeomDeleter_(v->geom);
  v->geom = nullptr;
}

Vertex* Mesh::findVertex(long id) const {
  auto it = vertices_.find(id);
  return it == vertices_.end() ? nullptr : it->second.get();
}

Loop* Mesh::findLoop(long id) const {
  auto it = loops_.find(id);
  return it == loops_.end() ? nullptr : it->second.get();
}

const Vertex* Mesh::getVertex(long id) const { return findVertex(id); }
const Loop* Mesh::getLoop(long id) const { return findLoop(id); }

long Mesh::newVertexId() {
  while (nextVertexId_ == -1 || vertices_.count(nextVertexId_) != 0) ++nextVertexId_;
  return nextVertexId_++;
}

long Mesh::newLoopId() {
  while (nextLoopId_ == -1 || loops_.count(nextLoopId_) != 0) ++nextLoopId_;
  return nextLoopId_++;
}

Loop* Mesh::newLoop(long id, uint32_t type) {
  auto loop = std::make_unique<Loop>();
  loop->ID = id;
  loop->type = type;
  Loop* raw = loop.get();
  loops_[id] = std::move(loop);
  return raw;
}

void Mesh::remove_loop(Loop* loop) {
  if (loop == nullptr) return;
  // The outer loop object is kept so that outerLoop_ stays valid; it only loses its half-edge.
  if (loop == outerLoop_) {
    outerLoop_->half = nullptr;
    return;
  }
  auto it = loops_.find(loop->ID);
  // Refuses an id that now maps to a different loop, so a renamed or stale loop pointer cannot
  // erase another entry.
  if (it == loops_.end() || it->second.get() != loop) return;
  if (loop->type == LOOP_FACE) --faceCount_;
  loops_.erase(it);
}

HalfEdge* Mesh::newEdgePair(Vertex* a, Vertex* b) {
  auto edge = std::make_unique<Edge>();
  while (edges_.count(nextEdgeId_) != 0) ++nextEdgeId_;
  edge->ID = nextEdgeId_++;
  HalfEdge* ab = &edge->pair[0];
  HalfEdge* ba = &edge->pair[1];
  ab->origin = a;
  ba->origin = b;
  ab->mate = ba;
  ba->mate = ab;
  ab->edge = ba->edge = edge.get();
  // The two half-edges first form a two-element cycle so next and previous are never null before
  // the pair is spliced into the mesh.
  link(ab, ba);
  link(ba, ab);
  // The loop of a new pair is decided once the triangle is spliced in.
  ab->loop = ba->loop = nullptr;
  // The edge refers to the a-to-b half-edge, which is also what is returned.
  edge->half = ab;
  edges_[edge->ID] = std::move(edge);
  return ab;
}

long Mesh::addVertex(long id, void* geom) {
  if (id == -1) {
    id = newVertexId();
  } else if (vertices_.count(id) != 0) {
    // An explicit id already in use is refused with -1; a new vertex has no half-edge until a
    // triangle uses it.
    return -1;
  }
  auto v = std::make_unique<Vertex>();
  v->ID = id;
  v->geom = geom;
  vertices_[id] = std::move(v);
  return id;
}

void Mesh::removeMesh() {
  for (auto& entry : vertices_) releaseVertexGeom(entry.second.get());
  vertices_.clear();
  edges_.clear();
  for (auto it = loops_.begin(); it != loops_.end();) {
    if (it->second.get() == outerLoop_) {
      ++it;
    } else {
      it = loops_.erase(it);
    }
  }
  // The kept outer loop is reset to empty, matching a freshly constructed mesh.
  outerLoop_->half = nullptr;
  outerLoop_->geom = nullptr;
  cycleCounter_ = 1;
  faceCount_ = 0;
}

// ---------------------------------------------------------------- queries --

HalfEdge* Mesh::findHalfEdge(const Vertex* a, const Vertex* b) const {
  // A vertex not yet used by any triangle has no rotation to search.
  if (a == nullptr || b == nullptr || a->half == nullptr) return nullptr;
  HalfEdge* h = a->half;
  do {
    if (h->mate->origin == b) return h;
    // The mate of an outgoing half-edge enters a, and its next leaves a again, so this walk visits
    // every outgoing half-edge of a in rotation order.
    h = h->mate->next;
  } while (h != a->half);
  return nullptr;
}

HalfEdge* Mesh::getHalfEdge(long a, long b) const { return findHalfEdge(findVertex(a), findVertex(b)); }

int Mesh::isVOnBoundary(long id) const {
  const Vertex* v = findVertex(id);
  // -1 for an unknown vertex or one no triangle uses; otherwise 1 when any outgoing half-edge lies
  // on a border cycle.
  if (v == nullptr || v->half == nullptr) return -1;
  const HalfEdge* h = v->half;
  do {
    if (inCycle(h)) return 1;
    h = h->mate->next;
  } while (h != v->half);
  return 0;
}

void Mesh::getFVertices(long faceId, std::vector<void*>* geoms) const {
  geoms->clear();
  const Loop* f = findLoop(faceId);
  if (f == nullptr) return;
  if (f->type != LOOP_FACE) {
    if (log_ != nullptr) *log_ << faceId << "is not a face." << std::endl;
    return;
  }
  // Walks next around the face, so corners come out in the face's loop order.
  const HalfEdge* h = f->half;
  do {
    geoms->push_back(h->origin->geom);
    h = h->next;
  } while (h != f->half);
}

void Mesh::getFVertices(long faceId, std::vector<long>* ids) const {
  ids->clear();
  const Loop* f = findLoop(faceId);
  if (f == nullptr) return;
  if (f->type != LOOP_FACE) {
    if (log_ != nullptr) *log_ << faceId << "is not a face." << std::endl;
    return;
  }
  const HalfEdge* h = f->half;
  do {
    ids->push_back(h->origin->ID);
    h = h->next;
  } while (h != f->half);
}

void Mesh::getVVertices(long id, std::vector<void*>* geoms) const {
  geoms->clear();
  const Vertex* v = findVertex(id);
  if (v == nullptr || v->half == nullptr) return;
  const HalfEdge* h = v->half;
  do {
    geoms->push_back(h->mate->origin->geom);
    h = h->mate->next;
  } while (h != v->half);
}

void Mesh::getVVertices(long id, std::vector<long>* ids) const {
  ids->clear();
  const Vertex* v = findVertex(id);
  if (v == nullptr || v->half == nullptr) return;
  const HalfEdge* h = v->half;
  do {
    ids->push_back(h->mate->origin->ID);
    h = h->mate->next;
  } while (h != v->half);
}

void Mesh::getVFaces(long id, std::vector<void*>* geoms) const {
  geoms->clear();
  const Vertex* v = findVertex(id);
  if (v == nullptr || v->half == nullptr) return;
  const HalfEdge* h = v->half;
  do {
    // Border cycles are skipped, so only faces around the vertex contribute geometry, including
    // null geometry of faces that have none.
    if (h->loop->type == LOOP_FACE) geoms->push_back(h->loop->geom);
    h = h->mate->next;
  } while (h != v->half);
}

void Mesh::getAllVertices(std::vector<long>* ids) const {
  ids->clear();
  ids->reserve(vertices_.size());
  for (const auto& entry : vertices_) ids->push_back(entry.first);
}

void Mesh::getAllFaces(std::vector<long>* ids) const {
  ids->clear();
  ids->reserve(faceCount_);
  for (const auto& entry : loops_)
    if (entry.second->type == LOOP_FACE) ids->push_back(entry.first);
}

void Mesh::getAllCycles(std::vector<long>* ids) const {
  ids->clear();
  for (const auto& entry : loops_)
    if (entry.second->type == LOOP_CYCLE && entry.second->half != nullptr) ids->push_back(entry.first);
}

void Mesh::getLoopVertices(long loopId, std::vector<long>* ids) const {
  ids->clear();
  const Loop* l = findLoop(loopId);
  if (l == nullptr || l->half == nullptr) return;
  const HalfEdge* h = l->half;
  do {
    ids->push_back(h->origin->ID);
    h = h->next;
  } while (h != l->half);
}

// ------------------------------------------------------- geometry pointers --

void* Mesh::getVGeomPtr(long id) {
  Vertex* v = findVertex(id);
  if (v == nullptr) {
    if (log_ != nullptr) *log_ << "Vertex " << id << " does not exist." << std::endl;
    return nullptr;
  }
  return v->geom;
}

int Mesh::setVGeomPtr(long id, void* geom) {
  Vertex* v = findVertex(id);
  if (v == nullptr) {
    if (log_ != nullptr) *log_ << "Vertex " << id << " does not exist." << std::endl;
    return 0;
  }
  // Replacing geometry frees the old object through the deleter; passing the same pointer again
  // leaves it alive.
  if (v->geom != geom) releaseVertexGeom(v);
  v->geom = geom;
  return 1;
}

void* Mesh::getFGeomPtr(long id) {
  Loop* l = findLoop(id);
  if (l == nullptr) {
    if (log_ != nullptr) *log_ << "Loop " << id << " does not exist." << std::endl;
    return nullptr;
  }
  return l->geom;
}

int Mesh::setFGeomPtr(long id, void* geom) {
  Loop* l = findLoop(id);
  if (l == nullptr) {
    if (log_ != nullptr) *log_ << "Loop " << id << " does not exist." << std::endl;
    return 0;
  }
  // Face geometry is only stored; the mesh never frees it.
  l->geom = geom;
  return 1;
}

// ------------------------------------------------------------- insertion --

void Mesh::cyclesThrough(const Vertex* v, std::vector<Loop*>* out) const {
  out->clear();
  if (v == nullptr || v->half == nullptr) return;
  const HalfEdge* h = v->half;
  do {
    // A border cycle can pass a vertex more than once, so each loop is kept once.
    if (inCycle(h)) pushUnique(out, h->loop);
    h = h->mate->next;
  } while (h != v->half);
}

// Picks the border loop a new triangle joins: the cycle of an existing corner half-edge, a loop
// shared by all three vertices, or any loop through one of them; null when no vertex touches a
// border.
Loop* Mesh::getOuterLoop(const Vertex* va, const Vertex* vb, const Vertex* vc) const {
  const HalfEdge* ab = findHalfEdge(va, vb);
  const HalfEdge* bc = findHalfEdge(vb, vc);
  const HalfEdge* ca = findHalfEdge(vc, va);
  if (ab != nullptr && inCycle(ab)) {
    Loop* q = ab->loop;
    // The loop of ab is accepted only when bc and ca also exist on it; otherwise the search falls
    // through to the vertex lists.
    if (bc != nullptr && ca != nullptr && bc->loop == q && ca->loop == q) return q;
  } else if (bc != nullptr && inCycle(bc)) {
    return bc->loop;
  } else if (ca != nullptr && inCycle(ca)) {
    return ca->loop;
  }
  std::vector<Loop*> at[3];
  cyclesThrough(va, &at[0]);
  cyclesThrough(vb, &at[1]);
  cyclesThrough(vc, &at[2]);
  Loop* common = nullptr;
  for (Loop* l : at[0]) {
    if (std::find(at[1].begin(), at[1].end(), l) != at[1].end() &&
        std::find(at[2].begin(), at[2].end(), l) != at[2].end())
      common = l;
  }
  if (common != nullptr) return common;
  // With no loop common to all three, the first loop of the first vertex that touches any border
  // is used.
  for (const auto& list : at)
    if (!list.empty()) return list.front();
  return nullptr;
}

// The border half-edge entering `v` after which a triangle corner can be
// placed. With in/out given (both already border half-edges of the corner),
// only the places outside the stretch from in->next to out->previous count:
// that stretch is moved there. Returns null (and says why) when there is no
// place or no unique one.
HalfEdge* Mesh::findGap(const Vertex* v, const HalfEdge* in, const HalfEdge* out, const Loop* preferred) const {
  std::vector<HalfEdge*> gaps;
  if (out == nullptr) {
    HalfEdge* h = v->half;
    do {
      // Each border half-edge entering v is a place between two border half-edges where a new
      // corner fits.
      if (inCycle(h->mate)) gaps.push_back(h->mate);
      h = h->mate->next;
    } while (h != v->half);
  } else {
    HalfEdge* h = const_cast<HalfEdge*>(out);
    std::size_t guard = 0;
    for (;;) {
      HalfEdge* m = h->mate;
      // Walks the rotation from out towards in only, so the stretch about to move is not offered
      // as its own destination.
      if (m == in) break;
      if (inCycle(m)) gaps.push_back(m);
      h = m->next;
      // The guard bounds the walk by the edge count in case the rotation does not close.
      if (h == out || ++guard > edges_.size()) break;
    }
  }
  if (gaps.size() == 1) return gaps.front();
  if (gaps.size() > 1) {
    HalfEdge* inPreferred = nullptr;
    int count = 0;
    for (HalfEdge* g : gaps) {
      // Several places are told apart only by the preferred loop; a tie or no match refuses the
      // vertex.
      if (g->loop == preferred) {
        inPreferred = g;
        ++count;
      }
    }
    if (count == 1) return inPreferred;
    if (log_ != nullptr) *log_ << "It is not allowed articulated vertex " << v->ID << "." << std::endl;
    return nullptr;
  }
  if (log_ != nullptr) *log_ << v->ID << " is not a 2D-manifold vertex." << std::endl;
  return nullptr;
}

long Mesh::addTriangle(long faceId, long a, long b, long c, void* geom) {
  // An explicit face id already in use returns -1; refusals for topology return 0; success returns
  // the face id.
  if (faceId != -1 && loops_.count(faceId) != 0) return -1;
  if (a == b || b == c || c == a) return 0;

  const long ids[3] = {a, b, c};
  Vertex* v[3] = {findVertex(a), findVertex(b), findVertex(c)};
  Loop* L = getOuterLoop(v[0], v[1], v[2]);
  if (L == nullptr) L = outerLoop_;

  // The three half-edges: existing border half-edges are taken over, the
  // others are created below (nothing changes before every check passed).
  HalfEdge* h[3] = {nullptr, nullptr, nullptr};
  bool isNew[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    if (log_ != nullptr) *log_ << std::endl;
    HalfEdge* e = findHalfEdge(v[i], v[j]);
    if (e != nullptr) {
      // A half-edge already bounding a face means that side of the edge is taken, as would happen
      // with a triangle of the wrong winding next to a neighbour.
      if (e->loop->type == LOOP_FACE) {
        if (log_ != nullptr) *log_ << "Halfedge (" << ids[i] << "," << ids[j] << ") is already occupied." << std::endl;
        return 0;
      }
      h[i] = e;
      continue;
    }
    if (log_ != nullptr) {
      if (v[i] == nullptr) *log_ << "Add vertex " << ids[i] << " before." << std::endl;
      if (v[j] == nullptr) *log_ << "Add vertex " << ids[j] << "before." << std::endl;
    }
    // Every check runs before anything is changed, so a refused triangle leaves the mesh as it
    // was.
    if (v[i] == nullptr || v[j] == nullptr) return 0;
    isNew[i] = true;
  }

  // A triangular hole (other than the outer border) becomes the face.
  if (!isNew[0] && !isNew[1] && !isNew[2] && h[0]->next == h[1] && h[1]->next == h[2] && h[2]->next == h[0] &&
      h[0]->loop != outerLoop_) {
    Loop* q = h[0]->loop;
    // An explicit face id re-keys the existing loop object, keeping every half-edge's pointer to
    // it valid.
    if (faceId != -1) {
      auto it = loops_.find(q->ID);
      std::unique_ptr<Loop> keep = std::move(it->second);
      loops_.erase(it);
      keep->ID = faceId;
      loops_[faceId] = std::move(keep);
    }
    q->type = LOOP_FACE;
    q->geom = geom;
    q->half = h[0];
    ++faceCount_;
    return q->ID;
  }

  // Corner i lies at v[i], between the incoming h[i-1] and the outgoing h[i].
  HalfEdge* gap[3] = {nullptr, nullptr, nullptr};
  bool relink[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    const int p = (i + 2) % 3;
    // Two existing half-edges at a corner that do not follow each other have a border stretch
    // between them, which must move to another place around the vertex.
    if (!isNew[p] && !isNew[i]) {
      if (h[p]->next == h[i]) continue;
      gap[i] = findGap(v[i], h[p], h[i], L);
      if (gap[i] == nullptr) return 0;
      relink[i] = true;
    } else if (isNew[p] && isNew[i] && v[i]->half != nullptr) {
      gap[i] = findGap(v[i], nullptr, nullptr, L);
      if (gap[i] == nullptr) return 0;
    }
  }

  // From here on the triangle goes in.
  const bool lWasEmpty = L->half == nullptr;
  std::vector<HalfEdge*> seeds;
  seeds.reserve(16);
  std::vector<Loop*> oldLoops;
  oldLoops.reserve(8);
  for (int i = 0; i < 3; ++i)
    if (!isNew[i]) pushUnique(&oldLoops, h[i]->loop);

  // Border stretches that sit between two taken-over half-edges move to
  // another place around their vertex.
  for (int i = 0; i < 3; ++i) {
    if (!relink[i]) continue;
    const int p = (i + 2) % 3;
    HalfEdge* patchStart = h[p]->next;
    HalfEdge* patchEnd = h[i]->previous;
    HalfEdge* boundaryPrev = gap[i];
    HalfEdge* boundaryNext = boundaryPrev->next;
    for (HalfEdge* s : {patchStart, patchEnd, boundaryPrev, boundaryNext}) {
      seeds.push_back(s);
      pushUnique(&oldLoops, s->loop);
    }
    // The stretch is spliced in after its new place, and the two taken-over half-edges are joined
    // directly.
    link(boundaryPrev, patchStart);
    link(patchEnd, boundaryNext);
    link(h[p], h[i]);
  }

  // New edges; their mates lead the seeds, in triangle order.
  {
    HalfEdge* mates[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      if (!isNew[i]) continue;
      h[i] = newEdgePair(v[i], v[(i + 1) % 3]);
      mates[n++] = h[i]->mate;
    }
    // The new mates go to the front of the seeds, so updateCycles walks their cycles first.
    seeds.insert(seeds.begin(), mates, mates + n);
  }

  // Links are collected first and applied together, because each corner reads next and previous
  // values that earlier links would change; at most three per corner.
  std::pair<HalfEdge*, HalfEdge*> pending[9];
  int pendingCount = 0;
  auto cache = [&](HalfEdge* from, HalfEdge* to) { pending[pendingCount++] = {from, to}; };
  for (int i = 0; i < 3; ++i) {
    const int p = (i + 2) % 3;
    HalfEdge* innerPrev = h[p];
    HalfEdge* innerNext = h[i];
    HalfEdge* outerPrev = innerNext->mate;  // enters v[i]
    HalfEdge* outerNext = innerPrev->mate;  // leaves v[i]
    if (isNew[p] && !isNew[i]) {
      HalfEdge* boundaryPrev = innerNext->previous;
      // The border half-edge that entered the corner before the taken-over h[i] now continues into
      // the mate of the new h[p].
      cache(boundaryPrev, outerNext);
      seeds.push_back(boundaryPrev);
      pushUnique(&oldLoops, boundaryPrev->loop);
    } else if (!isNew[p] && isNew[i]) {
      HalfEdge* boundaryNext = innerPrev->next;
      cache(outerPrev, boundaryNext);
      seeds.push_back(boundaryNext);
      pushUnique(&oldLoops, boundaryNext->loop);
    } else if (isNew[p] && isNew[i]) {
      if (gap[i] == nullptr) {
        cache(outerPrev, outerNext);
      } else {
        HalfEdge* boundaryPrev = gap[i];
        HalfEdge* boundaryNext = boundaryPrev->next;
        cache(boundaryPrev, outerNext);
        cache(outerPrev, boundaryNext);
        seeds.push_back(boundaryPrev);
        seeds.push_back(boundaryNext);
        pushUnique(&oldLoops, boundaryPrev->loop);
      }
    }
    cache(innerPrev, innerNext);
    // A vertex used for the first time gets the triangle's outgoing half-edge as its entry point.
    if (v[i]->half == nullptr) v[i]->half = innerNext;
  }

  Loop* face = newLoop(faceId != -1 ? faceId : newLoopId(), LOOP_FACE);
  face->geom = geom;
  face->half = h[0];
  ++faceCount_;
  for (int i = 0; i < pendingCount; ++i) link(pending[i].first, pending[i].second);
  // Inner half-edges join the face only after linking, so updateCycles skips them as face
  // half-edges.
  for (HalfEdge* e : h) e->loop = face;

  // Seeds on new pairs had no loop, and the face is no border cycle, so neither belongs among the
  // old loops.
  oldLoops.erase(std::remove(oldLoops.begin(), oldLoops.end(), nullptr), oldLoops.end());
  oldLoops.erase(std::remove(oldLoops.begin(), oldLoops.end(), face), oldLoops.end());
  updateCycles(seeds, oldLoops, L, lWasEmpty);
  return face->ID;
}

// After a splice the border half-edges near the new triangle may form other
// next-cycles than before: give every such cycle one loop, keeping old loops
// where they continue (the outer loop first), and count splits and merges.
void Mesh::updateCycles(const std::vector<HalfEdge*>& seeds, std::vector<Loop*>& oldLoops, Loop* L, bool lWasEmpty) {
  struct Cycle {
    HalfEdge* start;
    std::vector<Loop*> candidates;  // old loops of its half-edges
    bool onlyNew;                   // made of the new triangle's mates alone
    Loop* keeper;
  };
  std::vector<Cycle> cycles;
  cycles.reserve(seeds.size());
  // Half-edges of a walked cycle are parked on a marker loop so that each
  // cycle is walked once; their old loops are noted before.
  std::vector<Loop> markers(seeds.size());
  for (HalfEdge* seed : seeds) {
    // Seeds that ended up inside the new face are no border cycle.
    if (seed->loop != nullptr && seed->loop->type == LOOP_FACE) continue;
    bool walked = false;
    for (const Loop& m : markers)
      if (seed->loop == &m) walked = true;
    if (walked) continue;
    // Markers are as many as seeds and at most one cycle is walked per seed, so the index stays in
    // range.
    Loop* marker = &markers[cycles.size()];
    Cycle c{seed, {}, true, nullptr};
    HalfEdge* e = seed;
    do {
      if (e->loop != nullptr) {
        pushUnique(&c.candidates, e->loop);
        c.onlyNew = false;
      }
      e->loop = marker;
      e = e->next;
    } while (e != seed);
    cycles.push_back(std::move(c));
  }

  // A loop split over several cycles stays with the last of them.
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    for (std::size_t j = i + 1; j < cycles.size(); ++j) {
      auto& ci = cycles[i].candidates;
      for (Loop* l : cycles[j].candidates) ci.erase(std::remove(ci.begin(), ci.end(), l), ci.end());
    }
  }

  bool lUsed = false;
  for (Cycle& c : cycles) {
    // A cycle with no old loop gets the previously empty L when it consists only of new mates; any
    // other gets a fresh loop and raises the cycle count.
    if (c.candidates.empty()) {
      if (c.onlyNew && lWasEmpty && !lUsed) {
        c.keeper = L;
        lUsed = true;
      } else {
        c.keeper = newLoop(newLoopId(), LOOP_CYCLE);
        ++cycleCounter_;
      }
    } else {
      auto outer = std::find(c.candidates.begin(), c.candidates.end(), outerLoop_);
      // The outer loop wins when present; merging k old loops into one cycle lowers the count by k
      // - 1.
      c.keeper = outer != c.candidates.end() ? outerLoop_ : c.candidates.front();
      cycleCounter_ -= static_cast<int32_t>(c.candidates.size()) - 1;
    }
    HalfEdge* e = c.start;
    // Every half-edge parked on a local marker is given its keeper here, so none points at the
    // markers after return.
    do {
      e->loop = c.keeper;
      e = e->next;
    } while (e != c.start);
    c.keeper->half = c.start;
  }

  // An empty L that no cycle took is dropped too; remove_loop only empties it when it is the outer
  // loop.
  if (lWasEmpty) pushUnique(&oldLoops, L);
  for (Loop* old : oldLoops) {
    bool kept = false;
    for (const Cycle& c : cycles)
      if (c.keeper == old) kept = true;
    if (!kept) remove_loop(old);
  }
}

// ------------------------------------------------------------- invariants --

bool Mesh::checkInvariants(std::string* why) const {
  std::ostringstream err;
  auto fail = [&](const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  std::size_t halfEdgesInLoops = 0;
  std::size_t faces = 0;
  for (const auto& entry : loops_) {
    const Loop* l = entry.second.get();
    if (l->ID != entry.first) return fail("loop listed under a wrong key");
    if (l->type == LOOP_FACE) ++faces;
    if (l->half == nullptr) {
      // Only the outer loop may be empty; an empty face or another empty cycle is an error.
      if (l->type == LOOP_FACE || l != outerLoop_) return fail("loop " + std::to_string(l->ID) + " has no half-edge");
      continue;
    }
    std::size_t n = 0;
    const HalfEdge* h = l->half;
    do {
      if (h->loop != l) return fail("half-edge of loop " + std::to_string(l->ID) + " names another loop");
      if (h->next->previous != h || h->previous->next != h) return fail("next/previous mismatch");
      if (h->next->origin != h->mate->origin) return fail("destination differs from next origin");
      h = h->next;
      // No loop can be longer than all half-edges together, which stops the walk on a broken next
      // chain.
      if (++n > 2 * edges_.size()) return fail("loop does not close");
    } while (h != l->half);
    if (l->type == LOOP_FACE && n != 3) return fail("face " + std::to_string(l->ID) + " is not a triangle");
    halfEdgesInLoops += n;
  }
  if (faces != faceCount_) return fail("face count out of step");
  // With every loop checked, the half-edge totals match only when each half-edge lies in one
  // listed loop.
  if (halfEdgesInLoops != 2 * edges_.size()) return fail("some half-edges are in no listed loop");
  for (const auto& entry : edges_) {
    const Edge* e = entry.second.get();
    for (const HalfEdge& h : e->pair) {
      if (h.edge != e || h.mate->mate != &h || h.mate->edge != e) return fail("edge pair broken");
      if (h.loop == nullptr) return fail("half-edge without loop");
    }
    // An edge with border cycles on both sides belongs to no triangle.
    if (e->pair[0].loop->type == LOOP_CYCLE && e->pair[1].loop->type == LOOP_CYCLE) return fail("edge with no face");
  }
  if (outerLoop_->half != nullptr && outerLoop_->half->loop->type != LOOP_CYCLE)
    return fail("outer loop half lies in a face");
  std::map<const Vertex*, std::size_t> outgoing;
  for (const auto& entry : edges_)
    for (const HalfEdge& h : entry.second->pair) ++outgoing[h.origin];
  for (const auto& entry : vertices_) {
    const Vertex* v = entry.second.get();
    if (v->half == nullptr) {
      if (outgoing.count(v) != 0) return fail("unused vertex with half-edges");
      continue;
    }
    if (v->half->origin != v) return fail("vertex half does not leave the vertex");
    std::size_t n = 0;
    const HalfEdge* h = v->half;
    do {
      ++n;
      h = h->mate->next;
      // Stops once more half-edges than the vertex owns were visited, so a broken rotation cannot
      // loop forever.
      if (n > outgoing[v]) break;
    } while (h != v->half);
    if (n != outgoing[v]) return fail("rotation around vertex " + std::to_string(v->ID) + " misses half-edges");
  }
  return true;
}
