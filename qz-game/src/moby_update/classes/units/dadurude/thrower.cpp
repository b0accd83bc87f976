// The level-11 thrower and its orb (see thrower.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"

#include <algorithm>
#include <array>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dthrow_ch = creature_host;
namespace dthp = dadurude_thrower_pvar;
namespace dop = dadurude_thrower_orb_pvar;
using DthrowVec = creature_host::Vec4;

// Turning constants in radians per tick: 0.0017453295 is 0.1 degree of speed gained or shed each
// tick, and 0.10471976 is a top speed of 6 degrees a tick.
constexpr float kDthrowTurnRate = 0.0017453295f;
constexpr float kDthrowTurnTop = 0.10471976f;
constexpr float kDthrowSight = 24.0f;
// The target code that means no target. Other values let state 3 begin a throw, so a failed range
// check must write exactly this value.
constexpr uint32_t kDthrowNoTarget = 2;
// Bits 16, 17, 20 and 21. A damage entry whose hit kind has none of them counts as no hit at all.
constexpr uint32_t kDthrowHitBits = 0x330000u;
// The thrower writes this back into a held orb every tick. Left alone the orb counts 5, 4, 3, 2, 1
// and is despawned on its fifth held tick, so it can't long outlive the link that holds it.
constexpr int32_t kDthrowOrbKeepAlive = 5;

DthrowVec dthrow_pos(const MobyArray& t, uint64_t row) { return dthrow_ch::vec(t[row].position); }

// The moby index held as index + 1 in the word, when it names a moby.
std::optional<uint64_t> dthrow_linked(const MobyArray& t, uint64_t row, uint64_t at) {
    // Zero and negative words mean no link, so a cleared pvar block links to nothing. A word of 5
    // names row 4. The sign is tested before the cast, because a negative number cast to unsigned
    // would turn into a huge index.
    const int32_t n = dthrow_ch::pvar_i32(t, row, at);
    if (n < 1 || static_cast<uint64_t>(n - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(n - 1);
}

// x, y, z over their length; a zero vector stays zero.
std::array<float, 3> dthrow_unit(float x, float y, float z) {
    const float l = host::sqrt_f32((x * x + y * y) + z * z);
    // Tested for exact zero to keep the division below from producing NaN. Callers then get no
    // direction, and whatever they scale by it collapses onto their start point.
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / l, y / l, z / l};
}

// The thrower's facing axis (its first matrix row) as a unit vector.
std::array<float, 3> dthrow_facing(const MobyRecord& m) {
    return dthrow_unit(m.matrix[0].to_host(), m.matrix[1].to_host(), m.matrix[2].to_host());
}

// Two units ahead and one up: where a held orb stays and where it is made.
Ps2Vec dthrow_throw_point(const MobyRecord& m) {
    const std::array<float, 3> u = dthrow_facing(m);
    const DthrowVec p = dthrow_ch::vec(m.position);
    // A thrower at (10, 5, 3) facing along +x gives (12, 5, 4). The fourth lane is the position's
    // own, so the result can be written straight back as a position.
    return dthrow_ch::point(p[0] + 2.0f * u[0], p[1] + 2.0f * u[1], p[2] + 2.0f * u[2] + 1.0f, p[3]);
}

// 0.5 along the facing; the fourth lane is the axis's own.
Ps2Vec dthrow_throw_velocity(const MobyRecord& m) {
    const std::array<float, 3> u = dthrow_facing(m);
    // The speed is per tick, since dorb_fly adds this vector to the orb's position once an update.
    return dthrow_ch::point(0.5f * u[0], 0.5f * u[1], 0.5f * u[2], m.matrix[3].to_host());
}

// Steers by the flat heading to p, so height plays no part. The same rate serves for speeding up
// and for braking, and the turn speed is held in the pvar block so that it carries over between
// ticks.
void dthrow_turn_to(ServicesContext& ctx, uint64_t row, const DthrowVec& p) {
    const DthrowVec me = dthrow_pos(ctx.table, row);
    const float a = creature_angle_to(me[0], me[1], p[0], p[1]);
    moby_seek_angle(ctx, row, a, kDthrowTurnRate, kDthrowTurnRate, kDthrowTurnTop, dthp::kTurnSpeed);
}

// Falls back to the zero vector when no hero is known or its slot lies past the table, so callers
// always get a usable point to turn to.
DthrowVec dthrow_hero_point(const ServicesContext& ctx) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return {};
    return dthrow_pos(ctx.table, ctx.hero_slot);
}

// Because dthrow_find_target fills in the hero when it picks nobody, the zero vector comes back
// here just when there is neither a pick nor a hero, or when the stored index no longer fits the
// table.
DthrowVec dthrow_target_point(const ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> target = dthrow_linked(ctx.table, row, dthp::kTargetIndex);
    return target ? dthrow_pos(ctx.table, *target) : DthrowVec{};
}

// The states read this flag as the end of the current sequence and move on when it is set.
bool dthrow_wrapped(const MobyArray& t, uint64_t row) { return moby_anim_flag1(t, row) != 0; }

// ---- The hit -------------------------------------------------------------------

// The tick's hit: the entry the slot names when it is this moby's and carries
// one of the live-hit bits; otherwise the slot is cleared and nothing happened.
DamageRecord dthrow_hit_record(ServicesContext& ctx, uint64_t row) {
    // Marked with kNoHitKind so that later code can tell an empty record from a hit whose source
    // kind is 0.
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const std::optional<uint8_t> e = damage_current_entry(ctx.table, ctx.game.damage_table, row);
    if (e) {
        // The entry is returned by value, so the caller can clear the moby's damage slot and still
        // hold the hit's data.
        const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & kDthrowHitBits) != 0) return rec;
    }
    // 255 is the empty slot. Clearing it here drops an entry that belongs to someone else or
    // carries no live bit, so it isn't looked up again next tick.
    ctx.table[row].damage_slot = 255;
    return none;
}

// What differs between the two knock-backs. The fatal one launches at twice the speed of the other
// (0.13333334 against 0.06666667), has higher marks and plays sequence 6 instead of 5.
struct DthrowKnock {
    float speed, mark_apex, mark_landing;
    uint8_t sequence;
};

// The knock-back's launch speeds, marks and heading, then its launch.
void dthrow_launch(ServicesContext& ctx, uint64_t row, const HitReaction& r, const DthrowKnock& k) {
    MobyArray& t = ctx.table;
    const CreatureKnock push = creature_knock_of(r);
    // A direction can be used only if there was a real hit and its record carries one. Without it
    // the push is ignored, the heading is 0 and both speeds are the plain k.speed.
    const bool vector = r.record.source_kind != kNoHitKind && r.record.direction_present != 0;
    const float flat = host::sqrt_f32(push.x * push.x + push.y * push.y);
    const bool marked = vector && push.marked;
    // A marked push scales the launch: its flat length goes to +24 and its z part to +28. A push
    // of (0.6, 0.8, 0.5) at speed 0.0667 gives a flat length of 1, so 0.0667 along the ground and
    // about 0.033 for z. An unmarked push writes the full speed to both.
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 24, marked ? flat * k.speed : k.speed);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 28, marked ? push.z * k.speed : k.speed);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 80, k.mark_apex);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 84, k.mark_landing);
    const float heading = vector ? creature_angle_of(push.x, push.y) : 0.0f;
    creature_jump_start(ctx, row, dthp::kKnock, heading, k.sequence, 1, 0);
}

