/*
 * Decides which world draws go before the shadow volumes and hands them to the renderer. One
 * tagging system per material type puts a lasting marker on matching mesh entities, and a separate
 * system copies the marked entities with their draw order into the PreShadowPass resource. The
 * marker is the link between the two steps.
 */
#include "qz-engine/src/shadows/pre_shadow.hpp"

#include "platform/src/schedule.hpp"

namespace qz::engine {

bool draws_before_shadows(DrawLayer layer) {
    return layer.kind == DrawLayer::Kind::ColorOnlyLowAlpha || layer.kind == DrawLayer::Kind::BlendNoZ;
}

void extract_tagged_draws(platform::World& world) {
    // build already inserts the pass; this covers a world that runs the system without the plugin.
    if (!world.has_resource<platform::PreShadowPass>()) world.insert_resource(platform::PreShadowPass{});
    platform::PreShadowPass& pass = world.res_mut<platform::PreShadowPass>();
    // Refilled from nothing on each run, so entities that have gone since the last one drop out.
    pass.clear();
    world.each<const BeforeShadows>([&](platform::Entity e, const BeforeShadows&) {
        const WorldDrawOrder* order = world.get<WorldDrawOrder>(e);
        pass.tag(e, order ? order->values : platform::kNoDrawOrder);
    });
}

void PreShadowPlugin::build(platform::App& app) {
    using platform::make_system;
    namespace schedule = platform::schedule;
    app.insert_resource(platform::PreShadowPass{});
    app.add_system(schedule::PostUpdate, make_system("tag_before_shadows<TfragMaterial>", tag_before_shadows<TfragMaterial>)
                                             .in_set(kTagBeforeShadowsSet));
    app.add_system(schedule::PostUpdate, make_system("tag_before_shadows<TieMaterial>", tag_before_shadows<TieMaterial>)
                                             .in_set(kTagBeforeShadowsSet));
    app.add_system(schedule::PostUpdate, make_system("tag_before_shadows<ShrubMaterial>", tag_before_shadows<ShrubMaterial>)
                                             .in_set(kTagBeforeShadowsSet));
    app.add_system(schedule::PostUpdate,
                   make_system("tag_before_shadows<BillboardMaterial>", tag_before_shadows<BillboardMaterial>)
                       .in_set(kTagBeforeShadowsSet));
    app.add_system(schedule::Last, make_system(kExtractTaggedDraws, extract_tagged_draws));
}

}  // namespace qz::engine
