/*
 * Flies a moby along a path of points joined by Hermite curves. flyer_group_update runs one state
 * a tick: 0 sets up, 1 follows the path, 2 waits for a path and 3 counts down a pause. Set-up goes
 * through flyer_path_start, which measures the path into the w of its points and fills the private
 * block with the curve ends and tangents that fly_follow then moves along. fly_follow works one
 * step ahead: it places the flyer on the point found last tick and computes the next one, so that
 * the direction of travel is known.
 */
#include "qz-game/src/moby_update/classes/flyer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/particles/type10.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fly_pv = flyer_pvar;

constexpr float kFlyerPi = 3.1415927f;
constexpr float kFlyerTwoPi = 6.2831855f;
constexpr float kFlyerDegree = 0.017453292f;

float fly_h(Ps2Float x) { return x.to_host(); }
Ps2Float fly_f(float x) { return Ps2Float::from_host(x); }

float fly_rf(const MobyArray& t, uint64_t slot, uint64_t o) { return fly_h(pvar_read_word(t, slot, o)); }
void fly_wf(MobyArray& t, uint64_t slot, uint64_t o, float v) { pvar_write_f32(t, slot, o, fly_f(v)); }
int32_t fly_ri32(const MobyArray& t, uint64_t slot, uint64_t o) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, slot, o));
}
void fly_wi32(MobyArray& t, uint64_t slot, uint64_t o, int32_t v) {
    pvar_write_u32(t, slot, o, std::bit_cast<uint32_t>(v));
}
int16_t fly_ri16(const MobyArray& t, uint64_t slot, uint64_t o) {
    return std::bit_cast<int16_t>(pvar_read_u16(t, slot, o));
}
void fly_wi16(MobyArray& t, uint64_t slot, uint64_t o, int16_t v) {
    pvar_write_u16(t, slot, o, std::bit_cast<uint16_t>(v));
}
uint8_t fly_ru8(const MobyArray& t, uint64_t slot, uint64_t o) { return at(t[slot].pvars, o); }
// The fourth lane is kept because in a path point it holds the length of the segment starting
// there, which fly_follow reads from its start point.
FlyerVec fly_rv(const MobyArray& t, uint64_t slot, uint64_t o) {
    const Ps2Vec v = pvar_read_vec4(t, slot, o);
    return {fly_h(v.x), fly_h(v.y), fly_h(v.z), fly_h(v.w)};
}
Ps2Vec fly_ps2(const FlyerVec& v) { return {fly_f(v[0]), fly_f(v[1]), fly_f(v[2]), fly_f(v[3])}; }
FlyerVec fly_host(const Ps2Vec& v) { return {fly_h(v.x), fly_h(v.y), fly_h(v.z), fly_h(v.w)}; }
void fly_wv(MobyArray& t, uint64_t slot, uint64_t o, const FlyerVec& v) { pvar_write_vec4(t, slot, o, fly_ps2(v)); }

float fly_len3(float x, float y, float z) { return host::sqrt_f32(x * x + y * y + z * z); }

// atan2 that answers 0 for the origin.
float fly_atan2(float y, float x) { return (y == 0.0f && x == 0.0f) ? 0.0f : host::atan2_f32(y, x); }

// The path of the index when it names one.
PathPoints* fly_path(GameState& game, int32_t path) {
    // A negative index and one past the table both give null, so callers need a single test.
    if (path < 0 || static_cast<uint64_t>(path) >= game.path_table.size()) return nullptr;
    return &at(game.path_table, static_cast<uint64_t>(path));
}

FlyerVec fly_point(std::span<const Ps2Vec> points, int64_t i) {
    // An index outside the path yields the zero vector instead of failing.
    if (i < 0 || static_cast<uint64_t>(i) >= points.size()) return {};
    return fly_host(at(points, static_cast<uint64_t>(i)));
}

bool fly_closed(const MobyArray& t, uint64_t slot) { return (fly_ru8(t, slot, fly_pv::kPathFlags) & 0x80) == 0; }

// The index after k + 1 on a path whose last index is `last`.
int32_t fly_wrap_index(int32_t i, int32_t last) {
    // On a closed path of 5 points `last` is 4, so index 5 comes back as 0. Negative indices pass
    // through unchanged.
    if (i > last) return i % strict_add(last, 1);
    return i;
}

