/*
 * Poses and draws the hero from his moby row, with buffers and mesh entities of his own.
 * make_hero_render_assets creates the buffers and two level-of-detail parents, and
 * spawn_hero_meshes, which needs them, hangs the textured and low meshes below. hero_mesh_system
 * then runs once per tick: it refreshes the point lights, builds the joint matrices and the
 * 208-byte record, moves the meshes, picks twin and level, and uploads what changed. HeroMeshData
 * keeps the twin and level last applied, so they are applied again only on a change. The item run
 * is updated last, with the same camera and lights.
 */
#include "qz-engine/src/gameplay/hero_mesh.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_items.hpp"
#include "qz-engine/src/gameplay/hero_layers.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/shadows/shadow_volumes.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::engine::gameplay {

using platform::Entity;
using platform::World;

namespace {

constexpr std::array<float, 16> kHeroIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void hero_put_u32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

std::vector<uint8_t> hero_palette_bytes(const std::vector<std::array<float, 16>>& palette) {
    std::vector<uint8_t> bytes(palette.size() * 64);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!palette.empty()) std::memcpy(bytes.data(), palette.data(), bytes.size());
    return bytes;
}

float hero_dot3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

// The buffer is compared through the read-only get first, and get_mut is called when the size or a
// byte differs, so equal bytes do not touch the buffer. A handle without a buffer is ignored.
void replace_storage_bytes(platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> h,
                           std::span<const uint8_t> bytes) {
    const platform::StorageBuffer* b = buffers.get(h);
    if (!b) return;
    if (b->bytes.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), b->bytes.begin())) return;
    buffers.get_mut(h)->bytes.assign(bytes.begin(), bytes.end());
}

// The record's matrix has a stride of four words and the fourth of each row is left out: elements
// 4, 5 and 6 become rows[3] to rows[5].
std::array<float, 9> moby_rows(const game::MobyRecord& moby) {
    std::array<float, 9> rows{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) rows[3 * r + k] = moby.matrix[4 * r + k].to_host();
    return rows;
}

// The sphere's centre is turned as a row vector, scaled, and added to the position, whose unit is
// 1024 times as large. With identity rows, scale 1, centre x 512 and position x 2, world x is 512
// + 2048 = 2560. The camera's position has to be in the same small units; x, y and z of the result
// run along its right, up and forward axes.
MobyViewSphere moby_view_sphere(const MobyLodCamera& camera, const std::array<float, 4>& sphere,
                                const std::array<float, 9>& m, const std::array<float, 3>& position, float scale) {
    MobyViewSphere out;
    std::array<float, 3> centre{};
    for (size_t k = 0; k < 3; ++k) {
        out.world[k] = scale * (sphere[0] * m[k] + sphere[1] * m[3 + k] + sphere[2] * m[6 + k]) + 1024.0f * position[k];
        centre[k] = out.world[k] - camera.position[k];
    }
    out.x = hero_dot3(centre, camera.right);
    out.y = hero_dot3(centre, camera.up);
    out.z = hero_dot3(centre, camera.forward);
    out.r = scale * sphere[3];
    return out;
}

std::optional<formats::MobyLightMatrices> moby_light_setup(const game::MobyRecord& moby, const LevelData* level) {
    if (!level || !level->mobys.lights) return std::nullopt;
    formats::MobyLightMatrix m;
    for (size_t r = 0; r < 3; ++r)
        m[r] = {moby.matrix[4 * r], moby.matrix[4 * r + 1], moby.matrix[4 * r + 2], moby.matrix[4 * r + 3]};
    const uint32_t colour = uint32_t{moby.colour[0]} | uint32_t{moby.colour[1]} << 8 | uint32_t{moby.colour[2]} << 16;
    return formats::light_matrices(m, level->mobys.lights->lights, moby.render_word, colour, 0x80);
}

