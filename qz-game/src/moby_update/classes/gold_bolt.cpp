/*
 * Runs a gold bolt as a state machine that gold_bolt_pickup_update steps once per call. State 0
 * removes a bolt already collected or saves its home pose, state 1 animates it around that home
 * and watches for the hero, and state 2 plays the pick-up scene. Home, pulse record and countdown
 * pass between updates in the private block. Both the quick path and the end of the scene go
 * through gold_bolt_collect, which reads the index from that block and so runs before
 * despawn_moby. The scene raises ctx.game.scene_lock at its start and must lower it at its end.
 * Random draws share ctx.seed, so adding or reordering one changes those that follow.
 */
#include "qz-game/src/moby_update/classes/gold_bolt.hpp"

#include <cmath>
#include <cstring>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bolt.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kGoldPi = 3.1415927f;
constexpr uint32_t kGoldColourA = 0x4040ffffu, kGoldColourB = 0x1040ffffu;
constexpr float kSpinStepX = 0.03490659f, kSpinStepY = 0.011635529f, kSpinStepZ = 0.0058177644f,
                kBobStep = 0.026179941f;

float gb_h(Ps2Float v) { return v.to_host(); }
Ps2Float gb_f(float v) { return Ps2Float::from_host(v); }

int32_t gb_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
float gb_float(const MobyArray& t, uint64_t slot, uint64_t offset) { return gb_h(pvar_read_word(t, slot, offset)); }

// Lays out a scene_request_1 record: the word 1, then three floats as raw bits, 16 bytes in all.
std::array<uint8_t, 16> gb_record(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    const uint32_t words[4] = {1u, gb_f(a).bits, gb_f(b).bits, gb_f(c).bits};
    std::memcpy(r.data(), words, sizeof(words));
    return r;
}

// The hero in console form, as host floats.
std::array<float, 3> gb_hero_at(const ServicesContext& ctx) {
    const Ps2Vec h = console_form(ctx.hero.position);
    return {gb_h(h.x), gb_h(h.y), gb_h(h.z)};
}

void gb_scale_from_template(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const auto t = ctx.classes.class_spawn_template(m.class_id);
    // A class without a spawn template gets scale zero.
    m.scale = t ? t->scale : ps2::kZero;
}

// A kind-2 override of the current snapshot: its byte, a float and a zero word.
void gb_hold_override(ServicesContext& ctx, uint8_t value, float time) {
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    HeroOverride o;
    o.kind = 2;
    o.byte_arg = value;
    // The float travels as its bit pattern, not as a converted integer: 30.0 is stored as
    // 0x41f00000.
    o.word_arg = gb_f(time).bits;
    o.word2_arg = 0;
    hero_snapshot_add_override(s, o);
}

// State 0: decides whether the bolt exists at all, then saves what the later states need. Indices
// other than -1 and 0..3 have no collected flag to test and are armed as they are.
void gold_bolt_arm(ServicesContext& ctx, uint64_t slot) {
    const int32_t index = gb_i32(ctx.table, slot, gold_bolt_pvar::kIndex);
    if (index == -1) {
        despawn_moby(ctx, slot);
        return;
    }
    if (index >= 0 && index <= 3) {
        const uint64_t level = ctx.game.current_level;
        // The flag list grows only when a bolt is collected, so a level past its end has none
        // collected yet.
        if (level < ctx.game.gold_bolt_flags.size() &&
            at(at(ctx.game.gold_bolt_flags, level), static_cast<size_t>(index)) != 0) {
            despawn_moby(ctx, slot);
            return;
        }
    }
    MobyRecord& m = ctx.table[slot];
    // The home pose must be saved before the rotation is randomised below: gold_bolt_float bobs
    // around the home height, and gold_bolt_start_scene lays out the scene from the home heading.
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kHome, m.position.x);
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kHome + 4, m.position.y);
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kHome + 8, m.position.z);
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kHomeHeading, m.rotation.z);
    // The draws run in the order x, y, z, w. The first three are starting angles; w serves as the
    // phase of the bob, so bolts do not move in step.
    const Ps2Float rx = ps2_rand_angle(ctx.seed);
    const Ps2Float ry = ps2_rand_angle(ctx.seed);
    const Ps2Float rz = ps2_rand_angle(ctx.seed);
    const Ps2Float rw = ps2_rand_angle(ctx.seed);
    ctx.table[slot].rotation = {rx, ry, rz, rw};
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kSpinX, gb_f(kSpinStepX));
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kSpinZ, gb_f(kSpinStepZ));
    pvar_write_f32(ctx.table, slot, gold_bolt_pvar::kSpinY, gb_f(kSpinStepY));
    ctx.table[slot].state = 1;
    pulse4_init(ctx, slot, gold_bolt_pvar::kPulse, {gb_f(-1.0f), gb_f(-2.25f), gb_f(1.25f), gb_f(2.5f)},
                {gb_f(2.5f), gb_f(3.0f), gb_f(3.0f), gb_f(2.5f)});
}

