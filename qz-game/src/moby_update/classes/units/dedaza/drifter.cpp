// The level-4 drifters (see drifter.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/drifter.hpp"

#include <array>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace drp = dedaza_drifter_pvar;
using host_words::f;
using host_words::h;
using DrV4 = std::array<float, 4>;

constexpr uint32_t kLevelQuery = 6;
// A 32nd of pi, so a drifter spinning about a single axis takes 64 ticks for a turn.
constexpr float kSpinPerTick = 0.0981747732f;
constexpr float kLookAhead = 5.0f;
constexpr float kDriftShare = 0.6f;
constexpr float kFallPerTick = -0.00333333365f;
constexpr float kBounceKeep = 0.25f;
constexpr float kSinkStep = 0.000833333354f;
constexpr float kShrinkPerTick = 0.99f;
constexpr uint8_t kShownDistance = 64;

DrV4 host4(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec words(const DrV4& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
DrV4 read4(const MobyArray& t, uint64_t slot, uint64_t at) { return host4(pvar_read_vec4(t, slot, at)); }
void write4(MobyArray& t, uint64_t slot, uint64_t at, const DrV4& v) { pvar_write_vec4(t, slot, at, words(v)); }

float length3(const DrV4& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// x, y and z brought to length `to` (zero for a zero vector); w kept.
DrV4 to_length(const DrV4& v, float to) {
    const float l = length3(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f, v[3]};
    const float k = to / l;
    return {v[0] * k, v[1] * k, v[2] * k, v[3]};
}
// v mirrored off the surface of normal n when it moves into it, in console
// arithmetic, every lane finite afterwards.
DrV4 bounced(const DrV4& v, const Ps2Vec& n) { return host4(to_ieee_lanes(reflect_off_plane_ps2(words(v), n))); }

bool hits(const CollisionResult& r) { return r.kind != kHitNone; }

// One generator step each: a wait of 120 to 2400 ticks, a life of 720 to 1200.
uint32_t new_wait(uint32_t& seed) { return static_cast<uint32_t>(ps2_randi(seed, 2281) + 120); }
uint32_t new_life(uint32_t& seed) { return static_cast<uint32_t>(ps2_randi(seed, 481) + 720); }

// Both words start equal, so length minus left is the number of ticks gone by, which the scale
// code in drifter_live relies on.
void set_counters(MobyArray& t, uint64_t slot, uint32_t ticks) {
    pvar_write_u32(t, slot, drp::kLength, ticks);
    pvar_write_u32(t, slot, drp::kLeft, ticks);
}

// The wait is drawn before the scale factor; swapping them would hand each a different number from
// the shared generator. The full scale must be taken before the moby's own scale is zeroed at the
// end.
void drifter_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, slot, drp::kHome, t[slot].position);
    set_counters(t, slot, new_wait(ctx.seed));
    const float full = rand_float_host(ctx.seed, 0.8f, 1.2f) * h(t[slot].scale);
    pvar_write_f32(t, slot, drp::kFullScale, f(full));
    t[slot].state = kDrifterWaiting;
    t[slot].scale = f(0.0f);
}

// Only the horizontal distance counts, so a camera high above still qualifies. A distance of
// exactly kDrifterNear is not near.
bool camera_near(const ServicesContext& ctx, const MobyRecord& m) {
    const Ps2Vec camera = to_ieee_lanes(ctx.view_position);
    const float dx = h(camera.x) - h(m.position.x), dy = h(camera.y) - h(m.position.y);
    return !(host::sqrt_f32(dx * dx + dy * dy) >= kDrifterNear);
}

void drifter_appear(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    DrV4 s{};
    for (int i = 0; i < 3; ++i) s[static_cast<size_t>(i)] = rand_float_host(ctx.seed, -1.0f, 1.0f);
    // Three draws give a random direction, brought to length 1. It serves as the axis for both the
    // starting rotation and the spin.
    const DrV4 u = to_length(s, 1.0f);
    MobyRecord& m = t[slot];
    m.spawn_mark = kShownDistance;
    m.activation_distance = 255;
    m.scale = f(0.0f);
    write4(t, slot, drp::kDrift, {0.0f, 0.0f, kDrifterSinkLimit, 0.0f});
    const float l = length3(u);
    // A zero direction has no axis and would divide by zero below, so such a drifter appears
    // unrotated and without spin.
    if (l == 0.0f) {
        m.rotation.x = m.rotation.y = m.rotation.z = f(0.0f);
        write4(t, slot, drp::kSpin, {});
        write4(t, slot, drp::kSteer, {});
    } else {
        // A direction of (0, 0, 1) gives a starting z rotation of pi and a z spin of pi/32 a tick.
        const float turn = host::kPi / l, spin = kSpinPerTick / l;
        m.rotation.x = f(u[0] * turn);
        m.rotation.y = f(u[1] * turn);
        m.rotation.z = f(u[2] * turn);
        write4(t, slot, drp::kSpin, {u[0] * spin, u[1] * spin, u[2] * spin, 0.0f});
        write4(t, slot, drp::kSteer, {u[0] * 0.0f, u[1] * 0.0f, u[2] * 0.0f, 0.0f});
    }
    set_counters(t, slot, new_life(ctx.seed));
    t[slot].state = kDrifterAlive;
}

void drifter_wait(ServicesContext& ctx, uint64_t slot) {
    // This test comes before the countdown, so the wait stands still while the camera is away and
    // resumes where it stopped.
    if (!camera_near(ctx, ctx.table[slot])) return;
    if (pvar_countdown_u32(ctx.table, slot, drp::kLeft) == 0) return;
    drifter_appear(ctx, slot);
}

// The look-ahead: the jitter and the new steering velocity are both brought
// to length 0, so it never moves the drifter (and a bounce off what lies
// ahead mirrors a zero vector); but its query, and its draw on a hit, belong
// to the tick.
void drifter_steer(ServicesContext& ctx, uint64_t slot, const DrV4& jitter) {
    MobyArray& t = ctx.table;
    const DrV4 v = read4(t, slot, drp::kSteer);
    const DrV4 j = to_length({jitter[0], jitter[1], jitter[2], 0.0f}, 0.0f);
    const DrV4 sum{v[0] + j[0], v[1] + j[1], v[2] + j[2], v[3]};
    const DrV4 ahead = to_length(sum, kLookAhead);
    const DrV4 p = host4(t[slot].position);
    const DrV4 goal{p[0] + ahead[0], p[1] + ahead[1], p[2] + ahead[2], p[3] + v[3]};
    const CollisionResult r = collision_segment_query(ctx, t[slot].position, words(goal), kLevelQuery, 0, 0);
    DrV4 steer = to_length(sum, 0.0f);
    // The draw happens only on a hit, and one value in eight leads to a bounce: a draw of
    // 0x00080000 shifts to 8, whose low three bits are 0.
    if (hits(r) && (rand_next(ctx.seed) >> 16 & 7u) == 0) steer = bounced(steer, r.normal);
    write4(t, slot, drp::kSteer, steer);
}

void drifter_live(ServicesContext& ctx, uint64_t slot, const DrV4& jitter) {
    MobyArray& t = ctx.table;
    pvar_countdown_u32(t, slot, drp::kLeft);
    drifter_steer(ctx, slot, jitter);
    // Motion: 0.6 of steering and drift, a constant fall on top.
    const DrV4 steer = read4(t, slot, drp::kSteer), drift = read4(t, slot, drp::kDrift);
    // With no steering and a drift z of -0.01, the z motion is 0.6 x -0.01 - 0.00333, about
    // -0.00933.
    DrV4 m{(steer[0] + drift[0]) * kDriftShare + 0.0f, (steer[1] + drift[1]) * kDriftShare + 0.0f,
         (steer[2] + drift[2]) * kDriftShare + kFallPerTick, (steer[3] + drift[3]) * kDriftShare + 0.0f};
    const DrV4 p = host4(t[slot].position);
    const DrV4 goal{p[0] + m[0], p[1] + m[1], p[2] + m[2], p[3] + m[3]};
    const CollisionResult r = collision_segment_query(ctx, t[slot].position, words(goal), kLevelQuery, 0, 0);
    if (!hits(r)) {
        t[slot].position = words(goal);
    } else {
        // The drifter is put at the hit point plus a quarter of its mirrored motion: falling 0.04
        // onto a level floor leaves it 0.01 above. m takes the rebound too, so the drift stored
        // below starts from it.
        const DrV4 b = bounced(m, r.normal);
        const DrV4 rb{kBounceKeep * b[0], kBounceKeep * b[1], kBounceKeep * b[2], kBounceKeep * b[3]};
        t[slot].position = words({h(r.point.x) + rb[0], h(r.point.y) + rb[1], h(r.point.z) + rb[2], goal[3] + rb[3]});
        m = rb;
    }
    // The drift velocity: a horizontal drift is dropped, and the fall speeds
    // up toward its limit.
    if (drift[0] * drift[0] + drift[1] * drift[1] > 0.0f) m = to_length(m, 0.0f);
    const float z = m[2] > kDrifterSinkLimit ? m[2] - kSinkStep : kDrifterSinkLimit;
    write4(t, slot, drp::kDrift, {m[0], m[1], z, m[3]});
    // Spin, each angle kept within [-pi, pi).
    const DrV4 spin = read4(t, slot, drp::kSpin);
    Ps2Vec& rot = t[slot].rotation;
    rot.x = f(host::one_turn_wrap(h(rot.x) + spin[0]));
    rot.y = f(host::one_turn_wrap(h(rot.y) + spin[1]));
    rot.z = f(host::one_turn_wrap(h(rot.z) + spin[2]));
    // Scale: growing in over the first 10 frames, shrinking over the last 100.
    const int64_t length = pvar_read_u32(t, slot, drp::kLength);
    // Signed 64-bit values keep the subtractions below from wrapping when a count is small.
    const int64_t left = wrapping_cast<int32_t>(pvar_read_u32(t, slot, drp::kLeft));
    const Ps2Float factor = ctx.game.frame_time_factor;
    const float full = h(pvar_read_word(t, slot, drp::kFullScale));
    // With a frame factor of 1, a life of 720 and 715 left, 5 ticks have passed and the scale is
    // half of full.
    if (length - formats::ps2_scale_frames(factor, 10) < left) {
        const float frames = h(formats::ps2_mul(factor, f(10.0f)));
        t[slot].scale = f(full * (static_cast<float>(length - left) / frames));
    } else if (left < formats::ps2_scale_frames(factor, 100)) {
        // Each tick shrinks the current scale, not the full one, so after about 100 ticks some
        // 0.37 of it remains; the end of life then sets it to 0.
        t[slot].scale = f(h(t[slot].scale) * kShrinkPerTick);
    } else {
        t[slot].scale = f(full);
    }
    if (left > 0) return;
    // Back to the start position for the next wait. Spin, steering and drift may stay stale, since
    // drifter_appear rewrites them.
    t[slot].position = pvar_read_vec4(t, slot, drp::kHome);
    set_counters(t, slot, new_wait(ctx.seed));
    t[slot].state = kDrifterWaiting;
    t[slot].scale = f(0.0f);
}

}  // namespace

void dedaza_drifter_update(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < drp::kBlock) return;
    DrV4 jitter{};
    // These three draws are made in each state, though only drifter_live uses them. Moving them
    // into that branch would shift the shared generator for whatever draws next.
    for (int i = 0; i < 3; ++i) jitter[static_cast<size_t>(i)] = rand_float_host(ctx.seed, -1.0f, 1.0f);
    switch (ctx.table[slot].state) {
        case 0: drifter_start(ctx, slot); break;
        case kDrifterWaiting: drifter_wait(ctx, slot); break;
        case kDrifterAlive: drifter_live(ctx, slot, jitter); break;
        default: break;
    }
}

}  // namespace qz::game
