// The dodiv drone's tick: the hit intake and reaction, the target choice by
// the hero's body, the states, the aim, the shot and the shadow.
#include "qz-game/src/moby_update/classes/units/dodiv/drone.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dvp = dodiv_drone_pvar;
namespace dvst = dodiv_drone_state;

// The tuning values below are wrapped as console floats once, so the arithmetic that uses them
// stays in Ps2Float.
constexpr Ps2Float dvd_c(float v) { return Ps2Float::from_host(v); }

// Turn limits in radians per update, about 3 and 12 degrees. The slow one limits the heading turn
// in state kRising and the pitch rate in every call of dodiv_drone_aim.
constexpr Ps2Float kDvdSlowTurn = dvd_c(0.05235988f);
constexpr Ps2Float kDvdFastTurn = dvd_c(0.20943952f);
// The rise, climb, shrink and step values are applied once per update and are not multiplied by
// the frame time factor.
constexpr Ps2Float kDvdRise = dvd_c(0.06666667f);
constexpr Ps2Float kDvdClimb = dvd_c(0.16666667f);
constexpr Ps2Float kDvdShrink = dvd_c(0.9847033f);
constexpr Ps2Float kDvdStep = dvd_c(0.13333334f);
constexpr Ps2Float kDvdArrive = dvd_c(0.5f);
constexpr Ps2Float kDvdSettle = dvd_c(0.016666668f);
constexpr Ps2Float kDvdFacing = dvd_c(0.17453292f);
constexpr Ps2Float kDvdShotSpeed = dvd_c(0.53333336f);
// Pitch error, about 9 degrees, at which the pull in dodiv_drone_aim reaches its full strength.
constexpr Ps2Float kDvdNinth = dvd_c(0.15707964f);
constexpr Ps2Float kDvdLift = dvd_c(0.2f);
constexpr Ps2Float kDvdRange = dvd_c(100.0f);
// Above every score dvd_score can return: distance stops at 100 and the heading part adds at most
// about 5 x pi, so the first scored candidate replaces it.
constexpr Ps2Float kDvdNoScore = dvd_c(999999.0f);

int32_t dvd_i(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }
void dvd_set_i(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, wrapping_cast<uint32_t>(v)); }
Ps2Float dvd_f(const MobyArray& t, uint64_t m, uint64_t at) { return pvar_read_word(t, m, at); }
int32_t dvd_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// Takes a signed row because the target word holds row + 1. A word of 0 becomes -1 here and is
// refused before any cast to unsigned.
bool dvd_row_valid(const MobyArray& t, int64_t r) { return r >= 0 && static_cast<uint64_t>(r) < t.size(); }

// Into [-pi, pi) by one correction of two console steps of pi.
Ps2Float dvd_wrap(Ps2Float a) {
    // Example: 3.5 becomes about -2.78. One correction is enough for dodiv_drone_aim, which adds
    // at most 0.053 to the pitch in a tick.
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < -ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

Ps2Float dvd_clamp(Ps2Float v, Ps2Float lo, Ps2Float hi) { return v < lo ? lo : (v > hi ? hi : v); }

Ps2Float dvd_gap3(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return ps2_sqrt(dx * dx + dy * dy + dz * dz);
}
Ps2Float dvd_gap2(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Float dx = b.x - a.x, dy = b.y - a.y;
    return ps2_sqrt(dx * dx + dy * dy);
}
// The heading from a toward b (0 when they share x and y).
Ps2Float dvd_bearing(const Ps2Vec& a, const Ps2Vec& b) { return ps2_atan2(b.x - a.x, b.y - a.y); }

// Null covers a negative index, one past the table and an empty path, so a caller that gets a
// pointer may take front() without a further test.
const PathPoints* dvd_path(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || static_cast<uint64_t>(n) >= ctx.game.path_table.size()) return nullptr;
    const PathPoints& p = ctx.game.path_table[static_cast<size_t>(n)];
    return p.empty() ? nullptr : &p;
}

// Index -1 means no cuboid and contains nothing: such a wake cuboid never wakes the drone and such
// a retreat cuboid never sends it off.
bool dvd_in_cuboid(const ServicesContext& ctx, int32_t cuboid, const Ps2Vec& p) {
    if (cuboid == -1) return false;
    return point_in_level_cuboid(ctx, cuboid, {p.x.to_host(), p.y.to_host(), p.z.to_host()});
}

