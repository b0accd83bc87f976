/*
 * Keeps the level's cameras at least as wide as the shown flight needs, and clears the flight view
 * away. Both systems work on the world's FlightRender resource and do nothing when it is absent.
 * The reset leaves mode 2, which the projection system takes as no flight, so after a reset it
 * leaves the cameras alone until the mode changes.
 */
#include "qz-engine/src/flight_render/flight_view_systems.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/src/camera.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"

namespace qz::engine::flight_render {

namespace {

constexpr float kFlightViewTanY = 0.775f;
constexpr uint32_t kFlightViewNoFlight = 2;

void flight_view_despawn(FxPrimCache& cache, platform::World& w) {
    for (const auto& entry : cache.entries)
        if (entry) w.commands().despawn(entry->entity);
}

}  // namespace

float flight_projection_tangent(uint32_t width, uint32_t height, float c) {
    return gameplay::camera_aspect_factor(width, height) * c;
}

void flight_projection_system(platform::World& w) {
    const FlightRender* flight = w.resource<FlightRender>();
    if (!flight || flight->active == 0 || flight->mode == kFlightViewNoFlight) return;
    const GameFrame* frame = w.resource<GameFrame>();
    const float c = flight->camera_fov;
    const float t = frame ? flight_projection_tangent(frame->width, frame->height, c)
                          : flight_projection_tangent(1, 1, c);
    for (const platform::Entity e : w.entities_with<platform::Projection>()) {
        const platform::Projection* p = w.get<platform::Projection>(e);
        const GameProjection* g = p ? p->as<GameProjection>() : nullptr;
        // The negated test also skips a camera when either tangent is NaN. A camera already
        // widened has an x tangent equal to t, so it is not written again while t stays the same.
        if (!g || !(g->tan_x < t)) continue;
        GameProjection wider = *g;
        wider.tan_x = t;
        wider.tan_y = kFlightViewTanY * c;
        *w.get_mut<platform::Projection>(e) = platform::Projection::of(wider);
    }
}

void flight_reset(FlightRender& flight, platform::World& w) {
    for (const auto& [e, shell] : flight.sky_shells) w.commands().despawn(e);
    flight_view_despawn(flight.planet_prims, w);
    flight_view_despawn(flight.ship_prims, w);
    // The despawns come first because this assignment drops the lists that name the entities. The
    // mode is set afterwards, or the default would replace it.
    flight = FlightRender{};
    flight.mode = kFlightViewNoFlight;
}

void flight_reset_system(platform::World& w) {
    if (auto* flight = w.resource_mut<FlightRender>()) flight_reset(*flight, w);
}

}  // namespace qz::engine::flight_render