// Slots in state 0 are left out and the others keep their order, which matters because
// hero_mesh_system compares the list element by element.
std::vector<PointLight> game_point_lights(const game::LightSlots& slots) {
    std::vector<PointLight> out;
    for (const game::LightSlot& s : slots.slots) {
        if (s.state == 0) continue;
        PointLight l;
        // The colour words already hold float bits, so they are reinterpreted, not converted:
        // 0x3f800000 is 1.0.
        for (size_t c = 0; c < 3; ++c) l.colour[c] = std::bit_cast<float>(s.colour[c]);
        for (size_t c = 0; c < 3; ++c) l.position[c] = s.sphere[c].to_host();
        l.radius = s.sphere[3].to_host();
        l.spare = s.colour[3];
        out.push_back(l);
    }
    return out;
}

std::vector<std::array<float, 16>> hero_joint_matrices(const formats::MobyBindPose* pose,
                                                       const formats::MobyAnimState& state, uint32_t joint_count,
                                                       const formats::MobyFrame* snapshot,
                                                       std::span<const formats::AnimLayer> layers) {
    // The result has joint_count matrices, one at least, all identity to begin with. Without a
    // pose they stay so; otherwise posed joints past joint_count are dropped and joints the pose
    // lacks keep the identity. With a count of 40 and 25 posed joints, the last 15 are identity.
    std::vector<std::array<float, 16>> out(std::max<uint32_t>(joint_count, 1), kHeroIdentity);
    if (!pose) return out;
    const std::vector<formats::Ps2Mat4> posed = formats::evaluate_pose(*pose, state, snapshot, layers, {});
    const size_t n = std::min<size_t>(posed.size(), joint_count);
    for (size_t j = 0; j < n; ++j)
        for (size_t r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) out[j][4 * r + size_t(k)] = posed[j][r][k].to_host();
    return out;
}

// The first 192 bytes are the encoded transform and lighting; the palette base follows at 192 and
// the light mode at 196, which is 2 when there are no light matrices.
std::array<uint8_t, 208> hero_instance_record(const game::MobyRecord& moby, float scale,
                                              const formats::MobyLightMatrices* lights,
                                              std::span<const PointLight> point_lights, uint32_t palette_base) {
    const std::array<float, 9> rows = moby_rows(moby);
    const std::array<float, 3> position = {moby.position.x.to_host(), moby.position.y.to_host(),
                                           moby.position.z.to_host()};
    std::array<uint8_t, 208> record{};
    const std::array<uint8_t, 192> head = encode_moby_instance(position, rows, scale, lights);
    std::copy(head.begin(), head.end(), record.begin());
    hero_put_u32(record.data() + 192, palette_base);
    hero_put_u32(record.data() + 196, lights ? 0 : 2);  // light mode
    std::array<float, 3> centre = position;
    // Nonzero bits in the bounds' w select the bounds' centre, which is in the small units, so
    // 2560 becomes 2.5 to match the position. Otherwise the position itself is the point where the
    // point lights are summed.
    if (moby.bounds.w.bits != 0)
        centre = {moby.bounds.x.to_host() / 1024.0f, moby.bounds.y.to_host() / 1024.0f,
                  moby.bounds.z.to_host() / 1024.0f};
    write_point_light(record, accumulate_point_light(point_lights, point_lights.size(), centre, rows));
    return record;
}

// The hero is never culled by this test: no low meshes, no camera and each of the three special
// results give 0, the high level. Otherwise bit 0 of the packed word is the level, so 0x00800001
// gives 1.
uint8_t hero_lod_level(bool lod_available, const std::optional<MobyLodCamera>& camera,
                       const std::array<float, 4>& sphere, const std::array<float, 9>& m,
                       const std::array<float, 3>& position, float scale, uint8_t lod_distance,
                       const MobyLodScale& lod_scale) {
    if (!lod_available || !camera) return 0;
    const MobyViewSphere v = moby_view_sphere(*camera, sphere, m, position, scale);
    MobyLodInput in;
    in.x = v.x;
    in.y = v.y;
    in.z = v.z;
    in.r = v.r;
    in.draw_distance = 2147483647u;
    in.lod_distance = lod_distance;
    in.metal_distance = 0;
    in.alpha = 128;
    const uint32_t w = lod_fade_distance(in, camera->tan_x, camera->tan_y, lod_scale);
    if (w == kLodBeyondDrawDistance || w == kLodNear || w == kLodOutsideFrustum) return 0;
    return static_cast<uint8_t>(w & 1);
}

