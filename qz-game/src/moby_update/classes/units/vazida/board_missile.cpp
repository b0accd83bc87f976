// The board missile's flight (see board_missile.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/board_missile.hpp"

#include <bit>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/enemy_routines.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace bmu_f = board_missile_field;
namespace bmu_s = board_missile_state;
namespace bmu_h = creature_host;

// No blast radius: shells 1.0 and 0.5, the far shells beyond 4.0, effect
// scale 0.7, glow 7.0; 3 sparks, 3 fire pairs, 5 embers, no debris; no
// sound, no shake.
constexpr ExplosionRecord kBoardMissileBlast{0.0f, 0.0f, 1.0f, 0.5f, 4.0f, 0.7f, 7.0f, 3, 3, 5, 0, -1, 0};
constexpr MissileSmokeStyle kBoardMissileSmoke{0x00606060u, 60, 6, 20000.0f, 5, 127};
constexpr float kBoardMissileCruise = 0.5f;
constexpr float kBoardMissileAccel = 0.019444447f;
constexpr float kBoardMissileAimHeight = 0.7f;
constexpr float kBoardMissileFloor = 2.0f;
constexpr float kBoardMissileReach = 60.0f;
// Goes into the fourth lane of the hit direction. The chaser compares that lane with the same bit
// pattern and, on a match, scales its throw by the push's own length and rise.
constexpr float kBoardMissileHitMarker = 5627.9248f;
constexpr int32_t kBoardMissileHomingAge = 7;

// The turn input rule: a denormal becomes a zero of its sign.
Ps2Float bmu_in(float v) { return bmu_h::w(bmu_h::flushed(v)); }
// The turn output rule: an infinity or NaN becomes the largest float of its sign.
Ps2Float bmu_out(Ps2Float v) { return bmu_h::w(bmu_h::finite_or_limit(v.to_host())); }

// atan2(y, x), 0 when both are 0.
float bmu_angle(float y, float x) { return (x == 0.0f && y == 0.0f) ? 0.0f : host::atan2_f32(y, x); }

// Turns the angle toward its target with the stored turn speed.
void bmu_turn(MobyArray& t, uint64_t slot, Ps2Float& angle, float target, uint64_t turn_at) {
    // The angle and the speed are worked on as copies, flushed on the way in and limited on the
    // way out, so no infinity or NaN is stored. Heading and pitch pass different turn_at offsets
    // and so keep separate speeds.
    Ps2Float a = bmu_in(angle.to_host());
    Ps2Float speed = bmu_in(bmu_h::pvar_f32(t, slot, turn_at));
    formats::ps2_turn_toward(bmu_in(target), bmu_h::w(0.03f), bmu_h::w(0.3f), bmu_h::w(0.15998852f), a, speed, 0);
    angle = bmu_out(a);
    pvar_write_f32(t, slot, turn_at, bmu_out(speed));
}

void bmu_guide(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The field holds the target's slot plus one: 1 means slot 0, and 0 means no target. The
    // subtraction is made in 64 bits so that even the lowest stored value cannot overflow.
    const int64_t target = int64_t{bmu_h::pvar_i32(t, slot, bmu_f::kTarget)} - 1;
    if (target < 0 || static_cast<uint64_t>(target) >= t.size()) return;
    // bmu_fly raises the age before it calls this, so with an unscaled limit of 7 and an age
    // starting at 0 the eighth flying tick is the first to steer.
    if (int32_t{bmu_h::pvar_i16(t, slot, bmu_f::kAge)} <= bmu_h::scaled_frames(ctx, kBoardMissileHomingAge)) return;
    const bmu_h::Vec4 tp = bmu_h::vec(t[static_cast<uint64_t>(target)].position);
    const bmu_h::Vec4 me = bmu_h::vec(t[slot].position);
    const float dx = tp[0] - me[0], dy = tp[1] - me[1], dz = (tp[2] + kBoardMissileAimHeight) - me[2];
    const float heading = bmu_angle(dy, dx);
    // The sign is flipped because bmu_fly takes the vertical speed as minus the sine of the pitch.
    // An aim point 3 ahead and 3 above gives a pitch of about -0.785, which makes the missile
    // climb.
    const float pitch = -bmu_angle(dz, host::sqrt_f32(dx * dx + dy * dy));
    Ps2Vec r = t[slot].rotation;
    bmu_turn(t, slot, r.z, heading, bmu_f::kHeadingTurn);
    bmu_turn(t, slot, r.y, pitch, bmu_f::kPitchTurn);
    t[slot].rotation = r;
}

HitTemplate bmu_hit(uint64_t slot, const bmu_h::V3& v) {
    // The length covers all three axes, so a steep flight pushes less along the ground. A velocity
    // of (0.3, 0, 0.4) has length 0.5 and gives the direction (0.6, 0, 1); the upward part is 1
    // whatever the flight. Without any velocity the ground parts are 0, which avoids dividing by
    // zero.
    const float l = host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    const float dx = l == 0.0f ? 0.0f : bmu_h::flushed(v[0] / l);
    const float dy = l == 0.0f ? 0.0f : bmu_h::flushed(v[1] / l);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    hit.direction = bmu_h::point(dx, dy, 1.0f, kBoardMissileHitMarker);
    hit.hit_kind = 0x00830000;
    hit.strength = ps2::kOne;
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kBoardMissileClass);
    hit.byte_a = 3;
    hit.byte_b = 1;
    return hit;
}

