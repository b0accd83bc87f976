// The level-18 boss's orb (see orb.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/orb.hpp"

#include <array>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vop = vuduza_orb_pvar;
namespace vos = vuduza_orb_state;
using host_words::f;
using host_words::h;

// The level whose unit records vuduza_orb_request searches when it turns an address into a record
// number.
constexpr uint32_t kVuduzaOrbLevel = 18;
constexpr float kVuduzaOrbPulseStep = 0.11635529f;      // 2 pi / 54
constexpr float kVuduzaOrbPulseStepFast = 0.23271058f;  // 2 pi / 27
// A tenth of a degree in radians. It is passed as both rates of the heading seek, and sixty steps
// of it make up the 6 degree top.
constexpr float kVuduzaOrbTurnRate = 0.0017453295f;
constexpr float kVuduzaOrbTurnTop = 0.10471976f;  // 6 degrees a tick
// 1/600 of a unit, against a top speed of 1/12 of a unit a tick, so fifty steps of it make up the
// top.
constexpr float kVuduzaOrbWalkRate = 0.0016666669f;
constexpr float kVuduzaOrbWalkTop = 0.083333336f;
constexpr float kVuduzaOrbFifteenth = 0.06666667f;
// The keep mask drops bits 0, 6 and 12 of the flags, and the second value sets bits 0 and 6 again.
// Flags of 0x1100 become 0x0141.
constexpr uint16_t kVuduzaOrbHiddenKeep = 0xefbe, kVuduzaOrbHidden = 0x41;
constexpr uint32_t kVuduzaOrbLiveHits = 0x330000u;
constexpr uint32_t kVuduzaOrbCinematicState = 114;
constexpr uint32_t kVuduzaOrbGrindKind = 15;
constexpr ExplosionRecord kVuduzaOrbBlast{0.0f, 0.0f, 1.0f, 0.5f, 9.0f, 0.5f, 0.0f, 5, 2, 4, 0, 4, 0};

// Block fields are stored as console words. h gives the host float to compute with, and f turns a
// result back before it is stored.
float vuduza_orb_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void vuduza_orb_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// Planar distance. Height is left out, so an orb above or below its target still picks its state
// by the ground distance alone.
float vuduza_orb_flat(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// An int() of a float truncated to its low byte: NaN 0, past the range 255.
uint32_t vuduza_orb_byte(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }

// Queues one deferred draw for this row, with the record number in the high 16 bits and the kind
// in the low ones. When the level has no record at the address, nothing is queued and the caller
// is not told.
void vuduza_orb_request(ServicesContext& ctx, uint32_t address, uint8_t kind, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(kVuduzaOrbLevel, address);
    if (!record) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | kind, row));
}

// Shared by the burst and the cut-scene freeze. Dormant has no case in the state step and lies
// outside the active range, so a hidden orb stays put until something else writes its state.
void vuduza_orb_hide(MobyRecord& m) {
    m.state = vos::kDormant;
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>((m.flags & kVuduzaOrbHiddenKeep) | kVuduzaOrbHidden);
}

// ---- The active step -------------------------------------------------------------------

void vuduza_orb_glow_request(ServicesContext& ctx, uint64_t row) {
    const uint32_t now = wrapping_cast<uint32_t>(ctx.frame);
    // The word is shared by all orbs and holds the last tick that asked. The first active orb of a
    // tick stores the frame and queues the glow. Later ones see the same number and leave, so the
    // group is not drawn once per orb. A missing word reads as 0.
    std::map<uint32_t, uint32_t>& globals = ctx.game.console_globals;
    const auto it = globals.find(kVuduzaOrbGlowTickGlobal);
    const uint32_t stored = it == globals.end() ? 0u : it->second;
    if (stored == now) return;
    globals[kVuduzaOrbGlowTickGlobal] = now;
    vuduza_orb_request(ctx, kVuduzaOrbGlowAddress, deferred_kind::kBillboards, row);
}

