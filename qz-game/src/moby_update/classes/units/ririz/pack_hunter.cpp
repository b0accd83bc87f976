// The pack hunter (see pack_hunter.hpp): the tick preamble, the states, the
// chase with its spread round the target, the swipe and the wall push.
#include "qz-game/src/moby_update/classes/units/ririz/pack_hunter.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace php = pack_hunter_pvar;
namespace phs = pack_hunter_state;
namespace phh = creature_host;
using PhVec = phh::Vec4;

// Turns a speed per second into a step per tick.
constexpr float kPhSixtieth = 0.016666668f;
// Used three ways: a chasing hunter brakes inside this distance, swipes inside it, and aims for a
// place at most this far from its target.
constexpr float kPhReach = 2.5f;
constexpr uint32_t kPhTintA = 0x80808080u, kPhTintB = 0x80604040u;

float ph_f(const MobyArray& t, uint64_t m, uint64_t at) { return phh::pvar_f32(t, m, at); }
void ph_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { phh::set_pvar_f32(t, m, at, v); }
int32_t ph_i(const MobyArray& t, uint64_t m, uint64_t at) { return phh::pvar_i32(t, m, at); }
uint32_t ph_u(const MobyArray& t, uint64_t m, uint64_t at) { return pvar_read_u32(t, m, at); }
int32_t ph_frames(const ServicesContext& ctx, int32_t n) { return phh::scaled_frames(ctx, n); }

PhVec ph_pos(const MobyArray& t, uint64_t m) { return phh::vec(t[m].position); }
float ph_heading(const MobyArray& t, uint64_t m) { return phh::f(t[m].rotation.z); }
void ph_set_heading(MobyArray& t, uint64_t m, float h) { t[m].rotation.z = phh::w(h); }
// The angle of the direction from a to b; 0 when both components are zero.
float ph_angle(const PhVec& from, const PhVec& to) { return creature_angle_to(from[0], from[1], to[0], to[1]); }

// A random float of the generator times the frame-time factor, as a count.
uint32_t ph_frame_product(ServicesContext& ctx, float lo, float hi) {
    const Ps2Float d = ps2_rand_float(ctx.seed, phh::w(lo), phh::w(hi));
    // The product is cut to a whole number and saturates, so an extreme value cannot overflow the
    // conversion.
    return wrapping_cast<uint32_t>(saturating_cast<int32_t>(formats::ps2_mul(d, ctx.game.frame_time_factor).to_host()));
}

// `value` moved toward `goal` by at most `step`.
float ph_toward(float value, float goal, float step) {
    // Never overshoots: 0.1 toward 0 by 0.03 gives 0.07, 0.04, 0.01 and then exactly 0.
    if (goal - value > step) return value + step;
    if (value - goal > step) return value - step;
    return goal;
}
void ph_ramp(MobyArray& t, uint64_t m, float goal, float step) {
    ph_setf(t, m, php::kTopSpeed, ph_toward(ph_f(t, m, php::kTopSpeed), goal, step));
}
float ph_cruise(const MobyArray& t, uint64_t m) { return ph_f(t, m, php::kRunSpeed) * kPhSixtieth; }

// The moby the target link names, the origin without one.
PhVec ph_linked(const MobyArray& t, uint64_t m) {
    const uint32_t link = ph_u(t, m, php::kTargetLink);
    // The link is the row plus one, so that 0 can mean none: link 5 names row 4. A link past the
    // end of the table also falls back to the origin.
    if (link == 0 || uint64_t{link} - 1 >= t.size()) return {0.0f, 0.0f, 0.0f, 0.0f};
    return ph_pos(t, uint64_t{link} - 1);
}

void ph_turn(ServicesContext& ctx, uint64_t m, const PhVec& toward) {
    // Both this and ph_seek_hero keep their turning rate in kTurnRate, so a hunter carries its
    // rate over when it changes state.
    moby_turn_damped(ctx, m, ph_angle(ph_pos(ctx.table, m), toward), 0.05f, 0.3f, 0.10471976f, php::kTurnRate);
}

void ph_seek_hero(ServicesContext& ctx, uint64_t m) {
    const float a = ph_angle(ph_pos(ctx.table, m), phh::vec(ctx.hero.position));
    moby_seek_angle(ctx, m, a, 0.0017453295f, 0.0017453295f, 0.20943953f, php::kTurnRate);
}

