// The dedaza gunner's tick: sensing, the area and its retreat point, the hit
// reactions, the states, the posture, the gun and the fall; and its death
// burst.
#include "qz-game/src/moby_update/classes/units/dedaza/gunner.hpp"

#include <bit>
#include <numbers>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dgf = dedaza_gunner_field;
namespace dgs = dedaza_gunner_state;
namespace dgh = creature_host;
using GnVec = dgh::Vec4;

constexpr float kGnPi = std::numbers::pi_v<float>;
constexpr float kGnTwoPi = 2.0f * kGnPi;
// 15 degrees in radians: the facing tolerance, and the largest angle a shot may leave the body's
// heading.
constexpr float kGnFifteen = 0.261799395f;
constexpr GroundStepParams kGnStep{0.5f, 1.0f, 0.5f, 0.5235988f};

float gn_f(const MobyArray& t, uint64_t m, uint64_t at) { return dgh::pvar_f32(t, m, at); }
void gn_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { dgh::set_pvar_f32(t, m, at, v); }
uint8_t gn_b(const MobyArray& t, uint64_t m, uint64_t at) { return dgh::pvar_u8(t, m, at); }
int32_t gn_frames(const ServicesContext& ctx, int32_t n) { return dgh::scaled_frames(ctx, n); }
GnVec gn_pos(const MobyArray& t, uint64_t m) { return dgh::vec(t[m].position); }
float gn_heading(const MobyArray& t, uint64_t m) { return dgh::f(t[m].rotation.z); }

// Takes the difference of two headings to the smaller angle between them, without sign. The
// difference must lie within two pi: 6.0 gives 0.283.
float gn_fold(float d) {
    float a = dgh::abs_by_compare(d);
    if (a > kGnPi) a = kGnTwoPi - a;
    return a;
}
// Into -pi..pi by adding or subtracting pi twice.
float gn_wrap(float x) {
    // Folds once, so the input must lie within three pi of zero for the result to be in range.
    // Traced: 4.0 gives -2.283.
    if (x > kGnPi) return (x - kGnPi) - kGnPi;
    if (x < -kGnPi) return (x + kGnPi) + kGnPi;
    return x;
}
float gn_angle_to(const GnVec& a, const GnVec& b) { return creature_angle_to(a[0], a[1], b[0], b[1]); }

// The blend length is given in nominal frames and scaled to the current frame rate here, so
// callers pass plain counts.
void gn_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) { moby_play_anim(ctx, m, s, 0, gn_frames(ctx, n)); }
bool gn_ended(const MobyArray& t, uint64_t m) { return (t[m].anim.advance_flags & 2u) != 0; }
// The damped turn keeps its rate in kTurnRate between ticks; gn_walk reads that word back to lean
// the head and body into the turn.
void gn_turn(ServicesContext& ctx, uint64_t m, const GnVec& p, float r, float a, float top) {
    moby_turn_damped(ctx, m, gn_angle_to(gn_pos(ctx.table, m), p), r, a, top, dgf::kTurnRate);
}

// The gun is linked as index + 1, with 0 for none, and a link outside the table also counts as
// none. Callers must cope with a gunner that has no gun.
std::optional<uint64_t> gn_gun(const MobyArray& t, uint64_t m) {
    const uint32_t k = pvar_read_u32(t, m, dgf::kGun);
    if (k == 0 || uint64_t{k} - 1 >= t.size()) return std::nullopt;
    return uint64_t{k} - 1;
}

// A step along the heading by `length`: x and y (and z with `full`) of the
// accepted place; whether the ground took it.
bool gn_step(ServicesContext& ctx, uint64_t m, float heading, float length, bool full, uint32_t flags = 0,
             bool (*inside)(const ServicesContext&, uint64_t, const HostPoint4&) = nullptr) {
    // With `full` a refused step, or one that `inside` rejects, leaves the position untouched.
    // Without it x and y are taken from `next` even when the ground refused, `inside` is not
    // asked, and the height is left to the fall in gn_tick_end.
    MobyArray& t = ctx.table;
    HostPoint4 current = gn_pos(t, m);
    HostPoint4 next{current[0] + host::cos_f32(heading) * length, current[1] + host::sin_f32(heading) * length,
                    current[2], current[3]};
    const bool ok = creature_ground_step(ctx, m, kGnStep, current, &next, flags) == 1;
    if (full) {
        if (!ok || (inside != nullptr && !inside(ctx, m, next))) return false;
        t[m].position = dgh::words(next);
        return true;
    }
    t[m].position.x = dgh::w(next[0]);
    t[m].position.y = dgh::w(next[1]);
    return ok;
}

// What the tick has sensed, filled in by dedaza_gunner_update before the states run, so each state
// decides on the same picture. Turning and shots use `aim`, while the distances are measured to
// the target's position.
struct GnTick {
    TargetPick target;
    GnVec aim{};
    uint64_t area = 0;
    GunnerSense sense;
    float frame = 0;
    float height_gap = 0;
};

// The index isn't checked here. The update has already refused an area outside the path table
// before a state can call this.
uint64_t gn_area_of(const MobyArray& t, uint64_t m) {
    const uint64_t at = pvar_read_u16(t, m, dgf::kAreaSelect) != 0 ? dgf::kAreaA : dgf::kAreaB;
    return static_cast<uint64_t>(dgh::pvar_i32(t, m, at));
}

bool gn_in_area(const ServicesContext& ctx, uint64_t m, const HostPoint4& p) {
    return region_contains(ctx, gn_area_of(ctx.table, m), p[0], p[1]);
}

// State and sequence change together, so that a new state doesn't go on testing the end of the old
// animation.
void gn_strike_or_aim(ServicesContext& ctx, uint64_t m, uint8_t state, uint8_t seq) {
    ctx.table[m].state = state;
    gn_play(ctx, m, seq, 7);
}

// ---- The states -----------------------------------------------------------------------

