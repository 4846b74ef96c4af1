#include "render/GLShaders.h"

// GLEW before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Whole file into a zero-terminated buffer; false if it cannot be opened.
bool readWhole(const std::string& path, std::vector<char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  out->assign(static_cast<size_t>(size), '\0');
  if (size > 0) in.read(out->data(), size);
  out->resize(static_cast<size_t>(in.gcount() > 0 ? in.gcount() : 0));
  return true;
}

std::string infoLog(unsigned int object, bool program) {
  GLint length = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return std::string();
  std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
  GLsizei written = 0;
  if (program)
    glGetProgramInfoLog(object, length, &written, log.data());
  else
    glGetShaderInfoLog(object, length, &written, log.data());
  return std::string(log.data(), static_cast<size_t>(written));
}

bool shadersSupported() {
  return GLEW_ARB_shader_objects && GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader &&
         GLEW_ARB_shading_language_100 && glCreateProgram != nullptr;
}

GLShader compile(GLenum type, const char** source, std::string* log) {
  GLShader shader = GLShader::create(type);
  glShaderSource(shader.id(), 1, source, nullptr);
  glCompileShader(shader.id());
  printShaderInfoLog(shader.id());
  GLint ok = GL_FALSE;
  glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE && log) *log = infoLog(shader.id(), false);
  return shader;
}

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

void printShaderInfoLog(unsigned int object) {
  bool program = glIsProgram(object) == GL_TRUE;
  std::string log = infoLog(object, program);
  if (!log.empty()) std::printf("\n%s", log.c_str());
}

char* textFileRead(const std::string& path) {
  std::vector<char> text;
  if (!readWhole(path, &text)) {
    std::printf("Can't open file: %s\n", path.c_str());
    return nullptr;
  }
  if (text.empty()) return nullptr;
  char* out = new char[text.size() + 1];
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = '\0';
  return out;
}

_shader_type* make_shader(int vertexCount, const char** vertexSource, int fragmentCount, const char** fragmentSource,
                          std::string* error) {
  if (!shadersSupported()) {
    std::fprintf(stderr, "OpenGL Shading Language not supported\n");
    setError(error, "OpenGL Shading Language not supported");
    return nullptr;
  }
  bool useVertex = vertexCount == 1;
  bool useFragment = fragmentCount == 1;
  if ((useVertex && (!vertexSource || !*vertexSource)) || (useFragment && (!fragmentSource || !*fragmentSource))) {
    setError(error, "A shader has no source text.");
    return nullptr;
  }
  GLProgram program = GLProgram::create();
  if (!program) {
    std::printf("Can't generate program name\n");
    setError(error, "Can't generate program name");
    return nullptr;
  }
  std::string compileLog;
  GLShader vertexShader, fragmentShader;
  if (useVertex) {
    vertexShader = compile(GL_VERTEX_SHADER, vertexSource, &compileLog);
    glAttachShader(program.id(), vertexShader.id());
  }
  if (useFragment) {
    fragmentShader = compile(GL_FRAGMENT_SHADER, fragmentSource, &compileLog);
    glAttachShader(program.id(), fragmentShader.id());
  }
  glLinkProgram(program.id());
  printShaderInfoLog(program.id());
  GLint linked = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::fprintf(stderr, "The shader could not be linked!\n");
    setError(error, "The shader could not be linked!" + (compileLog.empty() ? std::string() : "\n" + compileLog));
    return nullptr;
  }
  auto* record = new _shader_type();
  record->program = program.release();
  record->vertexCount = useVertex ? 1 : 0;
  record->vertexShader = vertexShader.release();
  record->fragmentCount = useFragment ? 1 : 0;
  record->fragmentShader = fragmentShader.release();
  return record;
}

void delete_shader(_shader_type* shader) {
  if (!shader) return;
  // The owners delete the names (in the current context, if any).
  GLShader(shader->vertexShader).reset();
  GLShader(shader->fragmentShader).reset();
  GLProgram(shader->program).reset();
  delete shader;
}

unsigned int shader_program(const _shader_type* shader) { return shader ? shader->program : 0; }