// The point in front of, beside and above a rotation: row 0 of the Euler
// matrix of (bank, pitch, yaw).
FlyerVec fly_forward(const Ps2Vec& rotation) {
    const float y = fly_h(rotation.y), z = fly_h(rotation.z);
    const float sy = host::sin_f32(y), cy = host::cos_f32(y);
    const float sz = host::sin_f32(z), cz = host::cos_f32(z);
    // Bank turns about this axis and so does not appear. A positive pitch gives a negative z, nose
    // down, which is why the pitch targets below are negated.
    return {cy * cz, cy * sz, -sy, 0.0f};
}

FlyerVec fly_unit_or_same(FlyerVec v) {
    const float len = fly_len3(v[0], v[1], v[2]);
    // A zero vector is returned as it is, since dividing by its length would give NaN.
    if (len == 0.0f) return v;
    return {v[0] / len, v[1] / len, v[2] / len, v[3]};
}

bool fly_combat_level(const GameState& game) { return game.current_level == 3 || game.current_level == 9; }

// The view flag: false when the flyer is seen.
bool fly_unseen(const ServicesContext& ctx, const MobyRecord& m) {
    if (m.class_id == kFlyerAlwaysSeenClass) return false;
    // Without a view to test against, the flyer counts as unseen, and fly_follow then takes its
    // short way through the orientation.
    if (ctx.view == nullptr) return true;
    const Ps2Float scale = fly_f(1.0f / 1024.0f);
    const Ps2Vec sphere{formats::ps2_mul(m.bounds.x, scale), formats::ps2_mul(m.bounds.y, scale),
                        formats::ps2_mul(m.bounds.z, scale), formats::ps2_mul(m.bounds.w, scale)};
    const float far = static_cast<float>(std::bit_cast<int16_t>(m.spawn_mark));
    return sphere_outside_view(*ctx.view, fly_f(far), sphere);
}

// One chord walk over a segment: the sum of the 20 chords at t = j x 0.05.
float fly_curve_length(const FlyerVec& p0, const FlyerVec& t0, const FlyerVec& t1, const FlyerVec& p1) {
    float sum = 0.0f;
    FlyerVec prev = p0;
    for (int j = 1; j <= 20; ++j) {
        // t is computed from j each time, so rounding does not build up over the walk. The chords
        // cut the bends, which makes the sum a little less than the true length of a curved
        // segment.
        const FlyerVec c = flyer_hermite(p0, t0, t1, p1, static_cast<float>(j) * 0.05f);
        sum = sum + fly_len3(c[0] - prev[0], c[1] - prev[1], c[2] - prev[2]);
        prev = c;
    }
    return sum;
}

void fly_spawn_puffs(ServicesContext& ctx, const FlyerVec& p, const FlyerVec& u) {
    for (int k = 0; k < 2; ++k) {
        const float speed = fly_h(ps2_rand_float(ctx.seed, fly_f(0.016f), fly_f(0.031f)));
        const FlyerVec vel{u[0] * speed, u[1] * speed, u[2] * speed, 0.0f};
        particle_type_count(ctx.game, 10);
        if (ctx.particles != nullptr) {
            if (!particle_type10_spawn(*ctx.particles, ctx.seed, fly_ps2(p), fly_ps2(vel)))
                particle_spawn_failed(ctx.game);
        } else {
            // With no particle store a number is still drawn and dropped, so the seed moves on in
            // this case as well.
            ps2_rand_float(ctx.seed, fly_f(60900.0f), fly_f(90300.0f));
        }
    }
}

// ---- State 0: initialisation -------------------------------------------------

const FlyerStartLayout kFlyerStartLayout{
    fly_pv::kSegment, fly_pv::kPhaseByte, fly_pv::kClearWord, fly_pv::kStartDistance, fly_pv::kStartYaw,
    fly_pv::kClearFloat, fly_pv::kCurrent, fly_pv::kT, fly_pv::kTension, fly_pv::kBias, fly_pv::kEndTangent,
    fly_pv::kStartPoint, fly_pv::kEndPoint, fly_pv::kBankStep, fly_pv::kPitchStep, fly_pv::kLateral,
    fly_pv::kCountdown, fly_pv::kWobbleAmplitude, fly_pv::kWobblePhase, fly_pv::kLookAhead};

