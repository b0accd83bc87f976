/*
 * Runs one enemy as a state machine, one state handler a tick. It sleeps in state 2 after set-up,
 * wakes into 3 (coming in by path, cuboid or drop) and stands in 1; from there it throws volleys
 * (6, 7) or runs to another path point (9, 10, 11). Before the handler, the update picks a path
 * point and a target and applies the tick's hit, which can force state 12 (knocked back) or 14
 * (launched, then blown up). The ground step comes last, because it stores the animation frame
 * that the next tick's throw compares against and may remove the enemy. What lasts between ticks
 * lives in the moby and its private variable block, so the handlers share speeds, timers and the
 * path point through it.
 */
#include "qz-game/src/moby_update/classes/path_enemy.hpp"

#include <algorithm>
#include <bit>
#include <numbers>
#include <span>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace pef = path_enemy_field;
namespace ph = creature_host;
using ph::Vec4;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kTopSpeed = 0.12916668f;
constexpr float kLeanTilt = 0.5235988f;  // 30 degrees at the top speed
constexpr float kFiveDegrees = 0.08726646f;
constexpr uint32_t kHitMask = 0x210000u;
constexpr uint32_t kStandingStates = 0x8e2u;  // states 1, 5, 6, 7 and 11

// The blast of a blown-up enemy: no blast hit, class sound 4.
constexpr ExplosionRecord kPathEnemyExplosion{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, 4, 1};

// The trail draws an index into this table and another into the next one independently, both
// modulo 6, so a change of length must be matched there.
constexpr std::array<uint32_t, 6> kTrailColourA{0x4f008fffu, 0x4f008fffu, 0x4f007fffu,
                                                0x4f006fffu, 0x2fffffffu, 0x2fffffffu};
constexpr std::array<uint32_t, 6> kTrailColourB{0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu,
                                                0x2f00004fu, 0x2f000000u, 0x3f000000u};

float gf(const MobyArray& t, uint64_t m, uint64_t at) { return ph::pvar_f32(t, m, at); }
void sf(MobyArray& t, uint64_t m, uint64_t at, float v) { ph::set_pvar_f32(t, m, at, v); }
int32_t gi(const MobyArray& t, uint64_t m, uint64_t at) { return ph::pvar_i32(t, m, at); }
void si(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
uint16_t gu16(const MobyArray& t, uint64_t m, uint64_t at) { return pvar_read_u16(t, m, at); }
// Signed on purpose: the path step bytes are read through this, and a stored 255 has to mean one
// point backwards.
int8_t gi8(const MobyArray& t, uint64_t m, uint64_t at) { return static_cast<int8_t>(ph::pvar_u8(t, m, at)); }

int32_t frames(const ServicesContext& ctx, int32_t n) { return ph::scaled_frames(ctx, n); }

float angle_to(const Vec4& from, const Vec4& to) { return creature_angle_to(from[0], from[1], to[0], to[1]); }
// |a - b| folded into 0..pi.
float folded(float a, float b) {
    // Both angles must already lie in -pi..pi, since one fold is done. For 3.0 and -3.0 the
    // difference 6.0 exceeds pi and becomes 2 pi - 6.0, about 0.283.
    float d = ph::abs_by_compare(a - b);
    if (d > kPi) d = kTwoPi - d;
    return d;
}
// Into -pi..pi by adding or subtracting 2 pi twice (NaN as pi or more).
float wrap2(float x) {
    // Two passes bring back a value up to two whole turns outside the range; anything further out
    // stays outside.
    for (int k = 0; k < 2; ++k) {
        if (!(x < kPi)) x -= kTwoPi;
        else if (x < -kPi) x += kTwoPi;
    }
    return x;
}

Vec4 pos(const MobyArray& t, uint64_t m) { return ph::vec(t[m].position); }
float heading(const MobyArray& t, uint64_t m) { return ph::f(t[m].rotation.z); }

// Ids are one-based so that 0 can mean no list. With three lists, id 3 gives index 2 and id 4
// gives null.
const PathPoints* list_of(const GameState& g, uint32_t id) {
    if (id == 0 || id - 1 >= g.path_table.size()) return nullptr;
    return &g.path_table[id - 1];
}
const PathPoints* main_list(const ServicesContext& ctx, uint64_t m) {
    return list_of(ctx.game, pvar_read_u32(ctx.table, m, pef::kPathId));
}
// A negative index is taken as 0, while an index past the end, or any index into an empty list,
// gives the origin rather than an error. Callers that need a real point must check the range
// first.
Vec4 point_of(const PathPoints& l, int64_t i) {
    if (i < 0) i = 0;
    if (static_cast<uint64_t>(i) >= l.size()) return {0, 0, 0, 0};
    return ph::vec(l[static_cast<uint64_t>(i)]);
}
// The fourth lane is compared with exactly 1.0, and the index is not checked, so it must be below
// the list's size.
bool marked(const PathPoints& l, uint64_t i) { return l[i].w == ps2::kOne; }
int32_t path_count(const PathPoints& l) { return narrow<int32_t>(static_cast<int64_t>(l.size())); }

// The turning speed is kept in the block at kTurnSpeed, which running also uses with its own
// rates, so a turn carries its momentum from one state into the next.
void turn_to(ServicesContext& ctx, uint64_t m, float angle, float rate) {
    moby_turn_damped(ctx, m, angle, rate, 0.3f, 0.1f, pef::kTurnSpeed);
}

// Sequence s from `start` with a blend of n scaled frames unless s is the
// sequence started last.
void play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t start, int32_t n) {
    // Handlers ask for the same sequence tick after tick; without this test the animation would
    // restart each time and never get past its start.
    if (ctx.table[m].anim.target_sequence == s) return;
    moby_play_anim(ctx, m, s, start, frames(ctx, n));
}

// Either a pending request or a running timer counts. The update samples this before the hit and
// the request are handled, so a fresh alert changes its behaviour from the next tick on.
bool alert_of(const MobyArray& t, uint64_t m) {
    return gi(t, m, pef::kAlertRequest) != 0 || gu16(t, m, pef::kAlertTimer) != 0;
}
float range_of(const MobyArray& t, uint64_t m, bool alert) {
    const float r = gf(t, m, pef::kRange);
    return alert ? r * 2.0f : r;
}

Vec4 find_target(ServicesContext& ctx, uint64_t m, bool alert) {
    TargetPick pick;
    creature_find_target(pick, ctx, m, range_of(ctx.table, m, alert), {}, 0, 0);
    return ph::vec(pick.position);
}

bool in_level_box(const Vec4& p) {
    // The first comparison is negated so that a NaN coordinate counts as outside. The limits 2 and
    // 1021 themselves are inside.
    for (size_t i = 0; i < 3; ++i)
        if (!(p[i] >= 2.0f) || p[i] > 1021.0f) return false;
    return true;
}

// ---- Camera -------------------------------------------------------------------------

