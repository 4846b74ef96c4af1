// The widgets the interaction state updates, seen through small interfaces so
// that the core holds no toolkit types. The wx layer implements adapters;
// tests use fakes that record calls. Every pointer handed to Interactions may
// be null, and a null widget is simply not updated.
#pragma once

#include <string>

class ScrollBarView {
 public:
  virtual ~ScrollBarView() = default;
  virtual void setScrollbar(int position, int thumbSize, int range, int pageSize) = 0;
  virtual int getRange() const = 0;
  virtual int getThumbPosition() const = 0;
  virtual void setThumbPosition(int position) = 0;
};

// A (read-only) text field: setValue replaces the whole text.
class TextFieldView {
 public:
  virtual ~TextFieldView() = default;
  virtual void setValue(const std::string& text) = 0;
  virtual std::string getValue() const = 0;
};

// A static text label.
class LabelView {
 public:
  virtual ~LabelView() = default;
  virtual void setLabel(const std::string& text) = 0;
  virtual void show(bool visible) = 0;
};

// The progress gauge of long work.
class GaugeView {
 public:
  virtual ~GaugeView() = default;
  virtual void setRange(int range) = 0;
  virtual void setValue(int value) = 0;
  // Repaint at once (the long work runs inside an event handler).
  virtual void update() = 0;
};

// Mouse-cursor shapes of the 3D canvas (toolkit stock cursors).
enum CanvasCursorShape {
  CURSOR_SHAPE_ARROW,
  CURSOR_SHAPE_BULLSEYE,
  CURSOR_SHAPE_PENCIL,
  CURSOR_SHAPE_SPRAYCAN,
  CURSOR_SHAPE_BLANK
};

// One of the four view canvases or the transfer-function canvas.
class CanvasView {
 public:
  virtual ~CanvasView() = default;
  // Ask for a repaint without erasing the background.
  virtual void refresh() = 0;
  // Make the shared rendering context current on this canvas.
  virtual void makeCurrent() = 0;
  virtual void setFocus() = 0;
  virtual void setCursorShape(CanvasCursorShape shape) = 0;
};

// The transfer-function editor frame, as the query tools reach it.
class TFFrameView {
 public:
  virtual ~TFFrameView() = default;
  // Repaint the transfer-function canvas without erasing.
  virtual void refreshCanvasTF() = 0;
  // Enable or disable the "Selection TF " check box.
  virtual void enableTFSwitchingControls(bool enable) = 0;
};

// The query-tools frame. The interaction state only keeps it for the frames
// that look it up through Interactions::getFrameQT.
class QueryToolsFrameView {
 public:
  virtual ~QueryToolsFrameView() = default;
};
