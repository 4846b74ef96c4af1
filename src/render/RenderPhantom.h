// Synthetic head-like volumes in the imported layout (x towards posterior,
// y towards superior, z towards the patient's left) for renderer tests,
// tools and benchmarks.
#pragma once

#include "data/DCMDataStruct.h"

struct _PhantomOptions {
  int width = 181;
  int height = 217;
  int depth = 181;
  float spacing[3] = {1.0f, 1.0f, 1.0f};
  DataType dataType = DATA_16BIT;
  // Largest value written (brain and scalp use fractions of it).
  int maxValue = 4095;
};

// Fills a record with an ellipsoidal head: scalp shell, darker skull gap,
// brain, a nose on the anterior face (small x) and a bright marker sphere on
// the patient's left (large z). Sets dimensions, spacing, buffer, extents,
// maxScalarValue, bitsStored and an empty control volume.
bool RenderPhantom_makeHead(_DCMDataStruct& data, const _PhantomOptions& options);

// Where the phantom's features lie, in texture coordinates.
struct _PhantomLandmarks {
  float centre[3];
  float radii[3];       // outer (scalp) ellipsoid
  float nose[3];        // tip of the nose
  float leftMarker[3];  // centre of the marker sphere
  float markerRadius;   // in texture units of x
};
_PhantomLandmarks RenderPhantom_landmarks();
