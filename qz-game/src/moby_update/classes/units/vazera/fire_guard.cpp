/*
 * Runs one tick of a flame-breathing guard as a state machine over its moby record and private
 * block. fire_guard_update takes the tick's hit first, which may rewrite health and state, then
 * picks the target, and then steps the state with both up to date. States 8 and 9 wake through 2,
 * 3 and 4 into 5, while 10 goes straight to 5. State 5 walks to the post, 7 stands there, 6
 * strolls, and 11, 12 and 13 wind up, burn and decide what follows. Several states wait on
 * moby_anim_flag1, so a state and the animation started with it belong together.
 */
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/fire_guard.hpp"

#include <algorithm>
#include <array>
#include <numbers>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/flame_jet.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace gch = creature_host;
using gch::Vec4;

// This is 1/60 and turns a speed per second into one per frame.
constexpr float kGuardSixtieth = 0.016666668f;
constexpr float kGuardStep = 0.10000001f;
// This is 1/144 a tick, so the fall speed takes about 96 ticks to grow from rest to its cap of
// 0.6666667 in guard_drop.
constexpr float kGuardFallStep = 0.0069444454f;
constexpr float kGuardFiveDegrees = 0.08726646f;
constexpr float kGuardTwoPi = 2.0f * std::numbers::pi_v<float>;

// The offsets are bytes into the private block. The highest one used, 544, holds four bytes and so
// ends exactly at the 548 that fire_guard_update demands before it calls any helper.
float guard_f(const MobyArray& t, uint64_t g, uint64_t at) { return gch::pvar_f32(t, g, at); }
void guard_set(MobyArray& t, uint64_t g, uint64_t at, float v) { gch::set_pvar_f32(t, g, at, v); }

void guard_anim(ServicesContext& ctx, uint64_t g, uint8_t s, int32_t blend) { anim_unless_current(ctx, g, s, blend); }


// Whether the target lies in reach of the post and within 4.0 of the
// guard's height.
bool guard_target_near(const MobyArray& t, uint64_t g, const Vec4& target, const Vec4& post) {
    // Reach is measured from the post and not from the guard, so strolling does not change which
    // targets are in reach. Only the height test depends on where the guard is.
    return creature_host::gap3(target, post) < guard_f(t, g, 384) &&
           gch::abs_by_compare(target[2] - gch::f(t[g].position.z)) < 4.0f;
}

// The callers differ in the limit alone: 0.02617994 (1.5 degrees) during the drop, 0.1 in the
// wind-up and after the flame.
void guard_turn_to_target(ServicesContext& ctx, uint64_t g, float limit) {
    const Vec4 target = fire_guard_target_position(ctx, g);
    const Vec4 p = gch::vec(ctx.table[g].position);
    moby_turn_damped(ctx, g, creature_angle_to(p[0], p[1], target[0], target[1]), 0.02f, 0.3f, limit, 532);
}

// The height under the guard: a segment from 0.5 above down to 0.01.
float guard_ground(ServicesContext& ctx, uint64_t g) {
    const Vec4 p = gch::vec(ctx.table[g].position);
    const CollisionResult hit = collision_segment_query(ctx, gch::point(p[0], p[1], p[2] + 0.5f, p[3]),
                                                        gch::point(p[0], p[1], 0.01f, p[3]), 2, 1, g);
    // With nothing under the guard the ground is height 0.0, so a drop has a level to end on.
    return hit.kind == kHitNone ? 0.0f : gch::f(hit.point.z);
}

// The result stops exactly on the goal and does not pass it: from 1.0 towards 0.7 by 0.2 it gives
// 0.8 and then 0.7. guard_drop relies on this for its exact comparison with the ground.
float guard_toward(float v, float goal, float step) {
    return v < goal ? std::min(v + step, goal) : std::max(v - step, goal);
}

// The hit of the tick; another guard's hit with a moby source is none.
DamageRecord guard_hit_record(ServicesContext& ctx, uint64_t g) {
    DamageRecord rec = creature_hit_record(ctx, g);
    // The row is checked against the table before its class is read. The record is replaced as a
    // whole, so neither strength nor direction of the ignored hit reaches creature_hit_react.
    if (rec.source_kind != 0 && rec.source_kind != kNoHitKind && rec.source < ctx.table.size() &&
        ctx.table[rec.source].class_id == kFireGuardClass)
        rec = DamageRecord{.source_kind = kNoHitKind};
    return rec;
}

