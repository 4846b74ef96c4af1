#include "render/Box.h"

#include <GL/glew.h>

Box::Box(const _DCMDataStruct* data) {
  const float ex = data ? data->normalizedExtent[0] : 0.0f;
  const float ey = data ? data->normalizedExtent[1] : 0.0f;
  const float ez = data ? data->normalizedExtent[2] : 0.0f;
  const float c[8][3] = {{0, 0, 0},  {ex, 0, 0},  {ex, ey, 0},  {0, ey, 0},
                         {0, 0, ez}, {ex, 0, ez}, {ex, ey, ez}, {0, ey, ez}};
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) corners[i][k] = c[i][k];
  struct Def {
    int id;
    float n[3];
    int c[4];
  } defs[6] = {{6, {0, 0, 1}, {4, 5, 6, 7}},  {66, {0, 0, -1}, {0, 1, 2, 3}}, {7, {-1, 0, 0}, {0, 4, 7, 3}},
               {77, {1, 0, 0}, {5, 1, 2, 6}}, {8, {0, -1, 0}, {0, 1, 5, 4}},  {88, {0, 1, 0}, {7, 6, 2, 3}}};
  for (int f = 0; f < 6; ++f) {
    faces[f].faceId = defs[f].id;
    for (int k = 0; k < 3; ++k) faces[f].normal[k] = defs[f].n[k];
    faces[f].selected = false;
    for (int k = 0; k < 4; ++k) faces[f].corners[k] = corners[defs[f].c[k]];
  }
}

void Box::drawFace(const _FaceBox* face) const {
  if (!face) return;
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  if (mode == GL_SELECT) glLoadName(static_cast<GLuint>(face->faceId));
  glPolygonMode(GL_FRONT, GL_LINE);
  glLineWidth(face->selected ? 2.5f : 1.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  for (const float* c : face->corners) glVertex3fv(c);
  glEnd();
  glPolygonMode(GL_FRONT, GL_FILL);
}