void make_hero_render_assets(World& w, HeroMeshData& mesh, uint32_t joint_count) {
    platform::StorageBuffers* buffers = w.resource_mut<platform::StorageBuffers>();
    if (!buffers) return;
    mesh.joint_palette.assign(std::max<uint32_t>(joint_count, 1), kHeroIdentity);
    mesh.joint_buffer = buffers->add({hero_palette_bytes(mesh.joint_palette), "Brannik joint matrices"});
    mesh.instance_buffer = buffers->add({std::vector<uint8_t>(208, 0), "Brannik instance record"});
    mesh.lod_buffer = buffers->add({moby_lod_record_defaults(1), "Brannik LOD record"});
    platform::Commands& commands = w.commands();
    for (uint8_t level : {uint8_t{0}, uint8_t{1}}) {
        const Entity e = commands.spawn();
        commands.insert(e, BrannikLod{level});
        commands.insert(e, platform::Transform{});
        // The starting visibilities agree with mesh.level = 0 below; hero_mesh_system writes them
        // on a change of level only, so a mismatch here would stay until the first switch.
        commands.insert(e, level == 0 ? platform::Visibility::Inherited : platform::Visibility::Hidden);
        commands.insert(e, platform::Name{level == 0 ? "Brannik LOD high" : "Brannik LOD low"});
        (level == 0 ? mesh.lod_high : mesh.lod_low) = e;
    }
    mesh.level = 0;
    // This is neither twin 0 nor 1, so the first run of hero_mesh_system applies the selector
    // whatever it is.
    mesh.twin = 2;
}

void spawn_hero_meshes(HeroMeshData& h, MobyOcclusion& occlusion, const MobyLevelData& data,
                       const formats::LevelMobyClass& cls, MobySpawnAssets& assets, const platform::Transform& transform) {
    if (!h.instance_buffer || !h.lod_high || !h.lod_low) return;
    h.cache = std::make_shared<MobyRenderCache>(MobyRenderCache::over(
        occlusion.cache.fog,
        {h.instance_buffer, h.joint_buffer, occlusion.normal_buffer, occlusion.colour_buffer, h.lod_buffer}));
    const MobySpawned high = spawn_moby_meshes(*h.cache, assets, data, cls, 0, transform, "Brannik (play)");
    const std::vector<Entity> low = spawn_moby_low_meshes(*h.cache, assets, cls, 0, transform, "Brannik (play)");
    platform::Commands& c = assets.commands;
    // Textured and low meshes go under the parent whose visibility switches them. The metal meshes
    // get no parent here but join h.entities below, so they too are given the hero's transform and
    // twin.
    for (Entity e : high.textured) c.set_parent(e, *h.lod_high);
    for (Entity e : low) c.set_parent(e, *h.lod_low);
    h.entities.clear();
    for (const std::vector<Entity>* list : {&high.textured, &high.metal, &low})
        h.entities.insert(h.entities.end(), list->begin(), list->end());
    for (Entity e : h.entities) c.insert(e, BrannikMesh{});
    // With no low meshes the level stays 0; otherwise a distant hero would switch to an empty
    // parent.
    h.lod_available = low.empty() ? 0 : 1;
}