// Takes the damage off the health and chooses one of three results: health at or below zero goes
// to state 17, damage of at least 1.0 to state 16, and anything less leaves the state alone. From
// the starting health of 3.0, hits of 1.0 leave 2.0, 1.0 and 0.0, so the third one is lethal. A
// sleeping guard is knocked about like one that is awake.
void guard_react(ServicesContext& ctx, uint64_t g, const HitReaction& r) {
    MobyArray& t = ctx.table;
    const float damage = gch::f(r.damage);
    const float health = guard_f(t, g, 32) - damage;
    guard_set(t, g, 32, health);
    pvar_write_u32(t, g, 144, 614);
    guard_set(t, g, 152, 0.6f);
    // This is the heading from the hero to the guard, so the jump leads away from the hero,
    // whatever dealt the hit.
    const float angle = creature_angle_to(gch::f(ctx.hero.position.x), gch::f(ctx.hero.position.y),
                                          gch::f(t[g].position.x), gch::f(t[g].position.y));
    if (health <= 0.0f) {
        // The values from 128 to 188 are in place before creature_jump_start gets the record at
        // 112, while 192 and 196 are written after it. The branch for state 16 keeps the same
        // order.
        pvar_write_u32(t, g, 148, 9);
        guard_set(t, g, 128, 0.0069444454f);
        guard_set(t, g, 132, 0.0055555557f);
        guard_set(t, g, 136, 0.16666667f);
        guard_set(t, g, 140, 0.20000002f);
        guard_set(t, g, 188, 0.033333335f);
        pvar_write_u8(t, g, 173, 0);
        creature_jump_start(ctx, g, 112, angle, 14, 1, 0);
        guard_set(t, g, 192, 6.5f);
        guard_set(t, g, 196, 13.0f);
        // Takes back the flag that guard_start set. A guard that is merely knocked about keeps it.
        t[g].flags = static_cast<uint16_t>(t[g].flags & ~moby_flag::kCollected);
        pvar_write_u8(t, g, 103, 250);
        // fire_guard_update does not call guard_react in state 17, so a later hit cannot start the
        // jump again.
        t[g].state = 17;
    } else if (damage >= 1.0f) {
        pvar_write_u8(t, g, 103, 120);
        guard_set(t, g, 128, 0.0069444454f);
        guard_set(t, g, 132, 0.0055555557f);
        guard_set(t, g, 160, 0.5f);
        guard_set(t, g, 140, kGuardStep);
        pvar_write_u32(t, g, 148, 25);
        guard_set(t, g, 136, kGuardStep);
        guard_set(t, g, 188, 0.033333335f);
        pvar_write_u8(t, g, 173, 0);
        creature_jump_start(ctx, g, 112, angle, 11, 1, 0);
        guard_set(t, g, 192, 6.5f);
        guard_set(t, g, 196, 11.0f);
        t[g].state = 16;
    } else {
        // Byte 103 belongs to the flash record at 96 and has to be set before creature_flash_start
        // below: 250 for a lethal hit, 120 for a knock, 100 here.
        pvar_write_u8(t, g, 103, 100);
    }
    creature_flash_start(ctx, g, 96);
}

// A target is held through state 12 alone; in the other states guard_pick_target searches again on
// each tick. Pvar 544 stores the row plus 1, so 0 means none, and a row past the table is not kept
// either.
bool guard_keeps_target(const MobyArray& t, uint64_t g) {
    if (t[g].state != 12) return false;
    const uint32_t n = pvar_read_u32(t, g, 544);
    if (n == 0 || n - 1 >= t.size()) return false;
    const MobyRecord& m = t[n - 1];
    return m.state < 128 && (m.class_id == 0 || m.class_id == 270 || m.class_id == 203);
}