// Applies an accepted hit: takes the damage off, refreshes the knock block, then lets the reaction
// step choose between death, a knock-back and a mere flash. dthrow_hits calls it, never in state
// 8.
void dthrow_take_hit(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    const float health = dthrow_ch::pvar_f32(t, row, dthp::kHealth) - dthrow_ch::f(r.damage);
    dthrow_ch::set_pvar_f32(t, row, dthp::kHealth, health);
    // These knock-block words are rewritten for every accepted hit, even one that launches
    // nothing, so a launch never depends on what an earlier hit left there.
    pvar_write_u32(t, row, dthp::kKnock + 32, 512);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 40, 0.5f);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 16, 0.0055555557f);
    dthrow_ch::set_pvar_f32(t, row, dthp::kKnock + 20, 0.0005f);
    pvar_write_u32(t, row, dthp::kKnock + 36, 9);
    pvar_write_u8(t, row, dthp::kKnock + 61, 0);
    // Running out of health overrides the reaction step. With 3 health, a damage of 1 and step 5
    // leave 2 and a knock-back, while a damage of 3 leaves 0 and forces code 1, the fatal branch,
    // whatever the step was. Codes outside 1 to 10 change neither the state nor the flash byte,
    // but the flash below still starts.
    const uint32_t code = health <= 0.0f ? 1u : r.step;
    if (code == 1 || code == 2) {
        // The complement is computed as an int, hence the cast back to 16 bits. The other flags
        // are kept.
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
        dthrow_launch(ctx, row, r, {0.13333334f, 4.0f, 10.0f, 6});
        // From here dthrow_hits accepts no more hits, so the fatal branch is entered once per
        // thrower. The thrower stays in the table until its knock-back ends in dthrow_states.
        t[row].state = 8;
        pvar_write_u8(t, row, dthp::kFlash + 7, 240);
        dadurude_thrower_drop_orb(ctx, row);  // nothing held: only the slot cleared
        moby_on_destroyed(ctx, row, 0, -1);
    } else if (code == 9 || code == 10) {
        pvar_write_u8(t, row, dthp::kFlash + 7, 250);
    } else if (code >= 3 && code <= 8) {
        // Survivable hits interrupt whatever the thrower was doing, a throw included. State 7 then
        // decides whether it may go back to its routine or is destroyed where it comes down.
        dthrow_launch(ctx, row, r, {0.06666667f, 3.0f, 6.0f, 5});
        t[row].state = 7;
        pvar_write_u8(t, row, dthp::kFlash + 7, 120);
        dadurude_thrower_drop_orb(ctx, row);  // nothing held: only the slot cleared
        // Raised by 60 ticks; a countdown the level set near its top stays at
        // its largest value rather than overflowing.
        const uint32_t c = pvar_read_u32(t, row, dthp::kCountdown);
        pvar_write_u32(t, row, dthp::kCountdown,
                       saturating_add(c, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, 60))));
    }
    creature_flash_start(ctx, row, dthp::kFlash);
}

// The record is read first and the slot cleared last, so one damage entry is applied once.
// Response 1 means there is nothing to apply. The flash is advanced on every tick, hit or not,
// since it runs on after the hit that started it.
void dthrow_hits(ServicesContext& ctx, uint64_t row) {
    HitReaction r;
    creature_hit_react(r, ctx, row, dthrow_hit_record(ctx, row), dthp::kHealth, 0, 4);
    if (r.response != 1 && ctx.table[row].state != 8) dthrow_take_hit(ctx, row, r);
    ctx.table[row].damage_slot = 255;
    creature_flash_tick(ctx, row, dthp::kFlash);
}

// ---- The target ----------------------------------------------------------------

void dthrow_find_target(ServicesContext& ctx, uint64_t row) {
    // Stores the picked target in the pvar block for the states to read, as a code that says
    // whether a throw may start and an index that says whom to face. The two are separate: the
    // index can name the hero while the code says no target.
    MobyArray& t = ctx.table;
    dthrow_ch::set_pvar_f32(t, row, dthp::kRange, kDthrowSight);
    const int32_t territory = dthrow_ch::pvar_i32(t, row, dthp::kTerritory);
    // An invalid territory index isn't an error. The search then runs without the region
    // restriction.
    const bool valid = region_index_valid(ctx.game, territory);
    TargetPick pick;
    creature_find_target(pick, ctx, row, kDthrowSight, {}, valid ? 1u : 0u, territory);
    pvar_write_vec4(t, row, dthp::kTarget, pick.position);
    pvar_write_vec4(t, row, dthp::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, dthp::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, dthp::kTarget + 48, pick.aim_point_alt);
    // Stored as index + 1, the form dthrow_linked expects, with 0 for nobody.
    pvar_write_u32(t, row, dthp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t code = pick.mode;
    if (code != kDthrowNoTarget) {
        const DthrowVec me = dthrow_pos(t, row), at_point = dthrow_ch::vec(pick.position);
        // A second test on top of the search's own range: no more than 24 units apart on the flat
        // and no more than 3 in height. A target 20 away but 4 higher is refused.
        if (dthrow_ch::flat_gap(me, at_point) > kDthrowSight || dthrow_ch::abs_by_compare(me[2] - at_point[2]) > 3.0f)
            code = kDthrowNoTarget;
    }
    pvar_write_u32(t, row, dthp::kTargetCode, code);
    // With nobody picked, the hero becomes the one to face. This matters in states 4 and 5, which
    // don't look at the target code: a throw that has begun is finished even if the target is lost
    // meanwhile.
    if (pvar_read_u32(t, row, dthp::kTargetIndex) == 0)
        pvar_write_u32(t, row, dthp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// ---- The states ----------------------------------------------------------------

void dthrow_start(ServicesContext& ctx, uint64_t row) {
    // Runs on the first tick, in state 0. It sets the health and the sequence, then leaves the
    // thrower either on duty in state 3 or parked in state 1.
    MobyArray& t = ctx.table;
    pvar_write_u16(t, row, 36, 3);
    dthrow_ch::set_pvar_f32(t, row, dthp::kHealth, 3.0f);
    pvar_write_u8(t, row, 40, 2);
    pvar_write_u8(t, row, 42, 6);
    pvar_write_u8(t, row, 88, 8);
    pvar_write_u8(t, row, 90, 8);
    t[row].state = 3;
    dadurude_thrower_play(ctx, row, 0);
    // A zero word means the thrower is on duty where it was placed, and the rest of the function
    // is for parked ones.
    if (pvar_read_u32(t, row, dthp::kParked) == 0) return;
    // dthrow_states does nothing in state 1, so a parked thrower neither turns nor throws. Hits
    // are still handled for it, and one that launches it moves it to state 7 or 8.
    t[row].state = 1;
    const int32_t path = dthrow_ch::pvar_i32(t, row, dthp::kStartPath);
    // Stays the zero vector if the path index is invalid or the path has no points, and the
    // position below is written in either case.
    Ps2Vec first{};
    if (region_index_valid(ctx.game, path)) {
        const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
        if (!points.empty()) first = points.front();
    }
    t[row].position = first;
}

void dthrow_destroy(ServicesContext& ctx, uint64_t row, bool dying) {
    // Copied before any of the calls, so the explosion's place doesn't depend on what the
    // destroyed event does to the record.
    const Ps2Vec at_point = ctx.table[row].position;
    // A death by damage gets the full-size explosion. A thrower knocked out of its territory or
    // into something gets the half-size one, with the event sent first.
    if (dying) {
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 1.0f, 10.0f, row, at_point, -1);
        moby_on_destroyed(ctx, row, 0, -1);
    } else {
        moby_on_destroyed(ctx, row, 0, -1);
        spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 0.5f, 10.0f, row, at_point, -1);
    }
    // Has to come last, because the calls above still use this row.
    despawn_moby(ctx, row);
}

void dthrow_knocked_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Advances the knock-back by one tick and acts on the bits it reports. Landing, or the end of
    // the animation, is tested before contact, so a tick that reports both is treated as a
    // landing.
    const uint32_t r = creature_jump_step(ctx, row, dthp::kKnock);
    if ((r & (jump_bits::kLanded | jump_bits::kAnimEnded)) != 0) {
        const int32_t territory = dthrow_ch::pvar_i32(t, row, dthp::kTerritory);
        const DthrowVec p = dthrow_pos(t, row);
        // The index is checked first, and the short circuit keeps a negative territory from being
        // cast to a huge unsigned one. A thrower with no valid territory therefore doesn't survive
        // a knock-back.
        if (region_index_valid(ctx.game, territory) &&
            region_contains(ctx, static_cast<uint64_t>(territory), p[0], p[1])) {
            // Landed inside its territory: back to watching with sequence 0. The health it lost
            // stays lost.
            t[row].state = 3;
            dadurude_thrower_play(ctx, row, 0);
        } else {
            dthrow_destroy(ctx, row, false);
        }
    } else if ((r & (0x20u | jump_bits::kOutsideOrContact)) != 0) {
        dthrow_destroy(ctx, row, false);
    }
}