// Advances the phase and turns it into the colour that the glow hook later reads. Red stays at 128
// while green swings from 0 to 80: a phase of 0 gives o = 0.5 and green 40, a quarter cycle gives
// 80. Strike and knock-back use the double step, a cycle of 27 ticks instead of 54.
void vuduza_orb_pulse(MobyArray& t, uint64_t row) {
    const uint8_t s = t[row].state;
    const float step = s == vos::kStrike || s == vos::kKnockBack ? kVuduzaOrbPulseStepFast : kVuduzaOrbPulseStep;
    const float angle = wrap_angle(vuduza_orb_f32(t, row, vop::kPulse) + step);
    vuduza_orb_set_f32(t, row, vop::kPulse, angle);
    const float o = host::sin_f32(angle) * 0.5f + 0.5f;
    t[row].colour = {128, static_cast<uint8_t>(vuduza_orb_byte(80.0f * o)), 0, 128};
}

// Sets up the jump that throws an orb whose health has just run out. The numbered offsets from 128
// to 196 lie inside the record at kMotion, which creature_jump_step then runs each tick. The orb
// is not saved by this: the state step bursts it when the jump ends.
void vuduza_orb_knock_back(ServicesContext& ctx, uint64_t row, const HitReaction& r) {
    MobyArray& t = ctx.table;
    pvar_write_u8(t, row, 173, 0);
    vuduza_orb_set_f32(t, row, 152, 0.5f);
    vuduza_orb_set_f32(t, row, 140, 0.05f);
    vuduza_orb_set_f32(t, row, 128, 0.002777778f);
    vuduza_orb_set_f32(t, row, 132, 0.005555556f);
    vuduza_orb_set_f32(t, row, 188, 0.033333335f);
    vuduza_orb_set_f32(t, row, 136, 0.25f);
    pvar_write_u32(t, row, 148, 41);
    pvar_write_u32(t, row, 144, 512);
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~0x1000u);
    const CreatureKnock k = creature_knock_of(r);
    const float heading = creature_angle_of(k.x, k.y);
    // A marked knock scales the two default speeds before the jump is started. With x = 3 and y =
    // 4 the flat length is 5, so 0.25 becomes 1.25; with z = 2 the 0.05 becomes 0.1. An unmarked
    // knock keeps the defaults and gives only the heading.
    if (k.marked) {
        vuduza_orb_set_f32(t, row, 136, vuduza_orb_f32(t, row, 136) * host::sqrt_f32(k.x * k.x + k.y * k.y));
        vuduza_orb_set_f32(t, row, 140, vuduza_orb_f32(t, row, 140) * k.z);
    }
    creature_jump_start(ctx, row, vop::kMotion, heading, 3, 1, 0);
    vuduza_orb_set_f32(t, row, 192, 7.5f);
    vuduza_orb_set_f32(t, row, 196, 15.0f);
    t[row].state = vos::kKnockBack;
    t[row].kept_in_grid = 0;
    pvar_write_u8(t, row, vop::kFlashColour, 120);
    creature_flash_start(ctx, row, vop::kFlash);
}

void vuduza_orb_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = creature_hit_record(ctx, row, kVuduzaOrbLiveHits);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, vop::kHit, 0, 4);
    const float damage = h(r.damage);
    // A response of 1, an orb already set to burst, or zero damage leaves the health as it is. The
    // fall-out check runs earlier in the tick, so an orb it has condemned takes no further damage
    // here.
    if (r.response != 1 && t[row].state != vos::kBurst && damage != 0.0f) {
        const float health = vuduza_orb_f32(t, row, vop::kHealth) - damage;
        vuduza_orb_set_f32(t, row, vop::kHealth, health);
        if (health <= 0.0f) {
            // Setup gives a health of 1, so damage of 1 empties it while 0.5 only leaves 0.5. The
            // draw is made only on an emptying hit, and moving it outside this test would shift
            // every later random number. Health is not refilled, so another damaging hit during
            // the knock-back draws again.
            if (rand_bit16(rand_next(ctx.seed))) t[row].state = vos::kBurst;
            else vuduza_orb_knock_back(ctx, row, r);
        }
    }
    // 255 means no hit. The slot is cleared whatever the outcome, so that the same record is not
    // applied again on the next tick.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, vop::kFlash);
}