// Compares with the target sequence, not the current one, so a sequence already being blended in
// is not started again on each tick.
void dvd_anim_if_new(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    if (ctx.table[m].anim.target_sequence != s) play_anim_scaled(ctx, m, s, n);
}

void dvd_flash(ServicesContext& ctx, uint64_t m) {
    pvar_write_u8(ctx.table, m, dvp::kFlashRed, 250);
    creature_flash_start(ctx, m, dvp::kFlash);
}

// ---- Hits ------------------------------------------------------------------------------

void dvd_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Stands in when there is no usable hit, because the reaction call below runs every tick, hit
    // or not.
    DamageRecord none;
    none.source_kind = kNoHitKind;
    std::optional<DamageRecord> hit;
    // A slot past the ring names no hit.
    const bool in_ring = t[m].damage_slot < ctx.game.damage_table.records.size();
    if (const std::optional<uint8_t> e =
            in_ring ? damage_current_entry(t, ctx.game.damage_table, m) : std::optional<uint8_t>{}) {
        const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
        // Only hits with at least one bit of this mask count. Others are dropped by clearing the
        // slot, and the tick goes on as if nothing had struck.
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x370000u) != 0) hit = rec;
        else t[m].damage_slot = 255;
    }
    HitReaction r;
    creature_hit_react(r, ctx, m, hit ? *hit : none, dvp::kHealth, 5, 4);
    // A dying drone takes no more damage, so its death cannot be started twice. Response 1 also
    // leaves health and state alone.
    if (hit && r.response != 1 && t[m].state != dvst::kDying) {
        const Ps2Float health = dvd_f(t, m, dvp::kHealth) - r.damage;
        pvar_write_f32(t, m, dvp::kHealth, health);
        // Three ways to die: hit kind bit 0x40000 whatever health is left, health at or below 0,
        // or reaction step 1. Example: health 9 and damage 4 leave 5, so without that bit or that
        // step the drone lives on.
        if ((wrapping_cast<uint32_t>(hit->hit_kind) & 0x40000u) != 0 || health <= ps2::kZero || r.step == 1) {
            dvd_flash(ctx, m);
            t[m].state = dvst::kDying;
        } else if (r.step == 9 || r.step == 10 || r.step == 12) {
            // These steps cost health and flash, but the drone carries on in its present state.
            // Step 13 costs health without even the flash.
            dvd_flash(ctx, m);
        } else if (r.step != 13) {
            pvar_write_u8(t, m, dvp::kFlashRed, 250);
            pvar_write_u16(t, m, dvp::kStagger, wrapping_cast<uint16_t>(dvd_frames(ctx, 60)));
            creature_flash_start(ctx, m, dvp::kFlash);
            // dvd_stagger waits for sequence 4 to play through, so this call and the state change
            // below belong together.
            play_anim_scaled(ctx, m, 4, 6);
            // Saves the interrupted state for dvd_stagger. A further hit during the stagger saves
            // kStagger itself, which dvd_stagger sends to the pause state.
            t[m].scene_state = t[m].state;
            t[m].state = dvst::kStagger;
        }
    }
    // Clearing the slot on every path makes a hit count for one tick only. The flash is advanced
    // here too, so this method has to run each tick even without a hit.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, dvp::kFlash);
}

// ---- Targets ---------------------------------------------------------------------------

// The score of a candidate at p: ground distance + 5 x the folded heading
// error, 2 less for the current target; none past 100.
std::optional<Ps2Float> dvd_score(const MobyArray& t, uint64_t m, const Ps2Vec& p, bool current) {
    const Ps2Vec& here = t[m].position;
    const Ps2Float d = dvd_gap2(here, p);
    // Exactly 100 still scores. Height plays no part in the distance.
    if (d > kDvdRange) return std::nullopt;
    // Example: a candidate 20 away and 0.5 radians off the heading scores 22.5, or 20.5 if it is
    // the current target. A rival therefore needs a lead of about 2 to take over, which keeps the
    // choice from flickering.
    Ps2Float s = d + dvd_c(5.0f) * angle_diff_abs(t[m].rotation.z, dvd_bearing(here, p));
    if (current) s = s - ps2::kTwo;
    return s;
}

