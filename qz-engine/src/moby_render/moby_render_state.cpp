/*
 * Builds the moby state of a level and publishes it as world resources. The build runs in passes
 * over one slot numbering: it decides which slots have a usable class, builds each needed class's
 * meshes once, gives each placed slot a record and its own palette range, creates the GPU buffers,
 * then spawns entities. The order matters, since palette sizes come from the finished meshes and
 * materials need the buffer handles. The startup system then drops animation links without data
 * and hands over the results; the plugin schedules this with the per-frame LOD work and the
 * cleanup on unload.
 */
#include "qz-engine/src/moby_render/moby_render_state.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/class_routine_maps.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/extra_metal.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-formats/src/moby/class_index.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/start_level.hpp"

namespace qz::engine {

namespace {

using SteadyClock = std::chrono::steady_clock;
using platform::StorageBuffer;

// Takes the bytes by value: a caller that passes an lvalue keeps its CPU copy, one that moves
// gives the bytes up.
platform::Handle<StorageBuffer> add_buffer(platform::StorageBuffers& buffers, std::vector<uint8_t> bytes,
                                           const char* label) {
    return buffers.add(StorageBuffer{std::move(bytes), label});
}

// The game axes' rotation rows of a light record.
std::array<float, 9> rotation_of(const MobyLightRecord& r) {
    std::array<float, 9> out{};
    for (size_t row = 0; row < 3; ++row)
        for (int lane = 0; lane < 3; ++lane) out[3 * row + lane] = r.rotation[row][lane].to_host();
    return out;
}

std::array<float, 3> position_of(const formats::MobyInstanceRecord& r) {
    std::array<float, 3> p{};
    // The record stores the floats as raw 32-bit words, so they are reinterpreted, not converted.
    for (size_t k = 0; k < 3; ++k) p[k] = std::bit_cast<float>(r.u32(moby_instance::kPosition + 4 * k));
    return p;
}

double millis(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

}  // namespace

uint32_t moby_joint_palette_size(const MobyClassMeshes& meshes, const formats::LevelMobyClass& cls) {
    // Covers both the joints the class declares and the highest one its vertices name: 4 joints
    // with a largest index of 6 need 7 matrices. The result is at least 1.
    const uint32_t largest = std::max(meshes.main.max_joint, meshes.metal.max_joint);
    return std::max<uint32_t>(cls.cls.joint_count(), largest + 1);
}

// Splits the 64-byte head of an instance record into translation, rotation and scale. The record
// must hold at least 60 bytes; the fourth float of each row is not used.
platform::Transform moby_record_transform(std::span<const uint8_t> record) {
    auto vec = [&](size_t k) {
        float v[3];
        std::memcpy(v, record.data() + 16 * k, 12);
        return platform::Vec3{v[0], v[1], v[2]};
    };
    const platform::Vec3 c0 = vec(0), c1 = vec(1), c2 = vec(2);
    platform::Transform t;
    t.translation = vec(3);
    // A negative determinant means the axes are mirrored, which a quaternion cannot express, so
    // the sign goes into the x scale and the remaining axes form a proper rotation.
    const float det = platform::dot(c0, platform::cross(c1, c2));
    t.scale = {(std::signbit(det) ? -1.0f : 1.0f) * platform::length(c0), platform::length(c1), platform::length(c2)};
    // A zero-length axis has no direction to normalise; the rotation then keeps its default and no
    // division by zero happens.
    if (t.scale.x != 0.0f && t.scale.y != 0.0f && t.scale.z != 0.0f)
        t.rotation = platform::Quat::from_axes(c0 * (1.0f / t.scale.x), c1 * (1.0f / t.scale.y), c2 * (1.0f / t.scale.z));
    return t;
}

MobyRenderBuild build_moby_render_state(MobyBuildStats& stats, const MobyRenderInputs& in, platform::Meshes& meshes,
                                        platform::StorageBuffers& buffers, MobyRenderSpawn* spawn) {
    const SteadyClock::time_point start = SteadyClock::now();
    stats = MobyBuildStats{};
    const MobyLevelData& data = in.mobys;
    MobyRenderBuild out;
    MobyOcclusion& state = out.occlusion;
    // CPU-lit levels run without LOD, and then no low meshes and no fading sets are built.
    state.lod_on = moby_lod_enabled() && !data.cpu_light;
    state.lod_tint = moby_lod_tint_enabled();
    state.metal_on = moby_metal_enabled();
    const bool build_low = state.lod_on;

    // Slots walk the instance and light-record lists together; a class
    // index outside the class list, or a colour-set index outside the sets
    // when the slot would draw from them, makes a slot without geometry.
    const size_t n = std::min(data.instances.size(), data.light_records.size());
    auto in_tables = [&](const MobyLightRecord& r) {
        return r.class_index < data.classes.size() &&
               !(data.cpu_light && r.kind == MobyLightKind::ColourSet && r.colour_set >= data.colour_sets.size());
    };
    // From here on placed[i] is the test for a slot having a class: later loops may index the
    // class tables by its record without checking again.
    std::vector<uint8_t> placed(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const MobyLightRecord& r = data.light_records[i];
        // A slot without a class is normal and is not counted as out of table.
        if (r.kind == MobyLightKind::NoClass) continue;
        if (!in_tables(r)) {
            ++stats.out_of_table;
            continue;
        }
        placed[i] = true;
    }

    // Each placed slot's extra classes, as class indices (ids the level has
    // no class for are dropped).
    const std::unordered_map<int32_t, uint64_t> class_by_id = formats::class_index_by_id(data.classes);
    std::vector<std::vector<uint64_t>> extras(n);
    std::unordered_map<uint32_t, std::vector<uint64_t>> extras_of_id;  // asked once per class id
    if (in.extra_classes_of)
        for (size_t i = 0; i < n; ++i) {
            if (!placed[i]) continue;
            const uint32_t id = data.instances[i].u32(moby_instance::kClassId);
            // A fresh id starts with an empty list, which also stays cached when no extra class
            // resolves.
            auto [at, fresh] = extras_of_id.try_emplace(id);
            if (fresh)
                for (uint16_t extra : in.extra_classes_of(id))
                    if (const auto it = class_by_id.find(extra); it != class_by_id.end())
                        at->second.push_back(it->second);
            extras[i] = at->second;
        }

    // A set, so a class that is both placed and an extra is built once. Extras must be in it
    // because their meshes are fetched later with at(), which throws on a missing key.
    std::set<uint64_t> used;
    for (size_t i = 0; i < n; ++i) {
        if (placed[i]) used.insert(data.light_records[i].class_index);
        used.insert(extras[i].begin(), extras[i].end());
    }
    stats.classes_used = used.size();
    for (uint64_t c : used) {
        const formats::LevelMobyClass& cls = data.classes[c];
        const MobyClassMeshInfo info = moby_class_mesh_info(cls);
        MobyClassMeshes m;
        // No header byte gives the first-kind counts: every packet is of the first kind.
        m.main = build_moby_packet_mesh(info, cls.cls.packets0, false,
                                        static_cast<uint8_t>(std::min<size_t>(cls.cls.packets0.size(), 255)), meshes);
        if (build_low && !cls.cls.packets1.empty()) m.low = build_moby_low_mesh(cls, meshes);
        m.metal = build_moby_metal_mesh(info, cls.cls.metal_packets, meshes);
        stats.meshes += m.main.entries.size() + m.low.entries.size() + m.metal.entries.size();
        state.class_meshes.emplace(c, std::move(m));
    }

    // Colour sets, back to back; each set's start in u32 units.
    std::vector<uint32_t> colour_words;
    std::vector<uint32_t> set_start;
    for (const MobyColourSet& set : data.colour_sets) {
        // Sets of 30 and 20 words start at 0 and 30; the start must be taken before the set is
        // appended.
        set_start.push_back(static_cast<uint32_t>(colour_words.size()));
        for (const auto& packet : set.colours) colour_words.insert(colour_words.end(), packet.begin(), packet.end());
    }
    // At least 16 bytes, so the buffer is not empty in a level without colour sets.
    std::vector<uint8_t> colour_bytes(std::max<size_t>(4 * colour_words.size(), 16), 0);
    if (!colour_words.empty()) std::memcpy(colour_bytes.data(), colour_words.data(), 4 * colour_words.size());

    out.anim_on = moby_anim_enabled() && !data.cpu_light;
    // Slots that are not placed keep an all-zero record, so a record's place still follows from
    // its slot index.
    state.instance_bytes.assign(n * kMobyInstanceBytes, 0);
    state.anim_links.assign(n, std::nullopt);
    // Next free matrix. Slots get adjoining ranges of their own: sizes 5 and 8 give bases 0 and 5
    // and leave 13 here.
    uint32_t palette = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!placed[i]) continue;
        const MobyLightRecord& r = data.light_records[i];
        const formats::LevelMobyClass& cls = data.classes[r.class_index];
        const MobyClassMeshes& m = state.class_meshes.at(r.class_index);
        const auto record = encode_moby_instance(position_of(data.instances[i]), rotation_of(r),
                                                 r.scale.to_host(), r.setup ? &*r.setup : nullptr);
        uint8_t* at = state.instance_bytes.data() + i * kMobyInstanceBytes;
        std::memcpy(at, record.data(), record.size());
        // Mode 0 uses the light setup, 2 goes without one, and 1 reads precomputed colours
        // starting at offset, counted in u32 words. With CPU light on, mode 1 replaces the others
        // for a slot with a colour set.
        uint32_t mode = r.setup ? 0 : 2, offset = 0;
        if (data.cpu_light && r.kind == MobyLightKind::ColourSet && r.colour_set < set_start.size()) {
            mode = 1;
            offset = set_start[r.colour_set];
        }
        // Three words follow the 192 encoded bytes: palette base, mode and colour offset. The last
        // four bytes of the 208 stay zero.
        std::memcpy(at + 192, &palette, 4);
        std::memcpy(at + 196, &mode, 4);
        std::memcpy(at + 200, &offset, 4);

