// The burrower's tick: the alert countdown, the surplus cull, the hit, the
// target, the states (buried, erupting, idle and wandering, turning,
// chasing in weaves, biting, walking home, thrown back, leaping, dying), and
// the head turn and ground shadow of the common tail.
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"

#include <array>
#include <cstdint>
#include <vector>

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
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/wander.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rbw_p = rerer_burrower_pvar;
namespace rbw_s = rerer_burrower_state;
namespace rbw_g = rerer_burrower_signal;
namespace rbw_h = creature_host;
using RbwVec = rbw_h::Vec4;

// A divisor of 60, despite its name: it turns speeds per second into speeds per tick, so a rise of
// 6 becomes 0.1.
constexpr float kRbwSixtieth = 60.0f;
// 7 units a second as a step per tick, 7 / 60.
constexpr float kRbwLeapSpeed = 0.116666675f;
constexpr float kRbwLeapGravity = 0.0077777789f;
// The two flag bits that rbw_start sets on a buried creature (0x41) and the erupting state clears.
constexpr uint16_t kRbwShown = 0x01 | 0x40;

float rbw_f(const MobyArray& t, uint64_t m, uint64_t at) { return rbw_h::pvar_f32(t, m, at); }
void rbw_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { rbw_h::set_pvar_f32(t, m, at, v); }
int32_t rbw_frames(const ServicesContext& ctx, int32_t n) { return rbw_h::scaled_frames(ctx, n); }
RbwVec rbw_pos(const MobyArray& t, uint64_t m) { return rbw_h::vec(t[m].position); }
float rbw_heading(const MobyArray& t, uint64_t m) { return rbw_h::f(t[m].rotation.z); }
float rbw_z(const MobyArray& t, uint64_t m) { return rbw_h::f(t[m].position.z); }
float rbw_angle_to(const RbwVec& a, const RbwVec& b) { return creature_angle_to(a[0], a[1], b[0], b[1]); }
uint32_t rbw_draw15(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)); }
Ps2Float rbw_rand(ServicesContext& ctx, float a, float b) {
    return ps2_rand_float(ctx.seed, rbw_h::w(a), rbw_h::w(b));
}
// Bit 0x80 in the group byte marks a creature without a pack: group 5 has one, 0x85 does not.
// Group counts and the hit signal are guarded by this test.
bool rbw_has_pack(const MobyArray& t, uint64_t m) { return (t[m].group & 0x80u) == 0; }
void rbw_signal(ServicesContext& ctx, uint64_t m, uint8_t v) { group_set_signal_b(ctx, ctx.table[m].group, v); }
void rbw_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t frame, int32_t blend) {
    moby_play_anim_if_new(ctx, m, s, frame, blend);
}
// While one sequence still blends into another the frame may belong to the old one, so frame tests
// that matter ask this too.
bool rbw_blended(const MobyArray& t, uint64_t m) {
    return t[m].anim.current_sequence == t[m].anim.target_sequence;
}
void rbw_set_flags(MobyArray& t, uint64_t m, uint16_t set, uint16_t clear) {
    // Clears before it sets, so a bit named in both masks ends up set.
    t[m].flags = static_cast<uint16_t>((t[m].flags & ~clear) | set);
}
// Undoes the 0 that rbw_start writes for buried and leaping creatures. A class without a template
// gets 0.
void rbw_class_grid_byte(ServicesContext& ctx, uint64_t m) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(ctx.table[m].class_id);
    ctx.table[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}
