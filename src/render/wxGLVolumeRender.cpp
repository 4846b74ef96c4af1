// GLEW must come before any other GL header.
#include <GL/glew.h>

#include "render/wxGLVolumeRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <wx/dcclient.h>

#include "data/DCMDataStruct.h"
#include "interaction/InteractionEvents.h"
#include "interaction/Interactions.h"
#include "render/GLOffscreenContext.h"
#include "render/InteractionsFrame.h"
#include "render/LevelOfDetail.h"
#include "render/PictureRender.h"
#include "render/SharedGPUState.h"
#include "render/Volume.h"
#include "render/VolumeRenderer.h"

// The one GL context that every canvas draws with. The first canvas constructed creates it, and
// each draw, resize or upload makes it current on a canvas that is on screen.
wxGLContext* wxGLVolumeRender::sharedContext = nullptr;
// buttonHeld runs from a mouse down or double click until endInteraction. pulsing runs from a
// wheel or key event until the settle timer fires. Together they are isInteracting, which picks
// the reduced level of detail of the 3D view.
bool wxGLVolumeRender::buttonHeld = false;
bool wxGLVolumeRender::pulsing = false;

namespace {
// Built on first use and shared by every canvas. drawFrame asks it for the reduction of each 3D
// frame and feeds it the measured time of each successful one.
LevelOfDetail& levelOfDetail() {
  static LevelOfDetail lod;
  return lod;
}
}  // namespace
// Every constructed canvas not yet destroyed, in construction order. makeSharedCurrent,
// rendererOwner and live3DCanvas scan it in this order, so the earliest match wins.
std::vector<wxGLVolumeRender*> wxGLVolumeRender::liveCanvases;

namespace {
// Empty until setFailureHandler sets it. While it is empty, reportFailure only prints.
std::function<void(wxGLVolumeRender::GPUFailure, const std::string&)>& failureHandler() {
  static std::function<void(wxGLVolumeRender::GPUFailure, const std::string&)> handler;
  return handler;
}
}  // namespace

// The process-wide programs, kept tables, pending uploads and renderer bookkeeping, built on first
// call.
SharedGPUState& wxGLVolumeRender::gpu() {
  static SharedGPUState state;
  return state;
}

wxGLVolumeRender::wxGLVolumeRender(wxWindow* parent, int* attribList, _DCMDataStruct* data, Interactions* interactions_,
                                   int canvasType_, int contextCount, std::string basePath_)
    : wxGLCanvas(parent, wxID_ANY, attribList, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      volumeData(data),
      interactions(interactions_),
      canvasType(canvasType_),
      basePath(std::move(basePath_)) {
  // Made with the first canvas as its window; later canvases reuse it rather than creating
  // contexts of their own.
  if (!sharedContext) sharedContext = new wxGLContext(this);
  if (canvasType == VOLUME3D) {
    // The first canvas of a pipeline resets the process-wide shader parameters
    // and owns the control volume.
    if (contextCount == 0 && volumeData) Interactions::resetStaticParams(*volumeData);
    // A new pipeline may try what failed in the last one again, once.
    if (contextCount == 0) gpu().beginPipeline();
    // Only a 3D canvas with a record holds the control volume. It passes this canvas as its
    // uploader, so tag uploads arrive at uploadControlVolume below.
    if (volumeData) controlVolume = std::make_unique<ControlVolume>(volumeData, 0u, this);
  }
  // Registers the canvas for its view type, and the destructor clears the registration again.
  if (interactions) interactions->setCanvas(canvasType, this);
  liveCanvases.push_back(this);

  Bind(wxEVT_PAINT, &wxGLVolumeRender::OnPaint, this);
  Bind(wxEVT_SIZE, &wxGLVolumeRender::OnSize, this);
  Bind(wxEVT_ERASE_BACKGROUND, &wxGLVolumeRender::OnEraseBackground, this);
  // Every mouse event goes to OnMouse, which sorts the events into kinds and skips the ones it
  // does not handle, such as enter and leave.
  for (auto type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK,
        wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP, wxEVT_MOTION, wxEVT_MOUSEWHEEL, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
    Bind(type, &wxGLVolumeRender::OnMouse, this);
  Bind(wxEVT_KEY_DOWN, &wxGLVolumeRender::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &wxGLVolumeRender::OnKeyUp, this);
  // Routes the timer event to this canvas. The handler does not use the canvas: it ends the pulse
  // and lets endInteraction decide whether a full-quality frame is due.
  settleTimer.SetOwner(this);
  Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    pulsing = false;
    endInteraction();
  });
  // A key let go after the focus left the canvas is never reported to it.
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // Skipped so that the default focus handling still runs after the held keys are released.
    if (interactions) interactions->releaseHeldKeys();
    event.Skip();
  });
}

