/*
 * Rebuilds a bending tube of light each tick and queues the draw items that go with it.
 * beam_tube_step first has beam_tube_geometry ease last tick's spine toward the heading, then
 * queues sparkles and streaks by chance, moves the travelling rings over the new spine and scrolls
 * the texture lanes. The geometry starts from the points it left behind, so the caller must hand
 * back the same BeamTubeState each tick. The draws share one seed, so changing their number or
 * order changes whatever is drawn from it afterwards.
 */
#include "qz-game/src/moby_update/classes/beam_tube.hpp"

#include <cmath>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using V3 = hv::Vec3;

constexpr float kBeamPhaseStep = 0.20071286f;
// Thirteen spine points leave twelve segments, so a segment is about 1/12 of the length. The
// geometry also uses this to turn a point index into a share of the way along the tube.
constexpr float kBeamSegShare = 0.08333f;
// A full turn split over the ring's twenty vertices: 2 pi / 20, or 18 degrees.
constexpr float kBeamRingStep = 0.3141592f;
constexpr float kBeamRibbonTwist = 0.39968038f;
constexpr float kBeamRingSpeed = 0.13333334f;
constexpr float kBeamRingFade = 2.13333f;
constexpr float kBeamTilt = 0.2617994f;
constexpr float kBeamTinyAngle = 1e-5f;
constexpr int32_t kBeamRingEvery = 45;
constexpr uint32_t kBeamSparkleColourA = 0x7f7f2020u;
constexpr uint32_t kBeamSparkleColourB = 0x7f20207fu;
constexpr uint32_t kBeamStreakTail = 0x7f7f7f7fu;

// v rotated about the unit axis k by the angle (Rodrigues' rotation).
V3 beam_rotate(const V3& v, const V3& k, float angle) {
    const float c = host::cos_f32(angle);
    const float s = host::sin_f32(angle);
    return hv::add(hv::add(hv::scale(v, c), hv::scale(hv::cross(k, v), s)),
                   hv::scale(k, hv::dot(k, v) * (1.0f - c)));
}

// v scaled to the length; v itself when its length is 0.
V3 beam_with_length(const V3& v, float length) {
    const float l = hv::length(v);
    // Dividing by a zero length would give NaN, and a NaN spine point would last, because the next
    // tick starts from it.
    if (l == 0.0f) return v;
    return hv::scale(v, length / l);
}

// start - share x B / |B|; the start itself when |B| is 0.
V3 beam_behind(const V3& start, const V3& b, float share) {
    const float l = hv::length(b);
    if (l == 0.0f) return start;
    const V3 back = hv::scale(b, share);
    return hv::sub(start, V3{back[0] / l, back[1] / l, back[2] / l});
}

uint8_t beam_other_sign(uint8_t g) { return g == 1 ? uint8_t{255} : uint8_t{1}; }

BeamDrawItem beam_sparkle(uint8_t sign, float a, float b, uint32_t colour, const V3& at) {
    BeamDrawItem item;
    item.kind = kBeamItemSparkle;
    item.kind2 = 0x20;
    item.sign = sign;
    item.size_a = a;
    item.size_b = b;
    item.colour = colour;
    item.position = at;
    return item;
}

void beam_sparkle_pair(std::vector<BeamDrawItem>& items, uint8_t g, float h, float d, float l, float m,
                       uint32_t colour, const V3& at) {
    items.push_back(beam_sparkle(g, h, d, colour, at));
    items.push_back(beam_sparkle(beam_other_sign(g), l, m, colour, at));
}

}  // namespace

