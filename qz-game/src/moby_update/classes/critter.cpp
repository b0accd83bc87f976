/*
 * Runs a small creature that idles, chases and bites on the ground, and can also hover, fly, rise
 * and land. critter_update is the entry for each tick: it picks a target, applies a hit, measures
 * the distances once into a CritterSight and then hands over to the handler for the record's state
 * number. Handlers move the critter and choose the next state and animation, while timers, home
 * and speeds are kept in its pvars. The scene_state byte carries alerts between members of a
 * group. A handler that removes the critter or ends the tick itself returns false, so that
 * critter_update stops there.
 */
#include "qz-game/src/moby_update/classes/critter.hpp"

#include <algorithm>
#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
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
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace crf = critter_field;
namespace crh = creature_host;
using crh::Vec4;

constexpr const char* kCritterPathNote = "critter 577: path clamp 0x28b5e0";
constexpr float kCritterPi = 3.1415927f;
// Speeds are in units per tick. At 0.003 gained per tick it takes 45 ticks to reach the top speed
// from rest.
constexpr float kCritterRiseTop = 0.13333334f;
constexpr float kCritterRiseStep = 0.0030000005f;

float crit_f(const MobyArray& t, uint64_t m, uint64_t at) { return crh::pvar_f32(t, m, at); }
void crit_set(MobyArray& t, uint64_t m, uint64_t at, float v) { crh::set_pvar_f32(t, m, at, v); }
Vec4 crit_pos(const MobyArray& t, uint64_t m) { return crh::vec(t[m].position); }

// What the tick found: the target and the figures of its distance.
struct CritterSight {
    // index may be used as a row only while found is true. crit_bite checks both this and the
    // table size before it submits an attack.
    bool found = false;
    uint64_t index = 0;
    Vec4 v{};         // the target's position
    float s = 0;      // the sight range
    float y = 0;      // |z - target z|
    float w = 0;      // 3-D distance
    float bs = 0;     // horizontal distance
    float bt = 0;     // y / bs
};

// Keeps the target fields of found and fills in the figures. The sight range is read from the
// pvars, so critter_update must have set it for this tick first.
CritterSight crit_sight(const MobyArray& t, uint64_t m, const CritterSight& found) {
    CritterSight k = found;
    const Vec4 p = crit_pos(t, m);
    k.s = crit_f(t, m, crf::kSight);
    k.y = crh::abs_by_compare(p[2] - k.v[2]);
    k.w = creature_host::gap3(p, k.v);
    k.bs = creature_host::flat_gap(p, k.v);
    // A ratio above 1 means the target is more above or below than it is away. Right over or under
    // the critter the division gives infinity, and with no gap at all NaN, for which a test such
    // as bt > 1 is false.
    k.bt = k.y / k.bs;
    return k;
}

// Spreads reactions out, so that critters seeing the same thing do not all move in the same tick.
// Tested once per tick it takes about 19 ticks on average. It stands last in its conditions, so a
// random number is drawn only when the rest holds.
bool crit_chance19(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 19u == 0; }

void crit_play_blend(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t start, int32_t blend) {
    // Handlers ask for their animation again and again. Without this test each request would start
    // the sequence over.
    if (ctx.table[m].anim.current_sequence != s) moby_play_anim(ctx, m, s, start, blend);
}
void critter_play(ServicesContext& ctx, uint64_t m, uint8_t s) { crit_play_blend(ctx, m, s, 0, crh::scaled_frames(ctx, 3)); }
bool crit_ended(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }

// The byte is used as an alert: 0 is none, 1 calls for a chase and 2 for the leap in
// critter_return.
uint8_t crit_flags(const MobyArray& t, uint64_t m) { return t[m].scene_state; }
void crit_set_flags(MobyArray& t, uint64_t m, uint8_t v) { t[m].scene_state = v; }
void crit_alert_group(ServicesContext& ctx, uint64_t m, uint8_t v) { group_set_scene_state(ctx, ctx.table[m].group, v); }

// Turns by a damped step toward the goal, with offset added to the heading. It only changes the
// direction, so it has to run before critter_walk_step, which walks along the heading.
void crit_turn(ServicesContext& ctx, uint64_t m, const Vec4& goal, float offset, bool quick) {
    const Vec4 p = crit_pos(ctx.table, m);
    const float a = creature_angle_to(p[0], p[1], goal[0], goal[1]) + offset;
    if (quick) moby_turn_damped(ctx, m, a, 0.05f, 0.3f, 0.2f, crf::kTurnSpeed);
    else moby_turn_damped(ctx, m, a, 0.02f, 0.3f, 0.1f, crf::kTurnSpeed);
}

