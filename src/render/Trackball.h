// Virtual trackball: mouse positions (-1..1 on both axes) are lifted onto a
// sphere that turns into a hyperbolic sheet away from the centre, and the
// rotation carrying one lifted point into the next is accumulated as a
// quaternion (x, y, z, w), w being the scalar part.
#pragma once

class Trackball {
 public:
  // Radius of the virtual sphere.
  static float trackballSize;
  // Quaternion products that may pass before one renormalisation.
  static int renormCount;

  Trackball();
  // curquat = lastquat = identity, begin position (0, 0).
  void reset();
  // A drag starts at (x, y).
  void start(float x, float y);
  // One drag step from the begin position to (x, y).
  void update(float x, float y);
  // Rotation matrix of curquat; m[0] holds the first four floats in memory.
  void buildRotMatrix(float m[4][4]) const;
  // Reset, then curquat = the rotation by `degrees` about `axis` (normalised in place).
  void rotateQuaternion(float* axis, float degrees);
  // Reset, lastquat = rotation 1, curquat = rotation 2, then curquat = addQuats(lastquat, curquat).
  void rotateQuaternion(float* axis1, float degrees1, float* axis2, float degrees2);

  // Turns the current rotation further by `degrees` about `axis` of the
  // screen (normalised in place), as a drag would.
  void spin(float* axis, float degrees);

  // Normalises `axis` in place; q = (axis sin(phi/2), cos(phi/2)).
  static void axisToQuaternion(float* axis, float radians, float* q);
  // dest = q1 composed with q2; every 98th call (process-wide) renormalises dest.
  static void addQuats(const float* q1, const float* q2, float* dest);
  // Divides each component by the squared length of q.
  static void normalizeQuat(float* q);
  // z of (x, y) lifted onto the sphere of radius r or the hyperbolic sheet.
  static float projectToSphere(float r, float x, float y);
  // The process-wide count of addQuats calls since the last renormalisation.
  static int addQuatsCount();
  static void setAddQuatsCount(int count);

  static void vZero(float* v);
  static void vSet(float* v, float x, float y, float z);
  static void vSub(const float* a, const float* b, float* result);  // a - b
  static void vCopy(const float* from, float* to);
  static void vCross(const float* a, const float* b, float* result);
  static void vScale(float* v, float s);
  static float vDot(const float* a, const float* b);
  static void vAdd(const float* a, const float* b, float* result);
  static float vLength(const float* v);
  static void vNormal(float* v);

  const float* getCurQuat() const { return curquat; }
  const float* getLastQuat() const { return lastquat; }
  float getBeginX() const { return beginX; }
  float getBeginY() const { return beginY; }

 private:
  float curquat[4];
  float lastquat[4];
  float beginX;
  float beginY;
};