// One generator step; true when its field is a multiple of `n`.
bool gb_one_in(ServicesContext& ctx, uint32_t n) { return rand_field15(rand_next(ctx.seed)) % n == 0; }

// Sets the pick-up scene out around the home pose. With home (10, 20, 5) and heading 0, the hero
// goes to (12.5, 20, 5) facing back at the home point, and the camera to (11.25, 24, 6) with
// heading -pi/2, looking side-on at the space between them.
void gold_bolt_start_scene(ServicesContext& ctx, uint64_t slot) {
    const float hx = gb_float(ctx.table, slot, gold_bolt_pvar::kHome), hy = gb_float(ctx.table, slot, gold_bolt_pvar::kHome + 4),
                hz = gb_float(ctx.table, slot, gold_bolt_pvar::kHome + 8), theta = gb_float(ctx.table, slot, gold_bolt_pvar::kHomeHeading);
    const float ct = host::cos_f32(theta), st = host::sin_f32(theta);
    const std::array<float, 3> spot{hx + 2.5f * ct, hy + 2.5f * st, hz + 0.0f};
    const float facing = gold_bolt_wrap(theta + kGoldPi);
    level_request_3(ctx, wrapping_cast<uint32_t>(creature_host::scaled_frames(ctx, 10)));
    if (hero_body_override(ctx) == 3) hero_snapshot_set_slot6(ctx);
    hero_snapshot_place(ctx, {gb_f(spot[0]), gb_f(spot[1]), gb_f(spot[2])},
                        Ps2Vec{ps2::kZero, ps2::kZero, gb_f(facing), ps2::kZero}, 114, false);
    push_moby_event(ctx, 0, 0, slot);
    const float side = theta + kGoldPi / 2.0f;
    const std::array<float, 3> cam{hx + 4.0f * host::cos_f32(side) + 1.25f * ct,
                                   hy + 4.0f * host::sin_f32(side) + 1.25f * st, hz + 1.0f};
    const float cam_heading = gold_bolt_wrap(theta - kGoldPi / 2.0f);
    scene_request_0(ctx, {gb_f(cam[0]), gb_f(cam[1]), gb_f(cam[2])}, {ps2::kZero, ps2::kZero, gb_f(cam_heading)}, 1,
                    0, 0);
    // The same pose again in record form, the form gold_bolt_camera sends on later updates.
    scene_request_1(ctx, gb_record(cam[0], cam[1], cam[2]), gb_record(0.0f, 0.0f, cam_heading));
    MobyRecord& m = ctx.table[slot];
    // The bolt moves to the hero's spot and facing, since its pick-up sequence is played from the
    // hero's pose. Taking w from the hero overwrites the bob phase, which is not needed after
    // state 1.
    m.position = {gb_f(spot[0]), gb_f(spot[1]), gb_f(spot[2]), m.position.w};
    m.rotation = {ps2::kZero, ps2::kZero, gb_f(facing), ctx.hero.rotation.w};
    // Skipped when sequence 1 is already the target, so it is not requested twice.
    if (m.anim.target_sequence != 1) moby_play_anim(ctx, slot, 1, 0, 0);
    gb_hold_override(ctx, 130, 0.0f);
    if (ctx.game.pickup_option != 0) ctx.table[slot].flags |= 0x8000;
    hero_snapshot_refresh(ctx).pickup_hold = 1;
    ctx.game.scene_lock = 1;
    ctx.table[slot].state = 2;
    // Set here but left untouched until the bolt is back on sequence 0, so these 60 scaled frames
    // follow the pick-up sequence instead of overlapping it.
    pvar_write_u32(ctx.table, slot, gold_bolt_pvar::kCountdown, wrapping_cast<uint32_t>(creature_host::scaled_frames(ctx, 60)));
}