Ps2Vec bmu_flushed(const Ps2Vec& p) {
    return bmu_h::point(bmu_h::flushed(p.x.to_host()), bmu_h::flushed(p.y.to_host()), bmu_h::flushed(p.z.to_host()));
}

// One tick of flight. Steering comes before the velocity is computed, so a turn takes effect in
// the same tick, and the sweep comes after the move because it tests the segment between the old
// and the new position.
void bmu_fly(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, slot, bmu_f::kAge, std::bit_cast<uint16_t>(static_cast<int16_t>(
                                             bmu_h::pvar_i16(t, slot, bmu_f::kAge) + 1)));
    float speed = bmu_h::pvar_f32(t, slot, bmu_f::kSpeed);
    // A missile launched faster than the cruise speed slows by the same step. The inner tests stop
    // an overshoot: 0.49 would become about 0.509 and is set to 0.5, after which neither branch
    // applies.
    if (speed < kBoardMissileCruise) {
        speed = speed + kBoardMissileAccel;
        if (speed > kBoardMissileCruise) speed = kBoardMissileCruise;
    } else if (speed > kBoardMissileCruise) {
        speed = speed - kBoardMissileAccel;
        if (speed < kBoardMissileCruise) speed = kBoardMissileCruise;
    }
    bmu_h::set_pvar_f32(t, slot, bmu_f::kSpeed, speed);
    bmu_guide(ctx, slot);

    const float heading = t[slot].rotation.z.to_host(), pitch = t[slot].rotation.y.to_host();
    const float cp = host::cos_f32(pitch);
    // Heading 0 and pitch 0 at speed 0.5 give (0.5, 0, 0).
    const bmu_h::V3 v{host::cos_f32(heading) * cp * speed, host::sin_f32(heading) * cp * speed,
                      -host::sin_f32(pitch) * speed};
    enemy_routines(ctx).missile_smoke_puff(ctx, slot, {v[0], v[1], v[2], 0.0f}, speed, kBoardMissileSmoke);

    const Ps2Vec old = t[slot].position;
    const bmu_h::Vec4 o = bmu_h::vec(old);
    const bmu_h::V3 now{o[0] + v[0], o[1] + v[1], o[2] + v[2]};
    t[slot].position = {bmu_h::w(now[0]), bmu_h::w(now[1]), bmu_h::w(now[2]), old.w};
    // Checked before the sweep, so a missile that drops below the floor goes without testing for a
    // contact on that step.
    if (now[0] < kBoardMissileFloor || now[1] < kBoardMissileFloor || now[2] < kBoardMissileFloor) {
        despawn_moby(ctx, slot);
        return;
    }

    const CollisionResult r =
        collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, bmu_flushed(old),
                           bmu_flushed(t[slot].position), 0, ctx.hero_found ? 1 : 0, ctx.hero_slot, bmu_hit(slot, v));
    if (r.kind == kHitMoby) {
        const bool hero = ctx.hero_found && r.moby_index == ctx.hero_slot;
        // The owner is stored like the target, as slot plus one, with 0 for none.
        const int64_t owner = int64_t{bmu_h::pvar_i32(t, slot, bmu_f::kOwner)} - 1;
        const bool own = owner >= 0 && r.moby_index == static_cast<uint64_t>(owner);
        // Returns with the move already made. The lifetime and the distance to the hero are not
        // looked at on such a tick.
        if (hero || own) return;
        t[slot].position = {r.point.x, r.point.y, r.point.z, t[slot].position.w};
        // Only the contact point and the state are set here; board_missile_update makes the blast
        // from them on the next tick.
        t[slot].state = bmu_s::kExploding;
        return;
    }
    if (r.kind == kHitLevel) {
        // A surface word that is zero or negative as a signed number does not stop the missile,
        // which keeps its new position and flies on.
        if (std::bit_cast<int32_t>(r.surface_word) >= 1) {
            t[slot].position = {r.point.x, r.point.y, r.point.z, t[slot].position.w};
            t[slot].state = bmu_s::kExploding;
        }
        return;
    }
    const int16_t life = bmu_h::pvar_i16(t, slot, bmu_f::kLife);
    // Only ticks without any contact use up lifetime. A life of 3 lasts two ticks that lower it to
    // 1 and a third that despawns the missile.
    if (life < 2) {
        pvar_write_u16(t, slot, bmu_f::kLife, 0);
        despawn_moby(ctx, slot);
        return;
    }
    pvar_write_u16(t, slot, bmu_f::kLife, std::bit_cast<uint16_t>(static_cast<int16_t>(life - 1)));
    const bmu_h::V3 hero{bmu_h::finite_or_limit(ctx.hero.position.x.to_host()),
                         bmu_h::finite_or_limit(ctx.hero.position.y.to_host()),
                         bmu_h::finite_or_limit(ctx.hero.position.z.to_host())};
    if (bmu_h::flat_gap(hero, now) > kBoardMissileReach) despawn_moby(ctx, slot);
}

}  // namespace

void board_missile_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Has to come before the state is run, because the flight reads and writes fields up to this
    // size.
    pvar_extend(t, slot, bmu_f::kSize);
    switch (t[slot].state) {
        case bmu_s::kFlying: bmu_fly(ctx, slot); return;
        case bmu_s::kExploding:
            // The blast uses the missile's slot and position, so it must be made before the
            // despawn.
            explode_at(ctx, kBoardMissileBlast, slot, t[slot].position, 0);
            despawn_moby(ctx, slot);
            return;
        default: return;
    }
}

}  // namespace qz::game
