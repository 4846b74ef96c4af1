// The GPU state the views share, without windows or a GL context: what waits
// for the context, what reaches the renderer and when ended renderers go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/SharedGPUState.h"

namespace {

// Records what reaches it; tells when it is destroyed.
struct Log {
  struct Table {
    int which;
    std::vector<float> rgba;
  };
  std::vector<Table> tables;
  int controlVolumes = 0;
  int destroyed = 0;
};

class FakeRenderer : public GPUUploadTarget {
 public:
  explicit FakeRenderer(Log* log, bool accept = true) : log(log), accept(accept) {}
  ~FakeRenderer() override { ++log->destroyed; }
  bool uploadTransferFunction(int which, const float* rgba, int entries, std::string* error) override {
    log->tables.push_back({which, std::vector<float>(rgba, rgba + 4 * entries)});
    if (!accept && error) *error = "refused";
    return accept;
  }
  bool uploadControlVolume(std::string* error) override {
    ++log->controlVolumes;
    if (!accept && error) *error = "refused";
    return accept;
  }

 private:
  Log* log;
  bool accept;
};

// Two entries, RGBA bytes.
std::vector<uint8_t> table(uint8_t first, uint8_t last) { return {first, 0, 0, 0, last, 255, 51, 255}; }

TEST(SharedGPUStateTest, TablesWaitForTheRendererAndTheLatestReachesIt) {
  SharedGPUState state;
  Log log;
  state.setTransferFunction(0, table(1, 2));
  state.setTransferFunction(0, table(10, 20));  // replaces the first
  state.setTransferFunction(1, table(30, 40));
  state.setTransferFunction(2, table(50, 60));  // no such table
  state.controlVolumeChanged();                 // no renderer yet: nothing waits for it
  EXPECT_TRUE(state.uploadsPending());
  state.flush();  // nothing to send to
  EXPECT_TRUE(state.uploadsPending());

  auto renderer = std::make_unique<FakeRenderer>(&log);
  state.attachRenderer(renderer.get());
  EXPECT_FALSE(state.uploadsPending());
  ASSERT_EQ(log.tables.size(), 2u);
  EXPECT_EQ(log.tables[0].which, 0);
  EXPECT_EQ(log.tables[1].which, 1);
  // Bytes become floats in 0..1: 10 / 255, 20 / 255, 255 / 255, 51 / 255.
  ASSERT_EQ(log.tables[0].rgba.size(), 8u);
  EXPECT_FLOAT_EQ(log.tables[0].rgba[0], 10.0f / 255.0f);
  EXPECT_FLOAT_EQ(log.tables[0].rgba[4], 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(log.tables[0].rgba[5], 1.0f);
  EXPECT_FLOAT_EQ(log.tables[0].rgba[6], 0.2f);
  EXPECT_FLOAT_EQ(log.tables[1].rgba[0], 30.0f / 255.0f);
  EXPECT_EQ(log.controlVolumes, 0) << "a new renderer reads the record's control volume itself";

  // A renderer made later (the next pipeline) takes the kept tables too.
  Log nextLog;
  FakeRenderer next(&nextLog);
  state.endRenderer(std::move(renderer), true);
  state.attachRenderer(&next);
  ASSERT_EQ(nextLog.tables.size(), 2u);
  EXPECT_FLOAT_EQ(nextLog.tables[0].rgba[0], 10.0f / 255.0f);
  state.attachRenderer(nullptr);
}

TEST(SharedGPUStateTest, WithARendererChangesWaitForTheNextFlushAndGoOnce) {
  SharedGPUState state;
  Log log;
  FakeRenderer renderer(&log);
  state.attachRenderer(&renderer);
  EXPECT_TRUE(log.tables.empty()) << "no table was kept";

  state.setTransferFunction(1, table(7, 8));
  state.controlVolumeChanged();
  state.controlVolumeChanged();
  EXPECT_TRUE(state.uploadsPending());
  EXPECT_TRUE(log.tables.empty());
  EXPECT_EQ(log.controlVolumes, 0);

  state.flush();
  EXPECT_FALSE(state.uploadsPending());
  ASSERT_EQ(log.tables.size(), 1u);
  EXPECT_EQ(log.tables[0].which, 1);
  EXPECT_EQ(log.controlVolumes, 1);
  state.flush();  // nothing waits any more
  EXPECT_EQ(log.tables.size(), 1u);
  EXPECT_EQ(log.controlVolumes, 1);

  // A table too short to be a transfer function is kept but never sent.
  state.setTransferFunction(0, {1, 2, 3, 4});
  state.flush();
  EXPECT_EQ(log.tables.size(), 1u);
  EXPECT_FALSE(state.uploadsPending());
  state.attachRenderer(nullptr);
}

TEST(SharedGPUStateTest, EndedRenderersAreFreedInTheContextOnly) {
  SharedGPUState state;
  Log log;
  auto renderer = std::make_unique<FakeRenderer>(&log);
  FakeRenderer* raw = renderer.get();
  state.attachRenderer(raw);

  // Ended while no view could take the context: kept, and no longer fed.
  state.endRenderer(std::move(renderer), false);
  EXPECT_EQ(log.destroyed, 0);
  EXPECT_EQ(state.retiredCount(), 1u);
  EXPECT_EQ(state.attachedRenderer(), nullptr);
  state.controlVolumeChanged();
  state.setTransferFunction(0, table(1, 2));
  EXPECT_TRUE(state.uploadsPending());
  // The next frame has the context current: freed there, and nothing sent.
  state.flush();
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(state.retiredCount(), 0u);
  EXPECT_TRUE(log.tables.empty());
  EXPECT_EQ(log.controlVolumes, 0);

  // Ended with the context current: freed at once.
  Log other;
  auto second = std::make_unique<FakeRenderer>(&other);
  state.attachRenderer(second.get());
  state.endRenderer(std::move(second), true);
  EXPECT_EQ(other.destroyed, 1);
  EXPECT_EQ(state.retiredCount(), 0u);
  EXPECT_EQ(state.attachedRenderer(), nullptr);

  // Ending a renderer that is not the attached one leaves the attached one.
  Log third, fourth;
  FakeRenderer attached(&third);
  state.attachRenderer(&attached);
  state.endRenderer(std::make_unique<FakeRenderer>(&fourth), false);
  EXPECT_EQ(state.attachedRenderer(), &attached);
  EXPECT_EQ(state.retiredCount(), 1u);
  state.flush();
  EXPECT_EQ(fourth.destroyed, 1);
  state.attachRenderer(nullptr);
}

TEST(SharedGPUStateTest, RefusedUploadsAreReportedAndNotRetried) {
  SharedGPUState state;
  Log log;
  FakeRenderer renderer(&log, false);
  state.attachRenderer(&renderer);
  state.setTransferFunction(0, table(1, 2));
  state.controlVolumeChanged();
  testing::internal::CaptureStderr();
  state.flush();
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_NE(lines.find("transfer function not uploaded: refused"), std::string::npos) << lines;
  EXPECT_NE(lines.find("control volume not uploaded: refused"), std::string::npos) << lines;
  EXPECT_FALSE(state.uploadsPending());
  state.flush();
  EXPECT_EQ(log.tables.size(), 1u);
  EXPECT_EQ(log.controlVolumes, 1);
  state.attachRenderer(nullptr);
}

TEST(SharedGPUStateTest, FramesAreCountedPerViewKind) {
  SharedGPUState state;
  EXPECT_FALSE(state.isReady());
  int limits[4] = {0, 0, 0, 0};
  EXPECT_FALSE(state.queryLimits(limits)) << "no GL before the programs are built";
  for (int kind : {0, 3, 3, -1, 4}) state.countFrame(kind);
  EXPECT_EQ(state.framesDrawn(0), 1);
  EXPECT_EQ(state.framesDrawn(1), 0);
  EXPECT_EQ(state.framesDrawn(3), 2);
  EXPECT_EQ(state.framesDrawn(4), 0);
  EXPECT_EQ(state.framesDrawn(-1), 0);
}

}  // namespace
