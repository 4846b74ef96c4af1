// The volume's box in normalised object coordinates: its corners and faces,
// drawn as an outline.
#pragma once

#include "data/DCMDataStruct.h"

struct _FaceBox {
  int faceId = 0;
  float normal[3] = {0, 0, 0};
  bool selected = false;
  const float* corners[4] = {nullptr, nullptr, nullptr, nullptr};
};

class Box {
 public:
  explicit Box(const _DCMDataStruct* data);
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  _FaceBox getFront() const { return faces[0]; }
  _FaceBox getBack() const { return faces[1]; }
  _FaceBox getLeft() const { return faces[2]; }
  _FaceBox getRight() const { return faces[3]; }
  _FaceBox getBottomFace() const { return faces[4]; }
  _FaceBox getTopFace() const { return faces[5]; }
  const float* corner(int i) const { return corners[i]; }

  // One face as an outline in red; 2.5 wide when selected, 1 otherwise.
  void drawFace(const _FaceBox* face) const;

 private:
  _FaceBox faces[6];
  float corners[8][3];
};