// The normal round is 3 (watch), 4 (make the orb), 5 (throw it), 6 (recover) and back to 3, each
// step ending when its sequence wraps. States 7 and 8 are entered from dthrow_take_hit and break
// into that round at any point.
void dthrow_states(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case 0: dthrow_start(ctx, row); break;
        case 3:
            // While watching it faces the hero, not the stored target. States 4 and 5 turn toward
            // the target instead.
            dthrow_turn_to(ctx, row, dthrow_hero_point(ctx));
            if (pvar_read_u32(t, row, dthp::kTargetCode) != kDthrowNoTarget) {
                t[row].state = 4;
                dadurude_thrower_play(ctx, row, 2);
            }
            break;
        case 4:
            dthrow_turn_to(ctx, row, dthrow_target_point(ctx, row));
            // The orb appears at frame 15 of the sequence. The wrap is looked at only on ticks
            // when that frame isn't reported.
            if (anim_frame_reached(ctx, row, 15.0f)) {
                const auto [spawned, orb] = dadurude_thrower_spawn_orb(ctx, row, dthrow_throw_point(t[row]), 5);
                // A failed spawn stores 0. State 5 then finds no orb and plays the throw through
                // without launching anything, so a full table doesn't stall the round.
                pvar_write_u32(t, row, dthp::kHeldOrb, spawned ? wrapping_cast<uint32_t>(orb + 1) : 0u);
            } else if (dthrow_wrapped(t, row)) {
                t[row].state = 5;
                dadurude_thrower_play(ctx, row, 3);
            }
            break;
        case 5: {
            dthrow_turn_to(ctx, row, dthrow_target_point(ctx, row));
            const std::optional<uint64_t> orb = dthrow_linked(t, row, dthp::kHeldOrb);
            if (orb && anim_frame_reached(ctx, row, 33.0f)) {
                dadurude_thrower_launch_orb(ctx, *orb, dthrow_throw_velocity(t[row]));
                // The link must go once the orb is launched. While it is set, the update puts the
                // orb back at the throw point every tick, which would hold the flying orb in front
                // of the thrower.
                pvar_write_u32(t, row, dthp::kHeldOrb, 0);
            }
            if (dthrow_wrapped(t, row)) {
                t[row].state = 6;
                dadurude_thrower_play(ctx, row, 4);
            }
            break;
        }
        case 6:
            if (dthrow_wrapped(t, row)) {
                t[row].state = 3;
                dadurude_thrower_play(ctx, row, 0);
            }
            break;
        case 7: dthrow_knocked_back(ctx, row); break;
        case 8: {
            const uint32_t r = creature_jump_step(ctx, row, dthp::kKnock);
            // Unlike state 7 there is no way back and no territory test. A landing bit alone
            // doesn't end it: the dying thrower remains until its animation ends or it leaves the
            // area or touches something.
            if ((r & (0x20u | jump_bits::kAnimEnded | jump_bits::kOutsideOrContact)) != 0) dthrow_destroy(ctx, row, true);
            break;
        }
        default: break;  // 1 and 2 parked; 9 and above nothing
    }
}

// ---- The orb -------------------------------------------------------------------

// A glow of the orb: counted first; nothing more without a particle system;
// a refusal counted as a failed spawn.
void dorb_glow(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, uint32_t colour, uint8_t spin) {
    particle_type_count(ctx.game, 59);
    if (ctx.particles == nullptr) return;
    const auto [spawned, slot] =
        moby_routines(ctx).particles->particle_type59_spawn(*ctx.particles, size, position, colour, spin, {53, 1, 2, 0});
    (void)slot;
    if (!spawned) particle_spawn_failed(ctx.game);
}

// The four glows on the side away from the camera, 0.3 to 0.6 from the centre.
void dorb_glows(ServicesContext& ctx, uint64_t orb) {
    // Drawn every tick, held or flying. With the camera exactly on the orb the direction is zero
    // and all four glows sit at the centre.
    MobyArray& t = ctx.table;
    const DthrowVec p = dthrow_pos(t, orb), eye = dthrow_ch::vec(ctx.view_position);
    const std::array<float, 3> u = dthrow_unit(eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]);
    const std::array<float, 3> d{-0.3f * u[0], -0.3f * u[1], -0.3f * u[2]};
    std::array<float, 3> q{p[0] + d[0], p[1] + d[1], p[2] + d[2]};
    // Zero on a new orb, since its block is cleared, and raised to 2 while it is held, so the
    // glows swell together with the orb.
    const float factor = dthrow_ch::pvar_f32(t, orb, dop::kGlowFactor);
    for (uint64_t i = 0; i < 4; ++i) {
        const uint32_t colour =
            rgba_lerp_ps2(dthrow_ch::w(static_cast<float>(i) * 0.333f), 0x50000080u, 0x50007070u);
        // The sum is cut to a byte, so the angle wraps round: a step of 255 acts as -1, and 10 +
        // 255 = 265 is stored as 9.
        const uint8_t spin = wrapping_cast<uint8_t>(dthrow_ch::pvar_u8(t, orb, dop::kGlowSpin + i) +
                                                    dthrow_ch::pvar_u8(t, orb, dop::kGlowStep + i));
        pvar_write_u8(t, orb, dop::kGlowSpin + i, spin);
        // At the full factor of 2 the size bytes 10, 20, 30 and 40 give sizes of 0.5, 1.0, 1.5 and
        // 2.0. The glows grow with their distance from the centre.
        const float size = static_cast<float>(dthrow_ch::pvar_u8(t, orb, dop::kGlowSize + i)) * factor * 0.025f;
        dorb_glow(ctx, dthrow_ch::w(size), dthrow_ch::point(q[0], q[1], q[2], p[3]), colour, spin);
        // Each pass adds a third of the 0.3 offset, placing the glows at 0.3, 0.4, 0.5 and 0.6.
        for (size_t k = 0; k < 3; ++k) q[k] += d[k] / 3.0f;
    }
}