void fly_initialise(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t path = fly_ri32(t, slot, fly_pv::kPath);
    PathPoints* points = fly_path(ctx.game, path);
    if (points != nullptr && !points->empty()) {
        const FlyerVec a = fly_host(points->front()), b = fly_host(points->back());
        // When the last point lies within 0.5 of the first it merely closes the loop, and keeping
        // it would leave a segment of almost no length. The point is removed from the game state's
        // path itself, so other users of the path see the change. It has to go before the path is
        // measured.
        if (fly_len3(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 0.5f) points->pop_back();
    }
    t[slot].activation_distance = 255;
    fly_wi16(t, slot, fly_pv::kMarker, -1);
    for (uint64_t o : {fly_pv::kLateral, fly_pv::kVertical}) {
        const float v = fly_rf(t, slot, o);
        // A value above 500 stands for a random range in thousandths: 3000 with a draw of -0.5
        // becomes -1.5. The result normally falls below 500, so a later set-up leaves it alone.
        if (v > 500.0f) {
            const float r = fly_h(ps2_rand_float(ctx.seed, fly_f(-1.0f), fly_f(1.0f)));
            fly_wf(t, slot, o, (v * r) / 1000.0f);
        }
    }
    // An index of -1 means no path and is not counted; any other index that names no path is.
    if (path == -1) {
        t[slot].state = 2;
        return;
    }
    if (points == nullptr) {
        bump_named_counter(ctx.game, "flyer: spline index out of range");
        t[slot].state = 2;
        return;
    }
    // A path without points has no segment to follow: it counts as no path.
    if (points->empty()) {
        t[slot].state = 2;
        return;
    }
    flyer_path_start(ctx, slot, kFlyerStartLayout, path, *points, fly_closed(t, slot));
    const uint8_t emitters = fly_ru8(t, slot, fly_pv::kEmitters);
    if ((emitters & kFlyerEmitterParticles) == 0 && (emitters & 0x1e) != 0) {
        for (uint32_t b = 1; b <= 4; ++b) {
            if ((emitters & (1u << b)) == 0) continue;
            const FlyerVec joint = moby_joint_world(ctx, slot, b - 1);
            const FlyerVec here = fly_host(t[slot].position);
            const FlyerVec dir =
                fly_unit_or_same({joint[0] - here[0], joint[1] - here[1], joint[2] - here[2], joint[3] - here[3]});
            flyer_place_attachment(t, slot, b, joint, dir);
        }
    }
    // The delay is tested after the path start, so a delayed flyer already stands at its starting
    // point while it waits.
    if (fly_ri16(t, slot, fly_pv::kStartDelay) >= 1) {
        t[slot].state = 3;
        return;
    }
    if (fly_combat_level(ctx.game)) pvar_write_u16(t, slot, fly_pv::kCombatWord, 0);
    t[slot].state = 1;
}

// ---- State 1: following the path -----------------------------------------------

void fly_follow(ServicesContext& ctx, uint64_t slot, bool unseen) {
    MobyArray& t = ctx.table;
    const int32_t path = fly_ri32(t, slot, fly_pv::kPath);
    PathPoints* points = fly_path(ctx.game, path);
    // A path emptied since initialisation has nothing to advance along.
    if (points == nullptr || points->empty()) return;
    const int32_t n = saturating_cast<int32_t>(static_cast<double>(points->size()));
    const bool closed = fly_closed(t, slot);
    const float tension = fly_rf(t, slot, fly_pv::kTension), bias = fly_rf(t, slot, fly_pv::kBias);

    // 1. The advance onto the next segment.
    float tt = fly_rf(t, slot, fly_pv::kT);
    if (tt >= 1.0f) {
        // The excess over 1 is carried into the new segment to keep the motion even: 1.03 goes on
        // at 0.03. One segment at most is passed in a tick.
        tt = tt - 1.0f;
        const int32_t last = closed ? n - 1 : 0;
        const int32_t k = fly_wrap_index(strict_add(fly_ri32(t, slot, fly_pv::kSegment), 1), last);
        fly_wi32(t, slot, fly_pv::kSegment, k);
        const FlyerVec end_tangent = flyer_path_tangent(n, closed, *points, k, 1, tension, bias);
        const FlyerVec end_point = fly_point(*points, fly_wrap_index(strict_add(k, 1), last));
        // The old end becomes the new start, so each start must be written before its end is
        // replaced. Sharing the tangent keeps the direction continuous where two segments meet,
        // and the start point brings its segment's length along in w.
        fly_wv(t, slot, fly_pv::kStartTangent, fly_rv(t, slot, fly_pv::kEndTangent));
        fly_wv(t, slot, fly_pv::kEndTangent, end_tangent);
        fly_wv(t, slot, fly_pv::kStartPoint, fly_rv(t, slot, fly_pv::kEndPoint));
        fly_wv(t, slot, fly_pv::kEndPoint, end_point);
        fly_wf(t, slot, fly_pv::kT, tt);
    }

    // 2. The speed and its wobble.
    const float phase = fly_rf(t, slot, fly_pv::kWobblePhase);
    // The speed swings around its set value by the amplitude; the phase advances by a step given
    // in degrees.
    const float v = host::sin_f32(phase) * fly_rf(t, slot, fly_pv::kWobbleAmplitude) + fly_rf(t, slot, fly_pv::kSpeed);
    fly_wf(t, slot, fly_pv::kWobblePhase, flyer_wrap(phase + fly_rf(t, slot, fly_pv::kWobbleStep) * kFlyerDegree));

    // 3. The step along the curve, corrected to the speed.
    const FlyerVec p0 = fly_rv(t, slot, fly_pv::kStartPoint), p1 = fly_rv(t, slot, fly_pv::kEndPoint);
    const FlyerVec t0 = fly_rv(t, slot, fly_pv::kStartTangent), t1 = fly_rv(t, slot, fly_pv::kEndTangent);
    const FlyerVec ahead = fly_rv(t, slot, fly_pv::kLookAhead);
    const float length = p0[3];
    float dt = 0.0f;
    FlyerVec next{};
    const bool one_point = p0[0] == p1[0] && p0[1] == p1[1] && p0[2] == p1[2] && t0[0] == 0.0f && t0[1] == 0.0f &&
                           t0[2] == 0.0f && t1[0] == 0.0f && t1[1] == 0.0f && t1[2] == 0.0f;
    if (length == 0.0f || one_point) {
        // A segment of no length (or a curve that is one point, whose summed
        // chords are only rounding) would give an endless step: it is passed
        // at once, the flyer standing on its end point.
        dt = 1.0f - tt;
        next = flyer_hermite(p0, t0, t1, p1, 1.0f);
    } else {
        // First guess: the share of the segment's length covered at speed v. Equal steps of t do
        // not cover equal distances on a curve, so the guess can be long or short.
        dt = v / length;
        next = flyer_hermite(p0, t0, t1, p1, tt + dt);
        if ((fly_ru8(t, slot, fly_pv::kEmitters) & kFlyerNoSpeedCorrection) == 0) {
            const float ex = next[0] - ahead[0], ey = next[1] - ahead[1], ez = next[2] - ahead[2];
            const float d2 = ex * ex + ey * ey + ez * ez;
            if (d2 != 0.0f) {
                // One correction by the distance the guess really covered: with v 0.2 and a
                // distance of 0.25, dt is multiplied by 0.8. It is not repeated, so the result is
                // close to v rather than exact.
                dt = dt * (v / host::sqrt_f32(d2));
                next = flyer_hermite(p0, t0, t1, p1, tt + dt);
            }
        }
    }

    // 4. The direction of travel.
    const float dx = next[0] - ahead[0], dy = next[1] - ahead[1], dz = next[2] - ahead[2];
    const float yaw_target = fly_atan2(dy, dx);

    // 5. The orientation.
    MobyRecord& m = t[slot];
    if (!unseen) {
        float bank = fly_h(m.rotation.x), pitch = fly_h(m.rotation.y), yaw = fly_h(m.rotation.z);
        const float offset = static_cast<float>(fly_ri16(t, slot, fly_pv::kYawOffset)) * kFlyerDegree;
        const float wanted = flyer_wrap(yaw_target + offset);
        // Wrapping the difference turns the flyer the shorter way round: from 3.0 to -3.0 the raw
        // error is -6.0, the wrapped one about 0.283.
        const float yaw_error = flyer_wrap(wanted - yaw);
        // The yaw closes a fixed share of its error each tick; a divisor of 8 closes one eighth.
        // The same step sets the bank further down.
        const float s = (1.0f / fly_rf(t, slot, fly_pv::kYawDivisor)) * yaw_error;
        yaw = flyer_wrap(yaw + s);

        const float flat = dx * dx + dy * dy;
        const float pitch_target = (dz == 0.0f && flat == 0.0f) ? 0.0f : -host::atan2_f32(dz, host::sqrt_f32(flat));
        const float pitch_error = flyer_wrap(pitch_target - pitch);
        const float pitch_step =
            flyer_turn_step(fly_rf(t, slot, fly_pv::kPitchRate), fly_rf(t, slot, fly_pv::kPitchStep), pitch_error);
        pitch = flyer_wrap(pitch + pitch_step);
        // The step is stored because flyer_turn_step builds the next one from it; without it the
        // turn would start from rest every tick.
        fly_wf(t, slot, fly_pv::kPitchStep, pitch_step);

        const auto turn_wrap = [](float a) {
            // Drops whole turns in one go, for products that may be several turns long: 7.0 comes
            // out as about 0.717.
            const float q = (a + kFlyerPi) / kFlyerTwoPi;
            return (q - host::trunc_f32(q)) * kFlyerTwoPi - kFlyerPi;
        };
        // The bank follows the yaw step, so the flyer leans while it turns. With bank 0, b1 0.2
        // and a blend of 0.5 the target b2 is -0.1, a lean of the opposite sign to b1.
        const float b1 = turn_wrap(s * fly_rf(t, slot, fly_pv::kBankGain));
        const float diff = flyer_wrap(bank - b1);
        const float b2 = turn_wrap(diff * fly_rf(t, slot, fly_pv::kBankBlend));
        const float bank_error = flyer_wrap(b2 - bank);
        const float bank_step =
            flyer_turn_step(fly_rf(t, slot, fly_pv::kBankRate), fly_rf(t, slot, fly_pv::kBankStep), bank_error);
        bank = flyer_wrap(bank + bank_step);
        fly_wf(t, slot, fly_pv::kBankStep, bank_step);
        t[slot].rotation.x = fly_f(bank);
        t[slot].rotation.y = fly_f(pitch);
        t[slot].rotation.z = fly_f(yaw);
    } else {
        // An unseen flyer faces its direction of travel at once, level and without easing. The
        // stored pitch and bank steps are left as they were.
        m.rotation = {fly_f(0.0f), fly_f(0.0f), fly_f(yaw_target), fly_f(0.0f)};
    }

    // 6. The step taken.
    fly_wf(t, slot, fly_pv::kT, tt + dt);
    fly_wv(t, slot, fly_pv::kCurrent, ahead);
    fly_wv(t, slot, fly_pv::kLookAhead, {next[0], next[1], next[2], p0[3]});
    t[slot].position = fly_ps2(ahead);
    // The offset uses the rotation just set. It does not pile up, because the position is written
    // anew from the path each tick.
    if (!unseen) flyer_apply_offset(t, slot, fly_pv::kLateral);

    // 7. The emitters.
    const uint8_t emitters = fly_ru8(t, slot, fly_pv::kEmitters);
    if ((emitters & 0x1f) != 0) {
        // Puffs appear when the countdown stands at 0, which is then set to 6, making one burst
        // every 7 ticks. After a path start the count is 7, so the first burst comes on the eighth
        // tick of following.
        const uint8_t countdown = fly_ru8(t, slot, fly_pv::kCountdown);
        uint32_t joint = 0;
        for (uint32_t b = 0; b <= 4; ++b) {
            if ((emitters & (1u << b)) == 0) continue;
            const FlyerVec p = moby_joint_world(ctx, slot, joint);
            ++joint;
            const FlyerVec here = fly_host(t[slot].position);
            const FlyerVec u = fly_unit_or_same({p[0] - here[0], p[1] - here[1], p[2] - here[2], p[3] - here[3]});
            if ((emitters & kFlyerEmitterParticles) == 0) {
                flyer_place_attachment(t, slot, b, p, u);
            } else if (countdown == 0) {
                fly_spawn_puffs(ctx, p, u);
            }
        }
        const uint8_t c = countdown == 0 ? 7 : countdown;
        pvar_write_u8(t, slot, fly_pv::kCountdown, static_cast<uint8_t>(c - 1));
    }

    // 8. The combat block of levels 3 and 9 is not carried out.
    if (fly_combat_level(ctx.game)) bump_named_counter(ctx.game, "flyer: level 3/9 combat block");
}

void fly_waiting(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t path = fly_ri32(t, slot, fly_pv::kPath);
    if (path == -1) return;
    // An empty path stays no path until it has points.
    const PathPoints* points = fly_path(ctx.game, path);
    if (points != nullptr && points->empty()) return;
    // Returning to state 0 runs the whole set-up again with the path that has been put in the
    // block since.
    t[slot].state = 0;
    fly_wi16(t, slot, fly_pv::kMarker, -1);
}

// The pause counts down as an unsigned half word: a unit that pauses its
// flyer from outside (the dock flyers write 36000) holds it that long; a
// start delay reaches here only when it is 1 or more, where both readings agree.
void fly_delay(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint16_t d = pvar_read_u16(t, slot, fly_pv::kStartDelay);
    // Taking the larger of d and 1 keeps the subtraction from going below 0. A delay of 3 is
    // stored as 2, then 1, and the third tick starts the flight.
    const int32_t left = std::max<int32_t>(d, 1) - 1;
    if (d != 0 && left != 0) {
        pvar_write_u16(t, slot, fly_pv::kStartDelay, static_cast<uint16_t>(left));
        return;
    }
    fly_wi16(t, slot, fly_pv::kStartDelay, 0);
    t[slot].state = 1;
}

}  // namespace