// The angle from the heading to the point, folded to [-pi, pi).
float rbw_bearing(const MobyArray& t, uint64_t m, const RbwVec& p) {
    // The fold makes the sign and size usable across the wrap: a heading of 3.0 and a direction of
    // -3.0 differ by -6.0, which becomes about 0.28, a small turn.
    return wrap_angle(rbw_angle_to(rbw_pos(t, m), p) - rbw_heading(t, m));
}
void rbw_turn_to(ServicesContext& ctx, uint64_t m, const RbwVec& p, float gain, float limit) {
    moby_turn_damped(ctx, m, rbw_angle_to(rbw_pos(ctx.table, m), p), gain, 0.3f, limit, rbw_p::kTurnSpeed);
}
// The height of the ground below the moby from `above` over it down to
// 0.01; 0 when nothing is hit.
float rbw_ground(ServicesContext& ctx, uint64_t m, float above) {
    const RbwVec p = rbw_pos(ctx.table, m);
    const CollisionResult r = collision_segment_query(ctx, rbw_h::point(p[0], p[1], p[2] + above, p[3]),
                                                      rbw_h::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    // With no ground the result is 0, so rbw_walk lets the creature sink slowly instead of holding
    // its height.
    return r.kind == kHitNone ? 0.0f : rbw_h::f(r.point.z);
}

// What the state functions know of the target during one tick. rerer_burrower_update fills it
// after the hit has been taken and passes it on read-only. The target point is filled in even when
// nobody was found; known says whether victim may be attacked.
struct RbwTick {
    RbwVec target{};
    uint64_t victim = 0;
    bool known = false;
};

// The target lies within the sense range of the point (3-D) and within
// `height` of the point's height.
bool rbw_in_reach(const MobyArray& t, uint64_t m, const RbwTick& k, const RbwVec& p, float height) {
    return rbw_h::gap3(p, k.target) <= rbw_f(t, m, rbw_p::kRange) &&
           rbw_h::abs_by_compare(k.target[2] - p[2]) <= height;
}

// ---- Shared steps ----------------------------------------------------------------------

void rbw_pick_run(ServicesContext& ctx, uint64_t m) {
    // One random draw picks between the two running sequences, so pack members do not all run
    // alike.
    const bool fast = rand_bit16(rand_next(ctx.seed));
    rbw_play(ctx, m, fast ? 15 : 3, 0, rbw_frames(ctx, 8));
}

void rbw_start_chase(ServicesContext& ctx, uint64_t m) {
    ctx.table[m].state = rbw_s::kChase;
    // rbw_walk reads this word as an integer count; the bits of 0.0 are all zero, so it restarts
    // at 0. The weave is not armed here and keeps its last values unless the caller runs
    // rbw_arm_weave.
    rbw_setf(ctx.table, m, rbw_p::kStuck, 0.0f);
    rbw_pick_run(ctx, m);
}

int32_t rbw_weave_ticks(ServicesContext& ctx) {
    // Between 30 and 90 frames, cut to whole ones before scaling.
    return rbw_frames(ctx, saturating_cast<int32_t>(rbw_h::f(rbw_rand(ctx, 30.0f, 90.0f))));
}

void rbw_arm_weave(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Half of the time the stored angle changes sign for good, so the first swing may go either
    // way. rbw_chase later flips the radian copy and leaves the degrees alone. 30 degrees become
    // about 0.52.
    if (rand_bit16(rand_next(ctx.seed))) rbw_setf(t, m, rbw_p::kWeaveDegrees, -rbw_f(t, m, rbw_p::kWeaveDegrees));
    rbw_setf(t, m, rbw_p::kWeave, rbw_f(t, m, rbw_p::kWeaveDegrees) * 0.017453292f);
    pvar_write_u32(t, m, rbw_p::kWeaveTimer, static_cast<uint32_t>(rbw_weave_ticks(ctx)));
}

void rbw_death_scatter(ServicesContext& ctx, uint64_t m) {
    // Each random value goes into its own local because C++ leaves the order of evaluating
    // arguments open; a different order would change the results for the same seed.
    const float a = rbw_h::f(ps2_rand_angle(ctx.seed));
    const float c = rbw_h::f(rbw_rand(ctx, 0.0f, 0.8f));
    const Ps2Float start = rbw_rand(ctx, 0.0f, 1.5f);
    const Ps2Float end = rbw_rand(ctx, 1.5f, 5.7f);
    // The remainder runs from 0 to 80, so the life is 100 to 180.
    const int32_t life = 100 + static_cast<int32_t>(rbw_draw15(ctx) % 81);
    const RbwVec p = rbw_pos(ctx.table, m);
    const Ps2Vec at =
        rbw_h::point(p[0] + host::cos_f32(a) * c, p[1] + host::sin_f32(a) * c, p[2] + 0.025f, p[3]);
    spawn_particle_type52(ctx, start, end, at, 0x38002028u, 0x2020u, life);
}

// 27 clods thrown out of the ground around the moby.
void rbw_erupt(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].state = rbw_s::kErupt;
    rbw_play(ctx, m, 7, 0, 1);
    rbw_set_flags(t, m, moby_flag::kCollected, 0);
    for (int i = 0; i < 27; ++i) {
        // The draws follow a fixed order from the shared seed. Adding, dropping or moving one
        // changes every clod after it and whatever draws next.
        const float a = rbw_h::f(ps2_rand_angle(ctx.seed));
        const float rz = rbw_h::f(rbw_rand(ctx, -0.25f, -0.75f));
        const float rx = rbw_h::f(rbw_rand(ctx, -0.25f, 0.25f));
        const float ry = rbw_h::f(rbw_rand(ctx, -0.25f, 0.25f));
        const float u = rbw_h::f(rbw_rand(ctx, 1.0f, 3.0f));
        const float v = rbw_h::f(rbw_rand(ctx, 1.0f, 3.0f));
        const float rise = rbw_h::f(rbw_rand(ctx, 7.0f, 2.0f));
        const float fall = rbw_h::f(rbw_rand(ctx, -0.1f, -1.0f));
        const int32_t ta = saturating_cast<int32_t>(rbw_h::f(rbw_rand(ctx, 1.0f, 10.0f)));
        const int32_t tb = saturating_cast<int32_t>(rbw_h::f(rbw_rand(ctx, 15.0f, 25.0f)));
        const int32_t tc = saturating_cast<int32_t>(rbw_h::f(rbw_rand(ctx, 40.0f, 70.0f)));
        const RbwVec p = rbw_pos(t, m);
        Type02Params r;
        // Clods start 0.25 to 0.75 below the creature's origin and up to 0.25 to either side, so
        // they come up through the ground.
        r.position = rbw_h::point(p[0] + rx, p[1] + ry, p[2] + rz, p[3]);
        r.velocity = {Ps2Float{}, Ps2Float{}, rbw_h::w(rise / kRbwSixtieth)};
        r.start_size = rbw_h::w(0.3f);
        // The motion goes from straight up at the start to outward and slightly down at the end.
        // Sine and cosine have separate speeds, so the ring of clods is uneven.
        r.end_velocity = {rbw_h::w(host::cos_f32(a) * u / kRbwSixtieth), rbw_h::w(host::sin_f32(a) * v / kRbwSixtieth),
                          rbw_h::w(fall / kRbwSixtieth)};
        r.end_size = rbw_h::w(0.55f);
        r.start_colour = 0xa0f0e8e0u;
        r.end_colour = 0x20f0e8e0u;
        // The three ranges, 1 to 10, 15 to 25 and 40 to 70, do not overlap, so the times stay in
        // rising order whatever is drawn.
        r.time_a = ta;
        r.time_b = tb;
        r.time_c = tc;
        r.options = 0x10017;
        spawn_particle_type02(ctx, r);
    }
}

// ---- The walk --------------------------------------------------------------------------

