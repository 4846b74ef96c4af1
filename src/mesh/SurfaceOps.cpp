/*
 * Runs geometric passes over a mesh whose vertex geometry is Point3D: a Newell plane fit used by
 * one-sided smoothing, face-to-vertex normal estimation, and displacement of vertices along those
 * normals into a voxel volume. All of them read and write vertex data through the Mesh accessors.
 * estimateNormal borrows the face geometry slots to hand per-face normals to getVFaces and clears
 * them again before it returns. displaceVertices moves along the nx, ny and nz that estimateNormal
 * writes.
 */
#include "mesh/SurfaceOps.h"

#include <cmath>
#include <cstddef>
#include <ostream>
#include <vector>

#include "data/DCMDataStruct.h"
#include "mesh/Mesh.h"

namespace {

// Used both as the smallest length normalise will divide by and as the margin a vertex must clear
// above the plane in smoothMesh.
constexpr float kTolerance = 1e-20f;

struct FaceNormal {
  float n[3];
};

// Scales to unit length; a vector no longer than kTolerance becomes zero, so degenerate input
// gives a zero normal instead of dividing by a tiny number.
void normalise(float* n) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > kTolerance) {
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  } else {
    n[0] = n[1] = n[2] = 0.0f;
  }
}

}  // namespace

void newell_plane(int n, const float* const* points, float* u, float* v, float* w, float* d, float* centroid) {
  *u = *v = *w = 0.0f;
  centroid[0] = centroid[1] = centroid[2] = 0.0f;
  // An empty polygon gives the zero plane and a zero centroid without dividing by n.
  if (n <= 0) {
    *d = 0.0f;
    return;
  }
  // Each edge p -> q adds its projected-area terms, and the index wraps so the last point closes
  // back to the first. For example, the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to u = v =
  // 0 and w = 2, so the normal is (0,0,1), the centroid is (0.5,0.5,0) and d = 0.
  for (int i = 0; i < n; ++i) {
    const float* p = points[i];
    const float* q = points[(i + 1) % n];
    *u += (p[1] - q[1]) * (p[2] + q[2]);
    *v += (p[2] - q[2]) * (p[0] + q[0]);
    *w += (p[0] - q[0]) * (p[1] + q[1]);
    centroid[0] += p[0];
    centroid[1] += p[1];
    centroid[2] += p[2];
  }
  float normal[3] = {*u, *v, *w};
  normalise(normal);
  *u = normal[0];
  *v = normal[1];
  *w = normal[2];
  // d is chosen so that the centroid lies on the plane.
  for (int k = 0; k < 3; ++k) centroid[k] /= static_cast<float>(n);
  *d = -(*u * centroid[0] + *v * centroid[1] + *w * centroid[2]);
}

int smoothMesh(Mesh& mesh) {
  std::vector<long> vertices;
  mesh.getAllVertices(&vertices);
  std::vector<void*> ring;
  std::vector<const float*> points;
  // The count runs over all passes together: once more than 49 vertices were
  // processed no further pass starts.
  std::size_t processed = 0;
  int passes = 0;
  bool moved = true;
  while (moved && processed <= 49) {
    moved = false;
    ++passes;
    for (long id : vertices) {
      // Any nonzero result skips the vertex: 1 for border vertices and -1 for unknown or unused
      // ones.
      if (mesh.isVOnBoundary(id) != 0) continue;
      auto* p = static_cast<Point3D*>(mesh.getVGeomPtr(id));
      if (p == nullptr) continue;
      // The order of the ring sets the orientation of the Newell normal, and so which side counts
      // as above.
      mesh.getVVertices(id, &ring);
      points.clear();
      for (void* g : ring)
        if (g != nullptr) points.push_back(&static_cast<Point3D*>(g)->x);
      float u, v, w, d, centroid[3];
      newell_plane(static_cast<int>(points.size()), points.data(), &u, &v, &w, &d, centroid);
      // With the neighbours in the plane z = 0 and normal +z, a vertex at z = 0.5 gives 0.5 >
      // kTolerance and moves to the centroid; at z = -0.5 it stays.
      if (u * p->x + v * p->y + w * p->z + d > kTolerance) {
        p->flag = 1;
        p->x = centroid[0];
        p->y = centroid[1];
        p->z = centroid[2];
        moved = true;
      }
      // Counts every interior vertex with geometry, whether it moved or not.
      ++processed;
    }
  }
  return passes;
}