float flyer_wrap(float a) {
    // Takes off a single turn, so the result lies in [-pi, pi) only for inputs less than about one
    // turn outside it: 4.0 gives -2.283, but 10.0 gives 3.717. A NaN stays NaN.
    if (a >= kFlyerPi || std::isnan(a)) return (a + -kFlyerPi) + -kFlyerPi;
    if (a < -kFlyerPi) return (a + kFlyerPi) + kFlyerPi;
    return a;
}

FlyerVec flyer_path_tangent(int32_t n, bool closed, std::span<const Ps2Vec> points, int32_t i, int32_t d,
                            float tension, float bias) {
    const int32_t cur = strict_add(i, d);
    const int32_t last = closed ? strict_sub(n, 1) : 0;
    int32_t prev = strict_sub(cur, 1);
    if (prev < 0) {
        // The point before the first is the last one on a closed path: with 5 points, cur 0 gives
        // prev 4.
        prev = strict_add(cur, last);
        if (prev < 1) prev = 0;
    }
    const FlyerVec pp = fly_point(points, fly_wrap_index(prev, last));
    const FlyerVec pc = fly_point(points, fly_wrap_index(cur, last));
    const FlyerVec pn = fly_point(points, fly_wrap_index(strict_add(cur, 1), last));
    const float ax = pc[0] - pp[0], ay = pc[1] - pp[1], az = pc[2] - pp[2];
    const float bx = pn[0] - pc[0], by = pn[1] - pc[1], bz = pn[2] - pc[2];
    // Weights for the chords into and out of the point. With tension and bias 0 both are one half
    // and the tangent is the mean of the chords; a tension of 1 makes it zero, and a positive bias
    // favours the incoming chord.
    const float ca = ((1.0f - tension) * (1.0f + bias)) / 2.0f;
    const float cb = ((1.0f - tension) * (1.0f - bias)) / 2.0f;
    FlyerVec tan{ca * ax + cb * bx, ca * ay + cb * by, ca * az + cb * bz, 0.0f};
    // Caps the tangent at 1.1 times the shorter chord, so that a long neighbour cannot make the
    // curve overshoot or loop on a short one. Chords of 1 and 10 in line have a mean of 5.5, which
    // is cut to 1.1.
    const float limit = 1.1f * std::min(fly_len3(ax, ay, az), fly_len3(bx, by, bz));
    const float len = fly_len3(tan[0], tan[1], tan[2]);
    if (len > limit) {
        const float k = limit / len;
        tan = {tan[0] * k, tan[1] * k, tan[2] * k, 0.0f};
    }
    return tan;
}