wxGLVolumeRender::~wxGLVolumeRender() {
  // Done first, so the interactions never reach a canvas that is being destroyed.
  if (interactions) interactions->setCanvas(canvasType, nullptr);
  if (ownedRenderer) {
    // GPU resources are released in the shared context only: on this canvas
    // or on another view still on screen (a maximised slice view hides this
    // one), else at the next frame.
    const bool current = makeSharedCurrent(this);
    gpu().endRenderer(std::move(ownedRenderer), current);
  }
  // Removed only after the release attempt; makeSharedCurrent skips this canvas in its scan
  // anyway.
  liveCanvases.erase(std::remove(liveCanvases.begin(), liveCanvases.end(), this), liveCanvases.end());
}

// Returns false when there is no context or no canvas is on screen. Otherwise it returns what
// SetCurrent returns, on the preferred canvas when that one is shown, else on the first other
// shown canvas in the list.
bool wxGLVolumeRender::makeSharedCurrent(wxGLVolumeRender* preferred) {
  if (!sharedContext) return false;
  if (preferred && preferred->IsShownOnScreen()) return sharedContext->SetCurrent(*preferred);
  for (wxGLVolumeRender* canvas : liveCanvases)
    if (canvas != preferred && canvas->IsShownOnScreen()) return sharedContext->SetCurrent(*canvas);
  return false;
}

// ensureRenderer makes a renderer only while this returns null. The owner it picks is always a 3D
// canvas.
wxGLVolumeRender* wxGLVolumeRender::rendererOwner() {
  for (wxGLVolumeRender* canvas : liveCanvases)
    if (canvas->ownedRenderer) return canvas;
  return nullptr;
}

// The renderer owner comes first, so when several 3D canvases are live, the one holding the
// renderer is the one whose reduction and timer count.
wxGLVolumeRender* wxGLVolumeRender::live3DCanvas() {
  if (wxGLVolumeRender* owner = rendererOwner()) return owner;
  for (wxGLVolumeRender* canvas : liveCanvases)
    if (canvas->canvasType == VOLUME3D) return canvas;
  return nullptr;
}

VolumeRenderer* wxGLVolumeRender::currentRenderer() {
  wxGLVolumeRender* owner = rendererOwner();
  return owner ? owner->ownedRenderer.get() : nullptr;
}

bool wxGLVolumeRender::isGLReady() { return gpu().isReady(); }

// A non-positive content scale is treated as 1.
double wxGLVolumeRender::pixelScale() const {
  const double scale = GetContentScaleFactor();
  return scale > 0.0 ? scale : 1.0;
}

// Rounds to the nearest pixel and keeps each side at least 1. For example, 401 x 300 points at
// scale 1.5 give lround(601.5) = 602 by 450.
wxSize wxGLVolumeRender::pixelSize() const {
  const wxSize size = GetClientSize();
  const double scale = pixelScale();
  return wxSize(std::max(1, static_cast<int>(std::lround(size.x * scale))),
                std::max(1, static_cast<int>(std::lround(size.y * scale))));
}

bool wxGLVolumeRender::isInteracting() { return buttonHeld || pulsing; }

// The reduction of the last successful frame of that canvas, or 1 when no 3D canvas is live.
int wxGLVolumeRender::lastReduction3D() {
  wxGLVolumeRender* canvas = live3DCanvas();
  return canvas ? canvas->lastReduction : 1;
}

void wxGLVolumeRender::beginInteraction() { buttonHeld = true; }

// Each call restarts the one-shot timer, so a stream of wheel or key events keeps pulsing true
// until kSettleMs after the last one. With no 3D canvas live, pulsing is not set at all.
void wxGLVolumeRender::pulseInteraction() {
  wxGLVolumeRender* canvas = live3DCanvas();
  if (!canvas) return;
  pulsing = true;
  canvas->settleTimer.StartOnce(kSettleMs);
}

