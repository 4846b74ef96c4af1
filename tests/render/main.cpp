// Renderer tests: GLUT is initialised for the bitmap font of the view labels;
// the offscreen GL context is created by the first test that needs it.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  bool listing = ::testing::GTEST_FLAG(list_tests);
  if (!listing && std::getenv("DISPLAY")) glutInit(&argc, argv);
  return RUN_ALL_TESTS();
}