void camera_wake(ServicesContext& ctx, uint64_t m) {
    // With no camera cuboid the hold stays at the -1 from set-up, which neither counts down nor
    // triggers a release.
    const int32_t cuboid = gi(ctx.table, m, pef::kCameraCuboid);
    if (cuboid == -1) return;
    const int32_t hold = frames(ctx, 360);
    const formats::LevelShape* s =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (s != nullptr) {
        SceneCommand c;
        c.kind = 0;
        c.value = 31;
        c.word = static_cast<uint32_t>(cuboid);
        const std::array<float, 3> centre = formats::shape_centre(*s);
        for (size_t i = 0; i < 3; ++i) {
            c.point[i] = ph::w(centre[i]);
            c.second[i] = ph::w(formats::shape_float(*s, 112 + 4 * i));
        }
        const uint32_t h = static_cast<uint32_t>(hold);
        // The hold goes into tail bytes 0 to 3 and the row into bytes 8 to 15, lowest byte first.
        // A hold of 360 (0x168) becomes 0x68, 0x01, 0, 0.
        for (size_t i = 0; i < 4; ++i) c.tail[i] = static_cast<uint8_t>(h >> (8 * i));
        for (size_t i = 0; i < 8; ++i) c.tail[8 + i] = static_cast<uint8_t>(m >> (8 * i));
        ctx.game.scene_queue.push_back(c);
    }
    // Set even when the shape was not found and no command was queued; the timer started below is
    // what later lets the release clear it.
    ctx.game.camera_hold = 1;
    si(ctx.table, m, pef::kCameraHold, hold);
}

// Acts when the hold has counted down to exactly 0, and it is called from the standing state, so
// an enemy still on its way in keeps the camera past the end of the hold.
void camera_release(ServicesContext& ctx, uint64_t m) {
    if (gi(ctx.table, m, pef::kCameraHold) != 0 || gi(ctx.table, m, pef::kCameraCuboid) == -1) return;
    SceneCommand c;
    c.kind = 1;
    // The row is carried as raw bits in two lanes, low half first. It is not a number converted to
    // float, so the reader must take the bits back unchanged.
    c.point[0] = Ps2Float::from_bits(static_cast<uint32_t>(m));
    c.point[1] = Ps2Float::from_bits(static_cast<uint32_t>(m >> 32));
    ctx.game.scene_queue.push_back(c);
    ctx.game.camera_hold = 0;
    // Clearing the cuboid makes the release happen once; otherwise the hold of 0 would queue a new
    // command on each standing tick.
    si(ctx.table, m, pef::kCameraCuboid, -1);
}

// ---- Set-up, waking and entering ---------------------------------------------------

float ground_below(ServicesContext& ctx, uint64_t m) {
    return probe_ground_below(ctx, ctx.table[m].position, 0.5f, 0).height;
}

// Set-up in state 0. It ends in state 2, or removes the moby when its path index names no list, so
// the caller has to look at the state before doing anything more with it.
void first_run(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    const int32_t path = gi(t, m, pef::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) {
        despawn_moby(ctx, m);
        return;
    }
    // 2.
    pvar_write_u32(t, m, pef::kPoint, 0);
    // Stored one higher than the table index, because list_of treats 0 as no list.
    pvar_write_u32(t, m, pef::kPathId, static_cast<uint32_t>(path + 1));
    const PathPoints& main = ctx.game.path_table[static_cast<uint64_t>(path)];
    // 3. An entry index that names no list counts as none.
    const int32_t entry = gi(t, m, pef::kEntryPath);
    if (entry >= 0 && static_cast<uint64_t>(entry) < ctx.game.path_table.size()) {
        pvar_write_u32(t, m, pef::kEntryPoint, 0);
        pvar_write_u32(t, m, pef::kEntryId, static_cast<uint32_t>(entry + 1));
        t[m].position = ph::words(point_of(ctx.game.path_table[static_cast<uint64_t>(entry)], 0));
    } else {
        Vec4 p = point_of(main, 0);
        t[m].position = ph::words(p);
        // Without an entry path an enemy that is not marked as grounded starts 20 units above its
        // first point. The height test in step 9 then normally finds it in the air and puts it to
        // sleep until it wakes.
        if (pvar_read_u32(t, m, pef::kGrounded) == 0) {
            pvar_write_u32(t, m, pef::kEntryId, 0);
            p[2] += 20.0f;
            t[m].position = ph::words(p);
        }
    }
    // 4.
    uint16_t any = 0;
    // One marked point is enough to switch on the marked mode, in which running follows the list
    // point by point and the choice of a new point skips the unmarked ones.
    for (uint64_t i = 0; i < main.size(); ++i)
        if (marked(main, i)) any = 1;
    pvar_write_u16(t, m, pef::kMarked, any);
    // 5.
    t[m].flags |= moby_flag::kCollected;
    pvar_write_u8(t, m, 41, 0);
    if (ctx.hero_found) {
        t[m].render_word = t[ctx.hero_slot].render_word;
        t[m].colour = t[ctx.hero_slot].colour;
    }
    // 6.
    pvar_write_u8(t, m, 90, 8);
    pvar_write_u8(t, m, 88, 8);
    pvar_init_motion_params(t[m].pvars, pef::kMotion);
    sf(t, m, 268, 0.03f);
    sf(t, m, 272, 0.3f);
    sf(t, m, 276, 0.25f);
    sf(t, m, 236, 0.001388889f);
    sf(t, m, 244, kTopSpeed);
    sf(t, m, 220, 2.0f);
    sf(t, m, 216, 2.0f);
    sf(t, m, pef::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    pvar_write_u8(t, m, 41, 0);
    pvar_write_u8(t, m, 40, 1);
    ph::set_pvar_vec(t, m, 64, {0, 0, 0, 0});
    // -1 stands for a hold that was never started. 0 would count as a finished hold and make the
    // first standing tick release a camera that was not taken.
    si(t, m, pef::kCameraHold, -1);
    // 7.
    if (t[m].anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, frames(ctx, 5));
    // 8.
    pvar_write_u16(t, m, pef::kDrawDistance, t[m].spawn_mark);
    // 9.
    if (ph::f(t[m].position.z) - ground_below(ctx, m) > 0.5f) {
        // More than half a unit above the ground the enemy is taken out of the grid and its
        // animation is stopped. Waking undoes both, so a change here needs the matching change in
        // dormant.
        t[m].kept_in_grid = 0;
        t[m].flags |= moby_flag::kSimple | moby_flag::kNoAnimAdvance;
    }
    // 10.
    t[m].state = 2;
}

// Wakes on the first of three conditions: the picked target within the wake radius on the flat,
// the hero inside the wake cuboid, or the wake word set in the block. The cuboid is tested against
// the hero, not the target.
void dormant(ServicesContext& ctx, uint64_t m, const Vec4& target) {
    MobyArray& t = ctx.table;
    bool wake = creature_host::flat_gap(pos(t, m), target) < gf(t, m, pef::kWakeRadius);
    const int32_t cuboid = gi(t, m, pef::kWakeCuboid);
    if (!wake && cuboid != -1) {
        const Vec4 h = ph::vec(ctx.hero.position);
        wake = point_in_level_cuboid(ctx, cuboid, {h[0], h[1], h[2]});
    }
    if (!wake && pvar_read_u32(t, m, pef::kWakeNow) != 0) wake = true;
    if (!wake) return;
    camera_wake(ctx, m);
    // Reverses the sleep set up in first_run before the entrance starts, as the sequence started
    // below would not advance under those flags. For an enemy that was never put to sleep,
    // clearing them changes nothing.
    t[m].kept_in_grid = class_template_grid_byte(ctx, t[m].class_id);
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~(moby_flag::kSimple | moby_flag::kNoAnimAdvance));
    play(ctx, m, 8, 0, 10);
    t[m].state = 3;
}

