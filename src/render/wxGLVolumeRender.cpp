// GLEW must come before any other GL header.
#include <GL/glew.h>

#include "render/wxGLVolumeRender.h"

#include <cstdio>
#include <cstdlib>

#include <wx/dcclient.h>

#include "data/DCMDataStruct.h"
#include "interaction/InteractionEvents.h"
#include "interaction/Interactions.h"
#include "render/GLShaders.h"
#include "render/VolumeRenderer.h"

wxGLContext* wxGLVolumeRender::sharedContext = nullptr;
std::unique_ptr<ShaderLibrary> wxGLVolumeRender::shaders;
VolumeRenderer* wxGLVolumeRender::renderer = nullptr;
wxGLVolumeRender* wxGLVolumeRender::rendererCanvas = nullptr;
std::vector<uint8_t> wxGLVolumeRender::pendingTF[2];
bool wxGLVolumeRender::glReady = false;
std::string wxGLVolumeRender::glError;
long wxGLVolumeRender::frameCount[4] = {0, 0, 0, 0};

namespace {

void uploadTable(VolumeRenderer* r, int which, const std::vector<uint8_t>& bytes) {
  if (!r || bytes.size() < 8) return;
  std::vector<float> rgba(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) rgba[i] = bytes[i] / 255.0f;
  std::string error;
  if (!r->uploadTransferFunction(which, rgba.data(), static_cast<int>(bytes.size() / 4), &error))
    std::fprintf(stderr, "wxGLVolumeRender: transfer function not uploaded: %s\n", error.c_str());
}

}  // namespace

wxGLVolumeRender::wxGLVolumeRender(wxWindow* parent, int* attribList, _DCMDataStruct* data,
                                   Interactions* interactions_, int canvasType_, int contextCount,
                                   std::string basePath_)
    : wxGLCanvas(parent, wxID_ANY, attribList, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      volumeData(data),
      interactions(interactions_),
      canvasType(canvasType_),
      basePath(std::move(basePath_)) {
  if (!sharedContext) sharedContext = new wxGLContext(this);
  if (canvasType == VOLUME3D) {
    // The first canvas of a pipeline resets the process-wide shader parameters
    // and owns the control volume.
    if (contextCount == 0 && volumeData) Interactions::resetStaticParams(*volumeData);
    if (volumeData) controlVolume = std::make_unique<ControlVolume>(volumeData, 0u, this);
  }
  if (interactions) interactions->setCanvas(canvasType, this);

  Bind(wxEVT_PAINT, &wxGLVolumeRender::OnPaint, this);
  Bind(wxEVT_SIZE, &wxGLVolumeRender::OnSize, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxGLVolumeRender::OnEraseBackground, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                    wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL,
                    wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
    Bind(type, &wxGLVolumeRender::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &wxGLVolumeRender::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &wxGLVolumeRender::OnKeyUp, this);
}

wxGLVolumeRender::~wxGLVolumeRender() {
  if (interactions) interactions->setCanvas(canvasType, nullptr);
  if (ownedRenderer) {
    // GPU resources are released in the shared context.
    if (sharedContext && IsShownOnScreen()) sharedContext->SetCurrent(*this);
    if (renderer == ownedRenderer.get()) {
      renderer = nullptr;
      rendererCanvas = nullptr;
    }
    ownedRenderer.reset();
  }
}

void wxGLVolumeRender::setTransferFunction(int which, const std::vector<uint8_t>& rgbaBytes) {
  if (which < 0 || which > 1) return;
  pendingTF[which] = rgbaBytes;
  // Upload now when the renderer's canvas can take the context; otherwise the
  // renderer takes the kept table when it is made.
  if (renderer && rendererCanvas && sharedContext && rendererCanvas->IsShownOnScreen()) {
    sharedContext->SetCurrent(*rendererCanvas);
    uploadTable(renderer, which, rgbaBytes);
  }
}

void wxGLVolumeRender::setDrawPlaneSide1(int kind, bool on) { Interactions::setDrawPlaneSide1(kind, on); }
void wxGLVolumeRender::setClippingPlaneSide1(int kind, bool on) { Interactions::setClippingPlaneSide1(kind, on); }

bool wxGLVolumeRender::queryGpuLimits(int limits[4]) {
  if (!glReady || !renderer) return false;
  GLint values[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &values[0]);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &values[1]);
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &values[2]);
  glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &values[3]);
  for (int i = 0; i < 4; ++i) limits[i] = values[i];
  return true;
}

