/*
 * Simulates the vortex as a chain of spine points with a ring of points round each, and carries
 * particles down it to the muzzle. vortex_step runs one active tick: it rebuilds the chain after a
 * reset, sets the ring lights from a collision query, moves the spine and rings outward from the
 * muzzle, then scrolls the phases and feeds the particles. vortex_idle fades the lights without
 * moving the spine, and vortex_release lets the particles go and asks for a rebuild at the next
 * vortex_step. All state lives in the caller's SuckVortex, while random draws go through ctx.seed,
 * so their order affects every later draw.
 */
#include "qz-game/src/hero/suck_vortex/vortex.hpp"

#include <algorithm>
#include <cmath>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

namespace {

using VV = VortexVec;

constexpr float kVxPi = 3.14159265f;
constexpr float kVxHalfPi = 1.57079633f;
constexpr float kVxStep = 1.7f;
// Ten steps of kVxStep, so a hit distance divided by the step gives a ring index.
constexpr float kVxReach = 17.0f;
// A tenth of pi, 18 degrees: the most bend a spine step may leave uncorrected before
// vortex_spine_step turns it further.
constexpr float kVxBendSlack = 0.31415927f;
constexpr float kVxDegree = 0.017453292f;
// The light level at which a ring counts as full: vx_feed starts particles at full rings, and the
// fading paths cap a light here before lowering it.
constexpr int16_t kVxFull = 64;
constexpr uint32_t kVxReachFlags = 20;
constexpr size_t kVxTubePerStep = 5;
constexpr size_t kVxFeedersPerStep = 2;

VV vx_lerp(const VV& a, const VV& b, float t) { return hv::add(a, hv::scale(hv::sub(b, a), t)); }

// One subtraction is enough while a phase below 7 grows by less than 7 a step; a larger or a
// negative step would leave the range.
float vx_wrap7(float a) { return a > 7.0f ? a - 7.0f : a; }

float vx_rand(uint32_t& seed, float a, float b) { return ps2_rand_float(seed, hv::word(a), hv::word(b)).to_host(); }

// The angle of point m of a ring: 18 degrees apart from -72 degrees.
float vx_ring_angle(size_t m) { return (static_cast<float>(m) - 4.0f) * (kVxPi / 10.0f); }

// The pool record's fields the vortex writes: the fade counter, the fade
// mode, the tint word (peak alpha and fade length), the scale, the position
// and the velocity.
void vx_set_fade(Particle& p, uint16_t fade) { p.set_u16(10, fade); }
VV vx_pool_position(const Particle& p) {
    const Ps2Vec q = p.position();
    return {q.x.to_host(), q.y.to_host(), q.z.to_host()};
}
void vx_set_pool_position(Particle& p, const VV& v) {
    p.set_f32(16, hv::word(v[0]));
    p.set_f32(20, hv::word(v[1]));
    p.set_f32(24, hv::word(v[2]));
}
void vx_set_pool_velocity(Particle& p, const VV& v) {
    p.set_f32(48, hv::word(v[0]));
    p.set_f32(52, hv::word(v[1]));
    p.set_f32(56, hv::word(v[2]));
}

// Phases run as one chain: ring 1 takes the stored scroll_b, each further ring adds speed, and
// scroll_b is left one speed past ring 9. At a speed of 0.006 scroll_b therefore gains 0.054 a
// tick. ring_phase[0] is not written.
void vx_phases(SuckVortex& v) {
    v.scroll_a_prev = v.scroll_a;
    v.ring_phase[1] = v.scroll_b;
    for (size_t k = 2; k < kVortexSpinePoints; ++k) v.ring_phase[k] = vx_wrap7(v.ring_phase[k - 1] + v.speed);
    v.scroll_b = vx_wrap7(v.ring_phase[9] + v.speed);
    v.scroll_a = vx_wrap7(v.scroll_a + 0.001f);
}

// A point on a circle of radius 0.1. The first component is zero, so the wobble adds nothing along
// the frame's first vector; an angle of 0 gives 0.1 along the third.
VV vx_wobble_target(float angle) { return {0.0f, -0.1f * host::sin_f32(angle), 0.1f * host::cos_f32(angle)}; }

// The rings light up from the muzzle while the reach is clear; a wall fades
// the rings at and past it and holds the nearer ones just above it.
void vx_ring_lights(SuckVortex& v, ServicesContext& ctx, const VV& origin, const VV& aim, uint32_t mode,
                    uint64_t owner) {
    const CollisionResult hit = collision_segment_query(ctx, hv::flushed(origin), hv::flushed(hv::add(origin, hv::scale(aim, kVxReach))),
                                                        kVxReachFlags, mode, owner);
    if (hit.kind == kHitNone) {
        const int16_t front = v.ring_light[0];
        // Ring 0 gains 4 a tick and each ring trails the one before by 32. From dark, the first
        // tick gives 4, -28, -60 and so on; ring 1 is full when ring 0 stands at 96, after 24
        // ticks. Ring 0 must be free to pass 64 here, since the far rings are derived from it:
        // ring 9 needs it at 352.
        for (size_t k = 0; k < kVortexSpinePoints; ++k)
            v.ring_light[k] = wrapping_cast<int16_t>(front + 4 - 32 * static_cast<int32_t>(k));
        return;
    }
    const VV at{hit.point.x.to_host(), hit.point.y.to_host(), hit.point.z.to_host()};
    // The index of the first ring at or past the wall: a hit 6.0 away gives 3.53, so rings 3 to 9
    // fade and rings 0 to 2 stay lit. A hit closer than one step gives 0, and every ring fades.
    const int32_t n = saturating_cast<int32_t>(hv::length(hv::sub(at, origin)) / kVxStep);
    if (n < 10) {
        for (int32_t k = std::max(n, 0); k < 10; ++k) {
            int16_t& light = qz::at(v.ring_light, static_cast<size_t>(k));
            // The cap comes before the subtraction, so a ring that had climbed well above full
            // starts to dim at once, at 60.
            light = narrow<int16_t>(std::max(std::min<int32_t>(light, kVxFull) - 4, 0));
        }
    }
    // Runs inward after the fade, because each ring builds on the one beyond it. With ring 3 just
    // faded to 60, rings 2, 1 and 0 become 92, 124 and 156. Ring 9 has nothing beyond it and
    // starts from 0.
    for (int32_t j = std::min(n, 10) - 1; j >= 0; --j) {
        const int32_t above = j == 9 ? 0 : qz::at(v.ring_light, static_cast<size_t>(j + 1));
        qz::at(v.ring_light, static_cast<size_t>(j)) = wrapping_cast<int16_t>(above + 32);
    }
}

// The ring of spine point k about the direction `dir` with the reference R
// (which it hands on).
void vx_ring(SuckVortex& v, size_t k, const VV& previous, VV& reference) {
    // The ring faces along the step before its own, not the one just made. Handing `up` on as the
    // next reference carries the frame along the spine, so neighbouring rings keep their points
    // lined up and vx_feed can blend between equal indices.
    const VV dir = hv::unit(previous);
    const VV side = hv::unit(hv::cross(dir, reference));
    const VV up = hv::cross(side, dir);
    const float kf = static_cast<float>(k);
    // The radius grows 0.3 a ring, with a ripple of 0.1 either way that travels as spin advances:
    // ring 1 stays between 0.3 and 0.5.
    const float radius = 0.3f * kf + 0.1f + 0.1f * host::sin_f32(host::one_turn_wrap(0.7f * kf + v.spin));
    for (size_t m = 0; m < kVortexRingPoints; ++m) {
        const float a = vx_ring_angle(m);
        v.rings[k][m] = hv::add(hv::sub(v.spine[k], hv::scale(up, radius * host::cos_f32(a))),
                               hv::scale(side, radius * host::sin_f32(a)));
    }
    reference = up;
}

}  // namespace