void wxGLVolumeRender::endInteraction() {
  buttonHeld = false;
  // A pulse still running ends later, when the timer calls this again with buttonHeld already
  // false.
  if (isInteracting()) return;
  // The still frame: the 3D view at full quality once more.
  wxGLVolumeRender* canvas = live3DCanvas();
  // Redraws only when the frame on screen was reduced; a full-quality frame is already the still
  // frame.
  if (canvas && canvas->lastReduction > 1) canvas->refresh();
}

// Gives picking a full-resolution depth image after reduced frames. It fails unless this is a
// shown 3D canvas that owns the renderer.
bool wxGLVolumeRender::renderExactDepth() {
  if (canvasType != VOLUME3D || !ownedRenderer || !interactions || !sharedContext || !IsShownOnScreen()) return false;
  sharedContext->SetCurrent(*this);
  const wxSize size = pixelSize();
  const int w = size.x, h = size.y;
  // The buffer only grows, so a later smaller view reuses it.
  if (depthImage.size() < static_cast<size_t>(w) * h) depthImage.resize(static_cast<size_t>(w) * h);
  _ViewState view;
  _ShaderParams params;
  RenderFrame_fromInteractions(*interactions, w, h, &view, &params);
  _ViewHandBack out;
  if (!ownedRenderer->renderDepth3D(view, params, &out, depthImage.data(), depthImage.size())) return false;
  return RenderFrame_handBack(*interactions, canvasType, out, depthImage.data());
}

bool wxGLVolumeRender::renderPicture(int scale, std::vector<uint8_t>* rgba, int* width, int* height,
                                     std::string* error) {
  // ensureRenderer may first build the programs and the renderer here.
  if (!interactions || !sharedContext || !IsShownOnScreen() || !ensureRenderer()) {
    if (error) *error = "The view is not shown.";
    return false;
  }
  sharedContext->SetCurrent(*this);
  // Pending table and tag uploads land before the picture is drawn.
  gpu().flush();
  // The view's drawable pixels (as on screen) times the picture's scale.
  const wxSize size = pixelSize();
  // For example, a view of 800 x 600 drawable pixels at scale 2 gives a 1600 x 1200 picture.
  const int w = std::max(1, size.x) * scale, h = std::max(1, size.y) * scale;
  if (width) *width = w;
  if (height) *height = h;
  // Letters and strokes grow with the picture. setPixelScale accepts only 1 to 8, so a display
  // scale of 2 times a picture scale of 5 (10) falls back to 1.
  currentRenderer()->setPixelScale(static_cast<float>(pixelScale() * scale));
  const bool ok = PictureRender_draw(*currentRenderer(), *interactions, canvasType, w, h, rgba, error);
  // Asks for a frame at window size, which resizes the offscreen images back after the enlarged
  // picture.
  Refresh(false);  // the offscreen images are sized for the window again by its next frame
  return ok;
}

// Returns what PictureRender_turntable returns, or 0 when the view or renderer is missing.
int wxGLVolumeRender::renderTurntable(int frames, int scale,
                                      const std::function<bool(int, const std::vector<uint8_t>&, std::string*)>& write,
                                      const std::function<bool(int, int)>& progress, int* width, int* height,
                                      std::string* error) {
  if (canvasType != VOLUME3D || !interactions || !sharedContext || !IsShownOnScreen() || !ensureRenderer()) {
    if (error) *error = "The 3D view is not shown.";
    return 0;
  }
  const wxSize size = pixelSize();
  const int w = std::max(1, size.x) * scale, h = std::max(1, size.y) * scale;
  if (width) *width = w;
  if (height) *height = h;
  // The progress dialog may paint views between frames: the shared context
  // is made current again before each one.
  auto current = [&]() {
    sharedContext->SetCurrent(*this);
    gpu().flush();
  };
  current();
  currentRenderer()->setPixelScale(static_cast<float>(pixelScale() * scale));
  const int written = PictureRender_turntable(
      *currentRenderer(), *interactions, frames, w, h,
      [&](int index, const std::vector<uint8_t>& rgba, std::string* why) {
        const bool ok = write(index, rgba, why);
        return ok;
      },
      [&](int done, int total) {
        // With no progress callback the turntable always goes on.
        const bool goOn = !progress || progress(done, total);
        current();
        return goOn;
      },
      error);
  Refresh(false);
  return written;
}

const std::string& wxGLVolumeRender::lastGLError() { return gpu().lastError(); }

bool wxGLVolumeRender::uploadsPending() { return gpu().uploadsPending(); }