        uint32_t size = moby_joint_palette_size(m, cls);
        // The extra classes' metal meshes are drawn with this slot's instance index, so its
        // palette range must fit the most demanding of them.
        for (uint64_t x : extras[i])
            size = std::max(size, moby_joint_palette_size(state.class_meshes.at(x), data.classes[x]));
        // Indices start at 0, so index 4 in a class of 4 joints already counts. A placed slot adds
        // at most one.
        if (std::max(m.main.max_joint, m.metal.max_joint) >= std::max<uint32_t>(cls.cls.joint_count(), 1))
            ++stats.joint_overflow;
        MobyAnimEntry e;
        e.class_index = r.class_index;
        e.palette_base = palette;
        e.palette_size = size;
        const auto& seqs = r.class_index < data.sequences.size() ? data.sequences[r.class_index]
                                                                 : std::vector<std::optional<MobySequenceSummary>>{};
        // Static means exactly one sequence, present and shorter than two frames; other slots,
        // including those with no sequences, count as animated with speed 1.
        if (seqs.size() == 1 && seqs[0] && seqs[0]->frames < 2) {
            ++stats.static_count;
            e.speed = 0.0f;
            e.static_flag = seqs[0]->flags & 0x80;
        } else {
            ++stats.animated;
            e.speed = 1.0f;
            if ((seqs.empty() || !seqs[0]) && cls.cls.joint_count() > 0) ++stats.without_sequence_0;
        }
        // The k-th animated placed instance is animation instance k.
        state.anim_links[i] = out.anim.size();
        out.anim.push_back(e);
        palette += size;
    }
    stats.palette_matrices = palette;

