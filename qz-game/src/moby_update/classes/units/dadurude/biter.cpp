// The dadurude biter's tick: its carrier, its hits, the alert, the target
// inside its territory, its head and shadow, the states and the trail of a
// knocked biter.
#include "qz-game/src/moby_update/classes/units/dadurude/biter.hpp"

#include <bit>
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
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dtp = dadurude_biter_pvar;
namespace dts = dadurude_biter_state;
namespace dth = creature_host;
using DtVec = dth::Vec4;

// Gravity is 1/180 per tick squared and the leap speed 1/15 per tick. The leap solver and
// dt_ballistic must use the same gravity, or leaps miss their landing height.
constexpr float kDtGravity = 0.0055555557f;
constexpr float kDtLeapSpeed = 0.06666667f;
constexpr float kDtSixtieth = 0.016666668f;
const float kDtTopSpeed = std::bit_cast<float>(0x3DCCCCCEu);  // one step above 0.1

DtVec dt_pos(const MobyArray& t, uint64_t m) { return dth::vec(t[m].position); }
float dt_f(const MobyArray& t, uint64_t m, uint64_t at) { return dth::pvar_f32(t, m, at); }
void dt_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { dth::set_pvar_f32(t, m, at, v); }
int32_t dt_i(const MobyArray& t, uint64_t m, uint64_t at) { return dth::pvar_i32(t, m, at); }
void dt_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, wrapping_cast<uint32_t>(v)); }
bool dt_wrap(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
uint32_t dt_code(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, dtp::kTargetCode); }
bool dt_lost(const MobyArray& t, uint64_t m) { return dt_code(t, m) == kNoTarget; }
void dt_play(ServicesContext& ctx, uint64_t m, uint8_t s) { moby_play_anim_blend10(ctx, m, s); }
// True about once in n calls; n must not be zero. Each call advances the shared seed, so where it
// stands in a short-circuited condition decides whether a draw happens at all.
bool dt_chance(ServicesContext& ctx, uint32_t n) { return rand_field15(rand_next(ctx.seed)) % n == 0; }
float dt_rand(ServicesContext& ctx, float a, float b) { return ps2_rand_float(ctx.seed, dth::w(a), dth::w(b)).to_host(); }

// The carrier is stored as a plain row with a negative value for none, unlike the target index,
// which is row + 1 with 0 for none. A row past the end of the table also counts as no carrier.
std::optional<uint64_t> dt_carrier(const MobyArray& t, uint64_t m) {
    const int32_t c = dt_i(t, m, dtp::kCarrier);
    if (c < 0 || uint64_t(c) >= t.size()) return std::nullopt;
    return uint64_t(c);
}

std::optional<int32_t> dt_region(const ServicesContext& ctx, uint64_t m, uint64_t at) {
    const int32_t r = dt_i(ctx.table, m, at);
    if (!region_index_valid(ctx.game, r)) return std::nullopt;
    return r;
}

// The pointer leads into the game's path table and is not owned here. It is null when the stored
// region index is not valid, so callers test it before use.
const std::vector<Ps2Vec>* dt_points(const ServicesContext& ctx, uint64_t m, uint64_t at) {
    const auto r = dt_region(ctx, m, at);
    if (!r) return nullptr;
    return &qz::at(ctx.game.path_table, uint64_t(*r));
}

// The second point of the region, zeros without one.
DtVec dt_region_point1(const ServicesContext& ctx, uint64_t m, uint64_t at) {
    const auto* pts = dt_points(ctx, m, at);
    if (pts == nullptr || pts->size() < 2) return {};
    return dth::vec(qz::at(*pts, 1));
}

// Reads the target's present position from its record, not the copy dt_track stored. Without a
// usable index the answer is the zero point, and a caller that steers by it heads for the origin.
DtVec dt_target_point(const ServicesContext& ctx, uint64_t m) {
    const int32_t k = dt_i(ctx.table, m, dtp::kTargetIndex);
    if (k < 1 || uint64_t(k) - 1 >= ctx.table.size()) return {};
    return dt_pos(ctx.table, uint64_t(k) - 1);
}

float dt_gap(const MobyArray& t, uint64_t m, const DtVec& p) { return dth::flat_gap(dt_pos(t, m), p); }

// The position is copied out before the effect and the despawn. The row is finished afterwards, so
// callers end the tick at once by returning false.
void dt_explode(ServicesContext& ctx, uint64_t m) {
    const Ps2Vec at_point = ctx.table[m].position;
    spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 0.5f, 10.0f, m, at_point, -1);
    despawn_moby(ctx, m);
}

// Picks a fresh aiming error of up to 30 degrees either way (about 0.52 radians). It is drawn on
// entering a chase and kept through it, so biters after one target spread out instead of following
// the same line.
void dt_new_offset(ServicesContext& ctx, uint64_t m) {
    dt_setf(ctx.table, m, dtp::kOffset, dt_rand(ctx, -30.0f, 30.0f) * 0.017453292f);
}

void dt_seek(ServicesContext& ctx, uint64_t m, float angle, float rate) {
    moby_seek_angle(ctx, m, angle, rate, rate, 0.20943953f, dtp::kTurn);
}