// Where the hero stands for an orb without a target: the end of the grind
// path he rides, else his position.
Ps2Vec vuduza_orb_hero_point(const ServicesContext& ctx) {
    const HeroRecord& hero = ctx.hero;
    // Each link to the path is checked before it is followed. A missing level record, an index
    // past the end or a path without points falls through to the hero's own position.
    if (hero.state_kind == kVuduzaOrbGrindKind && hero.grind_path && ctx.game.shared_level_record &&
        ctx.game.shared_level_record->shapes) {
        const auto& paths = ctx.game.shared_level_record->shapes->grind_paths;
        if (*hero.grind_path < paths.size() && !paths[*hero.grind_path].points.empty())
            return paths[*hero.grind_path].points.back();
    }
    return hero.position;
}

// Refreshes the target fields that idle, chase and strike read, so it must run before the state
// step. A region of 0 or more is handed to the search as a limit; a negative one searches without
// it.
void vuduza_orb_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t region = wrapping_cast<int32_t>(pvar_read_u32(t, row, vop::kRegion));
    TargetPick pick;
    creature_find_target(pick, ctx, row, 512.0f, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, vop::kTarget, pick.position);
    pvar_write_vec4(t, row, vop::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, vop::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, vop::kTarget + 48, pick.aim_point_alt);
    // Stored as row + 1 so that 0 can mean none.
    pvar_write_u32(t, row, vop::kTargetRef, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, row, vop::kTargetKind, pick.mode);
    // The states steer by kTarget even when nothing was found, so the point must be replaced here
    // with the hero's.
    if (pick.mode == target_mode::kNone) pvar_write_vec4(t, row, vop::kTarget, vuduza_orb_hero_point(ctx));
    // The reference falls back to the hero's row while kTargetKind stays none. Code that asks
    // whether there is a real target must therefore test the kind and not the reference.
    if (pvar_read_u32(t, row, vop::kTargetRef) == 0)
        pvar_write_u32(t, row, vop::kTargetRef, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// The active step: the glow request, the pulse, the fall-out check, the
// template scale, the freeze of a cut-scene, the hit and the target.
void vuduza_orb_active(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // An orb under the rig hold still pulses and takes hits, but it asks for no glow, ignores the
    // height limit and is not frozen by a cut-scene.
    const bool rig = t[row].state == vos::kRig;
    if (!rig) vuduza_orb_glow_request(ctx, row);
    vuduza_orb_pulse(t, row);
    // Below a height of 100 the orb counts as fallen out. Only the state changes here; the state
    // step of the same tick sets off the blast.
    if (!rig && h(t[row].position.z) < 100.0f) t[row].state = vos::kBurst;
    t[row].scale = f(ctx.classes.template_scale(kVuduzaOrbClass));
    // The freeze puts the orb away without a blast, even if the line above has just marked it to
    // burst. Returning early also skips the hit and the target search, and the state step then
    // finds a dormant orb and does nothing.
    if (!rig && (ctx.hero.state == kVuduzaOrbCinematicState || ctx.game.flow_mode == 2)) {
        t[row].state = vos::kDormant;
        play_anim_if_new_scaled(ctx, row, 0, 10);
        vuduza_orb_hide(t[row]);
        return;
    }
    vuduza_orb_hits(ctx, row);
    vuduza_orb_target(ctx, row);
}

// ---- The states -----------------------------------------------------------------------------

void vuduza_orb_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.state = vos::kDormant;
    const uint32_t r = rand_next(ctx.seed);
    // Clears bits 8 and 15, sets bit 8, then fills bit 15 from bit 16 of the draw: 0x10000 shifted
    // right by one is 0x8000.
    m.flags = static_cast<uint16_t>((m.flags & 0x7effu) + 0x100u + ((r >> 1) & 0x8000u));
    m.reserved_byte = 0;
    pvar_write_u32(t, row, vop::kRigWord, 0x1625f0);
    pvar_write_u8(t, row, 88, 8);
    vuduza_orb_set_f32(t, row, vop::kHealth, 1.0f);
    pvar_write_u8(t, row, 92, 1);
    vuduza_orb_set_f32(t, row, 48, 0.5f);
    pvar_write_u16(t, row, 36, 1);
    // The second draw of the setup gives each orb its own starting phase, so that a group does not
    // pulse in step. It must stay after the flag draw to keep the random sequence.
    pvar_write_f32(t, row, vop::kPulse, ps2_rand_angle(ctx.seed));
    m.activation_distance = 255;
    m.always_active = 0;
    m.spawn_mark = 255;
    m.flags = static_cast<uint16_t>((m.flags & 0xeffeu) + 1u);
    m.kept_in_grid = 0;
}

