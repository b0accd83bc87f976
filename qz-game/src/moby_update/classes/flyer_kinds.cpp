// The destructible flyer (kind 3) and the flyer scene trigger (kind 45).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace flk_dpv = destructible_flyer_pvar;
namespace flk_spv = scene_trigger_pvar;

float flk_h(Ps2Float x) { return x.to_host(); }
Ps2Float flk_f(float x) { return Ps2Float::from_host(x); }

// A non-finite coordinate counts as the largest finite float of its sign.
float flk_finite(float v) {
    // Infinity minus infinity or a NaN in the distance maths would give NaN, which passes both
    // clamps in flyer_nearness_factor, so callers get finite input from here.
    if (std::isfinite(v)) return v;
    // A NaN fails every ordered comparison, so `v > 0.0f` would send both signs to the negative
    // limit; the sign bit is read instead.
    if (std::isnan(v)) return std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    return v > 0.0f ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
}

// Built from ctx.view_position, not ctx.hero.position, so both the flyer's distance and the
// trigger's cuboid test measure from the view point.
std::array<float, 3> flk_hero_point(const ServicesContext& ctx) {
    return {flk_finite(flk_h(ctx.view_position.x)), flk_finite(flk_h(ctx.view_position.y)),
            flk_finite(flk_h(ctx.view_position.z))};
}