FlyerVec flyer_hermite(const FlyerVec& p0, const FlyerVec& t0, const FlyerVec& t1, const FlyerVec& p1, float t) {
    const float t2 = t * t;
    const float t3 = t * t2;
    // The weights give exactly p0 at t 0 and p1 at t 1. A t beyond 1 is not clamped and runs on
    // past p1, which fly_follow makes use of on the last step of a segment. The fourth lane of the
    // result stays 0.
    const float h1 = (2.0f * t3 - 3.0f * t2) + 1.0f;
    const float h2 = (t3 - 2.0f * t2) + t;
    const float h3 = t3 - t2;
    const float h4 = 3.0f * t2 - 2.0f * t3;
    FlyerVec out{};
    for (size_t c = 0; c < 3; ++c) out[c] = h1 * p0[c] + h2 * t0[c] + h3 * t1[c] + h4 * p1[c];
    return out;
}

void flyer_segment_lengths(GameState& game, int32_t path, int32_t n) {
    PathPoints* points = fly_path(game, path);
    if (points == nullptr || n <= 0) return;
    const uint64_t count = static_cast<uint64_t>(n);
    for (uint64_t i = 0; i < count; ++i) {
        // n must not exceed the number of points, since both indices run up to n - 1.
        Ps2Vec& p = at(*points, i);
        const Ps2Vec& q = at(*points, (i + 1) % count);
        const float dx = fly_h(q.x) - fly_h(p.x), dy = fly_h(q.y) - fly_h(p.y), dz = fly_h(q.z) - fly_h(p.z);
        p.w = fly_f(fly_len3(dx, dy, dz));
        // Adding and removing 0.5 rounds the height to the precision of the sum, so a tiny value
        // such as 1e-9 becomes 0. It is done after this point's own length has been taken.
        p.z = fly_f((fly_h(p.z) + 0.5f) + -0.5f);
    }
}

