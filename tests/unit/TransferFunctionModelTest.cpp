#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tf/TransferFunctionModel.h"

namespace {

class TransferFunctionTest : public ::testing::Test {};

// Node x positions of a list.
std::vector<int> xs(const ControlPointList& list) {
  std::vector<int> out;
  for (const auto& n : list) out.push_back(n.position.x);
  return out;
}

// A list with nodes placed exactly at the given (x, y), without clamping.
void setNodes(TransferFunctionModel& m, ControlPointList& list, std::vector<TFPoint> points) {
  m.ResetList(list, TransferFunctionModel::colorRed);
  m.UpdateNodeCoordinate(list.begin(), points.front());
  m.UpdateNodeCoordinate(std::prev(list.end()), points.back());
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    auto node = m.AddNewNodeToList(list, points[i], std::prev(list.end()));
    m.UpdateNodeCoordinate(node, points[i]);
  }
}

TEST_F(TransferFunctionTest, WorkspaceFollowsTheLargestValue) {
  const struct {
    int32_t maxValue;
    int m, n, h, xMin, xMax, yMin, yMax, hw, hh, gap;
  } cases[] = {
      {0, 1, 256, 100, -5, 6, -10, 110, 5, 6, 2},  // an all-black volume counts as M = 1
      {-1000, 1, 256, 100, -5, 6, -10, 110, 5, 6, 2},
      {255, 255, 256, 100, -5, 260, -10, 110, 5, 6, 2},
      {256, 256, 2048, 500, -50, 306, -50, 550, 35, 35, 3},
      {2199, 2199, 2048, 500, -50, 2249, -50, 550, 35, 35, 3},
      {2200, 2200, 2048, 500, -50, 2250, -50, 550, 60, 40, 3},
      {4095, 4095, 2048, 500, -50, 4145, -50, 550, 60, 40, 3},
      {4096, 4096, 4096, 1000, -300, 4396, -100, 1100, 100, 70, 10},
      {9999, 9999, 4096, 1000, -300, 10299, -100, 1100, 100, 70, 10},
      {10000, 10000, 4096, 1000, -1000, 11000, -100, 1100, 1000, 100, 100},
  };
  for (const auto& c : cases) {
    const TFWorkspace w = TransferFunction_workspace(c.maxValue);
    EXPECT_EQ(w.maxValue, c.m) << c.maxValue;
    EXPECT_EQ(w.entries, c.n) << c.maxValue;
    EXPECT_EQ(w.height, c.h) << c.maxValue;
    EXPECT_EQ(w.visibleXMin, c.xMin) << c.maxValue;
    EXPECT_EQ(w.visibleXMax, c.xMax) << c.maxValue;
    EXPECT_EQ(w.visibleYMin, c.yMin) << c.maxValue;
    EXPECT_EQ(w.visibleYMax, c.yMax) << c.maxValue;
    EXPECT_EQ(w.handleWidth, c.hw) << c.maxValue;
    EXPECT_EQ(w.handleHeight, c.hh) << c.maxValue;
    EXPECT_EQ(w.minNodeGap, c.gap) << c.maxValue;
  }
}

TEST_F(TransferFunctionTest, DefaultCurvesRampLinearly) {
  // Entry k of N holds trunc(255 k / (N - 1)) in every curve channel; M = 0 is
  // given the same full ramp as M = 1 instead of an undefined table.
  for (int32_t maxValue : {255, 1000, 2047, 5000, 65535, 0}) {
    TransferFunctionModel m(maxValue);
    for (RenderModeTF mode : {TF_MODE_COLOR, TF_MODE_GRAY}) {
      TFTable table;
      m.ComputeAllControlPoint_TF_A(mode, table);
      TFTable tableB;
      m.ComputeAllControlPoint_TF_B(mode, tableB);
      ASSERT_EQ(table.size(), static_cast<std::size_t>(m.workspace().entries));
      EXPECT_EQ(table, tableB);
      const int64_t last = static_cast<int64_t>(table.size()) - 1;
      for (int64_t k = 0; k <= last; ++k) {
        const int expected = static_cast<int>(255 * k / last);
        for (int byte = 0; byte < 4; ++byte)
          ASSERT_EQ(table[k][byte], expected) << "M " << maxValue << " mode " << mode << " entry " << k;
      }
    }
  }
  TransferFunctionModel eight(255);
  EXPECT_EQ(eight.getTableA()[100][0], 100);  // M = 255: entry k is k
  EXPECT_EQ(eight.getTableA()[255][3], 255);
}

