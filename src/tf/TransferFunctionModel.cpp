/*
 * Holds ten editable curves (five channels for each of A and B) over a workspace picked from the
 * volume's largest value, turns them into N-entry RGBA byte tables, and provides the node edits an
 * editor needs. The workspace is fixed at construction. InitializeTF sizes the three tables,
 * resets every curve to its two default nodes, computes both curve tables and fills the fixed
 * colour map. Add, delete, clamp, update and setCurve change only the lists; tables change only
 * when computeTableA/B or ComputeAllControlPoint_* runs. Each node keeps a handle rectangle
 * derived from its position, which hit-testing uses.
 */
#include "tf/TransferFunctionModel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The tables are handed out as packed 4-byte RGBA entries, so the array type must carry no
// padding.
static_assert(sizeof(std::array<uint8_t, 4>) == 4, "table entries must be four packed bytes");

const float TransferFunctionModel::colorOpacity[3] = {0.0f, 0.0f, 0.0f};
const float TransferFunctionModel::colorGray[3] = {0.5f, 0.5f, 0.5f};
const float TransferFunctionModel::colorRed[3] = {1.0f, 0.0f, 0.0f};
const float TransferFunctionModel::colorGreen[3] = {0.0f, 1.0f, 0.0f};
const float TransferFunctionModel::colorBlue[3] = {0.0f, 0.0f, 1.0f};