// One tick of free fall. The downward speed grows by 1/360 before the velocity is added, and the
// result is then tested against the ground.
void vuduza_orb_drop_in(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    Ps2Vec v = pvar_read_vec4(t, row, vop::kDropVelocity);
    v.z = f(h(v.z) - 0.002777778f);
    pvar_write_vec4(t, row, vop::kDropVelocity, v);
    Ps2Vec& p = t[row].position;
    p = {f(h(p.x) + h(v.x)), f(h(p.y) + h(v.y)), f(h(p.z) + h(v.z)), f(h(p.w) + h(v.w))};
    const Ps2Vec at = p;
    // The probe starts 1.5 above the orb, so a floor it sank through by less than that on this
    // tick is still found. It ends just above height 0, and no hit counts as a ground of 0.
    const CollisionResult ground =
        collision_segment_query(ctx, {at.x, at.y, f(h(at.z) + 1.5f), at.w}, {at.x, at.y, f(0.01f), at.w}, 2, 0, 0);
    const float g = ground.kind == kHitNone ? 0.0f : h(ground.point.z);
    // Landing means that the ground is now above the orb. At height 120.0 over a floor of 120.3 it
    // is lifted to 120.3 and goes idle.
    if (g > h(at.z)) {
        t[row].position.z = f(g);
        t[row].state = vos::kIdle;
        play_anim_if_new_scaled(ctx, row, 0, 10);
    } else if (h(at.z) < 10.0f) {
        t[row].state = vos::kBurst;
    }
}

void vuduza_orb_idle(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const bool none = pvar_read_u32(t, row, vop::kTargetKind) == target_mode::kNone;
    // Without a target the orb rests until the hero's point is 10 away, whereas a chase without a
    // target ends within 5. The gap stops it from flipping between the two: at 7 a resting orb
    // stays and a walking one walks on.
    if (none && vuduza_orb_flat(t[row].position, pvar_read_vec4(t, row, vop::kTarget)) < 10.0f) return;
    t[row].state = vos::kChase;
    play_anim_if_new_scaled(ctx, row, 1, 10);
}

void vuduza_orb_chase(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Walks first and then decides by the distance from before that step. Without a target it
    // settles within 5; with one it goes on until it is within 1.5 and strikes.
    const float d = vuduza_orb_walk_to(ctx, row, pvar_read_vec4(t, row, vop::kTarget));
    if (d < 5.0f && pvar_read_u32(t, row, vop::kTargetKind) == target_mode::kNone) {
        t[row].state = vos::kIdle;
        play_anim_if_new_scaled(ctx, row, 0, 10);
    } else if (d < 1.5f) {
        t[row].state = vos::kStrike;
        play_anim_if_new_scaled(ctx, row, 2, 5);
    }
}