// One walk step along heading `along`; the heading is then `keep`.
void ph_walk(ServicesContext& ctx, uint64_t m, float along, float keep) {
    MobyArray& t = ctx.table;
    // The heading is set to the walking direction just for the step and then put back. This lets a
    // hunter circle or retreat while it goes on facing its target.
    ph_set_heading(t, m, along);
    std::array<float, 4> made{};
    creature_walk_step(ctx, m, php::kWalk, 1.0f, {2.0f * host::cos_f32(along), 2.0f * host::sin_f32(along), 0.0f, 0.0f},
                       made);
    ph_set_heading(t, m, keep);
}

void ph_wall_push(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t region = ph_i(t, m, php::kRegion);
    // A hunter without a valid region is not held in by any wall.
    if (!region_index_valid(ctx.game, region)) return;
    const std::vector<PolylinePoint> points = region_points(ctx.game, region);
    // The hunter is treated as a circle of radius 0.5 against the region's outline. An empty
    // result means there is nothing to correct, and the position stays.
    const std::optional<PolylinePoint> p = polyline_push_circle_out(points, 0.5f, ph_pos(t, m));
    if (p) t[m].position = phh::words(*p);
}

void ph_jitter(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The field holds degrees. The draw lies between x and -x, so 30 gives a value within about
    // 0.524 radians either way.
    const float x = ph_f(t, m, php::kJitterDegrees) * 0.017453292f;
    pvar_write_f32(t, m, php::kJitter, ps2_rand_float(ctx.seed, phh::w(x), phh::w(-x)));
}

void ph_play_unless(ServicesContext& ctx, uint64_t m, uint8_t sequence, int32_t blend) {
    // Asking again for the sequence already under way would restart it from frame 0.
    if (ctx.table[m].anim.target_sequence != sequence) moby_play_anim(ctx, m, sequence, 0, ph_frames(ctx, blend));
}

// ---- The swipe ------------------------------------------------------------------------------

bool ph_swipe(ServicesContext& ctx, uint64_t m, bool with_ray) {
    MobyArray& t = ctx.table;
    const float frame = moby_anim_frame(ctx, m);
    // The blow lands only between frames 1 and 8, both ends excluded. The result is true on each
    // tick inside that window, whether or not anything was struck, and false both before and after
    // it, so callers still have to test for the end of the cycle.
    if (!(frame > 1.0f && frame < 8.0f)) return false;
    const Ps2Vec strike = phh::words(moby_joint_world(ctx, m, 0));
    const float h = ph_heading(t, m);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = phh::point(host::cos_f32(h), host::sin_f32(h), 0.0f, 0.0f);
    hit.hit_kind = 1;
    hit.strength = phh::w(1.0f);
    hit.direction_present = 1;
    (void)collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, phh::w(0.5f), strike, 0, 1, m, hit);
    if (with_ray)
        (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, strike, t[m].position, 0, 1, m, hit);
    return true;
}

// ---- The preamble ----------------------------------------------------------------------------

// The tick's hit: none from another hunter (class 1048) or of source kind 2.
DamageRecord ph_hit(ServicesContext& ctx, uint64_t m) {
    DamageRecord rec = creature_hit_record(ctx, m);
    if (rec.source_kind == kNoHitKind) return rec;
    // source is read as a table row only for source kind 1, and the bounds test must come before
    // the class lookup.
    const bool sibling = rec.source_kind == 1 && rec.source < ctx.table.size() &&
                         ctx.table[rec.source].class_id == kPackHunterClass;
    if (sibling) {
        // A blank record of kind kNoHitKind makes creature_hit_react see a tick without a hit, so
        // hunters cannot hurt or knock each other.
        DamageRecord none;
        none.source_kind = kNoHitKind;
        return none;
    }
    return rec;
}

