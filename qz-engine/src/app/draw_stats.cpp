/*
 * Formats the diagnostic lines and registers the systems that print them, all in the Last
 * schedule. DrawStatsPlugin::build pairs a printed name with a counting function for each material
 * kind; those systems walk the world's entities, and two more tally asset change events. Frame
 * counters, cursors and tallies live inside the lambdas, so the systems share no state of their
 * own. The draw statistics' counters start together and so print in the same frame as one block.
 * FrameLogPlugin instead remembers the preceding frame and prints when the time since it is too
 * long.
 */
#include "qz-engine/src/app/draw_stats.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/level/bank_textures.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"
#include "qz-engine/src/view/play_view.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/sky_stars.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"

namespace qz::engine {

using namespace qz::platform;

// Short names are padded to 20 characters so the columns line up; a longer one is not cut but
// pushes its own columns to the right.
std::string material_stats_line(std::string_view name, const MaterialDrawCounts& c) {
    return fmt::format("draws: {:<20} entities {:>6}  visible {:>6}  materials {:>5}  meshes {:>5}", name, c.entities,
                       c.visible, c.materials, c.meshes);
}

std::string frame_log_line(float dt, const FrameLogCounts& now, const FrameLogCounts& before,
                           const std::array<float, 3>& hero) {
    // Ticks are subtracted only if both frames had a play view and the tick did not go back.
    // Otherwise the unsigned result could wrap: tick 5 after tick 900 gives 0 here, not a number
    // near 2^64.
    const uint64_t ticks = now.play && before.play && now.tick >= before.tick ? now.tick - before.tick : 0;
    // Converted to signed first, as counts may shrink: 90 entities after 100 must show -10.
    auto diff = [](uint64_t a, uint64_t b) { return int64_t(a) - int64_t(b); };
    return fmt::format(
        "frame log: {:.1f} ms, {} ticks (tick {}), Brannik at {:.1f}, {:.1f}, {:.1f}; entities {} ({:+}), meshes {} "
        "({:+}), moby materials {} ({:+}), images {} ({:+})",
        dt, ticks, now.tick, hero[0], hero[1], hero[2], now.entities, diff(now.entities, before.entities), now.meshes,
        diff(now.meshes, before.meshes), now.moby_materials, diff(now.moby_materials, before.moby_materials),
        now.images, diff(now.images, before.images));
}

namespace {

using Counter = std::function<MaterialDrawCounts(World&)>;

// The entities drawn with the typed material M.
template <class M>
MaterialDrawCounts typed_counts(World& world) {
    // Entities are counted before the visibility test, everything else after it. The sets hold
    // handle ids, so four visible entities with material ids 7, 7, 8 and 9 count as three
    // materials.
    MaterialDrawCounts c;
    std::set<uint32_t> materials, meshes;
    world.each<const Mesh3d, const MeshMaterial3d<M>, const ViewVisibility>(
        [&](Entity, const Mesh3d& mesh, const MeshMaterial3d<M>& m, const ViewVisibility& v) {
            ++c.entities;
            if (!v.visible) return;
            ++c.visible;
            materials.insert(m.handle.id);
            meshes.insert(mesh.handle.id);
        });
    c.materials = materials.size();
    c.meshes = meshes.size();
    return c;
}

// The entities drawn with a platform material of their own.
MaterialDrawCounts plain_counts(World& world) {
    MaterialDrawCounts c;
    std::set<uint32_t> materials, meshes;
    // The Without filter keeps entities that have a TypedMaterialDraw out of the Material line;
    // one that also has a MeshDraw would otherwise be counted here as well.
    world.each<const MeshDraw, const ViewVisibility>(
        [&](Entity, const MeshDraw& d, const ViewVisibility& v) {
            ++c.entities;
            if (!v.visible) return;
            ++c.visible;
            materials.insert(d.material.id);
            meshes.insert(d.mesh.id);
        },
        Without<TypedMaterialDraw>{});
    c.materials = materials.size();
    c.meshes = meshes.size();
    return c;
}

// The lambda copies name and does not move it, because the other argument reads it too and C++
// does not fix which of the two is evaluated first.
System material_draw_stats_system(std::string name, Counter count) {
    return make_system("material_draw_stats_system<" + name + ">",
                       [name, count = std::move(count), frames = uint64_t{0}](World& world) mutable {
                           // Runs 1 to 299 return early and run 300 is the first to print, so the
                           // walk over the world in count is paid for once per period.
                           if (++frames % kDrawStatsPeriod != 0) return;
                           std::printf("%s\n", material_stats_line(name, count(world)).c_str());
                       });
}

// How often each asset of a collection was modified, reported every 300 runs.
template <class T, class Describe>
System churn_report(const char* system_name, Describe describe) {
    return make_system(system_name, [describe, frames = uint64_t{0}, cursor = AssetEventCursor{},
                                     counts = std::map<uint32_t, uint64_t>{}](World& world) mutable {
        ++frames;
        // Events are read on every run, ahead of the period test; reading them just before a
        // report would rely on events being kept for 300 runs. If the collection is missing, the
        // read is skipped and the tally stays as it was.
        const Assets<T>* assets = world.resource<Assets<T>>();
        if (assets)
            assets->read_events(cursor, [&](const AssetEvent<T>& e) {
                if (e.kind == AssetEventKind::Modified) ++counts[e.handle.id];
            });
        if (frames % kDrawStatsPeriod != 0) return;
        // The map yields rising ids and the sort is stable, so assets with equal counts print by
        // rising id. Clearing the map here starts the next report from zero, which the printed
        // "changes / 300 frames" relies on.
        std::vector<std::pair<uint32_t, uint64_t>> sorted(counts.begin(), counts.end());
        counts.clear();
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        // The cut has to follow the sort, or it would keep the 25 lowest ids instead of the 25
        // most changed assets.
        if (sorted.size() > 25) sorted.resize(25);
        for (const auto& [id, n] : sorted) {
            // An asset may be gone by the time its changes are reported, so describe must accept a
            // null pointer.
            const T* asset = assets ? assets->get(Handle<T>{id}) : nullptr;
            std::printf("%s\n", describe(id, n, asset).c_str());
        }
    });
}

// Bit k of the mask stands for layer k: mask 5 lists 0 and 2. No component gives None, while a
// mask of 0 gives Some around an empty list.
std::string layers_text(const RenderLayers* layers) {
    if (!layers) return "None";
    std::vector<uint32_t> list;
    for (uint32_t k = 0; k < 64; ++k)
        if (layers->mask >> k & 1) list.push_back(k);
    return "Some(" + debug_list(list) + ")";
}

// Lists the active cameras by rising order; those with equal order stay as the world visit found
// them. Name and RenderLayers are both optional.
System camera_report() {
    return make_system("camera_report", [frames = uint64_t{0}](World& world) mutable {
        if (++frames % kDrawStatsPeriod != 0) return;
        std::vector<std::pair<int32_t, Entity>> cams;
        world.each<const Camera>([&](Entity e, const Camera& c) {
            if (c.active) cams.push_back({c.order, e});
        });
        std::stable_sort(cams.begin(), cams.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::printf("draws: %zu active cameras\n", cams.size());
        for (const auto& [order, e] : cams) {
            const Name* name = world.get<Name>(e);
            std::printf("%s\n", fmt::format("draws:   order {:3} {} {} layers {}", order, to_string(e),
                                            name ? name->value : "-", layers_text(world.get<RenderLayers>(e)))
                                    .c_str());
        }
    });
}

}  // namespace

void DrawStatsPlugin::build(App& app) {
    if (!env_counts_as("QZ_DRAW_STATS", "1")) return;
    // A new material kind needs a row here. If its entities have a TypedMaterialDraw, plain_counts
    // passes over them too and they would show up in no line.
    const std::vector<std::pair<std::string, Counter>> kinds = {
        {"TfragMaterial", typed_counts<TfragMaterial>},
        {"TieMaterial", typed_counts<TieMaterial>},
        {"ShrubMaterial", typed_counts<ShrubMaterial>},
        {"BillboardMaterial", typed_counts<BillboardMaterial>},
        {"MobyMaterial", typed_counts<MobyMaterial>},
        {"MobyMetalMaterial", typed_counts<MobyMetalMaterial>},
        {"FxPrimMaterial", typed_counts<FxPrimMaterial>},
        {"ParticleMaterial", typed_counts<ParticleMaterial>},
        {"SkyMaterial", typed_counts<SkyMaterial>},
        {"SkyStarMaterial", typed_counts<SkyStarMaterial>},
        {"WaterMaterial", typed_counts<WaterMaterial>},
        {"Material", plain_counts},
    };
    // Unconstrained systems of one schedule run in the order they were added:
    // the twelve lines, the camera listing, then the two change reports.
    for (const auto& [name, count] : kinds) app.add_system(schedule::Last, material_draw_stats_system(name, count));
    app.add_system(schedule::Last, camera_report());
    app.add_system(schedule::Last, churn_report<Mesh>("mesh_churn_report", [](uint32_t id, uint64_t n, const Mesh* m) {
                       return fmt::format("draws: mesh {} {:4} changes / 300 frames, {} vertices, attributes {}", id, n,
                                          m ? m->positions.size() : 0,
                                          debug_list(m ? m->attribute_names() : std::vector<std::string>{}));
                   }));
    app.add_system(schedule::Last, churn_report<StorageBuffer>("buffer_churn_report", [](uint32_t id, uint64_t n,
                                                                                         const StorageBuffer* b) {
                       return fmt::format("draws: buffer {} {:4} changes / 300 frames, {} bytes, label {}", id, n,
                                          b ? b->bytes.size() : 0, b && !b->label.empty() ? b->label : "-");
                   }));
}

void FrameLogPlugin::build(App& app) {
    if (!env_counts_as("QZ_FRAME_LOG", "1")) return;
    std::printf("frame log: frames over 25 ms are printed (QZ_FRAME_LOG=1)\n");
    // With no previous instant dt is 0, so the first run prints nothing, however long the start
    // took.
    app.add_system(schedule::Last, make_system("frame_log_system", [previous = std::optional<Instant>{},
                                                                    before = FrameLogCounts{}](World& world) mutable {
                       const platform::Clock* clock = world.resource<platform::Clock>();
                       const Instant now = clock ? clock->now() : Instant{};
                       // Nanoseconds over 1e6 give milliseconds: 31,400,000 ns become 31.4 and are
                       // printed, while exactly 25.0 is not over the limit.
                       const float dt = previous ? float(std::chrono::nanoseconds(now - *previous).count()) / 1e6f : 0.0f;
                       previous = now;
                       FrameLogCounts c;
                       std::array<float, 3> hero{};
                       if (const PlayFrameView* play = world.resource<PlayFrameView>()) {
                           c.play = true;
                           c.tick = play->tick;
                           hero = play->hero_position;
                       }
                       c.entities = world.entity_count();
                       c.meshes = world.resource<Meshes>() ? world.resource<Meshes>()->size() : 0;
                       c.moby_materials = world.resource<MobyMaterials>() ? world.resource<MobyMaterials>()->size() : 0;
                       c.images = world.resource<Images>() ? world.resource<Images>()->size() : 0;
                       if (dt > 25.0f) std::printf("%s\n", frame_log_line(dt, c, before, hero).c_str());
                       // Stored on every run, printed or not, so the differences are against the
                       // frame just before the slow one and not against the last one printed.
                       before = c;
                   }));
}

}  // namespace qz::engine
