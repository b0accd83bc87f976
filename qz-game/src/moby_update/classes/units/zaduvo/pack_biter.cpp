/*
 * Runs one biter per tick as a state machine on the moby's state number, with its memory in fixed
 * offsets of its private block. Each tick takes in hits first, then drops out if the hero is far
 * or the body gate says sleep, then picks a target, runs the function of the current state, and
 * last tests the ground underfoot for the deadly surface. The state functions share the walker
 * block at 384, the jump block at 288 and the home point at 464, which state 0 fills before the
 * other states read them. Biters of a group wake each other through a group signal, and a biter
 * clears its own scene state once it has acted on it.
 */
#include "qz-game/src/moby_update/classes/units/zaduvo/pack_biter.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::scaled_frames;

constexpr float kBiterSixtieth = 0.016666668f;
constexpr float kBiterPi = 3.1415927f;
// 1.5 degrees in radians, the heading change for each neighbour that is too close in
// biter_run_with_pack.
constexpr float kBiterNudge = 0.02617994f;

// The target of this tick: found, the selection code and its position.
struct BiterTarget {
    bool found = false;
    bool valid = false;  // selection code below 2
    uint64_t index = 0;
    // The states steer by this position whether or not found is set; found gates the bite's
    // attack.
    Vec4 position{};
};

// What the walker answered.
struct BiterWalk {
    bool blocked = false;
    bool arrived = false;
};

// Gives the ground distance itself, not its square, so callers compare it with plain lengths such
// as 1.5 or 40.
float biter_dist2(float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    return host::sqrt_f32(dx * dx + dy * dy);
}
Vec4 biter_pos(const MobyArray& t, uint64_t moby) { return ch::vec(t[moby].position); }
float biter_dist2_to(const MobyArray& t, uint64_t moby, const Vec4& p) {
    const Vec4 m = biter_pos(t, moby);
    return biter_dist2(m[0], m[1], p[0], p[1]);
}
float biter_dz(const MobyArray& t, uint64_t moby, const Vec4& p) {
    return ch::abs_by_compare(ch::f(t[moby].position.z) - p[2]);
}

// 10 to 13 frames before scaling, since the mask leaves 0 to 3. Each call advances the shared
// random seed, so call it just when an animation really starts.
int32_t biter_blend(ServicesContext& ctx) {
    return scaled_frames(ctx, 10 + static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) & 3u));
}
// True about once in 19 calls. Callers put it last in their conditions, so a number is drawn only
// when the other tests hold, and the biters of a pack don't all react on the same tick.
bool biter_chance19(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 19u == 0; }

// The roam timer's draw: 30 to 90, converted (saturating) and frame-scaled.
uint32_t biter_roam_ticks(ServicesContext& ctx) {
    const float frames = ch::f(ps2_rand_float(ctx.seed, ch::w(30.0f), ch::w(90.0f)));
    return wrapping_cast<uint32_t>(scaled_frames(ctx, saturating_cast<int32_t>(frames)));
}

// Group 255 means no group, and then nothing is signalled.
void biter_alert_group(ServicesContext& ctx, uint64_t moby) {
    const uint8_t g = ctx.table[moby].group;
    if (g != 255) group_set_signal_b(ctx, g, 1);
}
bool biter_alerted(const MobyArray& t, uint64_t moby) { return t[moby].scene_state == 1; }
void biter_calm(MobyArray& t, uint64_t moby) { t[moby].scene_state = 0; }

// The offset is added to the angle toward the goal, so a nonzero one makes the biter head to one
// side of it. Quick turning is used for roaming, biting and holding; the slow one for watching and
// going home.
void biter_turn(ServicesContext& ctx, uint64_t moby, const Vec4& goal, float offset, bool quick) {
    const Vec4 p = biter_pos(ctx.table, moby);
    const float a = creature_angle_to(p[0], p[1], goal[0], goal[1]) + offset;
    if (quick) moby_turn_damped(ctx, moby, a, 0.05f, 0.3f, 0.2f, 496);
    else moby_turn_damped(ctx, moby, a, 0.02f, 0.3f, 0.1f, 496);
}