uint32_t critter_walk_step(ServicesContext& ctx, uint64_t m) {
    const Vec4 p = crit_pos(ctx.table, m);
    const float h = crh::f(ctx.table[m].rotation.z);
    std::array<float, 4> made{};
    // The walk target is a point 2 units ahead along the present heading, not the real goal. The
    // path therefore curves while the critter is still turning.
    return creature_walk_step(ctx, m, crf::kWalk, 1.0f,
                              {p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]}, made);
}

// The ground under the critter: a segment from 0.5 above to z 0.01.
CollisionResult crit_ground(ServicesContext& ctx, uint64_t m) {
    const Vec4 p = crit_pos(ctx.table, m);
    return collision_segment_query(ctx, crh::point(p[0], p[1], p[2] + 0.5f, p[3]), crh::point(p[0], p[1], 0.01f, p[3]),
                                   2, 0, 0);
}

void critter_gravity(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const CollisionResult r = crit_ground(ctx, m);
    // With nothing hit, the ground counts as height 0, so the critter cannot fall without end.
    const float ground = r.kind != kHitNone ? crh::f(r.point.z) : 0.0f;
    const float fall = crit_f(t, m, crf::kFallSpeed) - 0.0027222226f;
    crit_set(t, m, crf::kFallSpeed, fall);
    float z = crh::f(t[m].position.z) + fall;
    // Once the step would end below the ground, the critter is put on it and the fall speed
    // cleared. Otherwise the speed would go on growing while it stands.
    if (ground > z) {
        crit_set(t, m, crf::kFallSpeed, 0.0f);
        z = ground;
    }
    t[m].position.z = crh::w(z);
}

// Handlers call this last, so its state 16 overrides whatever state they have just chosen.
void critter_ground_check(ServicesContext& ctx, uint64_t m) {
    const CollisionResult r = crit_ground(ctx, m);
    if (r.kind != kHitNone) {
        const uint32_t code = r.surface_word;
        // The mask 0x17 must be clear, so of the low five bits only the values 0 and 8 pass, and
        // the top bit must be clear as well. On such a surface the critter takes off.
        if ((code & 0x80000000u) == 0 && (code & 0x1fu) != 31 && (code & 0x17u) == 0) {
            ctx.table[m].state = 16;
            critter_play(ctx, m, 0);
        }
    }
    // The critter's own alert is dropped here whatever the surface, even if the same handler has
    // just raised it for the group.
    crit_set_flags(ctx.table, m, 0);
}

void critter_tick_end(ServicesContext& ctx, uint64_t m) {
    if (ctx.table[m].state > 252) return;
    creature_flash_tick(ctx, m, crf::kFlash);
    moby_ground_band(ctx, m);
}

// Undoes only the level part of a walk step. The height stays as the step left it.
void crit_back(MobyArray& t, uint64_t m, const Vec4& start) {
    t[m].position.x = crh::w(start[0]);
    t[m].position.y = crh::w(start[1]);
}

// ---- The hit ----------------------------------------------------------------------

