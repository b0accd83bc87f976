/*
 * Drives a close-range creature as a per-tick state machine: it rests at home, chases a target
 * within reach, strikes it, walks back when the target is lost, and is thrown and destroyed by a
 * hit. After the start state, every update first takes pending damage, then refreshes the target
 * record and applies the leash, and only then runs the state, so a hit already decides what runs
 * in the same tick. Chasing and returning share one walking routine and differ only in the point
 * they walk to. Home, target, walking and turning speeds and the throw's settings are kept in the
 * pvars, which must be large enough before anything runs.
 */
#include "qz-game/src/moby_update/classes/units/vazida/chaser.hpp"

#include <bit>
#include <cmath>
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
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vch_p = vazida_chaser_pvar;
namespace vch_s = vazida_chaser_state;
namespace vch_h = creature_host;

constexpr float kChaserPi = 3.1415927f;
constexpr float kChaserTwoPi = 6.2831855f;
constexpr float kChaserRange = 16.0f;
constexpr float kChaserLeashHeight = 3.0f;
constexpr float kChaserShadowRange = 29.0f;
// Leaving a strike takes more distance than starting one, which stops the state from flipping at
// the edge. At 1.4 units a chasing creature keeps walking while a striking one keeps striking.
constexpr float kChaserStrikeReach = 1.25f;
constexpr float kChaserStrikeLeave = 1.5f;
constexpr float kChaserHomeReach = 1.0f;
constexpr float kChaserTurnAccel = 0.003490659f;
constexpr float kChaserTurnTop = 0.20943953f;
// The push's fourth lane when its length is the push's size (5627.925).
constexpr uint32_t kChaserPushMarker = 0x45afdf66u;
// The damage-kind bits that hurt it.
constexpr uint32_t kChaserLiveHits = 0x330000u;
constexpr uint32_t kChaserBaseReachBits = 0x5E050000u;
constexpr int32_t kChaserBlend = 20;

float vch_f(const MobyArray& t, uint64_t m, uint64_t at) { return vch_h::pvar_f32(t, m, at); }
void vch_set(MobyArray& t, uint64_t m, uint64_t at, float v) { vch_h::set_pvar_f32(t, m, at, v); }
int32_t vch_i(const MobyArray& t, uint64_t m, uint64_t at) { return vch_h::pvar_i32(t, m, at); }

bool vch_region_valid(const ServicesContext& ctx, int32_t region) { return region_index_valid(ctx.game, region); }

float vch_bearing(const MobyRecord& m, const Ps2Vec& p) {
    return creature_angle_to(vch_h::f(m.position.x), vch_h::f(m.position.y), vch_h::f(p.x), vch_h::f(p.y));
}

