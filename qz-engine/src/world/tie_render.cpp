/*
 * Places a level's ties in the world at level load. build_ties makes the meshes once per used
 * class, writes an instance record and a TieInstanceInfo for each instance, creates the LOD state
 * and then spawns one entity per placed instance, mesh group and draw layer. The instance index
 * holds all of it together: it addresses the instance record, the LOD record and the entity list,
 * and is handed to each spawned entity. The plugin runs the build at level startup, schedules the
 * per-frame LOD update and removes the LOD state at unload.
 */
#include "qz-engine/src/world/tie_render.hpp"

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
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tie_mesh.hpp"
#include "qz-engine/src/world/world_build.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr float kTieMaxDrawDistance = 720.0f;

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

float draw_distance_of(const formats::TieInstance& t) {
    return std::min(static_cast<float>(static_cast<int32_t>(t.draw_distance)), kTieMaxDrawDistance);
}

}  // namespace

Material TieMaterial::as_material() const {
    return world_instance_material("tie", image, fog, instances, lod, params,
                                   {kTieInfoAttribute, kTieMorphAttribute, kTieDeltaAttribute}, layer);
}

bool tie_lod_tint_enabled() { return env_counts_as("QZ_TIE_LOD_TINT", "1"); }

uint16_t tie_class_flags(const formats::TieClass& cls) { return formats::load_le16(&cls.header.bytes[36]); }

// Bits 0 and 3 must be clear and bit 1 or 2 set: 0x2, 0x4 and 0x6 sway, 0x3 and 0xA do not.
bool tie_class_sways(uint16_t flags) { return (flags & 0x9) == 0 && (flags & 0x6) != 0; }

// Builds two views of one instance: record holds the bytes for the instance buffer, info is what
// tie_lod_record reads on the CPU. cls is null for an instance without class; its normals are then
// not written and info's draw distance stays 0, so tie_lod_record does not draw it.
TieInstancePlace tie_instance_place(const formats::TieInstance& t, const formats::TieClass* cls,
                                    const TieLightBlock& lights) {
    TieInstancePlace out;
    uint8_t* r = out.record.data();
    const auto& m = t.matrix;
    store_instance_rows(r, instance_render_rows(m));
    std::array<float, 4> sphere = {m[12], m[13], m[14], 0.0f};
    if (cls) {
        const formats::Ps2Vec s = formats::tie_world_sphere(*cls, t);
        for (int k = 0; k < 4; ++k) sphere[k] = formats::ps2_to_ieee(s[k]).to_host();
    }
    // The record takes the centre in render axes; info.sphere below stays in console axes, since
    // tie_lod_record turns it itself.
    const Vec3 centre = render_axes(sphere[0], sphere[1], sphere[2]);
    store_le_f32(r + 64, centre.x);
    store_le_f32(r + 68, centre.y);
    store_le_f32(r + 72, centre.z);
    store_le_f32(r + 76, draw_distance_of(t));
    store_le_f32(r + 80, sphere[3]);
    // The light block fills bytes 96 to 351 and the normals follow from 352, four 16-bit values
    // per slot: component 1 of slot 2 lands at 352 + 16 + 2 = 370. At most 64 slots are written,
    // so they end at 864.
    std::memcpy(r + 96, lights.data(), lights.size());
    if (cls)
        for (size_t slot = 0; slot < cls->normals.size() && slot < 64; ++slot)
            for (size_t k = 0; k < 4; ++k)
                put_u16(r + 352 + 8 * slot + 2 * k, static_cast<uint16_t>(cls->normals[slot][k]));

    TieInstanceInfo& info = out.info;
    info.sphere = sphere;
    if (cls) {
        const uint16_t flags = tie_class_flags(*cls);
        info.sway = tie_class_sways(flags);
        info.sway_mode = static_cast<uint16_t>((flags >> 1) & 3);
        info.base = {m[12], m[13], m[14]};
        info.draw_distance = draw_distance_of(t);
        for (size_t k = 0; k < 3; ++k) info.lod_distances[k] = cls->header.lod_distance(k);
    }
    return out;
}

