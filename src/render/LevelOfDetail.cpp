#include "render/LevelOfDetail.h"

#include <algorithm>

namespace {
// Share of a full-quality frame that does not shrink with the traced pixels
// (copying the image to the window, the overlays, presenting it).
constexpr double kWindowShare = 0.1;
}  // namespace

double LevelOfDetail::predictMs(int factor, long long pixels) const {
  if (perTraced < 0.0 || pixels <= 0) return -1.0;
  const int f = std::max(1, factor);
  return perTraced * static_cast<double>(pixels) / (f * f) + perWindow * static_cast<double>(pixels);
}

int LevelOfDetail::factorFor(bool interacting) const {
  if (!interacting) return 1;
  if (perTraced < 0.0 || lastPixels <= 0) return 2;
  for (int f = 1; f < kMaxFactor; ++f)
    if (predictMs(f, lastPixels) <= budget) return f;
  return kMaxFactor;
}

void LevelOfDetail::noteFrame(int factor, long long pixels, double ms) {
  if (pixels <= 0 || !(ms > 0.0)) return;
  const int f = std::max(1, factor);
  const double p = static_cast<double>(pixels);
  // ms = perTraced p / f^2 + perWindow p, with perWindow a fixed share of a
  // full-resolution frame's cost per pixel.
  const double traced = ms / (p / (f * f) + kWindowShare / (1.0 - kWindowShare) * p);
  perTraced = perTraced < 0.0 ? traced : 0.5 * perTraced + 0.5 * traced;
  perWindow = kWindowShare / (1.0 - kWindowShare) * perTraced;
  lastPixels = pixels;
}
