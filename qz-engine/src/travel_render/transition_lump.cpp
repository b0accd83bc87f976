/*
 * Fills the shared lump slot on demand. A system run early in every frame tests the travel and
 * flight resources, and the first frame that needs the lump triggers one load through the source's
 * function, whose result is then kept in the slot for the readers.
 */
#include "qz-engine/src/travel_render/transition_lump.hpp"

#include <utility>

#include "platform/src/schedule.hpp"

namespace qz::engine::travel_render {

bool transition_lump_wanted(const gameplay::TravelState* travel, const FlightRender* flight) {
    // An active flight is enough by itself, even with no travel state.
    if (flight && flight->active != 0) return true;
    return travel && (travel->transition.has_value() || travel->hud_claimed || travel->flight);
}

void transition_lump_system(platform::World& w) {
    auto* source = w.resource_bypass_change<TransitionLumpSource>();
    if (!source || source->asked) return;
    if (const auto* slot = w.resource<TransitionLumpSlot>(); slot && slot->lump) return;
    if (!transition_lump_wanted(w.resource<gameplay::TravelState>(), w.resource<FlightRender>())) return;
    // Set before the load, so a null result is not asked for again on the next frame.
    source->asked = true;
    SharedTransitionLump lump = source->load ? source->load() : nullptr;
    if (!lump) return;
    if (auto* slot = w.resource_mut<TransitionLumpSlot>()) {
        slot->lump = std::move(lump);
    } else {
        w.insert_resource(TransitionLumpSlot{std::move(lump)});
    }
}

void TransitionLumpPlugin::build(platform::App& app) {
    // Inserted only when absent, so a slot already filled or a source with its own loader, put in
    // before the plugin, is kept.
    if (!app.world().has_resource<TransitionLumpSlot>()) app.insert_resource(TransitionLumpSlot{});
    if (!app.world().has_resource<TransitionLumpSource>()) app.insert_resource(TransitionLumpSource{});
    app.add_system(platform::schedule::First, platform::make_system(kTransitionLumpSystem, transition_lump_system));
}

}  // namespace qz::engine::travel_render