void wxGLVolumeRender::setTransferFunction(int which, const std::vector<uint8_t>& rgbaBytes) {
  // The shared state keeps the table, so it survives the absence of a renderer or of a context.
  gpu().setTransferFunction(which, rgbaBytes);
  // Upload now when a view on screen can take the context; otherwise the
  // next frame of any view (or the renderer when it is made) takes the
  // kept table.
  wxGLVolumeRender* owner = rendererOwner();
  // Uploads only when a renderer exists and some canvas can take the context; otherwise the flush
  // at the start of the next frame does it.
  if (owner && makeSharedCurrent(owner)) gpu().flush();
}

void wxGLVolumeRender::setDrawPlaneSide1(int kind, bool on) { Interactions::setDrawPlaneSide1(kind, on); }
void wxGLVolumeRender::setClippingPlaneSide1(int kind, bool on) { Interactions::setClippingPlaneSide1(kind, on); }

bool wxGLVolumeRender::queryGpuLimits(int limits[4]) {
  wxGLVolumeRender* owner = rendererOwner();
  // Queries only with the programs built, a renderer present and the context current.
  if (!gpu().isReady() || !owner || !makeSharedCurrent(owner)) return false;
  return gpu().queryLimits(limits);
}

long wxGLVolumeRender::framesDrawn(int kind) { return gpu().framesDrawn(kind); }

void wxGLVolumeRender::makeCurrent() {
  if (sharedContext && IsShownOnScreen()) sharedContext->SetCurrent(*this);
}

void wxGLVolumeRender::setCursorShape(CanvasCursorShape shape) {
  switch (shape) {
    case CURSOR_SHAPE_BULLSEYE:
      SetCursor(wxCursor(wxCURSOR_BULLSEYE));
      break;
    case CURSOR_SHAPE_PENCIL:
      SetCursor(wxCursor(wxCURSOR_PENCIL));
      break;
    case CURSOR_SHAPE_SPRAYCAN:
      SetCursor(wxCursor(wxCURSOR_SPRAYCAN));
      break;
    case CURSOR_SHAPE_BLANK:
      SetCursor(wxCursor(wxCURSOR_BLANK));
      break;
    case CURSOR_SHAPE_ARROW:
    default:
      SetCursor(wxCursor(wxCURSOR_ARROW));
      break;
  }
}

// Called through the control volume built in the constructor; the arguments are ignored. The
// change is marked, then flushed now if a canvas can take the context, else by the next frame. It
// always returns true.
bool wxGLVolumeRender::uploadControlVolume(const _DCMDataStruct&, unsigned int) {
  // Without a renderer there is nothing to update: the renderer uploads the
  // record's control volume when it is made.
  if (!gpu().attachedRenderer()) return true;
  gpu().controlVolumeChanged();
  if (makeSharedCurrent(this)) gpu().flush();
  return true;
}

void wxGLVolumeRender::setFailureHandler(std::function<void(GPUFailure, const std::string&)> handler) {
  failureHandler() = std::move(handler);
}

void wxGLVolumeRender::reportFailure(GPUFailure kind, const std::string& message) {
  // Printed in every case, with or without a handler.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Never a modal dialog inside a paint handler: the event loop shows it.
  if (failureHandler() && wxTheApp)
    wxTheApp->CallAfter([kind, message]() {
      if (failureHandler()) failureHandler()(kind, message);
    });
}

// Checks against the card through the first shown canvas whose context can be made current.
bool wxGLVolumeRender::checkVolumeFits(const _DCMDataStruct& data, std::string* why) {
  for (wxGLVolumeRender* canvas : liveCanvases)
    if (canvas->IsShownOnScreen() && makeSharedCurrent(canvas)) return Volume_checkFits(data, why);
  // No view on screen yet: ask the card through a context of our own.
  GLOffscreenContext probe;
  std::string error;
  // If no probe context can be made, or GLEW fails in it, the answer is true: the load goes on
  // unchecked.
  if (!probe.create(1, 1, &error)) return true;
  // A null entry point means GLEW has not loaded its functions in this process yet;
  // glewExperimental asks it to load them regardless of the extensions reported.
  if (!glTexImage3D) {
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return true;
  }
  return Volume_checkFits(data, why);
}

