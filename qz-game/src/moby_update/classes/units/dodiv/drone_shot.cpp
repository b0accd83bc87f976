// The dodiv drone's shot: the target check, the homing toward the meeting
// point, the trail, the move, the fly-by sound, the impact and the burst.
#include "qz-game/src/moby_update/classes/units/dodiv/drone_shot.hpp"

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
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dsp = dodiv_drone_shot_pvar;

constexpr Ps2Float dvs_c(float v) { return Ps2Float::from_host(v); }

// Angles are in radians. The turn rate is capped at about 6 degrees a tick, and none of these
// steering values is scaled by the frame factor.
constexpr Ps2Float kDvsTurnLimit = dvs_c(0.104719765f);
constexpr Ps2Float kDvsDamping = dvs_c(0.00087266474f);
constexpr Ps2Float kDvsGain = dvs_c(0.0017453295f);
constexpr Ps2Float kDvsNinth = dvs_c(0.15707964f);
constexpr Ps2Float kDvsLift = dvs_c(0.2f);
constexpr Ps2Float kDvsFlyByRange = dvs_c(5.0f);
constexpr uint8_t kDvsFlying = 1, kDvsBursting = 2;

int32_t dvs_i(const MobyArray& t, uint64_t m, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, m, at)); }
void dvs_set_i(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, wrapping_cast<uint32_t>(v)); }
bool dvs_row_valid(const MobyArray& t, int64_t r) { return r >= 0 && static_cast<uint64_t>(r) < t.size(); }
int32_t dvs_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