void ph_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    // Runs every tick, hit or not; the test of r.response below sorts out the ticks with nothing
    // to do.
    creature_hit_react(r, ctx, m, ph_hit(ctx, m), php::kHealth, 0, 4);
    const uint8_t state = t[m].state;
    // A hunter already thrown is past saving and one in ambush cannot be hurt: neither loses
    // health, flashes or wakes its group. For the thrown one this also keeps moby_on_destroyed
    // from being called a second time.
    if (r.response == 1 || state == phs::kThrown || state == phs::kAmbush) return;
    const float health = ph_f(t, m, php::kHealth) - phh::f(r.damage);
    ph_setf(t, m, php::kHealth, health);
    pack_hunter_alert_group(ctx, m);
    const CreatureKnock k = creature_knock_of(r);
    const float push = creature_angle_of(k.x, k.y);
    uint32_t reaction = r.step;
    // 11 lies outside both reaction ranges tested below, so a guard is never knocked off its
    // place. It still loses health and is thrown once that reaches 0.
    if (ph_u(t, m, php::kGuard) != 0) {
        pvar_write_u8(t, m, php::kFlashColour, 250);
        reaction = 11;
    }
    // Reactions 1 and 2 kill whatever health is left.
    if (health <= 0.0f || reaction == 1 || reaction == 2) {
        t[m].state = phs::kThrown;
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        // creature_jump_start is given just the block offset, the angle and the sequence, so the
        // launch values must already be in the block. Over 60 ticks they come to 5 units up and 8
        // along, against 1 and 2 for the knock further down.
        ph_setf(t, m, php::kLaunchUp, 0.083333336f);
        ph_setf(t, m, php::kApexFrame, 7.5f);
        ph_setf(t, m, php::kLandFrame, 14.5f);
        ph_setf(t, m, php::kLaunchSpeed, 0.13333334f);
        creature_jump_start(ctx, m, php::kMotion, push, 10, 1, 0);
        pvar_write_u8(t, m, php::kFlashColour, 250);
        // The death is reported at the moment of the throw; ph_thrown later removes the moby
        // without reporting it again.
        moby_on_destroyed(ctx, m, 0, -1);
    } else if (reaction >= 3 && reaction <= 10) {
        t[m].state = phs::kKnocked;
        ph_setf(t, m, php::kApexFrame, 5.0f);
        ph_setf(t, m, php::kLandFrame, 8.5f);
        ph_setf(t, m, php::kLaunchUp, 0.016666668f);
        ph_setf(t, m, php::kLaunchSpeed, 0.033333335f);
        creature_jump_start(ctx, m, php::kMotion, push, 9, 1, 0);
        pvar_write_u8(t, m, php::kFlashColour, 250);
    }
    // Reached by any hit that counts, including those too weak to change the state.
    creature_flash_start(ctx, m, php::kFlash);
}

void ph_sense(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const bool alert = ph_u(t, m, php::kAlert) != 0;
    // The range depends on the mood: 36 when alert, 30 otherwise. A sleeper that is not alert has
    // 0, or 6 while one of the hero's two references names its row, so in effect the hero has to
    // touch it to wake it.
    float range = 30.0f;
    if (alert) {
        range = 36.0f;
    } else if (t[m].state == phs::kAsleep) {
        const HeroSlotRef& a = ctx.hero.reference;
        const HeroSlotRef& b = ctx.hero.second_reference;
        const bool touched = (a.tag == 1 && a.row == m) || (b.tag == 1 && b.row == m);
        range = touched ? 6.0f : 0.0f;
    }
    ph_setf(t, m, php::kRange, range);
    const int32_t region = ph_i(t, m, php::kRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, m, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, m, php::kTarget, pick.position);
    // Stored as row plus one, the form ph_linked undoes.
    pvar_write_u32(t, m, php::kTargetLink, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    uint32_t sight = pick.mode;
    if (pick.found == 0) {
        sight = kNoTarget;
    } else {
        const PhVec at = phh::vec(pick.position);
        // The range is measured from home, not from the hunter: at range 30 a target 31 from home
        // is not seen even if it stands right beside the hunter. This is what ties a hunter to its
        // ground. A height difference above 3 hides the target as well.
        const bool far = creature_host::flat_gap(phh::pvar_vec(t, m, php::kHome), at) > range;
        const bool steep = phh::abs_by_compare(ph_pos(t, m)[2] - at[2]) > 3.0f;
        if (far || steep) sight = kNoTarget;
    }
    pvar_write_u32(t, m, php::kSight, sight);
    // The link falls back to the hero after the sight has been written, so a hunt has someone to
    // run at while kSight still says that nobody is seen.
    if (ph_u(t, m, php::kTargetLink) == 0 && ctx.hero_found)
        pvar_write_u32(t, m, php::kTargetLink, narrow<uint32_t>(ctx.hero_slot + 1));
}

void ph_preamble_tail(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[m].state;
    // The xor with the row spreads the work over the pack: row 5 runs its query on frames 1, 5, 9
    // and row 6 on frames 2, 6, 10. Standing, flying and swiping hunters skip it.
    if ((s == phs::kChase || s == phs::kHunt || s == phs::kHome || s == phs::kBackOff) && ((ctx.frame ^ m) & 3u) == 0)
        collision_query_objects_ctx(ctx, phh::w(0.7f), phh::w(0.9f), 1.0f, m, t[m].position, 0x10000, 0, 1, 0);
    // 3 degrees a tick, so the tint goes through a full cycle in 120 ticks. ph_init draws a random
    // starting phase, which keeps a pack from pulsing in step.
    const float phase = wrap_angle(ph_f(t, m, php::kPulse) + 0.052359883f);
    ph_setf(t, m, php::kPulse, phase);
    // The sine is moved from -1..1 to 0..1 to serve as the blend weight.
    t[m].colour_override = rgba_lerp_ps2(phh::w((host::sin_f32(phase) + 1.0f) * 0.5f), kPhTintA, kPhTintB);
    // Has to run before ph_step, whose states act on the target, link and sight written here.
    ph_sense(ctx, m);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.3f, m, 1, m, php::kHeadScale);
    // Shadow work is done only for hunters within 27 units of the view.
    if (t[m].always_active != 0 && creature_host::gap3(ph_pos(t, m), phh::vec(ctx.view_position)) < 27.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 21;
    }
    t[m].scale = phh::w(0.8f * ctx.classes.template_scale(t[m].class_id));
}