// v moves toward the target by target / n, taking it within one step.
float dorb_toward(float v, float target, int32_t n) {
    // The step is a fixed share of the target and not of the remaining gap, so the change is
    // linear: from 0 to 2 with n = 20 it moves 0.1 a tick and takes 20 ticks. Absolute values make
    // it work in both directions and for negative targets.
    const float step = target / static_cast<float>(n);
    const float gap = target - v;
    if (dthrow_ch::abs_by_compare(gap) <= dthrow_ch::abs_by_compare(step)) return target;
    return gap > 0.0f ? v + dthrow_ch::abs_by_compare(step) : v - dthrow_ch::abs_by_compare(step);
}

// An orb in the thrower's hands: waits out its delay, grows to full size and despawns when nobody
// refreshes its keep-alive count. Its position is not touched here, as the thrower sets it.
void dorb_held(ServicesContext& ctx, uint64_t orb) {
    MobyArray& t = ctx.table;
    // A delay of 5 is counted down to 1 over four ticks, and growth begins on the fifth. The timer
    // then stays at 0 and growth goes on each tick.
    if (dthrow_ch::pvar_i32(t, orb, dop::kTimer) > 1) {
        pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::pvar_i32(t, orb, dop::kTimer) - 1));
    } else {
        pvar_write_u32(t, orb, dop::kTimer, 0);
        const int32_t n = dthrow_ch::scaled_frames(ctx, 20);
        const float target = ctx.classes.template_scale(kDadurudeThrowerOrbClass);
        // Scale and glow factor both start at 0 and share n, so they reach full size on the same
        // tick. After that dorb_toward just returns the target, and repeating the step changes
        // nothing.
        t[orb].scale = dthrow_ch::w(dorb_toward(dthrow_ch::f(t[orb].scale), target, n));
        dthrow_ch::set_pvar_f32(t, orb, dop::kGlowFactor,
                                dorb_toward(dthrow_ch::pvar_f32(t, orb, dop::kGlowFactor), 2.0f, n));
    }
    if (dthrow_ch::pvar_i32(t, orb, dop::kKeepAlive) > 1) {
        pvar_write_u32(t, orb, dop::kKeepAlive,
                       wrapping_cast<uint32_t>(dthrow_ch::pvar_i32(t, orb, dop::kKeepAlive) - 1));
        return;
    }
    // Reached when the holder has stopped writing the count, for instance because it is gone from
    // the table. The orb vanishes without a blast.
    pvar_write_u32(t, orb, dop::kKeepAlive, 0);
    despawn_moby(ctx, orb);
}

// Leaves one spark a tick behind a flying orb, with its velocities and colours drawn at random.
// All four draws advance the shared seed, so changing their order or number changes every random
// value drawn after them.
void dorb_sparks(ServicesContext& ctx, uint64_t orb) {
    Ps2Vec a{}, b{};
    ps2_rand_direction(ctx.seed, dthrow_ch::w(0.016666668f), dthrow_ch::w(0.050000004f), a);
    ps2_rand_direction(ctx.seed, dthrow_ch::w(0.016666668f), dthrow_ch::w(0.050000004f), b);
    const uint32_t c1 = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x8000ffffu, 0x800020ffu);
    const uint32_t c2 = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), 0x8000ffffu, 0x800020ffu);
    Type02Params s;
    s.position = ctx.table[orb].position;
    s.velocity = {a.x, a.y, a.z};
    s.start_size = dthrow_ch::w(0.2f);
    s.end_velocity = {b.x, b.y, b.z};
    s.end_size = dthrow_ch::w(0.1f);
    s.start_colour = c1;
    s.end_colour = c2;
    s.time_a = 10;
    s.time_b = 10;
    s.time_c = 10;
    s.options = 0x10008;
    spawn_particle_type02(ctx, s);
}

// Moves the orb first and tests afterwards. The flight ends in a blast when its time is up, when
// the step just made crosses something solid, or when a moby is close to the new position.
void dorb_fly(ServicesContext& ctx, uint64_t orb) {
    MobyArray& t = ctx.table;
    dorb_sparks(ctx, orb);
    const Ps2Vec from = t[orb].position;
    const DthrowVec p = dthrow_ch::vec(from), v = dthrow_ch::pvar_vec(t, orb, dop::kVelocity);
    // All four lanes are added, so the velocity's fourth lane, taken from the facing row, also
    // goes into the position.
    const Ps2Vec to = dthrow_ch::words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    t[orb].position = to;
    const int32_t left = dthrow_ch::pvar_i32(t, orb, dop::kTimer);
    if (left > 1) {
        pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(left - 1));
        // The whole step is tested, not just its end, since at 0.5 a tick the orb could otherwise
        // pass through a thin wall between two positions.
        if (!collision_segment_hit(ctx, from, to, 0, 1, orb)) {
            const std::optional<uint64_t> thrower = dthrow_linked(t, orb, dop::kThrower);
            // The thrower is passed together with a flag, 1 when the link is good. Row 0 is a real
            // row, so without the flag a missing thrower would look like row 0.
            const std::vector<uint64_t> met = dthrow_ch::objects_near(ctx, dthrow_ch::w(0.333f), to, 0,
                                                                      thrower ? 1u : 0u, thrower.value_or(0));
            if (met.empty()) return;
        }
    } else {
        pvar_write_u32(t, orb, dop::kTimer, 0);
    }
    // The blast is centred on the position already moved to, and it comes before the despawn
    // because it is given the orb's row.
    explode_at(ctx, kDadurudeThrowerOrbBlast, orb, to, 0);
    despawn_moby(ctx, orb);
}

// The spawn's ring: fifty sparks that reach the orb's centre together.
void dorb_ring(ServicesContext& ctx, uint64_t orb) {
    // The same 26 is the sum of the three spark times set below (5 + 20 + 1). Dividing the offset
    // by n gives the speed that covers it in just that time.
    const int32_t n = dthrow_ch::scaled_frames(ctx, 26);
    const float inverse = 1.0f / static_cast<float>(n);
    for (int k = 0; k < 50; ++k) {
        const float r = dthrow_ch::f(ps2_rand_float(ctx.seed, dthrow_ch::w(2.5f), dthrow_ch::w(3.0f)));
        const float a = dthrow_ch::f(ps2_rand_angle(ctx.seed));
        const MobyRecord& m = ctx.table[orb];
        // The second and third matrix rows span the plane across the facing, so the ring stands
        // upright to the throw direction. They are read from the orb itself, so its matrix must be
        // filled before this runs.
        const std::array<float, 3> r1{m.matrix[4].to_host(), m.matrix[5].to_host(), m.matrix[6].to_host()};
        const std::array<float, 3> r2{m.matrix[8].to_host(), m.matrix[9].to_host(), m.matrix[10].to_host()};
        const float l1 = host::sqrt_f32((r1[0] * r1[0] + r1[1] * r1[1]) + r1[2] * r1[2]);
        const float l2 = host::sqrt_f32((r2[0] * r2[0] + r2[1] * r2[1]) + r2[2] * r2[2]);
        // Dividing by the row's length makes r a true distance whatever the row's scale. A zero
        // row contributes nothing instead of dividing by zero.
        const float k1 = l1 == 0.0f ? 0.0f : host::sin_f32(a) * r / l1;
        const float k2 = l2 == 0.0f ? 0.0f : host::cos_f32(a) * r / l2;
        std::array<float, 3> o{};
        for (size_t i = 0; i < 3; ++i) o[i] = r1[i] * k1 + r2[i] * k2;
        const DthrowVec p = dthrow_ch::vec(m.position);
        Type02Params s;
        // The spark starts at minus its offset and moves by plus the offset over n. With an offset
        // of 2.6 along x and n = 26 it starts 2.6 short of the centre and covers 0.1 a tick. Equal
        // start and end velocities keep the speed constant.
        s.position = dthrow_ch::point(p[0] - o[0], p[1] - o[1], p[2] - o[2], p[3]);
        s.velocity = {dthrow_ch::w(o[0] * inverse), dthrow_ch::w(o[1] * inverse), dthrow_ch::w(o[2] * inverse)};
        s.start_size = dthrow_ch::w(0.1f);
        s.end_velocity = s.velocity;
        s.end_size = dthrow_ch::w(0.5f);
        s.start_colour = 0x4000a0ffu;
        s.end_colour = 0x800040ffu;
        s.time_a = 5;
        s.time_b = 20;
        s.time_c = 1;
        s.options = 0x10008;
        spawn_particle_type02(ctx, s);
    }
}

}  // namespace