void gn_start(ServicesContext& ctx, uint64_t m) {
    // Runs for one tick and leaves for aim or idle. One draw decides the mirror flag and, unless
    // the gunner starts alerted, a second picks the idle sequence.
    MobyArray& t = ctx.table;
    t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kCollected);
    gn_setf(t, m, dgf::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    pvar_write_u8(t, m, 40, 1);
    // Must be 1 before the next tick, as the update removes a gunner past the start state whose
    // word differs.
    pvar_write_u8(t, m, dgf::kAlive, 1);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u16(t, m, dgf::kHitLock, 0);
    pvar_write_u8(t, m, dgf::kAggravation, 0);
    pvar_write_u8(t, m, dgf::kRunHold, 0);
    gn_setf(t, m, dgf::kFallSpeed, 0.0f);
    pvar_write_u8(t, m, 88, 8);
    // The starting height is the reference for the fall limit: gn_tick_end destroys a gunner more
    // than 5 units below it.
    gn_setf(t, m, dgf::kHome, dgh::f(t[m].position.z));
    pvar_write_u8(t, m, 90, 10);
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kMirrorMiddleRow);
    if (gn_b(t, m, dgf::kStartAlerted) != 0) {
        gn_play(ctx, m, 3, 10);
        t[m].state = dgs::kAim;
        return;
    }
    gn_play(ctx, m, (rand_next(ctx.seed) & 1u) == 0 ? 1 : 0, 10);
    t[m].state = dgs::kIdle;
}

// The order sets the priority: aggravation starts a chase, then a retreat is tried, and only then
// do the shooting and striking ranges count.
void gn_idle(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    if (gn_ended(t, m)) gn_play(ctx, m, (rand_next(ctx.seed) & 1u) == 0 ? 1 : 0, 10);
    gn_turn(ctx, m, k.aim, 0.04f, 0.3f, 0.122173056f);
    if (k.sense.aggravated) {
        gn_play(ctx, m, 11, 8);
        t[m].state = dgs::kRun;
        return;
    }
    if (gunner_try_retreat(ctx, m, k.sense, 8, 8)) return;
    const float d = k.sense.target_distance;
    if (d < 14.0f && d >= 2.5f && k.height_gap < 8.0f) {
        // Tested before the line of sight, so no collision query is made while the gunner couldn't
        // attack anyway.
        if (gunner_fire_cooldown(t, m) != 0) return;
        const GnVec p = gn_pos(t, m);
        // Both ends are raised by half a unit, so the line doesn't run along the floor.
        const CollisionResult r =
            collision_segment_query(ctx, dgh::point(p[0], p[1], p[2] + 0.5f, p[3]),
                                    dgh::point(k.aim[0], k.aim[1], k.aim[2] + 0.5f, k.aim[3]), 0, 1, m);
        if (r.kind == kHitNone) return;
        // With a target, the first thing hit must be that very moby; a wall or another moby in
        // between keeps the gunner idle. Without one, a hit on anything but a moby passes.
        const bool seen = r.kind == kHitMoby ? (k.target.found != 0 && r.moby_index == k.target.index)
                                             : k.target.found == 0;
        if (seen) gn_strike_or_aim(ctx, m, dgs::kAim, 3);
        return;
    }
    if (d < 2.5f || (d == 2.5f && k.height_gap >= 8.0f)) {
        const int16_t cool = gunner_fire_cooldown(t, m);
        if (cool > 0) {
            // A target that comes close shortens a long cooldown to 20 frames: with 150 left after
            // a burst the strike follows 20 frames later, while 12 left stays 12.
            const int32_t short_cool = gn_frames(ctx, 20);
            if (cool > short_cool) pvar_write_u16(t, m, dgf::kFireCooldown, wrapping_cast<uint16_t>(short_cool));
        } else {
            gn_strike_or_aim(ctx, m, dgs::kStrike, 7);
        }
    }
}

void gn_walk(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    // The walk starts beyond 14 units and ends below 13, so a target moving about near one limit
    // doesn't make the gunner flip between walking and idling.
    if (k.sense.target_distance < 13.0f || k.sense.retreat_distance < 1.0f) {
        gn_play(ctx, m, 0, 10);
        t[m].state = dgs::kIdle;
        return;
    }
    gn_turn(ctx, m, k.sense.retreat_point, 0.03f, 0.3f, 0.0785398185f);
    // Leans into the turn, limited to 45 degrees: a rate of 0.02 gives 0.6, so the head turns 0.42
    // and the body 0.24. The values last because gn_tick_end doesn't aim the head and body at the
    // target in this state.
    float v = gn_f(t, m, dgf::kTurnRate) * 30.0f;
    v = v < -0.785398185f ? -0.785398185f : (v > 0.785398185f ? 0.785398185f : v);
    gn_setf(t, m, dgf::kHeadYaw, 0.7f * v);
    gn_setf(t, m, dgf::kBodyYaw, 0.4f * v);
    gn_step(ctx, m, gn_heading(t, m), 0.0416666679f, false);
}

