#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VolumeBuilder.h"
#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"

namespace {

// A tree that records its items and complains when asked about one that was
// deleted (the toolkit would crash there).
class FakeTree : public MeasurementTreeView {
 public:
  struct Item {
    MeasurementItemId parent;
    std::string text;
  };
  void deleteAllItems() override { items.clear(); }
  MeasurementItemId addRoot(const std::string& text) override { return add(kNoMeasurementItem, text); }
  MeasurementItemId appendItem(MeasurementItemId parent, const std::string& text) override {
    if (!items.count(parent)) return kNoMeasurementItem;
    return add(parent, text);
  }
  void deleteItem(MeasurementItemId item) override {
    EXPECT_TRUE(items.count(item)) << "deleting an item that does not exist: " << item;
    deleted.push_back(item);
    eraseSubtree(item);
    if (onDelete) onDelete(item);
  }
  std::string getItemText(MeasurementItemId item) const override {
    auto it = items.find(item);
    EXPECT_TRUE(it != items.end()) << "text of a missing item: " << item;
    return it == items.end() ? std::string("?") : it->second.text;
  }
  void setItemText(MeasurementItemId item, const std::string& text) override {
    EXPECT_TRUE(items.count(item)) << "renaming a missing item: " << item;
    if (items.count(item)) items[item].text = text;
  }
  void expandAll() override { ++expansions; }

  void rename(MeasurementItemId item, const std::string& text) { items.at(item).text = text; }
  std::vector<MeasurementItemId> childrenOf(MeasurementItemId parent) const {
    std::vector<MeasurementItemId> out;
    for (const auto& [id, item] : items)
      if (item.parent == parent) out.push_back(id);
    return out;
  }

  std::map<MeasurementItemId, Item> items;
  std::vector<MeasurementItemId> deleted;
  int expansions = 0;
  // Runs after a delete, like the selection change the toolkit may send.
  std::function<void(MeasurementItemId)> onDelete;

 private:
  MeasurementItemId add(MeasurementItemId parent, const std::string& text) {
    const MeasurementItemId id = next;
    next += 16;  // handle-like values
    items[id] = {parent, text};
    return id;
  }
  void eraseSubtree(MeasurementItemId item) {
    for (MeasurementItemId child : childrenOf(item)) eraseSubtree(child);
    items.erase(item);
  }
  MeasurementItemId next = 0x1000;
};

class FakeGrid : public MeasurementGridView {
 public:
  void resize(int r, int c) override {
    ++rebuilds;
    rows = r;
    cols = c;
    rowLabels.assign(static_cast<std::size_t>(r), "");
    colLabels.assign(static_cast<std::size_t>(c), "");
    colFormats.assign(static_cast<std::size_t>(c), "");
    colSizes.assign(static_cast<std::size_t>(c), 0);
    cells.clear();
    fittedColLabels.clear();
  }
  void setRowLabel(int row, const std::string& text) override { rowLabels.at(static_cast<std::size_t>(row)) = text; }
  void setColLabel(int col, const std::string& text) override { colLabels.at(static_cast<std::size_t>(col)) = text; }
  void setColFormatFloat(int col, int width, int precision) override {
    colFormats.at(static_cast<std::size_t>(col)) = std::to_string(width) + "." + std::to_string(precision);
  }
  void setColSize(int col, int pixels) override { colSizes.at(static_cast<std::size_t>(col)) = pixels; }
  void setCellValue(int row, int col, const std::string& text) override {
    EXPECT_TRUE(row >= 0 && row < rows && col >= 0 && col < cols) << row << "," << col;
    cells[{row, col}] = text;
  }
  void fitLabels() override { fittedColLabels = colLabels; }
  void forceRefresh() override { ++refreshes; }

  std::string cell(int row, int col) const {
    auto it = cells.find({row, col});
    return it == cells.end() ? std::string() : it->second;
  }