// The common end of the three ways in: idle sequence 0 and state 1, from which the enemy can
// attack and release the camera.
void arrive(ServicesContext& ctx, uint64_t m) {
    play(ctx, m, 0, 0, 5);
    ctx.table[m].state = 1;
}

// The stored entry point is the last one reached, and the enemy moves towards the one after it. An
// empty list leaves it where it is, still in state 3.
void enter_by_path(ServicesContext& ctx, uint64_t m, const PathPoints& l) {
    MobyArray& t = ctx.table;
    const int32_t n = path_count(l);
    if (n == 0) return;
    const int32_t cur = static_cast<int32_t>(pvar_read_u32(t, m, pef::kEntryPoint));
    // Adding n keeps the sum from going negative for a backward step. With 5 points, step -1 and
    // point 0 it is (0 + 5 - 1) % 5 = 4.
    const int64_t next = (int64_t{cur} + n + gi8(t, m, pef::kEntryStep)) % n;
    const Vec4 q = point_of(l, next);
    Vec4 p = pos(t, m);
    turn_to(ctx, m, angle_to(p, q), 0.01f);
    // The last point ends the entrance whichever way the list is walked. A backward walk from
    // point 0 goes straight to it, because the index wraps.
    if (cur == n - 1) {
        arrive(ctx, m);
        return;
    }
    const float d = creature_host::gap3(p, q);
    if (d != 0.0f) {
        // Scales the gap to a fixed step of a twelfth of a unit per tick. The test around it
        // avoids dividing by zero when the enemy stands exactly on the point.
        const float k = 0.083333336f / d;
        for (size_t i = 0; i < 3; ++i) p[i] += (q[i] - p[i]) * k;
    }
    p[3] = q[3];
    t[m].position = ph::words(p);
    // The half-unit radius is six times the step, so the enemy cannot step across a point without
    // being counted as there.
    if (creature_host::gap3(p, q) < 0.5f) pvar_write_u32(t, m, pef::kEntryPoint, static_cast<uint32_t>(next));
}