// Walks straight ahead: the goal handed to the walker is the point 2 units along the current
// heading, so at (10, 5) with heading 0 it is (12, 5). Steering therefore comes wholly from
// biter_turn, which the states call first. The answer is bit 2 for blocked and bit 4 for arrived.
BiterWalk biter_walk(ServicesContext& ctx, uint64_t moby) {
    const Vec4 p = biter_pos(ctx.table, moby);
    const float h = ch::f(ctx.table[moby].rotation.z);
    const std::array<float, 4> goal{p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]};
    std::array<float, 4> made{};
    const uint32_t bits = creature_walk_step(ctx, moby, 384, 1.0f, goal, made);
    return {(bits & 2u) != 0, (bits & 4u) != 0};
}

// The goal toward `to`: the path's next point when the biter has a path.
Vec4 biter_goal(const ServicesContext& ctx, uint64_t moby, const Vec4& to) {
    // Without a valid path index at 540 the biter heads straight for the destination.
    const int32_t path = pvar_i32(ctx.table, moby, 540);
    if (!region_index_valid(ctx.game, path)) return to;
    const std::vector<PolylinePoint> points = region_points(ctx.game, path);
    return polyline_next_waypoint(points, biter_pos(ctx.table, moby), to);
}

Vec4 biter_home(const MobyArray& t, uint64_t moby) { return ch::pvar_vec(t, moby, 464); }

// Unlike pack_biter_start_roam, this leaves the idle timer and the scene state as they are.
void biter_resume_roam(ServicesContext& ctx, uint64_t moby) {
    ctx.table[moby].state = 3;
    pack_biter_play(ctx, moby, 0);
}

// |P0 z - target z| over the ground distance from P0 to the target.
float biter_slope(const Vec4& p0, const Vec4& target) {
    return ch::abs_by_compare(p0[2] - target[2]) / biter_dist2(p0[0], p0[1], target[0], target[1]);
}

void biter_write_walker(MobyArray& t, uint64_t moby) {
    pvar_write_u32(t, moby, 384, 909);
    set_pvar_f32(t, moby, 388, 1.0f);
    set_pvar_f32(t, moby, 392, 2.0f);
    set_pvar_f32(t, moby, 396, 2.0f);
    // Starts at rest. 408 is the vertical speed that pack_biter_fall builds up, and biter_roam
    // compares 400 with a minimum after walking.
    for (uint64_t at : {400, 404, 408}) set_pvar_f32(t, moby, at, 0.0f);
    set_pvar_f32(t, moby, 412, 0.3f);
    set_pvar_f32(t, moby, 416, 0.3f);
    // Turns the speed at 516 from units per second to units per tick: 6.0 becomes 0.1. The value
    // at 516 has to be in place before this runs, and a later change to it does not reach the
    // walker.
    set_pvar_f32(t, moby, 420, pvar_f32(t, moby, 516) * kBiterSixtieth);
    set_pvar_f32(t, moby, 424, 1.57f);
    set_pvar_f32(t, moby, 428, 0.1f);
}

// ---- The hit --------------------------------------------------------------------

struct BiterKnock {
    float horizontal, vertical, mark_a, mark_b;
    uint8_t sequence;
};
// Picks the throw by outcome: a kill flies harder and plays sequence 5, a survived hit plays 6.
// Source id 180 scales both speeds by 1.35, for example 0.13333334 to 0.18, and leaves the marks
// alone.
BiterKnock biter_knock(bool killed, bool kind180) {
    if (killed) return kind180 ? BiterKnock{0.18f, 0.225f, 11.0f, 18.0f, 5} : BiterKnock{0.13333334f, 0.16666667f, 11.0f, 18.0f, 5};
    return kind180 ? BiterKnock{0.0675f, 0.1575f, 5.0f, 10.0f, 6} : BiterKnock{0.050000004f, 0.116666675f, 5.0f, 10.0f, 6};
}

