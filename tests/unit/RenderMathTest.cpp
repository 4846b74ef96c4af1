/*
 * Tests the trackball's rotation quaternions, the 4 x 4 matrix and vector helpers, and the chooser
 * of the 3D view's reduction factor. Trackball tests call start and then update, and read the
 * current rotation and the last increment. The addQuats product count is static, so it is shared
 * by every Trackball; tests that depend on it reset it first with setAddQuatsCount(0). Matrix
 * literals pass through matrixOf in column-major order and are checked element by element against
 * hand-computed values. Level-of-detail tests feed timings through noteFrame and then check
 * predictMs and factorFor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/LevelOfDetail.h"
#include "render/Matrix.h"
#include "render/Trackball.h"

namespace {

// Identity (0, 0, 0, 1) within float precision.
void expectIdentityQuat(const float* q, float tolerance) {
  // A tolerance of 0 demands an exact match, as for the increment after a drag that did not move.
  EXPECT_NEAR(q[0], 0.0f, tolerance);
  EXPECT_NEAR(q[1], 0.0f, tolerance);
  EXPECT_NEAR(q[2], 0.0f, tolerance);
  EXPECT_NEAR(q[3], 1.0f, tolerance);
}

// |p1 - p2| / (2 r) for the lifted points of a drag, in double precision.
double halfChord(double x1, double y1, double x2, double y2) {
  const double r = 0.9;
  auto lift = [r](double x, double y) {
    const double d = std::sqrt(x * x + y * y);
    // Points within r/sqrt(2) of the centre lie on the sphere; farther ones lie on the hyperbola
    // r*r/(2d), which meets the sphere at d = r/sqrt(2), where both give r/sqrt(2).
    return d < r * std::sqrt(0.5) ? std::sqrt(r * r - d * d) : (r * r / 2.0) / d;
  };
  const double dx = x1 - x2, dy = y1 - y2, dz = lift(x1, y1) - lift(x2, y2);
  return std::sqrt(dx * dx + dy * dy + dz * dz) / (2.0 * r);
}

// A second update at the same point leaves the rotation bit for bit as it was, makes the increment
// exactly the identity, and still moves the drag's starting point to 0.2.
TEST(Trackball, UnchangedPositionKeepsRotationAndClearsIncrement) {
  Trackball tb;
  tb.start(0.0f, 0.0f);
  tb.update(0.2f, 0.1f);
  const float before[4] = {tb.getCurQuat()[0], tb.getCurQuat()[1], tb.getCurQuat()[2], tb.getCurQuat()[3]};
  tb.update(0.2f, 0.1f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tb.getCurQuat()[i], before[i]);
  expectIdentityQuat(tb.getLastQuat(), 0.0f);
  EXPECT_FLOAT_EQ(tb.getBeginX(), 0.2f);
}

TEST(Trackball, HorizontalDragRotatesAboutYAndTheReverseDragRotatesBack) {
  // Resetting the shared product count keeps the result independent of how many products earlier
  // tests made.
  Trackball::setAddQuatsCount(0);
  Trackball tb;
  tb.start(0.0f, 0.0f);
  tb.update(0.1f, 0.0f);
  // Axis p2 x p1 = (0, -0.09, 0): lastquat = (0, -sin(phi/2), 0, cos(phi/2)), sin(phi/2) = t.
  const double t = halfChord(0, 0, 0.1, 0);
  EXPECT_NEAR(tb.getLastQuat()[0], 0.0, 1e-7);
  EXPECT_NEAR(tb.getLastQuat()[1], -t, 1e-6);
  EXPECT_NEAR(tb.getLastQuat()[2], 0.0, 1e-7);
  EXPECT_NEAR(tb.getLastQuat()[3], std::sqrt(1 - t * t), 1e-6);
  // Starting from the identity, the current rotation equals the increment.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(tb.getCurQuat()[i], tb.getLastQuat()[i]);

  // The reverse drag composes the inverse increment and returns to the identity within 1e-6.
  tb.start(0.1f, 0.0f);
  tb.update(0.0f, 0.0f);
  expectIdentityQuat(tb.getCurQuat(), 1e-6f);
}

TEST(Trackball, DragsFarOutsideTheSphereStayFinite) {
  // Drag ends lie 5 to 100 units from the centre, and one drag passes straight across it; each
  // must still give a finite quaternion of unit length.
  const float drags[][4] = {{0, 0, 5, 5}, {-5, 5, 5, -5}, {0.9f, 0, -0.9f, 0}, {100, 0, -100, 0}};
  for (const auto& d : drags) {
    Trackball tb;
    tb.start(d[0], d[1]);
    tb.update(d[2], d[3]);
    const float* q = tb.getCurQuat();
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    EXPECT_TRUE(std::isfinite(length)) << d[2] << "," << d[3];
    EXPECT_NEAR(length, 1.0f, 1e-4f) << d[2] << "," << d[3];
  }
}

// The product of (0, 0, 0, 2) and the identity keeps w = 2 for 97 calls. The 98th divides it by
// its squared length, 4, giving 0.5, and sets the count back to 0, so the 99th gives 2 again.
TEST(Trackball, The98thProductIsDividedByItsSquaredLength) {
  const float doubled[4] = {0, 0, 0, 2};
  const float identity[4] = {0, 0, 0, 1};
  float dest[4];
  Trackball::setAddQuatsCount(0);
  for (int call = 1; call <= 97; ++call) {
    Trackball::addQuats(doubled, identity, dest);
    ASSERT_FLOAT_EQ(dest[3], 2.0f) << "call " << call;
  }
  Trackball::addQuats(doubled, identity, dest);
  EXPECT_FLOAT_EQ(dest[3], 0.5f);  // 2 / 4, not 2 / 2
  EXPECT_EQ(Trackball::addQuatsCount(), 0);
  Trackball::addQuats(doubled, identity, dest);
  EXPECT_FLOAT_EQ(dest[3], 2.0f);
}

TEST(Trackball, RotateQuaternionNormalisesTheAxisAndBuildsTheRotation) {
  Trackball tb;
  float axis[3] = {0, 2, 0};
  // The axis is normalised in place, from (0, 2, 0) to (0, 1, 0).
  tb.rotateQuaternion(axis, 90.0f);
  EXPECT_FLOAT_EQ(axis[1], 1.0f);
  float m[4][4];
  tb.buildRotMatrix(m);
  // Rotation about y by 90 degrees: row 0 (0, 0, 1), row 2 (-1, 0, 0).
  const float expected[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], expected[r][c], 1e-6f) << r << "," << c;
}

// Values are copied in the order given, so every literal below is read column by column.
_Matrix16 matrixOf(const float (&v)[16]) {
  _Matrix16 m;
  for (int i = 0; i < 16; ++i) m.m[i] = v[i];
  return m;
}

TEST(MatrixLibrary, InverseTimesMatrixIsTheIdentity) {
  // Column-major: a general matrix with a translation column.
  const _Matrix16 a = matrixOf({2, 1, 0, 0, -1, 3, 1, 0, 0.5f, 0, 4, 0, 3, -2, 1, 1});
  const _Matrix16 inv = Matrix_inverted(a);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      // In column-major order, row i of a is a.m[4k + i] and column j of inv is inv.m[4j + k].
      for (int k = 0; k < 4; ++k) sum += a.m[4 * k + i] * inv.m[4 * j + k];
      EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
    }
}

TEST(MatrixLibrary, DeterminantOfKnownMatrices) {
  const _Matrix16 diagonal = matrixOf({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5});
  // The determinant of a diagonal matrix is the product 2 * 3 * 4 * 5 = 120.
  EXPECT_FLOAT_EQ(Matrix_determinant(diagonal), 120.0f);
  // Swapping two columns of the identity changes the sign.
  const _Matrix16 swapped = matrixOf({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  EXPECT_FLOAT_EQ(Matrix_determinant(swapped), -1.0f);
  // The second column is twice the first, so the determinant is 0.
  const _Matrix16 singular = matrixOf({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 0, 0, 1});
  EXPECT_FLOAT_EQ(Matrix_determinant(singular), 0.0f);
}

TEST(MatrixLibrary, InverseOfARotationIsItsTranspose) {
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  // Rotation about z, column-major.
  const _Matrix16 r = matrixOf({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const _Matrix16 inv = Matrix_inverted(r);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(inv.m[4 * j + i], r.m[4 * i + j], 1e-6f) << i << "," << j;
}

TEST(MatrixLibrary, MultiplyVectorIgnoresTheTranslation) {
  _Matrix16 t;
  Matrix_loadIdentity(&t);
  // Elements 12 to 14 form the translation column; a multiplied vector is treated as a direction,
  // so (1, 2, 3) comes back unchanged.
  t.m[12] = 5;
  t.m[13] = -3;
  t.m[14] = 2;
  const _Vector v = Matrix_multiplyVector(t, Vector_NewVector(1, 2, 3));
  EXPECT_FLOAT_EQ(v.x, 1);
  EXPECT_FLOAT_EQ(v.y, 2);
  EXPECT_FLOAT_EQ(v.z, 3);
  // The upper 3 x 3 part maps it: a scale by 2 along y.
  t.m[5] = 2;
  EXPECT_FLOAT_EQ(Matrix_multiplyVector(t, Vector_NewVector(1, 2, 3)).y, 4);
}

TEST(MatrixLibrary, VectorArithmeticAndNormalisation) {
  _Vector zero = Vector_NewVector(0, 0, 0);
  // The zero vector stays zero instead of becoming NaN.
  Vector_normalize(&zero);
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);

  _Vector v = Vector_add(Vector_NewVector(1, 0, 2), Vector_scalarmult(2, Vector_NewVector(1, 2, 0)));
  EXPECT_FLOAT_EQ(v.x, 3);
  EXPECT_FLOAT_EQ(v.y, 4);
  EXPECT_FLOAT_EQ(v.z, 2);
  EXPECT_FLOAT_EQ(Vector_magnitude(Vector_NewVector(3, 4, 12)), 13);
  Vector_normalize(&v);
  EXPECT_FLOAT_EQ(Vector_magnitude(v), 1.0f);
  // Normalising (3, 4, 2) keeps the ratio of its parts, 3 / 4.
  EXPECT_FLOAT_EQ(v.x / v.y, 0.75f);
}

}  // namespace

// The reduction of the 3D view while interacting: full quality when still,
// and the smallest factor whose predicted frame fits the budget.
TEST(LevelOfDetailTest, ChoosesTheSmallestReductionWithinTheBudget) {
  // A budget of 30 ms per frame.
  LevelOfDetail fresh(30.0);
  EXPECT_EQ(fresh.factorFor(false), 1);
  EXPECT_EQ(fresh.factorFor(true), 2);  // nothing measured yet
  // A negative prediction means there is no estimate yet.
  EXPECT_LT(fresh.predictMs(1, 1000), 0.0);

  const struct {
    double fullFrameMs;
    int expected;
  } cases[] = {{10.0, 1}, {29.0, 1}, {100.0, 3}, {200.0, 4}, {5000.0, LevelOfDetail::kMaxFactor}};
  for (const auto& c : cases) {
    LevelOfDetail lod(30.0);
    lod.noteFrame(1, 500 * 500, c.fullFrameMs);
    EXPECT_NEAR(lod.predictMs(1, 500 * 500), c.fullFrameMs, 1e-6) << c.fullFrameMs;
    EXPECT_EQ(lod.factorFor(true), c.expected) << c.fullFrameMs;
    EXPECT_EQ(lod.factorFor(false), 1);
    // Cheaper with every step of the factor.
    for (int f = 1; f < LevelOfDetail::kMaxFactor; ++f)
      EXPECT_LT(lod.predictMs(f + 1, 500 * 500), lod.predictMs(f, 500 * 500));
  }
  // Frames measured at a reduction teach the same cost.
  LevelOfDetail lod(30.0);
  lod.noteFrame(1, 400 * 400, 100.0);
  const double atTwo = lod.predictMs(2, 400 * 400);
  LevelOfDetail other(30.0);
  // A frame at factor 2 that costs what was predicted for factor 2 teaches the same 100 ms
  // full-quality cost, so predictions and measurements agree at any factor.
  other.noteFrame(2, 400 * 400, atTwo);
  EXPECT_NEAR(other.predictMs(1, 400 * 400), 100.0, 1e-6);
  // Nonsense measurements are ignored.
  other.noteFrame(2, 0, 10.0);
  other.noteFrame(2, 400 * 400, -1.0);
  EXPECT_NEAR(other.predictMs(1, 400 * 400), 100.0, 1e-6);
}