// Flies in by bending a stored velocity towards the cuboid's centre, which gives a curve instead
// of a straight line. The velocity is kept in the block from tick to tick.
void enter_by_cuboid(ServicesContext& ctx, uint64_t m, const formats::LevelShape& s) {
    MobyArray& t = ctx.table;
    const std::array<float, 3> c3 = formats::shape_centre(s);
    const Vec4 c{c3[0], c3[1], c3[2], formats::shape_float(s, 60)};
    Vec4 p = pos(t, m);
    turn_to(ctx, m, angle_to(p, c), 0.01f);
    const Vec4 v = ph::pvar_vec(t, m, pef::kSteering);
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Vec4 n{0, 0, 0, 0};
    if (l != 0.0f) {
        // 95 percent of the old speed stays on the old course and 5 percent goes towards the
        // centre. At a speed of 0.1 that is 0.095 along the course plus 0.005 towards the centre.
        const float k = 0.95f * l / l;
        for (size_t i = 0; i < 3; ++i) n[i] = v[i] * k;
    }
    const float to_c = creature_host::gap3(p, c);
    if (to_c != 0.0f) {
        const float k = 0.05f * l / to_c;
        for (size_t i = 0; i < 3; ++i) n[i] += (c[i] - p[i]) * k;
    }
    n[3] = (c[3] - p[3]) + v[3];
    const float nl = host::sqrt_f32(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Lengthens or shortens the new velocity by the given amount without turning it: scaling by 1
    // + by / nl takes a length nl to nl + by. The fourth lane is doubled separately.
    auto change = [&](float by) {
        if (nl != 0.0f) {
            const float k = by / nl;
            for (size_t i = 0; i < 3; ++i) n[i] += n[i] * k;
        }
        n[3] *= 2.0f;
    };
    // Judged by the speed of the last tick, this eases the flight back between a twelfth and a
    // sixth of a unit per tick. At 0.18, for example, the new velocity is shortened by about
    // 0.0028.
    if (l > 0.16666667f) change(-0.0027777778f);
    else if (l < 0.083333336f) change(0.001388889f);
    // Once the climb hold has run out the vertical speed stays what it was last tick, and the
    // steering bends the course only on the flat.
    if (pvar_countdown_u16(t, m, pef::kClimbHold) == 0) n[2] = v[2];
    ph::set_pvar_vec(t, m, pef::kSteering, n);
    for (size_t i = 0; i < 4; ++i) p[i] += n[i];
    t[m].position = ph::words(p);
    if (creature_host::gap3(p, c) < 0.16666667f) arrive(ctx, m);
}

void enter_by_drop(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float z = ph::f(t[m].position.z);
    // Limits the fall to a sixth of a unit per tick but not a rise, so an enemy below the ground
    // is put on it at once.
    const float dz = std::max(ground_below(ctx, m) - z, -0.16666667f);
    t[m].position.z = ph::w(z + dz);
    // Tests this tick's move, not the height left. From 0.1 above the ground the enemy moves 0.1
    // and lands, and arrives a tick later, when the move is 0.
    if (ph::abs_by_compare(dz) < 0.016666668f) arrive(ctx, m);
}

// An entry path takes precedence over an entry cuboid, and the plain drop is what remains when
// neither exists. This is decided anew each tick, so the ids must not change during the entrance.
void entering(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (const PathPoints* l = list_of(ctx.game, pvar_read_u32(t, m, pef::kEntryId))) {
        enter_by_path(ctx, m, *l);
        return;
    }
    const int32_t cuboid = gi(t, m, pef::kEntryCuboid);
    const formats::LevelShape* s =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (s != nullptr) enter_by_cuboid(ctx, m, *s);
    else enter_by_drop(ctx, m);
}

// ---- Standing, running, arriving ------------------------------------------------

void standing(ServicesContext& ctx, uint64_t m, const Vec4& target, bool alert, bool changed, int32_t choice) {
    MobyArray& t = ctx.table;
    turn_to(ctx, m, angle_to(pos(t, m), target), 0.02f);
    // Counted down before the attack is tried, so a cooldown of 1 allows an attack in this same
    // tick.
    si(t, m, pef::kAttackCooldown, std::max(gi(t, m, pef::kAttackCooldown) - 1, 0));
    if (path_enemy_try_attack(ctx, m, ph::words(target), alert, changed) == 0) {
        const Vec4 p = pos(t, m);
        const bool near = creature_host::flat_gap(p, target) < 4.0f && ph::abs_by_compare(p[2] - target[2]) < 6.0f;
        // An alerted enemy runs whenever the pick found a better point, but a calm one moves just
        // when the target comes close. Results 1 and 2 of the attack skip this, so a blocked throw
        // does not send it running.
        if ((alert && changed) || (!alert && changed && near)) path_enemy_run_to_point(ctx, m, choice);
    }
    camera_release(ctx, m);
}

void running(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const PathPoints* l = main_list(ctx, m);
    if (l == nullptr) return;
    const int32_t cur = static_cast<int32_t>(pvar_read_u32(t, m, pef::kPoint));
    // 2.
    int32_t steer = cur;
    // With marked points the destination may lie several points away, so the enemy steers for the
    // neighbour of its nearest point on the way there. Nearest 2 and destination 5 give 3, and
    // nearest 5 gives 5 itself. The list is not wrapped here.
    if (gu16(t, m, pef::kMarked) != 0) {
        const Vec4 p = pos(t, m);
        float best = 1e11f;
        int32_t nearest = 0;
        for (int32_t i = 0; i < path_count(*l); ++i) {
            const float d = creature_host::gap3(p, point_of(*l, i));
            if (d < best) best = d, nearest = i;
        }
        steer = nearest > cur ? nearest - 1 : nearest < cur ? nearest + 1 : cur;
    }
    pvar_write_u16(t, m, pef::kSteer, static_cast<uint16_t>(steer));
    // 3, 4.
    Vec4 aim = point_of(*l, steer);
    // The arrival test further down raises its point by the same 0.8. If the two differed, the
    // enemy could circle a point without coming within 0.25 of it.
    aim[2] += 0.8f;
    Vec4 p = pos(t, m);
    const float a = angle_to(p, aim);
    moby_turn_damped(ctx, m, a, 0.0017453295f, 0.00087266474f, 0.104719765f, pef::kTurnSpeed);
    // 5.
    const float h = heading(t, m);
    // It moves when it faces within 45 degrees of the aim. Otherwise it turns on the spot and
    // keeps its stored speed for later.
    if (folded(h, a) < 0.7853982f) {
        float speed = gf(t, m, pef::kSpeed);
        // From rest this takes about 60 ticks to reach the top speed. The test comes before the
        // addition, so the speed can end up above the top by less than one increment.
        if (speed < kTopSpeed) speed += 0.002152778f;
        sf(t, m, pef::kSpeed, speed);
        const float flat = creature_host::flat_gap(p, aim), rise = aim[2] - p[2];
        // The climb follows the real slope to the aim, but the flat direction is the heading, so
        // the path curves while the enemy is still turning. Splitting by cosine and sine keeps the
        // whole step as long as the speed.
        const float pitch = creature_angle_of(flat, rise);
        const float cp = host::cos_f32(pitch);
        p[0] += speed * (host::cos_f32(h) * cp);
        p[1] += speed * (host::sin_f32(h) * cp);
        p[2] += speed * host::sin_f32(pitch);
        t[m].position = ph::words(p);
        path_enemy_lean(t, m, speed / kTopSpeed * kLeanTilt, 0.07853982f);
    }
    // 6.
    Vec4 at = point_of(*l, cur);
    // Arrival is measured against the destination, not the point steered for, so passing points in
    // between does not end the run.
    at[2] += 0.8f;
    if (creature_host::gap3(pos(t, m), at) < 0.25f) t[m].state = 11;
}

// Brakes, turns to the target, plays sequence 10 and then goes back to standing. Braking is three
// times as strong as the acceleration, about 20 ticks from the top speed, in which the enemy
// slides on by roughly 1.2 units.
void arriving(ServicesContext& ctx, uint64_t m, const Vec4& target) {
    MobyArray& t = ctx.table;
    float speed = gf(t, m, pef::kSpeed);
    if (speed <= 0.0f || gu16(t, m, pef::kStopAtOnce) != 0) {
        turn_to(ctx, m, angle_to(pos(t, m), target), 0.02f);
        speed = 0.0f;
        sf(t, m, pef::kSpeed, speed);
        path_enemy_lean(t, m, 0.0f, 0.10471976f);
    } else {
        speed -= 0.006458334f;
        sf(t, m, pef::kSpeed, speed);
        Vec4 p = pos(t, m);
        const float h = heading(t, m);
        p[0] += speed * host::cos_f32(h);
        p[1] += speed * host::sin_f32(h);
        t[m].position = ph::words(p);
        path_enemy_lean(t, m, speed / kTopSpeed * kLeanTilt, 0.10471976f);
    }
    // The closing sequence waits until the enemy has stopped and faces within 2 degrees of the
    // target. The first test keeps the block from running again once it has been asked for.
    if (t[m].anim.target_sequence != 10 && speed <= 0.0f &&
        folded(heading(t, m), angle_to(pos(t, m), target)) < 0.034906585f) {
        sf(t, m, pef::kSpeed, 0.0f);
        play(ctx, m, 10, 0, 3);
    }
    // Looks at the sequence now playing rather than the one requested, so an end flag belonging to
    // the sequence before it does not cut this one short.
    if (t[m].anim.current_sequence == 10 && moby_anim_flag1(t, m) != 0) {
        play(ctx, m, 0, 0, 6);
        t[m].state = 1;
    }
}

// ---- Trail and ground ----------------------------------------------------------------

void trail(ServicesContext& ctx, uint64_t m, const Vec4& before) {
    // All the draws come from the shared seed, so adding, dropping or reordering one changes the
    // random numbers that everything after it receives.
    for (int k = 0; k < 3; ++k) {
        const float r1 = ph::f(ps2_rand_float(ctx.seed, ph::w(1.0f), ph::w(-1.0f)));
        const float r2 = ph::f(ps2_rand_float(ctx.seed, ph::w(1.0f), ph::w(-1.0f)));
        const float r3 = ph::f(ps2_rand_float(ctx.seed, ph::w(0.8f), ph::w(1.2f)));
        const Vec4 j = moby_joint_world(ctx, m, 1);
        const uint32_t a = rand_field15(rand_next(ctx.seed)) % 6u;
        const uint32_t b = rand_field15(rand_next(ctx.seed)) % 6u;
        const MobyRecord& r = ctx.table[m];
        const Vec4 p = ph::vec(r.position);
        // A drift in the enemy's own axes, in units per second brought down to one tick: up to 0.2
        // sideways, and 5.6 to 8.4 backwards along the third axis, which is about 0.093 to 0.14
        // per tick.
        const float fx = 0.2f * r1 * 0.016666668f, fy = 0.2f * r2 * 0.016666668f, fz = -7.0f * r3 * 0.016666668f;
        Type22Request q;
        for (size_t i = 0; i < 4; ++i) q.words[i] = ph::w(j[i]).bits;
        for (size_t i = 0; i < 3; ++i) {
            // Adds the distance the enemy covered this tick, so the particles travel with it. That
            // is why the trail has to be made after the state handler has moved the enemy.
            const float v = (p[i] - before[i]) + ph::f(r.matrix[i]) * fx + ph::f(r.matrix[4 + i]) * fy +
                            ph::f(r.matrix[8 + i]) * fz;
            q.words[4 + i] = ph::w(v).bits;
        }
        q.words[7] = 0;
        q.words[8] = ps2_rand_float(ctx.seed, ph::w(105000.0f), ph::w(157500.0f)).bits;
        q.words[9] = kTrailColourA[a];
        q.words[10] = kTrailColourB[b];
        // The remainder 0 to 10 plus 5 gives a life of 5 to 15 frames before scaling.
        const int32_t life = frames(ctx, static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 11u + 5u));
        q.words[11] = static_cast<uint32_t>(life);
        spawn_particle_type22(ctx, q);
    }
}

