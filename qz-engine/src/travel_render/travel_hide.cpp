/*
 * Hides and restores the level's entities around a travel and resets the travel state on unload.
 * While hiding is on, each frame marks entities that match by name or by moby material and sets
 * them hidden, then enforces this on those already marked. When it goes off, the marker tells
 * which entities to give back. Unloading goes another way: it clears the state and leaves the
 * entities alone.
 */
#include "qz-engine/src/travel_render/travel_hide.hpp"

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/scene_render/scene_hidden.hpp"
#include "qz-engine/src/travel_render/space_actors.hpp"

namespace qz::engine::travel_render {

namespace {

using platform::Entity;
using platform::Visibility;
using platform::World;

// An entity without a kind counts as kind 0 and is hidden; only kind 6 is spared.
bool travel_hides_render_entity(const World& w, Entity e) {
    const MobyMeshKind* kind = w.get<MobyMeshKind>(e);
    return kind == nullptr || kind->kind != kTravelShownMeshKind;
}

}  // namespace

bool travel_hides_name(std::string_view name) {
    // "Brannik (play) head" matches, while "Brannik" alone is too short.
    return name.size() >= kTravelHeroPrefix.size() && name.starts_with(kTravelHeroPrefix);
}

void travel_hide_system(World& w) {
    const gameplay::TravelState* travel = w.resource<gameplay::TravelState>();
    if (!travel) return;
    platform::Commands& commands = w.commands();
    if (!travel->hiding) {
        for (const Entity e : w.entities_with<TravelHidden>()) {
            commands.remove<TravelHidden>(e);
            // Something else still hides this entity, so only the travel marker is taken off and
            // its visibility is left as it is.
            if (w.has<SceneHidden>(e)) continue;
            if (Visibility* v = w.get_mut<Visibility>(e)) {
                *v = Visibility::Inherited;
            } else {
                commands.insert(e, Visibility::Inherited);
            }
        }
        return;
    }
    const auto hide = [&](Entity e) {
        commands.insert(e, TravelHidden{});
        commands.insert(e, Visibility::Hidden);
    };
    // The filter skips entities already marked, so each frame adds just the new ones, including
    // those spawned in the middle of a travel.
    for (const Entity e : w.entities_with<platform::Name>(platform::Without<TravelHidden>{}))
        if (travel_hides_name(w.get<platform::Name>(e)->value)) hide(e);
    for (const Entity e : w.entities_with<platform::MeshMaterial3d<MobyMaterial>>(platform::Without<TravelHidden>{}))
        if (travel_hides_render_entity(w, e)) hide(e);
    for (const Entity e :
         w.entities_with<platform::MeshMaterial3d<MobyMetalMaterial>>(platform::Without<TravelHidden>{}))
        if (travel_hides_render_entity(w, e)) hide(e);
    // Other code may have set a marked entity visible again, so the state is enforced each frame.
    // Testing first avoids a write where it is already hidden.
    for (const Entity e : w.entities_with<TravelHidden>()) {
        const Visibility* now = w.get<Visibility>(e);
        if (now && *now == Visibility::Hidden) continue;
        if (Visibility* v = w.get_mut<Visibility>(e)) {
            *v = Visibility::Hidden;
        } else {
            commands.insert(e, Visibility::Hidden);
        }
    }
}

void clear_travel_presentation(gameplay::TravelState& travel, gameplay::Play* play) {
    // The play view may be absent; the travel state is cleared all the same.
    if (play) play->travel_flag = 0;
    clear_space_actors(travel);
    travel.scene.reset();
    travel.hiding = false;
    travel.unload_marker = true;
}

void travel_presentation_unload_system(World& w) {
    gameplay::TravelState* travel = w.resource_mut<gameplay::TravelState>();
    if (!travel) return;
    // The pose list lives in the play view, outside the travel state, and so needs its own
    // clearing.
    if (gameplay::PlayView* view = w.resource_mut<gameplay::PlayView>()) view->space_actor_poses.clear();
    clear_travel_presentation(*travel, w.resource_mut<gameplay::Play>());
}

}  // namespace qz::engine::travel_render
