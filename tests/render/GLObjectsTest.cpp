// Owners of GL objects and the framebuffer binding guard, in the offscreen
// context: what an owner deletes, and when it must not.
// GLEW before any other GL header.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "RenderTestSupport.h"
#include "render/GLObjects.h"

namespace {

// Each test needs a current GL context, and rt::shaders creates the shared offscreen context on
// its first call, so calling it here makes GL calls in the tests valid.
class GLObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(rt::shaders(&error), nullptr) << error;
  }
};

// One kind of owner: how to make it, and whether its name still names an
// object of the context (textures, framebuffers and buffers exist once bound).
template <typename Owner>
struct Kind {
  // Label passed to SCOPED_TRACE, so a failure names the kind of owner.
  const char* name;
  // Returns a fresh owner whose name is already an object of the context, so `exists` can see it.
  std::function<Owner()> make;
  // Asks the context whether the name is still a live object of this kind, using the matching
  // glIs* query.
  std::function<bool(unsigned int)> exists;
};

// Checks the full ownership contract on one kind: a move leaves the source empty, the last owner
// deletes, move-assignment frees the old object, and release hands the name out without deleting
// it.
template <typename Owner>
void checkOwnership(const Kind<Owner>& kind) {
  SCOPED_TRACE(kind.name);
  Owner first = kind.make();
  ASSERT_TRUE(first);
  // The name is kept before the move so it can still be queried after both owners are gone.
  const unsigned int name = first.id();
  ASSERT_TRUE(kind.exists(name));
  {
    Owner second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(first.id(), 0u);
    EXPECT_EQ(second.id(), name);
    // Resetting and then assigning to the emptied source must not touch the object now held by
    // `second`, which the next check confirms.
    first.reset();  // the moved-from owner frees nothing
    first = Owner();
    EXPECT_TRUE(kind.exists(name));
  }
  // The owner that held the name last was destroyed: the object is gone.
  EXPECT_FALSE(kind.exists(name));

  // Assigning over an owner frees what it held and takes the other's name.
  Owner a = kind.make(), b = kind.make();
  const unsigned int nameA = a.id(), nameB = b.id();
  // Equal names would make the deleted and kept checks below test the same object.
  ASSERT_NE(nameA, nameB);
  a = std::move(b);
  EXPECT_FALSE(kind.exists(nameA));
  EXPECT_TRUE(kind.exists(nameB));
  EXPECT_EQ(a.id(), nameB);
  EXPECT_FALSE(b);

  // A released name outlives its owner until someone owns it again.
  const unsigned int released = a.release();
  EXPECT_FALSE(a);
  EXPECT_TRUE(kind.exists(released));
  // A temporary owner adopts the released name, and its reset deletes it, so a released name is
  // freed again only by a new owner.
  Owner(released).reset();
  EXPECT_FALSE(kind.exists(released));
}

TEST_F(GLObjectsTest, OwnersDeleteTheirNameOnceAndMovedFromOwnersNothing) {
  checkOwnership(Kind<GLTexture>{"texture",
                                 [] {
                                   // Binding once and then unbinding turns the generated name into
                                   // a texture object that glIsTexture reports.
                                   GLTexture t = GLTexture::create();
                                   glBindTexture(GL_TEXTURE_2D, t.id());
                                   glBindTexture(GL_TEXTURE_2D, 0);
                                   return t;
                                 },
                                 [](unsigned int n) { return glIsTexture(n) == GL_TRUE; }});
  checkOwnership(Kind<GLFramebuffer>{"framebuffer",
                                     [] {
                                       GLFramebuffer f = GLFramebuffer::create();
                                       // The guard puts the caller's framebuffer bindings back
                                       // when the lambda returns, so binding `f` here leaves no
                                       // state behind.
                                       const GLFramebufferBinding keep;
                                       glBindFramebuffer(GL_FRAMEBUFFER, f.id());
                                       return f;
                                     },
                                     [](unsigned int n) { return glIsFramebuffer(n) == GL_TRUE; }});
  checkOwnership(Kind<GLBuffer>{"buffer",
                                [] {
                                  GLBuffer b = GLBuffer::create();
                                  glBindBuffer(GL_ARRAY_BUFFER, b.id());
                                  glBindBuffer(GL_ARRAY_BUFFER, 0);
                                  return b;
                                },
                                [](unsigned int n) { return glIsBuffer(n) == GL_TRUE; }});
  // Programs and shaders are objects from creation, so these two kinds need no binding.
  checkOwnership(Kind<GLProgram>{"program", [] { return GLProgram::create(); },
                                 [](unsigned int n) { return glIsProgram(n) == GL_TRUE; }});
  checkOwnership(Kind<GLShader>{"shader", [] { return GLShader::create(GL_FRAGMENT_SHADER); },
                                [](unsigned int n) { return glIsShader(n) == GL_TRUE; }});
}