// The marker SpawnHidden goes on together with the Hidden visibility, and show_instance_entities
// takes it off again. The result counts the entities hidden; an instance past the slots gives 0.
uint64_t hide_instance_entities(MobyOcclusion& occlusion, uint64_t instance, platform::Commands& commands) {
    if (instance >= occlusion.slots.size()) return 0;
    MobySlot& slot = occlusion.slots[instance];
    uint64_t hidden = 0;
    auto hide = [&](Entity e) {
        commands.insert(e, SpawnHidden{});
        commands.insert(e, platform::Visibility::Hidden);
        ++hidden;
    };
    for (const auto& [key, set] : slot.mesh_sets)
        for (Entity e : set) hide(e);
    for (Entity e : slot.metal) hide(e);
    if (instance < occlusion.hidden.size()) occlusion.hidden[instance] = 1;
    return hidden;
}

void show_instance_entities(MobyOcclusion& occlusion, uint64_t instance, platform::Commands& commands) {
    if (instance >= occlusion.slots.size()) return;
    const MobySlot& slot = occlusion.slots[instance];
    const std::optional<MobyLodState> state =
        instance < occlusion.lod_states.size() ? std::optional(occlusion.lod_states[instance]) : std::nullopt;
    for (const auto& [key, set] : slot.mesh_sets) {
        // Level 2 matches no set, and without a recorded state no set is known to be current. The
        // other sets lose the marker but their visibility is left alone, so only the set of the
        // current level and blend is brought back here.
        const bool shown = state && state->level != 2 && key == MobySetKey{state->level, state->blend};
        for (Entity e : set) {
            commands.remove<SpawnHidden>(e);
            if (shown) commands.insert(e, platform::Visibility::Inherited);
        }
    }
    for (Entity e : slot.metal) commands.remove<SpawnHidden>(e);
    if (instance < occlusion.hidden.size()) occlusion.hidden[instance] = 0;
}