void dt_hop_toward(ServicesContext& ctx, uint64_t m, float x, float y) {
    MobyArray& t = ctx.table;
    const DtVec p = dt_pos(t, m);
    // Steering runs on every call, but the step below is made only in the airborne part of the
    // hop, strictly between frames 8 and 22, and only once the animation has finished changing
    // sequence.
    dt_seek(ctx, m, wrap_angle(creature_angle_to(p[0], p[1], x, y) + dt_f(t, m, dtp::kOffset)), 0.0024240687f);
    const float frame = moby_anim_frame(ctx, m);
    if (frame > 8.0f && frame < 22.0f && t[m].anim.current_sequence == t[m].anim.target_sequence) {
        dt_setf(t, m, dtp::kTopSpeed, kDtTopSpeed);
        const float h = dth::f(t[m].rotation.z);
        // The goal lies 2 units ahead along the biter's own heading, not at the target, so the
        // path bends only as fast as dt_seek turns it.
        const std::array<float, 4> goal{2.0f * host::cos_f32(h), 2.0f * host::sin_f32(h), 0.0f, 0.0f};
        std::array<float, 4> made{};
        creature_walk_step(ctx, m, dtp::kWalker, 1.0f, goal, made);
    }
}
void dt_hop_to(ServicesContext& ctx, uint64_t m, const DtVec& p) { dt_hop_toward(ctx, m, p[0], p[1]); }

struct DtLanding {
    bool landed = false;
    float ground = 0.0f;
};

// Moves one tick along the stored leap velocity and reports whether the ground was passed. `extra`
// shifts this tick's position only and never enters the stored velocity. The biter is not put onto
// the ground here; that is left to the caller.
DtLanding dt_ballistic(ServicesContext& ctx, uint64_t m, const DtVec& extra) {
    MobyArray& t = ctx.table;
    const DtVec p = dt_pos(t, m), v = dth::pvar_vec(t, m, dtp::kLeap);
    const DtVec q{(p[0] + v[0]) + extra[0], (p[1] + v[1]) + extra[1], (p[2] + v[2]) + extra[2],
                  (p[3] + v[3]) + extra[3]};
    t[m].position = dth::words(q);
    // The position has already used the old z speed, so gravity counts from the next tick. While
    // the new speed is still upward or zero no ground is looked for, which keeps a leap from
    // landing as it starts.
    const float vz = v[2] - kDtGravity;
    dt_setf(t, m, dtp::kLeap + 8, vz);
    if (vz >= 0.0f) return {};
    // The segment starts 1.5 above the new position so that a floor the biter has just sunk
    // through is still found. With no hit the ground counts as 0, so a fall over nothing lands
    // once z drops below 0.
    const CollisionResult r = collision_segment_query(ctx, dth::point(q[0], q[1], (1.0f + q[2]) + 0.5f, q[3]),
                                                      dth::point(q[0], q[1], 0.01f, q[3]), 2, 0, 0);
    const float g = r.kind == kHitNone ? 0.0f : dth::f(r.point.z);
    return {g > q[2], g};
}

// Carries position and angles along with the carrier's trigger frame, and does nothing without a
// carrier or a frame. The deck states call it before their own movement, so that movement starts
// from the carried pose.
void dt_ride(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const auto c = dt_carrier(t, m);
    if (!c) return;
    const std::optional<TriggerFrame> frame = moby_trigger_frame(t[*c]);
    if (!frame) return;
    MobyRecord& me = t[m];
    const Pose pose{{dth::f(me.position.x), dth::f(me.position.y), dth::f(me.position.z)},
                    {dth::f(me.rotation.x), dth::f(me.rotation.y), dth::f(me.rotation.z)}};
    const Pose out = trigger_frame_carry(*frame, pose);
    me.position.x = dth::w(out.position[0]);
    me.position.y = dth::w(out.position[1]);
    me.position.z = dth::w(out.position[2]);
    me.rotation.x = dth::w(out.angles[0]);
    me.rotation.y = dth::w(out.angles[1]);
    me.rotation.z = dth::w(out.angles[2]);
}

// False when the tick ends (back on its feet or removed).
bool dt_knock_step(ServicesContext& ctx, uint64_t m, uint8_t next) {
    MobyArray& t = ctx.table;
    // Bit 64 ends the knock: the biter recovers into `next` only at z 222 or higher and inside a
    // valid territory, and is despawned otherwise. Bits 32 and 256 despawn it whatever the place.
    // Unlike the dying states, none of these ways out makes an explosion.
    const uint32_t r = creature_jump_step(ctx, m, dtp::kKnock);
    if ((r & 64u) != 0) {
        const auto terr = dt_region(ctx, m, dtp::kTerritory);
        const DtVec p = dt_pos(t, m);
        if (p[2] >= 222.0f && terr && region_contains(ctx, uint64_t(*terr), p[0], p[1])) {
            t[m].state = next;
            play_anim_if_new_scaled(ctx, m, 0, 10);
        } else {
            despawn_moby(ctx, m);
        }
        return false;
    }
    if ((r & (32u | 256u)) != 0) {
        despawn_moby(ctx, m);
        return false;
    }
    return true;
}

// The query is centred `lift` above the biter's position, not at it. The ground bite passes a push
// of 1 and the deck bite 0.
void dt_bite(ServicesContext& ctx, uint64_t m, float radius, float lift, float push) {
    const DtVec p = dt_pos(ctx.table, m);
    collision_query_objects_ctx(ctx, dth::w(radius), dth::w(1.0f), push, m, dth::point(p[0], p[1], p[2] + lift, p[3]),
                                1, 0, 1, 0);
}