TEST_F(TransferFunctionTest, ChannelsGoToTheirBytes) {
  TransferFunctionModel m(255);
  // Red full, green zero, blue half, alpha a quarter; intensity left as the ramp.
  auto flat = [&](int component, int y) { setNodes(m, *m.getList(false, component), {{0, y}, {255, y}}); };
  flat(TF_RED, 100);
  flat(TF_GREEN, 0);
  flat(TF_BLUE, 50);
  flat(TF_ALPHA, 25);
  TFTable color, gray, fixed;
  m.ComputeAllControlPoint_TF_A(TF_MODE_COLOR, color);
  m.ComputeAllControlPoint_TF_A(TF_MODE_GRAY, gray);
  m.ComputeAllControlPoint_TF_A(TF_MODE_FIXED, fixed);
  EXPECT_EQ(color[10], (std::array<uint8_t, 4>{255, 0, 127, 63}));
  EXPECT_EQ(gray[10], (std::array<uint8_t, 4>{10, 10, 10, 63}));
  for (const auto& e : fixed) ASSERT_EQ(e, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(TransferFunctionTest, CurvesBetweenNodes) {
  const struct {
    const char* name;
    int32_t maxValue;
    std::vector<TFPoint> nodes;
    std::vector<std::pair<int, int>> entries;  // (entry, expected byte)
  } cases[] = {
      // A peak: up to 255 at x = 100, back to 0 at x = 200, 0 to the end.
      {"peak", 255, {{0, 0}, {100, 100}, {200, 0}, {255, 0}}, {{50, 127}, {100, 255}, {150, 127}, {200, 0}, {255, 0}}},
      // A step: x = 97 and x = 100 both fall on entry 6 (slope 0 for that pair, no division by zero).
      {"step", 65535, {{0, 0}, {97, 500}, {100, 1000}, {65535, 1000}}, {{0, 0}, {3, 63}, {6, 255}, {4095, 255}}},
  };
  for (const auto& c : cases) {
    TransferFunctionModel m(c.maxValue);
    ControlPointList& list = *m.getList(false, TF_RED);
    setNodes(m, list, c.nodes);
    ASSERT_EQ(list.size(), c.nodes.size()) << c.name;
    TFTable table;
    m.ComputeAllControlPoint_TF_A(TF_MODE_COLOR, table);
    for (const auto& e : c.entries) EXPECT_EQ(table[e.first][0], e.second) << c.name << " entry " << e.first;
  }
}

TEST_F(TransferFunctionTest, FixedColourMap) {
  TransferFunctionModel m(255);
  const TFTable& f = m.getTableFixed();
  ASSERT_EQ(f.size(), 256u);
  const struct {
    int entry;
    std::array<int, 3> rgb;
  } cases[] = {
      {0, {0, 0, 255}},     {32, {0, 127, 255}},   // blue to cyan
      {64, {0, 255, 255}},  {96, {0, 255, 127}},   // cyan to green
      {128, {0, 255, 0}},   {160, {127, 255, 0}},  // green to yellow
      {192, {255, 255, 0}}, {255, {255, 3, 0}},    // yellow to red
  };
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f[c.entry][i], c.rgb[i]) << "entry " << c.entry << " byte " << i;
  EXPECT_EQ(f[0][3], 0);
  for (int k = 1; k < 256; ++k) {
    ASSERT_GE(f[k][3], f[k - 1][3]);
    ASSERT_NEAR(f[k][3], k, 1) << k;  // alpha accumulates 1/255 per entry
  }

  // In fixed mode the upload takes the colour map, the curve tables stay zero.
  m.SetRenderMode(TF_MODE_FIXED);
  m.computeTableA();
  EXPECT_EQ(&m.uploadTableA(), &m.getTableFixed());
  EXPECT_EQ(&m.uploadTableB(), &m.getTableFixed());
  EXPECT_EQ(m.getTableA()[200], (std::array<uint8_t, 4>{0, 0, 0, 0}));
  m.SetRenderMode(TF_MODE_GRAY);
  EXPECT_EQ(&m.uploadTableA(), &m.getTableA());
}

TEST_F(TransferFunctionTest, DraggingIsClampedAtNeighboursAndEnds) {
  TransferFunctionModel m(255);  // H = 100, gap 2
  ControlPointList& list = *m.getList(false, TF_ALPHA);
  setNodes(m, list, {{0, 0}, {100, 50}, {101, 50}, {103, 50}, {255, 100}});
  ASSERT_EQ(xs(list), (std::vector<int>{0, 100, 101, 103, 255}));
  const auto node = [&](int i) { return std::next(list.begin(), i); };
  const struct {
    int index;
    TFPoint proposed, expected;
  } cases[] = {
      {1, {200, 60}, {99, 60}},                             // stops gap short of the next node
      {1, {-40, 60}, {2, 60}},                              // and of the previous one
      {1, {50, 150}, {50, 100}},                            // y within 0..H
      {1, {50, -3}, {50, 0}},      {0, {50, 40}, {0, 40}},  // the first node keeps x = 0
      {4, {100, 120}, {255, 100}},                          // the last node keeps x = M
      {2, {90, 10}, {101, 10}},                             // neighbours too close (100, 103): the upper bound wins
      {2, {120, 10}, {101, 10}},
  };
  for (const auto& c : cases) {
    TFPoint p = c.proposed;
    m.ClampNodeCoordinate(list, node(c.index), &p);
    EXPECT_EQ(p.x, c.expected.x) << c.index << " " << c.proposed.x;
    EXPECT_EQ(p.y, c.expected.y) << c.index << " " << c.proposed.y;
  }
  // Neighbours closer than the gap: the next one wins, but the node does not
  // pass the previous one (the list stays ordered by x).
  ControlPointList tight;
  setNodes(m, tight, {{0, 0}, {100, 50}, {101, 50}, {102, 50}, {255, 100}});
  TFPoint q = {150, 50};
  m.ClampNodeCoordinate(tight, std::next(tight.begin(), 2), &q);
  EXPECT_EQ(q.x, 100);  // 102 - 2 would be behind the node at 100

  TFPoint p = {200, 60};
  m.ClampNodeCoordinate(list, node(1), &p);
  m.UpdateNodeCoordinate(node(1), p);
  EXPECT_EQ(node(1)->position.x, 99);
  EXPECT_EQ(node(1)->handle.x, 99 - 2);  // handle (x - w/2, y - h/2, w, h) with w = 5, h = 6
  EXPECT_EQ(node(1)->handle.y, 60 - 3);
  EXPECT_TRUE(node(1)->handle.contains({97, 57}));    // left and top edges inside
  EXPECT_FALSE(node(1)->handle.contains({102, 60}));  // right edge outside
  EXPECT_FALSE(node(1)->handle.contains({99, 63}));   // bottom edge outside
}

TEST_F(TransferFunctionTest, InsertingAndDeletingNodes) {
  TransferFunctionModel m(255);
  ControlPointList& list = *m.getList(false, TF_GREEN);
  ControlPointList::iterator back, next;
  EXPECT_FALSE(m.GetBackAndNextIteratorOfPoint(list, {0, 50}, &back, &next));    // at the first node
  EXPECT_FALSE(m.GetBackAndNextIteratorOfPoint(list, {-3, 50}, &back, &next));   // left of it
  EXPECT_FALSE(m.GetBackAndNextIteratorOfPoint(list, {255, 30}, &back, &next));  // at the last
  EXPECT_FALSE(m.GetBackAndNextIteratorOfPoint(list, {254, 99}, &back, &next));  // on the last node's handle
  ASSERT_TRUE(m.GetBackAndNextIteratorOfPoint(list, {128, 140}, &back, &next));
  EXPECT_EQ(back, list.begin());
  EXPECT_EQ(next, std::prev(list.end()));

  auto added = m.AddNewNodeToList(list, {128, 140}, next);
  ASSERT_NE(added, list.end());
  EXPECT_EQ(added->position.x, 128);
  EXPECT_EQ(added->position.y, 100);  // clamped to H
  EXPECT_EQ(added->color[1], 1.0f);   // colour of the next node (green)
  EXPECT_FALSE(added->selected);
  EXPECT_EQ(xs(list), (std::vector<int>{0, 128, 255}));
  // Next to a neighbour it keeps the gap.
  auto close = m.AddNewNodeToList(list, {129, 10}, std::prev(list.end()));
  EXPECT_EQ(close->position.x, 130);
  EXPECT_EQ(m.findNodeAt(list, {129, 9}), close);
  EXPECT_EQ(m.AddNewNodeToList(list, {5, 5}, list.begin()), list.end());  // nothing before the first node
  // Between nodes one apart the new node lands on the previous one, never before it.
  auto squeezed = m.AddNewNodeToList(list, {131, 0}, std::prev(list.end()));
  EXPECT_EQ(squeezed->position.x, 132);
  auto onPrevious = m.AddNewNodeToList(list, {131, 0}, squeezed);
  EXPECT_EQ(onPrevious->position.x, 130);
  const std::vector<int> order = xs(list);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  list.erase(onPrevious);
  list.erase(squeezed);

  EXPECT_FALSE(m.DeleteNodeFromList(list, list.begin()));
  EXPECT_FALSE(m.DeleteNodeFromList(list, std::prev(list.end())));
  EXPECT_TRUE(m.DeleteNodeFromList(list, added));
  EXPECT_EQ(xs(list), (std::vector<int>{0, 130, 255}));
}

TEST_F(TransferFunctionTest, ResetsActOnTheSelectedTransferFunction) {
  TransferFunctionModel m(255);
  auto bend = [&](bool sel, int component) {
    ControlPointList& l = *m.getList(sel, component);
    m.AddNewNodeToList(l, {100, 10}, std::prev(l.end()));
  };
  for (int c = 0; c < 5; ++c) {
    bend(false, c);
    bend(true, c);
  }
  m.SetColorComponent(7);
  m.ResetCurrentChannel(true);  // no such component: nothing changes
  for (int c = 0; c < 5; ++c) EXPECT_EQ(m.getList(true, c)->size(), 3u);
  EXPECT_EQ(m.currentList(true), nullptr);

  m.SetColorComponent(TF_BLUE);
  m.ResetCurrentChannel(true);
  EXPECT_EQ(m.getList(true, TF_BLUE)->size(), 2u);
  EXPECT_EQ(m.getList(true, TF_RED)->size(), 3u);
  EXPECT_EQ(m.getList(false, TF_BLUE)->size(), 3u);
  EXPECT_EQ(m.getList(true, TF_BLUE)->back().color[2], 1.0f);

  m.ResetAllChannel(true);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(xs(*m.getList(true, c)), (std::vector<int>{0, 255})) << c;
    EXPECT_EQ(m.getList(false, c)->size(), 3u) << c;
  }
  m.ResetAllChannel(false);
  EXPECT_EQ(m.getList(false, TF_ALPHA)->size(), 2u);
  EXPECT_EQ(m.getList(false, TF_ALPHA)->back().position.y, 100);
  EXPECT_EQ(m.getList(false, 5), nullptr);
}

}  // namespace