    // 64 bytes per matrix, with room for at least one so that the buffer is not empty.
    std::vector<uint8_t> palette_bytes(64 * std::max<uint32_t>(palette, 1), 0);
    for (size_t k = 0; k < palette_bytes.size() / 64; ++k)
        for (size_t d = 0; d < 4; ++d) {
            // Ones go to byte offsets 0, 20, 40 and 60, the diagonal of a 4 by 4 float matrix, so
            // the palette starts as identities.
            const float one = 1.0f;
            std::memcpy(palette_bytes.data() + 64 * k + 20 * d, &one, 4);
        }
    std::vector<uint8_t> normal_bytes = moby_normal_table_bytes(data.lights ? &*data.lights : nullptr);
    state.lod_bytes = moby_lod_record_defaults(n);
    {
        std::vector<const formats::LevelMobyClass*> slot_classes(n, nullptr);
        for (size_t i = 0; i < n; ++i)
            if (qz::at(placed, i)) slot_classes[i] = &data.classes[data.light_records[i].class_index];
        state.anim_headers = moby_instance_anim_headers(slot_classes);
    }
    // The instance and LOD bytes are copied because the state keeps its own copies of them; the
    // other arrays are not needed here any more and are moved.
    state.instance_buffer = add_buffer(buffers, state.instance_bytes, "moby instances");
    state.palette_buffer = add_buffer(buffers, std::move(palette_bytes), "moby palette");
    state.normal_buffer = add_buffer(buffers, std::move(normal_bytes), "moby normal table");
    state.colour_buffer = add_buffer(buffers, std::move(colour_bytes), "moby colour sets");
    state.lod_buffer = add_buffer(buffers, state.lod_bytes, "moby LODs");
    // Built after the buffers because it takes their handles; the metal materials below are made
    // from what it holds.
    state.cache = MobyRenderCache::over(spawn ? spawn->fog : platform::Handle<StorageBuffer>{},
                                        {state.instance_buffer, state.palette_buffer, state.normal_buffer,
                                         state.colour_buffer, state.lod_buffer});
    // One material per slot code, layer and class flag, shared by the metal entities of all slots.
    std::map<std::tuple<int32_t, DrawLayer, bool>, platform::Handle<MobyMetalMaterial>> metal_materials;
    const bool split = gs_alpha_enabled();
    if (data.cpu_light && moby_anim_enabled())
        std::fputs("mobys: QZ_MOBY_CPU_LIGHT=1 draws the bind pose (the CPU colours are for the identity palette)\n",
                   stdout);