// One step along the heading turned toward `heading`: 2 when it has been
// held at the territory's edge for long enough, else the walk's own result.
uint32_t rbw_walk(ServicesContext& ctx, uint64_t m, float heading) {
    MobyArray& t = ctx.table;
    const float ground = rbw_ground(ctx, m, 1.0f);
    const float z = rbw_z(t, m);
    const float dz = ground - z;
    // Follows the ground by at most 0.0075 a tick in either direction: from 5.0 toward 5.1 the
    // first step gives 5.0075. This smooths steps in the ground.
    t[m].position.z = rbw_h::w(z + (dz > 0.0075f ? 0.0075f : (dz < -0.0075f ? -0.0075f : dz)));
    moby_turn_damped(ctx, m, heading, 0.05f, 0.3f, 0.2f, rbw_p::kTurnSpeed);
    const RbwVec old = rbw_pos(t, m);
    // Read after the turn. The goal lies 2 units ahead along the facing, so the creature walks
    // where it looks and curves toward the wanted heading.
    const float h = rbw_heading(t, m);
    std::array<float, 4> made{};
    uint32_t result = creature_walk_step(
        ctx, m, rbw_p::kWalk, 1.0f, {old[0] + 2.0f * host::cos_f32(h), old[1] + 2.0f * host::sin_f32(h), old[2], old[3]},
        made);
    const int32_t region = rbw_h::pvar_i32(t, m, rbw_p::kTerritory);
    // A negative region means no territory, and the walk has no edge to respect.
    if (region < 0) return result;
    const RbwVec now = rbw_pos(t, m);
    const float bx = old[0] - now[0], by = old[1] - now[1], bz = old[2] - now[2];
    const float back = host::sqrt_f32(bx * bx + by * by + bz * bz);
    // The probe starts 0.05 behind the old position, against the direction of the move, so a
    // creature standing right on the edge still crosses it. Moving in x from 10 to 10.05 probes
    // from 9.95. With no move at all the length is 0, and the test below avoids dividing by it.
    RbwVec probe = old;
    if (back > 0.0f) {
        probe[0] = old[0] + bx / back * 0.05f;
        probe[1] = old[1] + by / back * 0.05f;
        probe[2] = old[2] + bz / back * 0.05f;
    }
    const RegionHit hit = region_segment_hit(ctx, static_cast<uint64_t>(region), probe, now);
    // A step that does not meet the edge returns before the counter is touched, so the stuck count
    // is kept as it was.
    if (!hit.hit) return result;
    // Pulls the creature back to the crossing point when it ended outside. A crossing that leads
    // inward is left alone, and the height is not changed.
    if (!region_contains(ctx, static_cast<uint64_t>(region), now[0], now[1])) {
        t[m].position.x = rbw_h::w(hit.point[0]);
        t[m].position.y = rbw_h::w(hit.point[1]);
    }
    // Measured after the pull back, so pushing against the edge counts as standing still. More
    // than 10 scaled frames of that give 2, which rbw_chase answers by going home; a longer step
    // along the edge resets the count.
    if (rbw_h::gap3(old, rbw_pos(t, m)) < 0.00833333f) {
        const uint32_t n = pvar_read_u32(t, m, rbw_p::kStuck) + 1;
        pvar_write_u32(t, m, rbw_p::kStuck, n);
        if (static_cast<int64_t>(n) > rbw_frames(ctx, 10)) result = 2;
    } else {
        pvar_write_u32(t, m, rbw_p::kStuck, 0);
    }
    return result;
}

// ---- The hit ---------------------------------------------------------------------------

void rbw_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, m, 0x330000u);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, rbw_p::kHealth, 0, 4);
    // Both the first record and the one the reaction returns must hold a hit, otherwise nothing
    // below applies.
    if (r.record.source_kind == kNoHitKind || rec.source_kind == kNoHitKind) return;
    if (t[m].state == rbw_s::kRig || t[m].state == rbw_s::kDying) return;
    const float d = rbw_h::f(r.damage);
    // A hit without damage brings no signal, no throw and no change of state.
    if (d == 0.0f) return;
    if (rbw_has_pack(t, m)) rbw_signal(ctx, m, rbw_g::kHit);
    rbw_setf(t, m, rbw_p::kGravity, 0.008f);
    rbw_setf(t, m, rbw_p::kDrag, 0.0005f);
    pvar_write_u32(t, m, rbw_p::kMotionFlags, 9);
    rbw_setf(t, m, 336, 1.0f);
    rbw_setf(t, m, 340, 1.0f);
    rbw_setf(t, m, 344, 1.0f);
    pvar_write_u8(t, m, 349, 0);
    const float health = rbw_f(t, m, rbw_p::kHealth) - d;
    rbw_setf(t, m, rbw_p::kHealth, health);
    const float dx = rbw_h::f(r.record.direction.x), dy = rbw_h::f(r.record.direction.y),
                dz = rbw_h::f(r.record.direction.z);
    const float a = creature_angle_of(dx, dy);
    // Health starts at 2, so a hit of 1 leaves 1 and a second one brings it to exactly 0, which
    // counts as lethal.
    const bool lethal = health <= 0.0f;
    float push = lethal ? 0.1333333f : 0.0633333f;
    float lift = lethal ? 0.16666667f : 0.125f;
    // With this marker the length of the direction matters: its flat length scales the push and
    // its z the lift, so a direction of (0.6, 0.8, 0.5) keeps the full push and half the lift.
    // Without it the direction gives just the angle.
    if (r.record.direction.w.bits == kPlanarPushMarker) {
        push = push * host::sqrt_f32(dx * dx + dy * dy);
        lift = lift * dz;
    }
    rbw_setf(t, m, rbw_p::kFlatSpeed, push);
    rbw_setf(t, m, rbw_p::kLiftSpeed, lift);
    if (lethal) {
        rbw_set_flags(t, m, 0, moby_flag::kCollected);
        creature_jump_start(ctx, m, rbw_p::kMotion, a, 6, 1, 0);
        rbw_setf(t, m, rbw_p::kApexFrame, 11.0f);
        rbw_setf(t, m, rbw_p::kLandFrame, 18.0f);
        t[m].state = rbw_s::kDying;
        pvar_write_u8(t, m, rbw_p::kTimerLength, 120);
    } else {
        creature_jump_start(ctx, m, rbw_p::kMotion, a, 14, 1, 0);
        rbw_setf(t, m, rbw_p::kApexFrame, -1.0f);
        rbw_setf(t, m, rbw_p::kLandFrame, -1.0f);
        // rbw_state runs later in the same tick and switches on this new state, so the first step
        // of the throw follows at once.
        t[m].state = rbw_s::kHurt;
        pvar_write_u8(t, m, rbw_p::kTimerLength, 250);
        pvar_write_u16(t, m, rbw_p::kHurtTimer, wrapping_cast<uint16_t>(rbw_frames(ctx, 60)));
    }
    creature_flash_start(ctx, m, rbw_p::kTimer);
    moby_emit_particle_chains(ctx, m, rbw_p::kMotion, 10, false);
}