void crit_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), crf::kHealth, 0, 4);
    pvar_countdown_u16(t, m, crf::kHitCooldown);
    const uint16_t cool = pvar_read_u16(t, m, crf::kHitCooldown);
    // An accepted hit sets the cooldown to 60 frames, and new hits count only below 45, so roughly
    // the first 15 frames let nothing through. State 99 is the death fall and takes no more hits.
    if (crh::pvar_i16(t, m, crf::kHitCooldown) < crh::scaled_frames(ctx, 45) && r.record.source_kind != kNoHitKind &&
        t[m].state != 99) {
        float damage = crh::f(r.damage);
        const DamageRecord& rec = r.record;
        if (rec.source_kind == 1 && rec.source < t.size()) {
            const uint16_t c = t[rec.source].class_id;
            // Hits from these two classes do no damage while the cooldown is running at all, not
            // only in its first part. They still alert the group.
            if ((c == 176 || c == 177) && cool != 0) damage = 0.0f;
        }
        if (t[m].group != 255) crit_alert_group(ctx, m, 1);
        if (damage != 0.0f) {
            const float health = crit_f(t, m, crf::kHealth) - damage;
            crit_set(t, m, crf::kHealth, health);
            // These fields set up the throw for creature_jump_start: 304 is the pull per tick, 312
            // the level speed and 316 the upward speed, as the arithmetic in critter_return shows.
            // They are filled in before the jump starts.
            crit_set(t, m, 304, 0.008f);
            crit_set(t, m, 308, 0.0005f);
            crit_set(t, m, 312, 0.07333334f);
            crit_set(t, m, 316, 0.116666675f);
            pvar_write_u32(t, m, 324, 9);
            pvar_write_u8(t, m, 349, 0);
            const CreatureKnock k = creature_knock_of(r);
            const float angle = creature_angle_of(k.x, k.y);
            // A marked knock scales the throw: the level speed by the length of its x and y, the
            // upward speed by its z. A knock of (3, 4) makes the level speed five times as large.
            const auto scale_by_hit = [&] {
                if (!k.marked) return;
                crit_set(t, m, 312, crit_f(t, m, 312) * host::sqrt_f32(k.x * k.x + k.y * k.y));
                crit_set(t, m, 316, crit_f(t, m, 316) * k.z);
            };
            // Health starts at 1, so damage of 0.4 leaves 0.6 and a knock-back, while damage of 1
            // leaves 0 and kills.
            if (health > 0.0f) {
                scale_by_hit();
                creature_jump_start(ctx, m, crf::kLaunch, angle, 6, 1, 0);
                crit_set(t, m, 368, 5.0f);
                crit_set(t, m, 372, 10.0f);
                t[m].state = 6;
                pvar_write_u8(t, m, crf::kFlashByte, 250);
                pvar_write_u16(t, m, crf::kHitCooldown, wrapping_cast<uint16_t>(crh::scaled_frames(ctx, 60)));
                creature_flash_start(ctx, m, crf::kFlash);
            } else {
                t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
                // The stronger throw replaces both speeds before they are scaled. The other way
                // round, the knock's factor would be lost.
                crit_set(t, m, 312, 0.18333334f);
                crit_set(t, m, 316, 0.18333334f);
                scale_by_hit();
                creature_jump_start(ctx, m, crf::kLaunch, angle, 7, 1, 0);
                crit_set(t, m, 368, 11.0f);
                crit_set(t, m, 372, 18.0f);
                // With state 99 set, later hits are turned away above, so this branch reports the
                // death only once. The critter stays in the table until its fall ends.
                t[m].state = 99;
                pvar_write_u8(t, m, crf::kFlashByte, 120);
                creature_flash_start(ctx, m, crf::kFlash);
                moby_on_destroyed(ctx, m, 0, -1);
            }
        }
    }
    // The slot is cleared even when the hit was refused, so the same hit is not read again next
    // tick.
    t[m].damage_slot = 255;
}

// ---- The states -------------------------------------------------------------------

void critter_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Home is stored before the lift of 6 units below. It is thus the starting point on the
    // ground, and the flight heights are added to it later.
    pvar_write_vec4(t, m, crf::kHome, t[m].position);
    pvar_write_u8(t, m, 41, 0);
    uint8_t s = 0;
    if (pvar_read_u16(t, m, crf::kGroundOnly) != 0) {
        t[m].state = 1;
        s = 4;
    } else {
        t[m].state = 14;
        t[m].position.z = crh::w(crh::f(t[m].position.z) + 6.0f);
    }
    if (t[m].anim.target_sequence != s) moby_play_anim(ctx, m, s, 0, 0);
    pvar_write_u16(t, m, crf::kAlertTimer, 0);
    pvar_write_u16(t, m, crf::kCountdown, 0);
    crit_set(t, m, crf::kHealth, 1.0f);
    pvar_write_u16(t, m, 36, 1);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 90, 4);
    const uint64_t b = crf::kWalk;
    pvar_write_u32(t, m, b, 640);
    pvar_write_u32(t, m, b, 909);
    crit_set(t, m, b + 4, 1.0f);
    crit_set(t, m, b + 8, 2.0f);
    crit_set(t, m, b + 12, 2.0f);
    for (uint64_t at : {b + 16, b + 20, b + 24}) pvar_write_u32(t, m, at, 0);
    crit_set(t, m, b + 28, 0.3f);
    crit_set(t, m, b + 32, 0.3f);
    // The walk speed is stored per second, and the walk step needs it per tick.
    crit_set(t, m, b + 36, crit_f(t, m, crf::kWalkSpeed) / 60.0f);
    crit_set(t, m, b + 40, 1.57f);
    crit_set(t, m, b + 44, 0.1f);
    // One random bit mirrors about half of the critters, so that a group does not look alike.
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags |= moby_flag::kMirrorMiddleRow;
}

void crit_start_run(ServicesContext& ctx, uint64_t m) {
    creature_idle_timer_reset(ctx, m);
    ctx.table[m].state = 3;
    critter_play(ctx, m, 2);
    crit_set_flags(ctx.table, m, 0);
}

// The tests run in order, and a failed chance falls through to the next one. With a sight range of
// 12, a target nearer than 16 and less than 8 above or below can startle the critter. A group
// alert can start a run, and beyond 18 a critter not bound to the ground flies off.
void crit_idle(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    if (k.y < 8.0f && k.w < 4.0f + k.s && crit_chance19(ctx)) {
        t[m].state = 2;
        critter_play(ctx, m, 5);
    } else if (crit_flags(t, m) == 1 && crit_chance19(ctx)) {
        crit_start_run(ctx, m);
    } else if (k.w > k.s + 6.0f && pvar_read_u16(t, m, crf::kGroundOnly) == 0) {
        t[m].state = 16;
        critter_play(ctx, m, 0);
    }
}

