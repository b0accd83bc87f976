/*
 * Gathers, once a frame in Last, the entities marked DisplayEffect into the DisplayEffectPass
 * resource that the renderer's pass reads.
 */
#include "qz-engine/src/display/display_blend.hpp"

#include "platform/src/schedule.hpp"

namespace qz::engine {

void collect_effect_entities(platform::World& world) {
    if (!world.has_resource<platform::DisplayEffectPass>()) world.insert_resource(platform::DisplayEffectPass{});
    platform::EntitySet& set = world.res_mut<platform::DisplayEffectPass>().entities;
    // Clearing first drops entities that lost the mark or were despawned since the last frame.
    set.clear();
    world.each<const DisplayEffect>([&](platform::Entity e, const DisplayEffect&) { set.insert(e); });
}

void DisplayBlendPlugin::build(platform::App& app) {
    app.insert_resource(platform::DisplayEffectPass{});
    app.add_system(platform::schedule::Last, platform::make_system("collect_effect_entities", collect_effect_entities));
}

}  // namespace qz::engine