// Brings an angle back to between -pi and pi by adding or taking one full turn, so the input must
// lie less than a turn outside that range. The difference of two wrapped angles does: 3.5 becomes
// about -2.78.
Ps2Float dvs_wrap(Ps2Float a) {
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < -ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}
Ps2Float dvs_clamp(Ps2Float v, Ps2Float lo, Ps2Float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One damped turn of the angle toward the error; the new rate.
Ps2Float dvs_turn(Ps2Float& angle, Ps2Float error, Ps2Float rate) {
    // The push grows with the error and levels off once the error reaches kDvsNinth, about 9
    // degrees, while damping takes a small share of the old rate. From rest with an error of 0.3
    // the new rate is the full gain, about 0.00175.
    Ps2Float next = rate - kDvsDamping * rate + kDvsGain * dvs_clamp(error / kDvsNinth, -ps2::kOne, ps2::kOne);
    next = dvs_clamp(next, -kDvsTurnLimit, kDvsTurnLimit);
    const Ps2Float reach = ps2_abs(error);
    // Holding the rate to the size of the error keeps the turn from overshooting. With an error of
    // 0.05 and a rate of 0.1 the angle moves by 0.05 and lands on the target, and 0.05 is also the
    // rate kept for the next tick.
    next = dvs_clamp(next, -reach, reach);
    angle = dvs_wrap(angle + next);
    return next;
}

void dvs_home(ServicesContext& ctx, uint64_t m, uint64_t hero, uint8_t body) {
    MobyArray& t = ctx.table;
    const Ps2Vec v = pvar_read_vec4(t, m, dsp::kVelocity);
    // The speed is taken from the old velocity and put back into the new one at the end, so
    // steering changes the direction alone.
    const Ps2Float f = ps2_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const Ps2Vec hp = t[hero].position;
    const Ps2Vec from{hp.x, hp.y, ps2_add(hp.z, ps2::kHalf), hp.w};
    // The ray ends at a fixed world height, not at a set depth below the hero. Ground at 10 gives
    // an aim height of 10.2, or 12.2 for body 2; with no ground found the base is 0.2.
    const Ps2Vec to{hp.x, hp.y, ps2::kHundredth, hp.w};
    const CollisionResult ground = collision_segment_query(ctx, from, to, 2, 0, 0);
    Ps2Float w = ground.kind == kHitNone ? kDvsLift : ground.point.z + kDvsLift;
    if (body == 2) w = w + ps2::kTwo;
    const Ps2Vec& here = t[m].position;
    const Ps2Float vx = ctx.hero.frame_displacement.x, vy = ctx.hero.frame_displacement.y;
    Ps2Float dx = hp.x - here.x, dy = hp.y - here.y;
    const Ps2Float h = w - here.z;
    const Ps2Float meet = dodiv_drone_shot_meeting_time(f, dx, dy, h, vx, vy);
    // Zero means there is no meeting point, and the aim stays on the hero's present place. Just x
    // and y are led; the height gap h stays as measured.
    if (meet > ps2::kZero) {
        dx = dx + vx * meet;
        dy = dy + vy * meet;
    }
    MobyRecord& r = t[m];
    // ps2_atan2 takes the x part first here, which matches the cosine on x in the new velocity.
    // Pitch is negative for a climb, so the velocity's z is the negated sine.
    const Ps2Float heading_error = dvs_wrap(ps2_atan2(dx, dy) - r.rotation.z);
    const Ps2Float pitch_error = dvs_wrap(-ps2_atan2(ps2_sqrt(dx * dx + dy * dy), h) - r.rotation.y);
    pvar_write_f32(t, m, dsp::kTurnRate, dvs_turn(r.rotation.z, heading_error, pvar_read_word(t, m, dsp::kTurnRate)));
    pvar_write_f32(t, m, dsp::kPitchRate, dvs_turn(r.rotation.y, pitch_error, pvar_read_word(t, m, dsp::kPitchRate)));
    // The roll goes round once in about 60 ticks and has no part in the velocity.
    r.rotation.x = dvs_wrap(r.rotation.x + kDvsTurnLimit);
    const formats::Ps2SinCos hs = formats::ps2_sincos(r.rotation.z);
    const formats::Ps2SinCos ps = formats::ps2_sincos(r.rotation.y);
    pvar_write_vec4(t, m, dsp::kVelocity, {hs.cos * ps.cos * f, hs.sin * ps.cos * f, -ps.sin * f, ps2::kZero});
}

void dvs_trail(ServicesContext& ctx, uint64_t m) {
    const Ps2Vec at_point = ctx.table[m].position;
    // The draws come from the shared seed, so their number and order affect whatever draws from it
    // later. This puff gets a life of 15 to 22 frames before scaling and the second one 30 to 60;
    // the grow values are not scaled.
    const int32_t life_a = 15 + static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 7u);
    const int32_t grow_a = 20 + static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 15u);
    spawn_particle_type04(ctx, Type04Params{at_point, Ps2Vec{}, 0x6f00afffu, 0x000000ffu, dvs_frames(ctx, life_a), 40,
                                            static_cast<int16_t>(grow_a), 1});
    const int32_t life_b = 30 + static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 31u);
    const int32_t grow_b = 50 + static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 26u);
    spawn_particle_type04(ctx, Type04Params{at_point, Ps2Vec{}, 0x1fffffffu, 0x004f4f4fu, dvs_frames(ctx, life_b), 40,
                                            static_cast<int16_t>(grow_b), 0});
}

void dvs_impact(ServicesContext& ctx, uint64_t m, const Ps2Vec& before) {
    MobyArray& t = ctx.table;
    const int64_t shooter = int64_t{dvs_i(t, m, dsp::kShooter)} - 1;
    const bool has_shooter = dvs_row_valid(t, shooter);
    // Tests the whole step just flown, so a thin obstacle between the two positions is not
    // skipped.
    const CollisionResult hit = collision_segment_query(ctx, before, t[m].position, 16, has_shooter ? 1 : 0,
                                                        has_shooter ? static_cast<uint64_t>(shooter) : 0);
    if (hit.kind == kHitMoby) {
        if (has_shooter && hit.moby_index == static_cast<uint64_t>(shooter)) return;
        const Ps2Vec v = pvar_read_vec4(t, m, dsp::kVelocity);
        const Ps2Float speed = ps2_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The z part is fixed at one whatever the pitch, so this is not a unit vector.
        const Ps2Vec direction{v.x / speed, v.y / speed, ps2::kOne, ps2::kZero};
        attack_submit(ctx, hit.moby_index, m, ps2::kOne, 0x10003, {hit.point.x, hit.point.y, hit.point.z, ps2::kZero},
                      direction);
        t[m].state = kDvsBursting;
    } else if (hit.kind == kHitLevel && has_shooter) {
        t[m].state = kDvsBursting;
    }
}