void dt_knock(ServicesContext& ctx, uint64_t m, const Ps2Vec& push, float a, float b) {
    MobyArray& t = ctx.table;
    dt_setf(t, m, 368, 7.5f);
    dt_setf(t, m, 372, 11.0f);
    const float px = dth::f(push.x), py = dth::f(push.y);
    // a and b are speeds per second, so 8 becomes about 0.133 a tick.
    float horizontal = a * kDtSixtieth, vertical = b * kDtSixtieth;
    // With the marker in w the push vector also scales the speeds: for a push of (3, 4, 2) and a =
    // b = 8, the horizontal speed is 0.133 x 5 = 0.667 and the vertical one 0.133 x 2 = 0.267.
    // Without it the push gives only the direction.
    if (push.w.bits == kPlanarPushMarker) {
        horizontal = horizontal * host::sqrt_f32(px * px + py * py);
        vertical = vertical * dth::f(push.z);
    }
    dt_setf(t, m, 312, horizontal);
    dt_setf(t, m, 316, vertical);
    creature_jump_start(ctx, m, dtp::kKnock, creature_angle_of(px, py), 3, 1, 0);
}

// Turns this tick's hit into lost health, a reaction code, a knock and a new state. Codes 1 and 2
// kill, 3 to 8 knock the biter away, 9 and 10 only set the flash byte; other codes cost health and
// start the flash without a change of state.
void dt_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m), dtp::kHealth, 0, 4);
    const uint8_t state = t[m].state;
    if (r.response != 1 && state != dts::kDying) {
        const DamageRecord& rec = r.record;
        const float health = dt_f(t, m, dtp::kHealth) - dth::f(r.damage);
        dt_setf(t, m, dtp::kHealth, health);
        uint8_t code = r.step;
        // The order of these tests is the priority: the reaction's own step comes first, a class
        // 71 source or a marked record turns it into a knock, and health at or below 0 overrides
        // both with death. From the starting health of 2, a damage of 2 is therefore fatal
        // whatever the source.
        if (rec.source_kind == 1) {
            if (rec.source < t.size() && t[rec.source].class_id == 71) code = 3;
        } else if (rec.source_kind != kNoHitKind && (rec.marker & 1u) != 0) {
            code = 3;
        }
        if (health <= 0.0f) code = 1;
        pvar_write_u32(t, m, 320, 512);
        dt_setf(t, m, 328, 0.2f);
        dt_setf(t, m, 308, 0.0f);
        dt_setf(t, m, 304, kDtGravity);
        pvar_write_u32(t, m, 324, 9);
        pvar_write_u8(t, m, 349, 0);
        const Ps2Vec push = rec.source_kind == kNoHitKind ? Ps2Vec{} : rec.direction;
        if (code == 1 || code == 2) {
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            dt_knock(ctx, m, push, 8.0f, 8.0f);
            // The comparison relies on the numbering of the states: those below kRiding are the
            // ground ones, the rest belong to the carrier. The deck variants are moved with the
            // carrier while the knock runs.
            t[m].state = state < dts::kRiding ? dts::kDying : dts::kDeckDying;
            pvar_write_u8(t, m, dtp::kFlashByte, 240);
            moby_on_destroyed(ctx, m, 0, -1);
        } else if (code == 9 || code == 10) {
            pvar_write_u8(t, m, dtp::kFlashByte, 250);
        } else if (code >= 3 && code <= 8) {
            dt_knock(ctx, m, push, 6.0f, 6.0f);
            t[m].state = state < dts::kRiding ? dts::kKnocked : dts::kDeckKnocked;
            pvar_write_u8(t, m, dtp::kFlashByte, 120);
        }
        creature_flash_start(ctx, m, dtp::kFlash);
    }
    // Cleared on every call, also when the hit was ignored, so that a hit record is not handled
    // again on the next tick.
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, dtp::kFlash);
}

// Refreshes the stored target. Two answers come out of it: the target code says whether the biter
// notices somebody, while the target index says whom to steer at and falls back to the hero. A
// state must ask dt_lost, not the index, to learn whether it has a target.
void dt_track(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Any remaining alert time widens the sight by 64 units.
    const float range = dt_f(t, m, dtp::kSight) + (dt_i(t, m, dtp::kAlert) != 0 ? 64.0f : 0.0f);
    dt_setf(t, m, dtp::kRange, range);
    const auto terr = dt_region(ctx, m, dtp::kTerritory);
    TargetPick pick;
    creature_find_target(pick, ctx, m, range, {}, terr ? 1u : 0u, terr.value_or(-1));
    pvar_write_vec4(t, m, dtp::kTarget, pick.position);
    pvar_write_vec4(t, m, dtp::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, m, dtp::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, m, dtp::kTarget + 48, pick.aim_point_alt);
    dt_seti(t, m, dtp::kTargetIndex, pick.found != 0 ? wrapping_cast<int32_t>(pick.index + 1) : 0);
    pvar_write_u32(t, m, dtp::kTargetCode, pick.mode);
    if (!dt_lost(t, m)) {
        // A lurking biter is measured from the region's second point, where its leap would land,
        // and not from its waiting place.
        const DtVec ref = t[m].state == dts::kLurk ? dt_region_point1(ctx, m, dtp::kLurkRegion) : dt_pos(t, m);
        const DtVec target = dth::pvar_vec(t, m, dtp::kTarget);
        // The height test is one-sided: a target more than 3 below the reference point is given
        // up, one above it is not. Only the code is cleared; the index and the stored vectors
        // stay.
        if (dth::flat_gap(ref, target) > range || ref[2] - target[2] > 3.0f)
            pvar_write_u32(t, m, dtp::kTargetCode, kNoTarget);
    }
    if (dt_i(t, m, dtp::kTargetIndex) == 0) {
        // Only the index and the position are replaced, so the target code keeps what was found
        // above. Without a hero the index stays 0 although the position is still written.
        dt_seti(t, m, dtp::kTargetIndex, ctx.hero_found ? wrapping_cast<int32_t>(ctx.hero_slot + 1) : 0);
        pvar_write_vec4(t, m, dtp::kTarget, ctx.hero.position);
    }
}

