// The small effects of a moby meeting the ground: the landing effect, the
// random ripple while it sinks in, and the surface burst when it goes off.
// Over water each of them splashes at the water's height; on dry ground they
// show nothing. Plain single precision; random draws from the context's
// sequence, also without a particle system.
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

// The water surface over the moby: the water bodies' height where a body is
// found there, else the water plane's when the plane is active, within 0.5
// of the moby vertically and within its radius horizontally; none otherwise.
std::optional<float> moby_water_height(const ServicesContext& ctx, uint64_t row);

// The landing effect: over water the entry splash at the water height (a
// ripple over the bodies and a splash of scale 2); nothing on dry ground.
void moby_landing_fx(ServicesContext& ctx, uint64_t row);

// One chance in scale(6) - 1 of a ripple at the moby: one draw every call;
// on the chance, over water bodies, a small ring of radius 0.25 pushed down
// by 0.1. Returns whether the chance came up. A frame scale that leaves no
// range (scale(6) - 1 below 1) takes the chance every call without a draw.
bool moby_ripple_try(ServicesContext& ctx, uint64_t row);

// The surface burst: over water a splash of the given size at the water
// height; nothing on dry ground.
void moby_surface_burst(ServicesContext& ctx, uint64_t row, float size = 1.0f);

}  // namespace qz::game