// One step of the spine past point k-1: the bend toward the previous step
// filtered and limited, the turn, the stiffening of the far points.
VortexVec vortex_spine_step(SuckVortex& v, size_t k, const VortexVec& previous) {
    // spine[k] is still last tick's point while spine[k - 1] has already moved, so the points must
    // be stepped in ascending order.
    const VV delta = hv::sub(v.spine[k], v.spine[k - 1]);
    const float length = hv::length(delta);
    // A spine point that fell onto its neighbour has no direction: no bend.
    float bend_to = 0.0f;
    if (length != 0.0f) {
        // `previous` must be kVxStep long for this to be a cosine; the clamp keeps rounding from
        // pushing asin out of its domain.
        const float c = std::clamp(hv::dot(delta, previous) / (length * kVxStep), -1.0f, 1.0f);
        bend_to = host::one_turn_wrap(kVxHalfPi - host::asin_f32(c));
    }
    float& bend = v.bend[k];
    // The filter keeps 0.8 of the old bend and adds 0.06 of the new angle, so under a steady angle
    // it settles at 0.3 of it. The clamp stops an old bend from turning past the new angle, and
    // clears it when the step is already straight.
    bend = std::clamp(0.8f * bend + 0.06f * bend_to, -std::fabs(bend_to), std::fabs(bend_to));
    float turn = host::one_turn_wrap(bend);
    const float e = host::one_turn_wrap(bend_to - turn);
    // Makes up whatever exceeds the slack. With bend_to 1.0 and no earlier bend, the filtered bend
    // is 0.06 and the rest 0.94, so the turn becomes about 0.686 and leaves 0.314. The stored bend
    // keeps 0.06, as this changes just the local turn.
    if (std::fabs(e) > kVxBendSlack) turn = host::one_turn_wrap(turn + host::one_turn_wrap(e - kVxBendSlack));
    VV turned = delta;
    const VV axis = hv::cross(delta, previous);
    // When the step already lies along `previous` the cross product vanishes and gives no usable
    // axis, so the step is left unturned.
    if (hv::length(axis) >= 1e-5f) {
        // The axis is square to the step, so the turn has no part along it.
        const VV u = hv::unit(axis);
        turned = hv::add(hv::scale(delta, host::cos_f32(turn)), hv::scale(hv::cross(u, delta), host::sin_f32(turn)));
    }
    VV n = hv::scale(hv::unit(turned), kVxStep);
    // From point 6 on, the result is drawn back toward the untouched step: 0.6 of the way at point
    // 6, 0.9 at point 9, so the far end lags behind the aim. The blend can change the length, so
    // the returned step need not be kVxStep long.
    if (k >= 6) {
        const float f = static_cast<float>(k) / 10.0f;
        for (size_t i = 0; i < 3; ++i) n[i] += (delta[i] - n[i]) * f;
    }
    v.spine[k] = hv::add(v.spine[k - 1], n);
    return n;
}