// Applies an accepted hit: settles the damage, alerts the group, fills the jump block at 288 and
// launches the biter into state 99 when killed or state 6 when it survives. biter_flight carries
// on from there, starting in the same tick if the update gets as far as the states.
void biter_take_hit(ServicesContext& ctx, uint64_t moby, const HitReaction& r) {
    MobyArray& t = ctx.table;
    float damage = ch::f(r.damage);
    const DamageRecord& rec = r.record;
    if ((rec.source_kind & 1u) != 0 && rec.source < t.size()) {
        const uint16_t c = t[rec.source].class_id;
        // These two classes ignore the reported damage: they deal exactly 1 when the counter at 38
        // has run out and 0 while it still runs. Health starts at 1, so one such blow kills an
        // unhurt biter.
        if (c == 176 || c == 177) damage = pvar_i16(t, moby, 38) == 0 ? 1.0f : 0.0f;
    }
    // Comes before the zero-damage return, so even a harmless hit wakes the group.
    biter_alert_group(ctx, moby);
    if (damage == 0.0f) return;
    const float health = pvar_f32(t, moby, 32) - damage;
    // Written as a negation so that exactly 0 health counts as killed.
    const bool killed = !(health > 0.0f);
    const BiterKnock k = biter_knock(killed, wrapping_cast<uint16_t>(r.source_id) == 180);
    set_pvar_f32(t, moby, 304, 0.008f);
    set_pvar_f32(t, moby, 308, 0.0005f);
    set_pvar_f32(t, moby, 312, k.horizontal);
    set_pvar_f32(t, moby, 316, k.vertical);
    pvar_write_u32(t, moby, 324, 9);
    pvar_write_u8(t, moby, 349, 0);
    set_pvar_f32(t, moby, 32, health);
    // The angle points from the hero to the biter, so the throw goes away from the hero, whatever
    // the damage came from.
    const Vec4 p = biter_pos(t, moby), hero = ch::vec(ctx.hero.position);
    const float angle = creature_angle_of(p[0] - hero[0], p[1] - hero[1]);
    if (killed) t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
    creature_jump_start(ctx, moby, 288, angle, k.sequence, 1, 0);
    set_pvar_f32(t, moby, 368, k.mark_a);
    set_pvar_f32(t, moby, 372, k.mark_b);
    if (killed) {
        moby_on_destroyed(ctx, moby, hero_body_override(ctx) == 2 ? 0x200 : 0, -1);
        t[moby].kept_in_grid = 0;
        // The update skips hit intake in state 99, so a dying biter cannot be hit or destroyed a
        // second time.
        t[moby].state = 99;
        pvar_write_u8(t, moby, 279, 120);
    } else {
        t[moby].state = 6;
        pvar_write_u8(t, moby, 279, 250);
        // Starts the hit counter at 60 frames. biter_hits accepts the next hit once it is below
        // 45, so roughly the first quarter is a grace period.
        pvar_write_u16(t, moby, 38, wrapping_cast<uint16_t>(scaled_frames(ctx, 60)));
    }
    creature_flash_start(ctx, moby, 272);
}

// Steps 3 to 7: the hit intake.
void biter_hits(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    HitReaction r;
    // The hit record is read here, before the slot is reset at the end of this function.
    creature_hit_react(r, ctx, moby, creature_hit_record(ctx, moby), 32, 0, 4);
    pvar_countdown_u16(t, moby, 38);
    if (pvar_i16(t, moby, 38) < scaled_frames(ctx, 45) && r.record.source_kind != kNoHitKind)
        biter_take_hit(ctx, moby, r);
    // Reset whether or not the hit was accepted, so a hit during the grace period is dropped and
    // not held over.
    t[moby].damage_slot = 255;
}

// Step 11: false when the biter is put to sleep for the tick.
bool biter_body_gate(ServicesContext& ctx, uint64_t moby) {
    MobyRecord& m = ctx.table[moby];
    if (pvar_read_u32(ctx.table, moby, 552) == 0) return true;
    if (hero_body_override(ctx) == 2) {
        const auto tpl = ctx.classes.class_spawn_template(m.class_id);
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        m.activation_distance = 64;
        m.flags = static_cast<uint16_t>((m.flags & ~(moby_flag::kSimple | moby_flag::kNoAnimAdvance)) |
                                        moby_flag::kCollected);
        return true;
    }
    m.activation_distance = 255;
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>((m.flags & ~moby_flag::kCollected) | moby_flag::kSimple |
                                    moby_flag::kNoAnimAdvance);
    // The update returns on false, so the target search, the timers after the gate and the state
    // all stand still. Hits were already taken in before this point.
    return false;
}

