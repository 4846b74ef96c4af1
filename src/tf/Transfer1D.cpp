/*
 * Drives the transfer-function canvas: wx mouse events become editor calls in workspace
 * coordinates, and each repaint draws the workspace outline, a colour bar textured with the edited
 * side's table, the nodes and the 3D-cursor sample. The model holds the curves and computes the
 * tables, and the editor marks, moves, inserts and removes nodes. uploadedA and uploadedB remember
 * what the upload hook last got, so a repaint hands tables over and asks canvas 3 to redraw only
 * when the edited table differs. ViewAdapter lets Interactions refresh, focus and set the cursor
 * of this canvas. The viewport saved by each repaint is what later mouse positions are mapped
 * through.
 */
#include "tf/Transfer1D.h"

#include <cmath>

#include <GL/gl.h>
#include <GL/glu.h>

#include <wx/dcclient.h>

#include "data/DCMDataStruct.h"
#include "data/Samples.h"
#include "gui/UserPrompts.h"
#include "interaction/Interactions.h"
#include "render/wxGLVolumeRender.h"

// How Interactions reaches this canvas.
class Transfer1D::ViewAdapter : public CanvasView {
 public:
  explicit ViewAdapter(Transfer1D& canvas) : canvas(canvas) {}
  void refresh() override { canvas.Refresh(false); }
  void makeCurrent() override {
    // Without an own context there is nothing to make current, so the call does nothing.
    if (canvas.ownContext) canvas.SetCurrent(*canvas.ownContext);
  }
  void setFocus() override { canvas.SetFocus(); }
  void setCursorShape(CanvasCursorShape shape) override {
    switch (shape) {
      case CURSOR_SHAPE_BULLSEYE:
        canvas.SetCursor(wxCursor(wxCURSOR_BULLSEYE));
        break;
      case CURSOR_SHAPE_PENCIL:
        canvas.SetCursor(wxCursor(wxCURSOR_PENCIL));
        break;
      case CURSOR_SHAPE_SPRAYCAN:
        canvas.SetCursor(wxCursor(wxCURSOR_SPRAYCAN));
        break;
      case CURSOR_SHAPE_BLANK:
        canvas.SetCursor(wxCursor(wxCURSOR_BLANK));
        break;
      default:
        // Any shape not listed, including ones added later, falls back to the arrow.
        canvas.SetCursor(wxCursor(wxCURSOR_ARROW));
        break;
    }
  }

 private:
  Transfer1D& canvas;
};