void gn_run(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    // Reloaded on every running tick, so the 100 frames begin to count down only when the run is
    // over.
    pvar_write_u32(t, m, dgf::kRetreatCooldown, static_cast<uint32_t>(gn_frames(ctx, 100)));
    const float d = k.sense.target_distance;
    // One state serves two purposes: an aggravated gunner chases the target, while a calm one
    // flees to the retreat point.
    if (k.sense.aggravated) {
        gn_turn(ctx, m, k.aim, 0.04f, 0.3f, 0.081448704f);
        // A step that would leave the area or that the ground refuses isn't taken at all. The
        // gunner then stays in the run state but shows the standing sequence 0.
        const bool took = gn_step(ctx, m, gn_heading(t, m), 0.1f, true, 0, &gn_in_area);
        const uint8_t wanted = took ? 11 : 0;
        const uint8_t hold = gn_b(t, m, dgf::kRunHold);
        // The hold keeps the two sequences from alternating at the area's edge. A value of 1
        // already counts as run out, so a hold of 15 is lowered on 14 ticks and a change is
        // possible on the 15th.
        if (hold != 0 && hold - 1 != 0) {
            pvar_write_u8(t, m, dgf::kRunHold, static_cast<uint8_t>(hold - 1));
        } else {
            pvar_write_u8(t, m, dgf::kRunHold, 0);
            if (wanted != t[m].anim.target_sequence) {
                gn_play(ctx, m, wanted, 10);
                pvar_write_u8(t, m, dgf::kRunHold, wrapping_cast<uint8_t>(gn_frames(ctx, 15)));
            }
        }
        if (gunner_fire_cooldown(t, m) != 0) return;
        // Close and facing the target it strikes; failing that, anything under 14 units makes it
        // stop and aim. The hold is cleared so that the next chase can change sequence at once.
        if (d < 1.0f && gunner_facing_point(t, m, k.aim[0], k.aim[1])) {
            gn_strike_or_aim(ctx, m, dgs::kStrike, 7);
            pvar_write_u8(t, m, dgf::kRunHold, 0);
        } else if (d < 14.0f) {
            gn_strike_or_aim(ctx, m, dgs::kAim, 3);
            pvar_write_u8(t, m, dgf::kRunHold, 0);
        }
        return;
    }
    if (d < 1.0f && gunner_facing_point(t, m, k.aim[0], k.aim[1])) {
        gn_strike_or_aim(ctx, m, dgs::kStrike, 7);
        return;
    }
    // The flight starts below 8 units and ends above 9, which leaves a margin against starting it
    // again at once.
    if (d > 9.0f) {
        gn_strike_or_aim(ctx, m, dgs::kAim, 3);
        return;
    }
    if (k.sense.retreat_distance < 1.0f) {
        gn_play(ctx, m, 0, 10);
        t[m].state = dgs::kIdle;
        return;
    }
    gn_turn(ctx, m, k.sense.retreat_point, 0.035f, 0.3f, 0.0785398185f);
    gn_step(ctx, m, gn_heading(t, m), 0.1f, false);
}

void gn_hop(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].anim.target_sequence != 2) {
        gn_play(ctx, m, 2, 7);
        // A negative fall speed moves up, since gn_tick_end subtracts it from the height and adds
        // 0.00272 per tick. From here it rises for about 46 ticks and gains about 2.9 units.
        gn_setf(t, m, dgf::kFallSpeed, -0.127800018f);
    } else if (gn_ended(t, m)) {
        gn_play(ctx, m, 0, 10);
        t[m].state = dgs::kIdle;
    }
}

void gn_aim(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    gn_turn(ctx, m, k.aim, 0.03f, 0.3f, 0.093084231f);
    // Once the opening sequence has run out the gunner holds sequence 4; testing for 4 keeps it
    // from being restarted at each end.
    if (gn_ended(t, m) && t[m].anim.current_sequence != 4) gn_play(ctx, m, 4, 7);
    if (gunner_try_retreat(ctx, m, k.sense, 9, 5)) return;
    const float d = k.sense.target_distance;
    if (d < 2.5f) {
        gn_strike_or_aim(ctx, m, dgs::kStrike, 7);
        return;
    }
    const GnVec here = gn_pos(t, m);
    const GnVec eye{dgh::finite_or_limit(dgh::f(ctx.view_position.x)), dgh::finite_or_limit(dgh::f(ctx.view_position.y)),
                    0.0f, 0.0f};
    // The bearing from the camera to the gunner, compared with the camera's yaw: within 35 degrees
    // the gunner counts as in view, and it doesn't open fire outside that.
    const float bearing = gn_angle_to(eye, here);
    const bool in_view = gn_fold(dgh::f(ctx.camera_yaw) - bearing) < 0.610865235f;
    // A burst also needs the gunner's own heading to be within 45 degrees of the target. Failing
    // any of these it goes on aiming and turning.
    if (gunner_fire_cooldown(t, m) == 0 && d < 14.0f && k.height_gap < 4.0f && in_view &&
        gn_fold(gn_heading(t, m) - gn_angle_to(here, k.aim)) < 0.785398185f) {
        gn_strike_or_aim(ctx, m, dgs::kBurst, 5);
        gunner_set_fire_cooldown(ctx, m, 30);
        pvar_write_u8(t, m, dgf::kShotsLeft, 3);
    } else if (d > 14.0f) {
        t[m].state = k.sense.aggravated ? dgs::kRun : dgs::kIdle;
        gn_play(ctx, m, 6, 10);
        gunner_set_fire_cooldown(ctx, m, 30);
    }
}

void gn_fire(ServicesContext& ctx, uint64_t m, uint64_t gun, const GnTick& k) {
    MobyArray& t = ctx.table;
    const HostVec4 muzzle = moby_joint_world(ctx, gun, 0);
    const float dx = k.aim[0] - muzzle[0], dy = k.aim[1] - muzzle[1], dz = k.aim[2] - muzzle[2];
    float yaw = creature_angle_of(dx, dy);
    // A target more than 15 degrees off the heading is not followed: the shot leaves straight
    // along the body, so the barrel and the shot don't visibly disagree.
    if (gn_fold(yaw - gn_heading(t, m)) > kGnFifteen) yaw = gn_heading(t, m);
    const float pitch = creature_angle_of(host::sqrt_f32(dx * dx + dy * dy), dz);
    const float cp = host::cos_f32(pitch);
    // The horizontal part is scaled by the cosine of the pitch, so the shot moves a sixth of a
    // unit per tick at any angle.
    const Ps2Vec v{dgh::w(host::cos_f32(yaw) * cp * 0.166666672f), dgh::w(host::sin_f32(yaw) * cp * 0.166666672f),
                   dgh::w(host::sin_f32(pitch) * 0.166666672f), Ps2Float{}};
    push_moby_event(ctx, 7, 0, m);
    ServicesShotParticles particles;
    spawn_shot184(ctx, particles, m, dgh::words(muzzle), v, 84);
    // Stops at 0 and doesn't wrap to 255, which would keep gn_burst from ending.
    const uint8_t left = gn_b(t, m, dgf::kShotsLeft);
    pvar_write_u8(t, m, dgf::kShotsLeft, left == 0 ? 0 : static_cast<uint8_t>(left - 1));
}