// False when the enemy blew up.
bool ground_step(ServicesContext& ctx, uint64_t m, float frame) {
    MobyArray& t = ctx.table;
    creature_flash_tick(ctx, m, pef::kFlash);
    // Overwrites the last tick's frame, so this must run after the throwing state has compared the
    // two.
    sf(t, m, pef::kLastFrame, frame);
    Vec4 p = pos(t, m);
    CollisionResult r;
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined, and state
    // numbers can be that large.
    if (t[m].state < 12 && ((kStandingStates >> t[m].state) & 1u) != 0) {
        const float s = gf(t, m, pef::kFallSpeed) + 0.0027222226f;
        sf(t, m, pef::kFallSpeed, s);
        p[2] -= s;
        // The ray starts 2.5 above the already lowered position, so ground that the fall has just
        // passed through is still found and the enemy is put back on it.
        r = collision_segment_query(ctx, ph::point(p[0], p[1], p[2] + 2.5f, p[3]), ph::point(p[0], p[1], 0.01f, p[3]),
                                    2, 0, 0);
        const bool hit = r.kind != kHitNone;
        const float g = hit ? ph::f(r.point.z) : 0.0f;
        // Lands on the ground found, or on height 0 when there is none. The fall speed must be
        // cleared here, or it would build up while the enemy stands.
        if ((hit && g > p[2]) || (!hit && p[2] < 0.0f)) {
            p[2] = g;
            sf(t, m, pef::kFallSpeed, 0.0f);
        }
        t[m].position.z = ph::w(p[2]);
    } else {
        r = collision_segment_query(ctx, ph::point(p[0], p[1], p[2] + 0.5f, p[3]), ph::point(p[0], p[1], 0.01f, p[3]),
                                    2, 0, 0);
    }
    const bool hit = r.kind != kHitNone;
    const float g = hit ? ph::f(r.point.z) : 0.0f;
    t[m].ground_band = {ph::w(g - 0.2f), ph::w(g + 0.2f)};
    int32_t surface = -1;
    if (hit) {
        const uint32_t bits = r.surface_word;
        // The low five bits hold the surface number. 31 or a set top bit means none, which is kept
        // apart as -1 because surface 0 is the one that destroys the enemy when it is less than a
        // unit above it.
        const uint32_t low = bits & 0x1fu;
        if ((bits & 0x80000000u) == 0 && low != 31) surface = static_cast<int32_t>(low);
    }
    if (surface == 0 && p[2] < g + 1.0f) {
        path_enemy_blow_up(ctx, m);
        return false;
    }
    return true;
}

// ---- Hits ------------------------------------------------------------------------------

DamageRecord hit_of_tick(ServicesContext& ctx, uint64_t m) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, m);
    if (!e) return none;
    const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
    // A hit of an unwanted kind also has its slot cleared, so the rest of the tick sees it as no
    // hit at all.
    if ((static_cast<uint32_t>(rec.hit_kind) & kHitMask) == 0) {
        ctx.table[m].damage_slot = 255;
        return none;
    }
    return rec;
}

// One set of launch values, the fields numbered by their byte offset in the block. An empty
// optional leaves the block's word as it is, except at 136, which is then worked out.
struct LaunchColumn {
    float c128;
    std::optional<float> c132;
    std::optional<float> c136;  // none: sqrt(2 * value at 132 * 1.5)
    float c140;
    std::optional<uint32_t> c144;
    std::optional<float> c152;
    float c192, c196;
    uint8_t flash;
};
// The speed 0.23570228 is sqrt(2 * 0.0027777778 * 10), the same formula as the worked-out one but
// with a height of 10 in place of 1.5.
constexpr LaunchColumn kDeathLaunch{0.011111112f, 0.0027777778f, 0.23570228f, 0.25f, std::nullopt, 0.3f,
                                    5.0f, 10.0f, 180};
constexpr LaunchColumn kKnockHigh{0.008f, std::nullopt, std::nullopt, 0.14166668f, 512u, 0.5f, 5.0f, 10.0f, 120};
constexpr LaunchColumn kKnockLow{0.008f, std::nullopt, std::nullopt, 0.083333336f, 512u, std::nullopt, 7.0f, 13.5f,
                                 250};

// The column's words, then the marker's scaling by the hit as it came (a
// shot's horizontal speed, its third lane 1.0); the launch angle, from the
// perceived direction.
float write_launch(MobyArray& t, uint64_t m, const LaunchColumn& c, const HitReaction& r, const DamageRecord& hit) {
    sf(t, m, 128, c.c128);
    if (c.c132) sf(t, m, 132, *c.c132);
    // Reads the word at 132 back from the block, so that word must be written first. When the
    // column leaves it empty, the value already there is used.
    sf(t, m, 136, c.c136 ? *c.c136 : host::sqrt_f32(2.0f * gf(t, m, 132) * 1.5f));
    sf(t, m, 140, c.c140);
    if (c.c144) pvar_write_u32(t, m, 144, *c.c144);
    pvar_write_u32(t, m, 148, 1);
    if (c.c152) sf(t, m, 152, *c.c152);
    pvar_write_u8(t, m, 173, 0);
    sf(t, m, 192, c.c192);
    sf(t, m, 196, c.c196);
    pvar_write_u8(t, m, pef::kFlashLength, c.flash);
    // With the marker in the fourth lane the direction also carries strength: a flat part of (3,
    // 4) multiplies the word at 136 by 5. Hits without the marker leave both words as the column
    // gave them.
    if (hit.direction.w.bits == kPlanarPushMarker) {
        const float x = ph::f(hit.direction.x), y = ph::f(hit.direction.y);
        sf(t, m, 136, gf(t, m, 136) * host::sqrt_f32(x * x + y * y));
        sf(t, m, 140, gf(t, m, 140) * ph::f(hit.direction.z));
    }
    const CreatureKnock k = creature_knock_of(r);
    return creature_angle_of(k.x, k.y);
}