// False when the biter left the game.
bool dt_carrier_check(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const auto c = dt_carrier(t, m);
    if (!c) return true;
    const uint8_t s = t[m].state;
    if (s == dts::kRiding) {
        // Carrier state 5 removes a passenger that was never woken. From state 2 on the passenger
        // is woken, which undoes the always_active, kept_in_grid and kSimple settings dt_start
        // gave it for the ride.
        const uint8_t cs = t[*c].state;
        if (cs == 5 && t[m].always_active == 0) {
            despawn_moby(ctx, m);
            return false;
        }
        if (cs >= 2) {
            t[m].always_active = 1;
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kSimple);
            const auto tpl = ctx.classes.class_spawn_template(t[m].class_id);
            t[m].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        }
    }
    // In the states not listed a biter explodes when it is less than 0.5 above the carrier's
    // height: with the carrier at z 230, a biter at 230.4 is lost. The list holds raw state
    // numbers, so it has to be revised when states are renumbered.
    const bool spared = s == 0 || s == 9 || s == 11 || s == 12 || s == 13 || s == 17 || s == 18;
    if (!spared && dth::f(t[m].position.z) < dth::f(t[*c].position.z) + 0.5f) {
        dt_explode(ctx, m);
        return false;
    }
    return true;
}

// ---- The states ------------------------------------------------------------------

void dt_write_walker(MobyArray& t, uint64_t m) {
    // Where an offset is written twice the later value stands: 384 ends as 512 and 388 as 0.5.
    // Changing only the first write has no effect.
    pvar_write_u32(t, m, 384, 640);
    pvar_write_u32(t, m, 384, 512);
    dt_setf(t, m, 428, 0.1f);
    dt_setf(t, m, 420, 2.7f);
    dt_setf(t, m, 424, 1.57f);
    dt_setf(t, m, 388, 1.0f);
    dt_setf(t, m, 392, 0.5f);
    dt_setf(t, m, 396, 0.5f);
    for (const uint64_t at : {400u, 404u, 408u}) dt_setf(t, m, at, 0.0f);
    dt_setf(t, m, 412, 0.3f);
    dt_setf(t, m, 416, 0.3f);
    dt_setf(t, m, 396, 0.5f);
    dt_setf(t, m, 392, 0.5f);
    dt_setf(t, m, 388, 0.5f);
    pvar_write_u8(t, m, 440, static_cast<uint8_t>(dth::pvar_u8(t, m, 440) | 0x10u));
}

// Fills the private block, then picks the first real state: mode 1 lurks, mode 2 swims, and
// otherwise the carrier decides between idling on the ground and riding.
void dt_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    dt_setf(t, m, dtp::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    pvar_write_u8(t, m, 40, 1);
    dt_setf(t, m, 48, 0.25f);
    pvar_write_u8(t, m, 88, 8);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u8(t, m, 90, 2);
    dt_write_walker(t, m);
    if ((rand_next(ctx.seed) & 1u) != 0) t[m].flags |= moby_flag::kMirrorMiddleRow;
    const int32_t mode = dt_i(t, m, dtp::kStartMode);
    const auto* pts = dt_points(ctx, m, dtp::kLurkRegion);
    if (mode == 1) {
        t[m].state = dts::kLurk;
        if (pts != nullptr && !pts->empty()) {
            const DtVec p0 = dth::vec(pts->front());
            // The lurker waits 1 unit below the region's first point, and the second point becomes
            // its home because that is where it will leap to.
            t[m].position = dth::point(p0[0], p0[1], p0[2] - 1.0f, p0[3]);
            dth::set_pvar_vec(t, m, dtp::kHome, pts->size() >= 2 ? dth::vec(qz::at(*pts, 1)) : DtVec{});
        } else {
            t[m].position = dth::point(0.0f, 0.0f, -1.0f, 0.0f);
            dth::set_pvar_vec(t, m, dtp::kHome, {});
        }
    } else if (mode == 2) {
        t[m].state = dts::kSwim;
        dt_play(ctx, m, 4);
        t[m].position = pts != nullptr && !pts->empty() ? pts->front() : Ps2Vec{};
        dt_seti(t, m, dtp::kPathPoint, 1);
    } else if (dt_i(t, m, dtp::kCarrier) < 0) {
        const DtVec p = dt_pos(t, m);
        const CollisionResult r = collision_segment_query(ctx, dth::point(p[0], p[1], p[2] + 0.5f, p[3]),
                                                          dth::point(p[0], p[1], 0.01f, p[3]), 34, 0, 0);
        // Home is stored only after the drop to the ground, so that wandering and the way back use
        // the ground height.
        t[m].position.z = dth::w(r.kind == kHitNone ? 0.0f : dth::f(r.point.z));
        t[m].state = dts::kIdle;
        if (t[m].anim.target_sequence != 0) moby_play_anim(ctx, m, 0, 0, 5);
        pvar_write_vec4(t, m, dtp::kHome, t[m].position);
    } else {
        t[m].state = dts::kRiding;
        // A random mark along the carrier's length, compared in dt_riding, so that passengers do
        // not all leap at the same place.
        dt_setf(t, m, dtp::kLeapOff, dt_rand(ctx, -3.0f, 3.0f));
        t[m].always_active = 0;
        t[m].kept_in_grid = 0;
        t[m].flags |= moby_flag::kSimple;
    }
}