namespace {

// The colour given to a curve's nodes by channel; any value outside 0..3 falls through to blue.
const float* channelColor(int component) {
  switch (component) {
    case TF_ALPHA:
      return TransferFunctionModel::colorOpacity;
    case TF_INTENSITY:
      return TransferFunctionModel::colorGray;
    case TF_RED:
      return TransferFunctionModel::colorRed;
    case TF_GREEN:
      return TransferFunctionModel::colorGreen;
    default:
      return TransferFunctionModel::colorBlue;
  }
}

// trunc(255 v) for a channel value v, kept within a byte.
uint8_t toByte(float v) {
  const float scaled = 255.0f * v;
  // The negated comparison also sends NaN to 0.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

}  // namespace

// M is clamped to at least 1, then the first row whose upTo is not below M is used; the INT32_MAX
// bound on the last row means every M matches a row. For example, M = 1000 picks the second row: N
// = 2048, H = 500, visible x from -50 to 1050.
TFWorkspace TransferFunction_workspace(int32_t maxScalarValue) {
  TFWorkspace w;
  const int32_t m = std::max<int32_t>(maxScalarValue, 1);
  w.maxValue = m;
  struct Row {
    int32_t upTo;
    int entries, height, xMargin, yMin, yMax, handleWidth, handleHeight, gap;
  };
  static const Row rows[] = {
      {255, 256, 100, 5, -10, 110, 5, 6, 2},
      {2199, 2048, 500, 50, -50, 550, 35, 35, 3},
      {4095, 2048, 500, 50, -50, 550, 60, 40, 3},
      {9999, 4096, 1000, 300, -100, 1100, 100, 70, 10},
      {INT32_MAX, 4096, 1000, 1000, -100, 1100, 1000, 100, 100},
  };
  for (const Row& r : rows) {
    if (m > r.upTo) continue;
    w.entries = r.entries;
    w.height = r.height;
    w.visibleXMin = -r.xMargin;
    w.visibleXMax = m + r.xMargin;
    w.visibleYMin = r.yMin;
    w.visibleYMax = r.yMax;
    w.handleWidth = r.handleWidth;
    w.handleHeight = r.handleHeight;
    w.minNodeGap = r.gap;
    break;
  }
  return w;
}

// ws is set in the initializer list because InitializeTF sizes the tables and nodes from it.
TransferFunctionModel::TransferFunctionModel(int32_t maxScalarValue) : ws(TransferFunction_workspace(maxScalarValue)) {
  InitializeTF();
}

void TransferFunctionModel::InitializeTF() {
  const std::array<uint8_t, 4> zero = {0, 0, 0, 0};
  tableA.assign(ws.entries, zero);
  tableB.assign(ws.entries, zero);
  tableFixed.assign(ws.entries, zero);
  resetChannels(listsA);
  resetChannels(listsB);
  computeTableA();
  computeTableB();
  fillFixedColorMap();
}

// Null for a component outside 0..4; currentList passes the same null on when colorComponent was
// set out of range, since SetColorComponent does not check.
ControlPointList* TransferFunctionModel::getList(bool selectionTF, int component) {
  if (component < TF_ALPHA || component > TF_BLUE) return nullptr;
  return selectionTF ? &listsB[component] : &listsA[component];
}

ControlPointList* TransferFunctionModel::currentList(bool selectionTF) { return getList(selectionTF, colorComponent); }

TFRect TransferFunctionModel::handleAt(TFPoint p) const {
  // Integer halves are used: with a handle width of 5 the handle covers x - 2 to x + 2, since
  // contains excludes the right edge.
  return {p.x - ws.handleWidth / 2, p.y - ws.handleHeight / 2, ws.handleWidth, ws.handleHeight};
}

void TransferFunctionModel::ResetList(ControlPointList& list, const float color[3]) {
  list.clear();
  for (TFPoint p : {p00(), p11()}) {
    _control_point node;
    node.position = p;
    node.handle = handleAt(p);
    node.handleSize = {ws.handleWidth, ws.handleHeight};
    std::copy(color, color + 3, node.color);
    list.push_back(node);
  }
}

void TransferFunctionModel::resetChannels(ControlPointList* lists) {
  for (int c = TF_ALPHA; c <= TF_BLUE; ++c) ResetList(lists[c], channelColor(c));
}

void TransferFunctionModel::ResetAllChannel(bool selectionTF) { resetChannels(selectionTF ? listsB : listsA); }

void TransferFunctionModel::ResetCurrentChannel(bool selectionTF) {
  // Nothing happens when colorComponent is out of range and the list is null.
  if (ControlPointList* list = currentList(selectionTF)) ResetList(*list, channelColor(colorComponent));
}

void TransferFunctionModel::computeTable(const ControlPointList* lists, RenderModeTF mode, TFTable& table) const {
  // yScale maps y = H to channel value 1 and xScale maps x = M to entry N - 1; for example, M =
  // 1000 and N = 2048 give xScale = 2047/1000.
  const float yScale = 1.0f / static_cast<float>(p01().y - p00().y);
  const float xScale = static_cast<float>(ws.entries - 1) / static_cast<float>(p10().x - p00().x);
  // The table is cleared first, so fixed colour map mode (neither branch) yields all zeros.
  table.assign(ws.entries, {0, 0, 0, 0});
  if (mode == TF_MODE_COLOR) {
    ComputeListChannel(lists[TF_RED], yScale, xScale, table, 0);
    ComputeListChannel(lists[TF_GREEN], yScale, xScale, table, 1);
    ComputeListChannel(lists[TF_BLUE], yScale, xScale, table, 2);
    ComputeListChannel(lists[TF_ALPHA], yScale, xScale, table, 3);
  } else if (mode == TF_MODE_GRAY) {
    // Gray mode copies the intensity curve into all three colour bytes.
    for (int byte = 0; byte < 3; ++byte) ComputeListChannel(lists[TF_INTENSITY], yScale, xScale, table, byte);
    ComputeListChannel(lists[TF_ALPHA], yScale, xScale, table, 3);
  }
}

void TransferFunctionModel::ComputeAllControlPoint_TF_A(RenderModeTF mode, TFTable& table) const {
  computeTable(listsA, mode, table);
}

void TransferFunctionModel::ComputeAllControlPoint_TF_B(RenderModeTF mode, TFTable& table) const {
  computeTable(listsB, mode, table);
}

void TransferFunctionModel::ComputeListChannel(const ControlPointList& list, float yScale, float xScale, TFTable& table,
                                               int byte) const {
  // An empty list or a byte index outside 0..3 leaves the table untouched.
  if (list.empty() || byte < 0 || byte > 3) return;
  const int64_t entries = static_cast<int64_t>(table.size());
  // A node's entry is trunc(x (N - 1) / M). With this workspace's own scale
  // it is computed in integers: (N - 1) / M in single precision times M can
  // fall just short of N - 1 (M = 1000 gives 2046.9999), which would leave
  // the last entry, the brightest voxels, at zero.
  const int64_t span = static_cast<int64_t>(p10().x) - p00().x;
  // The integer path is taken only when the table has N entries and xScale equals the value
  // computeTable passes; any other scale falls back to truncating dx·xScale in float.
  const bool exact =
      span > 0 && entries == ws.entries && xScale == static_cast<float>(ws.entries - 1) / static_cast<float>(span);
  std::vector<std::pair<int64_t, float>> nodes;
  nodes.reserve(list.size());
  for (const _control_point& node : list) {
    const int64_t dx = static_cast<int64_t>(node.position.x) - p00().x;
    const int64_t xi = exact ? dx * (ws.entries - 1) / span : static_cast<int64_t>(static_cast<float>(dx) * xScale);
    const float yi = static_cast<float>(node.position.y - p00().y) * yScale;
    nodes.emplace_back(xi, yi);
  }
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
    const int64_t x0 = nodes[i].first, x1 = nodes[i + 1].first;
    const float y0 = nodes[i].second, y1 = nodes[i + 1].second;
    // Two nodes on one entry get slope 0, and the loop below then writes nothing for them because
    // k < x1 fails at once.
    const float slope = (x1 == x0) ? 0.0f : (y1 - y0) / static_cast<float>(x1 - x0);
    // Each segment fills entries x0..x1-1, clipped to the table; entry x1 comes from the next
    // segment or from the final write. For example, nodes at entries 0 and 2047 with y 0 and 1
    // give entry k the value trunc(255·k/2047).
    for (int64_t k = std::max<int64_t>(x0, 0); k < x1 && k < entries; ++k)
      table[k][byte] = toByte(y0 + static_cast<float>(k - x0) * slope);
  }
  const int64_t last = nodes.back().first;
  // The last node's own entry is written separately, because no segment starts there.
  if (last >= 0 && last < entries) table[last][byte] = toByte(nodes.back().second);
}

