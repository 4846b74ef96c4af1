// Shader programs of the renderer: loading of the GLSL sources from
// <basePath>/shaders/, compiling and linking. Needs a current GL context with
// GLEW initialised.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/GLObjects.h"

struct _shader_type {
  unsigned int program = 0;
  int vertexCount = 0;
  unsigned int vertexShader = 0;
  int fragmentCount = 0;
  unsigned int fragmentShader = 0;
};

// Builds a program from at most one vertex and one fragment source. Returns
// null (and a readable reason in *error when given) if shaders are not
// supported, a source is missing, or the program does not link. The caller
// owns the record; release it with delete_shader (a ShaderRecord does).
_shader_type* make_shader(int vertexCount, const char** vertexSource, int fragmentCount, const char** fragmentSource,
                          std::string* error = nullptr);
// Deletes the record's shaders and program (when a context is current) and
// the record.
void delete_shader(_shader_type* shader);
struct ShaderRecordDeleter {
  void operator()(_shader_type* shader) const { delete_shader(shader); }
};
// The owner of a record built by make_shader.
using ShaderRecord = std::unique_ptr<_shader_type, ShaderRecordDeleter>;
unsigned int shader_program(const _shader_type* shader);
// Prints a shader's or program's info log as "\n%s" to standard output when
// it is not empty.
void printShaderInfoLog(unsigned int object);
// The whole file as a newly allocated zero-terminated text (caller owns it,
// delete[]), or null if it cannot be opened or is empty.
char* textFileRead(const std::string& path);

// The eleven programs of the views, built once per GL context.
class ShaderLibrary {
 public:
  ShaderLibrary() = default;
  ShaderLibrary(const ShaderLibrary&) = delete;
  ShaderLibrary& operator=(const ShaderLibrary&) = delete;

  // Builds every program from <basePath>/shaders/. On failure returns false
  // with a message naming the file; programs built so far are released.
  bool build(const std::string& basePath, std::string* error);
  bool isBuilt() const { return built; }

  // Header text followed by shader text, kept in shaderSource. Returns the
  // address of shaderSource (null text when a file could not be read).
  const char** readTextFile(const std::string& shaderPath, const std::string& headerPath);
  // The file's text in shaderSource (null if unreadable or empty).
  const char** readTextShader(const std::string& path);
  // As readTextFile, with compile switches (lines of #define) placed after
  // the header's #version and #extension lines.
  const char** readTextFileWith(const std::string& shaderPath, const std::string& headerPath,
                                const std::string& defines);
  // Builds shaderProgram3D and shaderProgramPlain.
  bool initShader(const std::string& shader3DPath, const std::string& plainPath, const std::string& headerPath,
                  std::string* error);

  GLProgram shaderProgram3D;
  GLProgram shaderProgramPlain;
  GLShader fragmentShader3D;
  GLShader fragmentShaderPlain;
  ShaderRecord shader_depth_storage_volumedata;
  ShaderRecord shader_depth_storage_geometry;
  ShaderRecord shader_toon_cursor3d_axis_x;
  ShaderRecord shader_toon_cursor3d_axis_y;
  ShaderRecord shader_toon_cursor3d_axis_z;
  ShaderRecord shader_toon_cube_wireframe;
  ShaderRecord shader_toon_geometry_wireframe;
  ShaderRecord shader_label;
  ShaderRecord shader_lens;
  ShaderRecord shader_probe;

  // Ray-casting programs of the 3D view compiled with only the features in
  // use: index bit 0 = control-volume tags, bit 1 = slice planes, bit 2 =
  // gradient shading. They start
  // each ray at its first occupied block. shaderProgram3D has every feature
  // and marches from the box face.
  ShaderRecord program3DVariants[8];
  // Slice programs with only the features in use: bit 0 = tags, bit 1 =
  // probe. shaderProgramPlain has both.
  ShaderRecord plainVariants[4];
  // Nearest and farthest faces of the occupied blocks (block_faces_fs.glsl).
  ShaderRecord blockFaces;

  // Every program that takes the volume uniforms.
  std::vector<unsigned int> volumePrograms;

 private:
  // Deletes every program (in the current context).
  void release();
  bool buildPlainProgram(const char* text, const std::string& path, GLShader* shader, GLProgram* program,
                         std::string* error);

  std::unique_ptr<char[]> shaderSource;
  const char* sourcePointer = nullptr;
  // The file the last read could not open (the header or the shader).
  std::string unreadablePath;
  bool built = false;
};