Transfer1D::Transfer1D(wxWindow* parent, int* attribList, _DCMDataStruct* data, Interactions* interactions,
                       TFUploadHook upload)
    : wxGLCanvas(parent, wxID_ANY, attribList, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      interactions(interactions),
      data(data),
      ownContext(std::make_unique<wxGLContext>(this)),
      view(std::make_unique<ViewAdapter>(*this)),
      upload(std::move(upload)),
      tfModel(data ? data->maxScalarValue : 1),
      tfEditor(tfModel) {
  // Registering hands Interactions the adapter, not the canvas, so it only reaches the CanvasView
  // calls.
  if (interactions) interactions->setCanvas(4, view.get());
  uploadedA = tfModel.uploadTableA();
  uploadedB = tfModel.uploadTableB();
  // Both tables exist before the first repaint, so the renderer has something to sample from the
  // start.
  uploadTables();

  Bind(wxEVT_PAINT, &Transfer1D::Paint, this);
  Bind(wxEVT_SIZE, &Transfer1D::Resize, this);
  Bind(wxEVT_LEFT_DOWN, &Transfer1D::MouseDown, this);
  Bind(wxEVT_MOTION, &Transfer1D::MouseMove, this);
  Bind(wxEVT_LEFT_UP, &Transfer1D::MouseUp, this);
  Bind(wxEVT_LEFT_DCLICK, &Transfer1D::MouseDClickLeft, this);
  Bind(wxEVT_RIGHT_DCLICK, &Transfer1D::MouseDClickRight, this);
  Bind(wxEVT_ENTER_WINDOW, &Transfer1D::EnteringGLCanvas, this);
  Bind(wxEVT_LEAVE_WINDOW, &Transfer1D::LeavingGLCanvas, this);
}

Transfer1D::~Transfer1D() {
  // A canvas destroyed mid-drag would otherwise leave the 3D view in its reduced-cost interaction
  // mode.
  endNodeDrag();
  // Slot 4 is cleared only while it still holds this adapter, so a canvas registered later is not
  // unhooked.
  if (interactions && interactions->getCanvasTF() == view.get()) interactions->setCanvas(4, nullptr);
}

void Transfer1D::detachInteractions() { interactions = nullptr; }

void Transfer1D::uploadTables() {
  if (upload) upload(uploadedA, uploadedB);
}

void Transfer1D::recomputeTables(RenderModeTF modeA, RenderModeTF modeB) {
  // Computing a table depends on the model's render mode, so each side is computed under its own
  // mode and the mode in use is put back afterwards.
  const RenderModeTF current = tfModel.getRenderMode();
  tfModel.SetRenderMode(modeB);
  tfModel.computeTableB();
  uploadedB = tfModel.uploadTableB();
  tfModel.SetRenderMode(modeA);
  tfModel.computeTableA();
  uploadedA = tfModel.uploadTableA();
  tfModel.SetRenderMode(current);
  uploadTables();
}

void Transfer1D::SetTextCtrl(wxTextCtrl* x, wxTextCtrl* y) {
  textX = x;
  textY = y;
  // ChangeValue, unlike SetValue, sends no text-change event, so resetting the fields does not
  // look like user input.
  if (textX) textX->ChangeValue(wxString::Format("%d", 0));
  if (textY) textY->ChangeValue(wxString::Format("%0.2f", 0.0));
}

void Transfer1D::SetStaticTextCtrl(wxStaticText* label) { valueLabel = label; }

namespace {

// The value of the file a sample stands for, when a volume is loaded, as
// text; with its unit when `withUnit`.
std::string fileValueOf(const Interactions* interactions, int sample, bool withUnit) {
  const _DCMDataStruct* data = interactions ? interactions->getVolumeData() : nullptr;
  // With no volume loaded the sample number itself is shown, as it stands.
  const std::string text = Samples_valueText(data ? DCMData_fileValue(*data, sample) : sample);
  return withUnit ? DCMData_readOut(data, text) : text;
}

}  // namespace

void Transfer1D::UpdateTextPosition() {
  // Only a node marked by a press has a position to show; with none the fields keep their text.
  const _control_point* node = tfEditor.activeNode(Interactions::renderVars.useSelTF);
  if (!node) return;
  // The node's place on the value axis, as the value of the file it stands for.
  if (textX) textX->ChangeValue(wxString::FromUTF8(fileValueOf(interactions, node->position.x, true)));
  if (textY) textY->ChangeValue(wxString::FromUTF8(tfEditor.positionTextY(*node)));
}

void Transfer1D::UpdateStaticText() {
  if (valueLabel)
    valueLabel->SetLabel(_("Data Value = ") +
                         wxString::FromUTF8(fileValueOf(interactions, Interactions::intParams.sampleValue, true)));
}

TFPoint Transfer1D::mouseToWorkspace(int mouseX, int mouseY) const {
  int w = savedViewport[2], h = savedViewport[3];
  // Before the first repaint the saved viewport is all zeros, so the client size is used,
  // unscaled.
  if (w <= 0 || h <= 0) {
    GetClientSize(&w, &h);
    return TransferFunction_windowToWorkspace(tfModel.workspace(), w, h, mouseX, mouseY);
  }
  // The viewport counts drawable pixels, the mouse logical ones.
  const double scale = GetContentScaleFactor() > 0.0 ? GetContentScaleFactor() : 1.0;
  // Example: at content scale 2, a mouse x of 100 becomes drawable pixel 200, matching a viewport
  // twice the client width.
  return TransferFunction_windowToWorkspace(tfModel.workspace(), w, h, static_cast<int>(std::floor(mouseX * scale)),
                                            static_cast<int>(std::floor(mouseY * scale)));
}

void Transfer1D::refreshSelf() { Refresh(false); }

// --- events ------------------------------------------------------------------------

void Transfer1D::Paint(wxPaintEvent& event) {
  // wx needs a paint DC in every paint handler, even when nothing is drawn.
  wxPaintDC dc(this);
  // Drawing only happens when the window is visible and its own context could be made current.
  if (IsShownOnScreen() && ownContext && SetCurrent(*ownContext)) Render();
  event.Skip();
}

void Transfer1D::Resize(wxSizeEvent& event) {
  Refresh(false);
  event.Skip();
}

void Transfer1D::MouseDown(wxMouseEvent& event) {
  // press first clears every mark, so at most one node is held after it.
  tfEditor.press(mouseToWorkspace(event.GetX(), event.GetY()), Interactions::renderVars.useSelTF);
  // Dragging a node redraws the views with every move: the 3D view draws at
  // reduced cost until the node is let go.
  if (tfEditor.activeNode(Interactions::renderVars.useSelTF)) {
    draggingNode = true;
    // beginInteraction is paired with the endInteraction in endNodeDrag; draggingNode keeps the
    // pair balanced.
    wxGLVolumeRender::beginInteraction();
  }
  UpdateTextPosition();
  event.Skip();
}

void Transfer1D::endNodeDrag() {
  if (!draggingNode) return;
  draggingNode = false;
  wxGLVolumeRender::endInteraction();
}

void Transfer1D::MouseMove(wxMouseEvent& event) {
  const bool selectionTF = Interactions::renderVars.useSelTF;
  // The button went up where the canvas did not see it.
  if (draggingNode && !event.LeftIsDown()) endNodeDrag();
  // Only a dragged node changes the picture; a plain motion redraws nothing.
  if (event.Dragging() && tfEditor.activeNode(selectionTF)) {
    tfEditor.drag(mouseToWorkspace(event.GetX(), event.GetY()), selectionTF);
    UpdateTextPosition();
    refreshSelf();
  }
  event.Skip();
}

void Transfer1D::MouseUp(wxMouseEvent& event) {
  // Releasing unmarks nodes on every curve, so the next motion moves nothing.
  tfEditor.release();
  endNodeDrag();
  UpdateTextPosition();
  refreshSelf();
  event.Skip();
}

void Transfer1D::MouseDClickLeft(wxMouseEvent& event) {
  // A refused insert is reported in a message box; other results just redraw.
  if (tfEditor.insert(mouseToWorkspace(event.GetX(), event.GetY()), Interactions::renderVars.useSelTF) ==
      TF_EDIT_INSERT_REFUSED)
    UserPrompts::get().message(wxGetTranslation(kTFInsertErrorText), wxGetTranslation(kTFInsertErrorCaption),
                               wxOK | wxICON_EXCLAMATION);
  refreshSelf();
  event.Skip();
}

void Transfer1D::MouseDClickRight(wxMouseEvent& event) {
  if (tfEditor.remove(mouseToWorkspace(event.GetX(), event.GetY()), Interactions::renderVars.useSelTF) ==
      TF_EDIT_DELETE_REFUSED)
    UserPrompts::get().message(wxGetTranslation(kTFDeleteErrorText), wxGetTranslation(kTFDeleteErrorCaption),
                               wxOK | wxICON_EXCLAMATION);
  refreshSelf();
  event.Skip();
}

void Transfer1D::EnteringGLCanvas(wxMouseEvent& event) { event.Skip(); }

void Transfer1D::LeavingGLCanvas(wxMouseEvent& event) {
  // Leaving the canvas ends any drag, since the release could be missed outside it.
  tfEditor.release();
  endNodeDrag();
  refreshSelf();
  event.Skip();
}

// --- drawing -----------------------------------------------------------------------

void Transfer1D::DrawControlPointsList(const ControlPointList& list) {
  // The strip takes each node's colour, so the curve shades between neighbouring nodes.
  glBegin(GL_LINE_STRIP);
  for (const _control_point& node : list) {
    glColor3fv(node.color);
    glVertex2i(node.position.x, node.position.y);
  }
  glEnd();
  for (const _control_point& node : list) {
    if (node.selected)
      glColor3f(1.0f, 1.0f, 1.0f);
    else
      glColor3fv(node.color);
    const TFRect& r = node.handle;
    glBegin(GL_QUADS);
    glVertex2i(r.x, r.y);
    glVertex2i(r.x + r.width, r.y);
    glVertex2i(r.x + r.width, r.y + r.height);
    glVertex2i(r.x, r.y + r.height);
    glEnd();
    // A black and a white ring: the handle stands out on any colour of the
    // bar, a grey node on a grey ramp too.
    for (int ring = 0; ring < 2; ++ring) {
      glLineWidth(ring == 0 ? 4.0f : 1.5f);
      if (ring == 0)
        glColor3f(0.0f, 0.0f, 0.0f);
      else
        glColor3f(1.0f, 1.0f, 1.0f);
      glBegin(GL_LINE_LOOP);
      glVertex2i(r.x, r.y);
      glVertex2i(r.x + r.width, r.y);
      glVertex2i(r.x + r.width, r.y + r.height);
      glVertex2i(r.x, r.y + r.height);
      glEnd();
    }
    // Line width is GL state, so it is put back for later strips.
    glLineWidth(1.0f);
  }
}

void Transfer1D::DrawAllControlPoints(bool selectionTF) {
  auto draw = [&](int component) {
    if (const ControlPointList* list = tfModel.getList(selectionTF, component)) DrawControlPointsList(*list);
  };
  const int component = tfModel.getColorComponent();
  switch (tfModel.getRenderMode()) {
    case TF_MODE_COLOR:
      if (tfModel.getShowAllChannels()) {
        // With all channels shown, colour mode draws alpha and the three colour curves.
        for (int c : {TF_ALPHA, TF_RED, TF_GREEN, TF_BLUE}) draw(c);
      } else if (component == TF_ALPHA || component == TF_INTENSITY) {
        draw(TF_ALPHA);
      } else {
        draw(component);
      }
      break;
    case TF_MODE_GRAY:
      if (tfModel.getShowAllChannels()) {
        draw(TF_ALPHA);
        draw(TF_INTENSITY);
      } else {
        // In gray mode only intensity and alpha have curves; any other component shows alpha.
        draw(component == TF_INTENSITY ? TF_INTENSITY : TF_ALPHA);
      }
      break;
    default:
      break;
  }
}

void Transfer1D::Render() {
  const TFWorkspace& ws = tfModel.workspace();
  // The drawable counts physical pixels: twice the client size on a display scaled by 2.
  const wxSize size = GetClientSize();
  const double scale = GetContentScaleFactor() > 0.0 ? GetContentScaleFactor() : 1.0;
  // The viewport uses physical pixels, so the pixels mouseToWorkspace maps must be scaled the same
  // way.
  glViewport(0, 0, static_cast<int>(std::lround(size.x * scale)), static_cast<int>(std::lround(size.y * scale)));
  glClearColor(1.0f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Projection spans the visible workspace ranges, so workspace integers draw directly as
  // vertices.
  gluOrtho2D(ws.visibleXMin, ws.visibleXMax, ws.visibleYMin, ws.visibleYMax);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const TFPoint p00 = tfModel.p00(), p10 = tfModel.p10(), p11 = tfModel.p11(), p01 = tfModel.p01();
  // Workspace outline.
  glPolygonMode(GL_FRONT, GL_LINE);
  glColor3f(0.4f, 0.8f, 0.6f);
  glBegin(GL_QUADS);
  glVertex2i(p00.x, p00.y);
  glVertex2i(p10.x, p10.y);
  glVertex2i(p11.x, p11.y);
  glVertex2i(p01.x, p01.y);
  glEnd();
  glPolygonMode(GL_FRONT, GL_FILL);

  // The table of this repaint: the colour bar shows it, and it goes to the
  // volume rendering (the views redraw) when it differs from the one they show.
  const bool selectionTF = Interactions::renderVars.useSelTF;
  bool tableChanged = false;
  // Only the side being edited is recomputed; the other keeps the table last handed over.
  if (selectionTF) {
    tfModel.computeTableB();
    // Comparing with what was uploaded keeps an unchanged repaint from uploading and refreshing
    // the 3D views.
    tableChanged = tfModel.uploadTableB() != uploadedB;
    if (tableChanged) uploadedB = tfModel.uploadTableB();
  } else {
    tfModel.computeTableA();
    tableChanged = tfModel.uploadTableA() != uploadedA;
    if (tableChanged) uploadedA = tfModel.uploadTableA();
  }
  // Colour bar: the table just computed.
  const TFTable& shown = selectionTF ? tfModel.uploadTableB() : tfModel.uploadTableA();
  glEnable(GL_TEXTURE_1D);
  // The texture is made once, lazily, in this canvas's own context, then refilled every repaint.
  if (colorBarTexture == 0) glGenTextures(1, &colorBarTexture);
  glBindTexture(GL_TEXTURE_1D, colorBarTexture);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, static_cast<GLsizei>(shown.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               shown.data());
  glBegin(GL_QUADS);
  // Texture coordinate 0 sits on the left edge and 1 on the right, so the table runs along the
  // value axis.
  glTexCoord1f(0.0f);
  glVertex2i(p00.x, p00.y);
  glTexCoord1f(1.0f);
  glVertex2i(p10.x, p10.y);
  glTexCoord1f(1.0f);
  glVertex2i(p11.x, p11.y);
  glTexCoord1f(0.0f);
  glVertex2i(p01.x, p01.y);
  glEnd();
  glBindTexture(GL_TEXTURE_1D, 0);
  glDisable(GL_TEXTURE_1D);

  DrawAllControlPoints(selectionTF);

  // The hook makes the shared rendering context current, so this canvas's own context is made
  // current again right after it.
  if (tableChanged) uploadTables();
  SetCurrent(*ownContext);

  if (Interactions::renderVars.useCursor3D) {
    if (valueLabel) valueLabel->Show(true);
    UpdateStaticText();
    glEnable(GL_POINT_SMOOTH);
    glPointSize(9.0f);
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_POINTS);
    // The sample value is drawn at height 0 of the value axis.
    glVertex2i(Interactions::intParams.sampleValue, 0);
    glEnd();
    glPointSize(1.0f);
    glDisable(GL_POINT_SMOOTH);
  } else if (valueLabel) {
    valueLabel->Show(false);
  }

  // Saved after drawing, this is the viewport that mouse positions are mapped through until the
  // next repaint.
  glGetIntegerv(GL_VIEWPORT, savedViewport);
  const int drawnWidth = savedViewport[2], drawnHeight = savedViewport[3];
  if (keepingFrames && drawnWidth > 0 && drawnHeight > 0) {
    frame.resize(static_cast<size_t>(drawnWidth) * static_cast<size_t>(drawnHeight) * 3);
    // An alignment of 1 packs the rows tightly, width × 3 bytes each, which the buffer size
    // assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The back buffer is read before SwapBuffers, while it still holds this frame.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, drawnWidth, drawnHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    frameSize[0] = drawnWidth;
    frameSize[1] = drawnHeight;
  }
  glFlush();
  SwapBuffers();
  ++renders;
  // Canvas 3 is asked to redraw only after the new table was handed over.
  if (tableChanged && interactions) interactions->RefreshCanvas(3);
}