// ---- The states ------------------------------------------------------------------------

void rbw_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Copied before the height is snapped to the ground below, so home and the wander point keep
    // the original height.
    const Ps2Vec spawn = t[m].position;
    if (pvar_read_u32(t, m, rbw_p::kStartBuried) != 0) {
        pvar_write_vec4(t, m, rbw_p::kHome, spawn);
        t[m].state = rbw_s::kBuried;
        rbw_play(ctx, m, 12, 0, 3);
        t[m].kept_in_grid = 0;
        // Clears 0x1000, 0x40 and 0x01, then sets the last two again; the erupting state removes
        // those two.
        t[m].flags = static_cast<uint16_t>((t[m].flags & 0xefbeu) | 0x41u);
    } else if (rbw_h::pvar_vec(t, m, rbw_p::kHome)[3] != 0.0f) {
        t[m].state = rbw_s::kLeapStart;
        t[m].spawn_mark = 0;
        rbw_set_flags(t, m, 0, moby_flag::kCollected);
        t[m].kept_in_grid = 0;
    } else {
        pvar_write_vec4(t, m, rbw_p::kHome, spawn);
        t[m].state = rbw_s::kIdle;
        rbw_play(ctx, m, 0, 0, 3);
    }
    pvar_write_u32(t, m, rbw_p::kAlertTimer, 0);
    pvar_write_u32(t, m, rbw_p::kCleared, 0);
    rbw_setf(t, m, 328, 0.5f);
    rbw_setf(t, m, rbw_p::kHealth, 2.0f);
    pvar_write_u8(t, m, 90, 5);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u32(t, m, 320, 512);
    pvar_write_u32(t, m, rbw_p::kWalk, 909);
    constexpr std::array<float, 11> kWalkValues = {1.0f, 0.5f, 0.5f, 0.0f, 0.0f,      0.0f,
                                                   0.3f, 0.3f, 0.0916667f, 1.57f, 0.1f};
    // Fills the eleven words after the first word of the walk block, from kWalk + 4 to kWalk + 44.
    for (uint64_t i = 0; i < kWalkValues.size(); ++i) rbw_setf(t, m, rbw_p::kWalk + 4 + 4 * i, kWalkValues[i]);
    // Sets one bit and keeps the others that are already in the byte.
    pvar_write_u8(t, m, 440, static_cast<uint8_t>(rbw_h::pvar_u8(t, m, 440) | 0x10u));
    if (pvar_read_u32(t, m, rbw_p::kPackWait) != 0) {
        // A random delay of 20 to 170 frames spreads the pack out, so that one signal does not
        // bring all of its members up in the same tick. rbw_buried counts it down.
        const int32_t d = ps2_rand_range(ctx.seed, rbw_frames(ctx, 20), rbw_frames(ctx, 170));
        pvar_write_u16(t, m, rbw_p::kEmergeDelay, wrapping_cast<uint16_t>(d));
    }
    pvar_write_vec4(t, m, rbw_p::kWander, spawn);
    const int32_t pause = ps2_rand_range(ctx.seed, rbw_frames(ctx, 120), rbw_frames(ctx, 700));
    pvar_write_u16(t, m, rbw_p::kWanderPause, wrapping_cast<uint16_t>(pause));
    const RbwVec p = rbw_pos(t, m);
    const CollisionResult g = collision_segment_query(ctx, rbw_h::point(p[0], p[1], p[2] + 1.3f, p[3]),
                                                      rbw_h::point(p[0], p[1], 0.01f, p[3]), 2, 0, 0);
    // No ground gives height 0, which is below the 26 limit in rerer_burrower_update, so such a
    // creature is despawned on its next tick.
    t[m].position.z = g.kind == kHitNone ? Ps2Float{} : g.point.z;
    if ((rand_next(ctx.seed) & 1u) == 0) rbw_set_flags(t, m, moby_flag::kMirrorMiddleRow, 0);
}

