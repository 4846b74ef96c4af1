// The two 1D transfer functions as curves and tables. Transfer function A is
// the normal one, B the selection one used inside the probe and the lens. Each
// is edited as five piecewise-linear curves (alpha, intensity, red, green,
// blue) of control points over a workspace whose x axis is the scalar value
// (0..M) and whose y axis is the channel value (0..H). The tables are N
// entries of RGBA bytes; the GL layer uploads them into 1D textures.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <vector>

enum RenderModeTF { TF_MODE_COLOR = 0, TF_MODE_GRAY = 1, TF_MODE_FIXED = 2 };
enum ColorComponentTF { TF_ALPHA = 0, TF_INTENSITY = 1, TF_RED = 2, TF_GREEN = 3, TF_BLUE = 4 };

struct TFPoint {
  int x = 0;
  int y = 0;
};

struct TFSize {
  int width = 0;
  int height = 0;
};

// A rectangle; it contains a point on its left and top edges but not on its
// right and bottom edges.
struct TFRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool contains(TFPoint p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// One node of a curve. `handle` is the square drawn and hit-tested for it:
// (x - w/2, y - h/2, w, h) with integer halves.
struct _control_point {
  TFPoint position;
  TFRect handle;
  TFSize handleSize;
  float color[3] = {0.0f, 0.0f, 0.0f};
  bool selected = false;
};

using ControlPointList = std::list<_control_point>;
using TFTable = std::vector<std::array<uint8_t, 4>>;

// The per-volume constants of the workspace, chosen by the largest voxel
// value M. A volume whose largest value is below 1 (all black, or no
// histogram) is given M = 1 so that its tables stay defined.
struct TFWorkspace {
  int32_t maxValue = 1;  // M: x of the last node
  int entries = 256;     // N: table entries
  int height = 100;      // H: y of a channel value 1
  int visibleXMin = 0, visibleXMax = 0, visibleYMin = 0, visibleYMax = 0;
  int handleWidth = 0, handleHeight = 0;
  int minNodeGap = 0;
};

TFWorkspace TransferFunction_workspace(int32_t maxScalarValue);

class TransferFunctionModel {
 public:
  // Channel colours of the curves.
  static const float colorOpacity[3];
  static const float colorGray[3];
  static const float colorRed[3];
  static const float colorGreen[3];
  static const float colorBlue[3];

  // Workspace from the record's maxScalarValue, gray mode, intensity channel,
  // all channels shown, then InitializeTF().
  explicit TransferFunctionModel(int32_t maxScalarValue);

  // Tables of N zero entries, all ten curves reset, A and B computed and the
  // fixed colour map filled.
  void InitializeTF();

  const TFWorkspace& workspace() const { return ws; }
  TFPoint p00() const { return {0, 0}; }
  TFPoint p10() const { return {ws.maxValue, 0}; }
  TFPoint p01() const { return {0, ws.height}; }
  TFPoint p11() const { return {ws.maxValue, ws.height}; }

  // The curve of `component` of A (or B when `selectionTF`); null for a
  // component outside 0..4.
  ControlPointList* getList(bool selectionTF, int component);
  // The curve being edited: the current component of B when the selection
  // transfer function is in use (`selectionTF`), else of A.
  ControlPointList* currentList(bool selectionTF);

  // Replaces the list by the default nodes (0, 0) and (M, H).
  void ResetList(ControlPointList& list, const float color[3]);
  // Resets the five curves of B when `selectionTF`, else of A.
  void ResetAllChannel(bool selectionTF);
  // Resets the curve of colorComponent of that transfer function; nothing for
  // a component outside 0..4.
  void ResetCurrentChannel(bool selectionTF);

  // Fill a table from the curves of A or B: colour mode red, green, blue,
  // alpha into bytes 0..3; gray mode intensity into bytes 0..2 and alpha into
  // byte 3; fixed colour map mode leaves the table zero. The table is resized
  // to N entries.
  void ComputeAllControlPoint_TF_A(RenderModeTF mode, TFTable& table) const;
  void ComputeAllControlPoint_TF_B(RenderModeTF mode, TFTable& table) const;
  // One byte of every entry from one curve, linearly between its nodes.
  // xScale is (N - 1) / M; with this workspace's value the node entries are
  // computed exactly in integers.
  void ComputeListChannel(const ControlPointList& list, float yScale, float xScale, TFTable& table, int byte) const;

  // Recompute tableA / tableB from the curves in the current render mode.
  void computeTableA() { ComputeAllControlPoint_TF_A(renderMode, tableA); }
  void computeTableB() { ComputeAllControlPoint_TF_B(renderMode, tableB); }
  const TFTable& getTableA() const { return tableA; }
  const TFTable& getTableB() const { return tableB; }
  const TFTable& getTableFixed() const { return tableFixed; }
  // What the GL layer uploads for A or B: tableFixed in fixed colour map
  // mode, the curve table otherwise. N entries of 4 bytes.
  const TFTable& uploadTableA() const { return renderMode == TF_MODE_FIXED ? tableFixed : tableA; }
  const TFTable& uploadTableB() const { return renderMode == TF_MODE_FIXED ? tableFixed : tableB; }

  // Inserts a node at p (clamped between the neighbours like a drag) before `next`, in
  // the colour of the node at `next`. Returns the new node, or list.end()
  // when `next` has no node before it.
  ControlPointList::iterator AddNewNodeToList(ControlPointList& list, TFPoint p, ControlPointList::iterator next);
  // Removes a node that is neither first nor last; false (nothing removed) otherwise.
  bool DeleteNodeFromList(ControlPointList& list, ControlPointList::iterator node);
  // Constrains a drag of `node` to p: end nodes keep their x, y stays in
  // 0..H, inner nodes stay minNodeGap away from their neighbours (the next
  // one wins when both are too close) and never pass the previous node.
  void ClampNodeCoordinate(const ControlPointList& list, ControlPointList::const_iterator node, TFPoint* p) const;
  // Stores p and recomputes the handle.
  void UpdateNodeCoordinate(ControlPointList::iterator node, TFPoint p) const;
  // The neighbours a double click at p inserts between: only for x strictly
  // between the end nodes and p on neither end node's handle. next is the
  // first node with x not less than p.x, back the node before it.
  bool GetBackAndNextIteratorOfPoint(ControlPointList& list, TFPoint p, ControlPointList::iterator* back,
                                     ControlPointList::iterator* next) const;
  // The first node whose handle contains p, or list.end().
  ControlPointList::iterator findNodeAt(ControlPointList& list, TFPoint p) const;

  // The node positions of one curve of A (or B when `selectionTF`); empty
  // for a component outside 0..4.
  std::vector<TFPoint> curvePoints(bool selectionTF, int component) const;
  // Replaces one curve by nodes at `points`, which must start at x = 0, end
  // at x = M, rise strictly in x and keep y within 0..H (at least two);
  // false, with nothing changed, otherwise.
  bool setCurve(bool selectionTF, int component, const std::vector<TFPoint>& points);

  void SetRenderMode(RenderModeTF mode) { renderMode = mode; }
  void SetColorComponent(int component) { colorComponent = component; }
  void SetShowAllChannels(bool show) { showAllChannels = show; }
  RenderModeTF getRenderMode() const { return renderMode; }
  int getColorComponent() const { return colorComponent; }
  bool getShowAllChannels() const { return showAllChannels; }

 private:
  TFRect handleAt(TFPoint p) const;
  void fillFixedColorMap();
  void computeTable(const ControlPointList* lists, RenderModeTF mode, TFTable& table) const;
  void resetChannels(ControlPointList* lists);

  TFWorkspace ws;
  ControlPointList listsA[5];
  ControlPointList listsB[5];
  TFTable tableA;
  TFTable tableB;
  TFTable tableFixed;
  RenderModeTF renderMode = TF_MODE_GRAY;
  int colorComponent = TF_INTENSITY;
  bool showAllChannels = true;
};