void RemoveAllFaceGeomPtr(Mesh& mesh) {
  std::vector<long> faces;
  mesh.getAllFaces(&faces);
  for (long f : faces) mesh.setFGeomPtr(f, nullptr);
}

void estimateNormal(Mesh& mesh) {
  std::vector<long> faces;
  mesh.getAllFaces(&faces);
  // The buffer lives only for this call; its element addresses become face geometry.
  std::vector<FaceNormal> normals(faces.size());
  std::vector<void*> corners;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    mesh.getFVertices(faces[f], &corners);
    float* n = normals[f].n;
    n[0] = n[1] = n[2] = 0.0f;
    // A face lacking three corner geometries keeps a zero normal, so it adds nothing to vertex
    // sums.
    if (corners.size() == 3 && corners[0] != nullptr && corners[1] != nullptr && corners[2] != nullptr) {
      const auto* p0 = static_cast<const Point3D*>(corners[0]);
      const auto* p1 = static_cast<const Point3D*>(corners[1]);
      const auto* p2 = static_cast<const Point3D*>(corners[2]);
      const float a[3] = {p1->x - p0->x, p1->y - p0->y, p1->z - p0->z};
      const float b[3] = {p2->x - p1->x, p2->y - p1->y, p2->z - p1->z};
      n[0] = a[1] * b[2] - a[2] * b[1];
      n[1] = a[2] * b[0] - a[0] * b[2];
      n[2] = a[0] * b[1] - a[1] * b[0];
      normalise(n);
    }
    mesh.setFGeomPtr(faces[f], &normals[f]);
  }

  std::vector<long> vertices;
  mesh.getAllVertices(&vertices);
  std::vector<void*> around;
  for (long id : vertices) {
    auto* p = static_cast<Point3D*>(mesh.getVGeomPtr(id));
    if (p == nullptr) {
      if (mesh.log() != nullptr) *mesh.log() << "No valid pointer to geometric data" << std::endl;
      continue;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    // A vertex with no faces, or whose face normals cancel, ends with a zero normal through
    // normalise.
    mesh.getVFaces(id, &around);
    for (void* g : around) {
      if (g == nullptr) continue;
      const float* n = static_cast<const FaceNormal*>(g)->n;
      sum[0] += n[0];
      sum[1] += n[1];
      sum[2] += n[2];
    }
    normalise(sum);
    p->nx = sum[0];
    p->ny = sum[1];
    p->nz = sum[2];
  }
  // Must run before normals is destroyed, or faces would keep pointers into released storage.
  RemoveAllFaceGeomPtr(mesh);
}

int displaceVertices(Mesh& mesh, const _DCMDataStruct& volume, float s) {
  const int64_t dims[3] = {volume.width, volume.height, volume.depth};
  // Per-axis upper bound of the valid coordinates; a displaced position must lie in [0, limit).
  const float limit[3] = {volume.normalizedExtent[0] * volume.inverseExtent[0],
                          volume.normalizedExtent[1] * volume.inverseExtent[1],
                          volume.normalizedExtent[2] * volume.inverseExtent[2]};
  std::vector<long> vertices;
  mesh.getAllVertices(&vertices);
  int moved = 0;
  for (long id : vertices) {
    auto* p = static_cast<Point3D*>(mesh.getVGeomPtr(id));
    if (p == nullptr) continue;
    const float q[3] = {p->x - s * p->nx, p->y - s * p->ny, p->z - s * p->nz};
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && q[a] >= 0.0f && q[a] < limit[a];
    // The vertex keeps its position and old voxel indices; only the flag is cleared.
    if (!inside) {
      p->flag = 0;
      continue;
    }
    // A bound of 1 plus float rounding could give index == size: keep it on
    // the last voxel.
    uint16_t index[3];
    for (int a = 0; a < 3; ++a) {
      // For example, dims 512 and q 0.5 give index 256.
      int64_t n = static_cast<int64_t>(dims[a] * q[a]);
      if (n >= dims[a]) n = dims[a] - 1;
      index[a] = static_cast<uint16_t>(n < 0 ? 0 : n);
    }
    p->i = index[0];
    p->j = index[1];
    p->k = index[2];
    p->x = q[0];
    p->y = q[1];
    p->z = q[2];
    p->flag = 1;
    ++moved;
  }
  return moved;
}