// ---- The states ----------------------------------------------------------------------------------

void ph_init(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, m, php::kArmour, 3);
    pvar_write_u8(t, m, php::kArmourB, 1);
    ph_setf(t, m, php::kHealth, 4.0f);
    pvar_write_u16(t, m, php::kHitWord, 4);
    pvar_write_u8(t, m, php::kByte58, 10);
    pvar_write_u8(t, m, php::kByte5a, 14);
    t[m].flags = static_cast<uint16_t>(t[m].flags | 0x5000u);
    // Home is the starting place; ph_crouch may later move it to the landing point of the leap.
    pvar_write_vec4(t, m, php::kHome, t[m].position);
    // Each hunter gets its own distance, from 0 to 1, at which a wall in its way makes it taunt.
    pvar_write_f32(t, m, php::kTauntReach, ps2_rand_float(ctx.seed, phh::w(0.0f), phh::w(1.0f)));
    // Fills the walk block with defaults, so it must come before the single values written over
    // it.
    pvar_init_motion_params(t[m].pvars, php::kWalk);
    pvar_write_u32(t, m, php::kWalk, 819);
    ph_setf(t, m, php::kWalk + 4, 0.8f);
    ph_setf(t, m, php::kWalk + 8, 2.0f);
    ph_setf(t, m, php::kWalk + 12, 2.0f);
    ph_setf(t, m, php::kTopSpeed, ph_cruise(t, m));
    pvar_write_u8(t, m, php::kFlightByte, 0);
    pvar_write_u32(t, m, php::kBodyRadius, 768);
    ph_setf(t, m, php::kBodyHeight, 0.75f);
    ph_setf(t, m, php::kGravity, 0.005555556f);
    ph_setf(t, m, php::kAirChange, 0.0005f);
    pvar_write_u32(t, m, php::kFlightMode, 9);
    pvar_write_f32(t, m, php::kPulse, ps2_rand_angle(ctx.seed));
    // The starting state is picked in order of priority: a guard is a guard whatever else is set,
    // an ambush cuboid comes next, and kStartAwake matters only when there is neither.
    if (ph_u(t, m, php::kGuard) != 0) {
        t[m].state = phs::kGuard;
        moby_play_anim_if_new(ctx, m, 2, 0, 0);
    } else if (ph_i(t, m, php::kAmbushCuboid) < 0) {
        if (ph_u(t, m, php::kStartAwake) != 0) {
            t[m].state = phs::kWaking;
            pvar_write_u32(t, m, php::kTimer, wrapping_cast<uint32_t>(ph_frames(ctx, 1)));
            moby_play_anim_if_new(ctx, m, 0, 0, 0);
            pack_hunter_alert_group(ctx, m);
        } else {
            t[m].state = phs::kAsleep;
            moby_play_anim_if_new(ctx, m, 0, 0, 0);
            ph_setf(t, m, php::kRange, 30.0f);
        }
    } else {
        t[m].state = phs::kAmbush;
    }
}