// State 1: bobs, spins and glows, then tests whether the hero can collect the bolt.
void gold_bolt_float(ServicesContext& ctx, uint64_t slot) {
    gb_scale_from_template(ctx, slot);
    MobyRecord& m = ctx.table[slot];
    const float home_z = gb_float(ctx.table, slot, gold_bolt_pvar::kHome + 8);
    // The height swings 0.3 either side of one unit above home: a home z of 5 gives 5.7 to 6.3.
    // Working from home instead of the last position keeps the bolt from drifting.
    const float z = (host::sin_f32(gb_h(m.rotation.w)) * 0.3f + home_z) + 1.0f;
    m.position.z = gb_f(z);
    m.rotation.x = gb_f(gold_bolt_wrap(gb_h(m.rotation.x) + kSpinStepX));
    m.rotation.y = gb_f(gold_bolt_wrap(gb_h(m.rotation.y) + kSpinStepY));
    m.rotation.z = gb_f(gold_bolt_wrap(gb_h(m.rotation.z) + kSpinStepZ));
    m.rotation.w = gb_f(gold_bolt_wrap(gb_h(m.rotation.w) + kBobStep));
    // The bounds are held at 1024 times world units, so 10240 becomes 10.0.
    const std::array<float, 3> centre{gb_h(m.bounds.x) * 0.0009765625f, gb_h(m.bounds.y) * 0.0009765625f,
                                      gb_h(m.bounds.z) * 0.0009765625f};
    pulse_glow_emit(ctx, slot, gold_bolt_pvar::kPulse, centre, 1.0f, true, kGoldColourA, kGoldColourB);
    if (gb_one_in(ctx, 40)) gold_bolt_sparkle(ctx, centre);

    const std::array<float, 3> hero = gb_hero_at(ctx);
    const MobyRecord& b = ctx.table[slot];
    const float dx = gb_h(b.position.x) - hero[0], dy = gb_h(b.position.y) - hero[1];
    const float dz = gb_h(b.position.z) - hero[2];
    // Close means under 3 units across and under 2 in height, with the limits themselves outside.
    // The negated form also turns a NaN distance into "not close".
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 3.0f) || !(std::abs(dz) < 2.0f)) return;
    if (ctx.hero.health == 0) return;
    const uint8_t body = hero_body_override(ctx);
    // Body overrides other than 0 and 3 cannot collect the bolt; the test repeats next update, so
    // it can still be taken once the override ends.
    if (body != 0 && body != 3) return;
    if (static_cast<int16_t>(pvar_read_u16(ctx.table, slot, gold_bolt_pvar::kQuick)) != 0) {
        gold_bolt_collect(ctx.table, ctx.game, slot, wrapping_cast<uint32_t>(creature_host::scaled_frames(ctx, 180)));
        level_request_5(ctx);
        despawn_moby(ctx, slot);
        return;
    }
    gold_bolt_start_scene(ctx, slot);
}

// The scene camera at progress t: between the two camera cuboids when both
// exist, else orbiting the hero.
void gold_bolt_camera(ServicesContext& ctx, uint64_t slot, float t) {
    const int32_t a = gb_i32(ctx.table, slot, gold_bolt_pvar::kCameraA), b = gb_i32(ctx.table, slot, gold_bolt_pvar::kCameraB);
    const formats::SharedLevelShapes* shapes =
        ctx.game.shared_level_record ? &ctx.game.shared_level_record->shapes : nullptr;
    const formats::LevelShape* ca =
        shapes && a >= 0 ? formats::level_shape(*shapes, formats::ShapeKind::Cuboid, a) : nullptr;
    const formats::LevelShape* cb =
        shapes && b >= 0 ? formats::level_shape(*shapes, formats::ShapeKind::Cuboid, b) : nullptr;
    std::array<float, 3> position{}, angles{};
    // One cuboid alone is not enough and falls back to the orbit.
    if (ca != nullptr && cb != nullptr) {
        const auto pa = formats::shape_centre(*ca), pb = formats::shape_centre(*cb);
        const auto ea = formats::shape_euler(*ca), eb = formats::shape_euler(*cb);
        for (size_t k = 0; k < 3; ++k) {
            position[k] = pa[k] + t * (pb[k] - pa[k]);
            // Wrapping the difference turns the camera the short way round. From 3.0 to -3.0 the
            // raw difference -6.0 becomes about 0.283, so the angle passes through pi instead of
            // sweeping back through zero.
            angles[k] = gold_bolt_wrap(ea[k] + t * gold_bolt_wrap(eb[k] - ea[k]));
        }
    } else {
        const std::array<float, 3> hero = gb_hero_at(ctx);
        // Swings 40 degrees, from 20 on one side of the hero's heading at t = 0 to 20 on the other
        // at t = 1, at a radius of 5. Adding pi below turns the camera back towards the hero.
        const float c = gold_bolt_wrap(0.6981317f * t - 0.34906584f + gb_h(console_form(ctx.hero.rotation.z)));
        position = {hero[0] + 5.0f * host::cos_f32(c), hero[1] + 5.0f * host::sin_f32(c), hero[2] + 1.0f};
        angles = {0.0f, -0.17f * t, gold_bolt_wrap(c + 3.14159f)};
    }
    scene_request_1(ctx, gb_record(position[0], position[1], position[2]), gb_record(angles[0], angles[1], angles[2]));
}