// Splits the matrix into translation, rotation and scale, then rebuilds the axes from the result
// to see whether anything was lost. sheared marks a matrix that such a transform cannot express;
// the transform is still returned, as an approximation.
TieTransform tie_instance_transform(const std::array<float, 16>& m) {
    TieTransform out;
    std::array<Vec3, 3> rows;
    std::array<float, 3> w{};
    for (size_t k = 0; k < 3; ++k) {
        rows[k] = render_axes(m[4 * k], m[4 * k + 1], m[4 * k + 2]);
        w[k] = m[4 * k + 3];
    }
    const Vec3 translation = render_axes(m[12], m[13], m[14]);
    const float det = dot(rows[0], cross(rows[1], rows[2]));
    out.mirrored = det < 0.0f;
    // A mirrored matrix holds no pure rotation. With the minus on the x scale, the division below
    // flips row 0 and leaves right-handed axes: row lengths 2, 3, 4 of a mirrored matrix give the
    // scale -2, 3, 4.
    const float sign = std::signbit(det) ? -1.0f : 1.0f;
    const Vec3 scale{sign * length(rows[0]), length(rows[1]), length(rows[2])};
    out.transform.translation = translation;
    out.transform.scale = scale;
    const bool decomposes = std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z) &&
                            scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f;
    // A zero or non-finite scale would spoil the divisions below, so the rotation stays at its
    // default and the matrix counts as sheared.
    if (!decomposes) {
        out.sheared = true;
        return out;
    }
    out.transform.rotation = Quat::from_axes(rows[0] * (1.0f / scale.x), rows[1] * (1.0f / scale.y),
                                             rows[2] * (1.0f / scale.z));
    const float row0_len = std::sqrt(dot(rows[0], rows[0]) + w[0] * w[0]);
    // One thousandth of row 0's length, but at least 0.001: a row of length 4 allows 0.004, one of
    // length 0.5 still 0.001.
    const float tolerance = 0.001f * std::max(row0_len, 1.0f);
    const std::array<Vec3, 3> unit = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
    const std::array<float, 3> s = {scale.x, scale.y, scale.z};
    // Rows that are not at right angles come back changed from the rotation, and a fourth value
    // away from 0 has no place in the transform; either one sets sheared.
    for (size_t k = 0; k < 3; ++k) {
        const Vec3 rebuilt = out.transform.rotation.rotate(unit[k]) * s[k];
        if (std::fabs(rebuilt.x - rows[k].x) > tolerance || std::fabs(rebuilt.y - rows[k].y) > tolerance ||
            std::fabs(rebuilt.z - rows[k].z) > tolerance || std::fabs(w[k]) > tolerance)
            out.sheared = true;
    }
    // Row 3 is the translation with 1.0, whatever its fourth value says.
    return out;
}

std::string tie_build_lines(const TieLevelData& d, const TieBuildStats& s) {
    auto ms = [](std::chrono::nanoseconds n) { return std::chrono::duration<double, std::milli>(n).count(); };
    return fmt::format(
               "ties: {} instances ({} placed, {} without class, {} with draw distance 0; {} mirrored, {} sheared, {} "
               "with wind sway), {} classes ({} used); LOD 0/1/2 triangles over all placed instances [{}, {}, {}] ({} "
               "untextured skipped per class), {} meshes ({} vertices), {} entities, <= {} instanced draws, {} images "
               "({} mip fallbacks), {} blended materials; {} lit slots at the 243 clamp\n",
               d.instances.size(), s.placed, s.without_class, s.zero_draw_distance, s.mirrored, s.sheared, s.swaying,
               d.classes.size(), s.classes_used, s.lod_triangles[0], s.lod_triangles[1], s.lod_triangles[2],
               s.untextured, s.meshes, s.vertices, s.entities, s.instanced_draws, s.images, d.mip_fallbacks,
               s.blended_materials, s.clamped_slots) +
           fmt::format("ties: parse {:.1f} ms, LightTies {:.1f} ms, textures {:.1f} ms, mesh build + spawn {:.1f} ms\n",
                       ms(d.parse_time), ms(d.light_time), ms(d.texture_time), s.build_ms);
}

