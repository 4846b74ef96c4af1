// The measurement objects of the control volume: points of reference, points
// of interest and poly-lines, their marks in the tag volume, and the tree and
// table that show them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"

// These texts name new items; restoreMeasurements also gives them to objects whose saved name is
// blank.
const char* const ControlVolume::kPORItemText = "Click the 3D reference point";
const char* const ControlVolume::kPOIItemText = "Click the 3D interest point";
const char* const ControlVolume::kLineItemText = "Draw the line";
const char* const ControlVolume::kLineColumnLabel = "Line width";

namespace {

std::string formatFloat(float value) {
  char text[64];
  // %f prints six decimals: 12.5 mm reads 12.500000, and the -1 of an unset point reads -1.000000.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

template <typename List>
typename List::iterator findItem(List& list, MeasurementItemId id) {
  // Linear search for the first object whose tree item is id; end() when none carries it.
  return std::find_if(list.begin(), list.end(), [id](const auto& object) { return object.treeId == id; });
}

// More steps than this along one segment means its ends are not positions in
// the volume; such a segment is sampled at its first end only.
constexpr float kMaxSegmentSteps = 1.0e6f;

}  // namespace

void ControlVolume::setBrushSize(unsigned char size) {
  brushSize = size;
  // A new brush size re-tags every mark at that size, with one upload.
  drawMeasurementTags();
}

void ControlVolume::initMeasurementTree(MeasurementTreeView* tree) {
  treeCtrl = tree;
  // All ids are reset before the null check, so with no tree the add methods refuse and no stale
  // group id remains.
  PORTreeId = POITreeId = LINETreeId = currentTreeItem = kNoMeasurementItem;
  if (!tree) return;
  tree->deleteAllItems();
  const MeasurementItemId root = tree->addRoot("Root");
  PORTreeId = tree->appendItem(root, "Points of Reference");
  POITreeId = tree->appendItem(root, "Points of Interest");
  LINETreeId = tree->appendItem(root, "Lines");
}

std::string ControlVolume::itemText(MeasurementItemId id) const {
  return treeCtrl ? treeCtrl->getItemText(id) : std::string();
}

MeasurementItemId ControlVolume::addPoint(std::vector<_PointList>* list, MeasurementItemId group, const char* text) {
  if (!treeCtrl) return kNoMeasurementItem;
  const MeasurementItemId id = treeCtrl->appendItem(group, text);
  // A refused append adds no object and leaves the current item as it was.
  if (id == kNoMeasurementItem) return id;
  _PointList entry;
  // (-1, -1, -1) is the unset marker isUnset tests: the point draws no tag and its distances read
  // -1 until it is placed.
  entry.point.x = entry.point.y = entry.point.z = -1.0f;
  entry.treeId = id;
  list->push_back(entry);
  currentTreeItem = id;
  treeCtrl->expandAll();
  calcMeasurementsGrid();
  return id;
}

MeasurementItemId ControlVolume::addPOR() { return addPoint(&porList, PORTreeId, kPORItemText); }

MeasurementItemId ControlVolume::addPOI() { return addPoint(&poiList, POITreeId, kPOIItemText); }

MeasurementItemId ControlVolume::addLINE() {
  if (!treeCtrl) return kNoMeasurementItem;
  const MeasurementItemId id = treeCtrl->appendItem(LINETreeId, kLineItemText);
  if (id == kNoMeasurementItem) return id;
  _LineList line;
  line.treeId = id;
  lineList.push_back(line);
  currentTreeItem = id;
  // No table rebuild here; the new line's row appears, with length 0, at the next rebuild.
  treeCtrl->expandAll();
  return id;
}

void ControlVolume::setTreePoint(MeasurementItemId id, const Point3D& p) {
  if (id == kNoMeasurementItem) return;
  // Only x, y and z are copied into the target.
  auto place = [&p](Point3D& target) {
    target.x = p.x;
    target.y = p.y;
    target.z = p.z;
  };
  if (auto poi = findItem(poiList, id); poi != poiList.end()) {
    place(poi->point);
  } else if (auto por = findItem(porList, id); por != porList.end()) {
    place(por->point);
  } else if (auto line = findItem(lineList, id); line != lineList.end()) {
    Point3D vertex;
    place(vertex);
    // Each placement on a line appends a vertex, so successive M-clicks or an M-drag build the
    // poly-line point by point.
    line->points.push_back(vertex);
  } else {
    // An unknown id returns before the redraw, so neither the tags nor the table are touched.
    return;
  }
  drawMeasurementTags();
  calcMeasurementsGrid();
}

void ControlVolume::removeTreeItem(MeasurementItemId id) {
  // Group nodes are never deleted, so the tree keeps its three groups.
  const bool groupNode = id == PORTreeId || id == POITreeId || id == LINETreeId;
  if (!groupNode && id != kNoMeasurementItem) {
    bool removed = true;
    if (auto por = findItem(porList, id); por != porList.end()) {
      porList.erase(por);
    } else if (auto poi = findItem(poiList, id); poi != poiList.end()) {
      poiList.erase(poi);
    } else if (auto line = findItem(lineList, id); line != lineList.end()) {
      lineList.erase(line);
    } else {
      removed = false;
    }
    // The object goes before its item: deleting the item may change the
    // tree's selection, and the table rebuilt then must not ask for the text
    // of an item that no longer exists.
    if (removed) {
      // Forgetting the current item keeps later M-clicks from aiming at a deleted id.
      if (currentTreeItem == id) currentTreeItem = kNoMeasurementItem;
      if (treeCtrl) treeCtrl->deleteItem(id);
    }
  }
  drawMeasurementTags();
  calcMeasurementsGrid();
}

float ControlVolume::calcDistance(const Point3D& a, const Point3D& b) const {
  // Unset points, or no record to take spacing from, give -1, which the table shows as is.
  if (isUnset(a) || isUnset(b) || !volumeData) return -1.0f;
  const _DCMDataStruct& d = *volumeData;
  // Texture differences scale to voxels by the grid size, then to millimetres by the spacing.
  // Example: width 200, dx 0.5 mm and a.x-b.x of 0.1 give 0.1*200*0.5 = 10 mm.
  const float mx = std::fabs(a.x - b.x) * static_cast<float>(d.width) * d.dx;
  const float my = std::fabs(a.y - b.y) * static_cast<float>(d.height) * d.dy;
  const float mz = std::fabs(a.z - b.z) * static_cast<float>(d.depth) * d.dz;
  return std::sqrt(mx * mx + my * my + mz * mz);
}

float ControlVolume::lineLength(const _LineList& line) const {
  float length = 0.0f;
  // A line with fewer than two vertices has length 0.
  for (std::size_t n = 1; n < line.points.size(); ++n) length += calcDistance(line.points[n - 1], line.points[n]);
  return length;
}

void ControlVolume::calcMeasurementsGrid() {
  if (!measurementsGrid) return;
  MeasurementGridView& grid = *measurementsGrid;
  const int pors = static_cast<int>(porList.size());
  const int rows = static_cast<int>(poiList.size() + lineList.size());
  // Line lengths stand in column 0: the first POR's column, or a column of
  // their own when there is no POR.
  const bool lineColumn = pors == 0 && !lineList.empty();
  // Example: 2 PORs, 3 POIs and 1 line give 4 rows by 2 columns; lines with no POR give 1 column;
  // no POR and no line give 0 columns.
  grid.resize(rows, lineColumn ? 1 : pors);

  // The POR columns carry their labels even while there is no POI row.
  for (int col = 0; col < pors; ++col) {
    grid.setColFormatFloat(col, 4, 0);
    grid.setColSize(col, 150);
    // With no tree itemText gives an empty label.
    grid.setColLabel(col, itemText(porList[static_cast<std::size_t>(col)].treeId));
  }
  if (lineColumn) grid.setColLabel(0, kLineColumnLabel);

  int row = 0;
  for (const _PointList& poi : poiList) {
    // POI rows come first, in list order; the line rows follow from the next row index.
    grid.setRowLabel(row, itemText(poi.treeId));
    for (int col = 0; col < pors; ++col)
      grid.setCellValue(row, col, formatFloat(calcDistance(porList[static_cast<std::size_t>(col)].point, poi.point)));
    ++row;
  }
  for (const _LineList& line : lineList) {
    grid.setRowLabel(row, itemText(line.treeId));
    // A line's length goes only into column 0, under the first POR or under "Line width".
    grid.setCellValue(row, 0, formatFloat(lineLength(line)));
    ++row;
  }
  grid.fitLabels();
  grid.forceRefresh();
}

void ControlVolume::clearTags(const unsigned char* values, int count) {
  const int64_t voxels = taggableVoxels();
  for (int64_t v = 0; v < voxels; ++v) {
    // Only channel 0 holds marks; the other channels are not touched.
    uint8_t& byte = volumeData->controlVolume[static_cast<std::size_t>(4 * v)];
    for (int n = 0; n < count; ++n)
      if (byte == values[n]) {
        byte = 0;
        // One match is enough, so the byte is zeroed and the rest of the list is skipped.
        break;
      }
  }
}

void ControlVolume::drawMeasurementTags() {
  static const unsigned char marks[] = {TAG_POR, TAG_POI, TAG_LINE};
  // Clearing first means moved or removed objects leave no old marks; painted, erased and sphere
  // tags stay.
  clearTags(marks, 3);
  // setTag fills only bytes still 0, so where marks overlap the first drawn wins: PORs, then POIs,
  // then lines.
  for (const _PointList& por : porList)
    if (!isUnset(por.point)) setTag(por.point, 0, TAG_POR);
  for (const _PointList& poi : poiList)
    if (!isUnset(poi.point)) setTag(poi.point, 0, TAG_POI);
  // Line sampling needs the grid dimensions, so lines are drawn only with a record.
  if (volumeData) {
    const int dims[3] = {volumeData->width, volumeData->height, volumeData->depth};
    std::vector<Point3D> samples;
    for (const _LineList& line : lineList)
      for (std::size_t n = 1; n < line.points.size(); ++n) {
        samples.clear();
        voxelizeLine(line.points[n - 1], line.points[n], &samples, dims);
        for (const Point3D& sample : samples) setTag(sample, 0, TAG_LINE);
      }
  }
  // One upload after all marks are redrawn.
  LoadControlVolume();
}

void ControlVolume::voxelizeLine(const Point3D& a, const Point3D& b, std::vector<Point3D>* out, const int* dims) {
  if (!out) return;
  Point3D first;
  first.x = a.x;
  first.y = a.y;
  first.z = a.z;
  // One voxel of the longest axis, in texture units.
  float step = 0.0f;
  if (dims)
    for (int axis = 0; axis < 3; ++axis)
      if (dims[axis] > 0) {
        const float s = 1.0f / static_cast<float>(dims[axis]);
        // The smallest 1/dim is one voxel of the longest axis; dims 256, 256, 128 give 1/256.
        if (step == 0.0f || s < step) step = s;
      }
  float steps = 0.0f;
  if (step > 0.0f) {
    const float delta[3] = {std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)};
    for (float d : delta) {
      const float along = d / step;
      if (!(along <= kMaxSegmentSteps)) {  // also not a number
        steps = 0.0f;
        break;
      }
      // Steps follow the axis that moves most. Example: a difference of 0.1 on 1/256 steps is
      // 25.6, truncated to 25 steps, which gives 26 samples.
      if (along > steps) steps = std::trunc(along);
    }
  }
  const int n = static_cast<int>(steps);
  // Coincident ends, a segment shorter than one step, no usable dims, or a rejected segment all
  // give the first end alone.
  if (n == 0) {
    out->push_back(first);
    return;
  }
  out->reserve(out->size() + static_cast<std::size_t>(n) + 1);
  for (int t = 0; t <= n; ++t) {
    Point3D sample;
    // t/n runs from 0 to 1, so the first and last samples are a and b themselves.
    sample.x = a.x + (b.x - a.x) * static_cast<float>(t) / static_cast<float>(n);
    sample.y = a.y + (b.y - a.y) * static_cast<float>(t) / static_cast<float>(n);
    sample.z = a.z + (b.z - a.z) * static_cast<float>(t) / static_cast<float>(n);
    out->push_back(sample);
  }
}

