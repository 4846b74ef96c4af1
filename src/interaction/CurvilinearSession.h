// One curvilinear reformatting of the loaded volume: the paint mask of the
// 3D view and the size it was made for, the sampling grid, the surface mesh
// built from the painted region and the crop that moves it into the head.
// Plain values in and out: the interaction state picks the painted pixels,
// tags the control volume and drives the widgets.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "control/Point3D.h"

struct _DCMDataStruct;
struct SurfaceView;
class Mesh;
class ProgressObserver;

// The reformatting mesh is owned here and released through the deleter its
// maker supplies, so this header needs no complete Mesh type.
using MeshDeleter = void (*)(Mesh*);
using MeshPtr = std::unique_ptr<Mesh, MeshDeleter>;

class CurvilinearSession {
 public:
  // Largest paint mask, in pixels (the largest depth image a view hands back).
  static constexpr int64_t kMaxMaskPixels = 64LL * 1024 * 1024;

  CurvilinearSession();
  ~CurvilinearSession();
  CurvilinearSession(const CurvilinearSession&) = delete;
  CurvilinearSession& operator=(const CurvilinearSession&) = delete;

  // A fresh painting for a 3D view of width x height: a zeroed mask of that
  // size (none for an empty or oversized view), its grid step and an empty
  // mesh.
  void reset(int64_t width, int64_t height);
  // Marks pixel (x, y) of the mask (origin top left); outside the mask,
  // nothing.
  void markPixel(int x, int y);

  // Fill, surface lookup and mesh of the painted region for the 3D view as
  // last drawn (`width` x `height`, its hand-back in `view`). On success the
  // mesh replaces the current one and `painted` receives the positions to
  // tag TAG_PAINTED; false with the reason in *message otherwise (a view
  // resized since the mask was made).
  bool buildMesh(int width, int height, const SurfaceView& view, const _DCMDataStruct* volume, float displaceOffset,
                 std::ostream* log, std::vector<Point3D>* painted, std::string* message);

  // The crop loop on the current mesh (see CurvilinearSlicing of
  // mesh/Curvilinear.h); after each step the depth reached is in
  // getSlicingDepth() and `onStep` runs. False, with the reason for the user
  // in *message, when nothing could be peeled (or, without a message, when
  // there is no volume).
  bool crop(const _DCMDataStruct* volume, float displaceOffset, const std::function<void()>& onStep,
            ProgressObserver* progress, std::ostream* log, std::string* message);

  // Empties the mesh (the buffers stay).
  void clearMesh();

  // The mesh; replacing it frees the previous one, and the last one is freed
  // with this object.
  Mesh* getMesh() const { return mesh.get(); }
  void setMesh(MeshPtr newMesh);
  const std::vector<uint8_t>& getPaintMask() const { return paintMask; }
  int64_t getBufferWidth() const { return bufferWidth; }
  int64_t getBufferHeight() const { return bufferHeight; }
  int64_t getGridStepX() const { return gridStepX; }
  int64_t getGridStepY() const { return gridStepY; }
  // Crop steps of the last crop, and the depth it reached.
  int getCropStepCount() const { return cropSteps; }
  float getSlicingDepth() const { return slicingDepth; }

 private:
  std::vector<uint8_t> paintMask;
  int64_t bufferWidth = 0;
  int64_t bufferHeight = 0;
  int64_t gridStepX = 0;
  int64_t gridStepY = 0;
  MeshPtr mesh;
  int cropSteps = 0;
  float slicingDepth = 0.0f;
};
