// Small value-type library of 4 x 4 float matrices and 3-component vectors.
// A function named with a past participle returns a new value; one named with
// a verb changes the value it is given through its pointer.
#pragma once

// Sixteen floats in OpenGL (column-major) order: row i, column j is m[4j + i].
struct _Matrix16 {
  float m[16];
};

struct _Vector {
  float x;
  float y;
  float z;
};

void Matrix_loadIdentity(_Matrix16* matrix);
// The inverse, computed by Matrix_invert on a copy.
_Matrix16 Matrix_inverted(_Matrix16 matrix);
// Replaces the matrix by its adjugate divided by its determinant. A singular
// matrix yields non-finite values; callers that may meet one check
// Matrix_determinant first.
void Matrix_invert(_Matrix16* matrix);
float Matrix_determinant(_Matrix16 matrix);
// The vector multiplied by the upper-left 3 x 3 part only (a direction: the
// translation column is ignored).
_Vector Matrix_multiplyVector(_Matrix16 matrix, _Vector v);

_Vector Vector_NewVector(float x, float y, float z);
_Vector Vector_add(_Vector a, _Vector b);
_Vector Vector_scalarmult(float s, _Vector v);
float Vector_magnitude(_Vector v);
// Scales to unit length in place; a vector of length at most 1e-20 becomes 0.
void Vector_normalize(_Vector* v);