// Turns toward the target but does not walk. The state is left only after the animation raises its
// flag, and only for a target that is gone or more than 2.5 away. That is wider than the 1.5 that
// starts a strike, so a target shifting slightly is struck again.
void vuduza_orb_strike(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec target = pvar_read_vec4(t, row, vop::kTarget);
    const Ps2Vec& p = t[row].position;
    const float goal = creature_angle_to(h(p.x), h(p.y), h(target.x), h(target.y));
    moby_seek_angle(ctx, row, goal, kVuduzaOrbTurnRate, kVuduzaOrbTurnRate, kVuduzaOrbTurnTop, vop::kTurnSpeed);
    // The hit is tried once in the swing, at frame 14, around joint 1 and not around the orb's
    // position.
    if (anim_frame_reached(ctx, row, 14.0f)) {
        const HostVec4 j = moby_joint_world(ctx, row, 1);
        collision_query_objects_ctx(ctx, f(0.5f), f(1.0f), 1.0f, row, {f(j[0]), f(j[1]), f(j[2]), f(j[3])}, 1, 0, 1,
                                    0);
    }
    if (moby_anim_flag1(t, row) == 0) return;
    if (pvar_read_u32(t, row, vop::kTargetKind) == target_mode::kNone) {
        t[row].state = vos::kIdle;
        play_anim_if_new_scaled(ctx, row, 0, 10);
    } else if (vuduza_orb_flat(t[row].position, target) > 2.5f) {
        t[row].state = vos::kChase;
        play_anim_if_new_scaled(ctx, row, 1, 10);
    }
}

void vuduza_orb_state_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    switch (t[row].state) {
        case vos::kSetup: vuduza_orb_setup(ctx, row); break;
        case vos::kDropIn: vuduza_orb_drop_in(ctx, row); break;
        case vos::kIdle: vuduza_orb_idle(ctx, row); break;
        case vos::kChase: vuduza_orb_chase(ctx, row); break;
        case vos::kStrike: vuduza_orb_strike(ctx, row); break;
        case vos::kKnockBack:
            // Either bit of 0x140 in the jump's result ends the knock-back, and the burst follows
            // within the same call.
            if ((creature_jump_step(ctx, row, vop::kMotion) & 0x140u) != 0) vuduza_orb_burst(ctx, row);
            break;
        case vos::kBurst: vuduza_orb_burst(ctx, row); break;
        case vos::kRig:
            if (creature_rig_update(ctx, row, vop::kMotion) != 0) {
                t[row].state = vos::kIdle;
                pvar_write_u16(t, row, vop::kRigCleared, 0);
            }
            break;
        default: break;
    }
}

// ---- The end step ---------------------------------------------------------------------------

void vuduza_orb_stretch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The stretch shrinks toward 0 by a fifteenth a tick, so a stretch of 1 lasts about fifteen
    // ticks. At 0 the function leaves at once and queues no quad.
    float s = vuduza_orb_f32(t, row, vop::kStretch);
    if (s == 0.0f) return;
    // Within a fifteenth of 0 it ends; a stretch that is not a number ends
    // too, so that the rows never turn NaN.
    if (!(s < 0.0f ? -s > kVuduzaOrbFifteenth : s > kVuduzaOrbFifteenth)) s = 0.0f;
    else s = s > 0.0f ? s - kVuduzaOrbFifteenth : s + kVuduzaOrbFifteenth;
    vuduza_orb_set_f32(t, row, vop::kStretch, s);
    MobyRecord& m = t[row];
    // The first two matrix rows shrink as the third grows: at s = 0.5 the orb is half as wide and
    // one and a half times as tall. This multiplies in place, so it relies on vuduza_orb_end
    // having rebuilt the matrix this tick; otherwise the factors would pile up.
    for (size_t k = 0; k < 12; ++k) {
        const float by = k >= 8 ? 1.0f + s : 1.0f - s;
        m.matrix[k] = f(h(m.matrix[k]) * by);
    }
    const float x = h(m.position.x), y = h(m.position.y);
    // The flat direction to the camera turned by a quarter circle, which gives the sideways edge
    // of an upright quad facing the viewer. With the camera straight above or below, the length is
    // 0 and the quad has no width.
    const float vx = h(ctx.view_position.y) - y, vy = -(h(ctx.view_position.x) - x);
    const float len = host::sqrt_f32(vx * vx + vy * vy);
    float ex = 0.0f, ey = 0.0f;
    if (len != 0.0f) {
        const float want = 1.3f - s;
        ex = vx / len * want;
        ey = vy / len * want;
    }
    // The quad starts 0.5 below the orb. At s = 0.5 it is 2.5 tall and 0.8 to each side, so it
    // grows narrower as it grows taller.
    const float z0 = h(m.position.z) - 0.5f, tall = 2.0f + s;
    // Bottom then top on one side, then bottom then top on the other. The beam hook pairs its
    // texture coordinates with this order, so the two must change together.
    const Ps2Vec corners[4] = {{f(x + ex), f(y + ey), f(z0), f(1.0f)},
                               {f(x + ex), f(y + ey), f(z0 + tall), f(1.0f)},
                               {f(x - ex), f(y - ey), f(z0), f(1.0f)},
                               {f(x - ex), f(y - ey), f(z0 + tall), f(1.0f)}};
    for (uint64_t c = 0; c < 4; ++c) pvar_write_vec4(t, row, vop::kQuad + 16 * c, corners[c]);
    vuduza_orb_request(ctx, kVuduzaOrbBeamAddress, deferred_kind::kBatches, row);
}