long wxGLVolumeRender::framesDrawn(int kind) { return (kind >= 0 && kind < 4) ? frameCount[kind] : 0; }

void wxGLVolumeRender::makeCurrent() {
  if (sharedContext && IsShownOnScreen()) sharedContext->SetCurrent(*this);
}

void wxGLVolumeRender::setCursorShape(CanvasCursorShape shape) {
  switch (shape) {
    case CURSOR_SHAPE_BULLSEYE: SetCursor(wxCursor(wxCURSOR_BULLSEYE)); break;
    case CURSOR_SHAPE_PENCIL: SetCursor(wxCursor(wxCURSOR_PENCIL)); break;
    case CURSOR_SHAPE_SPRAYCAN: SetCursor(wxCursor(wxCURSOR_SPRAYCAN)); break;
    case CURSOR_SHAPE_BLANK: SetCursor(wxCursor(wxCURSOR_BLANK)); break;
    case CURSOR_SHAPE_ARROW: default: SetCursor(wxCursor(wxCURSOR_ARROW)); break;
  }
}

bool wxGLVolumeRender::uploadControlVolume(const _DCMDataStruct& data, unsigned int) {
  if (!renderer || !sharedContext || !IsShownOnScreen()) return false;
  sharedContext->SetCurrent(*this);
  std::string error;
  if (!renderer->uploadControlVolume(&error)) {
    std::fprintf(stderr, "wxGLVolumeRender: control volume not uploaded: %s\n", error.c_str());
    return false;
  }
  (void)data;
  return true;
}

void wxGLVolumeRender::fatalGPUFailure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

bool wxGLVolumeRender::ensureRenderer() {
  if (!shaders) {
    std::string error;
    if (!GLRenderer_initGL(&error)) fatalGPUFailure("wxGLVolumeRender::InitGL() " + error);
    shaders = std::make_unique<ShaderLibrary>();
    if (!shaders->build(basePath, &error)) fatalGPUFailure("wxGLVolumeRender::InitShader() " + error);
    glReady = true;
  }
  if (renderer) return true;
  if (canvasType != VOLUME3D || !volumeData || !DataType_isDisplayable(volumeData->dataType)) return false;
  const wxSize size = GetClientSize();
  auto created = std::make_unique<VolumeRenderer>();
  std::string error;
  if (!created->init(volumeData, shaders.get(), std::max(1, size.x), std::max(1, size.y), &error)) {
    glError = error;
    std::fprintf(stderr, "wxGLVolumeRender: %s\n", error.c_str());
    return false;
  }
  ownedRenderer = std::move(created);
  renderer = ownedRenderer.get();
  rendererCanvas = this;
  for (int which = 0; which < 2; ++which) uploadTable(renderer, which, pendingTF[which]);
  // The slice views painted before the volume existed: draw them again.
  if (interactions) interactions->RefreshCanvas(3);
  return true;
}

void wxGLVolumeRender::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  const size_t pixels = static_cast<size_t>(std::max(0, size.x)) * static_cast<size_t>(std::max(0, size.y));
  if (depthImage.size() < pixels) depthImage.resize(pixels);
  if (ownedRenderer && sharedContext && IsShownOnScreen()) {
    sharedContext->SetCurrent(*this);
    ownedRenderer->resize(std::max(1, size.x), std::max(1, size.y));
  }
  Refresh(false);
  event.Skip();
}

void wxGLVolumeRender::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  drawFrame(nullptr, nullptr, nullptr);
}

bool wxGLVolumeRender::renderAndRead(std::vector<uint8_t>* rgba, int* width, int* height) {
  return drawFrame(rgba, width, height);
}

