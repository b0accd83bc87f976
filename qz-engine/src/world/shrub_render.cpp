/*
 * Builds the render entities of a level's shrubs and registers the systems that run them. Meshes
 * come from the classes in use, then every instance gets a record in a shared storage buffer, and
 * then each instance that passes the class checks spawns entities that share cached images and
 * materials. The instance index links it all: it selects the record, the sway slot and the value
 * handed to the spawned entity. The sway state made here leaves as a resource, which the per-frame
 * sway system updates until the level unloads.
 */
#include "qz-engine/src/world/shrub_render.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "core/src/log.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_distance.hpp"
#include "qz-engine/src/world/shrub_mesh.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/world/world_build.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr float kMinDrawDistance = 16.0f;
constexpr float kMaxDrawDistance = 500.0f;


// Bit 0 of the mode bits keeps a class out of the build: it gets no meshes and its instances no
// entities, though their records are still written.
bool class_skipped(const formats::ShrubClass& cls) { return (cls.header.mode_bits() & 1) != 0; }
// Bits 1 and 2 of the mode bits, so 0 to 3, where 0 means no sway: mode bits 6 give kind 3.
uint16_t class_sway_kind(const formats::ShrubClass& cls) { return (cls.header.mode_bits() >> 1) & 3; }

// One uploaded group of a class. Texture and sampler stay beside the mesh because the image and
// materials are only looked up later, while instances are placed.
struct ClassMesh {
    Handle<Mesh> mesh;
    uint64_t texture = 0;
    SamplerKey sampler;
    uint64_t triangles = 0;
};

}  // namespace

// The attribute identifier has to be the one build_shrubs gives to world_group_mesh, since it ties
// the packed info words of the mesh to this material.
Material ShrubMaterial::as_material() const {
    return world_instance_material("shrub", image, fog, instances, state, params, {kShrubInfoAttribute}, layer);
}

// The low byte wraps: a fade distance of 300 gives 44, and 256 gives 0. As a class without a
// billboard also gives 0, callers test cls.billboard to tell the two apart.
uint32_t shrub_billboard_distance(const formats::ShrubClass& cls) {
    if (!cls.billboard) return 0;
    return static_cast<uint32_t>(saturating_i32(cls.billboard->fade_distance())) & 0xffu;
}

// Fills the record at fixed byte offsets: matrix at 0, culling centre at 64, D at 76, position at
// 80, F at 92, lights at 96 and normals from 192 to 383. Without a class the centre is the
// instance's own position, D stays 0, F stays −1 and the normals stay zero.
ShrubInstancePlace shrub_instance_place(const formats::ShrubInstance& t, const formats::ShrubClass* cls,
                                        const ShrubLightBlock& lights) {
    ShrubInstancePlace out;
    uint8_t* r = out.record.data();
    const auto& m = t.matrix;
    out.matrix = instance_render_rows(m);
    store_instance_rows(r, out.matrix);
    const Vec3 p = render_axes(m[12], m[13], m[14]);
    const std::array<float, 3> position = {p.x, p.y, p.z};
    ShrubCull& c = out.cull;
    c.centre = position;
    if (cls) {
        const formats::Ps2Vec s = formats::shrub_world_sphere(*cls, t);
        const Vec3 centre = render_axes(formats::ps2_to_ieee(s[0]).to_host(), formats::ps2_to_ieee(s[1]).to_host(),
                                        formats::ps2_to_ieee(s[2]).to_host());
        c.centre = {centre.x, centre.y, centre.z};
        // The field holds the bits of a float, hence the bit cast. D is at least 16 and at most
        // 500, and for a billboard class also at least F + 24, so that the mesh reaches past the
        // billboard distance: a stored 20 with F = 40 gives 64. A NaN fails the comparison inside
        // std::max and ends up as 16.
        float d = std::max(kMinDrawDistance, std::bit_cast<float>(t.draw_distance));
        if (cls->billboard) {
            const uint32_t f = shrub_billboard_distance(*cls);
            c.billboard_distance = static_cast<float>(f);
            d = std::min(std::max(d, static_cast<float>(f + 24)), kMaxDrawDistance);
        } else {
            d = std::min(d, kMaxDrawDistance);
        }
        c.draw_distance = d;
    }
    for (size_t k = 0; k < 3; ++k) store_le_f32(r + 64 + 4 * k, c.centre[k]);
    store_le_f32(r + 76, c.draw_distance);
    for (size_t k = 0; k < 3; ++k) store_le_f32(r + 80 + 4 * k, position[k]);
    store_le_f32(r + 92, c.billboard_distance);
    std::memcpy(r + 96, lights.data(), lights.size());
    // The record has room for 24 normals of 8 bytes, 192 + 24 × 8 = 384; further ones are left out
    // to stay inside it.
    if (cls)
        for (size_t k = 0; k < cls->normals.size() && k < 24; ++k) {
            const auto& n = cls->normals[k];
            // x goes into the low half and y into the high half of the first word, z into the
            // second. The cast to 16 bits before widening keeps the sign bits of a negative x out
            // of y's half.
            formats::store_le32(r + 192 + 8 * k,
                                uint32_t{static_cast<uint16_t>(n[0])} | uint32_t{static_cast<uint16_t>(n[1])} << 16);
            formats::store_le32(r + 196 + 8 * k, uint32_t{static_cast<uint16_t>(n[2])});
        }
    return out;
}

