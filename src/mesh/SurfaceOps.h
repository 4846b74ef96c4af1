// Operations on the reformatting surface: one-sided smoothing, vertex normals
// and displacement along the normals. Every vertex of the mesh carries a
// Point3D as its geometry; positions are texture coordinates.
#pragma once

#include "control/Point3D.h"

class Mesh;
struct _DCMDataStruct;

// Plane u*x + v*y + w*z + d = 0 through the closed polygon of n points by
// Newell's method; (u, v, w) is its unit normal (zero for a degenerate
// polygon) and centroid the mean of the points. Each point is three floats.
void newell_plane(int n, const float* const* points, float* u, float* v, float* w, float* d, float* centroid);

// Pulls every interior vertex lying strictly above the plane of its
// neighbours (on the side the plane normal points to) onto their centroid, in
// passes until a pass moves nothing or more than 49 vertices were processed.
// Border vertices never move. Returns the number of passes.
int smoothMesh(Mesh& mesh);

// Unit face normals (P1 - P0) x (P2 - P1), then every vertex normal as the
// normalised sum of the normals of its faces. Face geometry pointers are used
// only during the call and dropped at its end.
void estimateNormal(Mesh& mesh);

// Drops every face geometry pointer (sets it to null). Face geometry belongs
// to whoever set it; the normals of estimateNormal live in its own buffer.
void RemoveAllFaceGeomPtr(Mesh& mesh);

// Moves every vertex by -s along its normal when the new position stays
// inside the volume (then flag = 1 and the voxel indices follow); a vertex
// that would leave it stays put with flag = 0. Returns the number moved.
int displaceVertices(Mesh& mesh, const _DCMDataStruct& volume, float s);
