// The hop gunner's states: patrol, the walk to a hop point, aiming, the hop,
// the burst, the jump down, the strike, the flinch and the rest, the
// knock-back and the death.
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace hsh = creature_host;
namespace hpv = hop_pv;

// Measured flat, without height. Aiming, landing, firing and the end of a knock-back all use this
// one distance to choose the strike, so a change shifts them together.
constexpr float kHopStrikeReach = 3.3f;
// In radians; the top value is 12 degrees.
constexpr float kHopTurnRate = 0.0024240687f, kHopTurnTop = 0.20943953f;

// This is the sequence last asked for, which can differ from current_sequence; the hop step
// compares the two before it moves the gunner.
uint8_t hop_last_started(const MobyArray& t, uint64_t moby) { return t[moby].anim.target_sequence; }

// Unless s is the last started sequence: s from `frame` with the blend.
void hop_play_unless_last(ServicesContext& ctx, uint64_t moby, uint8_t s, int32_t frame, int32_t blend) {
    // Without this test a repeated call would start the sequence over from `frame`.
    if (hop_last_started(ctx.table, moby) != s) moby_play_anim(ctx, moby, s, frame, blend);
}

// Advances the seed in ctx, so adding, dropping or reordering a draw changes the random results
// after it.
uint32_t hop_draw(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }

// The strike, with a blend of 8..11 drawn.
void hop_strike_drawn(ServicesContext& ctx, uint64_t moby) {
    // Set before the early return, so the state changes even when sequence 13 was already started;
    // in that case nothing is drawn.
    ctx.table[moby].state = hop_state::kStrike;
    if (hop_last_started(ctx.table, moby) == 13) return;
    moby_play_anim(ctx, moby, 13, 0, static_cast<int32_t>((hop_draw(ctx) & 3u) | 8u));
}

// The rest after six bursts: sequence 10 from frame 2.
void hop_rest(ServicesContext& ctx, uint64_t moby, bool from_aim) {
    // The count has to go back to 0 here, since aiming and landing both come to the rest on a
    // count above 5 and would otherwise return to it straight away.
    pvar_write_u16(ctx.table, moby, hpv::kHops, 0);
    if (hop_last_started(ctx.table, moby) != 10) {
        int32_t blend = 0;
        if (from_aim) {
            // From aiming, the blend is s7 plus 0 to s5: with unscaled frames, 7 to 12. The + 1
            // includes s5 itself and keeps the remainder off a zero divisor. From a landing it is
            // 5 to 8 and is not scaled.
            const int32_t s7 = hsh::scaled_frames(ctx, 7), s5 = hsh::scaled_frames(ctx, 5);
            blend = s7 + static_cast<int32_t>(hop_draw(ctx) % static_cast<uint32_t>(s5 + 1));
        } else {
            blend = static_cast<int32_t>(hop_draw(ctx) & 3u) + 5;
        }
        moby_play_anim(ctx, moby, 10, 2, blend);
    }
    ctx.table[moby].state = hop_state::kRest;
}

// A decision countdown of 45..90 frames.
void hop_decision_drawn(ServicesContext& ctx, uint64_t moby) {
    // Drawn as a float, cut to a whole number and only then scaled to the frame rate.
    const float r = hsh::f(ps2_rand_float(ctx.seed, hsh::w(45.0f), hsh::w(90.0f)));
    pvar_write_u32(ctx.table, moby, hpv::kDecision,
                   wrapping_cast<uint32_t>(hsh::scaled_frames(ctx, saturating_cast<int32_t>(r))));
}

Ps2Vec hop_target_point(const ServicesContext& ctx, const HopSense& sense) {
    // Without a valid target this is the zero point, and a distance to it is a distance to the
    // world origin. The aim step returns on an invalid target before it measures one.
    return sense.target_valid ? ctx.table[sense.target].position : Ps2Vec{};
}

