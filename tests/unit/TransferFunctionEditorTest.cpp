#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

#include "tf/TransferFunctionEditor.h"

namespace {

std::vector<int> xs(const ControlPointList& list) {
  std::vector<int> out;
  for (const auto& n : list) out.push_back(n.position.x);
  return out;
}

class TransferFunctionEditorTest : public ::testing::Test {
 protected:
  bool selection = false;  // the selection transfer function (B) is being edited
};

TEST_F(TransferFunctionEditorTest, MousePositionsMapOntoTheVisibleWorkspace) {
  const TFWorkspace ws = TransferFunction_workspace(1000);  // x -50..1050, y -50..550
  // Corners of a 550 x 300 viewport (mouse y runs downwards).
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 0, 300).x, -50);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 0, 300).y, -50);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 550, 0).x, 1050);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 550, 0).y, 550);
  // 2 units per pixel in x and y: pixel (25, 275) is (0, 0), (300, 100) is (550, 350).
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 25, 275).x, 0);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 25, 275).y, 0);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 300, 100).x, 550);
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 550, 300, 300, 100).y, 350);
  // Truncation towards zero: -1.x becomes -1, not -2.
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 1100 * 2, 600 * 2, 97, 1200).x, -1);
  // An empty viewport maps to the origin.
  EXPECT_EQ(TransferFunction_windowToWorkspace(ws, 0, 300, 10, 10).x, 0);

  // The inverse lands within one pixel of the point, in any viewport.
  for (const TFPoint p : {TFPoint{0, 0}, TFPoint{1000, 500}, TFPoint{333, 123}}) {
    for (const auto& size : {std::pair<int, int>{512, 152}, {1400, 700}}) {
      int mx = 0, my = 0;
      TransferFunction_workspaceToWindow(ws, size.first, size.second, p, &mx, &my);
      const TFPoint back = TransferFunction_windowToWorkspace(ws, size.first, size.second, mx, my);
      EXPECT_LE(std::abs(back.x - p.x), 1100 / size.first + 1);
      EXPECT_LE(std::abs(back.y - p.y), 600 / size.second + 1);
    }
  }
}

TEST_F(TransferFunctionEditorTest, PressDragReleaseMovesOneNodeWithinItsBounds) {
  TransferFunctionModel m(255);  // H = 100, handles 5 x 6, gap 2
  TransferFunctionEditor ed(m);
  m.SetColorComponent(TF_ALPHA);
  ControlPointList& alpha = *m.getList(false, TF_ALPHA);
  ASSERT_EQ(ed.insert({100, 50}, selection), TF_EDIT_CHANGED);
  ASSERT_EQ(xs(alpha), (std::vector<int>{0, 100, 255}));

  EXPECT_FALSE(ed.press({50, 50}, selection));  // empty workspace
  EXPECT_EQ(ed.activeNode(selection), nullptr);
  EXPECT_FALSE(ed.drag({60, 60}, selection));

  ASSERT_TRUE(ed.press({101, 52}, selection));  // inside the inner node's square
  ASSERT_NE(ed.activeNode(selection), nullptr);
  EXPECT_EQ(ed.activeNode(selection)->position.x, 100);
  EXPECT_TRUE(ed.drag({400, -20}, selection));  // past the last node and below the workspace
  EXPECT_EQ(ed.activeNode(selection)->position.x, 253);
  EXPECT_EQ(ed.activeNode(selection)->position.y, 0);
  EXPECT_EQ(ed.positionTextX(*ed.activeNode(selection)), "253");
  EXPECT_EQ(ed.positionTextY(*ed.activeNode(selection)), "0.00");
  EXPECT_TRUE(ed.drag({120, 37}, selection));
  EXPECT_EQ(ed.positionTextY(*ed.activeNode(selection)), "0.37");
  ed.release();
  EXPECT_EQ(ed.activeNode(selection), nullptr);
  EXPECT_FALSE(ed.drag({10, 10}, selection));  // moving after the release does not resume
  EXPECT_EQ(xs(alpha), (std::vector<int>{0, 120, 255}));

  // The end nodes move only up and down.
  ASSERT_TRUE(ed.press({255, 100}, selection));
  EXPECT_TRUE(ed.drag({200, 80}, selection));
  ed.release();
  EXPECT_EQ(alpha.back().position.x, 255);
  EXPECT_EQ(alpha.back().position.y, 80);

  // Switching to the other transfer function mid-drag ends the drag there:
  // the node of A is neither moved through B nor left marked.
  ASSERT_TRUE(ed.press({120, 37}, selection));
  selection = true;
  EXPECT_FALSE(ed.drag({150, 10}, selection));
  ed.release();
  selection = false;
  EXPECT_EQ(xs(alpha), (std::vector<int>{0, 120, 255}));
  for (const auto& n : alpha) EXPECT_FALSE(n.selected);
  // A reset during a drag leaves nothing to drag.
  ASSERT_TRUE(ed.press({120, 37}, selection));
  m.ResetCurrentChannel(selection);
  EXPECT_FALSE(ed.drag({150, 10}, selection));
}

