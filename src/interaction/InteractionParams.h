// Process-wide shader parameters: the interaction code writes them, the
// renderer turns them into uniforms. Plain data, no toolkit or GL headers.
#pragma once

#include <cstdint>

enum CanvasType { SAGITTAL = 0, CORONAL = 1, AXIAL = 2, VOLUME3D = 3 };
// Registration index of the transfer-function canvas next to the four views.
constexpr int CANVAS_TF = 4;

enum InteractionMode {
  INTERACTION_NONE = 0,
  INTERACTION_MEASUREMENT = 1,
  INTERACTION_ERASING = 2,
  INTERACTION_PAINTING = 3,
  INTERACTION_TRANSFORMATION = 4
};

enum QueryToolType { QUERY_NONE = 0, QUERY_CURSOR3D = 1, QUERY_PROBE = 2, QUERY_LENS = 3 };

// Per plane kind (0 sagittal, 1 coronal, 2 axial) switches of the slice planes.
struct _IntParams {
  int32_t drawPlaneSide1[3] = {0, 0, 0};
  int32_t drawPlaneSide2[3] = {0, 0, 0};
  int32_t clippingPlaneSide1[3] = {0, 0, 0};
  int32_t clippingPlaneSide2[3] = {0, 0, 0};
  int32_t sampleValue = 0;
};

struct _FloatParams {
  float orthoLeft = -0.6f;
  float orthoRight = 0.6f;
  float orthoBottom = -0.6f;
  float orthoTop = 0.6f;
  float orthoNear = -3.0f;
  float orthoFar = 3.0f;
  // Per plane kind: slice index divided by the scroll-bar range.
  float cursorPosition[3] = {0, 0, 0};
  float stepSize = 0.0f;
  float depthSlicing = 0.0f;
  float noiseThreshold = 0.0f;
  // Normalised object coordinates of the 3D cursor.
  float cursor3DPosition[3] = {0, 0, 0};
};

struct _RenderVars {
  bool useCursor3D = false;
  bool useSelTF = false;
  bool flipPlaneSide1 = false;
  // Gradient shading of the 3D view (a light at the viewer); a view
  // preference that stays across volumes.
  bool shading = false;
};

struct _LensVars {
  bool useLens = false;
  bool lensComposition = false;
  float lensPosition[3] = {0, 0, 0};
  float lensDepth = 0.0f;
  float lensRadius = 0.0f;
  float lensZooming = 0.0f;
  float focalPoint[3] = {0, 0, 0};
};

struct _ProbeVars {
  bool useProbe3D = false;
  bool selectionGeometryVisible = false;
  float probe3DPosition[3] = {0, 0, 0};
  float probeRadius = 0.0f;
};