void critter_alert(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    const Vec4 p = crit_pos(t, m);
    // The points are swapped compared with crit_turn: the angle runs from the target to the
    // critter, so it turns away from the target.
    moby_turn_damped(ctx, m, creature_angle_to(k.v[0], k.v[1], p[0], p[1]), 0.02f, 0.3f, 0.1f, crf::kTurnSpeed);
    if (k.y < 8.0f && k.w < k.s && crit_chance19(ctx)) {
        // Raising the alert does not start the run by itself. The flag is read in a later tick,
        // where the run again needs the one in 19 chance.
        crit_alert_group(ctx, m, 1);
    } else if (crit_flags(t, m) != 1 || !crit_chance19(ctx)) {
        if (k.w > k.s + 6.0f && pvar_read_u16(t, m, crf::kGroundOnly) == 0) {
            t[m].state = 16;
            critter_play(ctx, m, 0);
        }
    } else {
        crit_start_run(ctx, m);
    }
    if (t[m].anim.current_sequence == 5 && crit_ended(t, m)) critter_play(ctx, m, 4);
}

void crit_run(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    // Kept so that a blocked step can be taken back below.
    const Vec4 start = crit_pos(t, m);
    const Vec4 goal = crh::vec(critter_path_clamp(ctx, m, crh::words(k.v)));
    crit_turn(ctx, m, goal, crit_f(t, m, crf::kZigZag), true);
    const uint32_t r = critter_walk_step(ctx, m);
    // When the timer runs out, the offset changes sign and a new span of 30 to 90 frames is drawn,
    // so the critter weaves from side to side around the line to its target. A zero offset keeps
    // the run straight.
    if (pvar_countdown_u32(t, m, crf::kZigZagTimer) != 0) {
        const float frames = crh::f(ps2_rand_float(ctx.seed, crh::w(30.0f), crh::w(90.0f)));
        pvar_write_u32(t, m, crf::kZigZagTimer,
                       wrapping_cast<uint32_t>(crh::scaled_frames(ctx, saturating_cast<int32_t>(frames))));
        crit_set(t, m, crf::kZigZag, -crit_f(t, m, crf::kZigZag));
    }
    const bool far = k.bs >= 1.5f;
    // A blocked step, or a target more above than away, leads to state 12. With a height gap of 3
    // and a level gap of 2 the ratio is 1.5 and the chase stops. Within 1.5 units the ratio is
    // ignored, so that a bite is still possible.
    if ((r & walk_bits::kBlocked) != 0 || (far && k.bt > 1.0f)) {
        crit_back(t, m, start);
        t[m].state = 12;
        critter_play(ctx, m, 5);
    } else if (far) {
        const Vec4 home = crh::pvar_vec(t, m, crf::kHome);
        // The chase is bound to home, not to the critter: it ends once the target is 4 units or
        // more beyond the sight range from home, or 8 or more above or below. A raised alert keeps
        // it going.
        if (creature_host::gap3(home, k.v) >= 4.0f + k.s || crh::abs_by_compare(crh::f(t[m].position.z) - k.v[2]) >= 8.0f) {
            if (crit_flags(t, m) != 1) t[m].state = 5;
        } else {
            crit_alert_group(ctx, m, 1);
        }
    } else {
        t[m].state = 4;
        critter_play(ctx, m, 3);
    }
    critter_ground_check(ctx, m);
}

void crit_bite(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    crit_turn(ctx, m, k.v, 0.0f, true);
    const MobyRecord& me = t[m];
    // The bite lands only on frame 13 exactly and only after the blend has finished, so one pass
    // of the animation does not strike on several frames.
    if (me.anim.current_sequence == me.anim.target_sequence && k.y < 0.5f && moby_anim_frame(ctx, m) == 13.0f &&
        k.bs < 2.0f) {
        const Vec4 p = crit_pos(t, m);
        const float h = crh::f(me.rotation.z);
        float d = crh::abs_by_compare(creature_angle_to(p[0], p[1], k.v[0], k.v[1]) - h);
        // Takes the short way round the circle. Headings 3.0 and -3.0 differ by 6.0, which becomes
        // about 0.28. The limit of 0.2618 allows 15 degrees to either side.
        if (d >= kCritterPi) d = 2.0f * kCritterPi - d;
        if (d < 0.2617994f && k.found && k.index < t.size()) {
            attack_submit(ctx, k.index, m, crh::w(1.0f), 1, crh::point(k.v[0], k.v[1], k.v[2] + 0.75f, k.v[3]),
                          crh::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f, 0.0f));
        }
    }
    // A new chase waits for the end of the sequence. With the target still within 1.5 units the
    // critter stays in the bite state.
    if (crit_ended(t, m) && k.bs > 1.5f) {
        t[m].state = 3;
        critter_play(ctx, m, 2);
    }
    // This state takes no walk step, so gravity has to be applied here to keep the critter on the
    // ground.
    critter_gravity(ctx, m);
}