// Height is left out, so a target straight above or below counts as distance 0.
float hop_flat_to(const MobyRecord& m, const Ps2Vec& p) {
    const float dx = hsh::f(p.x) - hsh::f(m.position.x), dy = hsh::f(p.y) - hsh::f(m.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

int32_t hop_path_of(const MobyArray& t, uint64_t moby, uint64_t at) { return hsh::pvar_i32(t, moby, at); }

Ps2Vec hop_point(const ServicesContext& ctx, uint64_t moby, int32_t n) {
    const int32_t path = hop_path_of(ctx.table, moby, hpv::kHopPath);
    return hop_path_point(ctx.game, region_index_valid(ctx.game, path), path, n);
}

// The current frame of the class's animation, when the class has data.
std::optional<float> hop_frame(const ServicesContext& ctx, uint64_t moby) {
    // Callers treat a missing frame as being outside their frame window, so they skip the timed
    // move or hit and go by the animation's flag.
    const formats::MobyBindPose* cls = ctx.classes.class_data(ctx.table[moby].class_id);
    if (cls == nullptr) return std::nullopt;
    return anim_frame_of(*cls, ctx.table[moby].anim);
}

std::optional<uint64_t> hop_gun(const MobyArray& t, uint64_t moby) {
    const int32_t n = hsh::pvar_i32(t, moby, hpv::kGun);
    // The link is index + 1, as in the shot's block. Without a gun the burst still runs its course
    // but spawns no shots.
    if (n <= 0 || static_cast<uint64_t>(n) - 1 >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n) - 1;
}

void hop_patrol(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const int32_t patrol = hop_path_of(t, moby, hpv::kPatrolPath);
    const int32_t p = hsh::pvar_i32(t, moby, hpv::kPoint);
    const float d = hop_flat_to(t[moby], hop_path_point(ctx.game, sense.patrol_valid, patrol, p));
    // The point counts as reached once the walker's speed is greater than the distance left, so
    // the walk doesn't overshoot and turn back. At speed 0 the test fails even at distance 0.
    if (hsh::pvar_f32(t, moby, hpv::kWalkerSpeed) > d) {
        const int16_t dir = hsh::pvar_i16(t, moby, hpv::kDirection);
        const int64_t count =
            sense.patrol_valid ? static_cast<int64_t>(ctx.game.path_table[static_cast<uint64_t>(patrol)].size()) : 0;
        // Worked out in 64 bits, so adding the direction can't overflow.
        int64_t next = int64_t{p} + dir;
        // Turns round at either end of the path. With 4 points, p 3 and direction 1, next would be
        // 4; the direction becomes -1 and the next point is 2. The speed is cleared so the way
        // back starts from rest.
        if (next < 0 || next >= count) {
            hsh::set_pvar_f32(t, moby, hpv::kWalkerSpeed, 0.0f);
            pvar_write_u16(t, moby, hpv::kDirection, wrapping_cast<uint16_t>(static_cast<int16_t>(-dir)));
            next = int64_t{p} - dir;
        }
        pvar_write_u32(t, moby, hpv::kPoint, wrapping_cast<uint32_t>(next));
    }
    // Read again, because the block above may just have moved on to another point.
    const Ps2Vec goal = hop_path_point(ctx.game, sense.patrol_valid, patrol, hsh::pvar_i32(t, moby, hpv::kPoint));
    HostPoint4 made{};
    creature_goto_point(ctx, moby, hpv::kWalker, hsh::vec(goal), made);
    if (!sense.target_valid || pvar_read_u32(t, moby, hpv::kTargetStatus) == kNoTarget) return;
    // Reached only with a target in view, so the countdown stands still while there is none.
    if (pvar_countdown_u32(t, moby, hpv::kDecision) == 0) return;
    const int32_t hop = hop_path_of(t, moby, hpv::kHopPath);
    // kPoint is an index into the patrol path up to here and into the hop path from here on, so it
    // has to be rewritten together with the change of state.
    pvar_write_u32(t, moby, hpv::kPoint,
                   wrapping_cast<uint32_t>(path_nearest_point(ctx.game, sense.hop_valid, hop, t[moby].position)));
    t[moby].state = hop_state::kToHopPoint;
}

void hop_to_hop_point(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const int32_t hop = hop_path_of(t, moby, hpv::kHopPath);
    // Looked up afresh each tick, so the goal can change to another point if the gunner is pushed
    // off its way.
    const int32_t p = path_nearest_point(ctx.game, sense.hop_valid, hop, t[moby].position);
    pvar_write_u32(t, moby, hpv::kPoint, wrapping_cast<uint32_t>(p));
    const Ps2Vec goal = hop_path_point(ctx.game, sense.hop_valid, hop, p);
    const float d = hop_flat_to(t[moby], goal);
    // Walks on only while at least 1.0 away and not within one step. At distance 0.5, or at
    // distance 1.2 with speed 1.5, it stops and aims.
    if (d >= 1.0f && d >= hsh::pvar_f32(t, moby, hpv::kWalkerSpeed)) {
        HostPoint4 made{};
        creature_goto_point(ctx, moby, hpv::kWalker, hsh::vec(goal), made);
        if (hop_last_started(t, moby) != 2) moby_play_anim(ctx, moby, 2, 0, static_cast<int32_t>(hop_draw(ctx) & 3u) + 7);
        return;
    }
    hsh::set_pvar_f32(t, moby, hpv::kWalkerSpeed, 0.0f);
    t[moby].state = hop_state::kAim;
}

void hop_jump_down(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = hop_target_point(ctx, sense);
    hop_gunner_face_point(ctx, moby, hsh::f(target.x), hsh::f(target.y));
    const std::optional<float> f = hop_frame(ctx, moby);
    // The body moves only between frames 12 and 23 and with the phase at 0; outside that window
    // the code below waits for the animation's flag.
    if (f && *f > 12.0f && *f < 23.0f && hsh::f(t[moby].anim.phase) == 0.0f) {
        const hsh::Vec4 goal = hsh::vec(hop_point(ctx, moby, 0)), p = hsh::vec(t[moby].position);
        HostPoint4 delta{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2], goal[3] - p[3]};
        const float len = host::sqrt_f32(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
        constexpr float kStep = 0.40000004f;
        // Caps the step at 0.4 a tick: a distance of 2.0 is scaled by 0.2. Within 0.4 the whole
        // remainder is used, so the last step ends on hop point 0 without passing it.
        if (len > kStep) {
            const float k = kStep / len;
            for (size_t i = 0; i < 3; ++i) delta[i] = delta[i] * k;
        }
        moby_move_collide(ctx, moby, 0.6f, 0.6f, 0.0f, delta, 0);
        return;
    }
    if (moby_anim_flag1(t, moby) == 0) return;
    // A hop leaves the countdown at 0, so without a fresh one the gunner would hop again on its
    // first aiming tick with a target.
    hop_decision_drawn(ctx, moby);
    t[moby].state = hop_state::kAim;
    hop_play_unless_last(ctx, moby, 0, 0, hsh::scaled_frames(ctx, 10));
}

void hop_strike(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = hop_target_point(ctx, sense);
    hop_gunner_face_point(ctx, moby, hsh::f(target.x), hsh::f(target.y));
    const std::optional<float> f = hop_frame(ctx, moby);
    // Each tick inside this window sends the hit again, with the joint's position of that tick.
    if (f && *f > 16.5f && *f < 20.0f) {
        const HostVec4 j = moby_joint_world(ctx, moby, 4);
        const hsh::Vec4 p = hsh::vec(t[moby].position);
        const float dx = j[0] - p[0], dy = j[1] - p[1];
        const float len = host::sqrt_f32(dx * dx + dy * dy);
        // The flat direction from the body to the joint, of length 1, or zero when the joint is
        // straight above or below. With z fixed at 1.0 below, the hit points as much up as
        // outward.
        const float ux = len == 0.0f ? 0.0f : dx / len, uy = len == 0.0f ? 0.0f : dy / len;
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = moby;
        hit.direction = hsh::point(ux, uy, 1.0f, j[3] - p[3]);
        hit.hit_kind = 1;
        hit.strength = hsh::w(1.0f);
        hit.direction_present = 1;
        collision_query_ctx(ctx, hsh::w(0.8f), hsh::point(j[0], j[1], j[2] - 0.25f, j[3]), 0, 1, moby, hit);
    }
    // Goes back by way of the walk, which finds the nearest hop point again; a gunner already
    // standing there is aiming one tick later.
    if (moby_anim_flag1(t, moby) != 0) t[moby].state = hop_state::kToHopPoint;
}

void hop_die(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Nothing happens until the jump step reports one of these bits, so the body finishes its fall
    // before it breaks up.
    if ((creature_jump_step(ctx, moby, hpv::kMotion) & 0x160u) == 0) return;
    // Copied first, so the explosion and every piece of debris use the place of death whatever the
    // calls between do to the record. The removal comes last, since the calls before it still name
    // this moby.
    const Ps2Vec at = t[moby].position, rotation = t[moby].rotation;
    moby_on_destroyed(ctx, moby, 0, -1);
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, moby, at, 0);
    for (const uint16_t c : kHopGunnerDebris) spawn_moby_at_spread(ctx, moby, c, at, rotation, 0, 0);
    hop_gunner_remove(ctx, moby);
}

}  // namespace