SuckVortex vortex_clear() { return SuckVortex{}; }

std::pair<bool, uint32_t> vortex_spawn_particle(ServicesContext& ctx, float spread, float life,
                                                const VortexVec& position, int32_t count, const VortexVec& velocity,
                                                uint32_t colour) {
    // With no particle pool nothing is spawned, but the draws still advance ctx.seed; dropping
    // them would shift every later draw. The returned slot is one past the pool's last index and
    // must not be used when the flag is false.
    if (ctx.particles == nullptr) {
        particle_type_count(ctx.game, 23);
        for (int i = 0; i < 3; ++i) ps2_rand_signed(ctx.seed, ps2::kZero, ps2::kZero);
        rand_next(ctx.seed);
        ps2_rand_float(ctx.seed, ps2::kOne, hv::word(spread));
        return {false, kParticlePoolSize};
    }
    const Type23Words shape{ps2::kZero, ps2::kOne, hv::word(spread), hv::word(life)};
    const Ps2Vec at{hv::word(position[0]), hv::word(position[1]), hv::word(position[2]), ps2::kOne};
    const Ps2Vec speed{hv::word(velocity[0]), hv::word(velocity[1]), hv::word(velocity[2]), ps2::kZero};
    return spawn_particle_type23(ctx, shape, at, count, speed, colour);
}