void rbw_idle(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    // The range is measured from home, not from where the wandering has led, so the guarded area
    // stays put. The height difference does use the creature's own position.
    if (rbw_h::gap3(rbw_h::pvar_vec(t, m, rbw_p::kHome), k.target) <= rbw_f(t, m, rbw_p::kRange) &&
        rbw_h::abs_by_compare(k.target[2] - rbw_z(t, m)) <= 4.0f) {
        t[m].state = rbw_s::kTurn;
        // 0.96 radians is 55 degrees. A target further to the side gets the turning sequence 17,
        // one nearer the front sequence 2, played faster.
        if (rbw_h::abs_by_compare(rbw_bearing(t, m, k.target)) >= 0.9599311f) {
            rbw_play(ctx, m, 17, 0, rbw_frames(ctx, 5));
        } else {
            rbw_play(ctx, m, 2, 0, rbw_frames(ctx, 5));
            t[m].anim.speed = rbw_h::w(1.55f);
        }
        return;
    }
    if ((t[m].scene_state & 1u) != 0) {
        // Drawn before the signal is compared, so the seed moves on even for a hit signal. That
        // one is answered at once, any other odd signal with a chance of 1 in 19 a tick. The
        // signal stays set until it is answered, and wandering waits meanwhile.
        const uint32_t r = rbw_draw15(ctx);
        if (t[m].scene_state == rbw_g::kHit || r % 19 == 0) {
            rbw_arm_weave(ctx, m);
            t[m].state = rbw_s::kTurn;
            rbw_play(ctx, m, 2, 0, rbw_frames(ctx, 7));
            t[m].scene_state = 0;
        }
        return;
    }
    rbw_play(ctx, m, 15, 0, rbw_frames(ctx, 14));
    // Aims for a standstill once the pause word is down to 20 scaled frames or fewer.
    const float goal = int32_t{pvar_read_u16(t, m, rbw_p::kWanderPause)} > rbw_frames(ctx, 20) ? 0.041666668f : 0.0f;
    const float v = rbw_f(t, m, rbw_p::kWanderSpeed);
    const float d = goal - v;
    // Changes the speed by at most 0.00194 a tick and lands exactly on the goal once it is nearer
    // than that. From rest to 0.0417 takes 22 ticks.
    rbw_setf(t, m, rbw_p::kWanderSpeed, d > 0.0019444447f ? v + 0.0019444447f
                                                          : (d < -0.0019444447f ? v - 0.0019444447f : goal));
    t[m].anim.speed = rbw_h::w(0.8f);
    creature_wander_step(ctx, m, 0.35f, 0.25f, rbw_p::kWander);
}

void rbw_chase(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    const float b = rbw_bearing(t, m, k.target);
    // The head follows the plain bearing, held within 40 degrees to either side, so it looks at
    // the target while the body weaves.
    rbw_setf(t, m, rbw_p::kHeadTurn, limited_clamp(b, 0.6981317f));
    // The weave offset is added to the direct heading, so the path zigzags but still closes in on
    // the target.
    const float heading = wrap_angle(rbw_angle_to(rbw_pos(t, m), k.target) + rbw_f(t, m, rbw_p::kWeave));
    if (rbw_walk(ctx, m, heading) == 2) {
        t[m].state = rbw_s::kHome;
        pvar_write_u32(t, m, rbw_p::kHomeTicks, 0);
    } else {
        const int32_t left = wrapping_sub(rbw_h::pvar_i32(t, m, rbw_p::kWeaveTimer), 1);
        if (left <= 0) {
            pvar_write_u32(t, m, rbw_p::kWeaveTimer, static_cast<uint32_t>(rbw_weave_ticks(ctx)));
            // The sign flips when the timer runs out, and a fresh random length keeps the zigzag
            // irregular.
            rbw_setf(t, m, rbw_p::kWeave, -rbw_f(t, m, rbw_p::kWeave));
        } else {
            pvar_write_u32(t, m, rbw_p::kWeaveTimer, static_cast<uint32_t>(left));
        }
        const RbwVec home = rbw_h::pvar_vec(t, m, rbw_p::kHome);
        // Biting starts at 1.5 and rbw_bite lets go at 2.0; the gap between the two stops the
        // creature from flickering between the states.
        if (rbw_h::flat_gap(rbw_pos(t, m), k.target) < 1.5f) {
            t[m].state = rbw_s::kBite;
            // The leash is wider than the trigger in rbw_idle: with a range of 12 it holds to 17.5
            // from home, and 4.4 in height against 4.0. A target on the edge of the range does not
            // make it start and stop.
            rbw_play(ctx, m, 4, 0, rbw_frames(ctx, 5));
        } else if (rbw_h::gap3(home, k.target) <= rbw_f(t, m, rbw_p::kRange) + 5.5f &&
                   rbw_h::abs_by_compare(k.target[2] - rbw_z(t, m)) <= 4.4f) {
            rbw_signal(ctx, m, rbw_g::kAlert);
        } else if (t[m].scene_state != rbw_g::kAlert && rbw_draw15(ctx) % 9 == 0) {
            t[m].state = rbw_s::kHome;
            pvar_write_u32(t, m, rbw_p::kHomeTicks, 0);
        }
    }
    // Cleared at the end of the tick, so a signal has to be renewed to keep counting.
    t[m].scene_state = 0;
}

void rbw_bite(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    if (ctx.hero_found && ctx.hero_slot < t.size()) t[ctx.hero_slot].anim.speed = rbw_h::w(1.3f);
    rbw_turn_to(ctx, m, k.target, 0.05f, 0.2f);
    // The bite lands on frame 13, and not while the earlier sequence is still blending out.
    if (rbw_blended(t, m) && anim_frame_reached(ctx, m, 13.0f)) {
        const RbwVec p = rbw_pos(t, m);
        // The reach is checked again at the moment of the bite, so a target can dodge it: at most
        // 0.5 in height, 2.0 across the ground and 15 degrees off the facing. An unknown target is
        // not attacked, since victim may then not be a usable slot.
        if (rbw_h::abs_by_compare(k.target[2] - p[2]) <= 0.5f && rbw_h::flat_gap(p, k.target) <= 2.0f &&
            rbw_h::abs_by_compare(rbw_bearing(t, m, k.target)) <= 0.2617994f && k.known) {
            const float h = rbw_heading(t, m);
            attack_submit(ctx, k.victim, m, rbw_h::w(1.0f), 1, rbw_h::point(k.target[0], k.target[1], k.target[2] + 0.75f),
                          rbw_h::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f));
        }
    }
    // A target still within 2.0 keeps the creature in this state, ready to bite again.
    if (moby_anim_flag1(t, m) != 0 && rbw_h::flat_gap(rbw_pos(t, m), k.target) >= 2.0f) rbw_start_chase(ctx, m);
}

