// One view canvas (3D, axial, sagittal or coronal). A thin window: it makes
// the shared OpenGL context current, asks the renderer to draw the view with
// the interaction state's values, swaps buffers and hands the matrices,
// viewport and depth image back to the interaction state. Mouse and key
// events go to the interaction state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "control/ControlVolume.h"
#include "interaction/ViewBindings.h"

struct _DCMDataStruct;
class Interactions;
class MeshVoxelizer;
class SharedGPUState;
class VolumeRenderer;

class wxGLVolumeRender : public wxGLCanvas, public CanvasView, public ControlVolumeUploader {
 public:
  wxGLVolumeRender(wxWindow* parent, int* attribList, _DCMDataStruct* data, Interactions* interactions, int canvasType,
                   int contextCount, std::string basePath);
  ~wxGLVolumeRender() override;

  int getCanvasType() const { return canvasType; }
  // The 3D canvas owns the control volume of the pipeline; null elsewhere.
  ControlVolume* getControlVolume() { return controlVolume.get(); }

  // The transfer-function tables (RGBA bytes, 0 = A, 1 = B). They reach the
  // GPU at once when a view on screen can take the shared context, else at
  // the next frame any view draws (or when the renderer is made).
  static void setTransferFunction(int which, const std::vector<uint8_t>& rgbaBytes);
  // True while a table or the control volume waits for the next frame.
  static bool uploadsPending();
  // Slice-plane switches of the 3D view, per plane kind.
  static void setDrawPlaneSide1(int kind, bool on);
  static void setClippingPlaneSide1(int kind, bool on);
  // True once the shared context and the shaders work; false with a reason
  // after a GPU failure (the program then ends, see below).
  static bool isGLReady();
  static const std::string& lastGLError();
  // What went wrong on the graphics card, as the user is told.
  enum GPUFailure {
    GPU_FAILURE_CAPABILITY,  // OpenGL, GLSL, framebuffer objects or a shader file missing
    GPU_FAILURE_VOLUME,      // the card refused the volume (texture limit, memory, framebuffer)
    GPU_FAILURE_VIEW_SIZE,   // the offscreen images could not follow a new view size
  };
  // Receives each GPU failure once, from the event loop (never from inside
  // a paint handler); the main window shows it and drops what cannot be
  // drawn. Null: failures only print their line.
  static void setFailureHandler(std::function<void(GPUFailure, const std::string&)> handler);
  // Whether the graphics card can hold the record's volume: false with the
  // reason when it certainly cannot. Uses the shared context on a view on
  // screen, else a context of its own; true when no context can be had.
  static bool checkVolumeFits(const _DCMDataStruct& data, std::string* why);
  // GL limits for the "I" key: texture units, texture image units, texture
  // coordinates, colour attachments. False before the context works.
  static bool queryGpuLimits(int limits[4]);
  // Frames drawn by each kind of canvas since start (for tests).
  static long framesDrawn(int canvasType);
  // The pipeline's renderer while a 3D canvas exists (for tests and tools).
  static VolumeRenderer* currentRenderer();

  // One crop step (3D canvas only): the interaction state's mesh voxelized
  // into channel 1 of the control volume with round(255 * slicingDepth). On
  // every canvas the back buffer is left selected for drawing and reading.
  void RenderVoxelize(wxDC& dc);
  // Uploads the image volume again and redraws the four views (3D canvas).
  void RestoreVolumeData();

  // Pixels of the OpenGL drawable per logical pixel of the toolkit (2 on a
  // display scaled by 2): viewports, offscreen images, depth read-backs and
  // mouse positions handed to the interaction state are all in drawable
  // pixels.
  double pixelScale() const;
  // The client size in drawable pixels (at least 1 x 1).
  wxSize pixelSize() const;

  // Draws one frame now and reads its pixels back (RGBA rows from the
  // bottom), as the user sees them; false when nothing could be drawn.
  bool renderAndRead(std::vector<uint8_t>* rgba, int* width, int* height);
  // A picture of this view as it shows now, drawn offscreen at `scale`
  // times its size (RGBA rows from the top, alpha 255); false with a
  // message when it cannot be drawn. Picking keeps the window's view.
  bool renderPicture(int scale, std::vector<uint8_t>* rgba, int* width, int* height, std::string* error);
  // A turntable of this (3D) view at `scale` times its size; see
  // PictureRender_turntable. Returns the number of frames written.
  int renderTurntable(int frames, int scale,
                      const std::function<bool(int, const std::vector<uint8_t>&, std::string*)>& write,
                      const std::function<bool(int, int)>& progress, int* width, int* height, std::string* error);

  // Level of detail: while a mouse button is held on a view, the wheel turns
  // or keys repeat, the 3D view draws at a reduced resolution chosen to keep
  // its frames within their budget; when the interaction ends it draws one
  // full-quality frame. The wheel and keys count as interacting until they
  // pause for kSettleMs.
  static constexpr int kSettleMs = 250;
  static void beginInteraction();
  static void endInteraction();
  static void pulseInteraction();
  static bool isInteracting();
  // The reduction of the last frame of the 3D view (1: full quality).
  static int lastReduction3D();
  // The 3D canvas: its depth image at full resolution, handed back now.
  bool renderExactDepth();

  // CanvasView
  // A request that arrives while this canvas draws its frame is kept and
  // asked for once the frame is done; several coalesce into one.
  void refresh() override;
  void makeCurrent() override;
  void setFocus() override { SetFocus(); }
  void setCursorShape(CanvasCursorShape shape) override;
  // ControlVolumeUploader
  bool uploadControlVolume(const _DCMDataStruct& data, unsigned int textureID) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnEraseBackground(wxEraseEvent&) {}
  void OnMouse(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  bool ensureRenderer();
  bool drawFrame(std::vector<uint8_t>* readBack, int* readWidth, int* readHeight);
  static void reportFailure(GPUFailure kind, const std::string& message);
  // Makes the shared context current on `preferred` if it is on screen, else
  // on any view canvas on screen; false if none can take it.
  static bool makeSharedCurrent(wxGLVolumeRender* preferred);
  // The canvas that owns the pipeline's renderer, if one lives.
  static wxGLVolumeRender* rendererOwner();
  // The pipeline's 3D canvas (the owner of the renderer), if one lives.
  static wxGLVolumeRender* live3DCanvas();
  // The GPU state shared by the views: programs, pending uploads, renderers
  // waiting to be freed.
  static SharedGPUState& gpu();

  _DCMDataStruct* volumeData;
  Interactions* interactions;
  int canvasType;
  std::string basePath;
  std::unique_ptr<ControlVolume> controlVolume;
  std::unique_ptr<VolumeRenderer> ownedRenderer;  // 3D canvas only
  std::vector<float> depthImage;                  // sized on resize, never per frame
  std::shared_ptr<MeshVoxelizer> voxelizer;       // 3D canvas, made by the first crop step
  wxTimer settleTimer;                            // 3D canvas: the wheel or keys paused
  int lastReduction = 1;                          // 3D canvas: reduction of its last frame
  bool drawing = false;                           // inside the paint handler
  bool repaintAfterFrame = false;                 // a refresh arrived while drawing

  // The offscreen images could not follow the last size (reported once).
  bool sizeFailed = false;

  static bool buttonHeld;
  static bool pulsing;
  static wxGLContext* sharedContext;
  static std::vector<wxGLVolumeRender*> liveCanvases;
};