// Runs in each state, sleeping included, and before the state handler, so a launch set here takes
// its first step in the same tick.
void take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = hit_of_tick(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, pef::kHealth, 0, 4);
    const uint16_t cool = gu16(t, m, pef::kHitCooldown);
    // Counted down before it is tested, so a cooldown of 1 already lets this tick's hit through.
    const uint16_t left = cool > 0 ? static_cast<uint16_t>(cool - 1) : 0;
    pvar_write_u16(t, m, pef::kHitCooldown, left);
    if (rec.source_kind == kNoHitKind || left != 0 || r.record.source_kind == kNoHitKind) return;
    pvar_write_u16(t, m, pef::kAlertTimer, static_cast<uint16_t>(frames(ctx, 600)));
    const float health = gf(t, m, pef::kHealth) - ph::f(r.damage);
    sf(t, m, pef::kHealth, health);
    const uint8_t type = r.step;
    // Steps 1 and 2 kill whatever health is left. Otherwise the 2.0 from set-up has to be used up,
    // so a single hit of 2.0 is enough.
    if (type == 1 || type == 2 || health <= 0.0f) {
        const float angle = write_launch(t, m, kDeathLaunch, r, rec);
        creature_jump_start(ctx, m, pef::kLaunch, angle, 9, frames(ctx, 2), 0);
        t[m].state = 14;
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        creature_flash_start(ctx, m, pef::kFlash);
        // Keeps further hits from restarting the launch while the dying enemy is in the air.
        pvar_write_u16(t, m, pef::kHitCooldown, static_cast<uint16_t>(frames(ctx, 60)));
    } else if (type >= 3 && type <= 6) {
        // Steps 3 and 6 use the high column and sequence 11; 4 and 5 use the low one and start no
        // sequence here. A step outside 1 to 6 that leaves some health costs health and raises the
        // alert but does not interrupt the state.
        const bool high = type == 3 || type == 6;
        const float angle = write_launch(t, m, high ? kKnockHigh : kKnockLow, r, rec);
        creature_jump_start(ctx, m, pef::kLaunch, angle, high ? 12 : 14, 6, 0);
        if (high) play(ctx, m, 11, 0, 6);
        t[m].state = 12;
        creature_flash_start(ctx, m, pef::kFlash);
    }
}

// ---- Throwing -----------------------------------------------------------------------

bool clear_to_hand(ServicesContext& ctx, uint64_t m, const Vec4& hand) {
    // Casts level with the hand from the enemy's own axis out to the hand. Anything in between
    // means the hand has gone through a wall, and a shot started there would begin on the far
    // side.
    const Vec4 p = pos(ctx.table, m);
    const CollisionResult r = collision_segment_query(ctx, ph::point(p[0], p[1], hand[2], p[3]), ph::words(hand), 0,
                                                      1, m);
    return r.kind == kHitNone;
}

// The throw on the tick the frame crosses 14, and the volley's end as the throwing sequence wraps.
void throwing(ServicesContext& ctx, uint64_t m, const Vec4& target, bool alert, float frame) {
    MobyArray& t = ctx.table;
    // Comparing with the last tick's frame makes the throw happen once per pass: 13.5 then 14.2
    // fires, and the following tick no longer does, because its last frame is 14.2.
    if (frame >= 14.0f && gf(t, m, pef::kLastFrame) < 14.0f) {
        const Vec4 j = moby_joint_world(ctx, m, 0);
        ph::set_pvar_vec(t, m, pef::kRelease, j);
        const float a = angle_to(j, target);
        const float h = heading(t, m);
        // The enemy does not turn while throwing, so the shot is corrected by 5 degrees at most. A
        // target further off to the side is missed along the heading.
        const float aim = folded(a, h) < kFiveDegrees ? a : h;
        const float reach = gf(t, m, pef::kReach);
        const Vec4 q{j[0] + host::cos_f32(aim) * reach, j[1] + host::sin_f32(aim) * reach, j[2], j[3]};
        ph::set_pvar_vec(t, m, pef::kRelease, q);
        const float vx = q[0] - j[0], vy = q[1] - j[1];
        const float l = host::sqrt_f32(vx * vx + vy * vy);
        // Turns the gap into a flat velocity of 0.4 per tick, and a reach of 0 gives a standing
        // shot instead of a division by zero.
        const float k = l != 0.0f ? 0.40000004f / l : 0.0f;
        const Ps2Vec v = ph::point(vx * k, vy * k, 0.0f, 0.0f);
        if (clear_to_hand(ctx, m, j)) {
            const int32_t life = saturating_cast<int32_t>(ph::f(ps2_mul(ctx.game.frame_time_factor, ph::w(10.0f))));
            path_enemy_throw_shot(ctx, narrow<int32_t>(m), ph::words(j), v, life);
            pvar_write_u16(t, m, pef::kVolley, static_cast<uint16_t>(gu16(t, m, pef::kVolley) + 1));
        } else {
            play(ctx, m, 0, 0, 5);
            t[m].state = 1;
        }
    }
    // A blocked throw has just ended the volley, and the check below would otherwise move the
    // enemy on to state 7.
    if (t[m].state != 6) return;
    // A low frame means the sequence has started again. The counter starts at 0 and 3 still
    // continues, so a volley is at most four shots, and it ends sooner if the target gets out of
    // range or height.
    if (frame < 2.0f) {
        const Vec4 p = pos(t, m);
        const bool on = gu16(t, m, pef::kVolley) <= 3 && creature_host::flat_gap(p, target) <= range_of(t, m, alert) &&
                        ph::abs_by_compare(p[2] - target[2]) <= 6.0f;
        if (!on) {
            play(ctx, m, 5, 5, 10);
            t[m].state = 7;
            t[m].anim.speed = ph::w(0.5f);
        }
    }
}

void after_throw(ServicesContext& ctx, uint64_t m, const Vec4& target, bool alert, bool changed, int32_t choice) {
    MobyArray& t = ctx.table;
    const Vec4 p = pos(t, m);
    turn_to(ctx, m, angle_to(p, target), 0.02f);
    if (t[m].anim.target_sequence == 0) {
        if (pvar_countdown_u32(t, m, pef::kAttackCooldown) != 0) play(ctx, m, 5, 0, 15);
        return;
    }
    if (moby_anim_flag1(t, m) == 0) return;
    // Undoes the half speed set at the end of the volley, before the next sequence is chosen.
    t[m].anim.speed = ps2::kOne;
    const bool far =
        !alert && (creature_host::flat_gap(p, target) >= 8.0f || ph::abs_by_compare(p[2] - target[2]) >= 6.0f);
    const std::optional<Ps2Vec> q = path_enemy_path_point(t, ctx.game, m, choice);
    // A move is preferred to another volley unless a calm enemy's target is already far away. The
    // 0.25 matches the arrival radius, so it does not set out for a point it is standing on.
    if (q && !far && changed && creature_host::gap3(p, ph::vec(*q)) > 0.25f) {
        pvar_write_u32(t, m, pef::kPoint, static_cast<uint32_t>(choice));
        play(ctx, m, 8, 0, 10);
        t[m].state = 9;
        t[m].anim.speed = ph::w(1.75f);
        return;
    }
    // Result 2 has already set state 6 and started the throwing sequence. Any other result, a
    // blocked hand included, returns the enemy to idle.
    if (path_enemy_try_attack(ctx, m, ph::words(target), alert, changed) != 2) {
        play(ctx, m, 0, 0, 5);
        t[m].state = 1;
    }
}