// ---- The states -----------------------------------------------------------------

void biter_start(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // Home is saved before the biter is set on the ground below, so its z is the placed height.
    // Distances from home that include height use that z.
    pvar_write_vec4(t, moby, 464, t[moby].position);
    t[moby].state = 1;
    pvar_write_u8(t, moby, 41, 0);
    pvar_write_u16(t, moby, 532, 0);
    pvar_write_u32(t, moby, 520, 0);
    set_pvar_f32(t, moby, 32, 1.0f);
    pvar_write_u16(t, moby, 36, 1);
    pvar_write_u8(t, moby, 90, 2);
    pvar_write_u8(t, moby, 88, 8);
    biter_write_walker(t, moby);
    // About half of the biters get the mirror flag, by a coin toss on the random seed.
    if ((rand_next(ctx.seed) & 1u) != 0) t[moby].flags |= moby_flag::kMirrorMiddleRow;
    pvar_write_u32(t, moby, 208, 0x5e050000u);
    pack_biter_play(ctx, moby, 2);
    // Puts the biter on the ground at once, so it does not have to fall there from its placed
    // height.
    const GroundBelow g = probe_ground_below(ctx, t[moby].position, 0.5f, 0);
    t[moby].position.z = ch::w(g.height);
}

// State 1. The biter notices a target that is valid or within range + 4, so 16 for the usual range
// of 12, if the heights differ by less than 8. It then goes to state 2, not straight to the chase.
// An alert from the group skips that step and starts roaming; it is not cleared when the dice
// fail, so it stays pending for later ticks.
void biter_wait(ServicesContext& ctx, uint64_t moby, const BiterTarget& target, float range) {
    MobyArray& t = ctx.table;
    if ((target.valid || creature_host::gap3(biter_pos(t, moby), target.position) < range + 4.0f) &&
        biter_dz(t, moby, target.position) < 8.0f && biter_chance19(ctx)) {
        t[moby].state = 2;
        pack_biter_play(ctx, moby, 4);
    } else if (biter_alerted(t, moby) && biter_chance19(ctx)) {
        pack_biter_start_roam(ctx, moby);
    }
}

// States 2, 8, 10 and 11. Faces the target and starts the chase at the plain range, 4 closer than
// biter_wait notices it, so a target between the two distances is just watched unless the
// selection calls it valid. Starting the chase also alerts the group.
void biter_watch(ServicesContext& ctx, uint64_t moby, const BiterTarget& target, float range) {
    MobyArray& t = ctx.table;
    biter_turn(ctx, moby, target.position, 0.0f, false);
    if ((target.valid || creature_host::gap3(biter_pos(t, moby), target.position) < range) &&
        biter_dz(t, moby, target.position) < 8.0f && biter_chance19(ctx)) {
        biter_alert_group(ctx, moby);
        pack_biter_start_roam(ctx, moby);
    } else if (biter_alerted(t, moby) && biter_chance19(ctx)) {
        pack_biter_start_roam(ctx, moby);
    }
    if (t[moby].anim.target_sequence == 4 && moby_anim_flag1(t, moby) != 0)
        moby_play_anim(ctx, moby, 2, 0, biter_blend(ctx));
}

