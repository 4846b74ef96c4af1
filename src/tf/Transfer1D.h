// The transfer-function canvas: an OpenGL window of its own showing the
// workspace filled with the current transfer function as a colour bar, the
// curves with a square handle per node and, while the 3D cursor is in use,
// the scalar value under it. The mouse edits the curves; every repaint
// recomputes the edited table, hands it to the renderer through the upload
// hook and asks for a repaint of the four views.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tf/TransferFunctionEditor.h"
#include "tf/TransferFunctionModel.h"

struct _DCMDataStruct;
class Interactions;

// Receives the tables the volume rendering samples: what belongs in the
// texture of transfer function A (unit 0) and of B (unit 3), N RGBA entries
// each. It is called once when the canvas is built and after every repaint;
// no particular GL context is current, so it makes the shared rendering
// context current itself.
using TFUploadHook = std::function<void(const TFTable& tableA, const TFTable& tableB)>;

class Transfer1D : public wxGLCanvas {
 public:
  // `data` and `interactions` are not owned and may not be null. Registers
  // with interactions as canvas 4 and hands the initial tables to `upload`
  // (which may be empty).
  Transfer1D(wxWindow* parent, int* attribList, _DCMDataStruct* data, Interactions* interactions, TFUploadHook upload);
  ~Transfer1D() override;
  Transfer1D(const Transfer1D&) = delete;
  Transfer1D& operator=(const Transfer1D&) = delete;

  // The frame's position fields: cleared, then "0" and "0.00".
  void SetTextCtrl(wxTextCtrl* x, wxTextCtrl* y);
  // The frame's "Data Value" label.
  void SetStaticTextCtrl(wxStaticText* label);
  // Writes the dragged node's position into the fields; nothing without one.
  void UpdateTextPosition();
  // "Data Value = " and the sample value under the 3D cursor.
  void UpdateStaticText();

  // Hands the current tables of A and B to the upload hook.
  void uploadTables();
  // Computes both tables from the curves, A in `modeA` and B in `modeB`,
  // and hands them over (after curves were set from a file); the model
  // keeps its render mode.
  void recomputeTables(RenderModeTF modeA, RenderModeTF modeB);
  // Stops reaching the interaction state (it is going away).
  void detachInteractions();

  TransferFunctionModel& model() { return tfModel; }
  TransferFunctionEditor& editor() { return tfEditor; }
  // The workspace point under a mouse position, mapped with the viewport of
  // the last repaint (the client size before the first).
  TFPoint mouseToWorkspace(int mouseX, int mouseY) const;
  // Number of repaints so far (each one recomputes and uploads).
  int renderCount() const { return renders; }
  // While on, every repaint keeps a copy of what it drew: RGB rows from the
  // bottom, frameWidth x frameHeight pixels (for tests and snapshots).
  void keepFrames(bool keep) { keepingFrames = keep; }
  const std::vector<unsigned char>& lastFrame() const { return frame; }
  int frameWidth() const { return frameSize[0]; }
  int frameHeight() const { return frameSize[1]; }

 private:
  class ViewAdapter;

  void Paint(wxPaintEvent& event);
  void Resize(wxSizeEvent& event);
  void MouseDown(wxMouseEvent& event);
  void MouseMove(wxMouseEvent& event);
  void MouseUp(wxMouseEvent& event);
  void MouseDClickLeft(wxMouseEvent& event);
  void MouseDClickRight(wxMouseEvent& event);
  void EnteringGLCanvas(wxMouseEvent& event);
  void LeavingGLCanvas(wxMouseEvent& event);

  void Render();
  void DrawAllControlPoints(bool selectionTF);
  void DrawControlPointsList(const ControlPointList& list);
  void refreshSelf();
  // A node drag ended (the button went up, or the pointer left the canvas):
  // the 3D view draws its full-quality frame.
  void endNodeDrag();

  Interactions* interactions = nullptr;
  _DCMDataStruct* data = nullptr;
  std::unique_ptr<wxGLContext> ownContext;
  std::unique_ptr<ViewAdapter> view;
  TFUploadHook upload;
  TransferFunctionModel tfModel;
  TransferFunctionEditor tfEditor;
  // What was last handed over for A and B: each repaint recomputes only the
  // transfer function being edited.
  TFTable uploadedA, uploadedB;
  unsigned colorBarTexture = 0;  // in ownContext
  wxTextCtrl* textX = nullptr;
  wxTextCtrl* textY = nullptr;
  wxStaticText* valueLabel = nullptr;
  int savedViewport[4] = {0, 0, 0, 0};
  int renders = 0;
  bool draggingNode = false;  // a node is held: the views draw at reduced cost
  bool keepingFrames = false;
  std::vector<unsigned char> frame;
  int frameSize[2] = {0, 0};
};