void gn_burst(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    gn_turn(ctx, m, k.aim, 0.04f, 0.3f, 0.0785398185f);
    if (k.sense.target_distance < 2.5f) gn_strike_or_aim(ctx, m, dgs::kStrike, 7);
    const std::optional<uint64_t> gun = gn_gun(t, m);
    // Fires on the tick in which the animation passes frame 2: last tick 1.6 and now 2.1 fires,
    // while 2.1 and then 2.6 doesn't. That gives one shot per pass of sequence 5, and it depends
    // on gn_tick_end storing the frame.
    if (t[m].anim.target_sequence == 5 && gn_f(t, m, dgf::kLastFrame) < 2.0f && k.frame >= 2.0f && gun) {
        gn_fire(ctx, m, *gun, k);
        return;
    }
    // The burst ends at the close of a sequence, when the shots are used up and the cooldown set
    // by gn_aim has run out. The new cooldown of 180 frames spaces the bursts.
    if (gn_ended(t, m) && gunner_fire_cooldown(t, m) == 0 && gn_b(t, m, dgf::kShotsLeft) == 0) {
        gunner_set_fire_cooldown(ctx, m, 180);
        t[m].state = dgs::kAim;
        gn_play(ctx, m, 4, 10);
    }
}

void gn_strike(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    gn_turn(ctx, m, k.aim, 0.04f, 0.3f, 0.093084231f);
    const GnVec here = gn_pos(t, m);
    // The blow lands only between frames 12 and 13, once the blend into the strike is over. The
    // target may have moved since the strike began, so distance, height and facing are tested
    // again here.
    if (t[m].anim.current_sequence == t[m].anim.target_sequence && k.frame >= 12.0f && k.frame < 13.0f &&
        k.height_gap < 2.0f && creature_host::flat_gap(here, k.aim) < 1.0f && gunner_facing_point(t, m, k.aim[0], k.aim[1]) &&
        k.target.found != 0) {
        const float h = gn_heading(t, m);
        HitTemplate hit;
        hit.source_kind = 1;
        hit.source = m;
        // The marker in w tells a receiver such as gn_take_hit to scale its push by the length of
        // this direction.
        hit.direction = {dgh::w(host::cos_f32(h)), dgh::w(host::sin_f32(h)), ps2::kOne,
                         Ps2Float::from_bits(kPlanarPushMarker)};
        hit.hit_kind = 1;
        hit.strength = ps2::kOne;
        hit.direction_present = 0;
        hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
        hit.byte_a = 0;
        hit.byte_b = 1;  // the u16 256: its high byte
        damage_submit(t, ctx.game.damage_table, k.target.index, hit);
    }
    if (gn_ended(t, m)) {
        t[m].state = dgs::kAim;
        gunner_set_fire_cooldown(ctx, m, 20);
        gn_play(ctx, m, 4, 7);
    }
}

// 2 / (15 x the frame factor), the product a console one.
float gn_slide_unit(const ServicesContext& ctx) {
    // The starting speed of a slide that dies out in 15 nominal frames. At a frame factor of 1 it
    // is 0.133 and gn_knocked takes off 0.00889 per tick, so the gunner slides about 1.07 units in
    // 15 ticks.
    return 2.0f / ps2_mul(ctx.game.frame_time_factor, Ps2Float::from_host(15.0f)).to_host();
}

void gn_knocked(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float v = gn_f(t, m, dgf::kSlide);
    if (v > 0.0f) {
        // The slide goes backward, since gn_take_hit has turned the gunner to face against the
        // push.
        const float dir = gn_wrap(gn_heading(t, m) + kGnPi);
        const float q = ps2_mul(ctx.game.frame_time_factor, Ps2Float::from_host(15.0f)).to_host();
        gn_setf(t, m, dgf::kSlide, v - 2.0f / (q * q));
        gn_step(ctx, m, dir, v, false, 1);
    }
    if (!gn_ended(t, m)) return;
    // Recovering swaps the two areas, so from the next tick the retreat point is looked for in the
    // other one. The cooldown below holds back a flight for 120 frames.
    pvar_write_u16(t, m, dgf::kAreaSelect, pvar_read_u16(t, m, dgf::kAreaSelect) == 0 ? 1 : 0);
    gn_play(ctx, m, t[m].state == dgs::kSlideBack ? 9 : 0, 9);
    t[m].state = dgs::kIdle;
    pvar_write_u32(t, m, dgf::kRetreatCooldown, static_cast<uint32_t>(gn_frames(ctx, 120)));
}