TEST_F(GLObjectsTest, ShaderRecordDeletesItsProgramAndShaders) {
  const char* text = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  // One fragment source and no vertex source, so the record holds no vertex shader.
  ShaderRecord record(make_shader(0, nullptr, 1, &text));
  ASSERT_TRUE(record);
  const unsigned int program = record->program, shader = record->fragmentShader;
  EXPECT_EQ(record->vertexShader, 0u);
  ASSERT_TRUE(glIsProgram(program));
  ASSERT_TRUE(glIsShader(shader));
  // Moving the record must not delete anything; only the reset of the new holder frees the program
  // and its shader.
  ShaderRecord moved = std::move(record);
  EXPECT_TRUE(glIsProgram(program));
  moved.reset();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsShader(shader));
}

TEST_F(GLObjectsTest, BindingGuardRestoresTheCallersFramebuffersAndBuffers) {
  GLTexture colour = GLTexture::create();
  glBindTexture(GL_TEXTURE_2D, colour.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLFramebuffer target = GLFramebuffer::create(), other = GLFramebuffer::create();
  // Both framebuffers get the same texture on attachments 0 and 1, so either can be chosen as draw
  // or read buffer without a GL error.
  for (const GLFramebuffer* f : {&target, &other}) {
    glBindFramebuffer(GL_FRAMEBUFFER, f->id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.id(), 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, colour.id(), 0);
  }
  auto binding = [](GLenum which) {
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
  };
  // The caller draws into `target` (attachment 1) and reads the window.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The window's read buffer is taken while the default framebuffer is bound, so it can be
  // compared once the guard has restored the read side.
  const GLint windowReadBuffer = binding(GL_READ_BUFFER);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.id());
  glDrawBuffer(GL_COLOR_ATTACHMENT1);
  {
    // The guard records the state at this point: draw framebuffer `target` with attachment 1, and
    // read framebuffer 0 with the window's read buffer.
    const GLFramebufferBinding caller;
    glBindFramebuffer(GL_FRAMEBUFFER, other.id());
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // restoreDraw puts back only the draw side, so the read binding still names `other`.
    caller.restoreDraw();
    EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), GLint(target.id()));
    EXPECT_EQ(binding(GL_DRAW_BUFFER), GL_COLOR_ATTACHMENT1);
    EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), GLint(other.id()));
    // The draw side is changed again after restoreDraw, so the checks after the scope show that
    // the guard's destruction restores both sides.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other.id());
  }
  EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), GLint(target.id()));
  EXPECT_EQ(binding(GL_DRAW_BUFFER), GL_COLOR_ATTACHMENT1);
  EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(binding(GL_READ_BUFFER), windowReadBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Covers every call above, including the draw and read buffer changes made under each binding.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLObjectsTest, RendererFreesEveryTextureItOwns) {
  // Values x * 16 give 0 to 240 across the 16 columns of an 8-bit volume.
  auto volume = rt::makeVolume(16, 16, 16, DATA_8BIT, [](int x, int, int) { return x * 16; });
  std::string error;
  auto renderer = std::make_unique<VolumeRenderer>();
  ASSERT_TRUE(renderer->init(&volume, rt::shaders(&error), 64, 64, &error)) << error;
  // Names that were never bound (three of the seven) are not textures yet.
  std::vector<unsigned int> names;
  // Only names that are textures now are kept, so the check after destruction sees only objects
  // that existed.
  for (unsigned int n : renderer->ownedTextureNames())
    if (glIsTexture(n)) names.push_back(n);
  ASSERT_EQ(names.size(), 13u);
  // Destroying the renderer must delete every texture it created.
  renderer.reset();
  for (unsigned int n : names) EXPECT_FALSE(glIsTexture(n)) << n;
}

}  // namespace