    // The box of the tfrag spheres, grown by 50 units.
    std::array<float, 3> lo, hi;
    // The box starts inverted so that the first sphere sets both ends. A sphere at x 10240 with
    // radius 2048 spans 8 to 12, and -42 to 62 once grown. Without spheres it stays inverted, and
    // a finite position then counts as outside.
    lo.fill(std::numeric_limits<float>::max());
    hi.fill(-std::numeric_limits<float>::max());
    for (const auto& s : in.tfrag_spheres)
        for (size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], (s[k] - s[3]) / 1024.0f);
            hi[k] = std::max(hi[k], (s[k] + s[3]) / 1024.0f);
        }
    if (!in.tfrag_spheres.empty())
        for (size_t k = 0; k < 3; ++k) {
            lo[k] -= 50.0f;
            hi[k] += 50.0f;
        }

    state.slots.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        MobySlot slot;
        // An empty slot is pushed all the same, because slots are looked up by instance index.
        if (!placed[i]) {
            ++stats.without_geometry;
            state.slots.push_back(std::move(slot));
            continue;
        }
        ++stats.placed;
        const MobyLightRecord& r = data.light_records[i];
        const formats::LevelMobyClass& cls = data.classes[r.class_index];
        const formats::MobyInstanceRecord& inst = data.instances[i];
        const std::array<float, 3> p = position_of(inst);
        for (size_t k = 0; k < 3; ++k)
            if (p[k] < lo[k] || p[k] > hi[k]) {
                ++stats.outside_tfrag_bounds;
                // One axis is enough; stopping here counts the slot once.
                break;
            }
        slot.occupied = true;
        slot.lod.position = p;
        slot.lod.rotation = rotation_of(r);
        slot.lod.scale = r.scale.to_host();
        // The signed 16-bit value is widened before the cast to unsigned, so -1 becomes 0xFFFFFFFF
        // and not 0xFFFF.
        slot.lod.draw_distance = static_cast<uint32_t>(static_cast<int32_t>(inst.i16(32)));
        slot.lod.lod_distance = moby_class::lod_distance(cls);
        slot.lod.metal_distance = cls.cls.metal_packets.empty() ? 0 : 24;
        slot.lod.alpha = 128;
        slot.sphere = moby_class::bounding_sphere(cls);
        slot.class_index = r.class_index;
        // The same axis swap as write_moby_instance makes, so a first write with an unchanged
        // position does not mark the slot as moved.
        slot.world_translation = {p[0], p[2], -p[1]};
        const MobyClassMeshes& m = state.class_meshes.at(r.class_index);
        for (const MobyMeshEntry& e : m.main.entries) {
            // Triangles are counted per placed slot: two mobys of one class count its meshes
            // twice.
            stats.high_triangles += e.triangles;
            if (e.texture == -1) stats.untextured_triangles += e.triangles;
        }
        if (build_low)
            for (const MobyMeshEntry& e : m.low.entries) stats.low_triangles += e.triangles;
        // The slot's own class, then its extra classes: their metal meshes.
        std::vector<uint64_t> metal_classes{r.class_index};
        metal_classes.insert(metal_classes.end(), extras[i].begin(), extras[i].end());
        for (uint64_t c : metal_classes)
            for (const MobyMetalMeshEntry& e : state.class_meshes.at(c).metal.entries)
                (e.slot_code == -2 ? stats.chrome_triangles : stats.glass_triangles) += e.triangles;
        // With no spawn target the state, buffers and triangle counts are still complete; only the
        // entities and materials are left out.
        if (spawn) {
            MobySpawnAssets assets{spawn->commands, meshes, spawn->images, spawn->materials, spawn->metal_materials,
                                   in.textures};
            // Read from the record written earlier, so the entity's transform and the GPU record
            // agree.
            const platform::Transform transform = moby_record_transform(
                std::span<const uint8_t>(state.instance_bytes).subspan(i * kMobyInstanceBytes, 64));
            // With LOD on a slot gets four sets, high and low in Plain and Fading; without it just
            // the high Plain one. That one starts shown, matching the level 0 Plain state stored
            // in lod_states below.
            for (uint8_t level = 0; level < (build_low ? 2 : 1); ++level) {
                const auto& entries = level == 0 ? m.main.entries : m.low.entries;
                for (MobyBlend blend : {MobyBlend::Plain, MobyBlend::Fading}) {
                    if (blend == MobyBlend::Fading && !build_low) continue;
                    const bool shown = level == 0 && blend == MobyBlend::Plain;
                    MobySpawnCall call{blend, true, transform, static_cast<uint32_t>(i), !shown,
                                       fmt::format("moby {} class {} {} {}", i, cls.class_id,
                                                   level == 0 ? "high" : "low", moby_blend_name(blend))};
                    std::vector<platform::Entity> set = moby_material_for(state.cache, assets, entries, call);
                    stats.entities += set.size();
                    uint64_t& counter = level == 0 ? (shown ? stats.high : stats.high_fading)
                                                   : (blend == MobyBlend::Plain ? stats.low : stats.low_fading);
                    counter += set.size();
                    slot.mesh_sets[{level, blend}] = std::move(set);
                }
            }
            for (size_t k = 0; k < metal_classes.size(); ++k) {
                const uint64_t c = metal_classes[k];
                const formats::LevelMobyClass& metal_class = data.classes[c];
                std::vector<platform::Entity> spawned;
                for (const MobyMetalMeshEntry& e : state.class_meshes.at(c).metal.entries) {
                    const MobyImage img = cached_env_map_image(state.cache, data, e.slot_code, spawn->images);
                    for (const DrawLayer& layer : moby_metal_layers(split, img.alpha)) {
                        // try_emplace inserts an empty handle first; it is filled only when the
                        // key is new, so later slots reuse the material.
                        auto [mat, fresh] = metal_materials.try_emplace({e.slot_code, layer, e.class_flag});
                        if (fresh)
                            mat->second = spawn->metal_materials.add(MobyMetalMaterial{
                                img.image, spawn->fog, state.cache.metal_buffers, layer, e.class_flag, std::nullopt});
                        const platform::Entity ent = spawn_moby_entity(
                            spawn->commands, e.mesh, transform, static_cast<uint32_t>(i), true,
                            fmt::format("moby {} class {} metal {} {}", i, metal_class.class_id, e.slot_code,
                                        layer.debug()));
                        spawn->commands.insert(ent, platform::MeshMaterial3d<MobyMetalMaterial>{mat->second});
                        spawned.push_back(ent);
                        ++stats.metal_entities;
                        ++stats.entities;
                    }
                }
                if (k == 0)
                    slot.metal = std::move(spawned);
                else
                    slot.extra_metal.push_back({std::move(spawned), c, moby_class::bounding_sphere(metal_class),
                                                moby_class::lod_distance(metal_class)});
            }
        }
        // Counts the triangles that build_moby_packet_mesh drops for a texture slot past 15 or
        // marked 255. Negative codes, such as the metal -2 and -3, are not included.
        for (const formats::MobyPacket& pk : cls.cls.packets0)
            for (const formats::MobyTriangle& t : pk.triangles)
                if (t.texture != formats::kMobyNoTexture && static_cast<int32_t>(t.texture) >= 0 &&
                    (t.texture > 15 || moby_class::texture(cls, t.texture) == 255))
                    ++stats.skipped_unused_slot;
        state.slots.push_back(std::move(slot));
    }

    state.lod_states.reserve(n);
    // A placed slot starts at the high level with its metal not shown, an unplaced one at level 2,
    // hidden.
    for (size_t i = 0; i < n; ++i) state.lod_states.push_back(placed[i] ? MobyLodState{0, MobyBlend::Plain, 0, 1}
                                                                        : MobyLodState{2, MobyBlend::Plain, 0, 1});
    // These arrays follow the full instance list and the settings follow the light records, so
    // either can be longer than the n slots; users must check the index against the array they
    // read.
    const size_t records = data.instances.size();
    state.hidden.assign(records, 0);
    state.moved.assign(records, 0);
    state.point_lit.assign(records, 0);
    state.settings.resize(data.light_records.size());
    for (size_t i = 0; i < data.light_records.size(); ++i) {
        const MobyLightRecord& r = data.light_records[i];
        // The same test as for placed, repeated because this loop can run past n; entries that
        // fail it keep the default settings.
        if (r.kind == MobyLightKind::NoClass || !in_tables(r)) continue;
        const formats::LevelMobyClass& cls = data.classes[r.class_index];
        MobySlotSettings& s = state.settings[i];
        s.glow = moby_class::glow_word(cls);
        s.flags = s.glow != 0 ? 0x0010 : 0;
        s.metal_distance = cls.cls.metal_packets.empty() ? 0 : 24;
    }
    // Each walked slot is drawn as the class it was placed with; no level
    // data gives material rows to switch between, so there are none.
    state.default_classes.resize(n);
    for (size_t i = 0; i < n; ++i)
        state.default_classes[i] = static_cast<uint16_t>(data.instances[i].u32(moby_instance::kClassId));
    state.instance_classes = state.default_classes;
    state.instance_info.assign(n, MobyInstanceInfo{});
    state.row_changes.assign(state.material_rows.size(), 0);
    // Metal entities are counted one by one, textured ones by shared material.
    stats.instanced_draws = stats.metal_entities + state.cache.materials.size();
    stats.images = state.cache.env_images.size() + state.cache.texture_images.size();
    state.occlusion_words.assign(in.occlusion_words.begin(), in.occlusion_words.end());
    state.occlusion_words_kept = state.occlusion_words;
    stats.build_time = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start);
    return out;
}