void vuduza_orb_end(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The update accepts a block of 508 bytes, but the quad and glow points lie beyond that.
    // Growing it here, in every state, must come before they are written; the hooks skip a block
    // that is still short.
    if (t[row].pvars.size() < vop::kBlock) t[row].pvars.resize(vop::kBlock, 0);
    MobyRecord& m = t[row];
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 4; ++i) m.matrix[4 * r + i] = rows[r][static_cast<int>(i)];
    // Runs after the rotation has been written to the matrix and before the joints are read.
    vuduza_orb_stretch(ctx, row);
    for (uint32_t j = 0; j < 3; ++j) {
        const HostVec4 p = moby_joint_world(ctx, row, 2 + j);
        pvar_write_vec4(t, row, vop::kGlowPoints + 16 * j, {f(p[0]), f(p[1]), f(p[2]), f(p[3])});
    }
}

}  // namespace

float vuduza_orb_walk_to(ServicesContext& ctx, uint64_t row, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = t[row].position;
    // The orb's own offset is added to the bearing, so orbs sharing a target can come at it along
    // different lines.
    const float a = wrap_angle(creature_angle_to(h(p.x), h(p.y), h(point.x), h(point.y)) +
                               vuduza_orb_f32(t, row, vop::kHeadingOffset));
    moby_seek_angle(ctx, row, a, kVuduzaOrbTurnRate, kVuduzaOrbTurnRate, kVuduzaOrbTurnTop, vop::kTurnSpeed);
    const float d = vuduza_orb_flat(p, point);
    // Only the speed is kept from this seek; value starts at 0 on each call and is dropped.
    // Treating the distance as the goal lets the speed ease off near the point.
    float value = 0.0f, speed = vuduza_orb_f32(t, row, vop::kWalkSpeed);
    seek_with_braking(d, kVuduzaOrbWalkRate, kVuduzaOrbWalkRate, kVuduzaOrbWalkTop, value, speed);
    vuduza_orb_set_f32(t, row, vop::kWalkSpeed, speed);
    // The step follows the way the orb now faces and not the direct line, so an orb still turning
    // walks a curve.
    const float heading = h(t[row].rotation.z);
    HostPoint4 step{host::cos_f32(heading) * speed, host::sin_f32(heading) * speed, -0.033333335f, 0.0f};
    moby_move_collide(ctx, row, 0.5f, 0.5f, 0.0f, step, 0);
    const int32_t region = wrapping_cast<int32_t>(pvar_read_u32(t, row, vop::kRegion));
    // Checked after the move, since the collision step may have carried the orb across the edge.
    // Only a reported push replaces the position.
    if (region >= 0) {
        const Ps2Vec& q = t[row].position;
        const RegionPush push =
            region_nearest_edge_point(ctx, 0.5f, static_cast<uint64_t>(region), {h(q.x), h(q.y), h(q.z), h(q.w)});
        if (push.pushed)
            t[row].position = {f(push.point[0]), f(push.point[1]), f(push.point[2]), f(push.point[3])};
    }
    return d;
}