// State 3, the chase. One tick ends in a bite, in state 5, or in more chasing with the group
// alerted.
void biter_roam(ServicesContext& ctx, uint64_t moby, const BiterTarget& target, float range) {
    MobyArray& t = ctx.table;
    // Taken before the walk: the slope test below uses the place where the tick began.
    const Vec4 p0 = biter_pos(t, moby);
    biter_turn(ctx, moby, biter_goal(ctx, moby, target.position), pvar_f32(t, moby, 500), true);
    const BiterWalk walk = biter_walk(ctx, moby);
    if (pvar_countdown_u32(t, moby, 528) != 0) {
        pvar_write_u32(t, moby, 528, biter_roam_ticks(ctx));
        // Flipping the sign of the heading offset makes the biter weave: 0.5 to one side, then
        // -0.5 to the other after the next 30 to 90 frames.
        set_pvar_f32(t, moby, 500, -pvar_f32(t, moby, 500));
    }
    if (walk.arrived || (!walk.blocked && biter_dist2_to(t, moby, target.position) < 1.5f)) {
        pack_biter_start_bite(ctx, moby);
        return;
    }
    // Stuck, slower than 1/60 at 400, or facing a climb steeper than 1: the biter turns back.
    // biter_go_home does not resume the chase until the countdown set here at 548 reports its end.
    if (walk.blocked || pvar_f32(t, moby, 400) < kBiterSixtieth || biter_slope(p0, target.position) > 1.0f) {
        pvar_write_u32(t, moby, 548, wrapping_cast<uint32_t>(scaled_frames(ctx, 50)));
        t[moby].state = 5;
    } else if (creature_host::gap3(biter_home(t, moby), target.position) >= range + 4.0f ||
               biter_dz(t, moby, target.position) >= 8.0f) {
        if (!biter_alerted(t, moby)) t[moby].state = 5;
    } else {
        biter_alert_group(ctx, moby);
    }
    // Comes last because the leash test above still needs the alert.
    biter_calm(t, moby);
}

// Returns the probe of its fall for the tail.
GroundBelow biter_bite(ServicesContext& ctx, uint64_t moby, const BiterTarget& target) {
    MobyArray& t = ctx.table;
    biter_turn(ctx, moby, target.position, 0.0f, true);
    const MobyRecord& m = t[moby];
    // The blow needs a finished blend, since during one the frame does not belong to the bite
    // alone, and then exactly frame 13 with the target within 2 on the ground and 0.5 in height.
    if (m.anim.current_sequence == m.anim.target_sequence && moby_anim_frame(ctx, moby) == 13.0f &&
        biter_dz(t, moby, target.position) < 0.5f && biter_dist2_to(t, moby, target.position) < 2.0f) {
        const Vec4 p = biter_pos(t, moby);
        const float a = creature_angle_to(p[0], p[1], target.position[0], target.position[1]);
        const float h = ch::f(m.rotation.z);
        float d = ch::abs_by_compare(a - h);
        // Takes the short way round the circle: angles 3.1 and -3.1 differ by 6.2, which becomes
        // about 0.083. The limit below is 15 degrees to either side.
        if (d >= kBiterPi) d = 2.0f * kBiterPi - d;
        if (d < 0.2617994f && target.found && target.index < t.size()) {
            const Vec4& q = target.position;
            // Aimed 0.75 above the target's position, with a push of 0.2 along the biter's
            // heading.
            attack_submit(ctx, target.index, moby, ch::w(1.0f), 1, ch::point(q[0], q[1], q[2] + 0.75f, q[3]),
                          ch::point(0.2f * host::cos_f32(h), 0.2f * host::sin_f32(h), 0.0f, 0.0f));
        }
    }
    // With the target still within 1.5 the state stays 4 and the biter keeps biting.
    if (moby_anim_flag1(t, moby) != 0 && biter_dist2_to(t, moby, target.position) > 1.5f) biter_resume_roam(ctx, moby);
    return pack_biter_fall(ctx, moby);
}

// State 5. Walks home and settles into state 1 within 2 units of it. The later tests can replace
// that state in the same tick: first a return to the chase, then a block.
void biter_go_home(ServicesContext& ctx, uint64_t moby, const BiterTarget& target, float range, bool give_up,
                   const Vec4& start) {
    MobyArray& t = ctx.table;
    const Vec4 home = biter_home(t, moby);
    biter_turn(ctx, moby, biter_goal(ctx, moby, home), 0.0f, false);
    const BiterWalk walk = biter_walk(ctx, moby);
    if (biter_dist2_to(t, moby, home) < 2.0f) {
        t[moby].state = 1;
        pack_biter_play(ctx, moby, 2);
    }
    bool resumed = false;
    if (give_up) {
        // Resumes inside the plain range, while biter_roam gives up at range + 4. With a range of
        // 12 the chase ends at 16 and restarts below 12, so a target near the edge does not make
        // the biter flip between the two.
        if (creature_host::gap3(home, target.position) < range) {
            biter_alert_group(ctx, moby);
            resumed = true;
        } else {
            resumed = biter_alerted(t, moby);
        }
        if (resumed) biter_resume_roam(ctx, moby);
    }
    if (!resumed && walk.blocked) {
        // Undoes the blocked step on the ground plane, using the position from before the state
        // ran, and waits in state 12. The height is kept.
        t[moby].position.x = ch::w(start[0]);
        t[moby].position.y = ch::w(start[1]);
        t[moby].state = 12;
        pack_biter_play(ctx, moby, 4);
    }
    biter_calm(t, moby);
}