// The fmt arguments are matched to the text by position, so both must change together. Placed,
// without class, in skipped classes and billboard only add up to the instance count; the billboard
// instances drawn as mesh are part of the placed ones.
std::string shrub_build_lines(const ShrubLevelData& d, const ShrubBuildStats& s) {
    auto ms = [](std::chrono::nanoseconds n) { return std::chrono::duration<double, std::milli>(n).count(); };
    return fmt::format(
               "shrubs: {} instances ({} placed, {} without class, {} in skipped classes; {} of billboard classes "
               "drawn as mesh up to F + 8, {} billboard only (no mesh); {} with wind sway ({}; {} not "
               "frustum-culled); {} mirrored, {} sheared), {} classes ({} used); {} triangles per full draw ({} "
               "untextured skipped per class), {} meshes, {} entities ({} fading-list draws), <= {} instanced draws, "
               "{} images ({} mip fallbacks), {} blended materials; 6-vertex colour quirk on {} mesh vertices ({} "
               "remapped to a slot palette entry)\n",
               d.instances.size(), s.placed, s.without_class, s.in_skipped_classes, s.billboard_classes_as_mesh,
               s.billboard_only, s.swaying, s.sway_on ? "on" : "QZ_SWAY=0: static", s.swaying_not_culled,
               s.mirrored, s.sheared, d.classes.size(), s.classes_used, s.triangles_per_full_draw, s.untextured,
               s.meshes, s.entities, s.fading_entities, s.instanced_draws, s.images, d.mip_fallbacks,
               s.blended_materials, s.quirk_vertices, s.remapped_vertices) +
           fmt::format(
               "shrubs: parse {:.1f} ms, LightShrubs {:.1f} ms, mip chains {:.1f} ms, mesh build + spawn {:.1f} ms\n",
               ms(d.parse_time), ms(d.light_time), ms(d.texture_time), s.build_ms);
}