// The thrower's standing and throwing sequences go through here with a blend of 10. The knock-back
// sequences 5 and 6 don't: they are started with the jump.
void dadurude_thrower_play(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    anim_unless_current(ctx, row, sequence, 10);
}

// Removes a held orb without a blast and clears the link, which would otherwise keep pointing at a
// row that may be given to another moby. An orb already launched isn't affected, as its link was
// cleared at launch.
void dadurude_thrower_drop_orb(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> orb = dthrow_linked(ctx.table, row, dthp::kHeldOrb);
    if (orb) despawn_moby(ctx, *orb);
    pvar_write_u32(ctx.table, row, dthp::kHeldOrb, 0);
}

// Makes an orb in the held state and returns whether it worked along with its row. The flag is
// needed because row 0 is a valid result. The delay is the number of frames before the orb begins
// to grow.
std::pair<bool, uint64_t> dadurude_thrower_spawn_orb(ServicesContext& ctx, uint64_t thrower, const Ps2Vec& point,
                                                     int32_t delay) {
    const SlotSpawn s = spawn_moby(ctx, kDadurudeThrowerOrbClass);
    if (!s.taken) return {false, 0};
    MobyArray& t = ctx.table;
    {
        const MobyRecord& from = t[thrower];
        MobyRecord& m = t[s.slot];
        m.spawn_mark = 64;
        m.activation_distance = 255;
        m.always_active = 1;
        // Starts invisible small: dorb_held brings the scale up to the class template's value.
        m.scale = ps2::kZero;
        m.state = 1;
        m.render_word = from.render_word;
        m.colour = from.colour;
        m.position = point;
        m.rotation = from.rotation;
        // The block grown to 128 bytes, then every byte of it cleared.
        m.pvars.assign(std::max<size_t>(m.pvars.size(), dop::kBlock), 0);
    }
    pvar_write_u32(t, s.slot, dop::kThrower, wrapping_cast<uint32_t>(thrower + 1));
    pvar_write_u32(t, s.slot, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, delay)));
    pvar_write_u32(t, s.slot, dop::kKeepAlive, kDthrowOrbKeepAlive);
    {
        MobyRecord& m = t[s.slot];
        // Non-finite angles are brought to a finite limit before the sines and cosines are taken,
        // so a bad rotation word can't fill the matrix with NaN.
        const auto angle = [](Ps2Float v) { return dthrow_ch::w(dthrow_ch::finite_or_limit(dthrow_ch::f(v))); };
        const Ps2Mat34 rows =
            formats::euler_to_matrix(angle(t[thrower].rotation.x), angle(t[thrower].rotation.y),
                                     angle(t[thrower].rotation.z));
        // The matrix is stored flat with four values a row, so the rows begin at 0, 4 and 8, the
        // places dthrow_facing and dorb_ring read from.
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c) m.matrix[4 * r + c] = rows[r][c];
    }
    // As bytes these are +1 and -1, so neighbouring glows spin in opposite directions.
    static constexpr std::array<uint8_t, 4> kSteps{1, 255, 1, 255};
    for (uint64_t k = 0; k < 4; ++k) {
        const uint32_t seed = rand_next(ctx.seed);
        pvar_write_u8(t, s.slot, dop::kGlowSpin + k, static_cast<uint8_t>(rand_field15(seed) % 255u));
        pvar_write_u8(t, s.slot, dop::kGlowStep + k, kSteps[k]);
        pvar_write_u8(t, s.slot, dop::kGlowSize + k, static_cast<uint8_t>(10 * (k + 1)));
    }
    // Called after the position and matrix are in place, since the ring is laid out from both.
    dorb_ring(ctx, s.slot);
    return {true, s.slot};
}

// Turns a held orb into a flying one. The timer that held the growth delay now holds the flight
// time. The caller must clear its own link to the orb.
void dadurude_thrower_launch_orb(ServicesContext& ctx, uint64_t orb, const Ps2Vec& velocity) {
    MobyArray& t = ctx.table;
    t[orb].state = 2;
    pvar_write_vec4(t, orb, dop::kVelocity, velocity);
    pvar_write_u32(t, orb, dop::kTimer, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, 60)));
}

void dadurude_thrower_orb_update(ServicesContext& ctx, uint64_t row) {
    // A block too short for the orb's fields would be read past its end, so such a moby is left
    // alone entirely.
    if (ctx.table[row].pvars.size() < dop::kMinimum) return;
    dorb_glows(ctx, row);
    switch (ctx.table[row].state) {
        case 1: dorb_held(ctx, row); break;
        case 2: dorb_fly(ctx, row); break;
        default: break;
    }
}

// One tick of the thrower. A held orb is placed first, then hits are taken, then the target is
// looked up, and the states run last because they act on the state and target code that the two
// steps before have just written.
void dadurude_thrower_creature_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < dthp::kBlock) return;
    const uint32_t countdown = pvar_read_u32(t, row, dthp::kCountdown);
    // Stops at 0 and doesn't wrap: 2 becomes 1, and both 1 and 0 become 0.
    pvar_write_u32(t, row, dthp::kCountdown, countdown > 1 ? countdown - 1 : 0u);
    t[row].scale = dthrow_ch::w(2.0f * ctx.classes.template_scale(t[row].class_id));
    // Keeps a held orb in front of the turning thrower and renews its keep-alive count. This is
    // the refresh that dorb_held waits for.
    if (const std::optional<uint64_t> orb = dthrow_linked(t, row, dthp::kHeldOrb)) {
        t[*orb].position = dthrow_throw_point(t[row]);
        if (t[*orb].pvars.size() >= dop::kMinimum)
            pvar_write_u32(t, *orb, dop::kKeepAlive, kDthrowOrbKeepAlive);
    }
    dthrow_hits(ctx, row);
    dthrow_find_target(ctx, row);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, row, 0, row, dthp::kJoint);
    // The ground band and the shadow are kept up only for an active thrower within 28 units of the
    // camera.
    if (t[row].always_active != 0 && creature_distance_to_view(ctx, row) < 28.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 22;
    }
    dthrow_states(ctx, row);
}

// ---- The missile carrier ----------------------------------------------------------

namespace {

namespace dcp = dadurude_carrier_pvar;
namespace dcm = dadurude_carrier_missile_pvar;

constexpr uint32_t kDcarrNoTarget = 2;

// One set of turning limits, in radians per tick, handed to the seek in this order.
struct DcarrTurn {
    float acceleration, braking, top;
};
constexpr DcarrTurn kDcarrHoverTurn{0.0013089972f, 0.0013089972f, 0.16871516f};
constexpr DcarrTurn kDcarrAttackTurn{0.003490659f, 0.006981317f, 0.10471976f};

// The carrier's missile slot for joint j.
uint64_t dcarr_slot_of(uint32_t j) { return j == 0 ? dcp::kMissile0 : dcp::kMissile1; }

DthrowVec dcarr_joint(const ServicesContext& ctx, uint64_t row, uint32_t j) {
    const HostVec4 p = moby_joint_world(ctx, row, j);
    return {p[0], p[1], p[2], p[3]};
}

// Unless it is the current sequence: it from frame 0 with the blend as it
// stands (the carrier's blends are not frame-scaled).
void dcarr_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    if (ctx.table[row].anim.current_sequence == sequence) return;
    moby_play_anim(ctx, row, sequence, 0, blend);
}

