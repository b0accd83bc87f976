/*
 * Registers the travel screen's cache and systems with the app. Outside play mode build stops
 * after the cache; in play mode it adds the HUD system to Update, the hiding to PostUpdate and the
 * clearing to the level unload, ordering the first two against other systems by label.
 */
#include "qz-engine/src/travel_render/travel_view_plugin.hpp"

#include "platform/src/labels.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/travel_render/space_actors.hpp"
#include "qz-engine/src/travel_render/travel_hide.hpp"
#include "qz-engine/src/travel_render/travel_hud.hpp"

namespace qz::engine::travel_render {

namespace {

inline constexpr platform::SystemLabel kTravelViewSceneOverlay{"scene_overlay_system"};

}  // namespace

void TravelViewPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    // Inserted ahead of the play mode test, so the cache exists even when none of the systems
    // below is added.
    app.insert_resource(TravelHudCache{});
    if (!play_mode_enabled()) return;
    app.add_system(schedule::Update, make_system(kTravelHudSystem, travel_hud_system)
                                         .after_if_present(kMenuPrimsSet)
                                         .after_if_present(kTravelViewSceneOverlay)
                                         .before_if_present(kHudBuildSet));
    // Visibility changed after the propagation would miss this frame's pass, and the entities
    // would show for one frame more.
    app.add_system(schedule::PostUpdate,
                   make_system(kTravelHideSystem, travel_hide_system)
                                             .after_if_present(kTravelActorsSystem)
                                             .after_if_present(kTravelLayerSwitch)
                                             .before(platform::visibility_set::Propagate));
    app.add_system(level_schedule::LevelUnload,
                   make_system(kTravelPresentationUnloadSystem, travel_presentation_unload_system));
}

}  // namespace qz::engine::travel_render