void vuduza_orb_burst(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec p = ctx.table[row].position;
    explode_at(ctx, kVuduzaOrbBlast, row, {p.x, p.y, f(h(p.z) + 0.5f), p.w}, 0);
    ctx.table[row].state = vos::kDormant;
    play_anim_if_new_scaled(ctx, row, 0, 10);
    vuduza_orb_hide(ctx.table[row]);
}

void vuduza_orb_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].class_id != kVuduzaOrbClass || t[row].pvars.size() < vop::kMinBlock) return;
    const uint8_t s = t[row].state;
    // Setup and dormant lie outside this range. The active step may change the state, and the
    // state step then acts on the new one in the same tick, which is how a deadly hit bursts at
    // once. The end step comes last because it records the final pose for the draw hooks.
    if (s >= vos::kDropIn && s <= vos::kRig) vuduza_orb_active(ctx, row);
    vuduza_orb_state_step(ctx, row);
    vuduza_orb_end(ctx, row);
}

std::vector<FxBillboard> vuduza_orb_glow_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    std::vector<FxBillboard> out;
    if (row >= table.size()) return out;
    const uint8_t group = table[row].group;
    const auto& groups = game.groups.groups;
    if (group >= groups.size() || !groups[group]) return out;
    for (const uint16_t word : *groups[group]) {
        // The low 15 bits of a group word are the row; the top bit is not part of it and must be
        // masked off.
        const uint64_t member = word & 0x7fffu;
        if (member >= table.size()) continue;
        const MobyRecord& m = table[member];
        if (m.class_id != kVuduzaOrbClass || m.state < vos::kDropIn || m.state > vos::kKnockBack ||
            m.pvars.size() < vuduza_orb_pvar::kBlock)
            continue;
        // Red, green and blue go into the low three bytes under a fixed top byte of 0x20. A colour
        // of 128, 40, 0 gives 0x20002880.
        const uint32_t colour = (uint32_t{m.colour[0]} | uint32_t{m.colour[1]} << 8 | uint32_t{m.colour[2]} << 16) |
                                0x20000000u;
        for (uint64_t j = 0; j < 3; ++j) {
            const Ps2Vec p = pvar_read_vec4(table, member, vuduza_orb_pvar::kGlowPoints + 16 * j);
            out.push_back({0.175f, 0.08f, {h(p.x), h(p.y), h(p.z)}, colour});
        }
    }
    return out;
}

std::optional<FxPrimBatch> vuduza_orb_beam_hook(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    if (m.class_id != kVuduzaOrbClass || m.pvars.size() < vuduza_orb_pvar::kBlock) return std::nullopt;
    const float s = vuduza_orb_f32(table, row, vuduza_orb_pvar::kStretch);
    // Green and alpha fade with the stretch while red stays full. At s = 0.5 they are 127 and 64,
    // giving 0x40007fff; on the tick that the stretch reaches 0 both are 0.
    const uint32_t colour = 255u | vuduza_orb_byte(255.0f * s) << 8 | vuduza_orb_byte(128.0f * s) << 24;
    FxPrim q;
    q.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (size_t c = 0; c < 4; ++c) {
        const Ps2Vec p = pvar_read_vec4(table, row, vuduza_orb_pvar::kQuad + 16 * c);
        q.corners[c] = {h(p.x), h(p.y), h(p.z)};
        q.colours[c] = colour;
    }
    return FxPrimBatch{{q}, 6, 1, 0};
}

}  // namespace qz::game