// Four equal quarters of N run blue to cyan, cyan to green, green to yellow and yellow to red,
// while alpha rises by 1/(N-1) per entry from 0. For example, with N = 256, q = 64, and entry 64
// opens the cyan-to-green quarter with a blue byte of 255.
void TransferFunctionModel::fillFixedColorMap() {
  const int n = ws.entries;
  tableFixed.assign(n, {0, 0, 0, 0});
  const float nf = static_cast<float>(n);
  const float q = nf / 4.0f;
  float alpha = 0.0f;
  const float alphaStep = 1.0f / static_cast<float>(n - 1);
  for (int k = 0; k < n; ++k) {
    const float v = static_cast<float>(k);
    std::array<uint8_t, 4>& e = tableFixed[k];
    if (v < q) {
      e = {0, toByte(4.0f * v / nf), 255, 0};  // blue to cyan
    } else if (v < 2.0f * q) {
      e = {0, 255, toByte((q - v) * 4.0f / nf + 1.0f), 0};  // cyan to green
    } else if (v < 3.0f * q) {
      e = {toByte((v - 2.0f * q) * 4.0f / nf), 255, 0, 0};  // green to yellow
    } else {
      e = {255, toByte((3.0f * q - v) * 4.0f / nf + 1.0f), 0, 0};  // yellow to red
    }
    e[3] = toByte(alpha);
    alpha += alphaStep;
  }
}

ControlPointList::iterator TransferFunctionModel::AddNewNodeToList(ControlPointList& list, TFPoint p,
                                                                   ControlPointList::iterator next) {
  // A node is needed before next (next is not begin) and next must be a real node (not end), so
  // the result is never a new first or last node.
  if (next == list.end() || next == list.begin()) return list.end();
  const ControlPointList::iterator back = std::prev(next);
  p.y = std::min(std::max(p.y, 0), ws.height);
  // For example, with back at 100, next at 110 and a gap of 10, the first clamp lifts x to at
  // least 110, the second lowers it to 100 and the third keeps 100, so the new node shares back's
  // x.
  p.x = std::max(p.x, back->position.x + ws.minNodeGap);
  p.x = std::min(p.x, next->position.x - ws.minNodeGap);
  // Between neighbours closer than two gaps the upper bound wins, but never
  // so far that the node would come before its predecessor.
  p.x = std::max(p.x, back->position.x);
  _control_point node;
  node.position = p;
  node.handle = handleAt(p);
  node.handleSize = {ws.handleWidth, ws.handleHeight};
  // The new node takes its colour from the following node, which in a list built here has its
  // channel's colour.
  std::copy(next->color, next->color + 3, node.color);
  return list.insert(next, node);
}