void beam_tube_geometry(BeamTubeState& state, const BeamVec& start, float yaw, float pitch,
                        const std::optional<BeamTubeTarget>& target, float length, const BeamVec& up) {
    state.phase = wrap_angle(state.phase + kBeamPhaseStep);
    // The heading vector is built with last tick's segment length, so it is taken before seg_len
    // is overwritten. In a fresh state it is 0, and the heading then gives no pull on the first
    // tick.
    const float c = state.seg_len;
    state.seg_len = length * kBeamSegShare;
    state.up = up;
    state.points[0] = start;
    state.start_copies = {start, start};
    const float cp = host::cos_f32(pitch);
    float fx = host::cos_f32(yaw) * cp * c;
    float fy = host::sin_f32(yaw) * cp * c;
    float dz = host::sin_f32(pitch) * c;
    for (uint32_t i = 1; i < kBeamSpinePoints - 1; ++i) {
        const V3 p = qz::at(state.points, i);
        V3& next = qz::at(state.points, i + 1);
        // Only the last five segments (i = 7 to 11) lean toward the target. The heading carries
        // over from one to the next, so a fifth each time adds up to about 67% at the tip (1 -
        // 0.8^5).
        if (target && i > 6) {
            const V3 u = beam_with_length(hv::sub(target->point, next), state.seg_len);
            fx = fx + (u[0] - fx) * 0.2f;
            fy = fy + (u[1] - fy) * 0.2f;
            dz = dz + (u[2] - dz) * 0.2f;
        }
        const float w = static_cast<float>(i) * kBeamSegShare;
        // next still holds last tick's position, so e is the old direction seen from the point
        // just moved. The heading's share falls from about 0.86 at i = 1 to 0.44 at i = 11, which
        // makes the tip trail behind the base.
        const float a = 0.9f - 0.49999997f * w;
        V3 e = hv::sub(next, p);
        e = {e[0] + (fx - e[0]) * a, e[1] + (fy - e[1]) * a, e[2] + (dz - e[2]) * a};
        e = beam_with_length(e, state.seg_len);
        next = hv::add(p, e);
        // The ring about the new point.
        const V3 side = hv::scale(hv::unit(hv::cross(up, e)), w * 1.184f + 0.05f);
        // side stands at right angles to e and its length is the ring's radius, from about 0.15 at
        // the first ring to 1.14 at the last. The axis must be a unit vector for the rotation to
        // keep that radius.
        const V3 axis = hv::unit(e);
        auto& ring = qz::at(state.rings, i - 1);
        for (uint32_t j = 0; j < kBeamRingVertices; ++j) {
            const float angle = static_cast<float>(j) * kBeamRingStep;
            qz::at(ring, j) = hv::add(next, angle < kBeamTinyAngle ? side : beam_rotate(side, axis, angle));
        }
        // The ribbon's two edges.
        const float s = static_cast<float>(i) * kBeamRibbonTwist + state.phase;
        // The ribbon's half width grows from about 0.05 to 0.46, so it stays inside the rings. Its
        // edges lie opposite each other across the spine point.
        const float r = w * 0.49f + 0.01f;
        const V3 kn = hv::unit(side);
        const V3 spoke =
            hv::scale(hv::add(hv::scale(kn, host::sin_f32(s)), hv::scale(hv::cross(axis, kn), host::cos_f32(s))), r);
        qz::at(state.ribbon_a, i - 1) = hv::add(next, spoke);
        qz::at(state.ribbon_b, i - 1) = hv::sub(next, spoke);
    }
}

void beam_tube_rings(BeamTubeState& state) {
    // A fresh timer of 0 starts a ring at once. A running one goes from 45 down to 1 and fires on
    // the next call, 45 ticks after the last start.
    if (state.ring_timer == 0 || state.ring_timer == 1) {
        state.ring_timer = kBeamRingEvery;
        for (BeamTravelRing& ring : state.travel_rings) {
            if (ring.active) continue;
            ring.active = true;
            ring.life = 60;
            ring.alpha = 64.0f;
            ring.travelled = 0.0f;
            ring.scale = 0.1f;
            ring.position = state.points[0];
            ring.heading = hv::unit(hv::sub(state.points[1], state.points[0]));
            break;
        }
    } else {
        state.ring_timer = strict_sub(state.ring_timer, 1);
    }
    const float total = state.tube_length;
    for (BeamTravelRing& ring : state.travel_rings) {
        if (!ring.active) continue;
        if (ring.life == 0 || ring.life == 1) {
            ring.active = false;
            continue;
        }
        ring.life = strict_sub(ring.life, 1);
        // The fade takes the last 30 counts of life: 30 steps of 2.13333 bring the alpha from 64
        // to about 0.
        if (ring.life <= 30) ring.alpha = ring.alpha - kBeamRingFade;
        ring.travelled = ring.travelled + kBeamRingSpeed;
        ring.scale = std::min(ring.travelled / total, 1.0f) * 1.4f + 0.1f;
        // Past the tube's length the spine is no longer read, and the ring keeps the last heading
        // it had.
        if (ring.travelled >= total) {
            ring.position = hv::add(ring.position, hv::scale(ring.heading, kBeamRingSpeed));
            continue;
        }
        // With seg_len 0.5 and 1.2 travelled, along is 2.4, so the ring sits 0.2 beyond point 2
        // toward point 3.
        const float along = ring.travelled / state.seg_len;
        const uint32_t n = along < 1.0f ? 0u : std::min(saturating_cast<uint32_t>(along), 11u);
        // The last segment (n = 11) takes the direction of points 10 to 11.
        const uint32_t from = n == 11 ? 10u : n;
        const V3 seg = hv::sub(qz::at(state.points, from + 1), qz::at(state.points, from));
        const float seg_length = hv::length(seg);
        if (seg_length == 0.0f) continue;
        const V3 dir = hv::scale(seg, 1.0f / seg_length);
        const float into = ring.travelled - static_cast<float>(n) * state.seg_len;
        ring.position = hv::add(qz::at(state.points, n), hv::scale(dir, into));
        ring.heading = hv::unit(hv::add(ring.heading, hv::scale(hv::sub(dir, ring.heading), 0.1f)));
    }
}