void hero_mesh_system(World& w) {
    Play* play = w.resource_bypass_change<Play>();
    if (!play) return;
    HeroMeshData& h = play->hero_mesh;
    // The done flag is tested as well because a done_tick of 0 would otherwise pass for a finished
    // run at tick 0.
    if (h.done != 0 && h.done_tick == play->tick()) return;

    // The game's point lights for the moby renderer, replaced only when they changed.
    std::vector<PointLight> lights = game_point_lights(play->game.game.light_slots);
    if (const PointLightFrame* frame = w.resource<PointLightFrame>()) {
        if (frame->lights != lights) w.resource_mut<PointLightFrame>()->lights = std::move(lights);
    } else {
        w.insert_resource(PointLightFrame{std::move(lights)});
    }
    // The local list may have been moved from above, so from here on the lights are read from the
    // resource.
    const std::vector<PointLight>& frame_lights = w.res<PointLightFrame>().lights;
    h.done = 1;
    h.done_tick = play->tick();

    // The pose and the instance record.
    const LevelData* level = w.resource<LevelData>();
    const game::MobyRecord& moby = play->game.tick.mobys[play->hero_moby];
    const formats::MobyBindPose* pose = nullptr;
    if (level) {
        if (play->hero_class_slot >= level->mobys.class_count)
            fatal_line(fmt::format("{}:{}: the hero's class slot {} is past the level's {} classes", __FILE__, __LINE__,
                                   play->hero_class_slot, level->mobys.class_count));
        // The slot is checked against class_data on its own; past its end the pose stays null and
        // the joints come out as identity matrices.
        if (play->hero_class_slot < level->class_data.size()) pose = level->class_data[play->hero_class_slot].get();
    }
    // The layers of his items: his five layer slots over the level's joint
    // lists and holding classes.
    std::array<game::HeroLayerOverride, 2> holding;
    const std::array<game::ItemLayer, 5> slots = game::hero_layer_slots(play->game.tick.hero);
    const std::vector<formats::AnimLayer> layers =
        game::collect_render_entries(slots, hero_layer_tables(*play, holding));
    h.joint_palette = hero_joint_matrices(pose, moby.anim, play->joint_palette_size, nullptr, layers);
    const std::optional<formats::MobyLightMatrices> setup = moby_light_setup(moby, level);
    // He is drawn at play->hero_scale, not at his row's own scale, and hero_lod_level below gets
    // the same value so that the sphere tested fits the size drawn.
    const std::array<uint8_t, 208> record =
        hero_instance_record(moby, play->hero_scale, setup ? &*setup : nullptr, frame_lights);

    // The mesh entities follow the record's transform.
    const platform::Transform placed = moby_record_transform(std::span<const uint8_t>(record).subspan(0, 64));
    for (Entity e : h.entities) {
        // An entity of the list may be gone or have no transform; it is passed over. Write access
        // is taken only when a component differs, so a hero standing still causes no transform
        // writes.
        if (!w.alive(e)) continue;
        const platform::Transform* t = w.get<platform::Transform>(e);
        if (!t) continue;
        if (t->translation.x != placed.translation.x || t->translation.y != placed.translation.y ||
            t->translation.z != placed.translation.z || t->rotation.x != placed.rotation.x ||
            t->rotation.y != placed.rotation.y || t->rotation.z != placed.rotation.z ||
            t->rotation.w != placed.rotation.w || t->scale.x != placed.scale.x || t->scale.y != placed.scale.y ||
            t->scale.z != placed.scale.z)
            *w.get_mut<platform::Transform>(e) = placed;
    }

    // The material twin: 1 while he casts a shadow volume, else the flags word's bit 11.
    const uint8_t twin = moby_twin_selector(w.resource<ShadowVolumes>(), play->hero_moby, moby.flags);
    if (h.twin == 2 || h.twin != twin) {
        h.twin = twin;
        set_caster_twin(w.commands(), h.entities, twin != 0);
    }

    // The level of detail, applied to the two parents.
    std::array<float, 4> fallback{};
    uint8_t lod_distance = 0;
    if (const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
        occlusion && play->hero_instance < occlusion->slots.size()) {
        // His placed instance supplies the sphere and the level-of-detail distance; without a slot
        // both stay zero. This sphere is the fallback for sequences that have no summary of their
        // own.
        fallback = occlusion->slots[play->hero_instance].sphere;
        lod_distance = occlusion->slots[play->hero_instance].lod.lod_distance;
    }
    std::array<float, 4> sphere = fallback;
    if (level && play->hero_class_slot < level->mobys.sequences.size()) {
        const auto& seqs = level->mobys.sequences[play->hero_class_slot];
        sphere = moby_anim_sphere_of(
            [&](uint8_t q) -> std::optional<std::array<float, 4>> {
                if (q >= seqs.size() || !seqs[q]) return std::nullopt;
                return seqs[q]->sphere;
            },
            moby.anim, fallback);
    }
    const std::optional<MobyLodCamera> camera = moby_lod_camera(w);
    const uint8_t lod = hero_lod_level(h.lod_available != 0, camera, sphere, moby_rows(moby),
                                       {moby.position.x.to_host(), moby.position.y.to_host(), moby.position.z.to_host()},
                                       play->hero_scale, lod_distance, moby_lod_scale_now(w));
    // Both parents are written on a change alone, and to opposite visibilities, so one level is
    // drawn at a time.
    if (lod != h.level) {
        h.level = lod;
        if (h.lod_high) w.commands().insert(*h.lod_high, lod == 1 ? platform::Visibility::Hidden : platform::Visibility::Inherited);
        if (h.lod_low) w.commands().insert(*h.lod_low, lod == 1 ? platform::Visibility::Inherited : platform::Visibility::Hidden);
    }

    // The uploads, each only when its bytes changed.
    if (platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>()) {
        replace_storage_bytes(*buffers, h.joint_buffer, hero_palette_bytes(h.joint_palette));
        replace_storage_bytes(*buffers, h.instance_buffer, record);
    }

    // The dynamic mobys (his items and what the game spawned), drawn like the
    // hero from their own buffers.
    update_item_run(w, *play, camera, frame_lights);
}

}  // namespace qz::engine::gameplay