float vch_gap3(const MobyRecord& m, const Ps2Vec& p) {
    const float dx = vch_h::f(p.x) - vch_h::f(m.position.x);
    const float dy = vch_h::f(p.y) - vch_h::f(m.position.y);
    const float dz = vch_h::f(p.z) - vch_h::f(m.position.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// One turn at the most: from pi up (and NaN) 2 pi less, below -pi 2 pi more.
float vch_wrap(float a) {
    if (a >= kChaserPi || std::isnan(a)) return a - kChaserTwoPi;
    if (a < -kChaserPi) return a + kChaserTwoPi;
    return a;
}

// Walking and striking share the stored turn speed, so a turn carries on smoothly when the state
// changes between them.
void vch_turn_to(ServicesContext& ctx, uint64_t m, float bearing) {
    moby_seek_angle(ctx, m, bearing, kChaserTurnAccel, kChaserTurnAccel, kChaserTurnTop, vch_p::kTurnSpeed);
}

// Leaves a sequence that is already current alone, so a repeated call does not restart it.
void vch_play(ServicesContext& ctx, uint64_t m, uint8_t sequence) { anim_unless_current(ctx, m, sequence, kChaserBlend); }

// The hit: thrown along the push's ground-plane direction (with the push's
// own size and rise when it carries the marker).
void vch_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, m);
    if (entry) {
        const DamageRecord r = at(ctx.game.damage_table.records, *entry);
        // A hit counts only if it shares a bit with the mask and its source kind is not 2. The
        // board missile's 0x00830000 shares 0x00030000 and has source kind 1, so it throws the
        // creature. The current state is not tested, so a hit during a throw starts a new one.
        if ((wrapping_cast<uint32_t>(r.hit_kind) & kChaserLiveHits) != 0 && r.source_kind != 2) {
            const float px = vch_h::f(r.direction.x), py = vch_h::f(r.direction.y), pz = vch_h::f(r.direction.z);
            // The settings below are written into the launch block before creature_jump_start is
            // given that block, so the writes must stay ahead of the call.
            const uint64_t b = vch_p::kLaunch;
            pvar_write_u8(t, m, b + 61, 0);
            vch_set(t, m, b + 40, 0.5f);
            vch_set(t, m, b + 28, 0.13333334f);
            vch_set(t, m, b + 16, 0.005555556f);
            vch_set(t, m, b + 20, 0.005555556f);
            vch_set(t, m, b + 76, 0.033333335f);
            vch_set(t, m, b + 24, 0.25f);
            pvar_write_u32(t, m, b + 36, 41);
            pvar_write_u32(t, m, b + 32, 512);
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            const float angle = creature_angle_of(px, py);
            // Compared as bits, so only the exact marker matches. A push of (0.6, 0, 1) then gives
            // 0.25 * 0.6 = 0.15 along the ground and leaves the rise at 0.1333; without the marker
            // both defaults stand.
            if (r.direction.w.bits == kChaserPushMarker) {
                vch_set(t, m, b + 24, 0.25f * host::sqrt_f32(px * px + py * py));
                vch_set(t, m, b + 28, 0.13333334f * pz);
            }
            creature_jump_start(ctx, m, b, angle, 5, 1, 0);
            vch_set(t, m, 368, 8.0f);
            vch_set(t, m, 372, 16.0f);
            t[m].state = vch_s::kThrown;
            t[m].kept_in_grid = 0;
            pvar_write_u8(t, m, vch_p::kFlashColour, 120);
            creature_flash_start(ctx, m, vch_p::kFlash);
        }
    }
    // Reset on every path, so a hit that does not count is dropped too instead of being looked at
    // again on the next tick.
    t[m].damage_slot = 255;
}

// The target out of reach when it is more than 16 units from home in the
// ground plane or more than 3 above or below the chaser itself.
void vch_leash(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, vch_p::kTargetStatus) == kNoTarget) return;
    const Ps2Vec target = pvar_read_vec4(t, m, vch_p::kTarget);
    const Ps2Vec home = pvar_read_vec4(t, m, vch_p::kHome);
    const float dx = vch_h::f(target.x) - vch_h::f(home.x), dy = vch_h::f(target.y) - vch_h::f(home.y);
    const float rise = std::fabs(vch_h::f(t[m].position.z) - vch_h::f(target.z));
    // A target 12 units from home along both x and y is about 16.97 away and is given up, even if
    // it stands right beside the chaser. Only the status changes; the stored target position stays
    // readable.
    if (host::sqrt_f32(dx * dx + dy * dy) > kChaserRange || rise > kChaserLeashHeight)
        pvar_write_u32(t, m, vch_p::kTargetStatus, kNoTarget);
}