void hop_gunner_face_point(ServicesContext& ctx, uint64_t moby, float x, float y) {
    const MobyRecord& m = ctx.table[moby];
    const float goal = creature_angle_to(hsh::f(m.position.x), hsh::f(m.position.y), x, y);
    // The turn speed is kept in the pvars, so a turn carries on smoothly when one facing state
    // follows another.
    moby_seek_angle(ctx, moby, goal, kHopTurnRate, kHopTurnRate, kHopTurnTop, hpv::kTurnSpeed);
}

void hop_gunner_start_hop(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The hop step interpolates from this point, so it must be stored before the gunner leaves the
    // ground and stay unchanged until it lands.
    pvar_write_vec4(t, moby, hpv::kTakeoff, t[moby].position);
    // Hop points work in pairs: flipping the lowest bit takes 0 to 1 and back, or 2 to 3 and back.
    // A path therefore needs an even number of points.
    const int32_t n = hsh::pvar_i32(t, moby, hpv::kPoint) ^ 1;
    pvar_write_u32(t, moby, hpv::kPoint, wrapping_cast<uint32_t>(n));
    t[moby].state = hop_state::kHop;
    const hsh::Vec4 l = hsh::vec(hop_point(ctx, moby, n)), p = hsh::vec(t[moby].position);
    const MobyRecord& m = t[moby];
    // Projects the way to the landing point on the matrix's second row; the sign tells which side
    // the landing lies on and so picks sequence 18 or 16.
    const float s = ((l[0] - p[0]) * hsh::f(m.matrix[4]) + (l[1] - p[1]) * hsh::f(m.matrix[5])) +
                    (l[2] - p[2]) * hsh::f(m.matrix[6]);
    hop_play_unless_last(ctx, moby, s < 0.0f ? 18 : 16, 0, hsh::scaled_frames(ctx, 5));
}