// The leap velocity toward p at 1/15 a tick horizontally, landing at p's height.
void dt_aim_leap(MobyArray& t, uint64_t m, const DtVec& p, float w_lane) {
    const DtVec q = dt_pos(t, m);
    // For an offset of (3, 4) the distance is 5, the velocity (0.04, 0.053) and the flight 75
    // ticks. With no horizontal distance the speeds and n are 0, and the solver answers 0 as well,
    // so nothing is divided by zero.
    const float dx = p[0] - q[0], dy = p[1] - q[1];
    const float h = host::sqrt_f32(dx * dx + dy * dy);
    const float vx = h != 0.0f ? dx * kDtLeapSpeed / h : 0.0f, vy = h != 0.0f ? dy * kDtLeapSpeed / h : 0.0f;
    const float n = h / kDtLeapSpeed;
    dth::set_pvar_vec(t, m, dtp::kLeap, {vx, vy, dadurude_biter_leap_speed(n, q[2], p[2]), w_lane});
}

void dt_lurk(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DtVec p = dt_region_point1(ctx, m, dtp::kLurkRegion);
    const DtVec q = dt_pos(t, m);
    dt_seek(ctx, m, creature_angle_to(q[0], q[1], p[0], p[1]), 0.0024240687f);
    // Once a target is noticed the leap comes with a chance of 1 in 9 per tick, which spreads out
    // lurkers that see the same target. No random number is drawn while there is no target.
    if (dt_lost(t, m) || !dt_chance(ctx, 9)) return;
    t[m].state = dts::kLeapOut;
    moby_play_anim_if_new(ctx, m, 0, 0, 5);
    dt_aim_leap(t, m, p, p[3] - q[3]);
}

void dt_idle(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!dt_lost(t, m)) {
        dt_new_offset(ctx, m);
        t[m].state = dts::kChase;
        dt_play(ctx, m, 1);
        return;
    }
    // The chance works the other way round here than in dt_wander: a success keeps the biter idle,
    // so it sets off in two of three tries. The draw is made only when the animation flag is set,
    // but before always_active is looked at.
    if (!dt_wrap(t, m) || dt_chance(ctx, 3) || t[m].always_active == 0) return;
    if (!(dth::gap3(dt_pos(t, m), dth::vec(ctx.view_position)) < 32.0f)) return;
    const float a = ps2_rand_angle(ctx.seed).to_host();
    const float r = dt_rand(ctx, 1.0f, 3.0f);
    // The spot is taken 1 to 3 units around home, not around the present position, so repeated
    // walks do not drift away. The height is home's.
    const DtVec home = dth::pvar_vec(t, m, dtp::kHome);
    dth::set_pvar_vec(t, m, dtp::kWander, {home[0] + r * host::cos_f32(a), home[1] + r * host::sin_f32(a), home[2], home[3]});
    t[m].state = dts::kWander;
    dt_play(ctx, m, 1);
}

void dt_wander(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    dt_hop_to(ctx, m, dth::pvar_vec(t, m, dtp::kWander));
    if (!dt_lost(t, m)) {
        dt_new_offset(ctx, m);
        t[m].state = dts::kChase;
        dt_play(ctx, m, 1);
    } else if (dt_wrap(t, m) && dt_chance(ctx, 3)) {
        t[m].state = dts::kIdle;
        dt_play(ctx, m, 0);
    }
}

// On the ground the switch to the bite takes the tick's hop; on the deck
// the hop is always made.
void dt_chase(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DtVec target = dt_target_point(ctx, m);
    if (dt_wrap(t, m) && dt_gap(t, m, target) < 12.0f) {
        t[m].state = dts::kBite;
        dt_play(ctx, m, 2);
    } else {
        dt_hop_to(ctx, m, target);
    }
    // Tested last so that losing the target wins over a bite chosen just above. The state then
    // becomes kHome, and dt_go_home sees to the animation.
    if (dt_lost(t, m)) t[m].state = dts::kHome;
}

void dt_deck_chase(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DtVec target = dt_target_point(ctx, m);
    dt_hop_to(ctx, m, target);
    // The gap is measured after the hop, whereas dt_chase measures it before moving.
    if (dt_wrap(t, m) && dt_gap(t, m, target) < 12.0f) {
        t[m].state = dts::kDeckBite;
        dt_play(ctx, m, 2);
    }
    if (dt_lost(t, m)) t[m].state = dts::kDeck;
}

// Shared by the ground and the deck bite, which differ in the states they return to and in the
// push. The hop and the damage query run on every tick in this state, including the one that
// leaves it. A gap of exactly 12 neither starts nor ends a bite.
void dt_bite_state(ServicesContext& ctx, uint64_t m, uint8_t chase_state, uint8_t lost_state, float push) {
    MobyArray& t = ctx.table;
    const DtVec target = dt_target_point(ctx, m);
    dt_hop_to(ctx, m, target);
    if (dt_wrap(t, m) && dt_gap(t, m, target) > 12.0f) {
        t[m].state = chase_state;
        dt_play(ctx, m, 1);
    } else if (dt_lost(t, m)) {
        t[m].state = lost_state;
    }
    dt_bite(ctx, m, 0.6f, 0.333f, push);
}