// Keeps one humming voice alive. -1 means none was started. A stored voice counts only if it is
// still found and still owned by this row, because the number may have passed to another sound.
// Without a sound system a stored number can't be checked and is left as it is.
void dcarr_hum(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = dthrow_ch::pvar_i32(ctx.table, row, dcp::kHum);
    if (voice != -1) {
        if (ctx.sound == nullptr) return;
        const VoiceOwner q = sound_voice_query(ctx, voice);
        if (q.found && q.owner == row) return;
    }
    pvar_write_u32(ctx.table, row, dcp::kHum, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, row)));
}

// One flame request of the exhaust.
void dcarr_flame(ServicesContext& ctx, const DthrowVec& at_point, float v, uint32_t colour_a, uint32_t colour_b,
                 int32_t frames, int16_t size, int16_t growth) {
    Type04Params p;
    p.position = dthrow_ch::words(at_point);
    p.velocity = dthrow_ch::point(0.0f, 0.0f, v, 0.0f);
    p.colour_a = colour_a;
    p.colour_b = colour_b;
    p.frames = dthrow_ch::scaled_frames(ctx, frames);
    p.start_size = size;
    p.growth = growth;
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

// A yellow (even frames) or red (odd) flame at joints 2 and 3, then a blue
// core at each.
void dcarr_exhaust(ServicesContext& ctx, uint64_t row) {
    // Drawn once and shared by all flames of the tick. The draw of 4.5 to 5.5 divided by 60 and
    // negated gives a downward speed of about 0.075 to 0.092 a tick.
    const float v = dthrow_ch::f(ps2_rand_float(ctx.seed, dthrow_ch::w(4.5f), dthrow_ch::w(5.5f))) * -0.016666668f;
    const bool even = (ctx.frame & 1u) == 0;
    for (uint32_t j : {2u, 3u}) {
        // Drawn before the colour is chosen, so even and odd frames use up the same number of
        // random values.
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        if (even) dcarr_flame(ctx, dcarr_joint(ctx, row, j), v, 0x6000ffffu, 0x80u, 20 + int32_t(r % 5), 100, -10);
        else dcarr_flame(ctx, dcarr_joint(ctx, row, j), v, 0xcf0000ffu, 0xcfu, 18 + int32_t(r % 5), 50, -10);
    }
    for (uint32_t j : {2u, 3u}) {
        // Adds 0 to 15 to the core's size of 10, and the growth is the exact negative of the size,
        // so a core of 18 gets a growth of -18.
        const int16_t s = static_cast<int16_t>((rand_next(ctx.seed) >> 16) & 15u);
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        dcarr_flame(ctx, dcarr_joint(ctx, row, j), v, 0xefff7f4fu, 0x00ff0000u, 10 + int32_t(r % 6),
                    static_cast<int16_t>(10 + s), static_cast<int16_t>(-(10 + s)));
    }
}

// Works like the thrower's hit handling but without a knock-back: an accepted hit leads to state 7
// or, when fatal, to state 8. Missiles of the carrier's class are ignored, so carriers aren't hurt
// by their own kind's shots.
void dcarr_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, dthrow_hit_record(ctx, row), dcp::kHealth, 0, 4);
    const DamageRecord& rec = r.record;
    // The source is used as a row only when the kind says a moby did it, and its bounds are
    // checked before the class is read.
    const bool from_moby = rec.source_kind != 0 && rec.source_kind != kNoHitKind;
    const bool own_missile = from_moby && rec.source < t.size() && t[rec.source].class_id == kDadurudeCarrierMissileClass;
    if (r.response != 1 && !own_missile) {
        const float health = dthrow_ch::pvar_f32(t, row, dcp::kHealth) - dthrow_ch::f(r.damage);
        dthrow_ch::set_pvar_f32(t, row, dcp::kHealth, health);
        dcarr_play(ctx, row, 7, 5);
        if (health <= 0.0f || r.step == 1 || r.step == 2) {
            moby_on_destroyed(ctx, row, 0, -1);
            // dcarr_states runs later in the same update and despawns a carrier in state 8, so no
            // second hit can reach it.
            t[row].state = 8;
            pvar_write_u8(t, row, dcp::kFlash + 7, 240);
        } else {
            // This interrupts every living state, even the wait and the flight to the rally
            // cuboid. State 7 ends in state 4, so a hit also brings an idle carrier into its
            // attack.
            t[row].state = 7;
            if (r.step == 9 || r.step == 10) pvar_write_u8(t, row, dcp::kFlash + 7, 250);
            else if (r.step >= 3 && r.step <= 8) pvar_write_u8(t, row, dcp::kFlash + 7, 120);
        }
        creature_flash_start(ctx, row, dcp::kFlash);
    }
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, dcp::kFlash);
}

void dcarr_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The wider range while attacking keeps a target near the edge from being lost and found over
    // and over: one at 45 units isn't noticed, but is kept once the attack is on.
    const float range = t[row].state == 4 ? 50.0f : 40.0f;
    dthrow_ch::set_pvar_f32(t, row, dcp::kRange, range);
    const int32_t region = dthrow_ch::pvar_i32(t, row, dcp::kRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, dcp::kTarget, pick.position);
    pvar_write_u32(t, row, dcp::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t code = pick.mode;
    if (code != kDcarrNoTarget) {
        const DthrowVec me = dthrow_pos(t, row), at_point = dthrow_ch::vec(pick.position);
        if (dthrow_ch::flat_gap(me, at_point) > range || dthrow_ch::abs_by_compare(me[2] - at_point[2]) > 8.0f) {
            // Something solid on the line to the hero's head hides the target. State 5 skips this
            // test, so a carrier waiting to set off reacts even through a wall.
            code = kDcarrNoTarget;
        } else if (t[row].state != 5 &&
                   collision_segment_hit(ctx, t[row].position, ctx.hero.head_point, 2, 1, row).has_value()) {
            code = kDcarrNoTarget;
        }
    }
    pvar_write_u32(t, row, dcp::kTargetCode, code);
    // As for the thrower, the hero is the one to face when nobody was picked, while the code still
    // says no target.
    if (pvar_read_u32(t, row, dcp::kTargetIndex) == 0)
        pvar_write_u32(t, row, dcp::kTargetIndex, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

std::optional<uint64_t> dcarr_target(const MobyArray& t, uint64_t row) { return dthrow_linked(t, row, dcp::kTargetIndex); }

DthrowVec dcarr_target_point(const MobyArray& t, uint64_t row) {
    const std::optional<uint64_t> target = dcarr_target(t, row);
    return target ? dthrow_pos(t, *target) : DthrowVec{};
}

void dcarr_turn(ServicesContext& ctx, uint64_t row, const DcarrTurn& k) {
    const DthrowVec me = dthrow_pos(ctx.table, row), p = dcarr_target_point(ctx.table, row);
    const float dx = p[0] - me[0], dy = p[1] - me[1];
    // With the target straight above or below there is no flat direction, and the heading is set
    // to 0 explicitly.
    const float a = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    moby_seek_angle(ctx, row, a, k.acceleration, k.braking, k.top, dcp::kTurnSpeed);
}

// The held missile m put into flight along v with the carrier's reach.
void dcarr_launch(ServicesContext& ctx, uint64_t row, uint64_t m, const DthrowVec& v) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() >= dcm::kBlock) {
        // Copied as a raw word, so the missile receives the carrier's value bit for bit.
        pvar_write_f32(t, m, dcm::kReach, pvar_read_word(t, row, dcp::kReach));
        if (const std::optional<uint64_t> parent = dthrow_linked(t, m, dcm::kCarrier)) {
            const uint32_t joint = pvar_read_u16(t, m, dcm::kJoint);
            // The joint is read again at launch, so the missile leaves from where the joint is now
            // and not from where it was made. Position and launch point get the same value.
            const Ps2Vec at_point = dthrow_ch::words(dcarr_joint(ctx, *parent, joint));
            t[m].rotation = t[*parent].rotation;
            t[m].matrix = t[*parent].matrix;
            t[m].position = at_point;
            t[m].state = 0;
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~0x0001u);
            const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kDadurudeCarrierMissileClass);
            // Spawning set this to 0 to keep the held missile out of the grid. The class's own
            // value is put back for the flight, and the grid is refreshed at the end, once the new
            // position and this field are both written.
            t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
            pvar_write_vec4(t, m, dcm::kLaunch, at_point);
            pvar_write_vec4(t, m, dcm::kVelocity, dthrow_ch::words(v));
            const std::optional<uint64_t> target = dcarr_target(t, row);
            pvar_write_u32(t, m, dcm::kTarget, target ? wrapping_cast<uint32_t>(*target + 1) : 0u);
            moby_refresh_grid(ctx.game, t, ctx.classes, m);
        }
    }
    // Outside the checks above, so it is sent even when the missile's block is too short or its
    // carrier link is bad.
    push_moby_event(ctx, 0, 0, row);
}