std::vector<uint16_t> extra_classes_of(uint32_t class_id) {
    // The lookup takes a 16-bit id, and a larger one would be cut down to that of another class;
    // outside play mode no classes are linked.
    if (!play_mode_enabled() || class_id > 0xffff) return {};
    const uint32_t level = std::min<uint32_t>(start_level_from_env(), 19);
    return game::linked_classes(level_class_routine_maps(level), static_cast<uint16_t>(class_id));
}

std::string moby_build_report(const MobyLevelData& d, const MobyBuildStats& s, const MobyOcclusion& state) {
    // CPU light is tested first, so it names the mode even when the level also has lights.
    const char* light = d.cpu_light ? "CPU bit-exact colours, bind pose (QZ_MOBY_CPU_LIGHT=1)"
                        : d.lights  ? "GPU skinning + lighting"
                                    : "unlit (QZ_NO_LIGHT)";
    std::string out = fmt::format(
        "mobys: {} instances in the gameplay file, {} placed ({} without class geometry), {} classes parsed, {} used; "
        "{} high-LOD triangles ({} of them texture -1, drawn with the grey 0x80 texture), {} low-LOD triangles, {} "
        "metal triangles ({} chrome + {} glass), skipped {} on an unused class slot; {} meshes, {} entities "
        "({}/{}/{}/{} per LOD group high/high fading/low/low fading, {} metal), <= {} instanced draws, {} images; {}\n",
        d.instances.size(), s.placed, s.without_geometry, d.classes.size(), s.classes_used, s.high_triangles,
        s.untextured_triangles, s.low_triangles, s.chrome_triangles + s.glass_triangles, s.chrome_triangles,
        s.glass_triangles, s.skipped_unused_slot, s.meshes, s.entities, s.high, s.high_fading, s.low, s.low_fading,
        s.metal_entities, s.instanced_draws, s.images, light);
    out += fmt::format(
        "mobys: parse {:.1f} ms, light blocks {:.1f} ms, mesh build {:.1f} ms; {} animated instances ({} static: 1 "
        "sequence of <= 1 frame, {} classes without sequence 0), palette {} matrices; {} instance positions outside "
        "the tfrag sphere bounds; {} vertices skinned to a joint past the class joint count; env maps: chrome {}, "
        "glass {}; LOD {} (QZ_MOBY_LOD), metal pass {} (QZ_MOBY_METAL)\n",
        millis(d.parse_time), millis(d.light_time), millis(s.build_time), s.animated, s.static_count,
        s.without_sequence_0, s.palette_matrices, s.outside_tfrag_bounds, s.joint_overflow,
        d.env_maps[0].has_value(), d.env_maps[1].has_value(), state.lod_on ? "on" : "off",
        state.metal_on ? "on" : "off");
    if (s.out_of_table > 0)
        out += fmt::format("mobys: {} slots name a class or colour set outside its list: drawn without geometry\n",
                           s.out_of_table);
    return out;
}