void ph_wake(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Waking has two parts, told apart by the sequence: while it is 0 the timer at the bottom
    // runs, and after that the rise started there plays to its end.
    if (t[m].anim.target_sequence != 0) {
        if (!pack_hunter_cycle_done(t, m)) return;
        // The choice rests on the flat distance to the hero and not on the sight: 30 or more only
        // watches, nearer starts the chase at once.
        if (creature_host::flat_gap(ph_pos(t, m), phh::vec(ctx.hero.position)) >= 30.0f) {
            t[m].state = phs::kWatch;
            if (t[m].anim.target_sequence != 2) {
                const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
                const formats::MobySequence* s = cls != nullptr && cls->sequences.size() > 2 ? cls->sequence(2) : nullptr;
                // The start frame is drawn up to the last one, so 20 frames give 0 to 19 and
                // watchers do not move in unison. A class without sequence 2 gives 0.
                const float n = s != nullptr ? static_cast<float>(int64_t{s->frame_count()} - 1) : 0.0f;
                const float start = ps2_rand_float(ctx.seed, phh::w(0.0f), phh::w(n)).to_host();
                moby_play_anim(ctx, m, 2, saturating_cast<int32_t>(start), ph_frames(ctx, 30));
            }
        } else {
            t[m].state = phs::kChase;
            ph_jitter(ctx, m);
            play_anim_if_new_scaled(ctx, m, 1, 10);
        }
        return;
    }
    if (ph_u(t, m, php::kTimer) == 0) {
        // Hunters woken through pack_hunter_alert_group get no timer, so they usually draw their
        // own delay here and the pack gets up one after another. A draw below 2 cannot reach the
        // test for 2 and is drawn again once the timer stands at 0.
        pvar_write_u32(t, m, php::kTimer, ph_frame_product(ctx, 0.0f, 20.0f));
    } else if (pvar_countdown_u32(t, m, php::kTimer) == 2) {
        play_anim_if_new_scaled(ctx, m, 3, 10);
    }
}

void ph_crouch(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Both steps wait for a finished cycle: sequence 3, begun in kAmbush, leads to 6, and the end
    // of 6 starts the leap.
    if (!pack_hunter_cycle_done(t, m)) return;
    const uint8_t asked = t[m].anim.target_sequence;
    if (asked == 6) {
        t[m].state = phs::kLeap;
        const MatrixRecord leap = matrix_record_get(ctx, ph_i(t, m, php::kLeapPoint));
        // When the leap point is found it becomes the new home, so the later range and return
        // checks are made round the landing place. Otherwise the old home is the goal.
        if (leap.found)
            pvar_write_vec4(t, m, php::kHome, {leap.position[0], leap.position[1], leap.position[2], phh::w(1.0f)});
        const PhVec p = ph_pos(t, m);
        const PhVec home = phh::pvar_vec(t, m, php::kHome);
        const float d = creature_host::flat_gap(p, home);
        // The flat speed is chosen so that any distance takes 60 scaled frames.
        const float v = d / static_cast<float>(ph_frames(ctx, 60));
        ph_setf(t, m, php::kLaunchSpeed, v);
        // A leap of no distance has no flight time (and no 0 / 0).
        const float time = d == 0.0f ? 0.0f : d / v;
        // Solves rise = up * time - gravity * time^2 / 2 for up. With gravity 1/180 and 60 ticks,
        // a level leap needs 10 / 60 = 0.167 and one landing 3 higher needs 13 / 60 = 0.217.
        const float up =
            time == 0.0f ? 0.0f : (home[2] - p[2] + 0.5f * ph_f(t, m, php::kGravity) * (time * time)) / time;
        ph_setf(t, m, php::kLaunchUp, up);
        pvar_write_u32(t, m, php::kFlightMode, 5);
        pvar_write_u8(t, m, php::kFlightByte, 3);
        creature_jump_start(ctx, m, php::kMotion, ph_angle(p, home), 7, 1, 0);
        moby_play_anim_if_new(ctx, m, 7, 0, 5);
    } else if (asked == 3) {
        moby_play_anim(ctx, m, 6, 0, ph_frames(ctx, 5));
    }
}

void ph_watch(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    ph_turn(ctx, m, phh::pvar_vec(t, m, php::kTarget));
    // With nobody in sight only an alert hunter sets off, and then to hunt; others go on watching.
    if (ph_u(t, m, php::kSight) == kNoTarget) {
        if (ph_u(t, m, php::kAlert) == 0) return;
        t[m].state = phs::kHunt;
        play_anim_if_new_scaled(ctx, m, 1, 10);
        return;
    }
    t[m].state = phs::kPause;
    // A random wait of up to kLongestPause keeps hunters that see the target on the same tick from
    // starting together.
    const float longest = static_cast<float>(ph_u(t, m, php::kLongestPause));
    const float pause = ps2_rand_float(ctx.seed, phh::w(0.0f), phh::w(longest)).to_host();
    pvar_write_u32(t, m, php::kTimer, wrapping_cast<uint32_t>(saturating_cast<int32_t>(pause)));
}

void ph_pause(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t timer = ph_u(t, m, php::kTimer);
    // Timer values 0 and 1 both end the pause now: a timer of 3 waits two ticks and starts the
    // chase on the third.
    if (timer > 1) {
        pvar_write_u32(t, m, php::kTimer, timer - 1);
        return;
    }
    pvar_write_u32(t, m, php::kTimer, 0);
    t[m].state = phs::kChase;
    ph_jitter(ctx, m);
    play_anim_if_new_scaled(ctx, m, 1, 10);
}