void ControlVolume::TreeClick(MeasurementItemId item) {
  currentTreeItem = item;
  // The rebuild reads the item texts anew, which picks up names changed in the tree.
  calcMeasurementsGrid();
}

bool ControlVolume::isAcceptableItemName(const std::string& text) {
  // True when at least one character is not white space; empty text has none.
  return std::any_of(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

bool ControlVolume::renameTreeItem(MeasurementItemId id, const std::string& text) {
  if (!treeCtrl || id == kNoMeasurementItem || !isAcceptableItemName(text)) return false;
  const bool measurement = findItem(porList, id) != porList.end() || findItem(poiList, id) != poiList.end() ||
                           findItem(lineList, id) != lineList.end();
  // Group nodes and ids no object carries cannot be renamed.
  if (!measurement) return false;
  treeCtrl->setItemText(id, text);
  calcMeasurementsGrid();
  return true;
}

void ControlVolume::setCurrentTreePoint(const Point3D& p) {
  setTreePoint(currentTreeItem, p);
  // This upload runs even when the current item carries no object and setTreePoint changed
  // nothing.
  LoadControlVolume();
}

void ControlVolume::removeTreePoint() {
  removeTreeItem(currentTreeItem);
  LoadControlVolume();
}

std::vector<MeasurementObject> ControlVolume::measurementObjects() const {
  std::vector<MeasurementObject> out;
  auto points = [&](const std::vector<_PointList>& list, MeasurementKind kind) {
    for (const _PointList& entry : list) {
      MeasurementObject o;
      o.kind = kind;
      o.name = itemText(entry.treeId);
      // An unset point is exported with an empty point list.
      if (!isUnset(entry.point)) o.points.push_back(entry.point);
      out.push_back(std::move(o));
    }
  };
  points(porList, MEASUREMENT_POR);
  points(poiList, MEASUREMENT_POI);
  for (const _LineList& line : lineList) {
    MeasurementObject o;
    o.kind = MEASUREMENT_LINE;
    o.name = itemText(line.treeId);
    // A line keeps all its vertices, in order.
    o.points = line.points;
    out.push_back(std::move(o));
  }
  return out;
}

bool ControlVolume::restoreMeasurements(const std::vector<MeasurementObject>& objects) {
  if (!treeCtrl) return false;
  auto inside = [](const Point3D& p) {
    // The range 0..1 is closed, so points on the volume's faces are kept.
    return p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.z >= 0.0f && p.z <= 1.0f;
  };
  for (const MeasurementObject& o : objects) {
    const bool line = o.kind == MEASUREMENT_LINE;
    const char* defaultText = line ? kLineItemText : o.kind == MEASUREMENT_POI ? kPOIItemText : kPORItemText;
    const MeasurementItemId group = line ? LINETreeId : o.kind == MEASUREMENT_POI ? POITreeId : PORTreeId;
    // A blank saved name falls back to the item text of the object's kind.
    const std::string name = isAcceptableItemName(o.name) ? o.name : std::string(defaultText);
    const MeasurementItemId id = treeCtrl->appendItem(group, name);
    // An object whose item the tree refuses is skipped; the rest still load.
    if (id == kNoMeasurementItem) continue;
    if (line) {
      _LineList entry;
      entry.treeId = id;
      for (const Point3D& p : o.points)
        if (inside(p)) {
          Point3D vertex;
          vertex.x = p.x;
          vertex.y = p.y;
          vertex.z = p.z;
          entry.points.push_back(vertex);
        }
      lineList.push_back(std::move(entry));
    } else {
      _PointList entry;
      entry.treeId = id;
      entry.point.x = entry.point.y = entry.point.z = -1.0f;
      // Only the first saved point of a POR or POI counts; a missing or outside point leaves it
      // unset.
      if (!o.points.empty() && inside(o.points.front())) {
        entry.point.x = o.points.front().x;
        entry.point.y = o.points.front().y;
        entry.point.z = o.points.front().z;
      }
      (o.kind == MEASUREMENT_POI ? poiList : porList).push_back(entry);
    }
  }
  // Objects are added without changing the current item; the marks and the table are rebuilt once
  // for the whole batch.
  treeCtrl->expandAll();
  drawMeasurementTags();
  calcMeasurementsGrid();
  return true;
}