void rbw_walk_home(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    const RbwVec home = rbw_h::pvar_vec(t, m, rbw_p::kHome);
    // The result is ignored here: being held at the territory's edge does not change the way home.
    rbw_walk(ctx, m, rbw_angle_to(rbw_pos(t, m), home));
    if (rbw_h::flat_gap(rbw_pos(t, m), home) <= 2.0f) {
        // The checks below still run in this tick and can replace idle with a chase.
        t[m].state = rbw_s::kIdle;
        rbw_play(ctx, m, 0, 0, rbw_frames(ctx, 7));
    }
    const uint32_t ticks = pvar_read_u32(t, m, rbw_p::kHomeTicks) + 1;
    pvar_write_u32(t, m, rbw_p::kHomeTicks, ticks);
    const int32_t region = rbw_h::pvar_i32(t, m, rbw_p::kTerritory);
    const RbwVec hero = rbw_h::vec(ctx.hero.position);
    // Taking up the chase again depends on the hero standing in the territory, even when k.target
    // is somebody else. Without a territory there is no such limit.
    if (region < 0 || region_contains(ctx, static_cast<uint64_t>(region), hero[0], hero[1])) {
        if (rbw_h::gap3(home, k.target) <= rbw_f(t, m, rbw_p::kRange)) {
            // A target in range must wait until the walk home has lasted more than 70 scaled
            // frames, or the creature would turn round as soon as it had given up. Until then an
            // alert signal is ignored too, because it is tested just for a target out of range.
            if (static_cast<int64_t>(ticks) > rbw_frames(ctx, 70)) {
                rbw_signal(ctx, m, rbw_g::kAlert);
                rbw_start_chase(ctx, m);
            }
        } else if (t[m].scene_state == rbw_g::kAlert) {
            rbw_start_chase(ctx, m);
        }
    }
    t[m].scene_state = 0;
}

// The members of the pack alive and out of the ground, counted once a frame
// into the shared word. False while the pack keeps this one buried.
bool rbw_pack_lets_out(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const auto frame = static_cast<uint32_t>(ctx.frame);
    if (pvar_read_u32(t, m, rbw_p::kCountStamp) < frame) {
        pvar_write_u32(t, m, rbw_p::kCountStamp, frame);
        uint32_t out = 0;
        // A creature without a pack counts 0 out, so the limit does not hold it back.
        if (rbw_has_pack(t, m)) {
            for (uint64_t r : group_members_filtered(ctx, t[m].group, group_filter::kAlive))
                out += t[r].state != rbw_s::kBuried ? 1u : 0u;
        }
        ctx.game.console_globals[kRererBurrowerOutWord] = out;
    }
    const auto it = ctx.game.console_globals.find(kRererBurrowerOutWord);
    // With 5 out another may follow, with 6 the rest stay buried. A word that was never written
    // also lets the creature out.
    return it == ctx.game.console_globals.end() || it->second <= 5;
}

void rbw_buried(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, rbw_p::kPackWait) != 0) {
        // A waiting pack member does not come up within 2.0 of the target, not even on a signal.
        if (rbw_h::flat_gap(rbw_pos(t, m), k.target) < 2.0f) return;
        if (!rbw_pack_lets_out(ctx, m)) return;
    }
    const RbwVec p = rbw_pos(t, m);
    // Its own sighting works to 8.0 in height, twice the idle limit, and has a chance of 1 in 19 a
    // tick, so members in range come up at different moments.
    if (rbw_h::gap3(p, k.target) <= rbw_f(t, m, rbw_p::kRange) && rbw_h::abs_by_compare(k.target[2] - p[2]) <= 8.0f &&
        rbw_draw15(ctx) % 19 == 0) {
        rbw_signal(ctx, m, rbw_g::kAlert);
        rbw_erupt(ctx, m);
        return;
    }
    if ((t[m].scene_state & 1u) == 0) return;
    // A hit signal skips the delay. For other odd signals the count goes down while the signal
    // stays set: a delay of 3 waits two ticks and erupts on the third.
    if (t[m].scene_state != rbw_g::kHit) {
        const int16_t delay = rbw_h::pvar_i16(t, m, rbw_p::kEmergeDelay);
        if (delay > 1) {
            pvar_write_u16(t, m, rbw_p::kEmergeDelay, static_cast<uint16_t>(delay - 1));
            return;
        }
    }
    rbw_erupt(ctx, m);
}