void guard_pick_target(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    if (!guard_keeps_target(t, g)) {
        TargetPick pick;
        creature_find_target(pick, ctx, g, 14.0f, {}, 0, 0);
        pvar_write_u32(t, g, 544, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    }
    // When the search finds nothing the hero becomes the target, so 544 stays 0 only if there is
    // no hero row.
    if (pvar_read_u32(t, g, 544) == 0)
        pvar_write_u32(t, g, 544, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
}

void guard_start(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    t[g].flags |= moby_flag::kCollected;
    // The draw is made whichever way it falls, so each guard that starts moves ctx.seed on by the
    // same amount here.
    if ((rand_next(ctx.seed) & 1u) != 0) t[g].flags |= moby_flag::kMirrorMiddleRow;
    pvar_write_u8(t, g, 88, 15);
    guard_set(t, g, 48, 1.0f);
    pvar_write_u8(t, g, 92, 1);
    pvar_write_u8(t, g, 90, 8);
    pvar_write_u8(t, g, 41, 0);
    // The light and colour are copied from the hero's row once, at the start. Without a hero the
    // guard keeps its own.
    if (ctx.hero_found) {
        t[g].render_word = t[ctx.hero_slot].render_word;
        t[g].colour = t[ctx.hero_slot].colour;
    }
    // The values from here on fill the walker record that guard_walk hands to creature_goto_point,
    // so they must be set before a walking state runs.
    pvar_write_u32(t, g, 208, 640);
    guard_set(t, g, 212, 1.0f);
    guard_set(t, g, 216, 2.0f);
    guard_set(t, g, 220, 2.0f);
    for (uint64_t at : {224, 228, 232}) guard_set(t, g, at, 0.0f);
    guard_set(t, g, 236, 0.3f);
    guard_set(t, g, 240, 0.3f);
    guard_set(t, g, 244, 0.06666667f);
    guard_set(t, g, 248, 1.57f);
    guard_set(t, g, 252, 0.1f);
    pvar_write_u8(t, g, 40, 2);
    guard_set(t, g, 268, 0.03f);
    guard_set(t, g, 272, 0.3f);
    guard_set(t, g, 276, 0.25f);
    guard_set(t, g, 32, 3.0f);
    // The four words cover 64 to 79 and so clear the fall speed at 72 too, which makes the drop
    // start from rest.
    gch::set_pvar_vec(t, g, 64, {0, 0, 0, 0});
    flame_jet_reset(ctx, g, 496);
    struct Start {
        uint8_t sequence, state;
    };
    // Modes 1, 2 and 3 start asleep in states 10, 8 and 9. Any other value starts awake in state
    // 7.
    const int32_t mode = gch::pvar_i32(t, g, 404);
    const Start s = mode == 1 ? Start{0, 10} : mode == 2 ? Start{2, 8} : mode == 3 ? Start{15, 9} : Start{0, 7};
    moby_play_anim_if_new(ctx, g, s.sequence, 0, 0);
    t[g].state = s.state;
}

void guard_smoke(ServicesContext& ctx, uint64_t g) {
    // The speed, angle and life are drawn before ctx.particles is tested, so the random sequence
    // moves on even when there is nowhere to put a puff.
    const Ps2Float r = ps2_rand_float(ctx.seed, gch::w(0.0f), gch::w(1.5f));
    const float a = gch::f(ps2_rand_angle(ctx.seed));
    // The drawn speed is per second: the top value of 1.5 becomes 0.025 a frame.
    const float s = gch::f(r) * kGuardSixtieth;
    const Ps2Vec velocity = gch::point(host::cos_f32(a) * s, host::sin_f32(a) * s, 0.0f, 0.0f);
    const Ps2Vec origin = gch::words(moby_joint_world(ctx, g, 0));
    const int32_t life = ps2_rand_range(ctx.seed, gch::scaled_frames(ctx, 60), gch::scaled_frames(ctx, 120));
    particle_type_count(ctx.game, 21);
    if (ctx.particles == nullptr) return;
    if (!particle_type21_spawn_seeded(*ctx.particles, ctx.seed, gch::w(40000.0f), origin, velocity, 0x40808080u,
                                      0x40808080u, life, 1))
        particle_spawn_failed(ctx.game);
}

// Without a wake cuboid the hero's distance from the post decides. With one, the distance is not
// looked at, and it is the hero's look_point that must lie inside, not his position.
bool guard_wakes(const ServicesContext& ctx, uint64_t g) {
    const MobyArray& t = ctx.table;
    const int32_t cuboid = gch::pvar_i32(t, g, 396);
    if (cuboid < 0) return creature_host::gap3(gch::vec(ctx.hero.position), fire_guard_post(ctx, g)) < guard_f(t, g, 388);
    const Vec4 p = gch::vec(ctx.hero.look_point);
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, {p[0], p[1], p[2]}, cuboid);
}

void guard_sleep(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    const uint8_t st = t[g].state;
    // Smoke comes on one frame in four, and a guard in state 10 makes none.
    if (st != 10 && (ctx.frame & 3u) == 0 && t[g].always_active != 0) guard_smoke(ctx, g);
    if (!guard_wakes(ctx, g)) return;
    // State 10 has no drop to make, so it goes straight to walking. States 8 and 9 share the way
    // through state 2 and differ in the sequence they wake with.
    if (st == 10) {
        t[g].state = 5;
        moby_play_anim_if_new(ctx, g, 6, 0, gch::scaled_frames(ctx, 6));
        return;
    }
    guard_anim(ctx, g, st == 8 ? 4 : 16, 10);
    t[g].state = 2;
}

// Moves towards the post in plan and falls in the same tick. Landing alone ends the state, so a
// guard that touches down short of the post walks the rest in state 5.
void guard_drop(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    guard_turn_to_target(ctx, g, 0.02617994f);
    const Vec4 post = fire_guard_post(ctx, g);
    Vec4 p = gch::vec(t[g].position);
    const float dx = post[0] - p[0], dy = post[1] - p[1];
    const float d = host::sqrt_f32(dx * dx + dy * dy);
    // The last stretch is a snap, which also keeps a zero distance out of the division below. From
    // 0.25 away the guard goes to 0.15, then 0.05, then onto the post.
    if (d <= kGuardStep) {
        p[0] = post[0];
        p[1] = post[1];
    } else {
        p[0] += dx / d * kGuardStep;
        p[1] += dy / d * kGuardStep;
    }
    p[3] = 1.0f;
    // The new place is stored before guard_ground runs, because that reads the position from the
    // row and has to probe under the new x and y.
    t[g].position = gch::words(p);
    const float ground = guard_ground(ctx, g);
    const float fall = guard_toward(guard_f(t, g, 72), 0.6666667f, kGuardFallStep);
    guard_set(t, g, 72, fall);
    const float z = guard_toward(p[2], ground, fall);
    t[g].position.z = gch::w(z);
    if (z != ground) return;
    t[g].state = 4;
    if (t[g].anim.current_sequence != 5) moby_play_anim(ctx, g, 5, 4, gch::scaled_frames(ctx, 10));
}

uint32_t guard_walk(ServicesContext& ctx, uint64_t g, const Vec4& goal) {
    std::array<float, 4> made{};
    const uint32_t r = creature_goto_point(ctx, g, 208, goal, made);
    // This writes over the fall speed at 72 as well. Nothing is lost, since a guard that has
    // walked does not come back to state 3.
    gch::set_pvar_vec(ctx.table, g, 64, made);
    return r;
}

void guard_stand(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    const Vec4 target = fire_guard_target_position(ctx, g);
    const Vec4 post = fire_guard_post(ctx, g);
    if (!guard_target_near(t, g, target, post)) {
        // A stroll waits for the animation flag, while a target in reach is acted on at once.
        if (moby_anim_flag1(t, g) == 0) return;
        const float a = gch::f(ps2_rand_angle(ctx.seed));
        const float r1 = gch::f(ps2_rand_float(ctx.seed, gch::w(1.0f), gch::w(2.0f)));
        const float r2 = gch::f(ps2_rand_float(ctx.seed, gch::w(1.0f), gch::w(2.0f)));
        // The two axes have separate radii from 1.0 to 2.0, so the points do not lie on a circle
        // around the post.
        gch::set_pvar_vec(t, g, 480,
                          {post[0] + host::cos_f32(a) * r1, post[1] + host::sin_f32(a) * r2, post[2],
                           guard_f(t, g, 492) + 1.0f});
        t[g].state = 6;
        guard_anim(ctx, g, 6, 10);
        return;
    }
    const Vec4 p = gch::vec(t[g].position);
    // The guard must be within 1.0 of the post before it turns to attack. Otherwise it walks back
    // in state 5, which returns here on arrival.
    if (!(creature_host::gap3(p, post) < 1.0f)) {
        t[g].state = 5;
        guard_anim(ctx, g, 6, 10);
        return;
    }
    const float angle = creature_angle_to(p[0], p[1], target[0], target[1]);
    moby_turn_damped(ctx, g, angle, 0.02f, 0.3f, 0.1f, 532);
    float d = gch::abs_by_compare(gch::f(t[g].rotation.z) - angle);
    // Folds the difference the short way round. Headings of 3.10 and -3.10 differ by 6.20, which
    // becomes about 0.083 and passes the five-degree test below.
    if (d >= std::numbers::pi_v<float>) d = kGuardTwoPi - d;
    if (d < kGuardFiveDegrees) {
        t[g].state = 11;
        guard_anim(ctx, g, 8, 6);
    }
}

// The flame points from the guard's position through joint 0 in plan and dips by 0.1. It does not
// follow the target, so a target that moves aside can leave it.
void guard_breathe(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    t[g].anim.speed = gch::w(0.5f);
    const Vec4 nozzle = moby_joint_world(ctx, g, 0);
    const float a = creature_angle_to(gch::f(t[g].position.x), gch::f(t[g].position.y), nozzle[0], nozzle[1]);
    const float c = host::cos_f32(a), s = host::sin_f32(a);
    flame_jet_emit(ctx, g, 496, gch::w(4.0f), gch::words(nozzle), gch::point(c, s, -0.1f, 0.0f));
    HitTemplate hit;
    // Kind 1 with the guard's own row as source is what guard_hit_record looks for, so the flame
    // does no harm to another guard.
    hit.source_kind = 1;
    hit.source = g;
    hit.direction = {gch::w(c), gch::w(s), formats::ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
    hit.hit_kind = 0x10001;
    hit.strength = formats::ps2::kOne;
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(t[g].class_id);
    hit.byte_a = 5;
    hit.byte_b = 1;
    flame_jet_track(ctx, g, 496, hit);
    if (moby_anim_flag1(t, g) == 0) return;
    t[g].anim.speed = formats::ps2::kOne;
    t[g].state = 13;
    const uint32_t r15 = rand_field15(rand_next(ctx.seed));
    // The draw is reduced modulo 255 before its parity is taken, so an even draw can still choose
    // sequence 10: 256 leaves 1.
    guard_anim(ctx, g, r15 % 255u % 2u == 1u ? 10 : 8, 6);
}

void guard_recover(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    guard_turn_to_target(ctx, g, 0.1f);
    if (moby_anim_flag1(t, g) == 0) return;
    const Vec4 target = fire_guard_target_position(ctx, g);
    const Vec4 p = gch::vec(t[g].position);
    const float dx = target[0] - p[0], dy = target[1] - p[1];
    // Giving up is judged from the guard in plan, with 1.0 added to the reach. With a reach of
    // 6.0, a target 6.5 away at the same height is burned again, straight from state 12 without a
    // new wind-up.
    const bool away = !(host::sqrt_f32(dx * dx + dy * dy) < guard_f(t, g, 384) + 1.0f) ||
                      !(gch::abs_by_compare(target[2] - p[2]) < 3.0f);
    t[g].state = away ? 7 : 12;
    guard_anim(ctx, g, away ? 0 : 9, 6);
}

// False when the guard was removed.
bool guard_state_step(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    switch (t[g].state) {
        case 0: guard_start(ctx, g); break;
        case 2:
            if (moby_anim_flag1(t, g) != 0) {
                t[g].state = 3;
                guard_anim(ctx, g, 4, 0);
            }
            break;
        case 3: guard_drop(ctx, g); break;
        case 4:
            if (moby_anim_flag1(t, g) != 0) {
                t[g].state = 5;
                guard_anim(ctx, g, 6, 6);
            }
            break;
        case 5: {
            const Vec4 post = fire_guard_post(ctx, g);
            if ((guard_walk(ctx, g, {post[0], post[1], post[2], 1.0f}) & walk_bits::kArrived) != 0) {
                t[g].state = 7;
                guard_anim(ctx, g, 0, 30);
            }
            break;
        }
        case 6: {
            const uint32_t r = guard_walk(ctx, g, gch::pvar_vec(t, g, 480));
            // A stroll also ends when the way is blocked, since its point is random. The walk to
            // the post in state 5 ends on arrival alone.
            if ((r & (walk_bits::kBlocked | walk_bits::kArrived)) != 0) {
                t[g].state = 7;
                guard_anim(ctx, g, 0, 10);
            } else if (guard_target_near(t, g, fire_guard_target_position(ctx, g), fire_guard_post(ctx, g))) {
                t[g].state = 5;
                guard_anim(ctx, g, 6, 10);
            }
            break;
        }
        case 7: guard_stand(ctx, g); break;
        case 8:
        case 9:
        case 10: guard_sleep(ctx, g); break;
        case 11:
            // The wind-up plays at double speed and must go back to 1.0 on leaving. State 12 then
            // sets its own 0.5.
            t[g].anim.speed = gch::w(2.0f);
            guard_turn_to_target(ctx, g, 0.1f);
            if (moby_anim_flag1(t, g) != 0) {
                t[g].anim.speed = formats::ps2::kOne;
                t[g].state = 12;
                guard_anim(ctx, g, 9, 6);
            }
            break;
        case 12: guard_breathe(ctx, g); break;
        case 13: guard_recover(ctx, g); break;
        case 16:
            if ((creature_jump_step(ctx, g, 112) & jump_bits::kAnimEnded) != 0) {
                t[g].state = 7;
                guard_anim(ctx, g, 0, 6);
            }
            break;
        case 17: {
            // The flight ends on the end of its animation or on the jump's contact bit, whichever
            // comes first.
            if ((creature_jump_step(ctx, g, 112) & (jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) == 0) break;
            moby_on_destroyed(ctx, g, 0, -1);
            const Vec4 p = gch::vec(t[g].position);
            explode_at(ctx, explosion_records::kCommon, g, gch::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
            for (const uint16_t c : {uint16_t{1751}, uint16_t{1752}, uint16_t{1753}, uint16_t{1769}, uint16_t{1922}})
                spawn_moby_at_spread(ctx, g, c, t[g].position, t[g].rotation, 0, 0);
            // The removal comes after the explosion and the debris, which still read the guard's
            // row. The false result keeps fire_guard_update from touching the row afterwards.
            despawn_moby(ctx, g);
            return false;
        }
        default: break;
    }
    return true;
}

}  // namespace

Vec4 fire_guard_post(const ServicesContext& ctx, uint64_t moby) {
    const int32_t n = gch::pvar_i32(ctx.table, moby, 392);
    const formats::LevelShape* s =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (s == nullptr) return {0, 0, 0, 0};
    const std::array<float, 3> c = formats::shape_centre(*s);
    return {c[0], c[1], c[2], 1.0f};
}

Vec4 fire_guard_target_position(const ServicesContext& ctx, uint64_t moby) {
    const uint32_t n = pvar_read_u32(ctx.table, moby, 544);
    if (n == 0 || n - 1 >= ctx.table.size()) return {0, 0, 0, 0};
    return gch::vec(ctx.table[n - 1].position);
}

void fire_guard_update(ServicesContext& ctx, uint64_t g) {
    MobyArray& t = ctx.table;
    if (t[g].pvars.size() < kFireGuardBlock) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, g, 1, g, 416);
    if (t[g].always_active != 0 && creature_distance_to_view(ctx, g) < 30.0f) {
        moby_ground_band(ctx, g);
        t[g].shadow_byte = 24;
    }
    HitReaction r;
    creature_hit_react(r, ctx, g, guard_hit_record(ctx, g), 32, 0, 4);
    if (r.response != 1 && t[g].state != 17) guard_react(ctx, g, r);
    // The slot is emptied after the hit has been read, so one hit counts for one tick.
    t[g].damage_slot = 255;
    // This has to follow the reaction, because guard_keeps_target looks at the state: a guard just
    // knocked out of state 12 no longer holds its target.
    guard_pick_target(ctx, g);
    creature_flash_tick(ctx, g, 96);
    if (!guard_state_step(ctx, g)) return;
    // The ground band is worked out again because the state step may have moved the guard.
    moby_ground_band(ctx, g);
}

}  // namespace qz::game