void ph_chase(ServicesContext& ctx, uint64_t m, bool hunting) {
    MobyArray& t = ctx.table;
    const PhVec target = ph_linked(t, m);
    const float d = creature_host::flat_gap(ph_pos(t, m), target);
    // A hunt always runs at full speed. A chase brakes inside the reach, at 1/180 a tick, over
    // three times as hard as it gathers speed (1/600).
    if (hunting || d > kPhReach) ph_ramp(t, m, ph_cruise(t, m), 0.0016666669f);
    else ph_ramp(t, m, 0.0f, 0.005555556f);
    ph_turn(ctx, m, target);
    const float facing = ph_heading(t, m);
    // The goal is not the target itself but a point on this hunter's bearing round it, which
    // spreads the pack out. With the target at (0, 0), a bearing of 90 degrees and a distance of
    // 10, the goal is (0, 2.5).
    const float b = pack_hunter_spread_bearing(ctx, m);
    // Capped by the present distance, so a hunter already closer than 2.5 circles at its own
    // radius and is not sent back outward.
    const float reach = d < kPhReach ? d : kPhReach;
    const PhVec goal{target[0] + host::cos_f32(b) * reach, target[1] + host::sin_f32(b) * reach, target[2], target[3]};
    ph_walk(ctx, m, ph_angle(ph_pos(t, m), goal), facing);
    ph_wall_push(ctx, m);
    const PhVec p = ph_pos(t, m);
    // Measured again, because the step and the wall push have moved the hunter since d was taken.
    const float a = creature_host::flat_gap(p, target);
    if (hunting) {
        const int32_t region = ph_i(t, m, php::kRegion);
        const RegionHit wall = region_edge_push(ctx, region < 0 ? 0u : static_cast<uint64_t>(region), p, target);
        // The order decides: a lapsed alert ends the hunt even within reach of the target, and a
        // wall close by brings a taunt before a swipe is considered.
        if (ph_u(t, m, php::kAlert) == 0) {
            t[m].state = phs::kHome;
        } else if (wall.hit && creature_host::gap3(p, wall.point) < ph_f(t, m, php::kTauntReach)) {
            t[m].state = phs::kTaunt;
            ph_play_unless(ctx, m, 5, 10);
        } else if (a < kPhReach) {
            t[m].state = phs::kSwipe;
            ph_play_unless(ctx, m, 4, 10);
        }
        return;
    }
    // The leash is the hunter's own distance from home, height included; ph_sense applies its
    // range to the target instead.
    if (creature_host::gap3(p, phh::pvar_vec(t, m, php::kHome)) > 30.0f || ph_u(t, m, php::kSight) == kNoTarget) {
        t[m].state = phs::kHome;
    } else if (a < kPhReach && phh::abs_by_compare(target[2] - p[2]) < 1.0f) {
        // While the hero has 10 or more scaled frames of hurt time left the hunter holds its swipe
        // and stays in the chase, so a pack cannot strike without a break.
        if (ctx.hero.hurt_countdown >= ph_frames(ctx, 10)) return;
        t[m].state = phs::kSwipe;
        play_anim_if_new_scaled(ctx, m, 4, 10);
    }
}

void ph_swipe_state(ServicesContext& ctx, uint64_t m) {
    ph_turn(ctx, m, ph_linked(ctx.table, m));
    // During the striking frames there is nothing else to decide; the end of the cycle is looked
    // for outside them.
    if (ph_swipe(ctx, m, false)) return;
    if (!pack_hunter_cycle_done(ctx.table, m)) return;
    ctx.table[m].state = phs::kChase;
    play_anim_if_new_scaled(ctx, m, 1, 20);
}

void ph_go_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    ph_ramp(t, m, ph_cruise(t, m), 0.0016666669f);
    const PhVec home = phh::pvar_vec(t, m, php::kHome);
    ph_turn(ctx, m, home);
    const float h = ph_heading(t, m);
    ph_walk(ctx, m, h, h);
    ph_wall_push(ctx, m);
    // Arrival is tested first, so a hunter that is home goes to kWatch even with a target in sight
    // and takes up the chase from there, after a pause.
    if (creature_host::gap3(ph_pos(t, m), home) < 1.0f) {
        t[m].state = phs::kWatch;
        play_anim_if_new_scaled(ctx, m, 2, 20);
    } else if (ph_u(t, m, php::kSight) != kNoTarget) {
        t[m].state = phs::kChase;
        play_anim_if_new_scaled(ctx, m, 1, 20);
    }
}

