// The 3D canvas's part in curvilinear reformatting: the voxelization of each
// crop step and the re-upload of the image volume after painting.
// GLEW must come before any other GL header.
#include <GL/glew.h>

#include <algorithm>
#include <memory>

#include <wx/dc.h>

#include "interaction/Interactions.h"
#include "render/InteractionsFrame.h"
#include "render/VolumeRenderer.h"
#include "render/wxGLVolumeRender.h"

void wxGLVolumeRender::RenderVoxelize(wxDC&) {
  if (!sharedContext || !IsShownOnScreen()) return;
  sharedContext->SetCurrent(*this);
  if (canvasType == VOLUME3D && ownedRenderer && interactions && controlVolume) {
    if (!voxelizer) voxelizer = std::make_shared<MeshVoxelizer>();
    const wxSize size = pixelSize();
    voxelizer->run(*ownedRenderer, *interactions, *controlVolume, size.x, size.y);
  }
  glDrawBuffer(GL_BACK);
  glReadBuffer(GL_BACK);
}

void wxGLVolumeRender::RestoreVolumeData() {
  if (canvasType != VOLUME3D || !ownedRenderer || !sharedContext || !IsShownOnScreen()) return;
  sharedContext->SetCurrent(*this);
  ownedRenderer->LoadImageVolume();
  if (interactions) interactions->RefreshCanvas(3);
}