// Expects instance_class and instance_lights to hold one entry per instance, and each class index
// to lie inside classes, as they are indexed without a check. The storage buffers are added before
// the instance loop because every material stores their handles. Nothing is inserted into the
// world except through commands; the caller has to store the returned sway state.
ShrubBuild build_shrubs(Commands& commands, const LevelData& level, Meshes& meshes, Images& images,
                        ShrubMaterials& materials, StorageBuffers& buffers, std::optional<RenderLayers> layers) {
    const auto clock = SteadyClock::now();
    ShrubBuild out;
    ShrubBuildStats& stats = out.stats;
    const ShrubLevelData& data = level.shrubs;
    const size_t n = data.instances.size();

    std::set<uint32_t> used;
    // Only classes that some instance names are meshed, each once, however many instances share
    // it.
    for (const auto& c : data.instance_class)
        if (c && !class_skipped(data.classes[*c])) used.insert(*c);
    stats.classes_used = used.size();
    std::map<uint32_t, std::vector<ClassMesh>> class_meshes;
    for (uint32_t ci : used) {
        ShrubClassGroups groups = build_shrub_class_groups(data.classes[ci]);
        stats.untextured += groups.untextured;
        stats.quirk_vertices += groups.quirk_vertices;
        stats.remapped_vertices += groups.remapped_vertices;
        auto& list = class_meshes[ci];
        for (auto& [key, g] : groups.groups) {
            const uint64_t triangles = g.triangles;
            list.push_back(
                {meshes.add(world_group_mesh(g, "ShrubInfo", kShrubInfoAttribute)), key.texture, key.sampler, triangles});
            ++stats.meshes;
        }
    }

    // Records are written for all instances, including those that draw nothing, so that instance m
    // is always found at byte m × 384. Leaving some out would shift every later index.
    std::vector<uint8_t> record_bytes(n * kShrubInstanceRecordSize);
    std::vector<ShrubInstancePlace> places(n);
    for (size_t m = 0; m < n; ++m) {
        const formats::ShrubClass* cls = data.instance_class[m] ? &data.classes[*data.instance_class[m]] : nullptr;
        places[m] = shrub_instance_place(data.instances[m], cls, data.instance_lights[m]);
        std::memcpy(record_bytes.data() + m * kShrubInstanceRecordSize, places[m].record.data(),
                    kShrubInstanceRecordSize);
    }
    const Handle<StorageBuffer> instance_buffer =
        buffers.add(StorageBuffer{std::move(record_bytes), "shrub instances"});
    ShrubSway& sway = out.sway;
    // One slot is kept even for a level without instances, which makes the buffer 16 + 256 = 272
    // bytes.
    sway.slots = std::max<uint64_t>(n, 1);
    sway.bytes = shrub_state_bytes(sway.slots);
    sway.buffer = buffers.add(StorageBuffer{sway.bytes, "shrub state"});
    sway.enabled = !env_counts_as("QZ_SWAY", "0");
    stats.sway_on = sway.enabled;

    const ImageFallback fallback = ImageFallback::add(images, {255, 0, 255, 128}, "shrubs", "magenta");
    const Handle<StorageBuffer> fog = fog_buffer();

    LevelImageCache image_cache(data.textures, images, fallback, "shrub texture");
    // Materials hold nothing that belongs to a single instance, so instances whose meshes agree in
    // texture, sampler, draw list and layer share one.
    std::map<std::tuple<uint64_t, SamplerKey, uint8_t, DrawLayer>, Handle<ShrubMaterial>> material_cache;
    std::set<std::pair<uint32_t, uint32_t>> draws;
    const bool split = gs_alpha_enabled();
    for (size_t m = 0; m < n; ++m) {
        const auto& ci = data.instance_class[m];
        if (!ci) {
            ++stats.without_class;
            continue;
        }
        const formats::ShrubClass& cls = data.classes[*ci];
        if (class_skipped(cls)) {
            ++stats.in_skipped_classes;
            continue;
        }
        if (cls.billboard) {
            // A distance of 0 leaves no range in which the mesh would be drawn, so such an
            // instance spawns no mesh entities here.
            if (shrub_billboard_distance(cls) == 0) {
                ++stats.billboard_only;
                continue;
            }
            ++stats.billboard_classes_as_mesh;
        }
        const ShrubInstancePlace& place = places[m];
        const uint16_t kind = class_sway_kind(cls);
        if (kind != 0) {
            const auto& mat = data.instances[m].matrix;
            // Entries are recorded even when QZ_SWAY turns sway off; shrub_sway_system then
            // returns early and the offsets stay zero. The position keeps the console axes, which
            // the sway computation works in.
            sway.entries.push_back({static_cast<uint32_t>(m), kind, {mat[12], mat[13], mat[14]}});
            ++stats.swaying;
        }
        std::array<float, 16> console_rows = data.instances[m].matrix;
        // Element 15 is the homogeneous w of the matrix. Setting it to 1 in a copy keeps whatever
        // the instance stores there out of the transform.
        console_rows[15] = 1.0f;
        const TieTransform tt = tie_instance_transform(console_rows);
        if (tt.sheared) ++stats.sheared;
        if (tt.mirrored) ++stats.mirrored;
        ++stats.placed;
        // Sheared instances, and swaying ones while sway is on, are exempt from frustum culling.
        // The counter below takes only those exempt for sway alone.
        const bool exempt = tt.sheared || (kind != 0 && sway.enabled);
        if (!tt.sheared && kind != 0 && sway.enabled) ++stats.swaying_not_culled;
        const auto& list = class_meshes[*ci];
        for (uint32_t k = 0; k < list.size(); ++k) {
            const ClassMesh& cm = list[k];
            // Added once per mesh, outside the list and layer loops, so extra layers and the
            // fading list do not raise the figure.
            stats.triangles_per_full_draw += cm.triangles;
            const LevelImage& image = image_cache.get(cm.texture, cm.sampler.clamp_s, cm.sampler.clamp_t);
            const ShrubLayerLists lists = shrub_layer_lists(split, image.texels);
            for (uint8_t draw_list : {uint8_t{1}, uint8_t{2}}) {
                for (const DrawLayer& layer : draw_list == 1 ? lists.full : lists.fading) {
                    // try_emplace either finds the shared material or inserts an empty handle,
                    // which the block below must fill before the entity uses it.
                    auto [mat, new_material] =
                        material_cache.try_emplace({cm.texture, cm.sampler, draw_list, layer});
                    if (new_material) {
                        ShrubMaterial sm;
                        sm.image = image.image;
                        sm.fog = fog;
                        sm.instances = instance_buffer;
                        sm.state = sway.buffer;
                        sm.params = {float(draw_list), float(image.highest_mip), 32.0f, 0.0f};
                        sm.layer = layer;
                        mat->second = materials.add(std::move(sm));
                        if (layer != DrawLayer::opaque()) ++stats.blended_materials;
                    }
                    // The instance's culling data is copied because its kind differs between the
                    // two entities made for the full and the fading list.
                    ShrubCull cull = place.cull;
                    cull.kind = draw_list;
                    const Entity e = spawn_world_instance(
                        commands,
                        {cm.mesh, tt.transform, static_cast<uint32_t>(m),
                         {{2, draw_list, *ci, k, static_cast<uint32_t>(m)}},
                         fmt::format("shrub {} class {} tex {} list {} {}", m, cls.class_id, cm.texture, draw_list,
                                     layer.debug()),
                         Visibility::Hidden, exempt, layers},
                        mat->second);
                    commands.insert(e, cull);
                    // Entities with the same mesh and material can go into one instanced draw, so
                    // the number of distinct pairs is the upper bound that the log prints.
                    draws.insert({cm.mesh.id, mat->second.id});
                    ++stats.entities;
                    if (draw_list == 2) ++stats.fading_entities;
                }
            }
        }
    }
    stats.instanced_draws = draws.size();
    stats.images = image_cache.size();
    stats.build_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - clock).count();
    return out;
}