void dt_go_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DtVec home = dth::pvar_vec(t, m, dtp::kHome);
    if (dt_gap(t, m, home) < 1.0f) {
        t[m].state = dts::kIdle;
        dt_play(ctx, m, 0);
    } else if (dt_lost(t, m)) {
        dt_hop_to(ctx, m, home);
    } else {
        dt_new_offset(ctx, m);
        t[m].state = dts::kChase;
        dt_play(ctx, m, 1);
    }
    // The biter can arrive here with the bite's sequence still running, so the hop sequence is
    // started only when the animation flag is set.
    if (dt_wrap(t, m) && t[m].anim.target_sequence != 1) moby_play_anim(ctx, m, 1, 0, 5);
}

void dt_alerted(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DtVec p = dt_pos(t, m), target = dth::pvar_vec(t, m, dtp::kTarget);
    float sx = target[0] - p[0], sy = target[1] - p[1];
    const float l = host::sqrt_f32(sx * sx + sy * sy);
    // The probe reaches 2.5 units toward the target: a target 10 units away along x gives (2.5,
    // 0). If that stretch would cross the territory's limit the biter only turns on the spot;
    // without a valid territory it is free to hop.
    sx = l != 0.0f ? sx * 2.5f / l : 0.0f;
    sy = l != 0.0f ? sy * 2.5f / l : 0.0f;
    const auto terr = dt_region(ctx, m, dtp::kTerritory);
    if (terr && region_segment_blocked(ctx, uint64_t(*terr), {p[0], p[1]}, {p[0] + sx, p[1] + sy})) {
        const DtVec tp = dt_target_point(ctx, m);
        dt_seek(ctx, m, creature_angle_to(p[0], p[1], tp[0], tp[1]), 0.0034906589f);
    } else {
        dt_hop_to(ctx, m, target);
    }
    // The state is left only when the animation flag is set, to chase with a target or to go home
    // once the alert has run out. While the alert still counts down the biter goes on as it is.
    if (!dt_wrap(t, m)) return;
    if (!dt_lost(t, m)) t[m].state = dts::kChase;
    else if (dt_i(t, m, dtp::kAlert) == 0) t[m].state = dts::kHome;
}

// The group members of this class already off the carrier.
uint32_t dt_deck_crowd(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const uint8_t g = t[m].group;
    const auto& groups = ctx.game.groups.groups;
    // A group byte with the top bit set, out of range or without a list gives a crowd of 0, so
    // such biters leap without a limit.
    if ((g & 0x80u) != 0 || g >= groups.size() || !qz::at(groups, g)) return 0;
    uint32_t n = 0;
    for (const uint16_t entry : *qz::at(groups, g)) {
        const uint64_t k = entry & 0x7fffu;
        if (k >= t.size() || t[k].class_id != kDadurudeBiterClass) continue;
        if (t[k].state >= dts::kLeapOff && t[k].state <= dts::kDeckKnocked) ++n;
    }
    return n;
}

void dt_riding(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // With four others already off the carrier this biter may still leap; with five it waits. The
    // state changes within the same tick, so a biter updated later already counts this one.
    if (dt_lost(t, m) || dt_deck_crowd(ctx, m) > 4) return;
    const auto c = dt_carrier(t, m);
    if (!c) return;
    const MobyRecord& cr = t[*c];
    const DtVec pc = dt_pos(t, *c), p = dt_pos(t, m);
    std::array<std::array<float, 4>, 4> rows{};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t k = 0; k < 4; ++k) qz::at(qz::at(rows, r), k) = dth::f(qz::at(cr.matrix, 4 * r + k));
    // Turns the offset from the carrier into its own axes: local[0] runs along matrix row 0,
    // local[1] along row 1.
    const std::array<float, 3> local =
        matrix_rows_dot({0, 1, 2}, {p[0] - pc[0], p[1] - pc[1], p[2] - pc[2]}, rows);
    const float l0 = local[0], l1 = local[1];
    // Leaping is allowed only between -3.1 and the mark drawn at the start. That mark is never
    // below -3, so the window cannot close entirely.
    if (l0 <= -3.1f || l0 >= dt_f(t, m, dtp::kLeapOff)) return;
    // The landing lies on the side the biter already sits on, 1.5 to 2 along row 1 from the
    // carrier's centre; exactly 0 counts as the negative side.
    const float r = l1 > 0.0f ? dt_rand(ctx, 1.5f, 2.0f) : dt_rand(ctx, -2.0f, -1.5f);
    DtVec land{};
    for (uint64_t k = 0; k < 3; ++k)
        qz::at(land, k) = ((qz::at(pc, k) + l0 * rows[0][k]) + r * rows[1][k]) + rows[2][k];
    t[m].state = dts::kLeapOff;
    if (t[m].anim.target_sequence != 1) moby_play_anim(ctx, m, 1, 0, 5);
    const float dx = land[0] - p[0], dy = land[1] - p[1];
    const float h = host::sqrt_f32(dx * dx + dy * dy);
    const float e = land[2] - p[2];
    const float d = host::sqrt_f32(e * e + h * h);
    // Slows the animation for longer leaps: if 60 frames scale to 60, the factor is 4 / d, so a
    // distance of 8 plays at half speed. dt_leap_off sets it back to 1 on landing.
    t[m].anim.speed = dth::w(static_cast<float>(dth::scaled_frames(ctx, 60)) * kDtLeapSpeed / d);
    dt_aim_leap(t, m, land, pc[3] - p[3]);
    const DtVec v = dth::pvar_vec(t, m, dtp::kLeap);
    t[m].rotation.z = dth::w(creature_angle_of(v[0], v[1]));
}