// The hit of the tick: the countdowns, then a flinch, a slide or the fall.
void gn_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = gunner_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, dgf::kHealth, 0, 4);
    // The hit lock and the fire cooldown count down here whether or not there is a hit, and
    // nowhere else, so this function must run on every tick.
    const uint16_t lock = pvar_read_u16(t, m, dgf::kHitLock);
    pvar_write_u16(t, m, dgf::kHitLock, lock == 0 ? 0 : static_cast<uint16_t>(lock - 1));
    const uint16_t cool = pvar_read_u16(t, m, dgf::kFireCooldown);
    pvar_write_u16(t, m, dgf::kFireCooldown, cool == 0 ? 0 : static_cast<uint16_t>(cool - 1));
    // States above kHeavy no longer react, which keeps a gunner that is already down from being
    // knocked down twice.
    if (rec.source_kind == kNoHitKind || r.record.source_kind == kNoHitKind || t[m].state > dgs::kHeavy ||
        pvar_read_u16(t, m, dgf::kHitLock) != 0)
        return;
    const float health = gn_f(t, m, dgf::kHealth) - dgh::f(r.damage);
    gn_setf(t, m, dgf::kHealth, health);
    // Damage that uses up the health forces reaction 1, the fall, whatever step the hit itself
    // asked for.
    const uint32_t reaction = health <= 0.0f ? 1 : r.step;
    // Stored in one byte, so the scaled count must stay below 256 to be kept whole.
    pvar_write_u8(t, m, dgf::kAggravation, wrapping_cast<uint8_t>(gn_frames(ctx, 240)));
    uint16_t source_class = 0;
    if (rec.source_kind == 1 && rec.source < t.size()) source_class = t[rec.source].class_id;
    const float dx = dgh::f(rec.direction.x), dy = dgh::f(rec.direction.y), dz = dgh::f(rec.direction.z);
    const bool marked = rec.direction.w.bits == kPlanarPushMarker;
    // The fatal reactions. The gunner goes down now and is reported destroyed, but the burst waits
    // until the jump in the kDown state is over.
    if (reaction == 1 || reaction == 2) {
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        pvar_write_u8(t, m, dgf::kFlashLength, 250);
        gn_setf(t, m, 132, 0.00555555616f);
        gn_setf(t, m, 140, 0.216666684f);
        gn_setf(t, m, 128, 0.0102777788f);
        gn_setf(t, m, 136, 0.283333361f);
        // A marked hit carries its strength in its length, so the horizontal values are scaled by
        // its x-y length and the vertical ones by its z.
        if (marked) {
            gn_setf(t, m, 136, gn_f(t, m, 136) * host::sqrt_f32(dx * dx + dy * dy));
            gn_setf(t, m, 140, gn_f(t, m, 140) * dz);
        }
        creature_jump_start(ctx, m, dgf::kKnockDown, creature_angle_of(dx, dy), 13, 1, 0);
        gn_setf(t, m, 192, 12.0f);
        gn_setf(t, m, 196, 25.0f);
        t[m].state = dgs::kDown;
        moby_on_destroyed(ctx, m, 0, -1);
    } else if (reaction == 3 || reaction == 6 || reaction == 4 || reaction == 5) {
        // Reactions 3 and 6 are a light flinch, 4 and 5 a heavy one with its own sequence, state
        // and flash length.
        const bool light = reaction == 3 || reaction == 6;
        pvar_write_u8(t, m, dgf::kFlashLength, light ? 150 : 250);
        gn_play(ctx, m, light ? 8 : 12, 5);
        t[m].state = light ? dgs::kLight : dgs::kHeavy;
        float slide = gn_slide_unit(ctx);
        if (light && (source_class == 176 || source_class == 305)) slide = slide * 0.5f;
        // Faces the gunner against the push, and the zero case avoids asking for the angle of a
        // null vector. Traced: a push along +x gives a heading of pi, and sliding backward from it
        // leads along +x again.
        const float heading = (dx == 0.0f && dy == 0.0f) ? kGnPi : host::atan2_f32(dy, dx) + kGnPi;
        if (marked) slide = slide * host::sqrt_f32(dx * dx + dy * dy);
        gn_setf(t, m, dgf::kSlide, slide);
        t[m].rotation.z = dgh::w(gn_wrap(heading));
    }
    creature_flash_start(ctx, m, dgf::kFlash);
}