namespace {

struct TieClassMesh {
    Handle<Mesh> mesh;
    uint8_t texture = 0;
    SamplerKey sampler;
    std::array<uint64_t, 3> triangles{};
    uint64_t slot_mask = 0;
};

// The attribute data is held as 32-bit words, so the floats keep their bit pattern instead of
// being converted: 1.0 becomes 0x3F800000.
std::vector<uint32_t> float_words(const std::vector<Vec3>& v) {
    std::vector<uint32_t> out;
    out.reserve(3 * v.size());
    for (const Vec3& p : v)
        for (float f : {p.x, p.y, p.z}) out.push_back(std::bit_cast<uint32_t>(f));
    return out;
}

// The morph words are moved out of g, so the group is spent after this call.
Mesh tie_mesh(TieMeshGroup& g) {
    Mesh mesh = world_group_mesh(g, "TieInfo", kTieInfoAttribute);
    mesh.attributes.push_back({3, "TieMorph", kTieMorphAttribute, VertexFormat::U32, 1, std::move(g.morph)});
    mesh.attributes.push_back({4, "TieDelta", kTieDeltaAttribute, VertexFormat::F32, 3, float_words(g.deltas)});
    return mesh;
}

}  // namespace

TieBuildStats build_ties(Commands& commands, const LevelData& level, Meshes& meshes, Images& images,
                         TieMaterials& materials, StorageBuffers& buffers, std::optional<RenderLayers> layers) {
    const auto clock = SteadyClock::now();
    TieBuildStats stats;
    const TieLevelData& data = level.ties;
    const size_t n = data.instances.size();

    std::set<uint32_t> used;
    for (const auto& c : data.instance_class)
        if (c) used.insert(*c);
    stats.classes_used = used.size();
    std::map<uint32_t, std::vector<TieClassMesh>> class_meshes;
    for (uint32_t ci : used) {
        TieClassGroups groups = build_tie_class_groups(data.classes[ci]);
        stats.untextured += groups.untextured;
        auto& list = class_meshes[ci];
        for (auto& [key, g] : groups.groups) {
            // Copied, like the vertex count below, before tie_mesh takes data out of g.
            TieClassMesh cm{{}, key.texture, key.sampler, g.triangles, g.slot_mask};
            stats.vertices += g.positions.size();
            cm.mesh = meshes.add(tie_mesh(g));
            list.push_back(cm);
            ++stats.meshes;
        }
    }

    // Every instance gets a record, even one that is not placed, so that index m fits the LOD
    // records and the occlusion words as well.
    std::vector<uint8_t> record_bytes(n * kTieInstanceRecordSize);
    std::vector<TieInstanceInfo> infos(n);
    for (size_t m = 0; m < n; ++m) {
        const formats::TieClass* cls = data.instance_class[m] ? &data.classes[*data.instance_class[m]] : nullptr;
        const TieInstancePlace place = tie_instance_place(data.instances[m], cls, data.instance_lights[m]);
        std::memcpy(record_bytes.data() + m * kTieInstanceRecordSize, place.record.data(), kTieInstanceRecordSize);
        infos[m] = place.info;
        if (place.info.sway) ++stats.swaying;
    }
    const Handle<StorageBuffer> instance_buffer = buffers.add(StorageBuffer{std::move(record_bytes), "tie instances"});

    // Made before the materials, as each of them binds state.buffer; the state itself stays local
    // until the entity lists are in. The call stops the program unless the level has one occlusion
    // word per instance.
    TieLodState state = tie_lod_state_new(std::move(infos), level.occlusion.tie_words, level.fog, buffers);
    const float tint = tie_lod_tint_enabled() ? 1.0f : 0.0f;
    const ImageFallback fallback = ImageFallback::add(images, {255, 0, 255, 128}, "tie_render", "magenta");
    const Handle<StorageBuffer> fog = fog_buffer();

    LevelImageCache image_cache(data.textures, images, fallback, "tie texture");
    // Texture, sampler and layer are all that tells tie materials apart; the buffers and the tint
    // are common, so instances of different classes can share a material.
    std::map<std::tuple<uint8_t, SamplerKey, DrawLayer>, Handle<TieMaterial>> material_cache;
    std::set<std::pair<uint32_t, uint32_t>> draws;
    const bool split = gs_alpha_enabled();
    for (size_t m = 0; m < n; ++m) {
        const auto& ci = data.instance_class[m];
        if (!ci) {
            ++stats.without_class;
            continue;
        }
        const formats::TieInstance& inst = data.instances[m];
        // tie_lod_record would leave such an instance undrawn in every frame, so no entities are
        // spawned for it.
        if (static_cast<int32_t>(inst.draw_distance) == 0) {
            ++stats.zero_draw_distance;
            continue;
        }
        ++stats.placed;
        const TieTransform tt = tie_instance_transform(inst.matrix);
        if (tt.mirrored) ++stats.mirrored;
        if (tt.sheared) ++stats.sheared;
        const formats::TieClass& cls = data.classes[*ci];
        const bool exempt = tt.sheared || tie_class_sways(tie_class_flags(cls));
        std::vector<Entity> entities;
        const auto& list = class_meshes[*ci];
        for (uint32_t k = 0; k < list.size(); ++k) {
            const TieClassMesh& cm = list[k];
            for (size_t l = 0; l < 3; ++l) stats.lod_triangles[l] += cm.triangles[l];
            const LevelImage& image = image_cache.get(cm.texture, cm.sampler.clamp_s, cm.sampler.clamp_t);
            // The layers depend on this instance's light alphas, so two instances of one class may
            // get different numbers of entities.
            const AlphaRange light = tie_light_alpha(data.instance_lights[m], cm.slot_mask);
            for (const DrawLayer& layer : tie_draw_layers(split, image.texels, light)) {
                auto [mat, new_material] = material_cache.try_emplace({cm.texture, cm.sampler, layer});
                if (new_material) {
                    TieMaterial tm;
                    tm.image = image.image;
                    tm.fog = fog;
                    tm.instances = instance_buffer;
                    tm.lod = state.buffer;
                    tm.params = {32.0f, float(image.highest_mip), tint, 0.0f};
                    tm.layer = layer;
                    mat->second = materials.add(std::move(tm));
                    if (layer != DrawLayer::opaque()) ++stats.blended_materials;
                }
                const Entity e = spawn_world_instance(
                    commands,
                    {cm.mesh, tt.transform, static_cast<uint32_t>(m), {{1, *ci, k, static_cast<uint32_t>(m), 0}},
                     fmt::format("tie {} class {} tex {} {}", m, cls.class_id, cm.texture, layer.debug()),
                     Visibility::Inherited, exempt, layers},
                    mat->second);
                // Counts distinct pairs of mesh and material: 50 instances of a class with two
                // groups and one layer each add 100 entities but only 2 draws.
                draws.insert({cm.mesh.id, mat->second.id});
                entities.push_back(e);
                ++stats.entities;
            }
        }
        // Lets update_tie_lods hide and show the entities. Instances skipped above keep an empty
        // list, which it passes over.
        state.set_instance_entities(m, std::move(entities));
    }
    for (size_t m = 0; m < n; ++m) {
        const auto& ci = data.instance_class[m];
        if (!ci) continue;
        uint64_t mask = 0;
        for (const TieClassMesh& cm : class_meshes[*ci]) mask |= cm.slot_mask;
        const TieLightBlock& lights = data.instance_lights[m];
        // Counts a slot once per instance if the class's groups use it and red, green or blue is
        // exactly 243; alpha is ignored. Instances with draw distance 0 are included.
        for (size_t slot = 0; slot < 64; ++slot)
            if ((mask >> slot & 1) &&
                (lights[4 * slot] == 243 || lights[4 * slot + 1] == 243 || lights[4 * slot + 2] == 243))
                ++stats.clamped_slots;
    }
    stats.instanced_draws = draws.size();
    stats.images = image_cache.size();
    commands.insert_resource(std::move(state));
    stats.build_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - clock).count();
    return stats;
}

