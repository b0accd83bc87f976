// Two systems of the flight view beside its sky: the projection of the
// level's cameras widened for a wide game frame while a flight is shown,
// and the reset that puts the flight view back to no flight when the level
// goes, its spawned entities despawned.
#pragma once

#include <cstdint>

#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"

namespace qz::engine::flight_render {

using system_labels::kFlightProjectionSystem;
inline constexpr platform::SystemLabel kFlightResetSystem{"flight_reset_system"};
// The flight sky system the projection is chained after.
inline constexpr platform::SystemLabel kFlightProjectionAfterSky{"draw_flight_sky"};

// t = max(w / h, 4/3) / (4/3) * c, a width or height of 0 taken as 1.
float flight_projection_tangent(uint32_t width, uint32_t height, float c);

// While a flight is shown (active, mode not 2): every camera with the game
// projection whose x tangent is below t gets x tangent t and y tangent
// 0.775 c; a wider one is left alone.
void flight_projection_system(platform::World& w);

// The flight view with no flight: its sky shells and effect-primitive
// entities despawned, every field back to its default, mode 2.
void flight_reset(FlightRender& flight, platform::World& w);
void flight_reset_system(platform::World& w);

}  // namespace qz::engine::flight_render