void rbw_leap_start(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    // kHome holds the landing point here. While it waits, the creature keeps turning toward it,
    // because the leap later goes along its current heading.
    const RbwVec point = rbw_h::pvar_vec(t, m, rbw_p::kHome);
    rbw_turn_to(ctx, m, point, 0.05f, 0.2f);
    // The range is taken around the landing point, not around the creature. A leap signal from the
    // pack replaces the test.
    if (!rbw_in_reach(t, m, k, point, 8.0f) && t[m].scene_state != rbw_g::kLeap) return;
    rbw_signal(ctx, m, rbw_g::kLeap);
    t[m].spawn_mark = 64;
    // The launch speed below is worked out for constant gravity and a steady flat speed, so drag
    // has to be 0 or the creature would fall short.
    rbw_setf(t, m, rbw_p::kDrag, 0.0f);
    rbw_setf(t, m, rbw_p::kGravity, kRbwLeapGravity);
    rbw_setf(t, m, rbw_p::kFlatSpeed, kRbwLeapSpeed);
    // The launch speed that brings it down on the point after d ticks under
    // the leap's gravity (28 units a second squared, 0.0077777789 a tick
    // squared); taken as 28 a tick squared it would throw the creature out of
    // the level.
    const float d = rbw_h::flat_gap(rbw_pos(t, m), point) / kRbwLeapSpeed;
    // Positive when the creature starts above the landing point.
    const float dh = rbw_z(t, m) - point[2];
    // Solves lift * d - gravity * d * d / 2 = -dh. A flat gap of 7 takes 60 ticks and gravity
    // costs 14 units: level ground needs about 0.233 a tick, a start 3 units higher (14 - 3) / 60,
    // about 0.183. With no gap d is 0 and the division is skipped.
    rbw_setf(t, m, rbw_p::kLiftSpeed, d == 0.0f ? 0.0f : -(-kRbwLeapGravity * d * d * 0.5f + dh) / d);
    pvar_write_u32(t, m, rbw_p::kMotionFlags, 5);
    pvar_write_u8(t, m, 349, 0);
    creature_jump_start(ctx, m, rbw_p::kMotion, rbw_heading(t, m), 8, 1, 0);
    rbw_setf(t, m, rbw_p::kApexFrame, 5.0f);
    rbw_setf(t, m, rbw_p::kLandFrame, 10.0f);
    t[m].state = rbw_s::kLeap;
    rbw_set_flags(t, m, moby_flag::kCollected, 0);
    rbw_class_grid_byte(ctx, m);
}

// False when the tick ends here.
bool rbw_state(ServicesContext& ctx, uint64_t m, const RbwTick& k) {
    MobyArray& t = ctx.table;
    // The state is read once, so a function that changes it hands over to the new state on the
    // next tick.
    switch (t[m].state) {
    case rbw_s::kStart: rbw_start(ctx, m); break;
    case rbw_s::kIdle: rbw_idle(ctx, m, k); break;
    case rbw_s::kTurn:
        rbw_turn_to(ctx, m, k.target, 0.03f, 0.10471976f);
        if (moby_anim_flag1(t, m) != 0) rbw_start_chase(ctx, m);
        break;
    case rbw_s::kChase: rbw_chase(ctx, m, k); break;
    case rbw_s::kBite: rbw_bite(ctx, m, k); break;
    case rbw_s::kHome: rbw_walk_home(ctx, m, k); break;
    case rbw_s::kHurt:
        rbw_signal(ctx, m, rbw_g::kAlert);
        if ((creature_jump_step(ctx, m, rbw_p::kMotion) & jump_bits::kLanded) != 0) {
            t[m].state = rbw_s::kHurtLanding;
            rbw_play(ctx, m, 13, 8, rbw_frames(ctx, 8));
            return false;
        }
        if (rbw_z(t, m) < 27.0f) {
            // After a despawn the result must be false, so that the caller's head turn and shadow
            // do not touch the slot.
            despawn_moby(ctx, m);
            return false;
        }
        break;
    case rbw_s::kRig:
        if (creature_rig_update(ctx, m, rbw_p::kMotion) != 0) {
            t[m].state = rbw_s::kHome;
            pvar_write_u32(t, m, rbw_p::kHomeTicks, 0);
            // The recovery word is cleared together with the home counter, so the walk home starts
            // afresh.
            pvar_write_u16(t, m, rbw_p::kRecover, 0);
        }
        break;
    case rbw_s::kBuried: rbw_buried(ctx, m, k); break;
    case rbw_s::kHurtLanding:
        if (moby_anim_frame(ctx, m) > 29.0f) {
            rbw_start_chase(ctx, m);
            return false;
        }
        break;
    case rbw_s::kLeapStart: rbw_leap_start(ctx, m, k); break;
    case rbw_s::kLeap:
        if ((creature_jump_step(ctx, m, rbw_p::kMotion) & jump_bits::kLanded) != 0) {
            t[m].state = rbw_s::kLeapLanding;
            rbw_play(ctx, m, 9, 8, rbw_frames(ctx, 7));
            return false;
        }
        if (rbw_z(t, m) < 0.0f) {
            despawn_moby(ctx, m);
            return false;
        }
        break;
    case rbw_s::kErupt:
        // First reached on the tick after rbw_erupt, so the creature keeps its buried flags and
        // grid byte for that one tick. Repeating both steps later changes nothing more.
        rbw_class_grid_byte(ctx, m);
        rbw_set_flags(t, m, 0, kRbwShown);
        rbw_turn_to(ctx, m, k.target, 0.03f, 0.10471976f);
        if (moby_anim_flag1(t, m) != 0) {
            rbw_arm_weave(ctx, m);
            rbw_start_chase(ctx, m);
            // Drops the signal that brought it up, so the chase does not take it for a new one.
            t[m].scene_state = 0;
        }
        break;
    case rbw_s::kLeapLanding:
        if (moby_anim_flag1(t, m) != 0) {
            t[m].state = rbw_s::kChase;
            // Does the work of rbw_start_chase by hand; the weave is armed before the run is
            // picked, the same order of random draws as after an eruption.
            pvar_write_u32(t, m, rbw_p::kStuck, 0);
            rbw_arm_weave(ctx, m);
            rbw_pick_run(ctx, m);
        }
        break;
    case rbw_s::kDead:
        rbw_death_scatter(ctx, m);
        moby_emit_particle_chains(ctx, m, rbw_p::kMotion, 15, true);
        moby_emit_particle_chains(ctx, m, rbw_p::kMotion, 15, true);
        despawn_moby(ctx, m);
        return false;
    case rbw_s::kDying: {
        const uint32_t r = creature_jump_step(ctx, m, rbw_p::kMotion);
        // The end is reported by the jump step or read from the frame. The frame counts only after
        // the blend, when it surely belongs to the dying sequence.
        if ((r & jump_bits::kAnimEnded) != 0 || (moby_anim_frame(ctx, m) > 37.0f && rbw_blended(t, m))) {
            // Speed 0 freezes the last pose for the one tick until the dead state scatters the
            // remains and despawns the creature.
            t[m].anim.speed = Ps2Float{};
            moby_on_destroyed(ctx, m, 0, -1);
            t[m].state = rbw_s::kDead;
            rbw_set_flags(t, m, 0x8, 0);
        } else if (rbw_z(t, m) < 10.0f) {
            moby_on_destroyed(ctx, m, 0, -1);
            despawn_moby(ctx, m);
            return false;
        } else if ((r & jump_bits::kLanded) != 0) {
            rbw_death_scatter(ctx, m);
        }
        break;
    }
    default: break;
    }
    return true;
}

}  // namespace

