/*
 * Registers the flight view's resources and systems with the app. The per-frame systems run in
 * PostUpdate, where the stated constraints, not the order of these calls, fix what must come
 * first; the reset runs when a level unloads.
 */
#include "qz-engine/src/flight_render/flight_render_plugin.hpp"

#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/flight_render/flight_planet.hpp"
#include "qz-engine/src/flight_render/flight_sound.hpp"
#include "qz-engine/src/flight_render/flight_view_systems.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"

namespace qz::engine {

void FlightRenderPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    // Inserted only when absent, so a FlightRender or a ship slot that was put in the world
    // earlier is kept, including a slot holding another FlightShipPrims.
    if (!app.world().has_resource<FlightRender>()) app.insert_resource(FlightRender{});
    if (!app.world().has_resource<flight_render::FlightShipPrimsSlot>())
        app.insert_resource(flight_render::FlightShipPrimsSlot{});
    // Checked by name so that the primitives' plug-in is not added a second time.
    if (!app.has_plugin("FxPrimPlugin")) app.add_plugin<FxPrimPlugin>();
    // The sky system writes the shells' transforms, so it has to finish before propagation for
    // them to take effect in the same frame.
    app.add_system(schedule::PostUpdate,
                   make_system("draw_flight_sky", draw_flight_sky).before(platform::visibility_set::Propagate));
    // The groups must be built before the draw records that use them. That second constraint is
    // conditional, so this plug-in also works in an app without the material's draw system.
    app.add_system(schedule::PostUpdate, make_system(flight_render::kFlightPlanetSystem,
                                                     flight_render::flight_planet_system)
                                             .before(platform::visibility_set::Propagate)
                                             .before_if_present(kFxPrimMaterialDrawsSystem));
    // The level cameras' projection widened during a flight, right after the sky.
    app.add_system(schedule::PostUpdate, make_system(flight_render::kFlightProjectionSystem,
                                                     flight_render::flight_projection_system)
                                             .after(flight_render::kFlightProjectionAfterSky)
                                             .after_if_present(kGameProjectionAspectSystem)
                                             .before(platform::visibility_set::Propagate));
    // No flight view once the level goes.
    app.add_system(level_schedule::LevelUnload,
                   make_system(flight_render::kFlightResetSystem, flight_render::flight_reset_system));
    // The flight's sounds once a frame, served before the planet's draws.
    app.add_system(schedule::PostUpdate,
                   make_system(flight_render::kFlightSoundSystem, flight_render::flight_sound_system)
                       .before(flight_render::kFlightSoundBeforePlanet));
}

}  // namespace qz::engine