// Fires the missile on the current side, reloads that joint and changes sides. The reach is
// updated last, so the shot just launched flies with the old one.
void dcarr_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, dcp::kFireCountdown, wrapping_cast<uint32_t>(dthrow_ch::scaled_frames(ctx, 60)));
    const uint32_t j = pvar_read_u32(t, row, dcp::kSide) == 0 ? 0u : 1u;
    const DthrowVec p = dcarr_joint(ctx, row, j), target = dcarr_target_point(t, row);
    const std::array<float, 3> u = dthrow_unit(target[0] - p[0], target[1] - p[1], target[2] - p[2]);
    const DthrowVec v{0.5f * u[0], 0.5f * u[1], 0.5f * u[2], target[3] - p[3]};
    const uint64_t slot = dcarr_slot_of(j);
    if (const std::optional<uint64_t> m = dthrow_linked(t, row, slot)) dcarr_launch(ctx, row, *m, v);
    // Overwrites the link to the missile just launched. State 8 despawns what the two slots name,
    // so a missile in flight outlives its carrier. A failed spawn stores 0, and that side's next
    // turn launches nothing but tries to reload again.
    pvar_write_u32(t, row, slot, dadurude_thrower_spawn_missile(ctx, row, j));
    pvar_write_u32(t, row, dcp::kSide, j == 0 ? 1u : 0u);
    // Each shot reaches 5 further than the last, up to the flat distance of the target. Against a
    // target 32 away the shots get 15, 20, 25, 30 and then 32.
    const float reach = dthrow_ch::pvar_f32(t, row, dcp::kReach) + 5.0f;
    dthrow_ch::set_pvar_f32(t, row, dcp::kReach, std::min(reach, dthrow_ch::flat_gap(dthrow_pos(t, row), target)));
}

// The attack's steps; a sequence is started (2-tick blend) only when it is
// not the current one.
void dcarr_attack(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const bool wrapped = dthrow_wrapped(t, row);
    const bool lost = pvar_read_u32(t, row, dcp::kTargetCode) == kDcarrNoTarget;
    // The step number is also the sequence number. State 7 relies on this when it resumes the
    // interrupted step by playing sequence scene_state.
    const auto step = [&](uint8_t n) {
        t[row].scene_state = n;
        dcarr_play(ctx, row, n, 2);
    };
    switch (t[row].scene_state) {
        case 0: step(1); break;
        case 1:
            if (wrapped) {
                step(2);
                // Cleared so that the first shot needn't wait out the 60-frame pause that
                // dcarr_fire sets after each one.
                pvar_write_u32(t, row, dcp::kFireCountdown, 0);
            }
            break;
        case 2:
            if (wrapped) step(3);
            break;
        case 3:
            if (pvar_countdown_u32(t, row, dcp::kFireCountdown) != 0) dcarr_fire(ctx, row);
            // Tested after firing, so a shot due on this very tick still goes off although the
            // target was just lost.
            if (lost) step(4);
            break;
        case 4:
            if (wrapped) step(5);
            break;
        // Lasts a single tick without waiting for a wrap. A target found again meanwhile leads
        // back to step 2, otherwise the attack winds down through step 6.
        case 5: step(lost ? 6 : 2); break;
        case 6:
            if (wrapped) {
                // A last chance: a target that reappeared during the winding down restarts the
                // attack at step 1, and the carrier doesn't return to hovering.
                if (lost) {
                    dcarr_play(ctx, row, 0, 2);
                    t[row].state = 2;
                    t[row].scene_state = 0;
                } else {
                    step(1);
                }
            }
            break;
        default: break;
    }
}

// Toward the rally cuboid's centre (the home point moved along); true on
// arrival.
bool dcarr_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t rally = dthrow_ch::pvar_i32(t, row, dcp::kRally);
    const formats::LevelShape* box =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, rally);
    // Without a shared level record or a matching cuboid the centre is the zero vector, and the
    // carrier flies there.
    const std::array<float, 3> c = box == nullptr ? std::array<float, 3>{} : formats::shape_centre(*box);
    const DthrowVec me = dthrow_pos(t, row);
    const float dx = c[0] - me[0], dy = c[1] - me[1], dz = c[2] - me[2];
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // Needed as an output of the braking helper, which sets the speed for the remaining distance.
    // The distance covered isn't used, as the step is worked out from the speed below.
    float covered = 0.0f;
    float speed = dthrow_ch::pvar_f32(t, row, dcp::kFlySpeed);
    seek_with_braking(d, 0.0027777778f, 0.0027777778f, 0.33333334f, covered, speed);
    dthrow_ch::set_pvar_f32(t, row, dcp::kFlySpeed, speed);
    DthrowVec p = me;
    if (d != 0.0f) {
        // Scales the whole offset so that the step is speed units long: with 10 left and a speed
        // of 0.25, k is 0.025. The test for d = 0 guards this division.
        const float k = speed / d;
        p = {me[0] + dx * k, me[1] + dy * k, me[2] + dz * k, me[3]};
        // The sway puts x and y back at the home point every tick, so the
        // home travels with the carrier: it sways around where it has got
        // to and, once there, hovers at the cuboid.
        DthrowVec home = dthrow_ch::pvar_vec(t, row, dcp::kHome);
        home[0] += p[0] - me[0];
        home[1] += p[1] - me[1];
        dthrow_ch::set_pvar_vec(t, row, dcp::kHome, home);
    }
    p[3] = 1.0f;
    t[row].position = dthrow_ch::words(p);
    // Both must hold, so a carrier that is near but still moving isn't stopped short. The distance
    // was measured before this tick's step, so arrival is noticed on the tick after it happens.
    return d < 0.1f && speed < 0.01f;
}

