// The query tools of the interaction state: the 3D cursor, the volumetric
// probe and the moving lens (their switches, labels and moves) and the
// sphere tag around the cursor.
#include "interaction/Interactions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "control/ControlVolume.h"
#include "data/DCMDataStruct.h"
#include "interaction/InteractionMath.h"

void Interactions::labelOf(LabelView* label, const char* format, float value) {
  if (!label) return;
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<double>(value));
  label->setLabel(text);
}

void Interactions::DisplayCursor3DVolumeCoordinatePosition(const std::string& prefix, const float* point) {
  if (!volumeData) return;
  const int dims[3] = {volumeData->width, volumeData->height, volumeData->depth};
  const float spacing[3] = {volumeData->dx, volumeData->dy, volumeData->dz};
  int index[3];
  float mm[3];
  for (int a = 0; a < 3; ++a) {
    // The voxel of the texture coordinate, the one the value line reads: a
    // point on the far face of the box belongs to the last voxel.
    const float t = point[a] * volumeData->inverseExtent[a];
    if (!(t >= 0.0f && t <= 1.0f)) return;
    index[a] = Picking_voxelIndex(t, dims[a]);
    // Millimetres from the volume's corner (the outer face of voxel 0).
    mm[a] = t * static_cast<float>(dims[a]) * spacing[a];
  }
  // The texts are built in a kept buffer: a drag redraws them on every event.
  char text[96];
  std::snprintf(text, sizeof text, "%d,%d,%d\n%.1f, %.1f, %.1f mm", index[0], index[1], index[2],
                static_cast<double>(mm[0]), static_cast<double>(mm[1]), static_cast<double>(mm[2]));
  if (staticTextCursor3DPosInfo) {
    labelText.assign(prefix).append(text);
    staticTextCursor3DPosInfo->setLabel(labelText);
  }
  std::snprintf(text, sizeof text, "%.6g", DCMData_fileValue(*volumeData, intParams.sampleValue));
  if (staticTextCursor3DDataValue) {
    labelText.assign("Data Value = ").append(text);
    if (!volumeData->fileValues.empty() && !volumeData->valueUnit.empty())
      labelText.append(" ").append(DCMData_cleanUnit(volumeData->valueUnit));
    staticTextCursor3DDataValue->setLabel(labelText);
  }
}

void Interactions::setCursor3D(bool on) {
  renderVars.useCursor3D = on;
  // The value line shows the voxel under the cursor now, not an older sample.
  if (on) DualDomainUpdateTF(floatParams.cursor3DPosition);
  DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", floatParams.cursor3DPosition);
  if (staticTextCursor3DPosInfo) staticTextCursor3DPosInfo->show(on);
  if (staticTextCursor3DDataValue) staticTextCursor3DDataValue->show(on);
}

void Interactions::setUseProbe(bool on) {
  probeVars.useProbe3D = on;
  labelOf(staticTextProbeRadius, "%0.2f", 2.0f * probeVars.probeRadius);
  if (staticTextCursor3DPosInfo) staticTextCursor3DPosInfo->show(on);
}

void Interactions::setProbeRadius(float r) {
  probeVars.probeRadius = r;
  labelOf(staticTextProbeRadius, "%0.2f", 2.0f * r);
}

void Interactions::DisplayProbePos3D(const std::string& prefix, const float* point) {
  if (!staticTextCursor3DPosInfo) return;
  char text[96];
  std::snprintf(text, sizeof text, "%0.2f,%0.2f,%0.2f", static_cast<double>(point[0]), static_cast<double>(point[1]),
                static_cast<double>(point[2]));
  labelText.assign(prefix).append(text);
  staticTextCursor3DPosInfo->setLabel(labelText);
}

bool Interactions::setFocalPoint(const float* centre, float zoom, float* focal) const {
  float window[3];
  if (!getWindowsCoordinate(centre, window)) return false;
  const float z = zoom == 0.0f ? 0.01f : zoom;
  const int h = viewport[VOLUME3D][3];
  return getWorldCoordinate(static_cast<int>(window[0]), static_cast<int>(h - window[1]), window[2] + window[2] / z,
                            focal);
}

void Interactions::placeLensAtViewCentre() {
  if (!volumeData) return;
  const int w = viewport[VOLUME3D][2], h = viewport[VOLUME3D][3];
  float t[3], d;
  // Over background the lens keeps its previous place.
  if (!getFragment3DPosition(static_cast<int>(w * 0.5), static_cast<int>(h * 0.5), t, &d)) return;
  for (int a = 0; a < 3; ++a) lensVars.lensPosition[a] = t[a] / volumeData->inverseExtent[a];
  lensVars.lensDepth = d;
  setFocalPoint(lensVars.lensPosition, lensVars.lensZooming, lensVars.focalPoint);
}

void Interactions::setLensMode(bool on) {
  lensVars.useLens = on;
  labelOf(staticTextLensRadius, "%0.2f", 2.0f * lensVars.lensRadius);
  if (on) placeLensAtViewCentre();
}