bool TransferFunctionModel::DeleteNodeFromList(ControlPointList& list, ControlPointList::iterator node) {
  // End nodes cannot be removed, so every curve keeps at least its two end nodes.
  if (node == list.end() || node == list.begin() || std::next(node) == list.end()) return false;
  list.erase(node);
  return true;
}

void TransferFunctionModel::ClampNodeCoordinate(const ControlPointList& list, ControlPointList::const_iterator node,
                                                TFPoint* p) const {
  if (node == list.end()) return;
  p->y = std::min(std::max(p->y, 0), ws.height);
  // End nodes keep x = 0 and x = M; only their y moves.
  if (node == list.begin()) {
    p->x = p00().x;
  } else if (std::next(node) == list.end()) {
    p->x = p10().x;
  } else {
    const int previous = std::prev(node)->position.x;
    p->x = std::max(p->x, previous + ws.minNodeGap);
    p->x = std::min(p->x, std::next(node)->position.x - ws.minNodeGap);
    p->x = std::max(p->x, previous);  // the nodes stay in order
  }
}

// p is stored as given; ClampNodeCoordinate is what keeps x in order and y within bounds.
void TransferFunctionModel::UpdateNodeCoordinate(ControlPointList::iterator node, TFPoint p) const {
  node->position = p;
  node->handle = handleAt(p);
}

bool TransferFunctionModel::GetBackAndNextIteratorOfPoint(ControlPointList& list, TFPoint p,
                                                          ControlPointList::iterator* back,
                                                          ControlPointList::iterator* next) const {
  if (list.size() < 2) return false;
  const _control_point& first = list.front();
  const _control_point& last = list.back();
  // Points must lie strictly between the end nodes and off both end handles; otherwise there is no
  // pair to insert between.
  if (!(p.x > first.position.x && p.x < last.position.x)) return false;
  if (first.handle.contains(p) || last.handle.contains(p)) return false;
  // The search starts at the second node, so std::prev always yields a valid back.
  for (auto it = std::next(list.begin()); it != list.end(); ++it) {
    if (it->position.x >= p.x) {
      *next = it;
      *back = std::prev(it);
      return true;
    }
  }
  return false;
}

ControlPointList::iterator TransferFunctionModel::findNodeAt(ControlPointList& list, TFPoint p) const {
  // Where handles overlap, the earliest node in the list wins.
  return std::find_if(list.begin(), list.end(), [p](const _control_point& n) { return n.handle.contains(p); });
}

std::vector<TFPoint> TransferFunctionModel::curvePoints(bool selectionTF, int component) const {
  std::vector<TFPoint> out;
  if (component < 0 || component > 4) return out;
  for (const _control_point& node : (selectionTF ? listsB : listsA)[component]) out.push_back(node.position);
  return out;
}

bool TransferFunctionModel::setCurve(bool selectionTF, int component, const std::vector<TFPoint>& points) {
  if (component < 0 || component > 4 || points.size() < 2) return false;
  // These are the same rules validCurve applies in the file reader, checked here against this
  // model's workspace.
  if (points.front().x != 0 || points.back().x != ws.maxValue) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].y < 0 || points[i].y > ws.height) return false;
    if (i > 0 && points[i].x <= points[i - 1].x) return false;
  }
  ControlPointList& list = (selectionTF ? listsB : listsA)[component];
  // The list is cleared only after every point has passed, so a rejected curve leaves the old one
  // in place.
  list.clear();
  const float* color = channelColor(component);
  for (const TFPoint& p : points) {
    _control_point node;
    node.position = p;
    node.handleSize = {ws.handleWidth, ws.handleHeight};
    node.handle = handleAt(p);
    std::copy(color, color + 3, node.color);
    list.push_back(node);
  }
  return true;
}