namespace {

// Feeds the tube and carries its particles one tick along it.
void vx_feed(SuckVortex& v, ServicesContext& ctx, const VV& last_step) {
    // Finds the farthest full ring, where new tube particles begin. If just ring 1 is full they
    // begin there instead, while `far` keeps its default of 2 for the loose feeder particles.
    size_t far = 2;
    bool beyond_one = v.ring_light[2] >= kVxFull;
    for (size_t k = 3; k < kVortexSpinePoints; ++k) {
        if (v.ring_light[k] >= kVxFull) {
            far = k;
            beyond_one = true;
        }
    }
    const bool near_full = v.ring_light[1] >= kVxFull;
    size_t tubes = 0, feeders = 0;
    for (VortexParticle& r : v.particles) {
        if (tubes >= kVxTubePerStep) break;
        if (r.live == 0) {
            if (!beyond_one && !near_full) continue;
            const size_t z = beyond_one ? far : 1;
            // Feeders are loose particles placed on a line between the nearest ring and the far
            // one. Their slot is not kept in a record, so the vortex neither steers nor frees them
            // later.
            if (feeders < kVxFeedersPerStep) {
                ++feeders;
                const uint32_t s = rand_next(ctx.seed);
                const float t = vx_rand(ctx.seed, 0.2f, 1.0f);
                const size_t m = rand_field15(s) % kVortexRingPoints;
                const float life = vx_rand(ctx.seed, 60000.0f, 180000.0f);
                const uint32_t s2 = rand_next(ctx.seed);
                const VV at = vx_lerp(v.rings[0][m], v.rings[far][m], t);
                const auto [ok, slot] = vortex_spawn_particle(ctx, 1.03f, life, at,
                                                              static_cast<int32_t>(rand_field15(s2) % 5 + 1),
                                                              last_step, 0x404040u);
                if (ok && ctx.particles != nullptr) {
                    const VV axis_point = vx_lerp(v.spine[0], v.spine[far], t);
                    // Drifts the feeder outward from the axis, with a slight push along the third
                    // coordinate.
                    VV velocity = hv::scale(hv::unit(hv::sub(at, axis_point)), 0.01f);
                    velocity[2] += 0.02f;
                    vx_set_pool_velocity(qz::at(ctx.particles->particles, slot), velocity);
                }
            }
            // Counts attempts, so a failed spawn uses up one of the tick's places too.
            ++tubes;
            const float life = vx_rand(ctx.seed, 60000.0f, 180000.0f);
            const auto [ok, slot] = vortex_spawn_particle(ctx, 1.0f, life, v.spine[z], 6, VV{}, 0x7f404040u);
            if (ok && ctx.particles != nullptr) {
                Particle& p = qz::at(ctx.particles->particles, slot);
                vx_set_fade(p, 200);
                p.set_u8(36, 2);
                p.set_u16(42, 0xc87f);
            }
            const uint32_t s3 = rand_next(ctx.seed);
            // On failure the record stays dead and its slot is never read; a later tick tries the
            // record again.
            r.live = ok ? 1 : 0;
            r.particle = slot;
            r.along = 0.0f;
            r.twist = 0.0f;
            r.twist_speed = vx_rand(ctx.seed, 0.1f, 0.8f);
            r.speed = vx_rand(ctx.seed, 0.1f, 0.4f);
            // Never below 1: segment s joins spine points s - 1 and s, and the carrying code
            // indexes s - 1.
            r.segment = narrow<uint16_t>(z);
            r.ring_point = narrow<uint16_t>(rand_field15(s3) % kVortexRingPoints);
            continue;
        }
        if (ctx.particles == nullptr) continue;
        Particle& p = qz::at(ctx.particles->particles, r.particle);
        r.along += r.speed;
        // Rewritten every tick while the particle is carried; the two segments nearest the muzzle
        // replace it with lower values below.
        vx_set_fade(p, 200);
        size_t seg = r.segment;
        float seg_length = hv::length(hv::sub(qz::at(v.spine, seg - 1), qz::at(v.spine, seg)));
        // Past the near end, the particle moves to the next segment inward and keeps the surplus:
        // 1.8 along a 1.7 segment becomes 0.1 on the next. At segment 1 it has reached the muzzle,
        // so its pool slot is freed and the record can be reused.
        if (r.along > seg_length) {
            if (seg == 1) {
                particle_free(*ctx.particles, narrow<uint32_t>(r.particle));
                ctx.particles->vortex_free_count = strict_add(ctx.particles->vortex_free_count, uint64_t{1});
                r.live = 0;
                continue;
            }
            r.along -= seg_length;
            --seg;
            r.segment = narrow<uint16_t>(seg);
            seg_length = hv::length(hv::sub(qz::at(v.spine, seg - 1), qz::at(v.spine, seg)));
        }
        const float t = r.along / seg_length;
        if (seg == 2) vx_set_fade(p, 100);
        // In the last segment the particle leaves the ring path, shrinks by 5 percent a tick and
        // heads straight for the muzzle. Its fade follows the distance left: 75 at t = 0.25, and
        // no less than 60 from t = 0.4 on.
        if (seg == 1) {
            vx_set_fade(p, narrow<uint16_t>(std::max(saturating_cast<int32_t>((1.0f - t) * 100.0f), 60)));
            p.set_f32(12, hv::word(p.size().to_host() * 0.95f));
            const VV at = vx_pool_position(p);
            vx_set_pool_position(p, hv::add(at, hv::scale(hv::unit(hv::sub(v.spine[0], at)), r.speed)));
            continue;
        }
        const float twist = r.twist;
        r.twist += r.twist_speed;
        if (r.twist >= 1.0f) {
            r.twist -= 1.0f;
            r.ring_point = r.ring_point == 0 ? narrow<uint16_t>(kVortexRingPoints - 1)
                                             : narrow<uint16_t>(r.ring_point - 1);
        }
        const size_t m = r.ring_point;
        const size_t before = m == 0 ? kVortexRingPoints - 1 : m - 1;
        // A ring point's offset from its spine point, blended from the far ring (t = 0) to the
        // near one (t = 1), so the path narrows as the rings do. Blending offsets apart from the
        // centre lets the twist act round the axis.
        const auto offset = [&](size_t point) {
            return vx_lerp(hv::sub(qz::at(qz::at(v.rings, seg), point), v.spine[seg]),
                           hv::sub(qz::at(qz::at(v.rings, seg - 1), point), v.spine[seg - 1]), t);
        };
        const VV centre = vx_lerp(v.spine[seg], v.spine[seg - 1], t);
        vx_set_pool_position(p, hv::add(centre, vx_lerp(offset(m), offset(before), twist)));
    }
}

}  // namespace

