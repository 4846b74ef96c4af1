// Level of detail of the 3D view while the user interacts with the views:
// while a mouse button is held, the wheel turns or keys repeat, frames are
// drawn at a reduced resolution (one ray per factor x factor block of
// pixels, upscaled) so that a frame stays within its time budget; the frame
// after the interaction ends is drawn at full quality. Plain arithmetic: the
// canvas reports what each frame cost and asks for the next factor.
#pragma once

class LevelOfDetail {
 public:
  // Largest reduction factor per axis.
  static constexpr int kMaxFactor = 4;
  // Time budget of one 3D frame while interacting (milliseconds).
  static constexpr double kDefaultBudgetMs = 30.0;

  explicit LevelOfDetail(double budgetMs = kDefaultBudgetMs) : budget(budgetMs) {}

  // The factor of the next frame: 1 when the user is not interacting,
  // otherwise the smallest factor whose predicted cost fits the budget.
  int factorFor(bool interacting) const;
  // A 3D frame of `pixels` window pixels drawn with `factor` took `ms`
  // milliseconds (the ray casting scales with the pixels traced).
  void noteFrame(int factor, long long pixels, double ms);
  // Predicted milliseconds of a frame of `pixels` window pixels at `factor`;
  // negative while nothing was measured.
  double predictMs(int factor, long long pixels) const;
  double budgetMs() const { return budget; }

 private:
  double budget;
  // Milliseconds per traced pixel and per window pixel (upscaling, swap),
  // smoothed over the frames measured.
  double perTraced = -1.0;
  double perWindow = 0.0;
  long long lastPixels = 0;
};
