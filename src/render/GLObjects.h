// Owners of OpenGL objects. Each owner holds one object name of the context
// that was current when the name was made, and deletes it when the owner is
// destroyed, reset or assigned. Owners are move-only: a moved-from owner
// holds nothing and deletes nothing. Names belong to a context: destroy an
// owner while that context (or one sharing with it) is current; without any
// current context nothing is deleted, as the context's own end frees its
// objects.
#pragma once

#include <memory>
#include <utility>

class GLUquadric;

// How each kind of object is made and deleted (GLObjects.cpp).
struct GLTextureKind {
  static unsigned int create();
  static void destroy(unsigned int name);
};
struct GLFramebufferKind {
  static unsigned int create();
  static void destroy(unsigned int name);
};
struct GLBufferKind {
  static unsigned int create();
  static void destroy(unsigned int name);
};
struct GLProgramKind {
  static unsigned int create();
  static void destroy(unsigned int name);
};
struct GLShaderKind {
  // `type` is GL_VERTEX_SHADER or GL_FRAGMENT_SHADER.
  static unsigned int create(unsigned int type);
  static void destroy(unsigned int name);
};

template <typename Kind>
class GLObject {
 public:
  GLObject() = default;
  // Takes ownership of an existing name (0 for none).
  explicit GLObject(unsigned int name) : name(name) {}
  // A new object in the current context.
  template <typename... Args>
  static GLObject create(Args... args) {
    return GLObject(Kind::create(args...));
  }
  ~GLObject() { reset(); }

  GLObject(const GLObject&) = delete;
  GLObject& operator=(const GLObject&) = delete;
  GLObject(GLObject&& other) noexcept : name(other.release()) {}
  GLObject& operator=(GLObject&& other) noexcept {
    if (this != &other) {
      reset();
      name = other.release();
    }
    return *this;
  }

  unsigned int id() const { return name; }
  explicit operator bool() const { return name != 0; }
  // Deletes the object now; the owner then holds nothing.
  void reset() {
    if (name) Kind::destroy(std::exchange(name, 0u));
  }
  // Gives the name up without deleting it.
  unsigned int release() { return std::exchange(name, 0u); }

 private:
  unsigned int name = 0;
};

using GLTexture = GLObject<GLTextureKind>;
using GLFramebuffer = GLObject<GLFramebufferKind>;
using GLBuffer = GLObject<GLBufferKind>;
using GLProgram = GLObject<GLProgramKind>;
using GLShader = GLObject<GLShaderKind>;

// A GLU quadric (sphere drawing), deleted with its owner.
struct GLUquadricDeleter {
  void operator()(GLUquadric* quadric) const;
};
using GLQuadric = std::unique_ptr<GLUquadric, GLUquadricDeleter>;
GLQuadric GLQuadric_create();

// Saves the framebuffers bound for drawing and reading and their selected
// buffers, and binds them again when it goes out of scope, whatever was bound
// in between (like a scoped framebuffer activation).
class GLFramebufferBinding {
 public:
  GLFramebufferBinding();
  ~GLFramebufferBinding();
  GLFramebufferBinding(const GLFramebufferBinding&) = delete;
  GLFramebufferBinding& operator=(const GLFramebufferBinding&) = delete;

  // Binds the saved draw framebuffer and draw buffer again now (for drawing
  // into the caller's target before the scope ends).
  void restoreDraw() const;
  // The same for reading.
  void restoreRead() const;
  // Both.
  void restore() const;

 private:
  int drawFramebuffer = 0;
  int readFramebuffer = 0;
  int drawBuffer = 0;
  int readBuffer = 0;
};
