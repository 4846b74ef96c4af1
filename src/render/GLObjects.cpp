#include "render/GLObjects.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <GL/glu.h>

namespace {

// Deleting needs a current context; without one the names went with it.
bool contextCurrent() { return glGetString(GL_VERSION) != nullptr; }

}  // namespace

unsigned int GLTextureKind::create() {
  GLuint name = 0;
  glGenTextures(1, &name);
  return name;
}

void GLTextureKind::destroy(unsigned int name) {
  if (contextCurrent()) glDeleteTextures(1, &name);
}

unsigned int GLFramebufferKind::create() {
  GLuint name = 0;
  if (glGenFramebuffers) glGenFramebuffers(1, &name);
  return name;
}

void GLFramebufferKind::destroy(unsigned int name) {
  if (glDeleteFramebuffers && contextCurrent()) glDeleteFramebuffers(1, &name);
}

unsigned int GLBufferKind::create() {
  GLuint name = 0;
  if (glGenBuffers) glGenBuffers(1, &name);
  return name;
}

void GLBufferKind::destroy(unsigned int name) {
  if (glDeleteBuffers && contextCurrent()) glDeleteBuffers(1, &name);
}

unsigned int GLProgramKind::create() { return glCreateProgram ? glCreateProgram() : 0; }

void GLProgramKind::destroy(unsigned int name) {
  if (glDeleteProgram && contextCurrent()) glDeleteProgram(name);
}

unsigned int GLShaderKind::create(unsigned int type) { return glCreateShader ? glCreateShader(type) : 0; }

void GLShaderKind::destroy(unsigned int name) {
  if (glDeleteShader && contextCurrent()) glDeleteShader(name);
}

void GLUquadricDeleter::operator()(GLUquadric* quadric) const {
  if (quadric) gluDeleteQuadric(quadric);
}

GLQuadric GLQuadric_create() { return GLQuadric(gluNewQuadric()); }

GLFramebufferBinding::GLFramebufferBinding() {
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
}

GLFramebufferBinding::~GLFramebufferBinding() { restore(); }

void GLFramebufferBinding::restore() const {
  restoreDraw();
  restoreRead();
}

void GLFramebufferBinding::restoreDraw() const {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
  glDrawBuffer(GLenum(drawBuffer));
}

void GLFramebufferBinding::restoreRead() const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
  glReadBuffer(GLenum(readBuffer));
}