void flyer_path_arc_lengths(GameState& game, int32_t path, int32_t n, bool closed, float tension, float bias) {
    PathPoints* points = fly_path(game, path);
    if (points == nullptr || n <= 0) return;
    const int32_t last = closed ? n - 1 : 0;
    FlyerVec tan = flyer_path_tangent(n, closed, *points, 0, 0, tension, bias);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t next = i < last ? i + 1 : (i + 1) % (last + 1);
        const FlyerVec tan_next = flyer_path_tangent(n, closed, *points, i, 1, tension, bias);
        const float length = fly_curve_length(fly_point(*points, i), tan, tan_next, fly_point(*points, next));
        // Replaces the straight length with that of the curve. Tangents read just x, y and z, so
        // changing w during the loop does not disturb the segments still to come.
        at(*points, static_cast<uint64_t>(i)).w = fly_f(length);
        // The tangent at the end of this segment is the one at the start of the next, which saves
        // working it out twice.
        tan = tan_next;
    }
}

float flyer_turn_step(float rate, float step, float error) {
    // The rate is in degrees per second, turned into radians per tick at 60 ticks a second: a rate
    // of 90 allows about 0.0262 a tick.
    const float most = (rate * kFlyerDegree) * 0.016666668f;
    const float g1 = ((10.0f * rate) * kFlyerDegree) * 0.00027777778f;
    const float g2 = ((5.0f * rate) * kFlyerDegree) * 0.00027777778f;
    // The drive is proportional to the error up to 0.157 radians, or 9 degrees, and constant
    // beyond that.
    float c = error / 0.15707964f;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    // The old step gains g1 times the drive and loses a share g2 of itself. At a rate of 90 and a
    // large error, the first step from rest is about 0.0044, so the turn builds up over several
    // ticks.
    float q = (g1 * c - g2 * step) + step;
    // A rate of 0 sets no cap; both gains are then 0 as well, and the old step carries on.
    if (most != 0.0f) {
        if (q > most) q = most;
        if (q < -most) q = -most;
    }
    const float span = std::fabs(error);
    // The step is never larger than the error left, so the turn ends on its target without passing
    // it.
    if (q > span) q = span;
    if (q < -span) q = -span;
    return q;
}