void hop_gunner_start_fire(ServicesContext& ctx, uint64_t moby, bool random_extra) {
    MobyArray& t = ctx.table;
    // The fire step adds 1 before it uses the count, so the first shot sees 2.0 and the burst ends
    // at 21.0, after 20 firing steps.
    hsh::set_pvar_f32(t, moby, hpv::kBurst, 1.0f);
    t[moby].state = hop_state::kFire;
    pvar_write_u16(t, moby, hpv::kShotCounter, 0);
    if (hop_last_started(t, moby) == 6) return;
    int32_t blend = hsh::scaled_frames(ctx, 10);
    if (random_extra) {
        // Adds 0 to r frames, both included; the + 1 also keeps the divisor above zero.
        const int32_t r = hsh::scaled_frames(ctx, 7);
        blend = blend + static_cast<int32_t>(hop_draw(ctx) % static_cast<uint32_t>(r + 1));
    }
    moby_play_anim(ctx, moby, 6, 0, blend);
}

void hop_gunner_start_melee(ServicesContext& ctx, uint64_t moby) { hop_strike_drawn(ctx, moby); }

void hop_gunner_aim_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = hop_target_point(ctx, sense);
    hop_gunner_face_point(ctx, moby, hsh::f(target.x), hsh::f(target.y));
    // Two separate draws: the first decides whether to start anything, the second picks sequence 0
    // or 1. After sequence 0, a first draw of 1 goes on, but the second may pick 0 again. After
    // any sequence above 1 the test passes every time.
    if (moby_anim_flag1(t, moby) != 0 && (hop_draw(ctx) & 1u) != hop_last_started(t, moby)) {
        const uint32_t b = hop_draw(ctx);
        const int32_t s = hsh::scaled_frames(ctx, 7);
        const uint32_t c = rand_next(ctx.seed) & 0x7FFFFFFFu;
        moby_play_anim(ctx, moby, static_cast<uint8_t>(b & 1u), 0, s + static_cast<int32_t>(c % 7u));
    }
    // Comes before the target test, so a gunner that has lost its target still takes its rest.
    if (hsh::pvar_i16(t, moby, hpv::kHops) > 5) return hop_rest(ctx, moby, true);
    if (!sense.target_valid) return;
    if (pvar_read_u32(t, moby, hpv::kTargetStatus) != kNoTarget) {
        const uint32_t left = pvar_read_u32(t, moby, hpv::kDecision);
        // A hop that falls due wins over the strike test below, even with the target in reach.
        if (left <= 1) {
            pvar_write_u32(t, moby, hpv::kDecision, 0);
            return hop_gunner_start_hop(ctx, moby);
        }
        pvar_write_u32(t, moby, hpv::kDecision, left - 1);
    }
    if (hop_flat_to(t[moby], target) < kHopStrikeReach) {
        t[moby].state = hop_state::kStrike;
        hop_play_unless_last(ctx, moby, 13, 0, hsh::scaled_frames(ctx, 10));
    }
}