void dt_leap_off(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    DtVec extra{};
    // The four floats at offset 112 of the carrier are added to each tick's step, which is why its
    // block must hold at least 112 + 16 = 128 bytes. The stored leap velocity itself stays free of
    // them.
    if (const auto c = dt_carrier(t, m); c && t[*c].pvars.size() >= 128) extra = dth::pvar_vec(t, *c, 112);
    if (dt_ballistic(ctx, m, extra).landed) {
        t[m].anim.speed = dth::w(1.0f);
        t[m].state = dts::kDeck;
    }
}

void dt_swim(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const auto* pts = dt_points(ctx, m, dtp::kLurkRegion);
    const int32_t i = dt_i(t, m, dtp::kPathPoint);
    DtVec goal{};
    const uint64_t first = i > 0 ? uint64_t(i) : 0;
    if (pts != nullptr && first < pts->size()) goal = dth::vec(qz::at(*pts, first));
    if (const auto c = dt_carrier(t, m)) {
        // The goal is held at least 1 unit below the carrier, so the swimmer stays under it even
        // where the path runs higher.
        const float cz = dth::f(t[*c].position.z) - 1.0f;
        if (cz < goal[2]) goal[2] = cz;
    }
    const DtVec p = dt_pos(t, m);
    dt_seek(ctx, m, creature_angle_to(p[0], p[1], goal[0], goal[1]), 0.0034906589f);
    const float h = dth::f(t[m].rotation.z);
    float dz = goal[2] - p[2];
    // The climb or dive is limited to 1/15 a tick while the forward step is 1/30 along the
    // heading, so the swimmer reaches a point by turning toward it and not by moving sideways.
    if (dz < -kDtLeapSpeed) dz = -kDtLeapSpeed;
    if (dz > kDtLeapSpeed) dz = kDtLeapSpeed;
    HostPoint4 step{host::cos_f32(h) / 30.0f, host::sin_f32(h) / 30.0f, dz, 0.0f};
    moby_move_collide(ctx, m, 0.5f, 0.5f, 0.0f, step, 16);
    // Within 1 unit of the goal the next point is taken, wrapping at the end: with 4 points, 3 is
    // followed by 0.
    if (dth::gap3(dt_pos(t, m), goal) < 1.0f && pts != nullptr && !pts->empty())
        dt_seti(t, m, dtp::kPathPoint, wrapping_cast<int32_t>((int64_t{i} + 1) % int64_t(pts->size())));
    const MobyRecord& me = t[m];
    const uint8_t seq = me.anim.target_sequence;
    // Only a tick with animation phase 0 gets further, so the sequence changes and the bite happen
    // at that moment alone. The cycle is 4, then 5 with the hero within 6 units, 6, 7 once he is
    // beyond 8, and 4 again. Between 4 and 8 units sequence 6 simply goes on without biting.
    if (me.anim.phase.bits != 0 || seq < 4 || seq > 7) return;
    const float d = dt_gap(t, m, dth::vec(ctx.hero.position));
    if (seq == 4) {
        if (d < 6.0f) dt_play(ctx, m, 5);
    } else if (seq == 5) {
        dt_play(ctx, m, 6);
    } else if (seq == 6) {
        if (d > 8.0f) dt_play(ctx, m, 7);
        else if (d < 4.0f) dt_bite(ctx, m, 0.55f, 0.5f, 1.0f);
    } else {
        dt_play(ctx, m, 4);
    }
}

void dt_trail(ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const uint8_t s = t[m].state;
    if (dt_f(t, m, dtp::kKnockTrail) == 0.0f) return;
    if (s != dts::kKnocked && s != dts::kDying && s != dts::kDeckKnocked && s != dts::kDeckDying) return;
    for (int k = 0; k < 3; ++k) {
        // Each draw has a statement of its own because C++ leaves the evaluation order of call
        // arguments open; drawn inside the call, the values could trade places between compilers.
        const float dx = ps2_rand_signed(ctx.seed, dth::w(0.0f), dth::w(0.2f)).to_host();
        const float dy = ps2_rand_signed(ctx.seed, dth::w(0.0f), dth::w(0.2f)).to_host();
        const float dz = ps2_rand_signed(ctx.seed, dth::w(0.0f), dth::w(0.2f)).to_host();
        const float a = ps2_rand_angle(ctx.seed).to_host();
        const float speed = dt_rand(ctx, 0.2f, 1.3f) * kDtSixtieth;
        const float vz = dt_rand(ctx, -0.2f, 0.4f) * kDtSixtieth;
        const Ps2Float size = ps2_rand_float(ctx.seed, dth::w(2100.0f), dth::w(14700.0f));
        const DtVec p = dt_pos(t, m);
        spawn_particle_type34(ctx, size, dth::w(222.5f), dth::point(p[0] + dx, p[1] + dy, p[2] + dz + 0.8f, p[3]),
                              dth::point(speed * host::cos_f32(a), speed * host::sin_f32(a), vz));
    }
}