void dcarr_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Saved as the centre of the sway before the carrier is raised below. The update reads its x
    // and y every tick.
    pvar_write_vec4(t, row, dcp::kHome, t[row].position);
    t[row].flags = static_cast<uint16_t>(t[row].flags | 0x1000u | 0x4000u);
    dthrow_ch::set_pvar_f32(t, row, dcp::kReach, 15.0f);
    dthrow_ch::set_pvar_f32(t, row, dcp::kHealth, 4.0f);
    pvar_write_u16(t, row, 36, 4);
    pvar_write_u8(t, row, 40, 3);
    pvar_write_u8(t, row, 88, 50);
    pvar_write_u8(t, row, 90, 0);
    t[row].spawn_mark = 255;
    t[row].position.z = dthrow_ch::w(dthrow_ch::f(t[row].position.z) + 1.0f);
    dcarr_play(ctx, row, 0, 10);
    t[row].scene_state = 0;
    // Both sides start loaded. The call returns row + 1, or 0 when no slot was free, which
    // dthrow_linked takes as an empty joint.
    pvar_write_u32(t, row, dcp::kMissile0, dadurude_thrower_spawn_missile(ctx, row, 0));
    pvar_write_u32(t, row, dcp::kMissile1, dadurude_thrower_spawn_missile(ctx, row, 1));
    // A rally index of -1 means there is nowhere to go, so the carrier hovers at once. Otherwise
    // it waits in state 5 until a target turns up.
    t[row].state = dthrow_ch::pvar_i32(t, row, dcp::kRally) == -1 ? 2 : 5;
    // Random starting phases keep carriers that begin on the same tick from bobbing and swaying in
    // step.
    for (uint64_t at : {dcp::kBobPhase, dcp::kWobbleA, dcp::kWobbleB})
        pvar_write_f32(t, row, at, ps2_rand_angle(ctx.seed));
    // This is -1, no voice yet, so dcarr_hum starts the sound on the next update. A 0 would be
    // taken for a voice number.
    pvar_write_u32(t, row, dcp::kHum, 0xffffffffu);
}

// A carrier with a rally cuboid goes 5 (wait), 6 (fly) and then 2 (hover), and one without starts
// in 2. From there a target leads to the attack in 4, which returns to 2 by itself. State 7 is the
// flinch and state 8 the end.
void dcarr_states(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case 2:
            dcarr_turn(ctx, row, kDcarrHoverTurn);
            if (pvar_read_u32(t, row, dcp::kTargetCode) != kDcarrNoTarget) {
                // Every new attack starts again at the short reach, undoing what dcarr_fire added
                // during the last one.
                dthrow_ch::set_pvar_f32(t, row, dcp::kReach, 15.0f);
                t[row].scene_state = 1;
                dcarr_play(ctx, row, 1, 0);
                t[row].state = 4;
            }
            break;
        case 4:
            dcarr_turn(ctx, row, kDcarrAttackTurn);
            dcarr_attack(ctx, row);
            break;
        case 5:
            if (pvar_read_u32(t, row, dcp::kTargetCode) != kDcarrNoTarget) {
                t[row].scene_state = 0;
                t[row].state = 6;
            }
            break;
        case 6:
            // The flight isn't broken off when the target is lost. The carrier looks for one again
            // after it has arrived and is hovering.
            if (dcarr_fly(ctx, row)) {
                dcarr_play(ctx, row, 0, 10);
                t[row].scene_state = 0;
                t[row].state = 2;
            }
            break;
        case 7:
            if (dthrow_wrapped(t, row)) {
                // Picks up the sequence of the step that the hit interrupted. If no attack was
                // running, scene_state is 0, and dcarr_attack moves on from there to step 1.
                dcarr_play(ctx, row, t[row].scene_state, 10);
                t[row].state = 4;
            }
            break;
        case 8: {
            // Copied first, then the blast, the held missiles and the carrier itself, in that
            // order: the slots are read from the carrier's block, so it must be despawned last.
            const Ps2Vec at_point = t[row].position;
            explode_at(ctx, kDadurudeCarrierBlast, row, at_point, 0);
            for (uint64_t slot : {dcp::kMissile1, dcp::kMissile0})
                if (const std::optional<uint64_t> m = dthrow_linked(t, row, slot)) despawn_moby(ctx, *m);
            despawn_moby(ctx, row);
            break;
        }
        default: break;
    }
}

}  // namespace

// Makes a missile waiting at one of the carrier's joints and returns row + 1, or 0 when the table
// has no room, ready to be stored in a slot. It hangs in state 1 until dcarr_launch sets state 0.
uint32_t dadurude_thrower_spawn_missile(ServicesContext& ctx, uint64_t carrier, uint32_t joint) {
    const SlotSpawn s = spawn_moby(ctx, kDadurudeCarrierMissileClass);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    pvar_extend(t, s.slot, dcm::kBlock);
    const Ps2Vec at_point = dthrow_ch::words(dcarr_joint(ctx, carrier, joint));
    {
        MobyRecord& m = t[s.slot];
        const MobyRecord& from = t[carrier];
        m.spawn_mark = 127;
        m.activation_distance = 255;
        m.always_active = 1;
        m.state = 1;
        m.position = at_point;
        m.rotation = from.rotation;
        m.matrix = from.matrix;
        // Kept out of the grid while it hangs at the joint. The refresh below must follow this
        // line and the position for the change to take effect.
        m.kept_in_grid = 0;
    }
    pvar_write_u32(t, s.slot, dcm::kCarrier, wrapping_cast<uint32_t>(carrier + 1));
    // Remembered for dcarr_launch, which looks up this joint again for the starting point.
    pvar_write_u16(t, s.slot, dcm::kJoint, static_cast<uint16_t>(joint));
    pvar_write_u16(t, s.slot, dcm::kCollision, 1);
    pvar_write_vec4(t, s.slot, dcm::kLaunch, at_point);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return wrapping_cast<uint32_t>(s.slot + 1);
}

// One tick of the carrier. The first one only sets it up. Later ones do sound and movement, then
// hits, then the target search, and the states last because they act on what those two wrote.
void dadurude_thrower_carrier_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dcp::kBlock);
    if (t[row].state == 0) {
        dcarr_start(ctx, row);
        return;
    }
    dcarr_hum(ctx, row);
    moby_bob_z(ctx, row, 0.5f, 0.023271058f, dcp::kBobPhase, dcp::kBobOffset);
    moby_wobble_tilt(ctx, row, 0.10471976f, 0.005235988f, 0.0061086528f, dcp::kWobbleA, dcp::kWobbleB);
    const DthrowVec home = dthrow_ch::pvar_vec(t, row, dcp::kHome);
    // Set from the home point and not added to the old position, so the sway stays within 1 unit
    // of home on each axis and can't drift. It also means that any lasting move in x or y must be
    // made to kHome, as dcarr_fly does.
    t[row].position.x = dthrow_ch::w(home[0] + host::sin_f32(dthrow_ch::pvar_f32(t, row, dcp::kWobbleA)));
    t[row].position.y = dthrow_ch::w(home[1] + host::sin_f32(dthrow_ch::pvar_f32(t, row, dcp::kWobbleB)));
    dcarr_exhaust(ctx, row);
    t[row].scale = dthrow_ch::w(0.75f * dthrow_ch::finite_or_limit(ctx.classes.template_scale(t[row].class_id)));
    dcarr_hits(ctx, row);
    dcarr_find_target(ctx, row);
    dcarr_states(ctx, row);
}

}  // namespace qz::game