void hop_gunner_hop_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    const hsh::Vec4 base = hsh::vec(hop_target_point(ctx, sense));
    const Ps2Vec target = hsh::point(base[0], base[1], base[2] + 0.75f, base[3]);
    hop_gunner_face_point(ctx, moby, hsh::f(target.x), hsh::f(target.y));
    const std::optional<float> f = hop_frame(ctx, moby);
    // Waits until the blend into the hop sequence is over, so the flight doesn't begin during the
    // blend.
    if (f && *f > 12.0f && *f < 23.0f && t[moby].anim.current_sequence == t[moby].anim.target_sequence) {
        const hsh::Vec4 c = hsh::pvar_vec(t, moby, hpv::kTakeoff);
        const hsh::Vec4 l = hsh::vec(hop_point(ctx, moby, hsh::pvar_i32(t, moby, hpv::kPoint)));
        // The same as (frame - 12) / 11: frame 12 gives 0, 17.5 gives 0.5 and 23 gives 1.
        float d = 1.0f + (23.0f - *f) / -11.0f;
        d = d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
        // Runs from -1 to 1 over the flight, so the added height 2 * (1 - e * e) is 0 at both ends
        // and 2.0 in the middle. At frame 14.75, d is 0.25, e is -0.5 and the height is 1.5.
        const float e = (d - 0.5f) * 2.0f;
        t[moby].position = hsh::point(c[0] + d * (l[0] - c[0]), c[1] + d * (l[1] - c[1]),
                                      c[2] + d * (l[2] - c[2]) + 2.0f * (1.0f - e * e), c[3] + d * (l[3] - c[3]));
        return;
    }
    if (moby_anim_flag1(t, moby) == 0) return;
    const hsh::Vec4 p = hsh::vec(t[moby].position);
    // A line of sight from 1.0 above the gunner's position to 0.75 above the target's.
    const CollisionResult line = collision_segment_query(ctx, hsh::point(p[0], p[1], p[2] + 1.0f, p[3]), target, 0, 1, moby);
    // The order sets the priority on landing: rest, strike, fire, then aim. Firing needs the line
    // to meet the target itself, so a wall or another moby in between leads to aiming.
    if (hsh::pvar_i16(t, moby, hpv::kHops) > 5) return hop_rest(ctx, moby, false);
    if (hop_flat_to(t[moby], target) < kHopStrikeReach) return hop_strike_drawn(ctx, moby);
    if (line.kind == kHitMoby && sense.target_valid && line.moby_index == sense.target)
        return hop_gunner_start_fire(ctx, moby, false);
    t[moby].state = hop_state::kAim;
    hop_play_unless_last(ctx, moby, 0, 0, hsh::scaled_frames(ctx, 5));
    hop_decision_drawn(ctx, moby);
}