void vch_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // A chaser without a region is removed before any of its fields are set up.
    if (vch_i(t, m, vch_p::kRegion) == -1) {
        despawn_moby(ctx, m);
        return;
    }
    pvar_write_u16(t, m, vch_p::kBaseCount, 1);
    pvar_write_u8(t, m, vch_p::kBaseByte, 0);
    vch_set(t, m, vch_p::kBaseScale, 1.0f);
    pvar_write_u32(t, m, vch_p::kBaseReach, kChaserBaseReachBits);
    // The random number is drawn whether or not the flag gets set, so dropping this line would
    // also shift later draws from the shared seed.
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags |= moby_flag::kMirrorMiddleRow;
    // The leash and the way back both measure from this point, so it has to be stored before the
    // creature first moves.
    pvar_write_vec4(t, m, vch_p::kHome, t[m].position);
    t[m].state = vch_s::kHome;
    vch_play(ctx, m, 2);
    pvar_write_u8(t, m, vch_p::kBaseByteA, 8);
    pvar_write_u8(t, m, vch_p::kBaseByteB, 3);
}

void vch_strike(ServicesContext& ctx, uint64_t m, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    vch_turn_to(ctx, m, vch_bearing(t[m], target));
    // The hit is dealt around joint 0 when the animation reaches frame 14. Returning here means
    // the strike cannot also end on that tick.
    if (anim_frame_reached(ctx, m, 14.0f)) {
        const vch_h::Vec4 j = moby_joint_world(ctx, m, 0);
        collision_query_objects_ctx(ctx, vch_h::w(0.333f), vch_h::w(1.0f), 1.0f, m, vch_h::words(j), 1, 0, 1, 0);
        return;
    }
    // Distance alone does not end a strike; the animation flag must be set as well. Whether the
    // target is still reachable is not asked here: a lost target leads back to kChase, which then
    // turns to kReturn.
    if ((t[m].anim.advance_flags & 2u) != 0 && vch_gap3(t[m], target) > kChaserStrikeLeave) {
        t[m].state = vch_s::kChase;
        vazida_chaser_idle_anim(ctx, m);
    }
}

}  // namespace

float vazida_chaser_walk_to(ServicesContext& ctx, uint64_t slot, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    // The sum of two angles can leave the -pi..pi range, so it is wrapped: a bearing of 3.0 with
    // an offset of 0.5 gives 3.5, which becomes about -2.78.
    const float bearing = vch_wrap(vch_bearing(t[slot], point) + vch_f(t, slot, vch_p::kHeadingOffset));
    vch_turn_to(ctx, slot, bearing);
    const float d = vch_gap3(t[slot], point);
    // The seek treats the remaining distance as its goal, starting from zero, so the speed brakes
    // as the point gets near. Only the speed is kept; the seek's own movement is thrown away
    // because the real one goes through collision.
    float scratch = 0.0f;
    float speed = vch_f(t, slot, vch_p::kWalkSpeed);
    seek_with_braking(d, 0.0022222225f, 0.0033333339f, 0.06666667f, scratch, speed);
    vch_set(t, slot, vch_p::kWalkSpeed, speed);
    const MobyRecord& m = t[slot];
    const float ax = vch_h::f(m.matrix[0]), ay = vch_h::f(m.matrix[1]), az = vch_h::f(m.matrix[2]);
    const float length = host::sqrt_f32(ax * ax + ay * ay + az * az);
    // Dividing by the full axis length while using only its x and y shortens the step on a tilted
    // body: axis (0.6, 0, 0.8) moves 0.6 of the speed along the ground. A zero axis gives no
    // ground step instead of a division by zero.
    const float k = length == 0.0f ? 0.0f : speed / length;
    HostPoint4 step{length == 0.0f ? 0.0f : ax * k, length == 0.0f ? 0.0f : ay * k,
                    vch_f(t, slot, vch_p::kCarry) - 0.002777778f, 0.0f};
    const float before = vch_h::f(t[slot].position.z);
    moby_move_collide(ctx, slot, 0.5f, 0.5f, 0.0f, step, 16);
    // The region correction follows the collision move, so it has the last word on the position.
    // An invalid region just skips it.
    const int32_t region = vch_i(t, slot, vch_p::kRegion);
    if (vch_region_valid(ctx, region)) {
        const std::vector<PolylinePoint> points = region_points(ctx.game, region);
        if (const std::optional<PolylinePoint> p = polyline_push_circle_out(points, 0.333f, vch_h::vec(t[slot].position)))
            t[slot].position = vch_h::words(*p);
    }
    vch_set(t, slot, vch_p::kCarry, before - vch_h::f(t[slot].position.z));
    // This is the distance measured before the move, so callers judge reach by where the creature
    // stood at the start of the tick.
    return d;
}