// State 12, held up on the way home. It keeps trying to walk home each tick and bites if the
// target comes within 1.5 on a gentle slope. With the target farther off, a gentle slope and a
// free way, it goes back to state 5.
void biter_hold(ServicesContext& ctx, uint64_t moby, const BiterTarget& target, bool give_up) {
    MobyArray& t = ctx.table;
    const Vec4 p0 = biter_pos(t, moby);
    biter_turn(ctx, moby, biter_goal(ctx, moby, biter_home(t, moby)), 0.0f, true);
    const BiterWalk walk = biter_walk(ctx, moby);
    if (walk.arrived) {
        pack_biter_start_bite(ctx, moby);
        return;
    }
    const bool near = biter_dist2_to(t, moby, target.position) < 1.5f;
    const bool gentle = biter_slope(p0, target.position) <= 1.0f;
    if (near && gentle) {
        pack_biter_start_bite(ctx, moby);
        return;
    }
    if (!near && gentle && !walk.blocked) {
        t[moby].state = 5;
        pack_biter_play(ctx, moby, 0);
    } else if (walk.blocked && give_up) {
        // Still blocked when the countdown reports its end: it settles where it stands. Home is
        // unchanged, so a later chase is still leashed to the old point.
        t[moby].state = 1;
        pack_biter_play(ctx, moby, 2);
    } else if (moby_anim_flag1(t, moby) != 0) {
        // The result is dropped, but the draw moves the shared seed on; removing it would change
        // every later random result.
        rand_next(ctx.seed);
        // Two bits must both be 0, so sequence 4 comes up about one time in four and 2 otherwise.
        const uint8_t s = (rand_next(ctx.seed) & 0x30000u) == 0 ? 4 : 2;
        moby_play_anim(ctx, moby, s, 0, biter_blend(ctx));
    }
    biter_calm(t, moby);
}

// State 13. Steps along the heading without the walker, keeps 2 units from neighbours, then falls
// to the ground. It leaves for state 5 when it has no leader or the leader is too far.
GroundBelow biter_run_with_pack(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].anim.current_sequence != 0 && t[moby].anim.target_sequence != 0)
        moby_play_anim(ctx, moby, 0, 0, biter_blend(ctx));
    const float step = pvar_f32(t, moby, 516) * kBiterSixtieth;
    const Vec4 p = biter_pos(t, moby);
    float h = ch::f(t[moby].rotation.z);
    float cx = p[0] + step * host::cos_f32(h), cy = p[1] + step * host::sin_f32(h);
    // The scan stops at the first free slot, which marks the end of the mobys in use.
    for (uint64_t i = 0; i < t.size() && t[i].state != moby_state::kFree; ++i) {
        if (i == moby || t[i].state >= moby_state::kDormant) continue;
        if (t[i].class_id != kPackBiterClass && t[i].class_id != 0) continue;
        const Vec4 q = biter_pos(t, i);
        if (!(biter_dist2(q[0], q[1], cx, cy) < 2.0f)) continue;
        const float a = creature_angle_to(p[0], p[1], q[0], q[1]);
        const float d = wrap_angle(h - a);
        // Turns away from the neighbour: if the heading is already past it on one side, it is
        // nudged further to that side. Several close neighbours add up.
        h = wrap_angle(h + (d > 0.0f ? kBiterNudge : -kBiterNudge));
        const float vx = p[0] - q[0], vy = p[1] - q[1], vz = p[2] - q[2];
        const float l = host::sqrt_f32(vx * vx + vy * vy + vz * vz);
        if (l != 0.0f) {
            // Replaces the step with the point 2 units from the neighbour, on the line to where
            // the biter stood. From (1, 0) beside a neighbour at (0, 0) on the same height that is
            // (2, 0). The next neighbours are tested against this new point, so the last close one
            // decides.
            cx = q[0] + 2.0f * (vx / l);
            cy = q[1] + 2.0f * (vy / l);
        } else {
            // At the very same spot there is no direction to push along, and dividing by the
            // length would fail.
            cx = q[0];
            cy = q[1];
        }
    }
    t[moby].rotation.z = ch::w(h);
    t[moby].position.x = ch::w(cx);
    t[moby].position.y = ch::w(cy);
    // Needs the new x and y in place, so that the ground is probed under the new spot.
    const GroundBelow g = pack_biter_fall(ctx, moby);
    // Stored as index + 1, so 0 or less means no leader; the allowed distance is the i16 at 534.
    const int32_t leader = pvar_i32(t, moby, 536);
    const bool lost = leader < 1 || uint64_t(leader - 1) >= t.size() ||
                      biter_dist2_to(t, moby, biter_pos(t, uint64_t(leader - 1))) > float(pvar_i16(t, moby, 534));
    if (lost) {
        t[moby].state = 5;
        pack_biter_play(ctx, moby, 0);
    }
    biter_calm(t, moby);
    return g;
}