// Target choice while the hero's body is 1: the lowest score among the bot class and the hero
// wins, then has to stand inside the drone's area. The aim point words are not written here, and
// dvd_aim_point does not read them with this body.
void dvd_pick_body_one(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The target word is row + 1, with 0 for none, so it is widened before the subtraction and
    // checked before use.
    const int64_t current = int64_t{dvd_i(t, m, dvp::kTarget)} - 1;
    const bool current_valid = dvd_row_valid(t, current);
    Ps2Float best = kDvdNoScore;
    std::optional<uint64_t> winner;
    for (uint64_t k = 0; k < t.size(); ++k) {
        const MobyRecord& c = t[k];
        if (c.class_id != kDodivDroneBotClass || c.state == moby_state::kFree || c.state < 2 || c.state == 9) continue;
        const std::optional<Ps2Float> s = dvd_score(t, m, c.position, current_valid && static_cast<int64_t>(k) == current);
        // Strictly less, so on a tie the lower row stays the winner.
        if (s && *s < best) {
            best = *s;
            winner = k;
        }
    }
    // The hero competes by the same score after the scan and loses a tie to a bot.
    if (ctx.hero_found) {
        const uint64_t hero = ctx.hero_slot;
        const bool is_current = current_valid && static_cast<int64_t>(hero) == current;
        const std::optional<Ps2Float> s = dvd_score(t, m, t[hero].position, is_current);
        if (s && *s < best) winner = hero;
    }
    if (!winner) {
        dvd_set_i(t, m, dvp::kTarget, 0);
        dvd_set_i(t, m, dvp::kTargetKind, 2);
        return;
    }
    // Written before the area test and taken back below if that fails. The runner-up is not tried:
    // if the best candidate is outside the area, the drone has no target from this choice even
    // when another one stands inside. A negative area or an empty path also ends that way.
    dvd_set_i(t, m, dvp::kTarget, wrapping_cast<int32_t>(*winner + 1));
    const int32_t area = dvd_i(t, m, dvp::kArea);
    const Ps2Vec& p = t[*winner].position;
    if (area >= 0 && dvd_path(ctx, area) != nullptr &&
        region_contains(ctx, static_cast<uint64_t>(area), p.x.to_host(), p.y.to_host())) {
        dvd_set_i(t, m, dvp::kTargetKind, 0);
        return;
    }
    dvd_set_i(t, m, dvp::kTarget, 0);
    dvd_set_i(t, m, dvp::kTargetKind, 2);
}

// Refreshes the target words each tick. The later steps of the tick read them from the pvars, so
// this has to run before the state methods.
void dvd_pick_target(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (hero_body_override(ctx) == 1) {
        dvd_pick_body_one(ctx, m);
        return;
    }
    const int32_t area = dvd_i(t, m, dvp::kArea);
    TargetPick pick;
    // The area limit is switched on only for a level index of 0 or more; the search range matches
    // kDvdRange.
    creature_find_target(pick, ctx, m, 100.0f, {}, area >= 0 ? 1u : 0u, area);
    pvar_write_vec4(t, m, dvp::kTargetPosition, pick.position);
    pvar_write_vec4(t, m, dvp::kTargetSecond, pick.rotation);
    pvar_write_vec4(t, m, dvp::kAimPoint, pick.aim_point);
    pvar_write_vec4(t, m, dvp::kAimPointB, pick.aim_point_alt);
    dvd_set_i(t, m, dvp::kTarget, pick.found != 0 ? wrapping_cast<int32_t>(pick.index + 1) : 0);
    uint32_t kind = pick.mode;
    // A drone with always_active 0 keeps its target row but gets kind none: it still turns toward
    // the target, while dodiv_drone_fire holds back the shot.
    if (kind != target_mode::kNone && t[m].always_active == 0) kind = target_mode::kNone;
    pvar_write_u32(t, m, dvp::kTargetKind, kind);
}

// ---- Movement --------------------------------------------------------------------------

// A step of `length` from the drone toward q (nothing when it stands on q).
Ps2Vec dvd_step_toward(const Ps2Vec& here, const Ps2Vec& q, Ps2Float length) {
    // The step has the full length even if q is nearer, so it can pass q. dvd_hover snaps to the
    // point instead when it is that close, and dvd_to_path counts anything under 0.5 as arrived.
    const Ps2Float dx = q.x - here.x, dy = q.y - here.y, dz = q.z - here.z;
    const Ps2Float d = ps2_sqrt(dx * dx + dy * dy + dz * dz);
    // Avoids a division by zero when the drone stands exactly on q.
    if (d.is_zero()) return {ps2::kZero, ps2::kZero, ps2::kZero, q.w};
    const Ps2Float k = length / d;
    return {dx * k, dy * k, dz * k, q.w};
}