// False when the tick ends here.
bool knocked_back(ServicesContext& ctx, uint64_t m, int32_t choice) {
    // False means the tick must stop: either the run to a point has been set up, or the moby has
    // been removed and must not be touched again.
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, pef::kLaunch);
    if ((r & jump_bits::kAnimEnded) != 0) {
        const std::optional<Ps2Vec> q = path_enemy_path_point(t, ctx.game, m, choice);
        if (q && creature_host::gap3(pos(t, m), ph::vec(*q)) > 0.25f) {
            play(ctx, m, 8, 0, 10);
            pvar_write_u32(t, m, pef::kPoint, static_cast<uint32_t>(choice));
            t[m].state = 9;
            t[m].anim.speed = ph::w(1.75f);
            return false;
        }
        play(ctx, m, 0, 0, 6);
        t[m].state = 1;
    }
    // Outside the level the enemy is removed with a blast but without debris, unlike
    // path_enemy_blow_up.
    if (!in_level_box(pos(t, m))) {
        path_enemy_blast(ctx, m);
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

// The last flight of a dying enemy. Either tested bit of the jump step, or leaving the level box,
// blows it up, and false then tells the update that the moby is gone.
bool launched(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    const uint32_t r = creature_jump_step(ctx, m, pef::kLaunch);
    if ((r & 0x6u) != 0 || !in_level_box(pos(t, m))) {
        path_enemy_blow_up(ctx, m);
        return false;
    }
    return true;
}

}  // namespace

// ---- Interfaces -------------------------------------------------------------------

std::optional<Ps2Vec> path_enemy_path_point(const MobyArray& table, const GameState& game, uint64_t moby,
                                            int32_t point) {
    const PathPoints* l = list_of(game, pvar_read_u32(table, moby, pef::kPathId));
    if (l == nullptr) return std::nullopt;
    return ph::words(point_of(*l, point));
}

// Takes the current point in and gives the chosen one back, without storing it in the block;
// whoever starts the run does that. False means there is no list or the choice is the point
// already nearest.
bool path_enemy_pick_point(ServicesContext& ctx, uint64_t m, int32_t& point) {
    MobyArray& t = ctx.table;
    const bool alert = alert_of(t, m);
    const Vec4 target = find_target(ctx, m, alert);
    const PathPoints* l = main_list(ctx, m);
    if (l == nullptr || l->empty()) return false;
    const int32_t n = path_count(*l);
    const int32_t dir = gi8(t, m, pef::kStep);
    if (gu16(t, m, pef::kSequential) != 0) {
        // The walk ends at the last point or on a marked point, and after n
        // steps at the latest (a direction of 0 or a point past the end
        // would never reach either).
        for (int32_t k = 0; k < n; ++k) {
            // With 5 points, step 1, start 1 and a mark on 3, the walk goes to 2 and then 3 and
            // stops. A start on the last point stays there.
            if (point < n - 1) point = narrow<int32_t>((int64_t{point} + n + dir) % n);
            if (point == n - 1) break;
            if (point >= 0 && point < n && marked(*l, static_cast<uint64_t>(point))) break;
        }
        return true;
    }
    const bool only_marked = gu16(t, m, pef::kMarked) != 0;
    const Vec4 p = pos(t, m);
    float best = 10000.0f;
    int32_t nearest = 0, prev = 0, next = 0, last_seen = 0;
    bool seen = false, want_next = false;
    for (int32_t i = 0; i < n; ++i) {
        if (only_marked && !marked(*l, static_cast<uint64_t>(i))) continue;
        // Records the first considered point after the nearest so far. With marks on 1, 3 and 6
        // and 3 the nearest, the neighbours come out as 1 and 6.
        if (want_next) {
            next = i;
            want_next = false;
        }
        const float d = creature_host::flat_gap(p, point_of(*l, i));
        if (d < best) {
            best = d;
            nearest = i;
            prev = seen ? last_seen : 0;
            next = 0;
            want_next = true;
        }
        last_seen = i;
        seen = true;
    }
    // Closes the list into a ring: point 0 has the last point before it, and the last point has 0
    // after it. If such a neighbour is unmarked in marked mode, the loop below drops it.
    const int32_t c_prev = (nearest == 0 && nearest != n - 1) ? n - 1 : prev;
    const int32_t c_next = nearest == n - 1 ? 0 : next;
    int32_t choice = 0;
    float best_d = 10000.0f, f_dist = 0.0f, g_diff = 0.0f;
    int32_t e = 0;
    // Visits the points in the direction of the step and stops on coming back to 0, so a step of 0
    // looks at point 0 alone. Comparisons are strict, so on a tie the first point visited wins.
    for (int32_t k = 0; k < n; ++k) {
        const bool candidate = e == c_prev || e == nearest || e == c_next;
        if (candidate && (!only_marked || marked(*l, static_cast<uint64_t>(e)))) {
            const Vec4 q = point_of(*l, e);
            // An alerted enemy takes the candidate closest to the target, while a calm one looks
            // for a way away from it.
            if (alert) {
                const float d = creature_host::gap3(q, target);
                if (d < best_d) best_d = d, choice = e;
            } else {
                const float d = folded(angle_to(p, q), angle_to(p, target));
                const float mm = creature_host::gap3(p, q);
                bool take;
                // Among points ahead the one furthest off the target's direction wins. Among those
                // behind, the farthest under 12 units or the nearest beyond it is wanted:
                // distances 5, 15 and 13 are taken in turn and 13 stays. A point ahead cannot
                // replace one behind, as its angle is smaller.
                if (d < 1.5707964f) take = d > g_diff;
                else if (mm < 12.0f) take = mm > f_dist;
                else take = f_dist < 12.0f || f_dist > mm;
                if (take) choice = e, f_dist = mm, g_diff = d;
            }
        }
        e = narrow<int32_t>((int64_t{e} + n + dir) % n);
        if (e == 0) break;
    }
    point = choice;
    return choice != nearest;
}

