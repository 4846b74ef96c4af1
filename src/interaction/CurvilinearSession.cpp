/*
 * Holds the state of one curvilinear reformatting and passes it to the mesh routines. reset sizes
 * a zeroed paint mask for the 3D view and installs an empty mesh, and markPixel fills the mask
 * while painting. buildMesh hands the mask to MakeMeshFromPaintedSamples and takes ownership of
 * the resulting mesh. crop runs CurvilinearSlicing on that mesh, counting its steps and recording
 * the depth each one reached. Each mesh carries its own deleter, so the initial null pointer needs
 * none.
 */
#include "interaction/CurvilinearSession.h"

#include <algorithm>

#include "data/DCMDataStruct.h"
#include "mesh/Curvilinear.h"
#include "mesh/Mesh.h"

namespace {

// The constructor's null mesh uses this do-nothing deleter; meshes created here use deleteMesh.
void noMeshToFree(Mesh*) {}
void deleteMesh(Mesh* m) { delete m; }

}  // namespace

CurvilinearSession::CurvilinearSession() : mesh(nullptr, &noMeshToFree) {}

CurvilinearSession::~CurvilinearSession() = default;

void CurvilinearSession::setMesh(MeshPtr newMesh) { mesh = std::move(newMesh); }

void CurvilinearSession::reset(int64_t width, int64_t height) {
  bufferWidth = width;
  bufferHeight = height;
  // An empty or oversized view gets no mask and a zero size; for example, 10000 x 10000 =
  // 100,000,000 pixels exceeds the limit of 67,108,864.
  if (bufferWidth <= 0 || bufferHeight <= 0 || bufferWidth * bufferHeight > kMaxMaskPixels) {
    bufferWidth = bufferHeight = 0;
    paintMask.clear();
  } else {
    paintMask.assign(static_cast<std::size_t>(bufferWidth * bufferHeight), 0);
  }
  // The step is derived from the stored width, which is 0 when the mask was refused.
  gridStepX = gridStepY = Curvilinear_gridStep(static_cast<int>(bufferWidth));
  setMesh(MeshPtr(new Mesh(), &deleteMesh));
}

void CurvilinearSession::markPixel(int x, int y) {
  // The size check also refuses marks when no mask exists; for example, pixel (5, 2) of a 640-wide
  // mask sets element 2 * 640 + 5 = 1285.
  if (x >= 0 && y >= 0 && x < bufferWidth && y < bufferHeight &&
      static_cast<std::size_t>(bufferWidth * bufferHeight) == paintMask.size())
    paintMask[static_cast<std::size_t>(y * bufferWidth + x)] = 1;
}

bool CurvilinearSession::buildMesh(int width, int height, const SurfaceView& view, const _DCMDataStruct* volume,
                                   float displaceOffset, std::ostream* log, std::vector<Point3D>* painted,
                                   std::string* message) {
  PaintInput in;
  in.width = width;
  in.height = height;
  in.bufferWidth = static_cast<int>(bufferWidth);
  in.bufferHeight = static_cast<int>(bufferHeight);
  // An empty mask is passed as null rather than as a pointer to no elements.
  in.mask = paintMask.empty() ? nullptr : paintMask.data();
  in.view = view;
  in.volume = volume;
  in.displaceOffset = displaceOffset;
  in.log = log;
  MeshBuildResult result = ::MakeMeshFromPaintedSamples(in);
  if (!result.ok) {
    if (message) *message = result.message;
    return false;
  }
  // The build's grid step replaces the one reset chose, and installing the new mesh frees the
  // previous one.
  gridStepX = gridStepY = result.gridStep;
  setMesh(MeshPtr(result.mesh.release(), &deleteMesh));
  if (painted) *painted = std::move(result.paintedPoints);
  return true;
}

bool CurvilinearSession::crop(const _DCMDataStruct* volume, float displaceOffset, const std::function<void()>& onStep,
                              ProgressObserver* progress, std::ostream* log, std::string* message) {
  // The count is zeroed before the volume check, so a call without a volume reports 0 steps.
  cropSteps = 0;
  if (!volume) return false;
  slicingDepth = 0.0f;
  const CropResult result = ::CurvilinearSlicing(
      mesh.get(), *volume, displaceOffset,
      [&](const CropStep& step) {
        slicingDepth = step.depth;
        ++cropSteps;
        if (onStep) onStep();
      },
      progress, log);
  if (!result.ok) {
    if (message) *message = result.message;
    return false;
  }
  return true;
}

void CurvilinearSession::clearMesh() {
  // The mesh is null until the first reset or setMesh, hence the check.
  if (mesh) mesh->removeMesh();
}