void dvd_move_by(MobyRecord& r, const Ps2Vec& step) {
    // w is replaced by the step's w, which came from the point aimed at; it is not added.
    r.position = {r.position.x + step.x, r.position.y + step.y, r.position.z + step.z, step.w};
}

// States 4 and 5: along the patrol path without wrapping.
void dvd_hover(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const PathPoints* path = dvd_path(ctx, dvd_i(t, m, dvp::kPatrolPath));
    if (path == nullptr) return;
    const int32_t raw = dvd_i(t, m, dvp::kPoint);
    // A negative point index counts as the first point; one past the end leaves the drone where it
    // is.
    const uint64_t k = raw < 0 ? 0 : static_cast<uint64_t>(raw);
    if (k >= path->size()) return;
    const Ps2Vec q = (*path)[k];
    const Ps2Float d = dvd_gap3(t[m].position, q);
    Ps2Float moved = d;
    if (d > kDvdStep) {
        dvd_move_by(t[m], dvd_step_toward(t[m].position, q, kDvdStep));
        moved = kDvdStep;
    } else {
        t[m].position = q;
    }
    // The test is on the distance moved this tick, so the index advances after the drone has
    // settled. Example: from 0.2 away it moves 0.133, then snaps the last 0.067, then moves 0 and
    // goes on to the next point. At the last point it stays put.
    if (moved < kDvdSettle && k + 1 < path->size()) dvd_set_i(t, m, dvp::kPoint, static_cast<int32_t>(k + 1));
}

// Both callers start sequence 3 first, so the doubled speed is set after the play call.
void dvd_fire_phase(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    dodiv_drone_set_phase_timer(ctx, m, dvp::kFireSeconds);
    t[m].state = dvst::kFiring;
    t[m].anim.speed = ps2::kTwo;
}

void dvd_pause_phase(ServicesContext& ctx, uint64_t m) {
    dodiv_drone_set_phase_timer(ctx, m, dvp::kPauseSeconds);
    ctx.table[m].state = dvst::kPause;
}

// ---- States ----------------------------------------------------------------------------

// State 0; true when the drone was removed.
bool dvd_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    MobyRecord& r = t[m];
    r.flags = static_cast<uint16_t>(r.flags | moby_flag::kCollected);
    pvar_write_f32(t, m, dvp::kHealth, dvd_c(9.0f));
    pvar_write_u16(t, m, dvp::kHitWord, 9);
    pvar_write_u8(t, m, dvp::kArmour, 3);
    pvar_write_u8(t, m, dvp::kHitByte, 0);
    pvar_write_f32(t, m, dvp::kPitchRate, ps2::kZero);
    // Without a usable start path the drone keeps its spawn position.
    if (const PathPoints* start = dvd_path(ctx, dvd_i(t, m, dvp::kStartPath))) t[m].position = start->front();
    pvar_write_u16(t, m, dvp::kSpare, wrapping_cast<uint16_t>(dvd_frames(ctx, 90)));
    t[m].spawn_mark = 127;
    t[m].kept_in_grid = 0;
    // These flag bits and the zero grid byte last while the drone is dormant. dvd_dormant undoes
    // both on waking, so a change to one place needs the same change in the other.
    t[m].flags = static_cast<uint16_t>(t[m].flags | 0x41u);
    if (t[m].anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, 0);
    t[m].state = dvst::kDormant;
    // With a request pending for its respawn group the drone goes at once. The caller must then
    // leave the row alone, hence the return value.
    if (level_request_pending(ctx, t[m].respawn_group)) {
        despawn_moby(ctx, m);
        return true;
    }
    return false;
}

void dvd_dormant(ServicesContext& ctx, uint64_t m, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    // p is the chosen target's position, or the drone's own when there is no valid target row.
    if (!dvd_in_cuboid(ctx, dvd_i(t, m, dvp::kWakeCuboid), p)) return;
    t[m].state = dvst::kRising;
    if (t[m].anim.target_sequence != 1) play_anim_scaled(ctx, m, 1, 20);
    t[m].flags = static_cast<uint16_t>(t[m].flags & ~0x41u);
    t[m].kept_in_grid = class_grid_byte(ctx, kDodivDroneClass);
    const HelpState& help = ctx.game.help_state;
    const bool quiet = help.open == 0 && help.reset_word == -1;
    // A missing inventory counts as not holding the item. The help text is asked for only if no
    // help is open, the reset word is -1, the hero's body is 0 and the item byte is 0.
    const bool item = ctx.inventory != nullptr && ctx.inventory->item_byte(11) != 0;
    if (quiet && hero_body_override(ctx) == 0 && !item) help_request(ctx.game, kDodivDroneHelpText, kDodivDroneHelpSlot);
}