std::array<float, 3> gb_joint0(const ServicesContext& ctx, uint64_t slot) {
    const HostVec4 p = moby_joint_world(ctx, slot, 0);
    return {p[0], p[1], p[2]};
}

// State 2: moves the camera, keeps the bolt on the hero while sequence 1 plays, then waits out the
// countdown and cleans up.
void gold_bolt_scene(ServicesContext& ctx, uint64_t slot) {
    const bool playing = ctx.table[slot].anim.current_sequence == 1;
    const float frame = playing ? moby_anim_frame(ctx, slot) : 0.0f;
    // Frame 85 gives t = 0.5. Off sequence 1, t is held at 1 so the camera rests at the end of its
    // path during the countdown.
    const float t = playing ? frame / 170.0f : 1.0f;
    gold_bolt_camera(ctx, slot, t);
    {
        MobyRecord& m = ctx.table[slot];
        // Copied again on each update so the bolt's sequence stays aligned with a hero who moves
        // or turns.
        m.position = ctx.hero.position;
        m.rotation = ctx.hero.rotation;
    }
    if (playing) {
        gb_scale_from_template(ctx, slot);
        const std::array<float, 3> p = gb_joint0(ctx, slot);
        // Equals (160 - frame) / 10 capped at 1: full strength up to frame 150, 0.5 at frame 155
        // and 0 at frame 160.
        const float strength = std::min(((160.0f - frame) / 160.0f) * 16.0f, 1.0f);
        pulse_glow_emit(ctx, slot, gold_bolt_pvar::kPulse, p, strength, true, kGoldColourA, kGoldColourB);
        // Two separate draws, so one update can emit no burst, one or both.
        if (gb_one_in(ctx, 40)) gold_bolt_sparkle(ctx, p);
        if (gb_one_in(ctx, 10)) gold_bolt_sparkle(ctx, p);
        // This bit sends the bolt from sequence 1 to sequence 0, which in turn lets the countdown
        // below begin. The target check avoids asking for sequence 0 twice.
        if ((ctx.table[slot].anim.advance_flags & 0x2) != 0) {
            if (ctx.table[slot].anim.target_sequence != 0) moby_play_anim(ctx, slot, 0, 0, 0);
            MobyRecord& m = ctx.table[slot];
            m.always_active = 0;
            m.flags |= 0x1;
            for (int k = 0; k < 4; ++k) gold_bolt_sparkle(ctx, gb_joint0(ctx, slot));
        }
    }
    // The press requests another hero override; the scene itself still runs until the countdown
    // ends.
    if ((ctx.hero.input.pad.pressed & 0x2) != 0)
        gb_hold_override(ctx, 0, static_cast<float>(creature_host::scaled_frames(ctx, 30)));
    if (ctx.table[slot].anim.current_sequence != 0) return;
    // Only 0 and 1 end the scene; any other value, a negative one included,
    // counts down first.
    const int32_t left = gb_i32(ctx.table, slot, gold_bolt_pvar::kCountdown);
    // A stored 60 is lowered on 59 updates, reaching 1, and the 60th ends the scene.
    if (left != 0 && left != 1) {
        pvar_write_u32(ctx.table, slot, gold_bolt_pvar::kCountdown, wrapping_cast<uint32_t>(strict_sub(left, 1)));
        return;
    }
    pvar_write_u32(ctx.table, slot, gold_bolt_pvar::kCountdown, 0);
    gold_bolt_collect(ctx.table, ctx.game, slot, wrapping_cast<uint32_t>(creature_host::scaled_frames(ctx, 180)));
    // Undoes the lock from gold_bolt_start_scene; leaving the state without this would keep it
    // set.
    ctx.game.scene_lock = 0;
    const Ps2Vec& h = ctx.hero.position;
    // Places the hero where it already stands, keeping the heading but dropping the other angles,
    // with 0 in place of the 114 used at the start.
    hero_snapshot_place(ctx, {h.x, h.y, h.z}, Ps2Vec{ps2::kZero, ps2::kZero, ctx.hero.rotation.z, ps2::kZero}, 0,
                        false);
    scene_request_5(ctx, 0);
    level_request_5(ctx);
    despawn_moby(ctx, slot);
}

}  // namespace

