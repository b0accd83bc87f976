// The beam tube: spine, rings and ribbon against a plain model over several
// ticks (with and without a target, pitched, of length 0); the lag of the
// first and last segments (0.86 and 0.44); a target bending only the last
// five segments; a tube of length 0 on its start; the travelling rings'
// timer, slots, life, fade, scale, straight run and last segment; the
// step's draws and items against a model; the glow point and the scroll;
// a headless run, pinned.
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_update/classes/beam_tube.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using BV = BeamVec;

// ---- The plain model ------------------------------------------------------------

BV bm_add(BV a, BV b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
BV bm_sub(BV a, BV b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
BV bm_mul(BV a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float bm_dot(BV a, BV b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
BV bm_cross(BV a, BV b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// The model takes its square root, sine and cosine from host::, because the tests compare whole
// vectors with exact equality. A result that differed in the last bit would already fail them.
float bm_len(BV a) { return host::sqrt_f32(bm_dot(a, a)); }
// A vector of length zero gives the zero vector instead of a division by zero. A tube of length 0,
// or a segment parallel to the up vector, therefore yields a zero spoke and not NaN.
BV bm_norm(BV a) {
    const float l = bm_len(a);
    return l == 0.0f ? BV{} : bm_mul(a, 1.0f / l);
}
// Scales to a given length and keeps the direction. A zero vector has no direction and comes back
// as it is; a wanted length of 0 turns any other finite vector into zero, which is how the tube
// collapses.
BV bm_resize(BV a, float to) {
    const float l = bm_len(a);
    return l == 0.0f ? a : bm_mul(a, to / l);
}
// Turns v about k by the Rodrigues formula. With k = (0, 0, 1) and a quarter turn, (1, 0, 0)
// becomes (0, 1, 0). The axis is used as given: if it is not of unit length the result is not a
// pure rotation, and the step's model relies on exactly that for a tilted up vector.
BV bm_turn(BV v, BV k, float angle) {
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    return bm_add(bm_add(bm_mul(v, c), bm_mul(bm_cross(k, v), s)), bm_mul(k, bm_dot(k, v) * (1.0f - c)));
}
// Takes off or adds at most one full turn, so the input must lie within a turn of the range. Pi
// itself wraps to minus pi. The turn is applied as two halves because each addition rounds on its
// own and the results are compared exactly.
float bm_wrap(float x) {
    const float pi = 3.1415927f;
    if (!(x < pi)) return (x + -pi) + -pi;
    if (x < -pi) return (x + pi) + pi;
    return x;
}

// Rebuilds one tick from the spine left by the tick before. Each segment is solved from the
// already moved point i and the old point i + 1, so the loop must run from the base to the tip.
// Rings and ribbon are then laid around the new point i + 1.
void bm_geometry(BeamTubeState& s, BV start, float yaw, float pitch, const std::optional<BeamTubeTarget>& target,
                 float length, BV up) {
    s.phase = bm_wrap(s.phase + 0.20071286f);
    // The old segment length scales the heading below, while the segments themselves take the new
    // length. Reading seg_len after the next line would change the blend in the first tick after a
    // change of length.
    const float c = s.seg_len;
    s.seg_len = length * 0.08333f;
    s.up = up;
    s.points[0] = start;
    s.start_copies[0] = s.start_copies[1] = start;
    float fx = host::cos_f32(yaw) * host::cos_f32(pitch) * c;
    float fy = host::sin_f32(yaw) * host::cos_f32(pitch) * c;
    float dz = host::sin_f32(pitch) * c;
    // Segment i places point i + 1, so the eleven passes write points 2 to 12. Point 1 is not
    // written here: it keeps the value the caller gave it, and the whole chain hangs from it.
    for (int i = 1; i <= 11; ++i) {
        // From segment 7 on, the heading moves a fifth of the way toward the target's direction at
        // each segment. The pull adds up, since fx, fy and dz carry over to the next pass: after
        // five segments 1 - 0.8^5, about 67 percent, of a steady difference is gone. The direction
        // is taken from the old point i + 1, before it moves.
        if (target && i > 6) {
            const BV u = bm_resize(bm_sub(target->point, s.points[i + 1]), s.seg_len);
            fx += (u[0] - fx) * 0.2f;
            fy += (u[1] - fy) * 0.2f;
            dz += (u[2] - dz) * 0.2f;
        }
        const float w = float(i) * 0.08333f;
        // The share by which the segment follows the heading falls along the tube: i = 1 gives 0.9
        // - 0.5 * 0.08333, about 0.858, and i = 11 gives about 0.442. The tip therefore trails
        // behind a turn.
        const float a = 0.9f - 0.49999997f * w;
        BV e = bm_sub(s.points[i + 1], s.points[i]);
        e = {e[0] + (fx - e[0]) * a, e[1] + (fy - e[1]) * a, e[2] + (dz - e[2]) * a};
        // The blend of two directions is shorter than either when they differ, so the segment is
        // brought back to its length before the point is placed.
        e = bm_resize(e, s.seg_len);
        s.points[i + 1] = bm_add(s.points[i], e);
        // The ring's first spoke stands across both the up vector and the segment. Its length is
        // the ring's radius, which widens from about 0.149 at i = 1 to about 1.135 at i = 11.
        const BV k = bm_mul(bm_norm(bm_cross(up, e)), w * 1.184f + 0.05f);
        const BV axis = bm_norm(e);
        for (int j = 0; j < 20; ++j) {
            // Twenty steps of 0.3141592 make one full turn. The first vertex takes the spoke
            // unturned, so no rounding from the rotation gets into it.
            const float angle = float(j) * 0.3141592f;
            s.rings[i - 1][j] = bm_add(s.points[i + 1], j == 0 ? k : bm_turn(k, axis, angle));
        }
        // The two ribbon edges sit opposite each other on a circle around the point. The angle
        // grows by about 0.4 per segment, which winds the ribbon along the tube, and the phase
        // turns the whole of it from tick to tick.
        const float t = float(i) * 0.39968038f + s.phase;
        const float r = w * 0.49f + 0.01f;
        const BV kn = bm_norm(k);
        const BV spoke = bm_mul(bm_add(bm_mul(kn, host::sin_f32(t)), bm_mul(bm_cross(axis, kn), host::cos_f32(t))), r);
        s.ribbon_a[i - 1] = bm_add(s.points[i + 1], spoke);
        s.ribbon_b[i - 1] = bm_sub(s.points[i + 1], spoke);
    }
}

// The tube's start state: point 1 one segment along +x from the start, the
// rest along it too.
BeamTubeState beam_straight(BV start, float seg) {
    // The total length is set to twelve segments by hand, since the travelling rings read it from
    // the state. Tests that want another total overwrite it afterwards.
    BeamTubeState s;
    for (uint32_t i = 0; i < kBeamSpinePoints; ++i) s.points[i] = {start[0] + seg * float(i), start[1], start[2]};
    s.seg_len = seg;
    s.tube_length = 12.0f * seg;
    return s;
}

const BV kBeamUp{0.0f, 0.0f, 1.0f};
const BV kBeamStart{5.0f, 6.0f, 7.0f};

struct GeometryCase {
    const char* name;
    float yaw, pitch, length;
    bool with_target;
};

TEST(BeamTube, GeometryMatchesThePlainModelTickByTick) {
    const GeometryCase cases[] = {
        {"straight on", 0.0f, 0.0f, 12.0f, false},
        {"turned and pitched", 1.2f, -0.4f, 9.0f, false},
        {"bending to a target", 0.5f, 0.2f, 12.0f, true},
        {"length 0", 2.0f, 0.0f, 0.0f, false},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        BeamTubeState got = beam_straight(kBeamStart, 1.0f), want = got;
        const std::optional<BeamTubeTarget> target =
            c.with_target ? std::optional(BeamTubeTarget{{9.0f, 14.0f, 3.0f}, 0.75f}) : std::nullopt;
        // The yaw moves by 0.05 each tick, so the lag works on a spine that is still bending. Both
        // states carry on from their own results, so a difference in one tick is not hidden by a
        // fresh start in the next.
        for (int tick = 0; tick < 20; ++tick) {
            const float yaw = c.yaw + 0.05f * float(tick);
            beam_tube_geometry(got, kBeamStart, yaw, c.pitch, target, c.length, kBeamUp);
            bm_geometry(want, kBeamStart, yaw, c.pitch, target, c.length, kBeamUp);
            ASSERT_EQ(got.points, want.points) << tick;
            ASSERT_EQ(got.rings, want.rings) << tick;
            ASSERT_EQ(got.ribbon_a, want.ribbon_a) << tick;
            ASSERT_EQ(got.ribbon_b, want.ribbon_b) << tick;
            // The four comparisons before this one name the part that differs; this one adds the
            // rest of the state, such as the phase, the segment length and the start copies.
            ASSERT_EQ(got, want) << tick;
        }
    }
}

// The share A by which a segment moved toward the heading: from the old
// segment E, the heading F and the new segment's direction N, all flat.
double beam_share(BV e, BV fd, BV n) {
    // Solves for A in: E + A (F - E) is parallel to N. Crossing both sides with N removes N's
    // unknown length, so the later resizing does not matter. With E = (1, 0), F = (0, 1) and N
    // along (0.14, 0.86) this is -(0.86) / (-0.86 - 0.14) = 0.86.
    const double ex = e[0], ey = e[1], gx = fd[0] - e[0], gy = fd[1] - e[1];
    return -(ex * n[1] - ey * n[0]) / (gx * n[1] - gy * n[0]);
}

TEST(BeamTube, LagGrowsTowardTheTipFrom086To044) {
    // A straight spine along +x, the heading turned to +y: each segment
    // moves toward the heading by its share.
    BeamTubeState s = beam_straight(kBeamStart, 1.0f);
    // The old points are needed as well as the new ones: a segment's starting direction runs from
    // its already moved near point to its old far point.
    const BeamTubeState before = s;
    beam_tube_geometry(s, kBeamStart, 1.5707964f, 0.0f, std::nullopt, 12.0f, kBeamUp);
    // A unit vector is enough here because the old segment length, which scales the heading, is 1.
    const BV heading{host::cos_f32(1.5707964f), host::sin_f32(1.5707964f), 0.0f};
    const double first = beam_share(bm_sub(before.points[2], s.points[1]), heading, bm_sub(s.points[2], s.points[1]));
    const double last = beam_share(bm_sub(before.points[12], s.points[11]), heading, bm_sub(s.points[12], s.points[11]));
    EXPECT_NEAR(first, 0.9 - 0.49999997 * 0.08333, 2e-5);
    EXPECT_NEAR(first, 0.86, 0.005);
    EXPECT_NEAR(last, 0.9 - 0.49999997 * 11 * 0.08333, 2e-5);
    EXPECT_NEAR(last, 0.44, 0.005);
    // Each segment keeps the new length.
    for (int i = 1; i <= 11; ++i) EXPECT_NEAR(bm_len(bm_sub(s.points[i + 1], s.points[i])), 0.99996f, 1e-5f) << i;
}

TEST(BeamTube, TargetBendsOnlyTheLastFiveSegments) {
    BeamTubeState free = beam_straight(kBeamStart, 1.0f), bent = free;
    const BeamTubeTarget target{{10.0f, 20.0f, 2.0f}, 1.5f};
    beam_tube_geometry(free, kBeamStart, 0.3f, 0.1f, std::nullopt, 12.0f, kBeamUp);
    beam_tube_geometry(bent, kBeamStart, 0.3f, 0.1f, target, 12.0f, kBeamUp);
    // Segment 7 is the first to bend and it places point 8, so points 0 to 7 must match to the
    // last bit and each point from 8 on must differ.
    for (uint32_t i = 0; i <= 7; ++i) EXPECT_EQ(free.points[i], bent.points[i]) << i;
    for (uint32_t i = 8; i < kBeamSpinePoints; ++i) EXPECT_NE(free.points[i], bent.points[i]) << i;
    // Bent toward the target: the tip ends nearer to it.
    EXPECT_LT(bm_len(bm_sub(target.point, bent.points[12])), bm_len(bm_sub(target.point, free.points[12])));
}

TEST(BeamTube, LengthZeroCollapsesOntoTheStartAndRingsSitThere) {
    BeamTubeState s = beam_straight(kBeamStart, 1.0f);
    // The geometry leaves point 1 where it is, so it has to be put on the start by hand. Left one
    // unit away, the rest of the spine would gather around it and not around the start.
    s.points[1] = kBeamStart;
    s.tube_length = 5.0f;
    uint32_t seed = 77;
    std::vector<BeamDrawItem> items;
    for (int tick = 0; tick < 50; ++tick)
        beam_tube_step(s, kBeamStart, {1.0f, 0.0f, 0.0f}, 0.0f, 0.0f, std::nullopt, 0.0f, kBeamUp, seed, items);
    // With a segment length of 0 each point falls on the one before it, and the rings' spokes,
    // being cross products with a zero segment, have no length.
    for (const BV& p : s.points) EXPECT_EQ(p, kBeamStart);
    for (const auto& ring : s.rings)
        for (const BV& v : ring) EXPECT_EQ(v, kBeamStart);
    // Fifty ticks are fewer than the sixty a ring lives, so the ring started first still holds
    // slot 0. It sits on a segment without direction, hence the zero heading.
    ASSERT_TRUE(s.travel_rings[0].active);
    EXPECT_EQ(s.travel_rings[0].position, kBeamStart);
    EXPECT_EQ(s.travel_rings[0].heading, BV{});
}

// ---- The travelling rings ------------------------------------------------------

TEST(BeamTube, RingTimerStartsARingEvery45TicksInTheFirstFreeSlot) {
    struct TimerCase {
        int32_t timer;
        bool starts;
        int32_t after;
    };
    // A timer of 1 already runs out within the call, like 0, and is set to 45; 2 only counts down
    // to 1. A ring thus starts once in 45 calls.
    const TimerCase cases[] = {{0, true, 45}, {1, true, 45}, {2, false, 1}, {45, false, 44}};
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.timer);
        BeamTubeState s = beam_straight(kBeamStart, 1.0f);
        s.ring_timer = c.timer;
        beam_tube_rings(s);
        EXPECT_EQ(s.ring_timer, c.after);
        EXPECT_EQ(s.travel_rings[0].active, c.starts);
        if (!c.starts) continue;
        // Started and stepped once in the same call.
        EXPECT_EQ(s.travel_rings[0].life, 59);
        EXPECT_EQ(s.travel_rings[0].alpha, 64.0f);
        EXPECT_EQ(s.travel_rings[0].travelled, 0.13333334f);
        // The scale follows the share of the tube already travelled: 0.1333 of 12 gives about
        // 0.011 * 1.4 + 0.1 = 0.116. It is capped at a share of 1, which gives 1.5.
        EXPECT_EQ(s.travel_rings[0].scale, std::min(0.13333334f / 12.0f, 1.0f) * 1.4f + 0.1f);
    }
    // A busy first slot: the second takes it; all three busy: none.
    BeamTubeState s = beam_straight(kBeamStart, 1.0f);
    s.travel_rings[0].active = true;
    s.travel_rings[0].life = 50;
    beam_tube_rings(s);
    EXPECT_TRUE(s.travel_rings[1].active);
    EXPECT_FALSE(s.travel_rings[2].active);
    s.travel_rings[2].active = true;
    s.travel_rings[2].life = 50;
    const auto rings = s.travel_rings;
    s.ring_timer = 0;
    beam_tube_rings(s);
    // The timer has run out but no slot is free. Each ring merely ages by one; a slot taken over
    // by a new ring would show a life of 59.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(s.travel_rings[k].life, rings[k].life - 1);
}

TEST(BeamTube, RingLivesSixtyTicksAndFadesOverItsLastThirty) {
    BeamTubeState s = beam_straight(kBeamStart, 1.0f);
    // The large total keeps the ring from reaching the end of the tube, so its life alone ends it.
    // In sixty ticks it covers only 8 units.
    s.tube_length = 1000.0f;
    s.ring_timer = 0;
    int ticks = 0;
    float alpha = 64.0f;
    beam_tube_rings(s);
    ++ticks;
    s.ring_timer = 100;  // no second ring
    while (s.travel_rings[0].active) {
        const BeamTravelRing r = s.travel_rings[0];
        beam_tube_rings(s);
        ++ticks;
        if (!s.travel_rings[0].active) break;
        // The fade starts in the call that brings the life down to 30. Thirty calls, with lives 30
        // to 1, take 2.13333 each, which brings 64 down to almost 0; the call after them frees the
        // slot.
        if (s.travel_rings[0].life <= 30) alpha = alpha - 2.13333f;
        EXPECT_EQ(s.travel_rings[0].alpha, alpha) << r.life;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_NEAR(alpha, 64.0f - 30.0f * 2.13333f, 1e-3f);
}

TEST(BeamTube, RingRidesTheSpineThenGoesStraightOn) {
    // A spine bent at point 3, total length 2.
    BeamTubeState s = beam_straight({0.0f, 0.0f, 0.0f}, 1.0f);
    for (uint32_t i = 4; i < kBeamSpinePoints; ++i) s.points[i] = {3.0f, float(i) - 3.0f, 0.0f};
    s.tube_length = 3.5f;
    // The fields are, in order: life, alpha, distance travelled, scale, position, heading and the
    // active flag.
    s.travel_rings[0] = {60, 64.0f, 2.9f, 0.0f, {}, {1.0f, 0.0f, 0.0f}, true};
    s.ring_timer = 10;
    beam_tube_rings(s);
    // travelled 3.0333: segment 3, from point 3 toward point 4 (+y).
    const BeamTravelRing& r = s.travel_rings[0];
    EXPECT_EQ(r.position, (BV{3.0f, 2.9f + 0.13333334f - 3.0f, 0.0f}));
    // The heading turns a tenth of the way toward the segment's direction and is made unit length
    // again, so a ring rounds a corner over several ticks while its position follows the spine at
    // once.
    EXPECT_EQ(r.heading, bm_norm(bm_add(BV{1.0f, 0.0f, 0.0f}, bm_mul(bm_sub(BV{0.0f, 1.0f, 0.0f}, BV{1.0f, 0.0f, 0.0f}), 0.1f))));
    EXPECT_EQ(r.scale, (2.9f + 0.13333334f) / 3.5f * 1.4f + 0.1f);
    // Past the total: straight on along its heading, scale full.
    s.travel_rings[0].travelled = 3.45f;
    const BV at = s.travel_rings[0].position, heading = s.travel_rings[0].heading;
    beam_tube_rings(s);
    EXPECT_EQ(s.travel_rings[0].position, bm_add(at, bm_mul(heading, 0.13333334f)));
    EXPECT_EQ(s.travel_rings[0].heading, heading);
    EXPECT_EQ(s.travel_rings[0].scale, 1.5f);
}

TEST(BeamTube, RingOnTheLastSegmentTakesTheDirectionOfPointsTenToEleven) {
    BeamTubeState s = beam_straight({0.0f, 0.0f, 0.0f}, 1.0f);
    s.points[11] = {10.0f, 1.0f, 0.0f};  // segment 10 turns to +y, segment 11 back along +x
    s.points[12] = {11.0f, 1.0f, 0.0f};
    s.tube_length = 100.0f;
    s.ring_timer = 10;
    // 11.2 + 0.1333 lies a third of a unit into segment 11. That segment runs along +x, yet the
    // ring is placed along +y, the direction from point 10 to point 11.
    s.travel_rings[0] = {60, 64.0f, 11.2f, 0.0f, {}, {0.0f, 1.0f, 0.0f}, true};
    beam_tube_rings(s);
    const BV dir = bm_norm(BV{0.0f, 1.0f, 0.0f});
    const float into = (11.2f + 0.13333334f) - 11.0f;
    EXPECT_EQ(s.travel_rings[0].position, bm_add(s.points[11], bm_mul(dir, into)));
    // Far beyond the spine's reach the segment index stays at 11.
    s.seg_len = 0.001f;
    s.travel_rings[0].travelled = 50.0f;
    beam_tube_rings(s);
    EXPECT_EQ(s.travel_rings[0].position, bm_add(s.points[11], bm_mul(dir, 50.13333334f - 11.0f * 0.001f)));
}

TEST(BeamTube, RingOnASegmentOfLengthZeroStays) {
    BeamTubeState s = beam_straight({0.0f, 0.0f, 0.0f}, 1.0f);
    // Points 2 and 3 coincide, and 2.1333 falls on the segment between them. Without a direction
    // the ring keeps its position and heading, but the distance still grows, so it leaves the
    // segment in a later tick.
    s.points[3] = s.points[2];
    s.tube_length = 100.0f;
    s.ring_timer = 10;
    s.travel_rings[0] = {60, 64.0f, 2.0f, 0.0f, {4.0f, 4.0f, 4.0f}, {0.0f, 1.0f, 0.0f}, true};
    beam_tube_rings(s);
    EXPECT_EQ(s.travel_rings[0].position, (BV{4.0f, 4.0f, 4.0f}));
    EXPECT_EQ(s.travel_rings[0].heading, (BV{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(s.travel_rings[0].travelled, 2.0f + 0.13333334f);
}

// ---- The step's draws and items ------------------------------------------------

// The items of one step and the seed after it, written from the draws.
std::vector<BeamDrawItem> bm_items(const BeamTubeState& after, BV start, BV spark, float length,
                                   const std::optional<BeamTubeTarget>& target, BV up, uint32_t& seed) {
    // The draws must be taken in this order, since each depends on the seed the one before left
    // behind. The model is called after the step, because it reads the tip and the sparkle points
    // from the finished state. The spark direction must not be zero here, as the model divides by
    // its length.
    std::vector<BeamDrawItem> out;
    const float d = rand_float_host(seed, 0.1f, 2.0f);
    const uint32_t s1 = rand_step(seed), s2 = rand_step(s1);
    seed = s2;
    // One bit decides which item of each pair gets 1 and which gets 255. The sparkles and the
    // streak of a step share this choice and the size d.
    const uint8_t g = (s1 & 0x10000u) ? 1 : 255, ng = g == 1 ? 255 : 1;
    auto sparkle = [&](uint8_t sign, float a, float b, uint32_t colour, BV at) {
        BeamDrawItem it;
        it.kind = 3;
        it.kind2 = 0x20;
        it.sign = sign;
        it.size_a = a;
        it.size_b = b;
        it.colour = colour;
        it.position = at;
        out.push_back(it);
    };
    if (!(s2 & 0x10000u)) {
        sparkle(g, 0.1f * d, d, 0x7f7f2020u, after.sparkle_points[0]);
        sparkle(ng, 0.07f * d, 0.7f * d, 0x7f7f2020u, after.sparkle_points[0]);
    }
    seed = rand_step(seed);
    if (!(seed & 0x10000u)) {
        sparkle(g, 0.1f * d, d, 0x7f20207fu, after.sparkle_points[1]);
        sparkle(ng, 0.07f * d, 0.7f * d, 0x7f20207fu, after.sparkle_points[1]);
    }
    // Two steps are taken but only the second is tested; the first still has to be made to keep
    // the seed in line. The colour and angle draws happen only when the streak is made, so the
    // number of draws per step varies.
    seed = rand_step(rand_step(seed));
    if (!(seed & 0x10000u)) {
        const uint32_t colour = kBeamSparkColours[uint32_t(ps2_randi(seed, 5))];
        const float a1 = ps2_rand_signed(seed, Ps2Float{}, Ps2Float::from_host(0.2617994f)).to_host();
        const float a2 = ps2_rand_signed(seed, Ps2Float{}, Ps2Float::from_host(0.2617994f)).to_host();
        BV t = bm_resize(bm_sub(after.points[12], start), 0.2f);
        // The second angle drawn is applied first, about the up vector, and the first one after
        // it, about the side axis of the already turned vector. Swapping the draws or the turns
        // would give another direction. Angles below 1e-5 are skipped.
        if (std::fabs(a2) >= 1e-5f) t = bm_turn(t, up, a2);
        if (std::fabs(a1) >= 1e-5f) t = bm_turn(t, bm_norm(bm_cross(up, t)), a1);
        BeamDrawItem it;
        it.kind = 16;
        const int32_t q = int32_t(length * 1.2f / 0.2f);
        it.count = uint16_t(target ? 3 * q : q);
        it.direction = t;
        it.length = target ? target->size : 0.0f;
        const float bl = bm_len(spark);
        const BV back = bm_mul(spark, 0.25f);
        it.position = bm_sub(start, BV{back[0] / bl, back[1] / bl, back[2] / bl});
        it.target = target;
        BeamDrawItem tail = it;
        it.sign = g;
        it.size_a = 0.1f * d;
        it.size_b = d;
        it.colour = colour;
        tail.sign = ng;
        tail.size_a = 0.07f * d;
        tail.size_b = 0.7f * d;
        tail.colour = 0x7f7f7f7fu;
        out.push_back(it);
        out.push_back(tail);
    }
    return out;
}

TEST(BeamTube, StepItemsAndDrawsMatchTheModel) {
    const BV spark{0.0f, 3.0f, 4.0f};
    const std::optional<BeamTubeTarget> targets[] = {std::nullopt, BeamTubeTarget{{9.0f, 14.0f, 3.0f}, 0.75f}};
    // A caller's up vector of not quite unit length: the streak's first tilt
    // turns about it as given, not about its unit vector.
    const BV tilted_up{0.1f, 0.2f, 0.97f};
    ASSERT_NE(bm_norm(tilted_up), tilted_up);
    // The second up vector separates a turn about the vector as given from one about its unit
    // vector; with up along z the two would agree.
    for (const BV& up : {kBeamUp, tilted_up})
    for (const auto& target : targets) {
        SCOPED_TRACE(target ? "target" : "no target");
        SCOPED_TRACE(up == kBeamUp ? "up z" : "tilted up");
        BeamTubeState s = beam_straight(kBeamStart, 1.0f);
        s.sparkle_points = {BV{1.0f, 2.0f, 3.0f}, BV{4.0f, 5.0f, 6.0f}};
        uint32_t seed = 2024, model = seed;
        int sparkles = 0, streaks = 0;
        uint32_t streak_items = 0;
        for (int tick = 0; tick < 200; ++tick) {
            std::vector<BeamDrawItem> items;
            beam_tube_step(s, kBeamStart, spark, 0.4f, 0.1f, target, 11.0f, up, seed, items);
            const std::vector<BeamDrawItem> want = bm_items(s, kBeamStart, spark, 11.0f, target, up, model);
            ASSERT_EQ(items, want) << tick;
            ASSERT_EQ(seed, model) << tick;
            for (const BeamDrawItem& it : items) {
                sparkles += it.kind == 3;
                streaks += it.kind == 16;
            }
            // The state's item count is compared with the streak items of all 200 ticks, so it
            // adds up across steps and leaves out the sparkles.
            streak_items = s.item_count;
        }
        EXPECT_GT(sparkles, 0);
        EXPECT_GT(streaks, 0);
        EXPECT_EQ(streak_items, uint32_t(streaks));
    }
}

TEST(BeamTube, StreakCountIsThreeTimesWithATargetAndItsLengthTheTargetsSize) {
    const std::optional<BeamTubeTarget> targets[] = {std::nullopt, BeamTubeTarget{{9.0f, 14.0f, 3.0f}, 0.75f}};
    for (const auto& target : targets) {
        BeamTubeState s = beam_straight(kBeamStart, 1.0f);
        uint32_t seed = 5;
        std::vector<BeamDrawItem> items;
        for (int tick = 0; tick < 40; ++tick)
            beam_tube_step(s, kBeamStart, {1.0f, 0.0f, 0.0f}, 0.0f, 0.0f, target, 10.0f, kBeamUp, seed, items);
        bool seen = false;
        for (const BeamDrawItem& it : items) {
            if (it.kind != 16) continue;
            seen = true;
            // A length of 10 gives 10 * 1.2 / 0.2 = 60, and a target makes it three times that.
            // The items are not cleared between ticks, so the loop sees the streaks of all forty.
            EXPECT_EQ(it.count, target ? 180 : 60);
            EXPECT_EQ(it.length, target ? 0.75f : 0.0f);
            EXPECT_EQ(it.target, target);
            EXPECT_EQ(it.position, (BV{kBeamStart[0] - 0.25f, kBeamStart[1], kBeamStart[2]}));
        }
        EXPECT_TRUE(seen);
    }
}

TEST(BeamTube, GlowPointSitsHalfAUnitBehindTheStartOrOnItWithoutSparkDirection) {
    struct GlowCase {
        BV spark, glow;
    };
    // Spark directions of length 2 and 3 both give a shift of one half, so only the direction
    // counts. A zero direction leaves the point on the start.
    const GlowCase cases[] = {
        {{2.0f, 0.0f, 0.0f}, {4.5f, 6.0f, 7.0f}},
        {{0.0f, 0.0f, -3.0f}, {5.0f, 6.0f, 7.5f}},
        {{0.0f, 0.0f, 0.0f}, {5.0f, 6.0f, 7.0f}},
    };
    for (const GlowCase& c : cases) {
        BeamTubeState s = beam_straight(kBeamStart, 1.0f);
        uint32_t seed = 1;
        std::vector<BeamDrawItem> items;
        beam_tube_step(s, kBeamStart, c.spark, 0.0f, 0.0f, std::nullopt, 12.0f, kBeamUp, seed, items);
        EXPECT_EQ(s.glow_point, c.glow);
    }
}

TEST(BeamTube, ScrollLanesWrapBackPastTheirLimits) {
    struct ScrollCase {
        std::array<float, 4> before, after;
    };
    // The four lanes move by -0.3, -0.04, -0.01 and +0.01 and wrap at -8, -8, -7 and 5. In the
    // second case -7.8 - 0.3 = -8.1 becomes -0.1. In the third the lanes arrive at their limits
    // and stay there, as only going past them wraps.
    const ScrollCase cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, {-0.3f, -0.04f, -0.01f, 0.01f}},
        {{-7.8f, -7.97f, -6.995f, 4.995f}, {-7.8f - 0.3f + 8.0f, -7.97f - 0.04f + 8.0f, -6.995f - 0.01f + 7.0f,
                                           4.995f + 0.01f - 5.0f}},
        {{-7.7f, -7.96f, -6.99f, 4.99f}, {-7.7f - 0.3f, -7.96f - 0.04f, -6.99f - 0.01f, 4.99f + 0.01f}},
    };
    for (const ScrollCase& c : cases) {
        BeamTubeState s = beam_straight(kBeamStart, 1.0f);
        s.scroll = c.before;
        uint32_t seed = 1;
        std::vector<BeamDrawItem> items;
        beam_tube_step(s, kBeamStart, {1.0f, 0.0f, 0.0f}, 0.0f, 0.0f, std::nullopt, 12.0f, kBeamUp, seed, items);
        EXPECT_EQ(s.scroll, c.after);
    }
}

TEST(BeamTube, PhaseAdvancesAndWrapsIntoMinusPiToPi) {
    BeamTubeState s = beam_straight(kBeamStart, 1.0f);
    s.phase = 3.1f;
    beam_tube_geometry(s, kBeamStart, 0.0f, 0.0f, std::nullopt, 12.0f, kBeamUp);
    // 3.1 + 0.2007 = 3.3007 is past pi and comes out at about -2.9825. The expected value is
    // written with the two subtractions apart to round in the same way.
    EXPECT_EQ(s.phase, (3.1f + 0.20071286f + -3.1415927f) + -3.1415927f);
    EXPECT_EQ(s.seg_len, 12.0f * 0.08333f);
    EXPECT_EQ(s.start_copies[0], kBeamStart);
    EXPECT_EQ(s.start_copies[1], kBeamStart);
}

// ---- A headless run ------------------------------------------------------------

struct BeamRun {
    BeamTubeState state = beam_straight(kBeamStart, 1.0f);
    uint32_t seed = 31337;
    std::vector<BeamDrawItem> items;
    void tick(uint64_t t) {
        items.clear();
        const float a = float(t) * 0.02f;
        // The target is on for every second stretch of 120 ticks, so the run covers bending toward
        // it and relaxing again. The target itself moves along x with the angle.
        const std::optional<BeamTubeTarget> target =
            (t / 120) % 2 == 1 ? std::optional(BeamTubeTarget{{15.0f * host::cos_f32(a), 12.0f, 4.0f}, 1.0f})
                               : std::nullopt;
        state.tube_length = 12.0f;
        beam_tube_step(state, kBeamStart, {host::cos_f32(a), host::sin_f32(a), 0.0f}, a, 0.1f, target, 12.0f,
                       kBeamUp, seed, items);
    }
};

// The pinned values cover only what is added here. The start copies, the sparkle points and the up
// vector are left out, and of an item's target only its presence counts.
void beam_digest(Digest& d, const std::unique_ptr<BeamRun>& r) {
    const BeamTubeState& s = r->state;
    d.add(r->seed, s.phase, s.seg_len, s.item_count, s.ring_timer, s.scroll, s.glow_point);
    for (const BV& p : s.points) d.add(p);
    for (const auto& ring : s.rings)
        for (const BV& v : ring) d.add(v);
    for (uint32_t i = 0; i < kBeamRings; ++i) d.add(s.ribbon_a[i], s.ribbon_b[i]);
    for (const BeamTravelRing& t : s.travel_rings)
        d.add(t.life, t.alpha, t.travelled, t.scale, t.position, t.heading, t.active);
    d.add(uint64_t(r->items.size()));
    for (const BeamDrawItem& it : r->items)
        d.add(it.kind, it.kind2, it.sign, it.count, it.size_a, it.size_b, it.colour, it.direction, it.length,
              it.position, it.target.has_value());
}

// The name is the key the headless test looks up, and 600 is the number of ticks that test runs.
const test::GoldenDigests kBeamGoldens[] = {
    {"BeamTube", 600, 0xf576050e138d1bdf,
     {0xbdcaf422ec1a9321, 0x83eaf5a8adc74041, 0x0b17a93b1b4a5664, 0xdfd71818502a5cdb, 0x040b46518cbac2fe,
      0x08421a1f1482c6cf, 0xcd019a4dcf9dea23, 0x7b33e1645e471ad2, 0x6099678110f28003, 0xd60e3ad152da743e,
      0x797055196f9bd8a5}},
};

TEST(BeamTubeHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BeamRun>(); };
    const auto tick = [](std::unique_ptr<BeamRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, beam_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, beam_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBeamGoldens, "BeamTube", digests));
    // Every tick has to leave a different digest, which a run that froze or fell into a cycle
    // would not do.
    EXPECT_EQ(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