void path_enemy_run_to_point(ServicesContext& ctx, uint64_t m, int32_t q) {
    MobyArray& t = ctx.table;
    const PathPoints* l = main_list(ctx, m);
    if (l == nullptr) return;
    if (creature_host::gap3(pos(t, m), point_of(*l, q)) < 0.25f) return;
    // A sequential enemy that has the last point as its destination stays there for good.
    if (gu16(t, m, pef::kSequential) != 0 &&
        static_cast<int64_t>(pvar_read_u32(t, m, pef::kPoint)) >= int64_t{path_count(*l)} - 1)
        return;
    play(ctx, m, 8, 0, 10);
    pvar_write_u32(t, m, pef::kPoint, static_cast<uint32_t>(q));
    t[m].anim.speed = ph::w(1.75f);
    // State 9 lasts one tick and clears the running and leaning speeds, so the run starts from
    // rest. It also puts the animation speed set above back to 1.
    t[m].state = 9;
}

void path_enemy_lean(MobyArray& t, uint64_t m, float target, float limit) {
    const float pitch = ph::f(t[m].rotation.y);
    const float e = wrap2(target - pitch);
    // The push grows with the error up to 9 degrees and is then capped at 0.1 degree per tick.
    // From rest with 30 degrees to go, the ratio 3.33 is cut to 1 and the first step is 0.0017453.
    const float h = std::clamp(e / 0.15707964f, -1.0f, 1.0f) * 0.0017453295f;
    float w = gf(t, m, pef::kLeanSpeed);
    w = w - 0.00087266474f * w + h;
    w = std::clamp(w, -limit, limit);
    const float ae = ph::abs_by_compare(e);
    // The step may not exceed the remaining error, so the lean stops on the target instead of
    // swinging past it.
    w = std::clamp(w, -ae, ae);
    sf(t, m, pef::kLeanSpeed, w);
    t[m].rotation.y = ph::w(wrap2(pitch + w));
}

// Returns 0 when a condition fails, 1 when the hand is blocked and 2 when a volley has started.
// Callers depend on the difference: standing may run on 0, and after a throw anything but 2 means
// idle.
int32_t path_enemy_try_attack(ServicesContext& ctx, uint64_t m, const Ps2Vec& target_words, bool alert,
                              bool changed) {
    MobyArray& t = ctx.table;
    const Vec4 target = ph::vec(target_words);
    const Vec4 p = pos(t, m);
    if (!(creature_host::flat_gap(p, target) < range_of(t, m, alert))) return 0;
    if (!(ph::abs_by_compare(p[2] - target[2]) < 2.0f)) return 0;
    // An alerted enemy with a better point to go to moves first and throws from there.
    if (alert && changed) return 0;
    if (t[m].always_active == 0) return 0;
    if (gi(t, m, pef::kAttackCooldown) != 0) return 0;
    if (!(folded(heading(t, m), angle_to(p, target)) < kFiveDegrees)) return 0;
    const Vec4 j = moby_joint_world(ctx, m, 0);
    if (!clear_to_hand(ctx, m, j)) {
        // The wait keeps a blocked enemy from casting the ray again each tick.
        si(t, m, pef::kAttackCooldown, frames(ctx, 60));
        return 1;
    }
    pvar_write_u16(t, m, pef::kVolley, 0);
    // The throwing state uses this as the distance in front of the hand that sets the shot's
    // direction.
    sf(t, m, pef::kReach, 4.0f);
    t[m].state = 6;
    play(ctx, m, 4, 0, 6);
    si(t, m, pef::kAttackCooldown, 0);
    return 2;
}

void path_enemy_blast(ServicesContext& ctx, uint64_t m) {
    explode_at(ctx, kPathEnemyExplosion, m, ctx.table[m].position, 0);
}

// The blast and the debris take their place from the moby, so the removal has to come last.
// Callers must not use the row as this enemy afterwards.
void path_enemy_blow_up(ServicesContext& ctx, uint64_t m) {
    path_enemy_blast(ctx, m);
    for (const uint16_t c : kPathEnemyDebris)
        spawn_moby_at_spread(ctx, m, c, ctx.table[m].position, ctx.table[m].rotation, 0, 0);
    moby_on_destroyed(ctx, m, 0, -1);
    despawn_moby(ctx, m);
}

void path_enemy_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A block that is too short would be read and written past its end by the fixed offsets used
    // everywhere below.
    if (t[m].pvars.size() < kPathEnemyBlock) return;
    // 1 to 4.
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    const float frame = cls != nullptr ? anim_frame_of(*cls, t[m].anim) : 0.0f;
    const bool alert = alert_of(t, m);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, m, 2, m, pef::kHeadScale);
    // Taken before any handler moves the enemy, as the trail needs the distance covered in this
    // tick.
    const Vec4 before = pos(t, m);
    // 5.
    if (gi(t, m, pef::kCameraHold) > 0) si(t, m, pef::kCameraHold, gi(t, m, pef::kCameraHold) - 1);
    // 6, 7.
    int32_t choice = static_cast<int32_t>(pvar_read_u32(t, m, pef::kPoint));
    // State 0 is left out because the path id is not set until set-up has run.
    const bool changed = t[m].state != 0 && path_enemy_pick_point(ctx, m, choice);
    const Vec4 target = find_target(ctx, m, alert);
    // 8 to 11.
    take_hit(ctx, m);
    // 12 to 14.
    t[m].damage_slot = 255;
    // The request is used up at once and turned into a timer of 600 scaled frames, so it must be
    // set again to extend the alert.
    if (gi(t, m, pef::kAlertRequest) != 0) {
        pvar_write_u16(t, m, pef::kAlertTimer, static_cast<uint16_t>(frames(ctx, 600)));
        si(t, m, pef::kAlertRequest, 0);
    }
    if (const uint16_t a = gu16(t, m, pef::kAlertTimer); a > 0) pvar_write_u16(t, m, pef::kAlertTimer, a - 1);
    // 15.
    bool trail_after = false;
    switch (t[m].state) {
        case 0:
            first_run(ctx, m);
            // Set-up may have removed the moby, and the ground step must not run on it.
            if (t[m].state >= moby_state::kRemovedStatic) return;
            break;
        case 1: standing(ctx, m, target, alert, changed, choice); break;
        case 2: dormant(ctx, m, target); break;
        case 3:
            entering(ctx, m);
            trail_after = true;
            break;
        case 6: throwing(ctx, m, target, alert, frame); break;
        case 7: after_throw(ctx, m, target, alert, changed, choice); break;
        case 9:
            t[m].anim.speed = ps2::kOne;
            sf(t, m, pef::kSpeed, 0.0f);
            sf(t, m, pef::kLeanSpeed, 0.0f);
            t[m].state = 10;
            trail_after = true;
            break;
        case 10:
            running(ctx, m);
            trail_after = true;
            break;
        case 11:
            arriving(ctx, m, target);
            trail_after = true;
            break;
        case 12:
            if (!knocked_back(ctx, m, choice)) return;
            break;
        case 14:
            if (!launched(ctx, m)) return;
            break;
        default: break;
    }
    if (trail_after) trail(ctx, m, before);
    // The result can be ignored because nothing follows. Any step added after this must first
    // check that the enemy was not blown up.
    ground_step(ctx, m, frame);
}

}  // namespace qz::game
