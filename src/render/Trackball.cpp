/*
 * Turns mouse drags into an accumulated rotation. start records where a drag begins. Each update
 * lifts the previous and current points onto the virtual surface, turns the arc between them into
 * lastquat and composes it onto curquat. It then moves the begin point, so each update covers only
 * the latest step. buildRotMatrix reads curquat, rotateQuaternion replaces it and spin composes
 * onto it. trackballSize, renormCount and the addQuats counter are shared by every Trackball.
 */
#include "render/Trackball.h"

#include <algorithm>
#include <cmath>

float Trackball::trackballSize = 0.9f;
int Trackball::renormCount = 97;

namespace {
int addQuatsCalls = 0;

double degreesToRadians(float degrees) { return degrees * (3.14159265358979323846 / 180.0); }
}  // namespace

Trackball::Trackball() { reset(); }

void Trackball::reset() {
  vZero(curquat);
  curquat[3] = 1.0f;
  vZero(lastquat);
  lastquat[3] = 1.0f;
  beginX = 0.0f;
  beginY = 0.0f;
}

void Trackball::start(float x, float y) {
  beginX = x;
  beginY = y;
  vZero(lastquat);
  lastquat[3] = 1.0f;
}

void Trackball::update(float x, float y) {
  // With no movement, lastquat becomes the identity and curquat is left as it is.
  if (x == beginX && y == beginY) {
    vZero(lastquat);
    lastquat[3] = 1.0f;
    return;
  }
  const float r = trackballSize;
  float p1[3], p2[3], axis[3], d[3];
  vSet(p1, beginX, beginY, projectToSphere(r, beginX, beginY));
  vSet(p2, x, y, projectToSphere(r, x, y));
  vCross(p2, p1, axis);
  vSub(p1, p2, d);
  // The chord between the lifted points divided by the diameter is sin(phi/2). Clamping keeps asin
  // defined when the chord would exceed 2r.
  float t = vLength(d) / (2.0f * r);
  t = std::min(1.0f, std::max(-1.0f, t));
  const float phi = 2.0f * std::asin(t);
  axisToQuaternion(axis, phi, lastquat);
  beginX = x;
  beginY = y;
  float result[4];
  addQuats(lastquat, curquat, result);
  std::copy(result, result + 4, curquat);
}

void Trackball::buildRotMatrix(float m[4][4]) const {
  const float x = curquat[0], y = curquat[1], z = curquat[2], w = curquat[3];
  // This is the rotation matrix of a unit quaternion, row index first. It is a pure rotation only
  // while curquat stays near unit length.
  m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  m[0][1] = 2.0f * (x * y - z * w);
  m[0][2] = 2.0f * (z * x + y * w);
  m[0][3] = 0.0f;
  m[1][0] = 2.0f * (x * y + z * w);
  m[1][1] = 1.0f - 2.0f * (z * z + x * x);
  m[1][2] = 2.0f * (y * z - x * w);
  m[1][3] = 0.0f;
  m[2][0] = 2.0f * (z * x - y * w);
  m[2][1] = 2.0f * (y * z + x * w);
  m[2][2] = 1.0f - 2.0f * (y * y + x * x);
  m[2][3] = 0.0f;
  m[3][0] = 0.0f;
  m[3][1] = 0.0f;
  m[3][2] = 0.0f;
  m[3][3] = 1.0f;
}

void Trackball::rotateQuaternion(float* axis, float degrees) {
  // reset drops any accumulated rotation before the new one is set.
  reset();
  axisToQuaternion(axis, static_cast<float>(degreesToRadians(degrees)), curquat);
}

void Trackball::spin(float* axis, float degrees) {
  float step[4], result[4];
  axisToQuaternion(axis, static_cast<float>(degreesToRadians(degrees)), step);
  addQuats(step, curquat, result);
  std::copy(result, result + 4, curquat);
}

void Trackball::rotateQuaternion(float* axis1, float degrees1, float* axis2, float degrees2) {
  reset();
  axisToQuaternion(axis1, static_cast<float>(degreesToRadians(degrees1)), lastquat);
  axisToQuaternion(axis2, static_cast<float>(degreesToRadians(degrees2)), curquat);
  float result[4];
  addQuats(lastquat, curquat, result);
  std::copy(result, result + 4, curquat);
}

void Trackball::axisToQuaternion(float* axis, float radians, float* q) {
  vNormal(axis);
  vCopy(axis, q);
  // A zero axis stays zero after vNormal, so q becomes (0, 0, 0, cos(phi/2)).
  vScale(q, std::sin(radians / 2.0f));
  q[3] = std::cos(radians / 2.0f);
}

void Trackball::addQuats(const float* q1, const float* q2, float* dest) {
  float t1[3], t2[3], t3[3], sum[3];
  vCopy(q1, t1);
  // The result is the Hamilton product q2 · q1. Its vector part is q2.w q1 + q1.w q2 + q2 × q1,
  // and its scalar part is q1.w q2.w - q1·q2.
  vScale(t1, q2[3]);
  vCopy(q2, t2);
  vScale(t2, q1[3]);
  vCross(q2, q1, t3);
  vAdd(t1, t2, sum);
  vAdd(t3, sum, sum);
  const float w = q1[3] * q2[3] - vDot(q1, q2);
  vCopy(sum, dest);
  dest[3] = w;
  // Only dest is renormalised. The counter restarts at 0, and setAddQuatsCount can move it closer
  // to or further from the next renormalisation.
  if (++addQuatsCalls > renormCount) {
    addQuatsCalls = 0;
    normalizeQuat(dest);
  }
}

void Trackball::normalizeQuat(float* q) {
  const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  for (int i = 0; i < 4; ++i) q[i] /= squared;
}

float Trackball::projectToSphere(float r, float x, float y) {
  const float d = std::sqrt(x * x + y * y);
  // Inside r/√2 the point lies on the sphere. Beyond that it lies on the sheet z = r²/(2d), which
  // meets the sphere at d = r/√2 with z = r/√2. With r = 0.9 the switch is at d ≈ 0.636.
  if (d < r * 0.70710678f) return std::sqrt(r * r - d * d);
  const float t = r / 1.41421356f;
  return t * t / d;
}

int Trackball::addQuatsCount() { return addQuatsCalls; }
void Trackball::setAddQuatsCount(int count) { addQuatsCalls = count; }

void Trackball::vZero(float* v) { v[0] = v[1] = v[2] = 0.0f; }
void Trackball::vSet(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}
void Trackball::vSub(const float* a, const float* b, float* result) {
  for (int i = 0; i < 3; ++i) result[i] = a[i] - b[i];
}
void Trackball::vCopy(const float* from, float* to) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}
void Trackball::vCross(const float* a, const float* b, float* result) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  vSet(result, x, y, z);
}
void Trackball::vScale(float* v, float s) {
  for (int i = 0; i < 3; ++i) v[i] *= s;
}
float Trackball::vDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Trackball::vAdd(const float* a, const float* b, float* result) {
  for (int i = 0; i < 3; ++i) result[i] = a[i] + b[i];
}
float Trackball::vLength(const float* v) { return std::sqrt(vDot(v, v)); }
void Trackball::vNormal(float* v) {
  const float length = vLength(v);
  // A zero-length vector is left unchanged rather than divided by zero.
  if (length > 0.0f) vScale(v, 1.0f / length);
}