bool wxGLVolumeRender::drawFrame(std::vector<uint8_t>* readBack, int* readWidth, int* readHeight) {
  if (!IsShownOnScreen() || !sharedContext) return false;
  sharedContext->SetCurrent(*this);
  const wxSize size = GetClientSize();
  const int w = std::max(1, size.x), h = std::max(1, size.y);
  if (depthImage.size() < static_cast<size_t>(w) * h) depthImage.resize(static_cast<size_t>(w) * h);

  auto readPixels = [&]() {
    if (!readBack) return;
    readBack->resize(static_cast<size_t>(w) * h * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, readBack->data());
    if (readWidth) *readWidth = w;
    if (readHeight) *readHeight = h;
  };

  if (!ensureRenderer() || !interactions) {
    glViewport(0, 0, w, h);
    glClearColor(kClear3D[0], kClear3D[1], kClear3D[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    readPixels();
    SwapBuffers();
    return readBack != nullptr;
  }

  _ShaderParams params;
  params.intParams = Interactions::intParams;
  params.floatParams = Interactions::floatParams;
  params.renderVars = Interactions::renderVars;
  params.lensVars = Interactions::lensVars;
  params.probeVars = Interactions::probeVars;
  _ViewHandBack out;
  bool ok = false;
  if (canvasType == VOLUME3D) {
    _ViewState view;
    const _Matrix16 rotation = interactions->getRotationMatrix();
    for (int i = 0; i < 16; ++i) view.rotationMatrix[i] = rotation.m[i];
    view.scale = interactions->getScale();
    view.translation[0] = interactions->getTranslation(0);
    view.translation[1] = interactions->getTranslation(1);
    view.boundingBoxChecked = interactions->isBoundingBoxChecked();
    view.queryToolType = interactions->getQueryToolType();
    view.viewportWidth = w;
    view.viewportHeight = h;
    if (ownedRenderer->getOffscreenWidth() != w || ownedRenderer->getOffscreenHeight() != h)
      ownedRenderer->resize(w, h);
    ok = renderer->render3D(view, params, &out, depthImage.data(), depthImage.size());
  } else {
    ok = renderer->renderSlice(canvasType, w, h, params, &out, depthImage.data(), depthImage.size());
  }
  readPixels();
  SwapBuffers();
  if (!ok) return false;
  ++frameCount[canvasType];
  interactions->setModelViewMatrix(canvasType, out.modelViewMatrix);
  interactions->setProjectionMatrix(canvasType, out.projectionMatrix);
  interactions->setViewport(canvasType, out.viewport);
  if (out.depthImageWritten)
    interactions->setDepthBuffer(canvasType, depthImage.data(), out.viewport[2], out.viewport[3]);
  return true;
}

void wxGLVolumeRender::OnMouse(wxMouseEvent& event) {
  if (!interactions) {
    event.Skip();
    return;
  }
  MouseEventInfo info;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_MOTION) {
    info.kind = MOUSE_MOTION;
  } else if (type == wxEVT_MOUSEWHEEL) {
    info.kind = MOUSE_WHEEL;
  } else if (event.ButtonDClick()) {
    info.kind = MOUSE_DCLICK;
  } else if (event.ButtonDown()) {
    info.kind = MOUSE_DOWN;
  } else if (event.ButtonUp()) {
    info.kind = MOUSE_UP;
  } else {
    event.Skip();
    return;
  }
  info.button = event.GetButton() == wxMOUSE_BTN_LEFT     ? MOUSE_BUTTON_LEFT
                : event.GetButton() == wxMOUSE_BTN_MIDDLE ? MOUSE_BUTTON_MIDDLE
                : event.GetButton() == wxMOUSE_BTN_RIGHT  ? MOUSE_BUTTON_RIGHT
                                                          : MOUSE_BUTTON_NONE;
  info.x = event.GetX();
  info.y = event.GetY();
  info.wheelRotation = event.GetWheelRotation();
  info.leftDown = event.LeftIsDown();
  info.middleDown = event.MiddleIsDown();
  info.rightDown = event.RightIsDown();
  const wxSize size = GetClientSize();
  info.canvasWidth = size.x;
  info.canvasHeight = size.y;
  switch (info.kind) {
    case MOUSE_DOWN:
    case MOUSE_DCLICK:
      SetFocus();
      interactions->MouseDown(info, canvasType);
      event.Skip();
      break;
    case MOUSE_UP:
      interactions->MouseUp(info, canvasType);
      event.Skip();
      break;
    case MOUSE_MOTION:
      interactions->MouseMove(info, canvasType);
      break;
    case MOUSE_WHEEL:
      interactions->MouseWheelMoved(info, canvasType);
      event.Skip();
      break;
    default:
      event.Skip();
      break;
  }
}

void wxGLVolumeRender::OnKeyDown(wxKeyEvent& event) {
  if (interactions) interactions->KeyPressed(event.GetKeyCode(), canvasType);
  event.Skip();
}

void wxGLVolumeRender::OnKeyUp(wxKeyEvent& event) {
  if (interactions) interactions->KeyReleased(event.GetKeyCode(), canvasType);
  event.Skip();
}