void build_ties_system(World& world) {
    // On an early return no TieLodState is inserted, and update_tie_lods does nothing without one.
    if (env_counts_as("QZ_NO_TIES", "1")) return;
    const LevelData* level = world.resource<LevelData>();
    if (!level) return;
    ensure_world_build_stores<TieMaterial>(world);
    const TieBuildStats s = build_ties(world.commands(), *level, world.res_mut<Meshes>(), world.res_mut<Images>(),
                                       world.res_mut<TieMaterials>(), world.res_mut<StorageBuffers>());
    std::fputs(tie_build_lines(level->ties, s).c_str(), stdout);
    std::fflush(stdout);
}

void TieRenderPlugin::build(App& app) {
    app.add_plugin<MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
    app.add_system(level_schedule::LevelStartup, make_system("build_ties_system", build_ties_system));
    // With the state gone, update_tie_lods returns at once until another level's ties are built.
    app.add_system(level_schedule::LevelUnload, make_system("remove_tie_lod_state", [](World& world) {
                       world.commands().remove_resource<TieLodState>();
                   }));
    // After the occlusion step to use this frame's mask, and before propagation so that the
    // visibility it writes takes effect in the same frame.
    app.add_system(schedule::PostUpdate,
                   update_tie_lods().after(OcclusionSet).before(visibility_set::Propagate));
}

}  // namespace qz::engine