TEST_F(TransferFunctionEditorTest, DoubleClicksInsertBetweenAndDeleteInnerNodes) {
  TransferFunctionModel m(255);
  TransferFunctionEditor ed(m);
  m.SetColorComponent(TF_RED);
  ControlPointList& red = *m.getList(false, TF_RED);
  const struct {
    TFPoint p;
    TFEditResult expected;
  } inserts[] = {
      {{0, 0}, TF_EDIT_INSERT_REFUSED},                                     // on the first node
      {{-3, 50}, TF_EDIT_INSERT_REFUSED},                                   // left of it
      {{2, 2}, TF_EDIT_INSERT_REFUSED},                                     // inside the first node's square
      {{255, 100}, TF_EDIT_INSERT_REFUSED},                                 // on the last node
      {{258, 40}, TF_EDIT_INSERT_REFUSED},                                  // right of it
      {{80, 20}, TF_EDIT_CHANGED},          {{200, 120}, TF_EDIT_CHANGED},  // y clamped to H
      {{81, 90}, TF_EDIT_CHANGED},                                          // next to a node: kept a gap away
  };
  for (const auto& c : inserts) EXPECT_EQ(ed.insert(c.p, selection), c.expected) << c.p.x << "," << c.p.y;
  EXPECT_EQ(xs(red), (std::vector<int>{0, 80, 82, 200, 255}));
  EXPECT_EQ(std::next(red.begin(), 3)->position.y, 100);
  EXPECT_EQ(m.getList(false, TF_GREEN)->size(), 2u);  // only the current curve changes
  EXPECT_EQ(m.getList(true, TF_RED)->size(), 2u);

  EXPECT_EQ(ed.remove({140, 50}, selection), TF_EDIT_NONE);  // empty workspace
  EXPECT_EQ(ed.remove({0, 0}, selection), TF_EDIT_DELETE_REFUSED);
  EXPECT_EQ(ed.remove({255, 100}, selection), TF_EDIT_DELETE_REFUSED);
  EXPECT_EQ(ed.remove({200, 100}, selection), TF_EDIT_CHANGED);
  EXPECT_EQ(xs(red), (std::vector<int>{0, 80, 82, 255}));

  // The same clicks in B edit B's curve only.
  selection = true;
  EXPECT_EQ(ed.insert({128, 64}, selection), TF_EDIT_CHANGED);
  EXPECT_EQ(xs(*m.getList(true, TF_RED)), (std::vector<int>{0, 128, 255}));
  EXPECT_EQ(xs(red), (std::vector<int>{0, 80, 82, 255}));

  // A component outside the five curves edits nothing.
  m.SetColorComponent(9);
  EXPECT_EQ(ed.insert({128, 64}, selection), TF_EDIT_NONE);
  EXPECT_EQ(ed.remove({128, 64}, selection), TF_EDIT_NONE);
  EXPECT_FALSE(ed.press({128, 64}, selection));
}