  int rows = -1, cols = -1, rebuilds = 0, refreshes = 0;
  std::vector<std::string> rowLabels, colLabels, colFormats, fittedColLabels;
  std::vector<int> colSizes;
  std::map<std::pair<int, int>, std::string> cells;
};

struct CountingUploader : ControlVolumeUploader {
  bool uploadControlVolume(const _DCMDataStruct&, unsigned int) override {
    ++uploads;
    return true;
  }
  int uploads = 0;
};

_DCMDataStruct makeVolume(int w, int h, int d, float dx, float dy, float dz) {
  return testdata::VolumeBuilder(w, h, d).spacing(dx, dy, dz).controlVolume().build();
}

Point3D at(float x, float y, float z) {
  Point3D p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

uint8_t tagAt(const _DCMDataStruct& v, int x, int y, int z) {
  return v.controlVolume[static_cast<std::size_t>(4 * DCMData_voxelIndex(v, x, y, z))];
}

int countTag(const _DCMDataStruct& v, uint8_t value) {
  int n = 0;
  for (std::size_t i = 0; i < v.controlVolume.size(); i += 4) n += v.controlVolume[i] == value;
  return n;
}

// A control volume wired to a fake tree and grid, as the main window wires it.
struct Bench {
  Bench(int w, int h, int d, float dx, float dy, float dz) : volume(makeVolume(w, h, d, dx, dy, dz)) {
    cv = std::make_unique<ControlVolume>(&volume, 7, &uploader);
    cv->initMeasurementTree(&tree);
    cv->setMeasurementsGrid(&grid);
    root = tree.childrenOf(kNoMeasurementItem).at(0);
    const auto groups = tree.childrenOf(root);
    por = groups.at(0);
    poi = groups.at(1);
    lines = groups.at(2);
  }
  _DCMDataStruct volume;
  FakeTree tree;
  FakeGrid grid;
  CountingUploader uploader;
  std::unique_ptr<ControlVolume> cv;
  MeasurementItemId root = 0, por = 0, poi = 0, lines = 0;
};

TEST(Measurements, TreeStartsWithThreeGroupNodesUnderAHiddenRoot) {
  Bench b(8, 8, 8, 1, 1, 1);
  EXPECT_EQ(b.tree.items.at(b.root).text, "Root");
  EXPECT_EQ(b.tree.items.at(b.por).text, "Points of Reference");
  EXPECT_EQ(b.tree.items.at(b.poi).text, "Points of Interest");
  EXPECT_EQ(b.tree.items.at(b.lines).text, "Lines");

  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId i = b.cv->addPOI();
  const int rebuilds = b.grid.rebuilds;
  const MeasurementItemId l = b.cv->addLINE();
  EXPECT_EQ(b.grid.rebuilds, rebuilds);  // a new line leaves the table alone
  EXPECT_EQ(b.tree.items.at(r).parent, b.por);
  EXPECT_EQ(b.tree.items.at(r).text, "Click the 3D reference point");
  EXPECT_EQ(b.tree.items.at(i).parent, b.poi);
  EXPECT_EQ(b.tree.items.at(i).text, "Click the 3D interest point");
  EXPECT_EQ(b.tree.items.at(l).parent, b.lines);
  EXPECT_EQ(b.tree.items.at(l).text, "Draw the line");
  EXPECT_EQ(b.tree.expansions, 3);
  EXPECT_EQ(b.cv->getCurrentTreeItem(), l);
  EXPECT_TRUE(ControlVolume::isUnset(b.cv->getPORList().at(0).point));
  EXPECT_TRUE(ControlVolume::isUnset(b.cv->getPOIList().at(0).point));

  // Without a tree nothing can be created.
  _DCMDataStruct v = makeVolume(4, 4, 4, 1, 1, 1);
  ControlVolume bare(&v, 1);
  EXPECT_EQ(bare.addPOR(), kNoMeasurementItem);
  EXPECT_EQ(bare.addLINE(), kNoMeasurementItem);
  EXPECT_TRUE(bare.getPORList().empty());
  EXPECT_TRUE(bare.getLineList().empty());
}

TEST(Measurements, DistancesInMillimetres) {
  const struct {
    int w, h, d;
    float dx, dy, dz;
    Point3D a, b;
    float mm;
  } cases[] = {
      {256, 256, 100, 1, 1, 2, at(0.5f, 0.5f, 0.5f), at(0.5f, 0.5f, 0.75f), 50.0f},
      {200, 10, 10, 1, 1, 1, at(0.1f, 0.5f, 0.5f), at(0.3f, 0.5f, 0.5f), 40.0f},
      // Each axis scaled by its own size and spacing: 5 mm along x, 20 along y.
      {100, 50, 10, 0.5f, 2, 1, at(0.3f, 0.4f, 0.2f), at(0.2f, 0.2f, 0.2f), 20.615528f},
      {256, 256, 100, 1, 1, 2, at(-1, -1, -1), at(0.5f, 0.5f, 0.5f), -1.0f},
      {256, 256, 100, 1, 1, 2, at(0.5f, 0.5f, 0.5f), at(-1, -1, -1), -1.0f},
      // Only all three at -1 is unset.
      {10, 10, 10, 1, 1, 1, at(-1, 0, 0), at(0, 0, 0), 10.0f},
  };
  for (const auto& c : cases) {
    _DCMDataStruct v = makeVolume(c.w, c.h, c.d, c.dx, c.dy, c.dz);
    ControlVolume cv(&v, 1);
    EXPECT_NEAR(cv.calcDistance(c.a, c.b), c.mm, 1e-4f) << c.w << "x" << c.h << "x" << c.d;
  }
}

TEST(Measurements, SegmentSampling) {
  const int eight[3] = {8, 4, 2};
  const struct {
    Point3D a, b;
    std::vector<float> xs, ys;  // expected samples
  } cases[] = {
      // Half the width at one voxel of the longest axis: 5 samples, both ends.
      {at(0, 0, 0), at(0.5f, 0, 0), {0, 0.125f, 0.25f, 0.375f, 0.5f}, {0, 0, 0, 0, 0}},
      // Backwards.
      {at(0.5f, 0, 0), at(0.25f, 0, 0), {0.5f, 0.375f, 0.25f}, {0, 0, 0}},
      // y changes most: it sets the count; x follows.
      {at(0, 0, 0), at(0.125f, 0.25f, 0), {0, 0.0625f, 0.125f}, {0, 0.125f, 0.25f}},
      // Shorter than one step on every axis: the first end only.
      {at(0.3f, 0.2f, 0.1f), at(0.35f, 0.3f, 0.2f), {0.3f}, {0.2f}},
  };
  for (const auto& c : cases) {
    std::vector<Point3D> out(1, at(9, 9, 9));  // appended to, never cleared
    ControlVolume::voxelizeLine(c.a, c.b, &out, eight);
    ASSERT_EQ(out.size(), c.xs.size() + 1);
    EXPECT_EQ(out[0].x, 9.0f);
    for (std::size_t n = 0; n < c.xs.size(); ++n) {
      EXPECT_FLOAT_EQ(out[n + 1].x, c.xs[n]) << n;
      EXPECT_FLOAT_EQ(out[n + 1].y, c.ys[n]) << n;
    }
    EXPECT_FLOAT_EQ(out.back().z, c.xs.size() == 1 ? c.a.z : c.b.z);
  }
  // Ends that are no positions (not a number, far away) give the first end.
  std::vector<Point3D> out;
  ControlVolume::voxelizeLine(at(0, 0, 0), at(std::nanf(""), 0, 0), &out, eight);
  ControlVolume::voxelizeLine(at(0, 0, 0), at(1e30f, 0, 0), &out, eight);
  EXPECT_EQ(out.size(), 2u);
}

TEST(Measurements, TableRowsAndColumns) {
  // No POR: lines get the one column "Line width"; the POI row stays empty.
  {
    Bench b(200, 10, 10, 1, 1, 1);
    const MeasurementItemId i = b.cv->addPOI();
    const MeasurementItemId l1 = b.cv->addLINE();
    for (float x : {0.1f, 0.2f, 0.3f}) b.cv->setTreePoint(l1, at(x, 0.5f, 0.5f));
    const MeasurementItemId l2 = b.cv->addLINE();
    b.cv->setTreePoint(l2, at(0.5f, 0.5f, 0.5f));  // one point: length 0
    b.tree.rename(i, "tip");
    b.cv->calcMeasurementsGrid();
    EXPECT_EQ(b.grid.rows, 3);
    EXPECT_EQ(b.grid.cols, 1);
    EXPECT_EQ(b.grid.colLabels, (std::vector<std::string>{"Line width"}));
    EXPECT_EQ(b.grid.rowLabels, (std::vector<std::string>{"tip", "Draw the line", "Draw the line"}));
    EXPECT_EQ(b.grid.cell(0, 0), "");
    EXPECT_EQ(b.grid.cell(1, 0), "40.000000");
    EXPECT_EQ(b.grid.cell(2, 0), "0.000000");
    EXPECT_EQ(b.grid.fittedColLabels, b.grid.colLabels);  // label areas fitted after labelling
  }
  // PORs: one column each; unset POIs give -1; lines stand in column 0.
  {
    Bench b(256, 256, 100, 1, 1, 2);
    const MeasurementItemId r1 = b.cv->addPOR();
    const MeasurementItemId r2 = b.cv->addPOR();
    const MeasurementItemId i1 = b.cv->addPOI();
    b.cv->addPOI();
    const MeasurementItemId l = b.cv->addLINE();
    b.cv->setTreePoint(r1, at(0.5f, 0.5f, 0.5f));
    b.cv->setTreePoint(r2, at(0.75f, 0.5f, 0.75f));
    b.cv->setTreePoint(i1, at(0.5f, 0.5f, 0.75f));
    b.cv->setTreePoint(l, at(0.1f, 0.5f, 0.5f));
    b.cv->setTreePoint(l, at(0.1f, 0.5f, 0.625f));  // 25 mm along z
    EXPECT_EQ(b.grid.rows, 3);
    EXPECT_EQ(b.grid.cols, 2);
    EXPECT_EQ(b.grid.colLabels,
              (std::vector<std::string>{"Click the 3D reference point", "Click the 3D reference point"}));
    EXPECT_EQ(b.grid.colFormats, (std::vector<std::string>{"4.0", "4.0"}));
    EXPECT_EQ(b.grid.colSizes, (std::vector<int>{150, 150}));
    EXPECT_EQ(b.grid.cell(0, 0), "50.000000");
    EXPECT_EQ(b.grid.cell(0, 1), "64.000000");
    EXPECT_EQ(b.grid.cell(1, 0), "-1.000000");
    EXPECT_EQ(b.grid.cell(1, 1), "-1.000000");
    EXPECT_EQ(b.grid.cell(2, 0), "25.000000");
    EXPECT_EQ(b.grid.cell(2, 1), "");
    EXPECT_GT(b.grid.refreshes, 0);
  }
  // PORs without POI rows still carry their names; an empty table has nothing.
  {
    Bench b(8, 8, 8, 1, 1, 1);
    b.cv->calcMeasurementsGrid();
    EXPECT_EQ(b.grid.rows, 0);
    EXPECT_EQ(b.grid.cols, 0);
    const MeasurementItemId r = b.cv->addPOR();
    b.tree.rename(r, "nasion");
    b.cv->calcMeasurementsGrid();
    EXPECT_EQ(b.grid.rows, 0);
    EXPECT_EQ(b.grid.colLabels, (std::vector<std::string>{"nasion"}));
  }
}

TEST(Measurements, RenamedItemsReachTheTableOnTheNextSelection) {
  Bench b(100, 100, 100, 1, 1, 1);
  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId i = b.cv->addPOI();
  const MeasurementItemId l = b.cv->addLINE();
  b.tree.rename(r, "bregma");
  b.tree.rename(i, "lesion");
  b.tree.rename(l, "sulcus");
  b.cv->TreeClick(i);
  EXPECT_EQ(b.cv->getCurrentTreeItem(), i);
  EXPECT_EQ(b.grid.colLabels, (std::vector<std::string>{"bregma"}));
  EXPECT_EQ(b.grid.rowLabels, (std::vector<std::string>{"lesion", "sulcus"}));
  EXPECT_EQ(b.grid.fittedColLabels, (std::vector<std::string>{"bregma"}));
}

TEST(Measurements, RenamingAnObjectRelabelsTheTableAtOnce) {
  Bench b(100, 100, 100, 1, 1, 1);
  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId i = b.cv->addPOI();
  const MeasurementItemId l = b.cv->addLINE();
  b.cv->TreeClick(r);
  const struct {
    MeasurementItemId id;
    std::string text;
    bool stands;
  } cases[] = {
      {r, "bregma", true},
      {i, "  lesion 2 ", true},  // kept as typed
      {l, "sulcus", true},
      {r, "", false},  // blank names keep the old one
      {i, " \t\n", false},
      {b.por, "Reference points", false},  // group nodes keep their names
      {b.lines, "Paths", false},
      {b.root, "Everything", false},
      {kNoMeasurementItem, "nothing", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int rebuilds = b.grid.rebuilds;
    EXPECT_EQ(b.cv->renameTreeItem(c.id, c.text), c.stands);
    EXPECT_EQ(b.grid.rebuilds, rebuilds + (c.stands ? 1 : 0));
  }
  // The table follows without another selection change.
  EXPECT_EQ(b.grid.colLabels, (std::vector<std::string>{"bregma"}));
  EXPECT_EQ(b.grid.rowLabels, (std::vector<std::string>{"  lesion 2 ", "sulcus"}));
  EXPECT_EQ(b.tree.items.at(b.por).text, "Points of Reference");
  EXPECT_EQ(b.tree.items.at(b.lines).text, "Lines");
  EXPECT_EQ(b.tree.items.at(b.root).text, "Root");
  EXPECT_EQ(b.cv->getCurrentTreeItem(), r);  // renaming leaves the current item alone
  // A deleted object's item can no longer be renamed.
  b.cv->removeTreeItem(l);
  EXPECT_FALSE(b.cv->renameTreeItem(l, "gone"));
  // Without a tree nothing is renamed.
  _DCMDataStruct v = makeVolume(4, 4, 4, 1, 1, 1);
  ControlVolume bare(&v, 1);
  EXPECT_FALSE(bare.renameTreeItem(1, "x"));
}

TEST(Measurements, SettingPointsMovesPointsAndExtendsLines) {
  Bench b(10, 10, 10, 1, 1, 1);
  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId l = b.cv->addLINE();
  b.cv->setTreePoint(r, at(0.1f, 0.2f, 0.3f));
  b.cv->setTreePoint(r, at(0.4f, 0.5f, 0.6f));
  ASSERT_EQ(b.cv->getPORList().size(), 1u);
  EXPECT_EQ(b.cv->getPORList()[0].point.x, 0.4f);
  EXPECT_EQ(b.cv->getPORList()[0].point.z, 0.6f);
  b.cv->setTreePoint(l, at(0.1f, 0.1f, 0.1f));
  b.cv->setTreePoint(l, at(0.1f, 0.1f, 0.1f));
  EXPECT_EQ(b.cv->getLineList()[0].points.size(), 2u);

  // Ids no object carries change nothing: no redraw, no rebuild.
  const int uploads = b.uploader.uploads, rebuilds = b.grid.rebuilds;
  b.cv->setTreePoint(b.por, at(0.5f, 0.5f, 0.5f));
  b.cv->setTreePoint(kNoMeasurementItem, at(0.5f, 0.5f, 0.5f));
  b.cv->setTreePoint(0xdead0, at(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(b.uploader.uploads, uploads);
  EXPECT_EQ(b.grid.rebuilds, rebuilds);
  EXPECT_EQ(b.cv->getPORList()[0].point.x, 0.4f);

  // The current item receives the M-clicks.
  b.cv->setBrushSize(1);
  b.cv->TreeClick(r);
  b.cv->setCurrentTreePoint(at(0.9f, 0.9f, 0.9f));
  EXPECT_EQ(b.cv->getPORList()[0].point.y, 0.9f);
  EXPECT_EQ(tagAt(b.volume, 9, 9, 9), TAG_POR);
}

TEST(Measurements, Removing) {
  Bench b(10, 10, 10, 1, 1, 1);
  b.cv->setBrushSize(1);
  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId i = b.cv->addPOI();
  const MeasurementItemId l = b.cv->addLINE();
  b.cv->setTreePoint(r, at(0.15f, 0.15f, 0.15f));
  b.cv->setTreePoint(i, at(0.55f, 0.55f, 0.55f));

  // Group nodes, the root, unknown and null ids delete nothing but still
  // redraw and rebuild.
  for (MeasurementItemId id : {b.lines, b.por, b.poi, b.root, MeasurementItemId(0xdead0), kNoMeasurementItem}) {
    const int uploads = b.uploader.uploads, rebuilds = b.grid.rebuilds;
    b.cv->removeTreeItem(id);
    EXPECT_GT(b.uploader.uploads, uploads);
    EXPECT_EQ(b.grid.rebuilds, rebuilds + 1);
  }
  EXPECT_TRUE(b.tree.deleted.empty());
  EXPECT_EQ(b.cv->getPORList().size(), 1u);
  EXPECT_EQ(b.cv->getPOIList().size(), 1u);
  EXPECT_EQ(b.cv->getLineList().size(), 1u);

  // Deleting the item may move the selection at once; the table rebuilt then
  // no longer lists the removed object.
  b.tree.onDelete = [&](MeasurementItemId) { b.cv->TreeClick(l); };
  b.cv->TreeClick(r);
  b.cv->removeTreePoint();
  EXPECT_EQ(b.tree.deleted, (std::vector<MeasurementItemId>{r}));
  EXPECT_FALSE(b.tree.items.count(r));
  EXPECT_TRUE(b.cv->getPORList().empty());
  EXPECT_EQ(countTag(b.volume, TAG_POR), 0);
  EXPECT_EQ(tagAt(b.volume, 5, 5, 5), TAG_POI);
  EXPECT_EQ(b.grid.cols, 1);  // only the line column remains
  EXPECT_EQ(b.grid.colLabels, (std::vector<std::string>{"Line width"}));
  EXPECT_EQ(b.cv->getCurrentTreeItem(), l);

  // Once its object is gone the current item is forgotten: a second
  // "Delete" deletes nothing.
  b.tree.onDelete = nullptr;
  b.cv->TreeClick(i);
  b.cv->removeTreePoint();
  EXPECT_EQ(b.cv->getCurrentTreeItem(), kNoMeasurementItem);
  b.cv->removeTreePoint();
  EXPECT_EQ(b.tree.deleted.size(), 2u);
  EXPECT_TRUE(b.cv->getPOIList().empty());
  EXPECT_EQ(countTag(b.volume, TAG_POI), 0);
}

TEST(Measurements, MarksInTheControlVolume) {
  Bench b(20, 20, 20, 1, 1, 1);
  b.cv->setBrushSize(1);
  // An erased voxel where the line will pass keeps its tag.
  b.cv->setTag(8u, 10u, 10u, 0u, TAG_ERASED);
  const MeasurementItemId r = b.cv->addPOR();
  const MeasurementItemId i = b.cv->addPOI();
  const MeasurementItemId l = b.cv->addLINE();
  b.cv->setTreePoint(r, at(0.125f, 0.125f, 0.125f));  // voxel (2, 2, 2)
  b.cv->setTreePoint(i, at(0.125f, 0.125f, 0.125f));  // same voxel: the POR stays
  b.cv->setTreePoint(l, at(0.275f, 0.525f, 0.525f));  // (5, 10, 10) to (10, 10, 10)
  const int before = b.uploader.uploads;
  b.cv->setTreePoint(l, at(0.525f, 0.525f, 0.525f));
  EXPECT_EQ(b.uploader.uploads, before + 1);  // one upload per redraw
  EXPECT_EQ(tagAt(b.volume, 2, 2, 2), TAG_POR);
  EXPECT_EQ(countTag(b.volume, TAG_POR), 1);
  EXPECT_EQ(countTag(b.volume, TAG_POI), 0);
  for (int x = 5; x <= 10; ++x) EXPECT_EQ(tagAt(b.volume, x, 10, 10), x == 8 ? TAG_ERASED : TAG_LINE) << x;
  EXPECT_EQ(countTag(b.volume, TAG_LINE), 5);

  // Moving a point moves its mark; the old one goes.
  b.cv->setTreePoint(i, at(0.825f, 0.825f, 0.825f));
  EXPECT_EQ(tagAt(b.volume, 16, 16, 16), TAG_POI);
  EXPECT_EQ(countTag(b.volume, TAG_POI), 1);

  // A new brush size redraws every mark with it.
  b.cv->setBrushSize(3);
  EXPECT_EQ(countTag(b.volume, TAG_POR), 27);
  EXPECT_EQ(countTag(b.volume, TAG_POI), 27);

  EXPECT_EQ(b.cv->getPOIList().size(), 1u);
  EXPECT_EQ(b.cv->getLineList()[0].points.size(), 2u);
}

TEST(Measurements, UnsetPointsTagNothingWhateverTheBrush) {
  // A 9 mm brush around the voxel of (-1, -1, -1) would reach into a small
  // volume; unset points are not drawn at all.
  Bench b(4, 4, 4, 1, 1, 1);
  b.cv->addPOR();
  b.cv->addPOI();
  b.cv->setBrushSize(9);
  EXPECT_EQ(countTag(b.volume, TAG_POR), 0);
  EXPECT_EQ(countTag(b.volume, TAG_POI), 0);
}

}  // namespace