void beam_tube_step(BeamTubeState& state, const BeamVec& start, const BeamVec& spark_dir, float yaw, float pitch,
                    const std::optional<BeamTubeTarget>& target, float length, const BeamVec& up, uint32_t& seed,
                    std::vector<BeamDrawItem>& items) {
    beam_tube_geometry(state, start, yaw, pitch, target, length, up);
    const float d = rand_float_host(seed, 0.1f, 2.0f);
    // The sign comes from the first step and the first sparkle test from the second, so both
    // values are needed. The second sparkle test draws once more whether or not the first pair was
    // queued.
    const uint32_t first = rand_step(seed);
    seed = rand_step(first);
    const uint8_t g = rand_bit16(first) ? uint8_t{1} : uint8_t{255};
    const float h = 0.1f * d, l = 0.07f * d, m = 0.7f * d;
    if (!rand_bit16(seed)) beam_sparkle_pair(items, g, h, d, l, m, kBeamSparkleColourA, state.sparkle_points[0]);
    if (!rand_bit16(rand_next(seed)))
        beam_sparkle_pair(items, g, h, d, l, m, kBeamSparkleColourB, state.sparkle_points[1]);

    const V3 b = spark_dir;
    V3 t = beam_with_length(hv::sub(state.points[kBeamSpinePoints - 1], start), 0.2f);
    seed = rand_steps(seed, 2);
    if (!rand_bit16(seed)) {
        const uint32_t colour =
            qz::at(kBeamSparkColours, static_cast<uint64_t>(ps2_randi(seed, static_cast<int32_t>(kBeamSparkColours.size()))));
        // Both tilts, up to 15 degrees either way, are drawn before either is used, and a2 is
        // applied first. Swapping the draws would swap the angles.
        const float a1 = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(kBeamTilt)).to_host();
        const float a2 = ps2_rand_signed(seed, ps2::kZero, Ps2Float::from_host(kBeamTilt)).to_host();
        // The first tilt turns about the caller's up vector as it comes;
        // the second axis is made unit.
        if (std::fabs(a2) >= kBeamTinyAngle) t = beam_rotate(t, up, a2);
        if (std::fabs(a1) >= kBeamTinyAngle) t = beam_rotate(t, hv::unit(hv::cross(up, t)), a1);
        // A length of 4 gives a count of 24, or 72 with a target.
        int64_t count = saturating_cast<int32_t>(length * 1.2f / 0.2f);
        if (target) count = count * 3;
        BeamDrawItem streak;
        streak.kind = kBeamItemStreak;
        streak.count = wrapping_cast<uint16_t>(count);
        streak.direction = t;
        streak.length = target ? target->size : 0.0f;
        streak.position = beam_behind(start, b, 0.25f);
        streak.target = target;
        BeamDrawItem head = streak;
        head.sign = g;
        head.size_a = h;
        head.size_b = d;
        head.colour = colour;
        BeamDrawItem tail = streak;
        tail.sign = beam_other_sign(g);
        tail.size_a = l;
        tail.size_b = m;
        tail.colour = kBeamStreakTail;
        items.push_back(head);
        items.push_back(tail);
        state.item_count = wrapping_add(state.item_count, 2u);
    }
    beam_tube_rings(state);
    state.glow_point = beam_behind(start, b, 0.5f);
    static constexpr std::array<float, 4> kBeamScroll = {-0.3f, -0.04f, -0.01f, 0.01f};
    static constexpr std::array<float, 4> kBeamScrollBack = {8.0f, 8.0f, 7.0f, -5.0f};
    for (uint64_t k = 0; k < 4; ++k) {
        float& lane = qz::at(state.scroll, k);
        lane = lane + qz::at(kBeamScroll, k);
        // Lanes 0 to 2 run downward and lane 3 upward, hence its negative step back. From 0, lane
        // 0 reaches -8.1 on tick 27 and goes back to -0.1.
        const bool past = k < 3 ? lane < -qz::at(kBeamScrollBack, k) : lane > 5.0f;
        if (past) lane = lane + qz::at(kBeamScrollBack, k);
    }
}

}  // namespace qz::game