void moby_render_startup(platform::World& world) {
    const LevelData* level = world.resource<LevelData>();
    // Without level data nothing is inserted, not even the empty resources below.
    if (!level) return;
    // Resources already present are kept with their contents; the missing ones must be added
    // before res_mut takes references to them.
    if (!world.has_resource<platform::Meshes>()) world.insert_resource(platform::Meshes{});
    if (!world.has_resource<platform::StorageBuffers>()) world.insert_resource(platform::StorageBuffers{});
    std::vector<std::array<float, 4>> spheres;
    spheres.reserve(level->tfrags.size());
    for (const formats::Tfrag& t : level->tfrags) spheres.push_back(t.header.bounding_sphere());
    if (!world.has_resource<platform::Images>()) world.insert_resource(platform::Images{});
    if (!world.has_resource<MobyMaterials>()) world.insert_resource(MobyMaterials{});
    if (!world.has_resource<MobyMetalMaterials>()) world.insert_resource(MobyMetalMaterials{});
    MobyBuildStats stats;
    MobyRenderSpawn spawn{world.commands(), world.res_mut<platform::Images>(), world.res_mut<MobyMaterials>(),
                          world.res_mut<MobyMetalMaterials>(), fog_buffer()};
    MobyRenderBuild built =
        build_moby_render_state(stats, {level->mobys, spheres, level->occlusion.moby_words, level->textures, extra_classes_of},
                                world.res_mut<platform::Meshes>(), world.res_mut<platform::StorageBuffers>(), &spawn);
    std::fputs(moby_build_report(level->mobys, stats, built.occlusion).c_str(), stdout);
    std::fflush(stdout);
    // The animated placed instances, numbered in order: those whose class has
    // animation data (a level without it, as the second game's, animates none).
    std::vector<MobyAnimSeed> seeds;
    seeds.reserve(built.anim.size());
    // Renumbers the links to match seeds, which skips entries whose class has no data. If links 0,
    // 1 and 2 exist and the class of 1 has none, they become 0, empty and 1. Palette bases are not
    // shifted, so the skipped ranges stay reserved.
    for (std::optional<uint64_t>& link : built.occlusion.anim_links) {
        if (!link) continue;
        const MobyAnimEntry& e = at(built.anim, *link);
        if (e.class_index >= level->class_data.size() || !level->class_data[e.class_index]) {
            link.reset();
            continue;
        }
        link = seeds.size();
        seeds.push_back({e.class_index, e.palette_base, e.palette_size});
    }
    MobyAnim anim = moby_anim_new(seeds, built.occlusion.anim_links, stats.palette_matrices,
                                  built.occlusion.palette_buffer, built.anim_on);
    // Active while its slot is shown: the LOD pass follows the changes from here.
    for (size_t i = 0; i < built.occlusion.anim_links.size(); ++i)
        if (const auto k = built.occlusion.anim_links[i]; k && i < built.occlusion.lod_states.size())
            at(anim.instances, *k).active = built.occlusion.lod_states[i].level != 2 ? 1 : 0;
    // Moved into the world last, because the animation setup above still reads the links, the
    // palette handle and the LOD states.
    world.commands().insert_resource(std::move(anim));
    world.commands().insert_resource(std::move(built.occlusion));
}