void crit_go_home(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    const Vec4 start = crit_pos(t, m);
    const Vec4 home = crh::pvar_vec(t, m, crf::kHome);
    crit_turn(ctx, m, crh::vec(critter_path_clamp(ctx, m, crh::words(home))), 0.0f, false);
    const uint32_t r = critter_walk_step(ctx, m);
    // Arrival is tested first, but the tests below may replace state 1 in the same tick. A target
    // near home therefore sends the critter off again at once.
    if (creature_host::flat_gap(crit_pos(t, m), home) < 2.0f) {
        t[m].state = 1;
        critter_play(ctx, m, 4);
    }
    if (creature_host::gap3(home, k.v) < k.s) {
        crit_alert_group(ctx, m, 1);
        t[m].state = 3;
        critter_play(ctx, m, 2);
    } else if (crit_flags(t, m) == 1) {
        t[m].state = 3;
        critter_play(ctx, m, 2);
    } else if ((r & walk_bits::kBlocked) != 0) {
        crit_back(t, m, start);
        t[m].state = 12;
        critter_play(ctx, m, 5);
    }
    critter_ground_check(ctx, m);
}

// States 6 and 11: the knock-back or hop step; false when the critter is gone.
bool crit_knocked(ServicesContext& ctx, uint64_t m, bool hop) {
    MobyArray& t = ctx.table;
    // On landing both states go back to the chase, but a hop starts the run sequence at frame 8,
    // not at its beginning.
    if ((creature_jump_step(ctx, m, crf::kLaunch) & jump_bits::kLanded) != 0) {
        t[m].state = 3;
        if (hop) {
            creature_idle_timer_reset(ctx, m);
            crit_play_blend(ctx, m, 2, 8, crh::scaled_frames(ctx, 3));
        } else {
            critter_play(ctx, m, 2);
        }
    } else if (crh::f(t[m].position.z) < 5.0f) {
        moby_on_destroyed(ctx, m, 0, -1);
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

void critter_return(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    const Vec4 home = crh::pvar_vec(t, m, crf::kHome);
    crit_turn(ctx, m, home, 0.0f, true);
    // Distance and height are measured from home, not from where the critter sits, so the figures
    // in k do not serve here.
    const bool near = creature_host::gap3(home, k.v) < k.s && crh::abs_by_compare(home[2] - k.v[2]) < 8.0f;
    if (!near && crit_flags(t, m) != 2) return;
    // The alert 2 is read by the others in this state, so one critter that sees the target makes
    // its group leap along.
    crit_alert_group(ctx, m, 2);
    critter_play(ctx, m, 6);
    crit_set(t, m, 308, 0.0f);
    crit_set(t, m, 304, 0.008f);
    crit_set(t, m, 312, 0.116666675f);
    const Vec4 p = crit_pos(t, m);
    const float time = creature_host::flat_gap(p, home) / 0.116666675f;
    // Solves the throw for the upward speed that covers the height difference in the time the
    // level flight takes. The 0.004 is half the pull of 0.008. Over 7 units on level ground the
    // time is 60 ticks and the speed 0.24. At zero distance the division is avoided.
    crit_set(t, m, 316, time == 0.0f ? 0.0f : (home[2] - p[2] + 0.004f * time * time) / time);
    pvar_write_u32(t, m, 324, 13);
    pvar_write_u8(t, m, 349, 0);
    creature_jump_start(ctx, m, crf::kLaunch, crh::f(t[m].rotation.z), 6, 1, 0);
    crit_set(t, m, 368, 5.0f);
    crit_set(t, m, 372, 10.0f);
    t[m].state = 11;
}

void crit_blocked(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    crit_turn(ctx, m, crh::vec(critter_path_clamp(ctx, m, crh::words(crh::pvar_vec(t, m, crf::kHome)))), 0.0f, true);
    const uint32_t r = critter_walk_step(ctx, m);
    // While the target is out of reach the critter keeps walking toward home. Once the way is free
    // and the target is not too steeply above or below, it goes to state 5, and a target within
    // reach is bitten at once.
    if (k.bt > 1.0f || k.bs >= 1.5f) {
        if (k.bt > 1.0f || (r & walk_bits::kBlocked) != 0) {
            if (k.w > k.s + 6.0f) {
                t[m].state = 16;
                critter_play(ctx, m, 0);
            } else if (crit_ended(t, m)) {
                // The first number is thrown away, but it moves the shared seed on, so removing
                // this line would change every later draw. The two bits tested next choose
                // sequence 4 three times in four and sequence 5 otherwise.
                rand_next(ctx.seed);
                critter_play(ctx, m, (rand_next(ctx.seed) & 0x30000u) != 0 ? 4 : 5);
            }
        } else {
            t[m].state = 5;
            critter_play(ctx, m, 2);
        }
    } else {
        t[m].state = 4;
        critter_play(ctx, m, 3);
    }
    critter_ground_check(ctx, m);
}

void critter_follow(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    critter_play(ctx, m, 2);
    const float step = crit_f(t, m, crf::kWalkSpeed) / 60.0f;
    const Vec4 p = crit_pos(t, m);
    float h = crh::f(t[m].rotation.z);
    float cx = p[0] + step * host::cos_f32(h), cy = p[1] + step * host::sin_f32(h);
    // The walk through the table ends at the first free row, so rows behind it are not looked at.
    for (uint64_t i = 0; i < t.size() && t[i].state != moby_state::kFree; ++i) {
        if (i == m || t[i].state >= moby_state::kDormant) continue;
        if (t[i].class_id != kCritterClass && t[i].class_id != 0) continue;
        const Vec4 q = crit_pos(t, i);
        if (!(creature_host::flat_gap(q, {cx, cy, 0, 0}) < 2.0f)) continue;
        const float d = wrap_angle(h - creature_angle_to(p[0], p[1], q[0], q[1]));
        // Turns 1.5 degrees away from the side on which the neighbour lies.
        h = wrap_angle(h + (d > 0.0f ? 0.026179941f : -0.026179941f));
        const float vx = p[0] - q[0], vy = p[1] - q[1], vz = p[2] - q[2];
        const float l = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
        // Places the critter on the line from the neighbour to its old position, 2 units out. The
        // height gap counts in that length, so the level gap can come out smaller. The next
        // neighbours are tested against this moved point.
        cx = l != 0.0f ? q[0] + 2.0f * (vx / l) : q[0];
        cy = l != 0.0f ? q[1] + 2.0f * (vy / l) : q[1];
    }
    t[m].rotation.z = crh::w(h);
    t[m].position.x = crh::w(cx);
    t[m].position.y = crh::w(cy);
    critter_gravity(ctx, m);
    const int32_t leader = crh::pvar_i32(t, m, crf::kLeader);
    // The link is the leader's row plus 1, so 0 means none. Without a leader, or farther from it
    // than the stored distance, the critter heads home.
    const bool kept = leader >= 1 && uint64_t(leader - 1) < t.size() &&
                      !(creature_host::flat_gap(crit_pos(t, m), crit_pos(t, uint64_t(leader - 1))) >
                        float(pvar_read_u16(t, m, crf::kFollowDistance)));
    if (!kept) {
        t[m].state = 5;
        critter_play(ctx, m, 2);
    }
    crit_set_flags(t, m, 0);
}

// False when the tick ends here.
bool crit_hover(ServicesContext& ctx, uint64_t m, const CritterSight& k) {
    MobyArray& t = ctx.table;
    const bool ran_out = pvar_countdown_u32(t, m, crf::kHoverTimer) != 0;
    if (ran_out && k.y < 8.0f && k.w < 4.0f + k.s && crit_chance19(ctx)) {
        t[m].state = 17;
        // The end of the tick is done here and false returned, so that critter_update does not run
        // it a second time.
        critter_tick_end(ctx, m);
        return false;
    }
    if (pvar_read_u32(t, m, crf::kHoverTimer) == 0 && crit_flags(t, m) == 1 && crit_chance19(ctx)) {
        creature_idle_timer_reset(ctx, m);
        t[m].state = 17;
        crh::set_pvar_vec(t, m, crf::kFlightVelocity, {0, 0, 0, 0});
        crit_set_flags(t, m, 0);
    }
    // Picks a new goal within 3 units of home on the level and 5 to 7 above it. If this timer runs
    // out in the tick that has just chosen state 17, the critter flies on first, as state 15
    // replaces it.
    if (pvar_countdown_u32(t, m, crf::kFlightTimer) != 0) {
        pvar_write_u32(t, m, crf::kFlightTimer, wrapping_cast<uint32_t>(crh::scaled_frames(ctx, 120)));
        const float r = crh::f(ps2_rand_float(ctx.seed, crh::w(0.0f), crh::w(3.0f)));
        const float a = crh::f(ps2_rand_angle(ctx.seed));
        const float h = crh::f(ps2_rand_float(ctx.seed, crh::w(5.0f), crh::w(7.0f)));
        const Vec4 home = crh::pvar_vec(t, m, crf::kHome);
        crh::set_pvar_vec(t, m, crf::kFlightGoal,
                          {home[0] + r * host::cos_f32(a), home[1] + r * host::sin_f32(a), home[2] + h, home[3]});
        t[m].state = 15;
    }
    return true;
}

void crit_fly(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Vec4 goal = crh::pvar_vec(t, m, crf::kFlightGoal);
    crit_turn(ctx, m, goal, 0.0f, true);
    const Vec4 p = crit_pos(t, m);
    Vec4 v{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2], 0.0f};
    const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Caps the step at 0.0667 units per tick: a goal 3 units away takes 45 ticks. A shorter rest
    // is covered in one step, so the goal is met exactly, and the next tick finds no movement left
    // and goes back to hovering.
    if (l > 0.06666667f) {
        const float k = 0.06666667f / l;
        for (size_t i = 0; i < 3; ++i) v[i] *= k;
    }
    const bool still = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
    const Vec4 to{p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3]};
    // The step is made only if a probe of size 0.4 at the new point hits nothing. Otherwise the
    // flight ends in hovering where the critter is.
    if (!still && collision_probe_ctx(ctx, crh::words(to), crh::w(0.4f), 0, 0, 0).kind == kHitNone) {
        t[m].position = crh::words(to);
        crh::set_pvar_vec(t, m, crf::kFlightVelocity, v);
    } else {
        crh::set_pvar_vec(t, m, crf::kFlightVelocity, {0, 0, 0, 0});
        t[m].state = 14;
    }
}