void Interactions::setLensRadius(float r) {
  lensVars.lensRadius = r;
  labelOf(staticTextLensRadius, "%0.2f", 2.0f * r);
}

void Interactions::setLensFocalZoom(float z) {
  lensVars.lensZooming = z;
  setFocalPoint(lensVars.lensPosition, z, lensVars.focalPoint);
  labelOf(staticTextLensZoom, "%0.2f", z + 1.0f);
  Refresh3D();
}

void Interactions::moveCursorAlongView(float distance) {
  float v[3];
  if (!QueryTools_viewDirection(modelViewMatrix[VOLUME3D], v)) return;
  float* c = floatParams.cursor3DPosition;
  // The cursor stops at the faces of the volume box.
  for (int a = 0; a < 3; ++a) {
    const float extent = volumeData ? volumeData->normalizedExtent[a] : 0.0f;
    c[a] = std::clamp(c[a] + distance * v[a], 0.0f, extent);
  }
  DualDomainUpdateTF(c);
  UpdatePlanes(c);
  DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", c);
  RefreshCanvas(3);
}

int Interactions::VoxelizationOfSphere(int tag) {
  if (!controlVolume || !volumeData) return 0;
  const unsigned char value = static_cast<unsigned char>(tag);
  controlVolume->clearControlVolume(0, value);
  controlVolume->clearControlVolume(2, 0);
  const _DCMDataStruct& d = *volumeData;
  const int dims[3] = {d.width, d.height, d.depth};
  const float* c = floatParams.cursor3DPosition;
  const float r = probeVars.probeRadius;
  int marked = 0;
  // Voxel v of axis a lies at v / (dim · inverseExtent); only the indices
  // within the sphere's bounding box (one voxel wider) can pass the test.
  float scale[3];
  int lo[3], hi[3];
  bool usable = r >= 0.0f;
  for (int a = 0; a < 3; ++a) {
    scale[a] = static_cast<float>(dims[a]) * d.inverseExtent[a];
    if (!(scale[a] > 0.0f) || dims[a] <= 0) {
      usable = false;
      break;
    }
    const double first = std::floor((static_cast<double>(c[a]) - r) * scale[a]) - 1.0;
    const double last = std::ceil((static_cast<double>(c[a]) + r) * scale[a]) + 1.0;
    lo[a] = static_cast<int>(std::max(0.0, std::min(first, static_cast<double>(dims[a]))));
    hi[a] = static_cast<int>(std::max(-1.0, std::min(last, static_cast<double>(dims[a] - 1))));
  }
  if (usable) {
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) {
          const float p[3] = {i / scale[0], j / scale[1], k / scale[2]};
          const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
          if (std::sqrt(dx * dx + dy * dy + dz * dz) > r) continue;
          // The texture coordinate of voxel (i, j, k), taken at its centre so
          // that the control volume finds exactly this voxel.
          Point3D q;
          q.x = (i + 0.5f) / dims[0];
          q.y = (j + 0.5f) / dims[1];
          q.z = (k + 0.5f) / dims[2];
          controlVolume->setTagCursor3D(q, 0, value);
          ++marked;
        }
  }
  if (marked == 0 && host)
    host->showInformation(
        "Selection process",
        "Nothing sample data was selected: \n\nPlease, drag the selection geometry near/into volume data.");
  controlVolume->LoadControlVolume();
  return marked;
}

void Interactions::moveCursorOrProbe(const MouseEventInfo& event) {
  const bool cursor = queryToolType == QUERY_CURSOR3D;
  float* position = cursor ? floatParams.cursor3DPosition : probeVars.probe3DPosition;
  if (canvases[VOLUME3D]) canvases[VOLUME3D]->setFocus();
  float window[3];
  // Without window coordinates (the point at or behind the near depth) the
  // tool stays where it is.
  if (getWindowsCoordinate(position, window)) {
    float depth = window[2];
    if (keyPressedZ)
      depth += QueryTools_depthStep(currentMouseX - previousMouseX, currentMouseY - previousMouseY,
                                    viewport[VOLUME3D][2], viewport[VOLUME3D][3]);
    float moved[3];
    if (getWorldCoordinate(event.x, event.y, depth, moved)) {
      // The tool stays inside the volume: dragged past it, it slides along its faces.
      if (volumeData)
        for (int a = 0; a < 3; ++a) moved[a] = std::clamp(moved[a], 0.0f, volumeData->normalizedExtent[a]);
      std::copy(moved, moved + 3, position);
      DualDomainUpdatePlanes(position);
      if (cursor)
        DisplayCursor3DVolumeCoordinatePosition("Pos3D = ", position);
      else
        DisplayProbePos3D("Probe 3D=", position);
    }
  }
  previousMouseX = currentMouseX;
  previousMouseY = currentMouseY;
  if (cursor) {
    setCursorShapeTo(CURSOR_SHAPE_BLANK);
    RefreshCanvas(3);
  } else {
    setCursorShapeTo(CURSOR_SHAPE_PENCIL);
    RefreshCanvas(4);
  }
}