void ph_back_off(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The top speed climbs toward three times the cruise speed, which makes the retreat quicker
    // than the chase.
    ph_ramp(t, m, 3.0f * ph_f(t, m, php::kRunSpeed) * kPhSixtieth, 0.005555556f);
    const PhVec target = ph_linked(t, m);
    ph_turn(ctx, m, target);
    const float facing = ph_heading(t, m);
    const PhVec p = ph_pos(t, m);
    const float dx = target[0] - p[0], dy = target[1] - p[1];
    // The bearing to the target turned by half a circle. When both stand on the same spot there is
    // no bearing, and a fixed direction is used.
    const float away = dx == 0.0f && dy == 0.0f ? 3.14159f : wrap_angle(host::atan2_f32(dy, dx) + 3.14159f);
    ph_walk(ctx, m, away, facing);
    ph_wall_push(ctx, m);
    const uint32_t timer = ph_u(t, m, php::kTimer);
    if (timer > 1) {
        pvar_write_u32(t, m, php::kTimer, timer - 1);
        // The retreat goes on only while time is left and the target is within 5 units; whichever
        // ends first leads to the swipe.
        if (creature_host::gap3(ph_pos(t, m), target) <= 5.0f) return;
    } else {
        pvar_write_u32(t, m, php::kTimer, 0);
    }
    t[m].state = phs::kSwipe;
    // Brings the speed down from the retreat's raised value, to 5 units over 60 ticks.
    ph_setf(t, m, php::kTopSpeed, 0.083333336f);
    ph_play_unless(ctx, m, 4, 5);
}

// False when the hunter is gone.
bool ph_knocked(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, php::kMotion);
    // Either bit ends the flight. A hunter that comes down outside its region, or has none, is
    // removed at once, and the early return keeps ph_wall_push off the freed row.
    if ((r & 0x41u) != 0) {
        const int32_t region = ph_i(t, m, php::kRegion);
        const PhVec p = ph_pos(t, m);
        if (region < 0 || !region_contains(ctx, static_cast<uint64_t>(region), p[0], p[1])) {
            despawn_moby(ctx, m);
            return false;
        }
        t[m].state = phs::kBackOff;
        t[m].anim.speed = phh::w(1.0f);
        play_anim_if_new_scaled(ctx, m, 1, 20);
        // The time limit for ph_back_off, which follows each knock the hunter survives.
        pvar_write_u32(t, m, php::kTimer, wrapping_cast<uint32_t>(ph_frames(ctx, 30)));
    }
    ph_wall_push(ctx, m);
    return true;
}

void ph_guard_swipe(ServicesContext& ctx, uint64_t m) {
    // A guard turns toward the hero, whatever its target link says, and neither of its states
    // takes a walking step. Its swipe adds the ray.
    ph_seek_hero(ctx, m);
    if (ph_swipe(ctx, m, true)) return;
    if (!pack_hunter_cycle_done(ctx.table, m)) return;
    ctx.table[m].state = phs::kGuard;
    play_anim_if_new_scaled(ctx, m, 2, 20);
}

void ph_thrown(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, php::kMotion);
    // The effects read the position and the row, so they come before the despawn.
    if ((r & 0x40u) != 0) {
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 1.5f, 10.0f, m, t[m].position, -1);
        spawn_debris_set(ctx, m, 1696, 2, 1695, 1, 5, true);
        despawn_moby(ctx, m);
    } else if (phh::f(t[m].position.z) < 2.0f) {
        despawn_moby(ctx, m);
    }
}