void ShaderLibrary::release() {
  ShaderRecord* records[] = {&shader_depth_storage_volumedata,
                             &shader_depth_storage_geometry,
                             &shader_toon_cursor3d_axis_x,
                             &shader_toon_cursor3d_axis_y,
                             &shader_toon_cursor3d_axis_z,
                             &shader_toon_cube_wireframe,
                             &shader_toon_geometry_wireframe,
                             &shader_label,
                             &shader_lens,
                             &shader_probe,
                             &blockFaces,
                             &plainVariants[0],
                             &plainVariants[1],
                             &plainVariants[2],
                             &plainVariants[3]};
  for (ShaderRecord* record : records) record->reset();
  for (ShaderRecord& record : program3DVariants) record.reset();
  shaderProgram3D.reset();
  shaderProgramPlain.reset();
  fragmentShader3D.reset();
  fragmentShaderPlain.reset();
  volumePrograms.clear();
  built = false;
}

const char** ShaderLibrary::readTextFile(const std::string& shaderPath, const std::string& headerPath) {
  return readTextFileWith(shaderPath, headerPath, std::string());
}

const char** ShaderLibrary::readTextFileWith(const std::string& shaderPath, const std::string& headerPath,
                                             const std::string& defines) {
  static const char* none = nullptr;
  std::vector<char> header, shader;
  const bool haveHeader = readWhole(headerPath, &header);
  if (!haveHeader || !readWhole(shaderPath, &shader)) {
    std::printf("Unable to open files%s %s\n", shaderPath.c_str(), headerPath.c_str());
    unreadablePath = haveHeader ? shaderPath : headerPath;
    shaderSource.reset();
    return &none;
  }
  unreadablePath.clear();
  if (!defines.empty()) {
    // After the last leading directive line (#version, #extension).
    std::string text(header.begin(), header.end());
    size_t at = 0;
    while (at < text.size() && (text.compare(at, 8, "#version") == 0 || text.compare(at, 10, "#extension") == 0)) {
      size_t end = text.find('\n', at);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    text.insert(at, defines);
    header.assign(text.begin(), text.end());
  }
  shaderSource.reset(new char[header.size() + shader.size() + 1]);
  std::copy(header.begin(), header.end(), shaderSource.get());
  std::copy(shader.begin(), shader.end(), shaderSource.get() + header.size());
  shaderSource[header.size() + shader.size()] = '\0';
  sourcePointer = shaderSource.get();
  return const_cast<const char**>(&sourcePointer);
}

const char** ShaderLibrary::readTextShader(const std::string& path) {
  static const char* none = nullptr;
  shaderSource.reset(textFileRead(path));
  unreadablePath = shaderSource ? std::string() : path;
  if (!shaderSource) return &none;
  sourcePointer = shaderSource.get();
  return const_cast<const char**>(&sourcePointer);
}

bool ShaderLibrary::buildPlainProgram(const char* text, const std::string& path, GLShader* shader, GLProgram* program,
                                      std::string* error) {
  if (!text) {
    setError(error, "Unable to read the shader file " + (unreadablePath.empty() ? path : unreadablePath));
    return false;
  }
  std::string log;
  *shader = compile(GL_FRAGMENT_SHADER, &text, &log);
  *program = GLProgram::create();
  glAttachShader(program->id(), shader->id());
  glLinkProgram(program->id());
  printShaderInfoLog(program->id());
  GLint linked = GL_FALSE;
  glGetProgramiv(program->id(), GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    setError(error, "The shader " + path + " could not be linked!" + (log.empty() ? std::string() : "\n" + log));
    return false;
  }
  return true;
}

bool ShaderLibrary::initShader(const std::string& shader3DPath, const std::string& plainPath,
                               const std::string& headerPath, std::string* error) {
  if (!shadersSupported()) {
    setError(error, "OpenGL Shading Language not supported");
    return false;
  }
  if (!buildPlainProgram(*readTextFile(shader3DPath, headerPath), shader3DPath, &fragmentShader3D, &shaderProgram3D,
                         error)) {
    std::fprintf(stderr, "wxGLVolumeRender::InitShader() The 3D shader could not be linked!\n");
    return false;
  }
  if (!buildPlainProgram(*readTextFile(plainPath, headerPath), plainPath, &fragmentShaderPlain, &shaderProgramPlain,
                         error)) {
    std::fprintf(stderr, "wxGLVolumeRender::InitShader() The plain shader could not be linked!\n");
    return false;
  }
  return true;
}

bool ShaderLibrary::build(const std::string& basePath, std::string* error) {
  release();
  const std::string dir = basePath + "/shaders/";
  const std::string header = dir + "glslDefs.h";
  bool ok = initShader(dir + "fragmentShader3D.glsl", dir + "fragmentShaderPlain.glsl", header, error);
  struct Item {
    ShaderRecord* target;
    const char* file;
    int reader;  // 0 with the header, 1 textFileRead, 2 readTextShader
    const char* defines;
  } items[] = {
      {&shader_depth_storage_volumedata, "depth_volumedata_storage_fs.glsl", 0, "#define NYRA_BLOCKENTRY 1\n"},
      {&shader_lens, "fragmentLens3D.glsl", 0, "#define NYRA_SELECTION 1\n"},
      {&shader_probe, "fragmentProbe3D.glsl", 0, "#define NYRA_SELECTION 1\n#define NYRA_BLOCKENTRY 1\n"},
      {&shader_depth_storage_geometry, "depth_geometry_storage_fs.glsl", 1, ""},
      {&shader_toon_cursor3d_axis_x, "toon_cursor_x_fs.glsl", 2, ""},
      {&shader_toon_cursor3d_axis_y, "toon_cursor_y_fs.glsl", 2, ""},
      {&shader_toon_cursor3d_axis_z, "toon_cursor_z_fs.glsl", 2, ""},
      {&shader_toon_cube_wireframe, "toon_wireframe_fs.glsl", 2, ""},
      {&shader_toon_geometry_wireframe, "toon_geometry_fs.glsl", 2, ""},
      {&shader_label, "label_fs.glsl", 2, ""},
      {&blockFaces, "block_faces_fs.glsl", 2, ""},
      {&plainVariants[0], "fragmentShaderPlain.glsl", 0, "#define NYRA_TAGS 0\n#define NYRA_SELECTION 0\n"},
      {&plainVariants[1], "fragmentShaderPlain.glsl", 0, "#define NYRA_TAGS 1\n#define NYRA_SELECTION 0\n"},
      {&plainVariants[2], "fragmentShaderPlain.glsl", 0, "#define NYRA_TAGS 0\n#define NYRA_SELECTION 1\n"},
      {&plainVariants[3], "fragmentShaderPlain.glsl", 0, "#define NYRA_TAGS 1\n#define NYRA_SELECTION 1\n"},
  };
  // The ray-casting variants, one per combination of the switches.
  std::string variantDefines[8];
  std::vector<Item> all(std::begin(items), std::end(items));
  for (int v = 0; v < 8; ++v) {
    variantDefines[v] = std::string("#define NYRA_TAGS ") + ((v & 1) ? "1" : "0") + "\n#define NYRA_PLANES " +
                        ((v & 2) ? "1" : "0") + "\n#define NYRA_SHADING " + ((v & 4) ? "1" : "0") +
                        "\n#define NYRA_BLOCKENTRY 1\n";
    all.push_back({&program3DVariants[v], "fragmentShader3D.glsl", 0, variantDefines[v].c_str()});
  }
  for (const Item& item : all) {
    if (!ok) break;
    const std::string path = dir + item.file;
    std::string why;
    unreadablePath.clear();
    if (item.reader == 0) {
      item.target->reset(make_shader(0, nullptr, 1, readTextFileWith(path, header, item.defines), &why));
    } else if (item.reader == 1) {
      std::unique_ptr<char[]> text(textFileRead(path));
      if (!text) unreadablePath = path;
      const char* p = text.get();
      item.target->reset(make_shader(0, nullptr, 1, &p, &why));
    } else {
      item.target->reset(make_shader(0, nullptr, 1, readTextShader(path), &why));
    }
    if (!*item.target && !unreadablePath.empty()) {
      setError(error, "Unable to read the shader file " + unreadablePath);
      ok = false;
    } else if (!*item.target) {
      setError(error, "The shader " + path + " could not be built: " + why);
      ok = false;
    }
  }
  shaderSource.reset();
  if (!ok) {
    release();
    return false;
  }
  volumePrograms = {shaderProgram3D.id(), shaderProgramPlain.id(), shader_depth_storage_volumedata->program,
                    shader_lens->program, shader_probe->program};
  for (const ShaderRecord& v : program3DVariants) volumePrograms.push_back(v->program);
  for (const ShaderRecord& v : plainVariants) volumePrograms.push_back(v->program);
  built = true;
  return true;
}
