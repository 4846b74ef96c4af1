// The reference of the 3D view's frame cost: a bare single-pass ray caster.
// One fragment program over the front faces of the volume's box marches each
// ray from the face through the volume at the renderer's step, classifies
// every sample through transfer function A and composites front to back
// until the ray leaves the box or is opaque. No helper images, no empty
// space skipping, no tags, planes or tools, no depth hand-back: what any ray
// caster must at least do for the same volume, viewport, step and table. It
// samples the renderer's own volume and table textures (units 1 and 0).
#pragma once

// GLEW before any other GL header.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "data/DCMDataStruct.h"
#include "render/VolumeRenderer.h"
#include "tf/TransferFunctionModel.h"

namespace bench {

class BareRayCaster {
 public:
  ~BareRayCaster() {
    if (program) glDeleteProgram(program);
    if (shader) glDeleteShader(shader);
  }
  // Builds the program in the current context; false with the compiler's log.
  bool build(std::string* error) {
    static const char* source = R"(#version 120
uniform sampler3D IMAGE3D;
uniform sampler1D TRANSFERFUNCTION1D;
uniform vec3 direction;   // texture units per object unit
uniform float stepSize;   // object units
uniform vec3 valueScale;  // x: table coordinate per sample, z: table entries
void main() {
  vec3 o = gl_TexCoord[1].xyz;
  vec3 inv = 1.0 / direction;
  vec3 far = max((vec3(0.0) - o) * inv, (vec3(1.0) - o) * inv);
  float tFar = min(min(far.x, far.y), far.z);
  vec3 delta = direction * stepSize;
  vec3 pos = o;
  vec4 acc = vec4(0.0);
  float t = 0.0;
  for (int i = 0; i < 2048; ++i) {
    if (t > tFar || acc.a >= 0.95) break;
    float s = texture3D(IMAGE3D, pos).r;
    float c = clamp(s * valueScale.x, 0.0, 1.0) * (1.0 - 1.0 / valueScale.z) + 0.5 / valueScale.z;
    vec4 colour = texture1D(TRANSFERFUNCTION1D, c);
    acc.rgb += (1.0 - acc.a) * colour.a * colour.rgb;
    acc.a += (1.0 - acc.a) * colour.a;
    pos += delta;
    t += stepSize;
  }
  gl_FragColor = vec4(acc.rgb + (1.0 - acc.a) * vec3(0.5), 1.0);
}
)";
    shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      char log[2048] = {0};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      if (error) *error = std::string("bare ray caster: ") + log;
      return false;
    }
    return true;
  }

  // One frame into the current framebuffer with the 3D view's transform.
  void draw(VolumeRenderer& renderer, const _DCMDataStruct& data, const _ViewState& view, const _ShaderParams& p,
            int tableEntries) {
    const _FloatParams& f = p.floatParams;
    glViewport(0, 0, view.viewportWidth, view.viewportHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float depthScale = view.scale > 1.0f ? view.scale : 1.0f;
    glOrtho(f.orthoLeft, f.orthoRight, f.orthoBottom, f.orthoTop, f.orthoNear * depthScale, f.orthoFar * depthScale);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(view.translation[0], view.translation[1], 0.0f);
    glMultMatrixf(view.rotationMatrix);
    glScalef(view.scale, view.scale, view.scale);
    glTranslatef(-data.normalizedExtent[0] / 2, -data.normalizedExtent[1] / 2, -data.normalizedExtent[2] / 2);
    // Viewing direction in object space: minus the third row of the
    // modelview's rotation (orthonormal times a uniform scale), normalised.
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    float dir[3] = {-mv[2], -mv[6], -mv[10]};
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int k = 0; k < 3; ++k) dir[k] = dir[k] / len * data.inverseExtent[k];
    const float typeMax = data.dataType == DATA_16BIT ? 65535.0f : 255.0f;
    const float valueScale[3] = {typeMax / float(TransferFunction_workspace(data.maxScalarValue).maxValue), 1.0f,
                                 float(tableEntries)};
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "IMAGE3D"), 1);
    glUniform1i(glGetUniformLocation(program, "TRANSFERFUNCTION1D"), 0);
    glUniform3fv(glGetUniformLocation(program, "direction"), 1, dir);
    glUniform1f(glGetUniformLocation(program, "stepSize"), renderer.getStepSize());
    glUniform3fv(glGetUniformLocation(program, "valueScale"), 1, valueScale);
    renderer.drawBoundingGeometry(VOLUME3D, f.cursorPosition);
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
  }

 private:
  GLuint shader = 0;
  GLuint program = 0;
};

}  // namespace bench