// When it returns early no ShrubSway is inserted, and shrub_sway_system does nothing without one.
// The asset stores have to be ensured before build_shrubs is called, because its arguments fetch
// them from the world.
void build_shrubs_system(World& world) {
    if (env_counts_as("QZ_NO_SHRUBS", "1")) return;
    const LevelData* level = world.resource<LevelData>();
    if (!level) return;
    ensure_world_build_stores<ShrubMaterial>(world);
    ShrubBuild b = build_shrubs(world.commands(), *level, world.res_mut<Meshes>(), world.res_mut<Images>(),
                                world.res_mut<ShrubMaterials>(), world.res_mut<StorageBuffers>());
    std::fputs(shrub_build_lines(level->shrubs, b.stats).c_str(), stdout);
    std::fflush(stdout);
    world.commands().insert_resource(std::move(b.sway));
}

// Unloading removes the ShrubSway resource, so entries and a buffer handle of the old level are
// not used before the next build inserts its own.
void ShrubRenderPlugin::build(App& app) {
    app.add_plugin<MaterialPlugin<ShrubMaterial>>("MaterialPlugin<ShrubMaterial>");
    app.add_plugin<ShrubBillboardPlugin>();
    app.add_system(level_schedule::LevelStartup, make_system("build_shrubs_system", build_shrubs_system));
    app.add_system(level_schedule::LevelUnload, make_system("remove_shrub_sway", [](World& world) {
                       world.commands().remove_resource<ShrubSway>();
                   }));
    app.add_system(schedule::PostUpdate, make_system("shrub_sway_system", shrub_sway_system));
    app.add_system(schedule::Update, make_system("shrub_distance_hide", shrub_distance_hide));
}

}  // namespace qz::engine