bool wxGLVolumeRender::ensureRenderer() {
  SharedGPUState& state = gpu();
  if (!state.isReady()) {
    // After a failed build nothing is retried until beginPipeline; the failure is reported once,
    // when the build fails.
    if (state.programsFailed()) return false;
    if (!state.buildPrograms(basePath, nullptr)) {
      reportFailure(GPU_FAILURE_CAPABILITY, state.lastError());
      return false;
    }
  }
  if (rendererOwner()) return true;
  // Likewise, a renderer the shared state refused is not tried again here.
  if (state.rendererRefused()) return false;
  // Any view may make the renderer (the 3D view is hidden while a slice view
  // is maximised); the pipeline's 3D canvas owns it.
  wxGLVolumeRender* owner = canvasType == VOLUME3D ? this : live3DCanvas();
  // No renderer for a canvas that already holds one, for a missing record, or for a data type that
  // cannot be displayed.
  if (!owner || owner->ownedRenderer || !owner->volumeData || !DataType_isDisplayable(owner->volumeData->dataType))
    return false;
  // Sized from the owner's view even while it is hidden; pixelSize is never below 1 x 1.
  const wxSize size = owner->pixelSize();
  std::unique_ptr<VolumeRenderer> created = state.makeRenderer(owner->volumeData, size.x, size.y);
  if (!created) {
    reportFailure(GPU_FAILURE_VOLUME, "wxGLVolumeRender: " + state.lastError());
    return false;
  }
  owner->ownedRenderer = std::move(created);
  // The kept tables replace the defaults; the control volume is fresh.
  state.attachRenderer(owner->ownedRenderer.get());
  // The views painted before the volume existed: draw them again.
  if (owner->interactions) owner->interactions->RefreshCanvas(3);
  return true;
}

// The depth buffer grows for every canvas, but only the shown renderer owner resizes the offscreen
// images.
void wxGLVolumeRender::OnSize(wxSizeEvent& event) {
  const wxSize size = pixelSize();
  const size_t pixels = static_cast<size_t>(std::max(0, size.x)) * static_cast<size_t>(std::max(0, size.y));
  if (depthImage.size() < pixels) depthImage.resize(pixels);
  if (ownedRenderer && sharedContext && IsShownOnScreen()) {
    sharedContext->SetCurrent(*this);
    const bool resized = ownedRenderer->resize(std::max(1, size.x), std::max(1, size.y));
    if (!resized && !sizeFailed)
      reportFailure(GPU_FAILURE_VIEW_SIZE, "The offscreen images of the 3D view could not be made at " +
                                               std::to_string(size.x) + " x " + std::to_string(size.y) + " pixels.");
    // Reports only when a resize fails after a success or at the first attempt: two failures in a
    // row give one message, and a success rearms the report.
    sizeFailed = !resized;
  }
  Refresh(false);
  event.Skip();
}

void wxGLVolumeRender::refresh() {
  // Inside OnPaint a refresh is only noted, and OnPaint issues it after the frame ends.
  if (drawing)
    repaintAfterFrame = true;
  else
    Refresh(false);
}

void wxGLVolumeRender::OnPaint(wxPaintEvent&) {
  // A paint handler must create a wxPaintDC, even though the drawing goes through GL.
  wxPaintDC dc(this);
  drawing = true;
  repaintAfterFrame = false;
  drawFrame(nullptr, nullptr, nullptr);
  drawing = false;
  // What changed while the frame was drawn gets one more frame.
  if (repaintAfterFrame) {
    repaintAfterFrame = false;
    Refresh(false);
  }
}

bool wxGLVolumeRender::renderAndRead(std::vector<uint8_t>* rgba, int* width, int* height) {
  return drawFrame(rgba, width, height);
}