// A level without shapes holds no cuboid.
const formats::LevelShape* flk_cuboid(const ServicesContext& ctx, int32_t index) {
    // Callers take nullptr as "no such cuboid", which covers a negative index as well as a missing
    // level record.
    if (index < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

std::array<Ps2Float, 3> flk_words(const std::array<float, 3>& v) { return {flk_f(v[0]), flk_f(v[1]), flk_f(v[2])}; }

// Packs a scene record: the word 1, then x, y and z as raw float bits. The fourth input component
// is dropped.
std::array<uint8_t, 16> flk_record(const std::array<Ps2Float, 4>& v) {
    std::array<uint8_t, 16> out{};
    const uint32_t words[4] = {1u, v[0].bits, v[1].bits, v[2].bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

int32_t flk_ri32(const MobyArray& t, uint64_t slot, uint64_t o) {
    // Private words are stored unsigned, so the bits are reinterpreted to keep the sign:
    // 0xffffffff reads as -1, the value that marks an unset cuboid.
    return std::bit_cast<int32_t>(pvar_read_u32(t, slot, o));
}

// The scene actors' big heads through the joint manipulators.
class FlyerBigHeadManip final : public SceneBigHead {
public:
    void manip(ServicesContext& ctx, std::span<const uint16_t> classes, uint32_t joint, float scale) override {
        scene_big_head_manip(ctx, classes, joint, Ps2Float::from_host(scale));
    }
};

constexpr std::array<uint16_t, 2> kFlyerSceneHeads{920, 447};

// State 1 of the trigger: waits for the view point to enter the trigger cuboid, then places the
// hero, requests the scene camera and moves on to state 2. An early return leaves the state at 1,
// so the tests run again on the next update.
void flk_trigger_fire(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    MobyRecord& m = t[slot];
    const auto pending = g.pending_respawn_ids.find(m.spawn_id);
    if (pending != g.pending_respawn_ids.end() && pending->second != 0) return;
    if (g.destroyed_ids.contains({wrapping_cast<int32_t>(g.current_level), m.spawn_id})) return;
    // A scene_state of 1 starts the scene without the cuboid test. Otherwise a missing level
    // record counts as being outside.
    if (m.scene_state != 1 &&
        (g.shared_level_record == nullptr ||
         !point_in_level_cuboid(ctx, flk_ri32(t, slot, flk_spv::kTriggerCuboid), flk_hero_point(ctx))))
        return;
    // The hero's present pose is the fallback, used when the placement index names no cuboid.
    std::array<Ps2Float, 3> place{ctx.hero.position.x, ctx.hero.position.y, ctx.hero.position.z};
    Ps2Vec angles = ctx.hero.rotation;
    if (const formats::LevelShape* p = flk_cuboid(ctx, flk_ri32(t, slot, flk_spv::kPlacementCuboid))) {
        place = flk_words(formats::shape_centre(*p));
        const std::array<float, 3> e = formats::shape_euler(*p);
        angles = {flk_f(e[0]), flk_f(e[1]), flk_f(e[2]), flk_f(0.0f)};
    }
    hero_snapshot_place(ctx, place, angles, 114, true);
    const formats::LevelShape* camera = flk_cuboid(ctx, flk_ri32(t, slot, flk_spv::kCameraCuboid));
    if (camera == nullptr) return;
    const std::array<Ps2Float, 3> cam_point = flk_words(formats::shape_centre(*camera));
    const std::array<Ps2Float, 3> cam_angles = flk_words(formats::shape_euler(*camera));
    // Mode 0 puts the camera at the cuboid; other modes start from the view point and the current
    // camera vector and pass kind 2 with the argument word. flk_trigger_running tests the same
    // word to pick the matching end request, so it must not change during the scene.
    if (flk_ri32(t, slot, flk_spv::kCameraMode) == 0) {
        scene_request_0(ctx, cam_point, cam_angles, 0, 0, 0);
    } else {
        const std::array<Ps2Float, 3> hero{ctx.view_position.x, ctx.view_position.y, ctx.view_position.z};
        scene_request_0(ctx, hero, ctx.hero.input.camera_vector, 2,
                        pvar_read_u32(t, slot, flk_spv::kCameraArgument), 0);
    }
    g.scene_flag = 1;
    t[slot].state = 2;
    t[slot].scene_state = 1;
    // Kept in the private block so that flk_trigger_running can resend the camera pose on later
    // updates without finding the cuboid again.
    pvar_write_vec4(t, slot, flk_spv::kCameraPoint, {cam_point[0], cam_point[1], cam_point[2], flk_f(0.0f)});
    pvar_write_vec4(t, slot, flk_spv::kCameraAngles, {cam_angles[0], cam_angles[1], cam_angles[2], flk_f(0.0f)});
}

// State 2 of the trigger: counts the length down while resending the stored camera pose, then ends
// the scene.
void flk_trigger_running(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t n = flk_ri32(t, slot, flk_spv::kLength);
    // The max keeps zero and negative lengths from running on. A length of 3 is stored as 2, then
    // 1, with the camera sent both times, and the third update ends the scene; 0 or -5 ends it at
    // once.
    const int32_t left = std::max(n, 1) - 1;
    if (n != 0 && left != 0) {
        pvar_write_u32(t, slot, flk_spv::kLength, std::bit_cast<uint32_t>(left));
        // If scene_state is no longer 1, control falls through to the ending even with frames
        // left.
        if (t[slot].scene_state == 1) {
            const Ps2Vec a = pvar_read_vec4(t, slot, flk_spv::kCameraPoint);
            const Ps2Vec b = pvar_read_vec4(t, slot, flk_spv::kCameraAngles);
            scene_request_1(ctx, flk_record({a.x, a.y, a.z, a.w}), flk_record({b.x, b.y, b.z, b.w}));
            return;
        }
    } else {
        pvar_write_u32(t, slot, flk_spv::kLength, 0);
    }
    scene_request_5(ctx, flk_ri32(t, slot, flk_spv::kCameraMode) != 0 ? 2 : 0);
    const uint8_t body = hero_body_override(ctx);
    const uint32_t value = body == 1 ? 67u : body == 2 ? 90u : body == 3 ? 83u : 0u;
    hero_snapshot_set_slot0(ctx, value, 1);
    ctx.game.scene_flag = 0;
    t[slot].state = 3;
    // Cleared so that state 3 rests until scene_state becomes 1 again.
    t[slot].scene_state = 0;
}

}  // namespace

// Consumes the pending hit, so one hit is judged once. The slot goes back to 255 even if the hit
// did not destroy the flyer or its index lies beyond the table.
bool flyer_destroying_hit(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.damage_slot == 255) return false;
    bool destroyed = false;
    const DamageTable& damage = ctx.game.damage_table;
    if (m.damage_slot < damage.records.size()) {
        const DamageRecord& r = at(damage.records, m.damage_slot);
        // The record must still name this moby as its target, carry the 0x800000 bit in its hit
        // kind and come from a source kind other than 2.
        if (r.target == slot && (wrapping_cast<uint32_t>(r.hit_kind) & 0x800000u) != 0 && r.source_kind != 2)
            destroyed = true;
    }
    m.damage_slot = 255;
    return destroyed;
}

// Equals (380 - distance) / 360, clamped to 0.5..1. Up to a distance of 20 the factor is 1, at 110
// it is 270 / 360 = 0.75, and from 200 on it stays 0.5.
float flyer_nearness_factor(float distance) {
    float f = distance * -0.0027777778f + 1.0555556f;
    if (f < 0.5f) f = 0.5f;
    if (f > 1.0f) f = 1.0f;
    return f;
}

// Fades linearly between heights 125 and 175: z = 150 gives 25 * 128 / 50 = 64, half of the full
// value 128.
uint8_t flyer_height_opacity(float z) {
    if (z >= 175.0f) return 0;
    if (z <= 125.0f) return 128;
    return saturating_cast<uint8_t>(((175.0f - z) * 128.0f) / 50.0f);
}

void destructible_flyer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < flk_dpv::kBlock) return;
    const bool destroyed = flyer_destroying_hit(ctx, slot);
    // The unscaled values are saved before the writes below replace scale and speed. Scaling the
    // live fields instead would compound, with a factor of 0.5 giving 0.5, then 0.25.
    if (t[slot].state == 0) {
        pvar_write_f32(t, slot, flk_dpv::kBaseScale, t[slot].scale);
        pvar_write_f32(t, slot, flk_dpv::kBaseSpeed, pvar_read_word(t, slot, flyer_pvar::kSpeed));
    }
    const std::array<float, 3> hero = flk_hero_point(ctx);
    const float dx = flk_h(t[slot].position.x) - hero[0], dy = flk_h(t[slot].position.y) - hero[1],
                dz = flk_h(t[slot].position.z) - hero[2];
    const float f = flyer_nearness_factor(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    t[slot].scale = flk_f(flk_h(pvar_read_word(t, slot, flk_dpv::kBaseScale)) * f);
    pvar_write_f32(t, slot, flyer_pvar::kSpeed, flk_f(flk_h(pvar_read_word(t, slot, flk_dpv::kBaseSpeed)) * f));
    // A destroyed flyer goes no further, so the story flag, explosion and wreck glow are not
    // raised twice.
    if (t[slot].state == kFlyerDestroyedState) return;
    if (!destroyed) {
        flyer_group_update(ctx, slot);
        MobyRecord& m = t[slot];
        m.flags |= 0x1000;
        pvar_write_u8(t, slot, flk_dpv::kAliveValue, 100);
        pvar_write_u8(t, slot, flk_dpv::kAliveByte, 1);
        // Read after flyer_group_update, so the opacity follows any height change made there.
        m.alpha = flyer_height_opacity(flk_h(m.position.z));
        return;
    }
    story_flag_raise(ctx, 0);
    t[slot].state = kFlyerDestroyedState;
    explode_at(ctx, kFlyerExplosion, slot, t[slot].position, 0);
    // The difference between the look-ahead point and the current point gives the wreck glow the
    // direction of flight.
    const Ps2Vec ahead = pvar_read_vec4(t, slot, flyer_pvar::kLookAhead);
    const Ps2Vec here = pvar_read_vec4(t, slot, flyer_pvar::kCurrent);
    spawn_wreck_glow(ctx, f, slot,
                     {flk_h(ahead.x) - flk_h(here.x), flk_h(ahead.y) - flk_h(here.y), flk_h(ahead.z) - flk_h(here.z),
                      flk_h(ahead.w) - flk_h(here.w)});
    // Entries 1 to 4 of the row list, at byte offsets 4 to 16; entry 0 is left alone. Rows that
    // are negative or past the table are skipped.
    for (uint64_t e = 1; e <= 4; ++e) {
        const int32_t row = flk_ri32(t, slot, flyer_pvar::kEffectRows + 4 * e);
        if (row >= 0 && static_cast<uint64_t>(row) < t.size()) despawn_moby(ctx, static_cast<uint64_t>(row));
    }
    // Comes last because the steps above still read this slot's position and private block.
    despawn_moby(ctx, slot);
}

SceneBigHead& scene_big_head_default() {
    // One shared instance is enough, since the class holds no data.
    static FlyerBigHeadManip big_head;
    return big_head;
}

void flyer_scene_trigger_update(ServicesContext& ctx, uint64_t slot) {
    flyer_scene_trigger_update(ctx, slot, scene_big_head_default());
}

void flyer_scene_trigger_update(ServicesContext& ctx, uint64_t slot, SceneBigHead& big_head) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < flk_spv::kBlock) return;
    // Runs before the state switch, so the heads are handled in all states, not just during the
    // scene.
    big_head.manip(ctx, kFlyerSceneHeads, 0, 2.1f);
    switch (t[slot].state) {
        case 0:
            if (flk_ri32(t, slot, flk_spv::kCameraCuboid) == -1) {
                despawn_moby(ctx, slot);
                return;
            }
            // Converted once, in state 0, so that the countdown in state 2 can take off one per
            // update. Doing this again in a later state would scale the length twice.
            pvar_write_u32(t, slot, flk_spv::kLength,
                           std::bit_cast<uint32_t>(
                               formats::ps2_scale_frames(ctx.game.frame_time_factor, flk_ri32(t, slot, flk_spv::kLength))));
            t[slot].state = 1;
            t[slot].activation_distance = 255;
            t[slot].spawn_mark = 255;
            return;
        case 1: flk_trigger_fire(ctx, slot); return;
        case 2: flk_trigger_running(ctx, slot); return;
        case 3:
            // Going back to state 1 with scene_state still 1 makes flk_trigger_fire skip its
            // cuboid test, so the scene can restart wherever the hero is.
            if (t[slot].scene_state == 1) t[slot].state = 1;
            return;
        default: return;
    }
}

}  // namespace qz::game
