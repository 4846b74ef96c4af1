// What a view canvas forwards to Interactions (mouse events and key codes as
// plain values), and the services the interaction state asks of the layers
// above it: a message box, the GPU limits, the re-upload of the image volume
// and the painting feedback on the 3D view.
#pragma once

#include <string>

enum MouseEventKind {
  MOUSE_DOWN,    // a button went down
  MOUSE_UP,      // a button went up
  MOUSE_MOTION,  // the pointer moved (with or without buttons down)
  MOUSE_WHEEL,   // the wheel turned
  MOUSE_DCLICK,  // double click (handled as a press)
  MOUSE_OTHER    // enter, leave and the like: ignored
};

// Mouse buttons as the toolkit numbers them.
enum MouseButton { MOUSE_BUTTON_NONE = 0, MOUSE_BUTTON_LEFT = 1, MOUSE_BUTTON_MIDDLE = 2, MOUSE_BUTTON_RIGHT = 3 };

// One mouse event, converted by the canvas.
struct MouseEventInfo {
  MouseEventKind kind = MOUSE_OTHER;
  // The button that changed state (down, up, double click); NONE otherwise.
  int button = MOUSE_BUTTON_NONE;
  // Window position, origin top left, y downwards.
  int x = 0;
  int y = 0;
  // Wheel rotation of a MOUSE_WHEEL event (sign is what counts).
  int wheelRotation = 0;
  // Buttons held during the event.
  bool leftDown = false;
  bool middleDown = false;
  bool rightDown = false;
  // The Ctrl key was held.
  bool controlDown = false;
  // Client size of the canvas that received the event.
  int canvasWidth = 0;
  int canvasHeight = 0;

  // A motion event with some button held (the toolkit's "dragging").
  bool isDrag() const { return kind == MOUSE_MOTION && (leftDown || middleDown || rightDown); }
};

// Key codes of the 3D view (the toolkit's codes; letters upper case).
enum InteractionKey {
  KEY_CODE_B = 66,
  KEY_CODE_b = 98,
  KEY_CODE_E = 69,
  KEY_CODE_F = 70,
  KEY_CODE_f = 102,
  KEY_CODE_I = 73,
  KEY_CODE_M = 77,
  KEY_CODE_P = 80,
  KEY_CODE_V = 86,
  KEY_CODE_Z = 90,
  KEY_CODE_z = 122
};

// Services of the window and rendering layers. Every default does nothing,
// so a test or a headless caller overrides only what it watches.
class InteractionHost {
 public:
  virtual ~InteractionHost() = default;
  // A modal information box without parent, with an OK button.
  virtual void showInformation(const std::string& caption, const std::string& text) {
    (void)caption;
    (void)text;
  }
  // GL_MAX_TEXTURE_UNITS, GL_MAX_TEXTURE_IMAGE_UNITS, GL_MAX_TEXTURE_COORDS,
  // GL_MAX_COLOR_ATTACHMENTS_EXT of the shared context; false when unknown.
  virtual bool queryGpuLimits(int limits[4]) {
    (void)limits;
    return false;
  }
  // Uploads the image volume texture again (end of painting).
  virtual void restoreVolumeData() {}
  // Painting feedback on the 3D canvas: a pen of colour (0, 255, 255), width
  // 10, opened on the press, one line per painted step, closed on release.
  virtual void beginPaintFeedback() {}
  virtual void paintFeedbackLine(int x0, int y0, int x1, int y1) {
    (void)x0;
    (void)y0;
    (void)x1;
    (void)y1;
  }
  virtual void endPaintFeedback() {}
  // One step of the crop: voxelize the current mesh on the 3D canvas, tagging
  // channel 1 of the control volume with round(255 * slicingDepth) (no upload).
  virtual void voxelizeMesh() {}
  // Draws the 3D view's depth image at full resolution now and hands it
  // back (after frames drawn at a reduced resolution); false if it cannot.
  virtual bool renderExactDepth3D() { return false; }
};