TEST(TransferFunctionFrameRulesTest, RadioEntriesAreCorrectedPerColourMap) {
  const struct {
    int setupChoice;  // colour map in which the start channel is picked
    int start;
    int choice;  // colour map when the entry is picked: 0 gray, 1 colour, 2 hot iron
    int picked;
    int component, radio;
  } cases[] = {
      // Colour: alpha and intensity both edit alpha.
      {1, TF_RED, 1, TF_ALPHA, TF_ALPHA, TF_ALPHA},
      {1, TF_RED, 1, TF_INTENSITY, TF_ALPHA, TF_ALPHA},
      {1, TF_ALPHA, 1, TF_RED, TF_RED, TF_RED},
      {1, TF_ALPHA, 1, TF_GREEN, TF_GREEN, TF_GREEN},
      {1, TF_ALPHA, 1, TF_BLUE, TF_BLUE, TF_BLUE},
      // Gray: the colours edit intensity.
      {0, TF_INTENSITY, 0, TF_ALPHA, TF_ALPHA, TF_ALPHA},
      {0, TF_ALPHA, 0, TF_INTENSITY, TF_INTENSITY, TF_INTENSITY},
      {0, TF_ALPHA, 0, TF_RED, TF_INTENSITY, TF_INTENSITY},
      {0, TF_ALPHA, 0, TF_BLUE, TF_INTENSITY, TF_INTENSITY},
      // Hot Iron: the edited channel stays, the radio goes back to it.
      {0, TF_INTENSITY, 2, TF_BLUE, TF_INTENSITY, TF_INTENSITY},
      {1, TF_GREEN, 2, TF_ALPHA, TF_GREEN, TF_GREEN},
      {0, TF_ALPHA, 2, TF_INTENSITY, TF_ALPHA, TF_ALPHA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.start << " " << c.picked);
    TransferFunctionFrameRules rules;
    rules.initialize({0, 1, true});
    rules.chooseColorMap(c.setupChoice);
    rules.pickChannel(c.start);
    if (c.choice != c.setupChoice) rules.chooseColorMap(c.choice);
    ASSERT_EQ(rules.component, c.start);
    rules.pickChannel(c.picked);
    EXPECT_EQ(rules.component, c.component);
    EXPECT_EQ(rules.controls.radio, c.radio);
  }
  TransferFunctionFrameRules rules;
  rules.initialize({0, 1, true});
  rules.pickChannel(5);  // no such entry
  rules.pickChannel(-1);
  EXPECT_EQ(rules.component, TF_INTENSITY);
}

TEST(TransferFunctionFrameRulesTest, ColourMapChoiceMovesTheRadioAndReachesTheModel) {
  TransferFunctionModel model(255);
  TransferFunctionFrameRules rules;
  rules.initialize({0, 1, true});
  EXPECT_EQ(rules.colorMapMode, TF_MODE_GRAY);
  EXPECT_EQ(rules.component, TF_INTENSITY);

  rules.chooseColorMap(1);  // "Color" selects "Red"
  rules.applyTo(model);
  EXPECT_EQ(model.getRenderMode(), TF_MODE_COLOR);
  EXPECT_EQ(model.getColorComponent(), TF_RED);
  EXPECT_EQ(rules.controls, (TFControlState{1, TF_RED, true}));

  rules.pickChannel(TF_GREEN);
  rules.chooseColorMap(2);  // "Hot Iron" leaves the radio
  rules.applyTo(model);
  EXPECT_EQ(model.getRenderMode(), TF_MODE_FIXED);
  EXPECT_EQ(model.getColorComponent(), TF_GREEN);
  EXPECT_EQ(rules.controls, (TFControlState{2, TF_GREEN, true}));

  rules.chooseColorMap(0);  // "Gray scale" selects "Intensity"
  rules.setShowAll(false);
  rules.applyTo(model);
  EXPECT_EQ(model.getRenderMode(), TF_MODE_GRAY);
  EXPECT_EQ(model.getColorComponent(), TF_INTENSITY);
  EXPECT_FALSE(model.getShowAllChannels());
  rules.chooseColorMap(3);  // no such entry
  EXPECT_EQ(rules.controls, (TFControlState{0, TF_INTENSITY, false}));
}