// The vertical speed one step toward `goal`; the new z.
float crit_climb(MobyArray& t, uint64_t m, float goal) {
    float s = crit_f(t, m, crf::kRiseSpeed);
    // The speed changes by at most the rise step per tick, so a change from climbing to sinking is
    // smooth.
    s += std::clamp(goal - s, -kCritterRiseStep, kCritterRiseStep);
    crit_set(t, m, crf::kRiseSpeed, s);
    const float z = crh::f(t[m].position.z) + s;
    t[m].position.z = crh::w(z);
    return z;
}

void crit_rise(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float z = crit_climb(t, m, kCritterRiseTop);
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 0);
    // The flight height is 6 units above the ground found here. The critter is set exactly there,
    // as the last step may have gone past it.
    if (z >= g.height + 6.0f) {
        t[m].position.z = crh::w(g.height + 6.0f);
        t[m].state = 14;
        pvar_write_u32(t, m, crf::kHoverTimer, wrapping_cast<uint32_t>(crh::scaled_frames(ctx, 180)));
        crh::set_pvar_vec(t, m, crf::kFlightVelocity, {0, 0, 0, 0});
    }
}

void crit_land(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const float z = crit_climb(t, m, -kCritterRiseTop);
    const GroundBelow g = probe_ground_below(ctx, t[m].position, 0.5f, 0);
    // This is the height covered at top speed in 45 frames, 6 units at a time factor of 1. The
    // landing sequence starts once the ground is that near.
    const float reach = kCritterRiseTop * crh::f(ps2_mul(ctx.game.frame_time_factor, crh::w(45.0f)));
    if (t[m].anim.current_sequence != 1 && z - g.height <= reach)
        moby_play_anim(ctx, m, 1, 0, crh::scaled_frames(ctx, 5));
    if (z <= g.height) {
        t[m].position.z = crh::w(g.height);
        creature_idle_timer_reset(ctx, m);
        t[m].state = 3;
        // Cleared so that the next take-off starts from rest.
        crit_set(t, m, crf::kRiseSpeed, 0.0f);
        critter_play(ctx, m, 2);
    }
}

}  // namespace