// The tick's flight of states 6 and 99: false when the tick ended in it.
bool biter_flight(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, moby, 288);
    if (t[moby].state == 6 && (r & jump_bits::kLanded) != 0) {
        t[moby].state = 9;
        pack_biter_play(ctx, moby, 3);
        return false;
    }
    if (t[moby].state == 99 && (r & jump_bits::kAnimEnded) != 0) {
        pack_biter_explode(ctx, moby);
        return false;
    }
    // Fallen below height 0: removed without the explosion.
    if (ch::f(t[moby].position.z) < 0.0f) {
        despawn_moby(ctx, moby);
        return false;
    }
    return true;
}

}  // namespace

// Asking for the sequence already under way changes nothing, so states may call this each tick
// without restarting it or using up a random number.
void pack_biter_play(ServicesContext& ctx, uint64_t moby, uint8_t sequence) {
    if (ctx.table[moby].anim.target_sequence == sequence) return;
    moby_play_anim(ctx, moby, sequence, 0, biter_blend(ctx));
}

void pack_biter_start_roam(ServicesContext& ctx, uint64_t moby) {
    creature_idle_timer_reset(ctx, moby);
    ctx.table[moby].state = 3;
    pack_biter_play(ctx, moby, 0);
    biter_calm(ctx.table, moby);
}

void pack_biter_start_bite(ServicesContext& ctx, uint64_t moby) {
    ctx.table[moby].state = 4;
    pack_biter_play(ctx, moby, 1);
    biter_calm(ctx.table, moby);
}

void pack_biter_explode(ServicesContext& ctx, uint64_t moby) {
    // Copied first, so the effect does not depend on the record that is then removed.
    const Ps2Vec at_point = ctx.table[moby].position;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, moby, at_point, 6);
    despawn_moby(ctx, moby);
}

// Adds gravity to the speed at 408 and moves the biter by it, stopping at the ground. At rest on
// ground 5.0 the first step gives about 4.9973, which is below the ground, so z returns to 5.0 and
// the speed to 0. The probe is handed back so the update need not repeat it.
GroundBelow pack_biter_fall(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const GroundBelow g = probe_ground_below(ctx, t[moby].position, 0.5f, 0);
    float fall = pvar_f32(t, moby, 408) - 0.0027222226f;
    float z = ch::f(t[moby].position.z) + fall;
    set_pvar_f32(t, moby, 408, fall);
    if (g.height > z) {
        set_pvar_f32(t, moby, 408, 0.0f);
        z = g.height;
    }
    t[moby].position.z = ch::w(z);
    return g;
}