void dvd_rising(ServicesContext& ctx, uint64_t m, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    dodiv_drone_aim(ctx, m, p.x, p.y, p, kDvdSlowTurn);
    if ((t[m].anim.advance_flags & 2u) != 0 && t[m].anim.target_sequence == 1) play_anim_scaled(ctx, m, 2, 20);
    t[m].position.z = t[m].position.z + kDvdRise;
    const PathPoints* start = dvd_path(ctx, dvd_i(t, m, dvp::kStartPath));
    const Ps2Vec origin = start != nullptr ? start->front() : Ps2Vec{};
    // Measured in three dimensions after this tick's rise. Without a usable start path the
    // distance is taken to the zero vector.
    if (!(dvd_gap3(t[m].position, origin) < kDvdArrive)) return;
    t[m].state = dvst::kToPath;
    dvd_anim_if_new(ctx, m, 2, 10);
}

void dvd_to_path(ServicesContext& ctx, uint64_t m, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    const PathPoints* path = dvd_path(ctx, dvd_i(t, m, dvp::kPatrolPath));
    const int32_t raw = dvd_i(t, m, dvp::kPoint);
    const uint64_t k = raw < 0 ? 0 : static_cast<uint64_t>(raw);
    // With no path, or an index past its end, the drone flies at the target's position instead and
    // starts firing once it is within 0.5 of it.
    const bool on_path = path != nullptr && k < path->size();
    const Ps2Vec q = on_path ? (*path)[k] : p;
    dodiv_drone_aim(ctx, m, q.x, q.y, q, kDvdFastTurn);
    // Taken before the move, so arrival is noticed a tick late. Example: from 0.55 away the step
    // leads to about 0.42 and the state goes on; the next tick sees 0.42, steps once more and then
    // moves on.
    const Ps2Float before = dvd_gap3(t[m].position, q);
    const Ps2Vec step = dvd_step_toward(t[m].position, q, kDvdStep);
    dvd_move_by(t[m], step);
    pvar_write_vec4(t, m, dvp::kStep, step);
    if (!(before < kDvdArrive)) return;
    if (on_path && k + 1 < path->size()) {
        dvd_set_i(t, m, dvp::kPoint, static_cast<int32_t>(k + 1));
        return;
    }
    // Back to the first point, because dvd_hover walks the same path again from this index during
    // the firing and pause states.
    dvd_set_i(t, m, dvp::kPoint, 0);
    t[m].state = dvst::kFiring;
    dodiv_drone_set_phase_timer(ctx, m, dvp::kFireSeconds);
}

// The aim point of the firing and pause states and whether the line is clear.
struct DvdAim {
    Ps2Vec point{};
    bool clear = false;
};

DvdAim dvd_aim_point(ServicesContext& ctx, uint64_t m, uint64_t target, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    // The line counts as clear unless the test at the end says otherwise; with body 1 that test is
    // not reached.
    DvdAim a{p, true};
    if (hero_body_override(ctx) == 1) {
        if (ctx.hero_found && target == ctx.hero_slot) {
            // Leads the hero by 20 scaled ticks of his last movement. Example: 0.1 a tick along x
            // puts the point 2.0 ahead at a scale of 1.
            const Ps2Float lead = ps2_int_to_float(dvd_frames(ctx, 20));
            const Ps2Vec& d = ctx.hero.frame_displacement;
            a.point.x = p.x + d.x * lead;
            a.point.y = p.y + d.y * lead;
            // Probes straight down from half a unit above the led height to 0.01. The aim point is
            // then 0.2 above the surface hit, or at height 0.2 if nothing is hit.
            const Ps2Vec from{a.point.x, a.point.y, ps2_add(p.z + d.z * lead, ps2::kHalf), ps2::kZero};
            const Ps2Vec to{a.point.x, a.point.y, ps2::kHundredth, ps2::kZero};
            const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
            a.point.z = (hit.kind == kHitNone ? ps2::kZero : hit.point.z) + kDvdLift;
        } else {
            a.point.z = p.z + kDvdLift;
        }
        return a;
    }
    a.point = pvar_read_vec4(t, m, dvp::kAimPoint);
    const CollisionResult hit = collision_segment_query(ctx, t[m].position, a.point, 0, 1, m);
    // Clear only if the first thing on the line is the target moby itself. Hitting level geometry,
    // another moby or nothing at all holds the shot.
    a.clear = hit.kind == kHitMoby && hit.moby_index == target;
    return a;
}

