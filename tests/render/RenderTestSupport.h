// Shared pieces of the renderer tests: the offscreen context and shader
// programs of the test process, volumes, pixel read-back and baseline
// comparison (the expected values they are checked against are in
// RenderReference.h, shared with the window tests).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RenderReference.h"
#include "data/DCMDataStruct.h"
#include "render/VolumeRenderer.h"

namespace rt {

// Size of the offscreen drawable; views drawn in tests are at most this big.
constexpr int kSurface = 512;

// The process's context (created on first use) and shader programs built from
// the program directory. Null with a message when there is no display.
ShaderLibrary* shaders(std::string* error);

// A drawable record of the given size and type (8 or 16 bits) with
// value(x, y, z) in every voxel: its largest value, extents and a zeroed
// control volume set.
_DCMDataStruct makeVolume(int w, int h, int d, DataType type, const std::function<int(int, int, int)>& value,
                          float dx = 1, float dy = 1, float dz = 1);

// RGBA8 pixels of the current read framebuffer, rows from the bottom.
std::vector<uint8_t> readPixels(int w, int h);
// Index of pixel (x, y), y from the bottom.
inline size_t px(int w, int x, int y) { return (size_t(y) * size_t(w) + size_t(x)) * 4; }

// Default state for a frame of a w x h view.
_ShaderParams defaultParams();
_ViewState defaultView(int w, int h);

// Compares a picture (rows from the bottom) with the baseline
// <dataDir>/render/<name>.png. A pixel differs when a colour channel is off
// by more than channelTolerance; the test fails when more than
// maxDifferentFraction of the pixels differ. A missing or failing baseline
// writes the picture (and a difference image) under the test output
// directory. With NYRA_UPDATE_BASELINES=1 the baseline is rewritten instead.
::testing::AssertionResult matchesBaseline(const std::string& name, int w, int h, const std::vector<uint8_t>& bottomUp,
                                           int channelTolerance, double maxDifferentFraction);

}  // namespace rt