Ps2Vec critter_path_clamp(ServicesContext& ctx, uint64_t m, const Ps2Vec& point) {
    if (crh::pvar_i32(ctx.table, m, crf::kPath) != -1) bump_named_counter(ctx.game, kCritterPathNote);
    return point;
}

void critter_destroy(ServicesContext& ctx, uint64_t m, bool effect) {
    MobyArray& t = ctx.table;
    if (effect) {
        std::array<uint32_t, 3>& slots = ctx.game.biter_words;
        // Three slots limit the explosions. Each holds the frame until which it is taken, so a
        // slot written in frame 1000 with 60 is free again from 1061 at a frame scale of 1. If all
        // three are taken, the critter dies without the effect.
        for (size_t k = 3; k-- > 0;) {
            if (int64_t{wrapping_cast<int32_t>(slots[k])} < static_cast<int64_t>(ctx.frame)) {
                slots[k] = wrapping_cast<uint32_t>(static_cast<int64_t>(ctx.frame) + 60 * int64_t{crh::scaled_frames(ctx, 1)});
                spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, m, t[m].position, 4);
                break;
            }
        }
    }
    // The debris takes its place and rotation from the critter, so it has to be spawned before the
    // critter is removed.
    for (uint16_t c : kCritterDebrisClasses) spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
    despawn_moby(ctx, m);
}