void flyer_apply_offset(MobyArray& table, uint64_t slot, uint64_t offset) {
    const float a = fly_rf(table, slot, offset), b = fly_rf(table, slot, strict_add(offset, uint64_t{4}));
    if (a == 0.0f && b == 0.0f) return;
    MobyRecord& m = table[slot];
    const FlyerVec fw = fly_forward(m.rotation);
    // The side axis is the forward one turned a quarter to the right and laid flat, and up is
    // square to both. Facing along x and level, an offset of 2 and 1 moves the flyer by -2 in y
    // and +1 in z. Bank has no part in it, and at a pitch both axes shorten by its cosine.
    const float side[3] = {fw[1], -fw[0], 0.0f};
    const float up[3] = {-fw[2] * fw[0], -fw[2] * fw[1], fw[1] * fw[1] + fw[0] * fw[0]};
    m.position.x = fly_f(fly_h(m.position.x) + side[0] * a + up[0] * b);
    m.position.y = fly_f(fly_h(m.position.y) + side[1] * a + up[1] * b);
    m.position.z = fly_f(fly_h(m.position.z) + side[2] * a + up[2] * b);
}

void flyer_path_start(ServicesContext& ctx, uint64_t slot, const FlyerStartLayout& l, int32_t path,
                      std::span<const Ps2Vec> points, bool closed) {
    MobyArray& t = ctx.table;
    const int32_t n = saturating_cast<int32_t>(static_cast<double>(points.size()));
    pvar_write_u8(t, slot, l.phase_byte, 0);
    pvar_write_u32(t, slot, l.clear_word, 0);
    // Measured before the start point is copied, so that the copies carry a length in their fourth
    // lane.
    flyer_segment_lengths(ctx.game, path, n);
    int32_t k = fly_ri32(t, slot, l.segment);
    // A segment of 1 or more set beforehand is kept; otherwise the flyer starts from the point
    // nearest to where it was placed.
    if (k < 1) {
        std::vector<PolylinePoint> poly;
        poly.reserve(points.size());
        for (const Ps2Vec& p : points) poly.push_back(fly_host(p));
        const uint64_t nearest = nearest_point_index(poly, 0.0f, fly_host(t[slot].position));
        k = static_cast<int32_t>(nearest);
        if (k == n - 1 && closed) k = 0;
        fly_wi32(t, slot, l.segment, k);
    }
    const FlyerVec s = fly_point(points, std::max(k, 0));
    const FlyerVec pos = fly_host(t[slot].position);
    // Distance and yaw to the start are taken before the position is overwritten below.
    fly_wf(t, slot, l.start_distance, fly_len3(pos[0] - s[0], pos[1] - s[1], pos[2] - s[2]));
    fly_wf(t, slot, l.start_yaw, fly_atan2(s[1] - pos[1], s[0] - pos[0]));
    pvar_write_u8(t, slot, l.phase_byte, 2);
    pvar_write_u32(t, slot, l.clear_word, 0);
    pvar_write_u32(t, slot, l.clear_float, 0);
    fly_wv(t, slot, l.current, s);
    // Start and end point are both s, a segment without length. Beginning at t 1 makes fly_follow
    // advance to a real segment on its first tick.
    fly_wf(t, slot, l.t, 1.0f);
    const float tension = fly_rf(t, slot, l.tension), bias = fly_rf(t, slot, l.bias);
    const FlyerVec tan = flyer_path_tangent(n, closed, points, k, 0, tension, bias);
    fly_wv(t, slot, l.end_tangent, tan);
    fly_wv(t, slot, l.start_point, s);
    fly_wv(t, slot, l.end_point, s);
    MobyRecord& m = t[slot];
    m.rotation.x = fly_f(0.0f);
    m.rotation.y = fly_f(-fly_atan2(tan[2], host::sqrt_f32(tan[0] * tan[0] + tan[1] * tan[1])));
    m.rotation.z = fly_f(fly_atan2(tan[1], tan[0]));
    fly_wf(t, slot, l.bank_step, 0.0f);
    fly_wf(t, slot, l.pitch_step, 0.0f);
    m.position = fly_ps2(s);
    flyer_apply_offset(t, slot, l.lateral);
    pvar_write_u8(t, slot, l.countdown, 7);
    const float phase = fly_rf(t, slot, l.wobble_phase);
    // A phase above one turn is read as degrees, so 90 becomes 1.571. Exactly -1 asks for a random
    // phase, drawn only when there is an amplitude for it to act on.
    if (phase > kFlyerTwoPi) {
        fly_wf(t, slot, l.wobble_phase, phase * kFlyerDegree);
    } else if (phase == -1.0f && fly_rf(t, slot, l.wobble_amplitude) != 0.0f) {
        fly_wf(t, slot, l.wobble_phase, fly_h(ps2_rand_angle(ctx.seed)));
    }
    // The first tick of following puts the flyer on the look-ahead point, so it has to be the
    // start point here.
    fly_wv(t, slot, l.look_ahead, fly_rv(t, slot, l.end_point));
    flyer_path_arc_lengths(ctx.game, path, n, closed, tension, bias);
}