void vazida_chaser_idle_anim(ServicesContext& ctx, uint64_t slot) { vch_play(ctx, slot, 0); }

void vazida_chaser_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vch_p::kBlock) return;
    // Skipped in kStart because home has not been stored yet, and the leash measures from it.
    if (t[slot].state != vch_s::kStart) {
        vch_take_hit(ctx, slot);
        creature_flash_tick(ctx, slot, vch_p::kFlash);
        const int32_t region = vch_i(t, slot, vch_p::kRegion);
        creature_target_record(ctx, slot, kChaserRange, vch_region_valid(ctx, region), region, vch_p::kTarget);
        // Must follow creature_target_record, since it can only withdraw a target that has already
        // been recorded for this tick.
        vch_leash(ctx, slot);
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.1f, slot, 1, slot, vch_p::kHead);
    if (t[slot].always_active != 0 && creature_distance_to_view(ctx, slot) < kChaserShadowRange) {
        moby_ground_band(ctx, slot);
        t[slot].shadow_byte = 23;
    }
    // Read after the leash, so a target it has just given up already counts as unreachable in the
    // states below.
    const Ps2Vec target = pvar_read_vec4(t, slot, vch_p::kTarget);
    const bool reachable = pvar_read_u32(t, slot, vch_p::kTargetStatus) != kNoTarget;
    switch (t[slot].state) {
        case vch_s::kStart: vch_start(ctx, slot); return;
        case vch_s::kHome:
            if (reachable) {
                t[slot].state = vch_s::kChase;
                vch_play(ctx, slot, 0);
            }
            return;
        case vch_s::kChase: {
            const float d = vazida_chaser_walk_to(ctx, slot, target);
            // Losing the target matters only outside strike reach; closer than 1.25 the chaser
            // strikes at the recorded position anyway. A NaN distance passes neither test and
            // leaves the state alone.
            if (d >= kChaserStrikeReach) {
                if (!reachable) t[slot].state = vch_s::kReturn;
            } else if (d < kChaserStrikeReach) {
                t[slot].state = vch_s::kStrike;
                vch_play(ctx, slot, 1);
            }
            return;
        }
        case vch_s::kStrike: vch_strike(ctx, slot, target); return;
        case vch_s::kReturn: {
            const float d = vazida_chaser_walk_to(ctx, slot, pvar_read_vec4(t, slot, vch_p::kHome));
            // Arriving home takes priority over a reachable target, which kHome then picks up on
            // the next tick.
            if (d < kChaserHomeReach) {
                t[slot].state = vch_s::kHome;
                vch_play(ctx, slot, 2);
            } else if (reachable) {
                // No animation call is needed, as sequence 0 is kept from the chase through the
                // return.
                t[slot].state = vch_s::kChase;
            }
            return;
        }
        case vch_s::kRig:
            if (creature_rig_update(ctx, slot, vch_p::kLaunch) != 0) {
                t[slot].state = vch_s::kHome;
                pvar_write_u16(t, slot, vch_p::kRigEnd, 0);
            }
            return;
        case vch_s::kThrown: {
            const uint32_t r = creature_jump_step(ctx, slot, vch_p::kLaunch);
            // While neither of these two result bits is set, the throw goes on.
            if ((r & 0x140u) == 0) return;
            // The effect and the destruction call both use the creature's slot, so the despawn has
            // to come last.
            spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, slot, t[slot].position, 6);
            moby_on_destroyed(ctx, slot, 0, -1);
            despawn_moby(ctx, slot);
            return;
        }
        default: return;
    }
}

}  // namespace qz::game
