// Between the interaction state and the renderer: what a frame draws is read
// from Interactions (its view transformation and the five static parameter
// records), and what a drawn view hands back is stored there for picking.
#pragma once

#include "interaction/Interactions.h"
#include "render/VolumeRenderer.h"

// The view state and shader parameters of one frame of a width x height view.
void RenderFrame_fromInteractions(const Interactions& interactions, int width, int height, _ViewState* view,
                                  _ShaderParams* params);

// Stores a drawn view's matrices and viewport under its canvas kind, and its
// depth image when one was written (depth holds viewport width x height
// values). Returns false if the depth image was not taken.
bool RenderFrame_handBack(Interactions& interactions, int canvasType, const _ViewHandBack& back,
                          const float* depth);