void dvd_firing_or_pause(ServicesContext& ctx, uint64_t m, uint64_t target, const Ps2Vec& p) {
    MobyArray& t = ctx.table;
    const int32_t retreat = dvd_i(t, m, dvp::kRetreatCuboid);
    // Tests the hero's position even if the target is another moby, and comes before aim, timer
    // and hover, so none of them runs on the tick the drone turns to leave.
    if (retreat != -1 && dvd_in_cuboid(ctx, retreat, ctx.hero.position)) {
        t[m].state = dvst::kLeaving;
        return;
    }
    const DvdAim a = dvd_aim_point(ctx, m, target, p);
    // The heading follows the target itself while the pitch follows the aim point. A lead on the
    // hero therefore shows in the pitch and in the shot's direction, not in the yaw.
    dodiv_drone_aim(ctx, m, p.x, p.y, a.point, kDvdFastTurn);
    const int32_t timer = dvd_i(t, m, dvp::kTimer);
    if (t[m].state == dvst::kFiring) {
        // The firing sequence starts only within about 10 degrees of the target. The shot below
        // waits for the current sequence to be 3, so nothing is fired while that sequence is still
        // only the target one.
        if (angle_diff_abs(t[m].rotation.z, dvd_bearing(t[m].position, p)) < kDvdFacing) {
            dvd_anim_if_new(ctx, m, 3, 6);
            t[m].anim.speed = ps2::kTwo;
        }
        if (t[m].anim.current_sequence == 3) dodiv_drone_fire(ctx, m, target, a.point, a.clear);
        const int32_t left = dvd_i(t, m, dvp::kTimer);
        // A timer of 3 lasts three ticks: it goes to 2, then to 1, and the third tick switches the
        // phase. A timer of 0 or 1 switches at once. The pause branch counts the same way.
        if (left > 1) {
            dvd_set_i(t, m, dvp::kTimer, left - 1);
        } else {
            dvd_set_i(t, m, dvp::kTimer, 0);
            dvd_anim_if_new(ctx, m, 2, 10);
            dvd_pause_phase(ctx, m);
        }
    } else if (timer > 1) {
        dvd_set_i(t, m, dvp::kTimer, timer - 1);
    } else {
        dvd_set_i(t, m, dvp::kTimer, 0);
        play_anim_scaled(ctx, m, 3, 10);
        dvd_fire_phase(ctx, m);
    }
    // Runs in both phases, so the drone keeps moving along its path while it shoots and while it
    // waits.
    dvd_hover(ctx, m);
}

// True when the drone left the world.
bool dvd_leaving(ServicesContext& ctx, uint64_t m) {
    MobyRecord& r = ctx.table[m];
    r.position.z = r.position.z + kDvdClimb;
    r.scale = r.scale * kDvdShrink;
    // From a scale of 1 the shrink falls below 0.01 after about 300 ticks, some 50 units higher,
    // so the scale usually ends the climb unless the drone starts near height 200.
    if (r.position.z > dvd_c(250.0f) || r.scale < ps2::kHundredth) {
        despawn_moby(ctx, m);
        return true;
    }
    return false;
}

void dvd_stagger(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Holds until sequence 4 is the current one and its advance flag bit 2 is up; testing the flag
    // alone could react to the sequence before it.
    if (t[m].anim.current_sequence != 4 || (t[m].anim.advance_flags & 2u) == 0) return;
    switch (t[m].scene_state) {
        case dvst::kFiring:
            play_anim_scaled(ctx, m, 3, 10);
            dvd_fire_phase(ctx, m);
            break;
        case dvst::kLeaving:
            play_anim_scaled(ctx, m, 2, 10);
            t[m].state = dvst::kLeaving;
            break;
        default:
            // Any other interrupted state resumes as a pause. A drone hit on its way to the path
            // does not return to kToPath; dvd_hover takes it on from the point index it had
            // reached.
            play_anim_scaled(ctx, m, 2, 10);
            dvd_pause_phase(ctx, m);
            break;
    }
}