void rerer_burrower_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A block that is too small would make the fixed offsets below run past its end.
    if (t[m].pvars.size() < rbw_p::kSize) return;
    if (pvar_read_u32(t, m, rbw_p::kAlertRequest) != 0) {
        // The request is cleared as it is read, so one request starts one countdown of 240 scaled
        // frames; a new one restarts it at full length.
        pvar_write_u32(t, m, rbw_p::kAlertRequest, 0);
        pvar_write_u32(t, m, rbw_p::kAlertTimer, static_cast<uint32_t>(rbw_frames(ctx, 240)));
    }
    const uint8_t state = t[m].state;
    // These three states wait in place and keep both the countdown and the range they were given;
    // the others have the range overwritten on each tick.
    if (state != rbw_s::kStart && state != rbw_s::kBuried && state != rbw_s::kLeapStart) {
        const uint32_t left = pvar_read_u32(t, m, rbw_p::kAlertTimer);
        // Stops at 0 instead of wrapping below it: 2 becomes 1, and both 1 and 0 become 0.
        const uint32_t next = left >= 2 ? left - 1 : 0;
        pvar_write_u32(t, m, rbw_p::kAlertTimer, next);
        // An alerted creature senses its target at 20 instead of 12, which also widens the leash
        // in rbw_chase.
        rbw_setf(t, m, rbw_p::kRange, next != 0 ? 20.0f : 12.0f);
    }
    const bool hero_here = ctx.hero_found && ctx.hero_slot < t.size();
    if (pvar_read_u16(t, m, rbw_p::kCull) != 0 && state != rbw_s::kBuried) {
        // The console keeps the count in a 16-bit word: past 32,767 it wraps.
        const int16_t n = wrapping_cast<int16_t>(rbw_h::pvar_i16(t, m, rbw_p::kCullTicks) + 1);
        pvar_write_u16(t, m, rbw_p::kCullTicks, static_cast<uint16_t>(n));
        // Applies after 15 times 60 scaled frames, to a pack member with always_active at 0, and
        // while at least 4 of its group are alive, so small packs are left alone.
        if (int32_t{n} > 15 * rbw_frames(ctx, 60) && rbw_has_pack(t, m) && t[m].always_active == 0 &&
            group_count_alive(ctx, t[m].group, -1) >= 4) {
            if (rbw_draw15(ctx) % 69 == 0 && hero_here) {
                const float back = wrap_angle(rbw_heading(t, m) + creature_pi());
                // The victim comes first and the source second, as in rbw_bite: the creature is
                // struck in the hero's name, pushed opposite to its heading. The chance of 1 in 69
                // a tick spreads the losses over time.
                attack_submit(ctx, m, ctx.hero_slot, rbw_h::w(1.0f), 0x10000, t[m].position,
                              rbw_h::point(host::cos_f32(back), host::sin_f32(back), 0.0f));
            }
        }
    }
    // Comes before the target search and the state step, so a throw or death set here is acted on
    // in this tick.
    rbw_take_hit(ctx, m);
    // Reset after rbw_take_hit has looked for a hit, so the same one is not seen again on the next
    // tick.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, rbw_p::kTimer);
    pvar_ensure_write_f32(ctx, rbw_h::w(2.2f), m, rbw_p::kHeadManip);
    RbwTick k;
    TargetPick pick;
    creature_find_target(pick, ctx, m, rbw_f(t, m, rbw_p::kRange), {}, 0, 0);
    if (pick.found != 0) {
        k.target = rbw_h::vec(pick.position);
        k.victim = pick.index;
    } else {
        // The hero's position stands in when the search finds nobody, so the distance tests have a
        // point to work with; known below decides whether it may be bitten.
        k.target = rbw_h::vec(ctx.hero.position);
        k.victim = ctx.hero_slot;
    }
    k.known = pick.found != 0 || hero_here;
    // Tested before the state step, so a creature that has dropped this low gets no further step
    // in any state.
    if (rbw_z(t, m) < 26.0f) {
        despawn_moby(ctx, m);
        return;
    }
    if (!rbw_state(ctx, m, k)) return;
    const uint8_t now = t[m].state;
    // The state step above runs whatever this flag says; just the head turn and the shadow depend
    // on it.
    if (t[m].always_active == 0) return;
    if (now != rbw_s::kRig && now != rbw_s::kBuried)
        joint_manip_update(ctx, m, m, rbw_p::kHeadManip, 0, rbw_h::w(0.018f), rbw_h::w(0.3f));
    // The ground band and shadow are limited to 28 units from the hero, measured to the hero even
    // when the target is somebody else.
    if (t[m].always_active != 0 && rbw_h::gap3(rbw_pos(t, m), rbw_h::vec(ctx.hero.position)) < 28.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 22;
    }
}

}  // namespace qz::game