float gold_bolt_wrap(float a) {
    if (!(a < kGoldPi)) {
        a += -kGoldPi;
        a += -kGoldPi;
    } else if (a < -kGoldPi) {
        a += kGoldPi;
        a += kGoldPi;
    }
    return a;
}

void gold_bolt_collect(MobyArray& table, GameState& game, uint64_t slot, uint32_t text_frames) {
    // The serial goes up on each collection, so two in a row differ even though they share a text
    // id. The text is raised before the index test, so a negative index shows it too.
    game.timed_text.serial = strict_add(game.timed_text.serial, 1u);
    game.timed_text.text_id = kGoldBoltText;
    game.timed_text.frames = text_frames;
    const int32_t index = gb_i32(table, slot, gold_bolt_pvar::kIndex);
    if (index < 0) return;
    const uint64_t level = game.current_level;
    // Levels below the new size get four zero flags: with 5 rows and level 7, the list grows to 8.
    if (game.gold_bolt_flags.size() <= level) game.gold_bolt_flags.resize(level + 1, {0, 0, 0, 0});
    if (index <= 3) {
        uint8_t& flag = at(at(game.gold_bolt_flags, level), static_cast<size_t>(index));
        // The count goes up only on the change from 0 to 1, so collecting the same index again
        // leaves the total right.
        if (flag == 0) game.gold_bolt_count = strict_add(game.gold_bolt_count, 1);
        flag = 1;
    }
    game.change_log.push_back({ProgressKind::GoldBolt, 0, 0, level, static_cast<uint64_t>(index)});
}

void gold_bolt_sparkle(ServicesContext& ctx, const std::array<float, 3>& p) {
    const Ps2Vec at_p{gb_f(p[0]), gb_f(p[1]), gb_f(p[2]), ps2::kZero};
    Ps2Vec v{};
    ps2_rand_direction(ctx.seed, gb_f(1.0f / 60.0f), gb_f(1.0f / 30.0f), v);
    uint32_t r = rand_next(ctx.seed);
    spawn_particle_type60(ctx, gb_f(0.5f), at_p, v,
                          {0x50408080, 60, static_cast<int32_t>(rand_field15(r) % 255), 0});
    // Each pass adds a small random change to v and keeps it, so the three smaller particles drift
    // step by step away from the first one's direction.
    for (int k = 0; k < 3; ++k) {
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, ps2::kZero, gb_f(1.0f / 180.0f), d);
        v = {gb_f(gb_h(v.x) + gb_h(d.x)), gb_f(gb_h(v.y) + gb_h(d.y)), gb_f(gb_h(v.z) + gb_h(d.z)), v.w};
        r = rand_next(ctx.seed);
        spawn_particle_type60(ctx, gb_f(0.3f), at_p, v,
                              {0x40408080, 60, static_cast<int32_t>(rand_field15(r) % 255), 0});
    }
}

void gold_bolt_pickup_update(ServicesContext& ctx, uint64_t slot) {
    // Must come before the switch, since the states read and write offsets up to the countdown at
    // 108.
    pvar_extend(ctx.table, slot, gold_bolt_pvar::kBlock);
    switch (ctx.table[slot].state) {
        case 0: gold_bolt_arm(ctx, slot); break;
        case 1: gold_bolt_float(ctx, slot); break;
        case 2: gold_bolt_scene(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