void dvd_dying(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec at_point = t[m].position;
    explode_at(ctx, kDodivDroneBlast, m, at_point, 0);
    moby_on_destroyed(ctx, m, 0, -1);
    for (uint16_t c : {kDodivDroneDebrisA, kDodivDroneDebrisB})
        spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
    // Comes last because the blast and debris calls still use the drone's row, position and
    // rotation.
    despawn_moby(ctx, m);
}

}  // namespace

void dodiv_drone_set_phase_timer(ServicesContext& ctx, uint64_t slot, uint64_t offset) {
    const Ps2Float seconds = pvar_read_word(ctx.table, slot, offset);
    // A NaN bit pattern (full exponent, nonzero mantissa) gives 0 ticks, which ends the phase on
    // its next count.
    const bool nan = (seconds.bits & 0x7F800000u) == 0x7F800000u && (seconds.bits & 0x7FFFFFu) != 0;
    const int32_t ticks =
        nan ? 0 : formats::ps2_float_to_int(seconds * dvd_c(60.0f) * ctx.game.frame_time_factor);
    dvd_set_i(ctx.table, slot, dodiv_drone_pvar::kTimer, ticks);
}

void dodiv_drone_aim(ServicesContext& ctx, uint64_t slot, Ps2Float x, Ps2Float y, const Ps2Vec& aim,
                     Ps2Float max_rate) {
    MobyArray& t = ctx.table;
    const Ps2Vec here = t[slot].position;
    const Ps2Float heading = ps2_atan2(x - here.x, y - here.y);
    // The heading is damped by the shared helper, which is given the drone's own turn rate word.
    // The pitch below is damped by hand with the same 0.02 and 0.3.
    moby_turn_damped(ctx, slot, formats::ps2_to_ieee(heading).to_host(), 0.02f, 0.3f,
                     formats::ps2_to_ieee(max_rate).to_host(), dvp::kTurnRate);
    const Ps2Float pitch = t[slot].rotation.y;
    // The wanted pitch is negative for a point above the drone: 10 away and 10 up asks for about
    // -0.785. dodiv_drone_fire relies on the same sign when it subtracts the sine from the height.
    const Ps2Float e = -ps2_atan2(dvd_gap2(here, aim), aim.z - here.z) - pitch;
    const Ps2Float rate = dvd_f(t, slot, dvp::kPitchRate);
    // Keeps 0.7 of the old rate and adds a pull of at most 0.02. From rest with an error of 0.5
    // the rate goes 0.02, 0.034, 0.044, 0.051 and would then pass the slow turn limit, where the
    // next line holds it.
    Ps2Float next = rate - dvd_c(0.3f) * rate + dvd_c(0.02f) * dvd_clamp(e / kDvdNinth, -ps2::kOne, ps2::kOne);
    next = dvd_clamp(next, -kDvdSlowTurn, kDvdSlowTurn);
    const Ps2Float reach = ps2_abs(e);
    // Never more than the remaining error, so the pitch lands on the aim instead of swinging past
    // it. The limited value is what gets stored for the next tick.
    next = dvd_clamp(next, -reach, reach);
    t[slot].rotation.y = dvd_wrap(pitch + next);
    pvar_write_f32(t, slot, dvp::kPitchRate, next);
}