void vortex_step(SuckVortex& v, ServicesContext& ctx, const VortexFrame& frame, const VortexVec& origin,
                 uint32_t mode, uint64_t owner, uint64_t tick) {
    const VV& d = frame[0];
    const VV& a = frame[1];
    const VV& b = frame[2];
    const VV aim = hv::unit(d);
    // A rebuild lays the spine straight along the aim, so the angles found this tick are
    // practically zero and the clamp in vortex_spine_step drops the old bends. clear_particles is
    // looked at just here and drops records without freeing their pool slots.
    if (v.reset == 1) {
        v.reset = 0;
        const VV step = hv::scale(aim, kVxStep);
        for (size_t k = 0; k < kVortexSpinePoints; ++k) v.spine[k] = hv::add(origin, hv::scale(step, static_cast<float>(k)));
        v.ring_light = {};
        v.wobble = {};
        v.wobble_clock = 0;
        v.spin = 0.0f;
        v.wobble_angle = ps2_rand_angle(ctx.seed).to_host();
        v.wobble_target = vx_wobble_target(v.wobble_angle);
        v.speed = 0.006f;
        if (v.clear_particles == 1) {
            v.clear_particles = 0;
            for (VortexParticle& r : v.particles) r.live = 0;
        }
    }
    v.spine[0] = origin;
    const VV s = hv::scale(aim, kVxStep);
    vx_ring_lights(v, ctx, origin, aim, mode, owner);

    // Turns a wobble offset into a first step: the offset in the frame's three vectors, plus one
    // step along the aim.
    const auto w = [&](const VV& o) { return hv::add(hv::add(hv::add(hv::scale(d, o[0]), hv::scale(a, o[1])), hv::scale(b, o[2])), s); };
    const int32_t period = creature_host::scaled_frames(ctx, 60);
    const float t = static_cast<float>(v.wobble_clock) / static_cast<float>(period);
    const VV from = w(v.wobble);
    const VV first = hv::add(from, hv::scale(hv::sub(w(v.wobble_target), from), t));
    v.wobble_clock = strict_add(v.wobble_clock, 1);
    // The target becomes the new start, so the motion goes on without a jump. The next target lies
    // 45 to 315 degrees round the circle, which keeps it from landing close to the present one.
    // The period is worked out afresh each call, and `>=` still ends the sweep if it has shrunk.
    if (v.wobble_clock >= period) {
        v.wobble = v.wobble_target;
        v.wobble_angle = host::one_turn_wrap(v.wobble_angle + vx_rand(ctx.seed, 45.0f, 315.0f) * kVxDegree);
        v.wobble_target = vx_wobble_target(v.wobble_angle);
        v.wobble_clock = 0;
    }
    v.spin = host::one_turn_wrap(v.spin + 0.1f);

    // Ring 0 is built apart, with a fixed radius of 0.1 and the frame's third vector as its up
    // direction; the same vector starts the reference that vx_ring hands along.
    const VV n0 = hv::unit(hv::cross(first, b));
    for (size_t m = 0; m < kVortexRingPoints; ++m) {
        const float angle = vx_ring_angle(m);
        v.rings[0][m] = hv::add(hv::sub(v.spine[0], hv::scale(b, 0.1f * host::cos_f32(angle))),
                               hv::scale(n0, 0.1f * host::sin_f32(angle)));
    }
    VV previous = first;
    VV reference = b;
    VV last{};
    for (size_t k = 1; k < kVortexSpinePoints; ++k) {
        last = vortex_spine_step(v, k, previous);
        // Needs the new spine[k], so it follows the spine step, and it must run before `previous`
        // is replaced.
        vx_ring(v, k, previous, reference);
        // Brought back to kVxStep because the far points' blend may change the length, and the
        // next step's cosine relies on it.
        previous = hv::scale(hv::unit(last), kVxStep);
    }
    v.valid = 1;
    v.frame = tick;
    vx_phases(v);
    // Comes last, since it places particles by this tick's spine, rings and lights.
    vx_feed(v, ctx, last);
}