void MobyRenderPlugin::build(platform::App& app) {
    app.add_plugin<platform::MaterialPlugin<MobyMaterial>>("MaterialPlugin<MobyMaterial>");
    app.add_plugin<platform::MaterialPlugin<MobyMetalMaterial>>("MaterialPlugin<MobyMetalMaterial>");
    app.add_plugin<MobyAnimPlugin>();
    app.add_system(level_schedule::LevelStartup, platform::make_system("moby_render_startup", moby_render_startup));
    // After OcclusionSet, so that it sees this frame's result, and before Propagate, so that the
    // visibility it sets is passed on in the same frame.
    app.add_system(platform::schedule::PostUpdate,
                   update_moby_lod().after(OcclusionSet).before(platform::visibility_set::Propagate));
    app.add_system(platform::schedule::Last, platform::make_system("update_extra_metal_lod", update_extra_metal_lod));
    // Leaving a level: the frame's point lights are emptied, the slot state
    // and the animation table go.
    app.add_system(level_schedule::LevelUnload, platform::make_system("clear_moby_point_lights", [](platform::World& w) {
                       // Replaced by an empty value and not removed, so systems that read it still
                       // find the resource.
                       w.commands().insert_resource(PointLightFrame{});
                   }));
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_moby_occlusion", [](platform::World& w) {
                       w.commands().remove_resource<MobyOcclusion>();
                   }));
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_moby_anim", [](platform::World& w) {
                       w.commands().remove_resource<MobyAnim>();
                   }));
}

}  // namespace qz::engine