void critter_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A pvar block that is too short would not hold the fields used below, so such a critter is
    // left alone.
    if (t[m].pvars.size() < kCritterBlock) return;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 1.5f, m, 0, m, crf::kHeadScale);
    // In this mode the critter stands still without animation and takes no hits. The flags set
    // here are removed again below on the first normal tick.
    if (ctx.game.flow_mode == 2) {
        t[m].kept_in_grid = 0;
        t[m].flags |= moby_flag::kSimple | moby_flag::kNoAnimAdvance;
        return;
    }
    t[m].kept_in_grid = class_template_grid_byte(ctx, t[m].class_id);
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~(moby_flag::kSimple | moby_flag::kNoAnimAdvance));
    TargetPick pick;
    // The search still uses the sight range stored in the previous tick, plus 4, as the new range
    // is only set further down.
    creature_find_target(pick, ctx, m, crit_f(t, m, crf::kSight) + 4.0f, {}, 0, -1);
    // A notice is used up once and widens the sight from 12 to 24 for 240 frames. It has to come
    // before the countdown and the range so that it counts in this tick.
    if (pvar_read_u32(t, m, crf::kHitNotice) != 0) {
        pvar_write_u16(t, m, crf::kAlertTimer, wrapping_cast<uint16_t>(crh::scaled_frames(ctx, 240)));
        pvar_write_u32(t, m, crf::kHitNotice, 0);
    }
    pvar_countdown_u16(t, m, crf::kCountdown);
    pvar_countdown_u16(t, m, crf::kAlertTimer);
    crit_set(t, m, crf::kSight, pvar_read_u16(t, m, crf::kAlertTimer) != 0 ? 24.0f : 12.0f);
    // Hits come before the switch, so a knock-back or death fall that begins here takes its first
    // step in the same tick.
    crit_hits(ctx, m);
    CritterSight found;
    found.found = pick.found != 0;
    found.index = pick.index;
    found.v = crh::vec(pick.position);
    const CritterSight k = crit_sight(t, m, found);
    switch (t[m].state) {
        case 0: critter_init(ctx, m); break;
        case 1: crit_idle(ctx, m, k); break;
        case 2: critter_alert(ctx, m, k); break;
        case 3: crit_run(ctx, m, k); break;
        case 4: crit_bite(ctx, m, k); break;
        case 5: crit_go_home(ctx, m, k); break;
        case 6:
        case 11:
            if (!crit_knocked(ctx, m, t[m].state == 11)) return;
            break;
        case 7:
            if (creature_rig_update(ctx, m, crf::kLaunch) != 0) {
                t[m].state = 14;
                pvar_write_u32(t, m, crf::kHoverTimer, wrapping_cast<uint32_t>(crh::scaled_frames(ctx, 180)));
                if (t[m].anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, 0);
                pvar_write_u16(t, m, crf::kRigWord, 0);
            }
            break;
        case 8:
            // The range is the sight less 4, so 8 without an alert. The critter then comes up by
            // one unit and goes to the alert state.
            if (k.y < 8.0f && k.w < k.s - 4.0f && crit_chance19(ctx)) {
                t[m].state = 2;
                t[m].position.z = crh::w(crh::f(t[m].position.z) + 1.0f);
                critter_play(ctx, m, 5);
            }
            break;
        case 10: critter_return(ctx, m, k); break;
        case 12: crit_blocked(ctx, m, k); break;
        case 13: critter_follow(ctx, m); break;
        case 14:
            if (!crit_hover(ctx, m, k)) return;
            break;
        case 15: crit_fly(ctx, m); break;
        case 16: crit_rise(ctx, m); break;
        case 17: crit_land(ctx, m); break;
        case 99: {
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            const uint32_t r = creature_jump_step(ctx, m, crf::kLaunch);
            // Either of the two bits ends the fall with the explosion, while dropping below height
            // 0 removes the critter without one. Both return at once because the row is no longer
            // the critter's.
            if ((r & 0x140u) != 0) {
                critter_destroy(ctx, m, true);
                return;
            }
            if (crh::f(t[m].position.z) < 0.0f) {
                critter_destroy(ctx, m, false);
                return;
            }
            break;
        }
        default: break;
    }
    critter_tick_end(ctx, m);
}

}  // namespace qz::game