void hop_gunner_fire_step(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    if (hop_flat_to(t[moby], hop_target_point(ctx, sense)) < kHopStrikeReach) {
        // Cleared so that a later burst isn't held up by the gap left over from this one.
        pvar_write_u32(t, moby, hpv::kShotInterval, 0);
        return hop_strike_drawn(ctx, moby);
    }
    const uint32_t interval = pvar_read_u32(t, moby, hpv::kShotInterval);
    // Both 0 and 1 fire on this tick.
    if (interval >= 2) {
        pvar_write_u32(t, moby, hpv::kShotInterval, interval - 1);
        return;
    }
    const float load = hsh::f(ctx.game.load_factor), load2 = hsh::f(ctx.game.load_extra);
    // The gap between shots grows with load: load 1.0 and load2 0.5 give 1.65, cut to 1, plus 5 is
    // 6 frames before scaling. The sum is 64-bit because the saturated value can be INT32_MAX
    // already.
    const int64_t frames = int64_t{saturating_cast<int32_t>(1.3f * load2 + load)} + 5;
    pvar_write_u32(t, moby, hpv::kShotInterval,
                   wrapping_cast<uint32_t>(hsh::scaled_frames(ctx, frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames))));
    const float c = hsh::pvar_f32(t, moby, hpv::kBurst) + 1.0f;
    hsh::set_pvar_f32(t, moby, hpv::kBurst, c);
    const int16_t n = hsh::pvar_i16(t, moby, hpv::kShotCounter);
    const std::optional<uint64_t> gun = hop_gun(t, moby);
    // When either load reaches 0.8, only the even counters 0, 2 and 4 of each five spawn a shot.
    // The burst count has already gone up, so load thins the burst out but doesn't add firing
    // steps.
    if (((load < 0.8f && load2 < 0.8f) || n % 2 == 0) && gun) {
        const HostVec4 muzzle = moby_joint_world(ctx, *gun, 0);
        const float a = hsh::f(t[moby].rotation.z);
        constexpr float kPerTick = 1.0f / 60.0f;
        // 20 units a second, or 0.333 a tick, along the heading. The drop is 1 / c of that: 0.167
        // a tick at the first shot's c of 2 and 0.016 at 21, so the burst starts steep and sweeps
        // outward.
        const Ps2Vec v = hsh::point(host::cos_f32(a) * 20.0f * kPerTick, host::sin_f32(a) * 20.0f * kPerTick,
                                    (-1.0f / c) * 20.0f * kPerTick, 0.0f);
        const HopShotSpawn s = hop_gunner_spawn_shot(ctx, v, hsh::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3]), moby,
                                                     sense.target_valid, sense.target, 180,
                                                     wrapping_cast<uint32_t>(int32_t{n}));
        // Multiplies the scale the shot was spawned with, and only once a slot was really taken.
        if (s.spawned) t[s.shot].scale = hsh::w(hsh::f(t[s.shot].scale) * 1.7f);
    }
    // Cycles through 0 to 4, the range that the thinning above and the shot's burst light rely on.
    pvar_write_u16(t, moby, hpv::kShotCounter, n + 1 < 5 ? static_cast<uint16_t>(n + 1) : 0);
    if (c > 20.0f) {
        // Counted per finished burst, so one broken off by a strike doesn't bring the rest nearer.
        pvar_write_u16(t, moby, hpv::kHops, wrapping_cast<uint16_t>(hsh::pvar_i16(t, moby, hpv::kHops) + 1));
        hop_gunner_start_hop(ctx, moby);
    }
}

void hop_gunner_states(ServicesContext& ctx, uint64_t moby, const HopSense& sense) {
    MobyArray& t = ctx.table;
    switch (t[moby].state) {
        case hop_state::kPatrol: return hop_patrol(ctx, moby, sense);
        case hop_state::kToHopPoint: return hop_to_hop_point(ctx, moby, sense);
        case hop_state::kAim: return hop_gunner_aim_step(ctx, moby, sense);
        case hop_state::kHop: return hop_gunner_hop_step(ctx, moby, sense);
        case hop_state::kFire: return hop_gunner_fire_step(ctx, moby, sense);
        case hop_state::kJumpDown: return hop_jump_down(ctx, moby, sense);
        case hop_state::kStrike: return hop_strike(ctx, moby, sense);
        case hop_state::kFlinch:
        case hop_state::kRest:
            // Returns to aiming without drawing a new decision, so the countdown goes on from
            // whatever was left.
            if (moby_anim_flag1(t, moby) == 0) return;
            t[moby].state = hop_state::kAim;
            return hop_play_unless_last(ctx, moby, 0, 0, hsh::scaled_frames(ctx, 10));
        case hop_state::kKnockedBack: {
            const uint32_t r = creature_jump_step(ctx, moby, hpv::kMotion);
            // Tested before the removal bits, so when both are set the gunner goes back to
            // fighting. The removal below despawns it directly, without the explosion and debris
            // of the dying state.
            if ((r & jump_bits::kAnimEnded) != 0) {
                if (hop_flat_to(t[moby], hop_target_point(ctx, sense)) < kHopStrikeReach) return hop_gunner_start_melee(ctx, moby);
                return hop_gunner_start_fire(ctx, moby, true);
            }
            if ((r & 0x120u) != 0) despawn_moby(ctx, moby);
            return;
        }
        case hop_state::kDying: return hop_die(ctx, moby);
        default: return;
    }
}

}  // namespace qz::game