void flyer_place_attachment(MobyArray& table, uint64_t slot, uint32_t emitter, const FlyerVec& position,
                            const FlyerVec& direction) {
    const int32_t row = fly_ri32(table, slot, strict_add(fly_pv::kEffectRows, uint64_t{4} * emitter));
    // A row that is negative or past the table means this emitter has no effect attached. The size
    // test after it covers the writes up to byte 139.
    if (row < 0 || static_cast<uint64_t>(row) >= table.size()) return;
    const uint64_t effect = static_cast<uint64_t>(row);
    if (table[effect].pvars.size() < 144) return;
    // The bit is added and the rest of the word kept.
    pvar_write_u32(table, effect, 112, pvar_read_u32(table, effect, 112) | 0x1000u);
    table[effect].position = fly_ps2(position);
    fly_wf(table, effect, 128, direction[0]);
    fly_wf(table, effect, 132, direction[1]);
    fly_wf(table, effect, 136, direction[2]);
}

void flyer_group_update(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    // The view test runs before the state's work, so it judges the bounds as they stood at the
    // start of the update.
    const bool unseen = fly_unseen(ctx, m);
    // The state is read once, so a change made by a handler takes effect on the next tick: a flyer
    // that has just been set up does not also move.
    const uint8_t state = m.state;
    const bool grouped = m.group < 128;
    // Grouped flyers keep in step on the console; that is not carried out.
    if (grouped && state != 0 && state != 3) bump_named_counter(ctx.game, "flyer: group synchronisation");
    switch (state) {
        case 0: fly_initialise(ctx, slot); break;
        case 1: fly_follow(ctx, slot, unseen); break;
        case 2: fly_waiting(ctx, slot); break;
        case 3: fly_delay(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