// Comes after the states, because it poses the joints from the yaws they set and applies the fall
// speed that gn_hop may have changed.
void gn_tick_end(ServicesContext& ctx, uint64_t m, const GnTick& k) {
    MobyArray& t = ctx.table;
    creature_flash_tick(ctx, m, dgf::kFlash);
    const uint8_t st = t[m].state;
    if (st == dgs::kIdle || st == dgs::kRun || st == dgs::kHop || st == dgs::kAim || st == dgs::kBurst) {
        std::optional<GnVec> tracked;
        if (k.target.found != 0) tracked = dgh::vec(k.target.position);
        else if (ctx.hero_found && ctx.hero_slot < t.size()) tracked = gn_pos(t, ctx.hero_slot);
        if (tracked && creature_host::flat_gap(gn_pos(t, m), *tracked) < 24.0f) {
            // The angle to the target is limited to 55 degrees and shared equally: a target 40
            // degrees to the side turns body and head 20 degrees each.
            float a = gn_wrap(gn_angle_to(gn_pos(t, m), *tracked) - gn_heading(t, m));
            a = a < -0.959931076f ? -0.959931076f : (a > 0.959931076f ? 0.959931076f : a);
            gn_setf(t, m, dgf::kBodyYaw, a * 0.5f);
            gn_setf(t, m, dgf::kHeadYaw, a * 0.5f);
        }
    }
    if ((t[m].flags & moby_flag::kMirrorMiddleRow) != 0) {
        gn_setf(t, m, dgf::kHeadYaw, -gn_f(t, m, dgf::kHeadYaw));
        gn_setf(t, m, dgf::kBodyYaw, -gn_f(t, m, dgf::kBodyYaw));
    }
    joint_manip_update(ctx, m, m, dgf::kHeadManip, 5, dgh::w(0.018f), dgh::w(0.3f));
    joint_manip_update(ctx, m, m, dgf::kBodyManip, 6, dgh::w(0.024f), dgh::w(0.3f));
    joint_child_follow(ctx, m, dgf::kGun);
    // Positive speed is downward. A standing gunner also sinks a little on each tick and is put
    // back on the ground below, which resets the speed.
    const float v = gn_f(t, m, dgf::kFallSpeed) + 0.00272222259f;
    gn_setf(t, m, dgf::kFallSpeed, v);
    const GnVec p = gn_pos(t, m);
    const float z = p[2] - v;
    t[m].position.z = dgh::w(z);
    // Looks down from 2.5 units above the new height, so ground that the step has just passed
    // through is still found. With no hit the ground counts as height 0.
    const CollisionResult r = collision_segment_query(ctx, dgh::point(p[0], p[1], z + 2.5f, p[3]),
                                                      dgh::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    const float ground = r.kind == kHitNone ? 0.0f : dgh::f(r.point.z);
    if (ground > z) {
        t[m].position.z = dgh::w(ground);
        gn_setf(t, m, dgf::kFallSpeed, 0.0f);
    }
    // More than 5 units below its starting height the gunner counts as lost. Return at once after
    // the burst, since it has removed the moby.
    if (dgh::f(t[m].position.z) < gn_f(t, m, dgf::kHome) - 5.0f) {
        moby_on_destroyed(ctx, m, 0, -1);
        gunner_explode(ctx, m);
        return;
    }
    // Stored last, so that gn_burst can compare the next tick's frame with this one.
    gn_setf(t, m, dgf::kLastFrame, k.frame);
}

// ---- The death burst ---------------------------------------------------------------------

struct GnBodyPoint {
    // A place on the body in the axes of the gunner's matrix, and the size there. gunner_explode
    // turns it into a world position.
    float x, y, z, size;
};
constexpr std::array<GnBodyPoint, 24> kGnBody{{
    {0.0f, 0.0f, 0.187f, 0.172f},     {-0.545f, 0.0f, 0.3f, 0.2f},       {-0.583f, 0.0f, 0.599f, 0.115f},
    {-0.865f, 0.0f, 0.295f, 0.115f},  {0.0f, -0.095f, 0.176f, 0.099f},   {0.207f, -0.144f, 0.175f, 0.117f},
    {0.524f, -0.211f, 0.193f, 0.19f}, {0.628f, -0.236f, 0.412f, 0.117f}, {0.0f, 0.095f, 0.176f, 0.099f},
    {0.207f, 0.122f, 0.175f, 0.117f}, {0.524f, 0.174f, 0.193f, 0.19f},   {0.588f, 0.195f, 0.452f, 0.117f},
    {-0.525f, -0.233f, 0.308f, 0.128f}, {0.0f, -0.664f, 0.062f, 0.21f},  {-0.525f, 0.256f, 0.308f, 0.128f},
    {0.078f, 0.528f, 0.062f, 0.21f},  {-0.499f, -0.215f, 0.088f, 0.142f}, {-0.844f, -0.183f, 0.088f, 0.142f},
    {-0.869f, -0.198f, 0.128f, 0.066f}, {-1.39f, -0.2f, 0.087f, 0.066f}, {-0.499f, 0.155f, 0.088f, 0.142f},
    {-0.786f, 0.183f, 0.088f, 0.142f}, {-0.886f, 0.215f, 0.128f, 0.066f}, {-1.757f, 0.266f, 0.048f, 0.066f},
}};
struct GnSegment {
    // Two indices into kGnBody and the number of debris pieces strung between them, so both
    // indices must stay below 24.
    uint8_t from, to, count;
};
// Together 172 pieces of debris and, with one at each end of a segment, 28 sparks. The order also
// fixes the order of the random draws.
constexpr std::array<GnSegment, 14> kGnSegments{{{0, 1, 10},
                                                 {2, 3, 10},
                                                 {4, 5, 10},
                                                 {5, 6, 10},
                                                 {6, 7, 8},
                                                 {8, 9, 10},
                                                 {9, 10, 10},
                                                 {10, 11, 8},
                                                 {12, 13, 20},
                                                 {14, 15, 20},
                                                 {16, 17, 8},
                                                 {20, 21, 8},
                                                 {18, 19, 20},
                                                 {22, 23, 20}}};

Ps2Float gn_cf(float v) { return Ps2Float::from_host(v); }
uint32_t gn_draw(uint32_t& seed) { return rand_next(seed) >> 16; }

void gn_debris(ServicesContext& ctx, const GnVec& at, float size) {
    // The draws up to the spin are made before the particle system is looked at, so they are used
    // up with or without one. Their order is part of the random sequence.
    uint32_t& seed = ctx.seed;
    auto signed_speed = [&] {
        const uint32_t s = rand_next(seed);
        // Twelve bits scaled to just under 0.005 per tick; the same draw also gives the sign, so
        // each axis costs one draw.
        const Ps2Float mag = ps2_div(ps2_mul(gn_cf(static_cast<float>((s >> 16) & 0xfffu)), gn_cf(0.005f)),
                                     gn_cf(4096.0f));
        return rand_bit16(s) ? ps2_neg(mag) : mag;
    };
    const Ps2Float vx = signed_speed();
    const Ps2Float vy = signed_speed();
    const Ps2Float vz = ps2_add(gn_cf(0.0005f), ps2_div(ps2_mul(gn_cf(static_cast<float>(gn_draw(seed) & 0x7fffu)),
                                                                gn_cf(0.0045f)),
                                                        gn_cf(32768.0f)));
    // Ranges from 64 to 112. The grey below runs from 64 to 127.
    const uint32_t alpha = (gn_draw(seed) & 0x7fffu) % 49 + 64;
    const uint32_t grey = (gn_draw(seed) & 0x3fu) + 64;
    const Ps2Float growth = ps2_add(
        ps2::kOne, ps2_div(ps2_mul(gn_cf(static_cast<float>(gn_draw(seed) & 0x7fffu)), gn_cf(0.02f)), gn_cf(32768.0f)));
    // Gives a whole number from -2 to 2.
    const int32_t spin = static_cast<int32_t>((gn_draw(seed) & 0x7fffu) % 5) - 2;
    if (ctx.particles == nullptr) {
        spawn_particle_typed(ctx, 23);
        return;
    }
    // Counted before the spawn is tried, so a failed piece shows up in this count as well as in
    // the failures.
    ctx.game.particle_types.counts[23] += 1;
    const auto [ok, slot] = particle_type23_spawn(*ctx.particles, seed, gn_cf(0.1f), ps2::kOne, growth, gn_cf(size),
                                                  dgh::words(at), spin, Ps2Vec{vx, vy, vz, ps2::kOne},
                                                  (alpha << 24) + grey * 0x010101u);
    if (!ok) {
        ctx.game.particle_types.failed += 1;
        return;
    }
    Particle& q = qz::at(ctx.particles->particles, slot);
    if (rand_bit16(rand_next(seed))) {
        // By a further draw some pieces get a separate, lighter grey from 96 to 224. Multiplying
        // by 0x010101 copies it into all three colour bytes, so 96 becomes 0x606060.
        const uint32_t g = (gn_draw(seed) & 0x7fffu) % 129 + 96;
        q.set_flags(126);
        q.set_u32(4, (alpha << 24) + g * 0x010101u);
    }
    // The same life is stored in 16 bits and, as the fade length, in 8, so the scaled 90 frames
    // must stay below 256 for the two to agree.
    const int32_t life = gn_frames(ctx, 90);
    q.set_frames(wrapping_cast<int16_t>(life));
    q.set_puff_peak_alpha(static_cast<uint8_t>(alpha));
    q.set_puff_phase(2);
    q.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
}

void gn_spark(ServicesContext& ctx, const GnVec& at, float size) {
    uint32_t& seed = ctx.seed;
    const float t1 = ps2_rand_angle(seed).to_host();
    const float t2 = ps2_rand_angle(seed).to_host();
    const Ps2Float up = ps2_rand_float(seed, gn_cf(0.01f), gn_cf(0.03f));
    const int32_t life = ps2_rand_range(seed, gn_frames(ctx, 10), gn_frames(ctx, 20));
    // Two independent angles are used, so the sideways speed fills a square of 0.05 either way and
    // not a ring. The upward part is positive, so sparks start out rising.
    const Ps2Vec v{gn_cf(host::cos_f32(t1) * 0.05f), gn_cf(host::sin_f32(t2) * 0.05f), up, ps2::kOne};
    spawn_particle_type21(ctx, gn_cf(size), dgh::words(at), v, 0x4f007fffu, 0x1fffffffu, life, 1);
}

}  // namespace

