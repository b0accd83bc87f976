/*
 * Decides each frame how every moby slot is drawn and applies the decision to the world.
 * moby_lod_pass only reads the render state and fills three outputs: the new LOD bytes, one next
 * state per slot and the point lights. The system then writes lights and instance words into the
 * records, compares each next state with the stored one and touches only entities of slots that
 * changed. Uploads come last, after the bytes are final. The pass must run before
 * apply_moby_slot_words, because it reads the lit flags of the previous frame, which that function
 * overwrites.
 */
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"

#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/occlusion.hpp"
#include "qz-engine/src/world/tie_lod.hpp"

namespace qz::engine {

namespace {

using platform::Entity;
using platform::Visibility;

// An lvalue of the same type as the class lists, so the conditional in the pass can bind a
// reference without copying a list.
const std::vector<std::optional<MobySequenceSummary>> kNoSequences;

// The order is relied on elsewhere: the system adds up indices 1 to 3 as culled and 4 to 7 as
// drawn, so a new counter must not be put between them.
enum Counter : size_t { kOccluded, kDrawDistance, kNear, kFrustum, kHigh, kHighBlend, kLow, kLowBlend, kMetal };

float dot3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The first match wins: flags 0x0208 give Additive although the fading bit is set too. Alpha 128
// is fully opaque, but a far fade still selects Fading at that value.
MobyBlend blend_of(uint16_t flags, bool far_fade, uint8_t alpha) {
    if (flags & 0x0200) return MobyBlend::Additive;
    if ((flags & 0x0008) || far_fade) return MobyBlend::Fading;
    if (alpha != 128) return MobyBlend::Translucent;
    return MobyBlend::Plain;
}

}  // namespace

// Without a camera no distance, near or frustum test runs: slots that are neither flagged hidden
// nor occluded are drawn at the high level with the alpha of their settings. Sizes of the per-slot
// side arrays may differ from the slot count, so each is checked before it is indexed.
MobyLodCounters moby_lod_pass(const MobyOcclusion& state, const MobyLodFrame& frame, std::vector<uint8_t>& bytes,
                              std::vector<MobyLodState>& next, std::vector<MobySlotLight>* lights) {
    MobyLodCounters c{};
    if (lights) lights->clear();
    // A slot's point light, evaluated at `centre` (game units) or, without one, cleared.
    auto light_slot = [&](size_t i, const std::optional<std::array<float, 3>>& centre) {
        if (!lights) return;
        const bool had = i < state.point_lit.size() && state.point_lit[i] != 0;
        // With no lights in the frame, a slot that was lit still needs one empty result to clear
        // its record. Once that is applied its flag is 0 and later frames skip it. When the frame
        // has lights, a result is added even if none reaches the slot, for the same reason.
        if (frame.lights.empty() && !had) return;
        MobySlotLight out{i, {}};
        if (centre) out.light = accumulate_point_light(frame.lights, frame.lights.size(), *centre, state.slots[i].lod.rotation);
        lights->push_back(out);
    };
    const size_t n = state.slots.size();
    // The buffer never gets shorter than the current one, and bytes past the last slot are zero:
    // 640 current bytes and 8 slots give 640 bytes, the last 128 of them zero.
    bytes.assign(std::max<size_t>(state.lod_bytes.size(), 64 * n), 0);
    next.resize(n);
    const MobySlotSettings plain{};
    for (size_t i = 0; i < n; ++i) {
        const MobySlot& slot = state.slots[i];
        const std::span<uint8_t> out(bytes.data() + 64 * i, 64);
        MobyLodRecord rec;
        if (!slot.occupied) {
            encode_moby_lod_record(out, rec);
            // Level 2 means hidden. An empty slot gets a default record and is left out of the
            // counters and the lights.
            next[i] = {2, MobyBlend::Plain, 0, 1};
            continue;
        }
        const MobySlotSettings& s = i < state.settings.size() ? state.settings[i] : plain;
        MobyLodInput in;
        in.draw_distance = s.draw_override ? s.draw_override_value : slot.lod.draw_distance;
        in.lod_distance = slot.lod.lod_distance;
        in.metal_distance = s.metal_distance;
        in.alpha = s.alpha;
        // Twin 2 is folded into 1, so a slot that switches between the two does not count as
        // changed.
        const uint8_t twin = s.twin == 2 ? 1 : s.twin;
        bool hidden = i < state.hidden.size() && state.hidden[i] != 0;
        // Slots already hidden by their flag are not tested, so the occluded count covers only
        // those the mask removes. An occluded slot in turn skips the sphere work and the other
        // culls, and is counted once.
        if (!hidden && frame.mask && i < state.occlusion_words.size() && occluded(*frame.mask, state.occlusion_words[i])) {
            ++c[kOccluded];
            hidden = true;
        }
        uint8_t level = 0;
        bool far_fade = false;
        uint8_t alpha = s.alpha;
        uint32_t metal = 0;
        // Stays empty when the slot is hidden before the sphere is computed or there is no camera;
        // light_slot then clears the light.
        std::optional<std::array<float, 3>> light_centre;
        std::array<float, 9> metal_vectors{};
        const std::optional<uint64_t> link = i < state.anim_links.size() ? state.anim_links[i] : std::nullopt;
        if (!hidden && frame.camera) {
            const MobyLodCamera& cam = *frame.camera;
            const auto& m = slot.lod.rotation;  // rows
            const float sc = slot.lod.scale;  // 1024 = 1.0: the sphere comes out in 1/1024 units
            std::array<float, 4> sphere = slot.sphere;
            // A linked slot's sphere follows its animation state, so culling matches the blended
            // pose. The slot's own sphere serves unlinked slots and sequences that have none.
            if (link && *link < frame.anim.size() && frame.sequences) {
                const auto& seqs = slot.class_index < frame.sequences->size() ? (*frame.sequences)[slot.class_index]
                                                                              : kNoSequences;
                sphere = moby_anim_sphere_of(
                    [&](uint8_t q) -> std::optional<std::array<float, 4>> {
                        if (q >= seqs.size() || !seqs[q]) return std::nullopt;
                        return seqs[q]->sphere;
                    },
                    frame.anim[*link].state, slot.sphere);
            }
            const std::array<float, 4> world = moby_bounds_to_world(slot.lod.position, m, sc, sphere);
            std::array<float, 3> centre{};
            for (size_t k = 0; k < 3; ++k) centre[k] = world[k] - cam.position[k];
            // The lights are in game units, so the centre is scaled back: 2048 becomes 2.0.
            light_centre = std::array<float, 3>{world[0] / 1024.0f, world[1] / 1024.0f, world[2] / 1024.0f};
            in.x = dot3(centre, cam.right);
            in.y = dot3(centre, cam.up);
            in.z = dot3(centre, cam.forward);
            in.r = world[3];
            if (state.lod_on) {
                const uint32_t w = lod_fade_distance(in, cam.tan_x, cam.tan_y, frame.scale);
                // The three cull codes are whole words with bit 1 set, a bit that ordinary results
                // do not use. They must be tested before the word is split into fields.
                if (w == kLodBeyondDrawDistance || w == kLodNear || w == kLodOutsideFrustum) {
                    ++c[w == kLodBeyondDrawDistance ? kDrawDistance : w == kLodNear ? kNear : kFrustum];
                    hidden = true;
                } else {
                    // For example 0x40600101 is the low level with far fade, alpha 96 and metal
                    // strength 64.
                    level = w & 1;
                    far_fade = (w & 0x100) != 0;
                    alpha = static_cast<uint8_t>(w >> 16);
                    metal = w >> 24;
                }
            } else if (in.metal_distance != 0) {
                // With LOD switched off the metal strength is still derived from the depth of the
                // sphere's near side. It reaches its maximum of 128 at 16 units inside the metal
                // distance: distance 40 and near side 32 give 40960 - 32768 = 8192, and 8192 >> 7
                // = 64. The 64-bit difference cannot overflow when the depth is saturated at the
                // lowest i32.
                const int64_t a = int64_t{in.metal_distance} * 1024 - int64_t{saturate_i32(in.z - in.r)};
                metal = a < 1 ? 0 : static_cast<uint32_t>(std::min<int64_t>(a >> 7, 128));
            }
            if (!hidden && metal != 0) metal_vectors = lod_blend_params({world[0], world[1], world[2]}, in.r, cam.position, cam.right, cam.up, m);
        }
        if (hidden) {
            // A hidden slot carries over the glow word of its current record, at byte 12, while
            // the other fields return to their defaults. A buffer too short for this slot gives 0.
            rec.glow = state.lod_bytes.size() >= 64 * (i + 1) ? [&] {
                uint32_t g = 0;
                std::memcpy(&g, state.lod_bytes.data() + 64 * i + 12, 4);
                return g;
            }() : 0;
            encode_moby_lod_record(out, rec);
            next[i] = {2, MobyBlend::Plain, 0, twin};
            light_slot(i, std::nullopt);
            continue;
        }
        const MobyBlend blend = blend_of(s.flags, far_fade, alpha);
        // The suppression list is indexed by the slot's animation link, not by the slot, so an
        // unlinked slot is not suppressed.
        const bool suppressed = link && *link < frame.metal_suppress.size() && frame.metal_suppress[*link] != 0;
        const bool metal_pass = state.metal_on && metal != 0 && !slot.metal.empty() && !suppressed;
        if (frame.camera) {
            // A drawn slot adds to exactly one of these four counters; the metal counter below
            // comes on top of that.
            ++c[level == 0 ? (blend == MobyBlend::Plain ? kHigh : kHighBlend)
                           : (blend == MobyBlend::Plain ? kLow : kLowBlend)];
            if (metal_pass) ++c[kMetal];
        }
        rec.alpha = alpha;
        rec.lod_tint = state.lod_tint && level == 1 ? 1 : 0;
        // The strength is zeroed whenever the pass is off for the slot, so the record agrees with
        // metal_shown in the next state.
        rec.metal = metal_pass ? metal : 0;
        // The top byte is 1 for an enabled glow, so black (0x01000000) still differs from no glow
        // (0). A glow of 0xFF8040 is stored as 0x01FF8040.
        rec.glow = (s.flags & 0x0010) && frame.glow ? (0x01000000u | (s.glow & 0xFFFFFF)) : 0;
        if (metal_pass) rec.metal_vectors = metal_vectors;
        encode_moby_lod_record(out, rec);
        next[i] = {level, blend, static_cast<uint8_t>(metal_pass ? 1 : 0), twin};
        light_slot(i, light_centre);
    }
    return c;
}

void apply_moby_slot_words(MobyOcclusion& state, std::span<const MobySlotLight> lights) {
    // The division drops a partial record at the end, so the writes below stay inside the buffer.
    const size_t records = state.instance_bytes.size() / kMobyInstanceBytes;
    for (const MobySlotLight& l : lights) {
        // Remembered for the next pass, which uses it to clear the light once the frame has none.
        // This happens even for a slot without an instance record.
        if (l.slot < state.point_lit.size()) state.point_lit[l.slot] = static_cast<uint8_t>(l.light.found);
        if (l.slot >= records) continue;
        const std::span<uint8_t> record(state.instance_bytes.data() + l.slot * kMobyInstanceBytes, kMobyInstanceBytes);
        if (write_point_light(record, l.light)) state.dirty = true;
    }
    for (size_t i = 0; i < std::min(records, state.settings.size()); ++i) {
        if (i >= state.slots.size() || !state.slots[i].occupied) continue;
        uint8_t* word = state.instance_bytes.data() + i * kMobyInstanceBytes + 204;
        uint32_t now = 0;
        std::memcpy(&now, word, 4);
        // Equal words are skipped so that the dirty flag, and with it the upload, follows real
        // changes only.
        if (now == state.settings[i].instance_word) continue;
        std::memcpy(word, &state.settings[i].instance_word, 4);
        state.dirty = true;
    }
}

// The culled figure is the sum of the three causes in brackets and leaves out the occluded slots:
// counters starting 5, 1, 2, 3 print as occluded 5, culled 6.
std::string moby_lods_line(const MobyLodCounters& c) {
    return fmt::format(
        "moby LODs: occluded {}, culled {} (draw distance {}, near {}, frustum {}), high {} (+{} fading/translucent), "
        "low {} (+{} fading/translucent), metal pass {}",
        c[kOccluded], c[kDrawDistance] + c[kNear] + c[kFrustum], c[kDrawDistance], c[kNear], c[kFrustum], c[kHigh],
        c[kHighBlend], c[kLow], c[kLowBlend], c[kMetal]);
}

namespace {

std::optional<MobyLodCamera> first_camera(platform::World& world) {
    std::optional<MobyLodCamera> out;
    world.each<const platform::Camera, const platform::Camera3d, const platform::Transform>(
        [&](Entity e, const platform::Camera&, const platform::Camera3d&, const platform::Transform& t) {
            // Returning ends only this entity's visit, so the test is what keeps the first camera
            // from being replaced.
            if (out) return;
            const GameAxesCamera axes = game_axes_camera(t);
            MobyLodCamera c;
            c.position = axes.position;
            c.right = axes.right;
            c.up = axes.up;
            c.forward = axes.forward;
            // A camera without a game projection keeps the default tangents of MobyLodCamera.
            if (const platform::Projection* p = world.get<platform::Projection>(e))
                if (const GameProjection* g = p->as<GameProjection>()) {
                    c.tan_x = g->tan_x;
                    c.tan_y = g->tan_y;
                }
            out = c;
        });
    return out;
}

// Moves a set to the slot's translation without touching its visibility:
// an entity hidden by other code stays hidden when its moby moves.
void move_set(platform::World& world, const std::vector<Entity>& set, const std::array<float, 3>& at) {
    for (Entity e : set)
        if (platform::Transform* t = world.get_mut<platform::Transform>(e)) t->translation = {at[0], at[1], at[2]};
}

// Showing also sets the translation, because a set that was hidden while its moby moved still
// stands at the old place. Entities without a visibility component are passed over here; the
// caller handles them through a command.
void show(platform::World& world, const std::vector<Entity>& set, bool shown, const std::array<float, 3>& at) {
    for (Entity e : set) {
        if (platform::Visibility* v = world.get_mut<platform::Visibility>(e)) {
            *v = shown ? Visibility::Inherited : Visibility::Hidden;
            if (shown)
                if (platform::Transform* t = world.get_mut<platform::Transform>(e)) t->translation = {at[0], at[1], at[2]};
        }
    }
}

// A slot's set for a state it reaches for the first time, from its class's
// meshes, standing at the slot's world translation.
std::vector<Entity> spawn_moby_set(platform::World& world, MobyOcclusion& state, size_t i, const MobyLodState& now,
                                   const LevelData* level) {
    const MobySlot& slot = state.slots[i];
    const auto meshes = state.class_meshes.find(slot.class_index);
    // The caller stores an empty result as well, so a class without meshes for this level is not
    // tried again each frame.
    if (meshes == state.class_meshes.end()) return {};
    const auto& entries = now.level == 0 ? meshes->second.main.entries : meshes->second.low.entries;
    if (entries.empty()) return {};
    ensure_world_build_stores<MobyMaterial>(world);
    // The assets below take this resource by reference, so it has to exist first.
    if (!world.has_resource<MobyMetalMaterials>()) world.insert_resource(MobyMetalMaterials{});
    MobySpawnAssets assets{world.commands(),           world.res_mut<platform::Meshes>(),
                           world.res_mut<platform::Images>(), world.res_mut<MobyMaterials>(),
                           world.res_mut<MobyMetalMaterials>(),
                           level ? std::span<const formats::LevelTexture>(level->textures)
                                 : std::span<const formats::LevelTexture>()};
    MobySpawnCall call;
    call.blend = now.blend;
    call.use_twin = now.twin != 0;
    call.transform.translation = {slot.world_translation[0], slot.world_translation[1], slot.world_translation[2]};
    call.slot = static_cast<uint32_t>(i);
    call.prefix = fmt::format("moby {} class {} {} {}", i, slot.class_index, now.level == 0 ? "high" : "low",
                              moby_blend_name(now.blend));
    return moby_material_for(state.cache, assets, entries, call);
}

}  // namespace

std::optional<MobyLodCamera> moby_lod_camera(platform::World& world) { return first_camera(world); }

MobyLodScale moby_lod_scale_now(const platform::World& world) {
    const GraphicsSettings* g = world.resource<GraphicsSettings>();
    // The flag is read on its own and orders no other data, hence the relaxed load. Without a
    // settings resource the detail counts as Original.
    return {missile_view_active.load(std::memory_order_relaxed) != 0,
            draw_distance_factor(g ? g->detail : DetailLevel::Original)};
}

platform::System update_moby_lod() {
    return platform::make_system(
        gameplay::kUpdateMobyLod,
        [bytes = std::vector<uint8_t>{}, next = std::vector<MobyLodState>{},
         lights = std::vector<MobySlotLight>{}](platform::World& world) mutable {
            // The state is reached without marking it changed, as this runs every frame whether or
            // not anything differs.
            MobyOcclusion* state = world.resource_bypass_change<MobyOcclusion>();
            if (!state) return;
            for (Entity e : state->pending_hide)
                if (world.alive(e) && world.has<platform::Transform>(e))
                    if (platform::Visibility* v = world.get_mut<platform::Visibility>(e)) *v = Visibility::Hidden;
            // The list is handled once, ahead of the pass, so a set shown further down is not
            // hidden again by it.
            state->pending_hide.clear();
            MobyLodFrame frame;
            frame.camera = first_camera(world);
            const LevelData* level = world.resource<LevelData>();
            if (level) frame.sequences = &level->mobys.sequences;
            MobyAnim* anim = world.resource_bypass_change<MobyAnim>();
            if (anim) {
                frame.anim = anim->instances;
                frame.metal_suppress = anim->metal_suppress;
            }
            if (const PointLightFrame* pl = world.resource<PointLightFrame>()) frame.lights = pl->lights;
            OcclusionFrame* occlusion = world.resource_mut<OcclusionFrame>();
            if (occlusion) frame.mask = &occlusion->mask;
            frame.scale = moby_lod_scale_now(world);
            frame.glow = !env_counts_as("QZ_MOBY_GLOW", "0");
            const MobyLodCounters c = moby_lod_pass(*state, frame, bytes, next, &lights);
            apply_moby_slot_words(*state, lights);
            for (size_t i = 0; i < next.size() && i < state->lod_states.size(); ++i) {
                MobySlot& slot = state->slots[i];
                const MobyLodState before = state->lod_states[i];
                const MobyLodState now = next[i];
                // Sets are built the first time a level and blend pair is needed and then kept.
                // Twin and metal are not part of the key, so changing them builds nothing.
                if (now.level != 2 && !slot.mesh_sets.contains({now.level, now.blend}))
                    slot.mesh_sets[{now.level, now.blend}] = spawn_moby_set(world, *state, i, now, level);
                const bool moved = i < state->moved.size() && state->moved[i] != 0;
                // The flag is cleared for hidden slots too; they pick up the new position when
                // show() next runs.
                if (moved) state->moved[i] = 0;
                if (moved && now.level != 2)
                    if (auto it = slot.mesh_sets.find({now.level, now.blend}); it != slot.mesh_sets.end())
                        move_set(world, it->second, slot.world_translation);
                // While a slot stays hidden its stored state is left alone, even if the twin
                // differs; the comparison resumes when it appears.
                if ((before.level == 2 && now.level == 2) || before == now) continue;
                state->lod_states[i] = now;
                for (const auto& [key, set] : slot.mesh_sets) {
                    const bool wanted = now.level != 2 && key == MobySetKey{now.level, now.blend};
                    const bool was = before.level != 2 && key == MobySetKey{before.level, before.blend};
                    // If only the twin or the metal pass changed, the current set is both wanted
                    // and shown before, so its visibility is not rewritten.
                    if (wanted == was) continue;
                    show(world, set, wanted, slot.world_translation);
                    // An entity of the shown set that lacks visibility or a
                    // transform gets its visibility through a command.
                    if (wanted)
                        for (Entity e : set)
                            if (world.alive(e) && (!world.has<platform::Visibility>(e) || !world.has<platform::Transform>(e)))
                                world.commands().insert(e, Visibility::Inherited);
                }
                // A newly shown set needs this as well as a changed twin does, since the twin may
                // have changed while another set or none was shown.
                if (now.level != 2 && (before.level == 2 || before.level != now.level || before.blend != now.blend ||
                                       before.twin != now.twin))
                    set_caster_twin(world.commands(), slot.mesh_sets[{now.level, now.blend}], now.twin);
                const bool metal_now = now.level != 2 && now.metal_shown;
                const bool metal_before = before.level != 2 && before.metal_shown;
                if (metal_now != metal_before) show(world, slot.metal, metal_now, slot.world_translation);
                const bool shown_now = now.level != 2, shown_before = before.level != 2;
                const std::optional<uint64_t> link = i < state->anim_links.size() ? state->anim_links[i] : std::nullopt;
                if (shown_now != shown_before && link && anim && *link < anim->instances.size()) {
                    // Animation activity follows visibility, and anim is marked as changed only on
                    // these transitions.
                    anim->instances[*link].active = shown_now ? 1 : 0;
                    if (shown_now) anim->became_visible = true;
                    world.resource_mut<MobyAnim>();  // marks it changed
                }
            }
            // Without the buffers resource the old LOD bytes and the dirty flag are kept, so the
            // upload happens in a later frame.
            if (platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>()) {
                if (bytes != state->lod_bytes) {
                    state->lod_bytes = bytes;
                    write_storage_buffer_if_changed(*buffers, state->lod_buffer, state->lod_bytes);
                }
                if (state->dirty) {
                    state->dirty = false;
                    write_storage_buffer_if_changed(*buffers, state->instance_buffer, state->instance_bytes);
                }
            }
            // Three groups: occluded, culled and drawn. The metal counter is left out because its
            // slots are already among the drawn ones.
            if (occlusion) occlusion->mobys = {c[0], c[1] + c[2] + c[3], c[4] + c[5] + c[6] + c[7]};
            // The last printed counters live in the render state, so a new
            // level prints its first line whatever the last level printed.
            if (state->last_stats && *state->last_stats == c) return;
            const platform::Time* time = world.resource<platform::Time>();
            const float now = time ? std::chrono::duration<float>(time->elapsed).count() : 0.0f;
            // Prints at most once a second. last_stats changes only on printing, so a change that
            // comes too early is printed later if the counters still differ by then.
            if (frame.camera && now - state->last_print >= 1.0f) {
                state->last_print = now;
                state->last_stats = c;
                std::printf("%s\n", moby_lods_line(c).c_str());
            }
        });
}

}  // namespace qz::engine