void pack_biter_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The offsets below are fixed, so a smaller block is left alone entirely.
    if (t[moby].pvars.size() < kPackBiterBlock) return;
    BiterTarget target;
    float range = pvar_f32(t, moby, 508);
    // States 7 and 99 skip hits, the distance limit and the body gate, so a dying biter finishes
    // its flight even with the hero far off. They run with an empty target and the range stored
    // last tick.
    if (t[moby].state != 7 && t[moby].state != 99) {
        biter_hits(ctx, moby);
        joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, moby, 0, moby, 560);
        if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 38.0f) {
            moby_ground_band(ctx, moby);
            t[moby].shadow_byte = 30;
        }
        const Vec4 hero = ch::vec(ctx.hero.position);
        // Beyond 40 from the hero the biter does nothing more this tick, including its first setup
        // in state 0. Hits have been handled already and count at any distance.
        if (biter_dist2_to(t, moby, hero) > 40.0f) return;
        if (!biter_body_gate(ctx, moby)) return;
        // A nonzero word at 56 widens the range from 12 to 20 for 240 frames. It is cleared at
        // once, so each setting counts a single time.
        if (pvar_read_u32(t, moby, 56) != 0) {
            pvar_write_u16(t, moby, 532, wrapping_cast<uint16_t>(scaled_frames(ctx, 240)));
            pvar_write_u32(t, moby, 56, 0);
        }
        pvar_countdown_u32(t, moby, 520);
        pvar_countdown_u16(t, moby, 532);
        range = pvar_read_u16(t, moby, 532) != 0 ? 20.0f : 12.0f;
        set_pvar_f32(t, moby, 508, range);
        TargetPick pick;
        creature_find_target(pick, ctx, moby, range, {}, 0, -1);
        target = {pick.found != 0, pick.mode < target_mode::kNone, pick.index, ch::vec(pick.position)};
    }
    // Counted before the state runs, so a countdown that biter_roam sets is first counted on the
    // next tick.
    const bool give_up = pvar_countdown_u32(t, moby, 548) != 0;
    const Vec4 start = biter_pos(t, moby);
    // Filled by the states that have already probed the ground; the others are probed after the
    // switch.
    std::optional<GroundBelow> ground;
    switch (t[moby].state) {
        case 0: biter_start(ctx, moby); break;
        case 1: biter_wait(ctx, moby, target, range); break;
        case 2:
        case 8:
        case 10:
        case 11: biter_watch(ctx, moby, target, range); break;
        case 3: biter_roam(ctx, moby, target, range); break;
        case 4: ground = biter_bite(ctx, moby, target); break;
        case 5: biter_go_home(ctx, moby, target, range, give_up, start); break;
        case 6:
        case 99:
            if (!biter_flight(ctx, moby)) return;
            break;
        // Hits are ignored until the rig update reports its end; then the biter waits in state 1.
        case 7:
            if (creature_rig_update(ctx, moby, 288) != 0) {
                t[moby].state = 1;
                if (t[moby].anim.target_sequence != 2) moby_play_anim(ctx, moby, 2, 0, 0);
                pvar_write_u16(t, moby, 200, 0);
            }
            break;
        case 9:
            // After landing, the chase starts again once the animation is past frame 29.
            if (moby_anim_frame(ctx, moby) > 29.0f) {
                t[moby].state = 3;
                pack_biter_play(ctx, moby, 0);
                return;
            }
            break;
        case 12: biter_hold(ctx, moby, target, give_up); break;
        case 13: ground = biter_run_with_pack(ctx, moby); break;
        default: break;
    }
    if (t[moby].state >= moby_state::kDormant) return;
    const GroundBelow g = ground ? *ground : probe_ground_below(ctx, t[moby].position, 0.5f, 0);
    // Needs real ground less than 0.1 below the feet: at 5.05 over ground 5.0 the surface counts,
    // at 5.2 the biter passes over it.
    if (g.hit && g.height != 0.0f && ch::f(t[moby].position.z) - g.height < 0.1f &&
        g.surface == kPackBiterDeadlySurface) {
        pack_biter_explode(ctx, moby);
        return;
    }
    creature_flash_tick(ctx, moby, 272);
}

}  // namespace qz::game