// The entry the damage slot names when it is the gunner's own and carries
// a hit bit (0x210000); an entry of its own without one frees the slot.
DamageRecord gunner_hit_record(ServicesContext& ctx, uint64_t m) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, m);
    if (!e) return none;
    const DamageRecord& rec = qz::at(ctx.game.damage_table.records, *e);
    if ((static_cast<uint32_t>(rec.hit_kind) & 0x210000u) == 0) {
        // Freed here because the entry carries no hit bit; the caller then sees the same empty
        // record as on a tick without a hit.
        ctx.table[m].damage_slot = 255;
        return none;
    }
    return rec;
}

bool gunner_try_retreat(ServicesContext& ctx, uint64_t moby, const GunnerSense& sense, int32_t far_blend,
                        int32_t near_blend) {
    MobyArray& t = ctx.table;
    // No retreat while aggravated, with the target near enough to strike, or when already at the
    // retreat point.
    if (sense.aggravated || sense.target_distance <= 2.5f || sense.retreat_distance <= 1.0f) return false;
    // Beyond 14 units the gunner walks; below 8 it runs, provided the cooldown is over; in between
    // it stays and fights. With a retreat point 5 units off, a target at 16 gives the walk, one at
    // 6 the run, and one at 10 returns false.
    if (sense.target_distance > 14.0f) {
        gn_play(ctx, moby, 10, far_blend);
        t[moby].state = dgs::kWalk;
        return true;
    }
    if (sense.target_distance < 8.0f && dgh::pvar_i32(t, moby, dgf::kRetreatCooldown) == 0) {
        gn_play(ctx, moby, 11, near_blend);
        t[moby].state = dgs::kRun;
        return true;
    }
    return false;
}

int16_t gunner_fire_cooldown(const MobyArray& t, uint64_t moby) {
    return static_cast<int16_t>(pvar_read_u16(t, moby, dgf::kFireCooldown));
}

int32_t gunner_set_fire_cooldown(ServicesContext& ctx, uint64_t moby, int32_t n) {
    // The returned value is the full scaled count, while the word keeps its low 16 bits.
    const int32_t v = gn_frames(ctx, n);
    pvar_write_u16(ctx.table, moby, dgf::kFireCooldown, wrapping_cast<uint16_t>(v));
    return v;
}

bool gunner_facing_point(const MobyArray& t, uint64_t moby, float x, float y) {
    const GnVec p = gn_pos(t, moby);
    // True within 15 degrees to either side of the heading.
    return gn_fold(creature_angle_to(p[0], p[1], x, y) - gn_heading(t, moby)) < kGnFifteen;
}

void gunner_explode(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The link to the gun lives in the gunner's own block, so the gun is removed first. The gunner
    // goes last, because the debris is placed by its matrix and position.
    if (const std::optional<uint64_t> gun = gn_gun(t, moby)) despawn_moby(ctx, *gun);
    const MobyRecord& m = t[moby];
    const GnVec p = gn_pos(t, moby);
    std::array<std::array<float, 3>, 3> rows{};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 3; ++c) qz::at(qz::at(rows, r), c) = dgh::f(qz::at(m.matrix, 4 * r + c));
    auto place = [&](const GnBodyPoint& b, float w) {
        GnVec out{};
        // Weights the matrix rows by the point's coordinates and adds the position, so the debris
        // follows the pose the gunner had when it burst.
        for (uint64_t c = 0; c < 3; ++c)
            qz::at(out, c) = b.x * rows[0][c] + b.y * rows[1][c] + b.z * rows[2][c] + qz::at(p, c);
        out[3] = w;
        return out;
    };
    for (const GnSegment& s : kGnSegments) {
        const GnBodyPoint& pa = qz::at(kGnBody, s.from);
        const GnBodyPoint& pb = qz::at(kGnBody, s.to);
        const GnVec a = place(pa, p[3] + 1.0f), b = place(pb, 0.0f);
        const float n = static_cast<float>(s.count);
        const float size = pa.size * 1.75f * 210000.0f + (pb.size * 1.75f - pa.size * 1.75f) / n;
        for (uint32_t i = 0; i < s.count; ++i) {
            const float k = static_cast<float>(i);
            GnVec at{};
            // Pieces start on the first end and stop one step short of the second: with a count of
            // 10 they lie at 0, 0.1 and so on up to 0.9 of the way.
            for (uint64_t c = 0; c < 4; ++c) qz::at(at, c) = qz::at(a, c) + k * (qz::at(b, c) - qz::at(a, c)) / n;
            gn_debris(ctx, at, size);
        }
        gn_spark(ctx, a, 10000.0f);
        gn_spark(ctx, b, 20000.0f);
    }
    despawn_moby(ctx, moby);
}