// Once ring 0 is dark it returns at once and leaves valid, frame and the phases alone. Otherwise
// it lowers every ring by 4 from at most 64, so a full ring 0 takes 16 calls to go out, and
// returns ring 1's light from before the fade, capped at 64. Farther rings may go below zero
// meanwhile.
int16_t vortex_idle(SuckVortex& v, uint64_t tick) {
    const int16_t old = v.ring_light[1];
    if (v.ring_light[0] <= 0) return v.ring_light[0];
    for (int16_t& light : v.ring_light) light = wrapping_cast<int16_t>(std::min<int32_t>(light, kVxFull) - 4);
    v.valid = 1;
    v.frame = tick;
    vx_phases(v);
    return std::min<int16_t>(old, kVxFull);
}

// Each call halves speed again; the next vortex_step sees reset and puts it back to 0.006. Records
// are dropped but their pool particles live on, moving freely with the velocity set here, which
// needs the spine as the last step left it.
void vortex_release(SuckVortex& v, ServicesContext& ctx, uint64_t tick) {
    v.speed *= 0.5f;
    v.reset = 1;
    v.clear_particles = 1;
    for (VortexParticle& r : v.particles) {
        const bool was_live = r.live != 0;
        r.live = 0;
        if (!was_live || ctx.particles == nullptr) continue;
        // Keeps both e - 1 and e within the spine.
        const size_t e = r.segment == 0 ? 1 : std::min<size_t>(r.segment, 9);
        const VV segment = hv::sub(qz::at(v.spine, e - 1), qz::at(v.spine, e));
        const float length = hv::length(segment);
        const float u = r.along / length;
        Particle& p = qz::at(ctx.particles->particles, r.particle);
        const VV on_axis = hv::add(qz::at(v.spine, e), hv::scale(segment, u));
        // `segment` points toward the muzzle, so the particle keeps moving inward at 0.1 while
        // drifting away from the axis at 0.03.
        const VV velocity = hv::add(hv::scale(segment, 0.1f / length),
                                   hv::scale(hv::unit(hv::sub(vx_pool_position(p), on_axis)), 0.03f));
        vx_set_pool_velocity(p, velocity);
        vx_set_fade(p, 70);
    }
    vortex_idle(v, tick);
}

}  // namespace qz::game