void dodiv_drone_fire(ServicesContext& ctx, uint64_t slot, uint64_t target, const Ps2Vec& aim, bool clear) {
    MobyArray& t = ctx.table;
    // A blocked line or kind none drops back to sequence 2. dvd_firing_or_pause asks for sequence
    // 3 again on a later tick if the drone still faces its target.
    if (!clear || pvar_read_u32(t, slot, dvp::kTargetKind) == target_mode::kNone) {
        if (t[slot].anim.target_sequence != 2) moby_play_anim(ctx, slot, 2, 0, dvd_frames(ctx, 10));
        return;
    }
    std::optional<uint32_t> joint;
    // Frame 1 fires from joint 1 and frame 16 from joint 0, so the shots alternate. If both frames
    // are reached in one tick, the second test wins and a single shot leaves.
    if (anim_frame_reached(ctx, slot, 1.0f)) joint = 1;
    if (anim_frame_reached(ctx, slot, 16.0f)) joint = 0;
    if (!joint) return;
    const HostVec4 j = moby_joint_world(ctx, slot, *joint);
    const formats::Ps2SinCos h = formats::ps2_sincos(t[slot].rotation.z);
    const formats::Ps2SinCos p = formats::ps2_sincos(t[slot].rotation.y);
    // The shot starts one unit ahead of the joint along the drone's facing, and its direction is
    // worked out from that point, not from the joint.
    const Ps2Vec start{dvd_c(j[0]) + h.cos * p.cos, dvd_c(j[1]) + h.sin * p.cos, dvd_c(j[2]) - p.sin, dvd_c(j[3])};
    const Ps2Float dx = aim.x - start.x, dy = aim.y - start.y, dz = aim.z - start.z;
    const Ps2Float length = ps2_sqrt(dx * dx + dy * dy + dz * dz);
    Ps2Vec v{};
    // With the aim exactly on the start point the velocity stays zero instead of dividing by zero.
    if (!length.is_zero()) {
        const Ps2Float k = kDvdShotSpeed / length;
        v = {dx * k, dy * k, dz * k, aim.w - start.w};
    }
    // Puts the burst three frame-scaled ticks along the shot's path: 1.6 units ahead at a factor
    // of 1.
    const Ps2Float ahead = dvd_c(3.0f) * ctx.game.frame_time_factor;
    spawn_particle_type44_burst2(ctx, slot, {start.x + v.x * ahead, start.y + v.y * ahead, start.z + v.z * ahead});
    spawn_class819(ctx, ps2::kOne, v, start, slot, true, target, 300);
}

void dodiv_drone_ground_probe(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& r = ctx.table[slot];
    // Skipped for a drone that is not always active or is 28 or more from the view; its shadow
    // byte then keeps its last value.
    if (r.always_active == 0 || !(dvd_gap3(r.position, ctx.view_position) < dvd_c(28.0f))) return;
    moby_ground_band(ctx, slot);
    ctx.table[slot].shadow_byte = 22;
}

void dodiv_drone_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Has to come before the first pvar access, since the offsets used below lie within this
    // block.
    pvar_extend(t, slot, dvp::kBlock);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, slot, 2, slot, dvp::kManip);
    if (dvd_i(t, slot, dvp::kStartPath) == -1) {
        despawn_moby(ctx, slot);
        return;
    }
    // Hits come first, so a fatal one sets kDying before the switch and the drone blows up on the
    // same tick.
    dvd_take_hit(ctx, slot);
    dvd_pick_target(ctx, slot);
    // With no valid row chosen the drone faces the hero if there is one. The kind word is left as
    // it was, so a kind of none still holds the shots.
    if (!dvd_row_valid(t, int64_t{dvd_i(t, slot, dvp::kTarget)} - 1))
        dvd_set_i(t, slot, dvp::kTarget, ctx.hero_found ? wrapping_cast<int32_t>(ctx.hero_slot + 1) : 0);
    const int64_t chosen = int64_t{dvd_i(t, slot, dvp::kTarget)} - 1;
    // Falls back to the drone's own row, so the states have a position to work with even without
    // any target.
    const uint64_t target = dvd_row_valid(t, chosen) ? static_cast<uint64_t>(chosen) : slot;
    // Copied, not referenced: the states may move the drone, and the target can be the drone
    // itself.
    const Ps2Vec p = t[target].position;
    bool removed = false;
    switch (t[slot].state) {
        case dvst::kStart: removed = dvd_start(ctx, slot); break;
        case dvst::kDormant: dvd_dormant(ctx, slot, p); break;
        case dvst::kRising: dvd_rising(ctx, slot, p); break;
        case dvst::kToPath: dvd_to_path(ctx, slot, p); break;
        case dvst::kFiring:
        case dvst::kPause: dvd_firing_or_pause(ctx, slot, target, p); break;
        case dvst::kLeaving: removed = dvd_leaving(ctx, slot); break;
        case dvst::kStagger: dvd_stagger(ctx, slot); break;
        case dvst::kDying:
            dvd_dying(ctx, slot);
            removed = true;
            break;
        default: break;
    }
    // The row is no longer this drone's once it has been despawned, so the probe is skipped.
    if (!removed) dodiv_drone_ground_probe(ctx, slot);
}

}  // namespace qz::game