// The state handler; false when the tick ended in it.
bool dt_state_step(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    switch (t[m].state) {
        case dts::kStart: dt_start(ctx, m); break;
        case dts::kLurk: dt_lurk(ctx, m); break;
        case dts::kIdle: dt_idle(ctx, m); break;
        case dts::kWander: dt_wander(ctx, m); break;
        case dts::kChase: dt_chase(ctx, m); break;
        case dts::kBite: dt_bite_state(ctx, m, dts::kChase, dts::kHome, 1.0f); break;
        case dts::kHome: dt_go_home(ctx, m); break;
        case dts::kLeapOut:
        case dts::kSink: {
            // Both flights share the arc and differ in how they end: the leap out is set on the
            // ground and idles, the sink is put 1 unit below it and lurks again.
            const DtLanding l = dt_ballistic(ctx, m, {});
            if (!l.landed) break;
            if (t[m].state == dts::kLeapOut) {
                t[m].position.z = dth::w(l.ground);
                t[m].state = dts::kIdle;
            } else {
                t[m].state = dts::kLurk;
                t[m].position.z = dth::w(l.ground - 1.0f);
            }
            break;
        }
        case dts::kKnocked:
            if (!dt_knock_step(ctx, m, dts::kIdle)) return false;
            break;
        case dts::kAlerted: dt_alerted(ctx, m); break;
        case dts::kDeckDying:
        case dts::kDying:
            // Only the deck variant is carried along. Any of the three end bits explodes the biter
            // here, where a merely knocked one might recover.
            if (t[m].state == dts::kDeckDying) dt_ride(ctx, m);
            if ((creature_jump_step(ctx, m, dtp::kKnock) & (32u | 64u | 256u)) != 0) {
                dt_explode(ctx, m);
                return false;
            }
            break;
        case dts::kRiding: dt_riding(ctx, m); break;
        case dts::kLeapOff: dt_leap_off(ctx, m); break;
        case dts::kDeck:
            dt_ride(ctx, m);
            if (!dt_lost(t, m)) {
                dt_new_offset(ctx, m);
                t[m].state = dts::kDeckChase;
                dt_play(ctx, m, 1);
            }
            break;
        case dts::kDeckChase:
            dt_ride(ctx, m);
            dt_deck_chase(ctx, m);
            break;
        case dts::kDeckBite:
            dt_ride(ctx, m);
            dt_bite_state(ctx, m, dts::kDeckChase, dts::kDeck, 0.0f);
            break;
        case dts::kDeckKnocked:
            dt_ride(ctx, m);
            if (!dt_knock_step(ctx, m, dts::kDeck)) return false;
            break;
        case dts::kSwim: dt_swim(ctx, m); break;
        case dts::kRig:
            // The state other code puts a biter in: when the hold ends it
            // goes back to idling at home.
            if (pvar_read_u16(t, m, dtp::kRigWord) != 0 && creature_rig_update(ctx, m, dtp::kKnock) != 0) {
                t[m].state = dts::kIdle;
                pvar_write_u16(t, m, dtp::kRigWord, 0);
            }
            break;
        default: break;
    }
    return true;
}

}  // namespace

// Solves z + v n - g n^2 / 2 = target_z for v. For 75 ticks at equal heights that is 75 / 360 =
// 0.208. dt_ballistic moves before it lowers the speed, so after 75 ticks the biter is still about
// 0.2 too high and comes down about a tick later.
float dadurude_biter_leap_speed(float n, float z, float target_z) {
    if (n == 0.0f) return 0.0f;
    return -(-kDtGravity * n * n * 0.5f + (z - target_z)) / n;
}

void dadurude_biter_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kDadurudeBiterBlock) return;
    // In the kRig state the carrier check, hits, alert and target search are all skipped, while
    // the head, the shadow and the state handler still run.
    if (t[moby].state != dts::kRig) {
        pvar_write_u16(t, moby, dtp::kRigWord, 0);
        const auto tpl = ctx.classes.class_spawn_template(t[moby].class_id);
        t[moby].scale = tpl ? tpl->scale : Ps2Float{};
        dt_setf(t, moby, dtp::kTopSpeed, kDtTopSpeed);
        if (!dt_carrier_check(ctx, moby)) return;
        dt_hits(ctx, moby);
        // Read again after dt_hits, which may just have knocked or killed the biter; an older copy
        // could overwrite that state with kAlerted.
        const uint8_t s = t[moby].state;
        if (dt_i(t, moby, dtp::kAlert) != 0 && (s == dts::kIdle || (s == dts::kWander && dt_wrap(t, moby)))) {
            t[moby].state = dts::kAlerted;
            dt_play(ctx, moby, 2);
        }
        // Served after the state test above, so a request changes the state on the next tick at
        // the earliest, though dt_track already gets the wider sight now. The countdown below runs
        // on the same tick: a value of 200 is stored as 199.
        if (pvar_read_u32(t, moby, dtp::kAlertRequest) != 0) {
            const Ps2Float r = ps2_rand_float(ctx.seed, dth::w(180.0f), dth::w(240.0f));
            dt_seti(t, moby, dtp::kAlert,
                    saturating_cast<int32_t>(formats::ps2_mul(ctx.game.frame_time_factor, r).to_host()));
            pvar_write_u32(t, moby, dtp::kAlertRequest, 0);
        }
        const int32_t alert = dt_i(t, moby, dtp::kAlert);
        dt_seti(t, moby, dtp::kAlert, alert < 2 ? 0 : alert - 1);
        dt_track(ctx, moby);
    }
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 0, moby, dtp::kHeadManip);
    // The ground search for the shadow is made only for an active biter within 28 units of the
    // view.
    if (t[moby].always_active != 0 && creature_distance_to_view(ctx, moby) < 28.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 22;
    }
    // False also covers a biter that has just recovered, so that tick leaves no trail. The second
    // test stops for a row whose state is kDormant or above even though its handler returned true.
    if (!dt_state_step(ctx, moby)) return;
    if (t[moby].state >= moby_state::kDormant) return;
    dt_trail(ctx, moby);
}

}  // namespace qz::game