void ph_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // One state runs per tick; a state set inside a case is first acted on at the next tick.
    switch (t[m].state) {
        case phs::kInit: ph_init(ctx, m); break;
        case phs::kAsleep:
            if (ph_u(t, m, php::kSight) != kNoTarget) {
                t[m].state = phs::kWaking;
                // The sleeper that notices the target sets its own timer, while the members woken
                // through the group keep whatever theirs holds.
                pvar_write_u32(t, m, php::kTimer, wrapping_cast<uint32_t>(ph_frames(ctx, 1)));
                pack_hunter_alert_group(ctx, m);
            }
            break;
        case phs::kWaking: ph_wake(ctx, m); break;
        case phs::kAmbush: {
            const int32_t cuboid = ph_i(t, m, php::kAmbushCuboid);
            const PhVec hero = phh::vec(ctx.hero.position);
            // The ambush is sprung by the hero's position alone; sight and alert play no part in
            // it.
            if (cuboid >= 0 && point_in_level_cuboid(ctx, cuboid, {hero[0], hero[1], hero[2]})) {
                t[m].state = phs::kCrouch;
                play_anim_if_new_scaled(ctx, m, 3, 5);
            }
            break;
        }
        case phs::kCrouch: ph_crouch(ctx, m); break;
        case phs::kLeap:
            if ((creature_jump_step(ctx, m, php::kMotion) & 1u) != 0) {
                t[m].state = phs::kWatch;
                moby_play_anim_if_new(ctx, m, 2, 0, 5);
            }
            break;
        case phs::kWatch: ph_watch(ctx, m); break;
        case phs::kPause: ph_pause(ctx, m); break;
        case phs::kChase: ph_chase(ctx, m, false); break;
        case phs::kHunt: ph_chase(ctx, m, true); break;
        case phs::kTaunt:
            if (pack_hunter_cycle_done(t, m)) {
                t[m].state = phs::kHunt;
                play_anim_if_new_scaled(ctx, m, 1, 20);
            }
            break;
        case phs::kSwipe: ph_swipe_state(ctx, m); break;
        case phs::kHome: ph_go_home(ctx, m); break;
        case phs::kBackOff: ph_back_off(ctx, m); break;
        case phs::kKnocked: (void)ph_knocked(ctx, m); break;
        case phs::kGuard:
            ph_seek_hero(ctx, m);
            if (creature_host::flat_gap(ph_pos(t, m), phh::vec(ctx.hero.position)) < 4.0f) {
                t[m].state = phs::kGuardSwipe;
                play_anim_if_new_scaled(ctx, m, 4, 20);
            }
            break;
        case phs::kGuardSwipe: ph_guard_swipe(ctx, m); break;
        case phs::kThrown: ph_thrown(ctx, m); break;
        default: break;
    }
}

}  // namespace

bool pack_hunter_cycle_done(const MobyArray& t, uint64_t row) { return (t[row].anim.advance_flags & 2u) != 0; }

void pack_hunter_alert_group(ServicesContext& ctx, uint64_t row) {
    const uint8_t g = ctx.table[row].group;
    // Group numbers from 128 up mean no group, so a lone hunter wakes nobody this way, not even
    // itself.
    if (g >= 128) return;
    for (uint64_t member : group_members(ctx, g))
        if (ctx.table[member].state == phs::kAsleep) ctx.table[member].state = phs::kWaking;
}

float pack_hunter_spread_bearing(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const PhVec target = ph_linked(t, row);
    const PhVec me = ph_pos(t, row);
    float b = ph_angle(target, me);
    const uint8_t g = t[row].group;
    if (g >= 128) return b;
    const float mine = creature_host::gap3(me, target);
    // The search starts at a quarter turn to each side; neighbours further round the target do not
    // matter.
    float right = 1.5707964f, left = -1.5707964f;
    for (uint64_t member : group_members(ctx, g)) {
        const PhVec at = ph_pos(t, member);
        // Counted are members in the chase and any others closer to the target than this hunter.
        // The hunter itself may pass, but its gap is 0 and so changes neither side.
        if (t[member].state != phs::kChase && !(creature_host::gap3(at, target) < mine)) continue;
        const float gap = wrap_angle(ph_angle(target, at) - b);
        if (gap > 0.0f && gap < right) right = gap;
        else if (gap < 0.0f && gap > left) left = gap;
    }
    float width = right - left;
    // Without neighbours the width is about pi, and the result is the hunter's own bearing. One
    // neighbour at +0.4 gives a middle of (0.4 - 1.571) / 2 = -0.585, away from it; neighbours at
    // +0.4 and -0.2 give +0.1, halfway between them.
    if (width >= creature_pi()) width = 6.2831855f - width;
    return wrap_angle(b + wrap_angle(left + 0.5f * width));
}

void pack_hunter_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < php::kBlock) return;
    // kRearm is a request that is used up here: it gives a fresh alert of 180 to 240 frames,
    // scaled, which then counts down by one each tick and stops at 0.
    if (ph_u(t, row, php::kRearm) != 0) {
        pvar_write_u32(t, row, php::kAlert, ph_frame_product(ctx, 180.0f, 240.0f));
        pvar_write_u32(t, row, php::kRearm, 0);
    }
    const uint32_t alert = ph_u(t, row, php::kAlert);
    pvar_write_u32(t, row, php::kAlert, alert < 2 ? 0u : alert - 1);
    // Hits come first, so a knock or throw already moves the hunter in this tick's ph_step. The
    // slot is emptied right afterwards, or the same hit would be taken again on the next tick.
    ph_take_hit(ctx, row);
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, php::kFlash);
    ph_preamble_tail(ctx, row);
    ph_step(ctx, row);
}

}  // namespace qz::game
