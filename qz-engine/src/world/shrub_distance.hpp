// Distance hiding of the shrub entities: each shrub entity is drawn only
// inside its distance band, by its depth in front of the world camera. A
// body entity (draw list 1) shows from the camera up to its switch distance
// (ShrubCull's billboard distance) plus 10, a band entity (draw list 2) only
// in the 12 units around it; both end at the far distance (ShrubCull's draw
// distance) plus 2. The detail setting scales the switch distance; once the
// scaled one reaches 24 short of the far distance, or for a class without a
// switch distance, bodies show up to the far end and bands only in its last
// 12 units.
#pragma once

#include "platform/src/app.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/world/shrub_render.hpp"

namespace qz::engine {

// Whether a shrub entity at depth `depth` (along the viewing direction) is
// visible under the detail setting `detail`.
bool shrub_in_band(float depth, const ShrubCull& cull, DetailLevel detail);

// Update: with the first 3D camera, every entity with ShrubCull and
// Visibility gets Inherited when in its band and Hidden otherwise; the
// visibility is written (and so marked changed) only when it differs.
// Nothing without a camera.
void shrub_distance_hide(platform::World& world);

}  // namespace qz::engine