// The order of the steps matters: sensing comes first, then hits, which may change the state, then
// the timers, the state and the closing step. Steps that can remove the gunner return straight
// away.
void dedaza_gunner_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // 1.
    if (t[m].pvars.size() < dgf::kSize) return;
    // 2.
    GnTick k;
    // Taken before this tick's hit is handled, so a new hit changes the mood from the next tick
    // on.
    k.sense.aggravated = pvar_read_u32(t, m, dgf::kHitNotice) != 0 || gn_b(t, m, dgf::kAggravation) != 0;
    // 3.
    pvar_ensure_write_f32(ctx, dgh::w(3.0f), m, dgf::kHeadManip);
    // 4.
    if (t[m].always_active != 0) {
        const GnVec here = gn_pos(t, m);
        float sq = 0.0f;
        for (uint64_t c = 0; c < 3; ++c) {
            const float d = dgh::finite_or_limit(dgh::f(qz::at(std::array{ctx.view_position.x, ctx.view_position.y,
                                                                          ctx.view_position.z},
                                                               c))) -
                            qz::at(here, c);
            sq += d * d;
        }
        // The ground band and the shadow are refreshed only with the camera within 27 units,
        // height included.
        if (host::sqrt_f32(sq) < 27.0f) {
            moby_ground_band(ctx, m);
            t[m].shadow_byte = 21;
        }
    }
    // 5.
    const float sight = gn_f(t, m, dgf::kSight);
    // An aggravated gunner looks for targets at twice its sight range.
    creature_find_target(k.target, ctx, m, k.sense.aggravated ? sight * 2.0f : sight, {}, 0, 0);
    k.aim = dgh::vec(k.target.aim_point);
    // 6.
    k.frame = moby_anim_frame(ctx, m);
    // 7.
    if (t[m].state != dgs::kStart && gn_b(t, m, dgf::kAlive) != 1) {
        // The start state is exempt from this test, because gn_start is what sets the word.
        if (const std::optional<uint64_t> gun = gn_gun(t, m)) despawn_moby(ctx, *gun);
        despawn_moby(ctx, m);
        return;
    }
    // 8.
    const int32_t a = dgh::pvar_i32(t, m, dgf::kAreaA), b = dgh::pvar_i32(t, m, dgf::kAreaB);
    const int32_t chosen = pvar_read_u16(t, m, dgf::kAreaSelect) != 0 ? a : b;
    // Both areas must be set and the chosen one must lie in the path table, or the gunner bursts.
    // Everything below may therefore index with k.area.
    if (chosen < 0 || static_cast<uint64_t>(chosen) >= ctx.game.path_table.size() || a == -1 || b == -1) {
        gunner_explode(ctx, m);
        return;
    }
    k.area = static_cast<uint64_t>(chosen);
    // 9.
    const GnVec here = gn_pos(t, m);
    // The retreat point is the area's point farthest from the target; of equal ones the first is
    // kept. For an empty path it is the gunner's own place at distance 0, which gunner_try_retreat
    // refuses.
    float best = 0.0f;
    std::optional<GnVec> far;
    for (const Ps2Vec& q : ctx.game.path_table[k.area]) {
        const GnVec v = dgh::vec(q);
        const float d = creature_host::flat_gap(v, k.aim);
        if (d > best) {
            best = d;
            far = v;
        }
    }
    k.sense.retreat_point = far ? *far : here;
    k.sense.retreat_distance = far ? creature_host::flat_gap(here, *far) : 0.0f;
    k.sense.target_distance = creature_host::flat_gap(here, dgh::vec(k.target.position));
    k.height_gap = dgh::abs_by_compare(here[2] - dgh::f(k.target.position.z));
    // 10.
    gn_take_hit(ctx, m);
    // 11.
    if (t[m].state > 252) return;
    // Released only after gn_take_hit has read the hit, so the same hit isn't handled again next
    // tick.
    t[m].damage_slot = 255;
    // 12.
    if (pvar_read_u32(t, m, dgf::kHitNotice) != 0)
        pvar_write_u8(t, m, dgf::kAggravation, wrapping_cast<uint8_t>(gn_frames(ctx, 240)));
    // A notice works once: it reloads the timer with 240 frames and is cleared. The timer is
    // lowered in the same tick, to 239 at a frame factor of 1.
    pvar_write_u32(t, m, dgf::kHitNotice, 0);
    const uint8_t ag = gn_b(t, m, dgf::kAggravation);
    if (ag != 0) pvar_write_u8(t, m, dgf::kAggravation, static_cast<uint8_t>(ag - 1));
    const int32_t rc = dgh::pvar_i32(t, m, dgf::kRetreatCooldown);
    // Lowered before the states run, so a reload by gn_run or gn_knocked keeps its full value
    // until the next tick.
    if (rc > 0) pvar_write_u32(t, m, dgf::kRetreatCooldown, static_cast<uint32_t>(rc - 1));
    // 13.
    switch (t[m].state) {
    case dgs::kStart: gn_start(ctx, m); break;
    case dgs::kIdle: gn_idle(ctx, m, k); break;
    case dgs::kWalk: gn_walk(ctx, m, k); break;
    case dgs::kRun: gn_run(ctx, m, k); break;
    case dgs::kHop: gn_hop(ctx, m); break;
    case dgs::kAim: gn_aim(ctx, m, k); break;
    case dgs::kBurst: gn_burst(ctx, m, k); break;
    case dgs::kStrike: gn_strike(ctx, m, k); break;
    case dgs::kLight:
    case dgs::kSlideBack:
    case dgs::kHeavy: gn_knocked(ctx, m); break;
    case dgs::kDown:
        // Either of these two bits ends the fall. The gunner no longer exists after the burst, so
        // the closing step must not run.
        if ((creature_jump_step(ctx, m, dgf::kKnockDown) & 0x60u) != 0) {
            gunner_explode(ctx, m);
            return;
        }
        break;
    default: break;
    }
    // A state may have removed the gunner; the closing step would then write to a slot that is no
    // longer its own.
    if (t[m].state > 252) return;
    // 14.
    gn_tick_end(ctx, m, k);
}

}  // namespace qz::game
