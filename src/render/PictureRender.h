// Pictures of the views: one frame of a view drawn at any size (up to the
// card's limits) into a framebuffer of its own, read back as RGBA rows from
// the top; and the turntable, a full turn of the 3D view about the screen's
// vertical axis in equal steps. The program's picture commands and the
// snapshot tool share them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "render/VolumeRenderer.h"

class Interactions;

// Draws the view `kind` (VOLUME3D or a slice kind) of the interaction
// state's current view at width x height in the current context, without
// changing what the views hand back for picking. Alpha is 255. False, with
// a message, when the card cannot draw that size or the drawing failed.
bool PictureRender_draw(VolumeRenderer& renderer, const Interactions& interactions, int kind, int width, int height,
                        std::vector<uint8_t>* rgba, std::string* error);

// The largest picture edge the current context can draw.
int PictureRender_maxEdge();

// The file name of frame `index` (0-based) of a turntable saved as `path`:
// "head.png" gives "head-001.png", "head-002.png", ...
std::string PictureRender_turntableFrameName(const std::string& path, int index);

// A turntable of `frames` pictures (1..3600) of the 3D view at width x
// height: frame i shows the view turned by 360 i / frames degrees about the
// screen's vertical axis. Each frame is handed to `write` (false stops with
// its message); after each one `progress(done, frames)` is asked whether to
// go on. The view's rotation is put back in every case. Returns the number
// of frames written; `error` says why it stopped early (empty when the user
// stopped it).
int PictureRender_turntable(
    VolumeRenderer& renderer, Interactions& interactions, int frames, int width, int height,
    const std::function<bool(int index, const std::vector<uint8_t>& rgba, std::string* error)>& write,
    const std::function<bool(int done, int total)>& progress, std::string* error);
