/*
 * Provides value-type 4 x 4 matrices and 3-vectors. The determinant and the inverse share one
 * cofactor expansion. minorsOf rearranges the column-major array into row-indexed form and
 * computes the six 2 x 2 minors of the top two rows and the six of the bottom two. determinantOf
 * pairs these minors, and Matrix_invert builds the adjugate from the same twelve values.
 */
#include "render/Matrix.h"

#include <cmath>

void Matrix_loadIdentity(_Matrix16* matrix) {
  // Within 0..15, i % 5 == 0 holds only at 0, 5, 10 and 15, which is the diagonal in either
  // storage order.
  for (int i = 0; i < 16; ++i) matrix->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

_Matrix16 Matrix_inverted(_Matrix16 matrix) {
  Matrix_invert(&matrix);
  return matrix;
}

namespace {

// Cofactor expansion by complementary 2 x 2 minors: s from rows 0 and 1, c
// from rows 2 and 3. a[i][j] is row i, column j.
struct Minors {
  float a[4][4];
  float s[6];
  float c[6];
};

Minors minorsOf(const _Matrix16& matrix) {
  Minors k;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) k.a[i][j] = matrix.m[4 * j + i];
  const float(*a)[4] = k.a;
  k.s[0] = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  k.s[1] = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  k.s[2] = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  k.s[3] = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  k.s[4] = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  k.s[5] = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  k.c[5] = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  k.c[4] = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  k.c[3] = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  k.c[2] = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  k.c[1] = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  k.c[0] = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  return k;
}

float determinantOf(const Minors& k) {
  // This is the Laplace expansion by complementary minors: each minor of rows 0 and 1 is paired
  // with the minor of rows 2 and 3 on the other two columns, with alternating signs. For the
  // identity, only s[0] and c[5] are 1, so the result is 1.
  return k.s[0] * k.c[5] - k.s[1] * k.c[4] + k.s[2] * k.c[3] + k.s[3] * k.c[2] - k.s[4] * k.c[1] + k.s[5] * k.c[0];
}

}  // namespace

float Matrix_determinant(_Matrix16 matrix) { return determinantOf(minorsOf(matrix)); }

void Matrix_invert(_Matrix16* matrix) {
  const Minors k = minorsOf(*matrix);
  const float(*a)[4] = k.a;
  const float* s = k.s;
  const float* c = k.c;
  // A zero determinant makes inv infinite, so every entry below becomes infinite or NaN; nothing
  // is checked here.
  const float inv = 1.0f / determinantOf(k);
  // b[i][j] is the cofactor of a[j][i] times inv. For example, b[0][1] uses row 0 and the minors
  // of rows 2 and 3 on columns 1 to 3, which is what excluding row 1 and column 0 leaves.
  const float b[4][4] = {{(a[1][1] * c[5] - a[1][2] * c[4] + a[1][3] * c[3]) * inv,
                          (-a[0][1] * c[5] + a[0][2] * c[4] - a[0][3] * c[3]) * inv,
                          (a[3][1] * s[5] - a[3][2] * s[4] + a[3][3] * s[3]) * inv,
                          (-a[2][1] * s[5] + a[2][2] * s[4] - a[2][3] * s[3]) * inv},
                         {(-a[1][0] * c[5] + a[1][2] * c[2] - a[1][3] * c[1]) * inv,
                          (a[0][0] * c[5] - a[0][2] * c[2] + a[0][3] * c[1]) * inv,
                          (-a[3][0] * s[5] + a[3][2] * s[2] - a[3][3] * s[1]) * inv,
                          (a[2][0] * s[5] - a[2][2] * s[2] + a[2][3] * s[1]) * inv},
                         {(a[1][0] * c[4] - a[1][1] * c[2] + a[1][3] * c[0]) * inv,
                          (-a[0][0] * c[4] + a[0][1] * c[2] - a[0][3] * c[0]) * inv,
                          (a[3][0] * s[4] - a[3][1] * s[2] + a[3][3] * s[0]) * inv,
                          (-a[2][0] * s[4] + a[2][1] * s[2] - a[2][3] * s[0]) * inv},
                         {(-a[1][0] * c[3] + a[1][1] * c[1] - a[1][2] * c[0]) * inv,
                          (a[0][0] * c[3] - a[0][1] * c[1] + a[0][2] * c[0]) * inv,
                          (-a[3][0] * s[3] + a[3][1] * s[1] - a[3][2] * s[0]) * inv,
                          (a[2][0] * s[3] - a[2][1] * s[1] + a[2][2] * s[0]) * inv}};
  // The result is written back in column-major order, the reverse of the reading in minorsOf.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) matrix->m[4 * j + i] = b[i][j];
}

_Vector Matrix_multiplyVector(_Matrix16 a, _Vector v) {
  // m[12..14] (translation) and the bottom row are never read, so the result is the same for any
  // translation.
  return {a.m[0] * v.x + a.m[4] * v.y + a.m[8] * v.z, a.m[1] * v.x + a.m[5] * v.y + a.m[9] * v.z,
          a.m[2] * v.x + a.m[6] * v.y + a.m[10] * v.z};
}

_Vector Vector_NewVector(float x, float y, float z) { return {x, y, z}; }

_Vector Vector_add(_Vector a, _Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

_Vector Vector_scalarmult(float s, _Vector v) { return {s * v.x, s * v.y, s * v.z}; }

float Vector_magnitude(_Vector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void Vector_normalize(_Vector* v) {
  const float length = Vector_magnitude(*v);
  // The threshold keeps 1 / length finite; a zero or near-zero vector becomes exactly zero instead
  // of NaN.
  if (length <= 1e-20f) {
    *v = {0.0f, 0.0f, 0.0f};
    return;
  }
  *v = Vector_scalarmult(1.0f / length, *v);
}