bool wxGLVolumeRender::drawFrame(std::vector<uint8_t>* readBack, int* readWidth, int* readHeight) {
  if (!IsShownOnScreen() || !sharedContext) return false;
  sharedContext->SetCurrent(*this);
  const wxSize size = pixelSize();
  const int w = size.x, h = size.y;
  if (depthImage.size() < static_cast<size_t>(w) * h) depthImage.resize(static_cast<size_t>(w) * h);

  // Reads the back buffer before SwapBuffers, because its contents are undefined after the swap.
  // Pack alignment 1 keeps rows unpadded, w * 4 bytes each.
  auto readPixels = [&]() {
    if (!readBack) return;
    readBack->resize(static_cast<size_t>(w) * h * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, readBack->data());
    if (readWidth) *readWidth = w;
    if (readHeight) *readHeight = h;
  };

  const bool haveRenderer = ensureRenderer();
  // Flushed after ensureRenderer, so uploads kept while no context was current land before this
  // frame draws.
  gpu().flush();
  // Without a renderer the view is cleared to the 3D background with opaque alpha. The frame
  // counts as successful only when a read-back was asked for, and then the caller gets that grey
  // picture.
  if (!haveRenderer || !interactions) {
    glViewport(0, 0, w, h);
    glClearColor(kClear3D[0], kClear3D[1], kClear3D[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    readPixels();
    SwapBuffers();
    return readBack != nullptr;
  }

  _ViewState view;
  _ShaderParams params;
  RenderFrame_fromInteractions(*interactions, w, h, &view, &params);
  _ViewHandBack out;
  VolumeRenderer* renderer = currentRenderer();
  renderer->setPixelScale(static_cast<float>(pixelScale()));
  // While the user interacts the 3D view draws at reduced cost; a frame read
  // back (what the user sees still) is always at full quality.
  const auto start = std::chrono::steady_clock::now();
  // Slice views ignore the reduction; their view state keeps its default of 1.
  if (canvasType == VOLUME3D) view.reduction = readBack ? 1 : levelOfDetail().factorFor(isInteracting());
  const bool ok = canvasType == VOLUME3D
                      ? renderer->render3D(view, params, &out, depthImage.data(), depthImage.size())
                      : renderer->renderSlice(canvasType, w, h, params, &out, depthImage.data(), depthImage.size(),
                                              &interactions->getSliceView(canvasType));
  readPixels();
  SwapBuffers();
  if (canvasType == VOLUME3D && ok) {
    lastReduction = view.reduction;
    // Waits for the GPU, so the time measured covers the real cost of the frame. The cost is noted
    // per pixel count, for example 1920 x 1080 = 2,073,600.
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    levelOfDetail().noteFrame(view.reduction, static_cast<long long>(w) * h, ms);
  }
  // A failed frame is still swapped, but it is neither counted nor handed back.
  if (!ok) return false;
  gpu().countFrame(canvasType);
  // Gives the interactions the matrices, viewport and depth image that the picking needs.
  RenderFrame_handBack(*interactions, canvasType, out, depthImage.data());
  return true;
}

void wxGLVolumeRender::OnMouse(wxMouseEvent& event) {
  if (!interactions) {
    event.Skip();
    return;
  }
  MouseEventInfo info;
  const wxEventType type = event.GetEventType();
  // Motion and wheel are tested first; any event that is neither a click nor a press or release is
  // skipped unhandled.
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
  // Positions in drawable pixels, as the views' viewports and depth images.
  const double scale = pixelScale();
  // For example, x = 101 points at scale 1.5 is 151.5, floored to pixel 151.
  info.x = static_cast<int>(std::floor(event.GetX() * scale));
  info.y = static_cast<int>(std::floor(event.GetY() * scale));
  info.wheelRotation = event.GetWheelRotation();
  info.leftDown = event.LeftIsDown();
  info.middleDown = event.MiddleIsDown();
  info.rightDown = event.RightIsDown();
  info.controlDown = event.ControlDown();
  const wxSize size = pixelSize();
  info.canvasWidth = size.x;
  info.canvasHeight = size.y;
  if (info.kind == MOUSE_DOWN || info.kind == MOUSE_DCLICK) {
    beginInteraction();
  } else if (info.kind == MOUSE_WHEEL) {
    pulseInteraction();
  } else if ((info.kind == MOUSE_UP || info.kind == MOUSE_MOTION) && buttonHeld && !info.leftDown && !info.middleDown &&
             !info.rightDown) {
    // The last button went up (here, or elsewhere unseen).
    endInteraction();
  }
  switch (info.kind) {
    case MOUSE_DOWN:
    case MOUSE_DCLICK:
      // Takes the focus, so that the key events that follow come to this canvas.
      SetFocus();
      interactions->MouseDown(info, canvasType);
      event.Skip();
      break;
    case MOUSE_UP:
      interactions->MouseUp(info, canvasType);
      event.Skip();
      break;
    case MOUSE_MOTION:
      // Motion is the only kind not skipped, so default handling never sees it.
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
  // A key press counts as a pulse and keeps the reduced quality until the timer settles; a key
  // release does not.
  pulseInteraction();
  if (interactions) interactions->KeyPressed(event.GetKeyCode(), canvasType);
  event.Skip();
}

void wxGLVolumeRender::OnKeyUp(wxKeyEvent& event) {
  if (interactions) interactions->KeyReleased(event.GetKeyCode(), canvasType);
  event.Skip();
}