TEST(TransferFunctionFrameRulesTest, EachTransferFunctionKeepsItsOwnControls) {
  TransferFunctionFrameRules rules;
  rules.initialize({0, 1, true});
  EXPECT_EQ(rules.savedA, (TFControlState{0, 1, true}));
  EXPECT_EQ(rules.savedB, (TFControlState{0, 1, true}));

  // A: colour, blue, channels hidden.
  rules.chooseColorMap(1);
  rules.pickChannel(TF_BLUE);
  rules.setShowAll(false);
  // To B: B still has the start state.
  rules.switchTransferFunction(true);
  EXPECT_EQ(rules.savedA, (TFControlState{1, TF_BLUE, false}));
  EXPECT_EQ(rules.controls, (TFControlState{0, TF_INTENSITY, true}));
  EXPECT_EQ(rules.colorMapMode, TF_MODE_GRAY);
  EXPECT_EQ(rules.component, TF_INTENSITY);
  // B: gray, alpha, then the fixed map.
  rules.pickChannel(TF_ALPHA);
  rules.chooseColorMap(2);
  // Back to A: its colour map, channel and show/hide box come back.
  rules.switchTransferFunction(false);
  EXPECT_EQ(rules.controls, (TFControlState{1, TF_BLUE, false}));
  EXPECT_EQ(rules.colorMapMode, TF_MODE_COLOR);
  EXPECT_EQ(rules.component, TF_BLUE);
  // And to B again: the fixed map with alpha as the edited channel.
  rules.switchTransferFunction(true);
  EXPECT_EQ(rules.controls, (TFControlState{2, TF_ALPHA, true}));
  EXPECT_EQ(rules.colorMapMode, TF_MODE_FIXED);
  EXPECT_EQ(rules.component, TF_ALPHA);
  // Setting the box to the side already shown (the query tools uncheck it
  // when it is off) neither saves nor restores anything.
  rules.switchTransferFunction(true);
  EXPECT_EQ(rules.controls, (TFControlState{2, TF_ALPHA, true}));
  EXPECT_EQ(rules.savedA, (TFControlState{1, TF_BLUE, false}));
  rules.switchTransferFunction(false);
  rules.switchTransferFunction(false);
  EXPECT_EQ(rules.controls, (TFControlState{1, TF_BLUE, false}));
  EXPECT_EQ(rules.savedB, (TFControlState{2, TF_ALPHA, true}));
  rules.switchTransferFunction(true);
  EXPECT_EQ(rules.controls, (TFControlState{2, TF_ALPHA, true}));

  TransferFunctionModel model(255);
  rules.applyTo(model);
  EXPECT_EQ(model.getRenderMode(), TF_MODE_FIXED);
  EXPECT_EQ(model.getColorComponent(), TF_ALPHA);
  EXPECT_TRUE(model.getShowAllChannels());
}

TEST(TransferFunctionFrameRulesTest, ResetAllReturnsToGrayIntensityWithChannelsHidden) {
  TransferFunctionFrameRules rules;
  rules.initialize({0, 1, true});
  rules.chooseColorMap(1);
  rules.pickChannel(TF_GREEN);
  rules.resetAll();
  EXPECT_EQ(rules.controls, (TFControlState{0, TF_INTENSITY, false}));
  EXPECT_EQ(rules.colorMapMode, TF_MODE_GRAY);
  EXPECT_EQ(rules.component, TF_INTENSITY);
  // The saved state of the other transfer function is untouched.
  EXPECT_EQ(rules.savedB, (TFControlState{0, 1, true}));

  // With the model: the curves of the edited transfer function only.
  TransferFunctionModel model(255);
  TransferFunctionEditor ed(model);
  for (bool sel : {false, true}) {
    for (int c = 0; c < 5; ++c) {
      model.SetColorComponent(c);
      ASSERT_EQ(ed.insert({100, 10}, sel), TF_EDIT_CHANGED);
    }
  }
  model.ResetAllChannel(false);
  rules.applyTo(model);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(model.getList(false, c)->size(), 2u);
    EXPECT_EQ(model.getList(true, c)->size(), 3u);
  }
  EXPECT_FALSE(model.getShowAllChannels());
  EXPECT_EQ(model.getColorComponent(), TF_INTENSITY);
}

TEST(TransferFunctionFrameRulesTest, InitializeDerivesTheEditedChannelFromTheControls) {
  const struct {
    TFControlState shown;
    int mode, component;
  } cases[] = {
      {{0, 1, true}, TF_MODE_GRAY, TF_INTENSITY}, {{0, 0, false}, TF_MODE_GRAY, TF_ALPHA},
      {{1, 3, true}, TF_MODE_COLOR, TF_GREEN},    {{2, 4, true}, TF_MODE_FIXED, TF_BLUE},
      {{7, 1, true}, TF_MODE_GRAY, TF_INTENSITY},
  };
  for (const auto& c : cases) {
    TransferFunctionFrameRules rules;
    rules.initialize(c.shown);
    EXPECT_EQ(rules.colorMapMode, c.mode) << c.shown.choice;
    EXPECT_EQ(rules.component, c.component) << c.shown.choice;
    EXPECT_EQ(rules.savedA, rules.controls);
    EXPECT_EQ(rules.savedB, rules.controls);
  }
}

}  // namespace