void dvs_fly(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int64_t target = int64_t{dvs_i(t, m, dsp::kTarget)} - 1;
    const bool target_valid = dvs_row_valid(t, target);
    // Marking the burst does not end the tick: the shot still leaves its trail, moves and can hit
    // something, and the next update removes it. Target states 253 and 254 count as gone.
    if (!target_valid || t[target].state == 253 || t[target].state == 254) t[m].state = kDvsBursting;
    const uint8_t body = hero_body_override(ctx);
    if (target_valid && (body == 1 || body == 2) && ctx.hero_found && static_cast<uint64_t>(target) == ctx.hero_slot)
        dvs_home(ctx, m, ctx.hero_slot, body);
    dvs_trail(ctx, m);
    const Ps2Vec before = t[m].position;
    const Ps2Vec v = pvar_read_vec4(t, m, dsp::kVelocity);
    t[m].position = {before.x + v.x, before.y + v.y, before.z + v.z, before.w + v.w};
    const Ps2Vec& hero = ctx.hero.position;
    const Ps2Float hx = hero.x - before.x, hy = hero.y - before.y, hz = hero.z - before.z;
    const Ps2Float gap = ps2_sqrt(hx * hx + hy * hy + hz * hz);
    const Ps2Float last = pvar_read_word(t, m, dsp::kLastGap);
    // The flags and the old gap must be tested before they are updated. Gaps of 6, 4.5 and 4.8 set
    // kClosing on the second tick and play the sound on the third, when the gap is under 5 and
    // growing again.
    if (dvs_i(t, m, dsp::kFlyBy) == 0 && gap < kDvsFlyByRange && gap > last && dvs_i(t, m, dsp::kClosing) != 0) {
        push_moby_event(ctx, 0, 0, m);
        dvs_set_i(t, m, dsp::kFlyBy, 1);
    }
    if (last > gap) dvs_set_i(t, m, dsp::kClosing, 1);
    pvar_write_f32(t, m, dsp::kLastGap, gap);
    dvs_impact(ctx, m, before);
    const int32_t life = dvs_i(t, m, dsp::kLife);
    // A life of 3 gives three flying ticks; a life of zero or less still gives one.
    if (life > 1) {
        dvs_set_i(t, m, dsp::kLife, life - 1);
    } else {
        dvs_set_i(t, m, dsp::kLife, 0);
        t[m].state = kDvsBursting;
    }
}

}  // namespace

Ps2Float dodiv_drone_shot_meeting_time(Ps2Float f, Ps2Float dx, Ps2Float dy, Ps2Float h, Ps2Float vx, Ps2Float vy) {
    const Ps2Float a = f * f - (vx * vx + vy * vy);
    const Ps2Float b = dvs_c(-2.0f) * (vx * dx + vy * dy);
    // With c = -(h^2 + |d|^2) the usual -4ac turns into a plus. A shot of speed 1 at a still
    // target with d = (3, 0) and h = 4 gives a = 1, b = 0, l = 10 and so a meeting after 5 ticks.
    const Ps2Float l = ps2_sqrt(ps2_abs(dvs_c(4.0f) * a * (h * h + dx * dx + dy * dy) + b * b));
    const Ps2Float twice = ps2::kTwo * a;
    const Ps2Float r0 = (l - b) / twice;
    const Ps2Float r1 = (-b - l) / twice;
    const bool p0 = r0 > ps2::kZero, p1 = r1 > ps2::kZero;
    // Both roots can be positive only when a is negative, that is, when the target moves faster
    // than the shot.
    if (p0 && p1) return r0 > r1 ? r0 : r1;
    if (p0) return r0;
    if (p1) return r1;
    return ps2::kZero;
}

void dodiv_drone_shot_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dsp::kBlock);
    if (t[slot].state == kDvsBursting) {
        const float glow = ctx.game.current_level == 10 ? 0.0f : 13.0f;
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.25f, glow, slot, t[slot].position, -1);
        push_moby_event_ex(ctx, 0, 0, slot, kDodivDroneShotBurstSound);
        // Comes last, because the effect and the sound still use this slot.
        despawn_moby(ctx, slot);
        return;
    }
    if (t[slot].state == kDvsFlying) dvs_fly(ctx, slot);
}

}  // namespace qz::game
