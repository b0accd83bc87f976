// Flyers on their paths: the tangent, the curve, the curve lengths and the
// turn law against plainly written models; initialisation (the dropped
// repeat point, the nearest start, missing and empty paths, offsets drawn
// from their range, the start delay, the combat word); the first advance,
// a segment of no length, seen and unseen flyers, the speed correction,
// attachments and particle puffs with their draws; and flyers flying in and
// out of view for 600 ticks, pinned.
#include "qz-game/src/moby_update/classes/flyer.hpp"

#include <bit>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace flt_pv = flyer_pvar;
using FlyerP4 = std::array<float, 4>;

Ps2Float flt_f(float x) { return Ps2Float::from_host(x); }
// Comparing bits is stricter than comparing floats: it tells 0 from -0 and lets no rounding
// difference through, so the models below must do their operations in the same order as the code
// under test.
uint32_t flt_bits(float x) { return std::bit_cast<uint32_t>(x); }

// ---- Plain models --------------------------------------------------------------

FlyerP4 flyer_plain_point(const std::vector<FlyerP4>& pts, int i) {
    // An index outside the path gives the zero point and not an error. Negative indices reach this
    // line, as flyer_plain_reduce leaves them alone.
    if (i < 0 || i >= static_cast<int>(pts.size())) return {0, 0, 0, 0};
    return pts[static_cast<size_t>(i)];
}

// Wraps an index above the last one. With five points on a closed path, last is 4, so 5 becomes 0
// and 6 becomes 1; with last 0 every positive index becomes 0.
int flyer_plain_reduce(int i, int last) { return i > last ? i % (last + 1) : i; }

// Model of the tangent at point i + d: a weighted sum of the chord arriving there and the chord
// leaving it, shortened if it is long against them. It takes plain floats, so a mistake in the PS2
// vector handling does not reach it.
FlyerP4 flyer_plain_tangent(const std::vector<FlyerP4>& pts, int n, bool closed, int i, int d, float tension, float bias) {
    // An open path gets 0 here, so every index from 0 up reads point 0, both chords vanish and the
    // tangent is zero.
    const int last = closed ? n - 1 : 0;
    const int cur = i + d;
    int prev = cur - 1;
    // The point before point 0 is the last one: cur 0 and last 4 give 4. On an open path the sum
    // is below 1 and the index stays 0.
    if (prev < 0) prev = (cur + last < 1) ? 0 : cur + last;
    const FlyerP4 a = flyer_plain_point(pts, flyer_plain_reduce(prev, last));
    const FlyerP4 b = flyer_plain_point(pts, flyer_plain_reduce(cur, last));
    const FlyerP4 c = flyer_plain_point(pts, flyer_plain_reduce(cur + 1, last));
    float A[3], B[3], T[3];
    for (int k = 0; k < 3; ++k) {
        A[k] = b[k] - a[k];
        B[k] = c[k] - b[k];
    }
    // Weights of the arriving and the leaving chord. With tension and bias 0 both are 0.5, the
    // mean of the chords; tension 0.4 and bias -0.3 give 0.6 * 0.7 / 2 = 0.21 and 0.6 * 1.3 / 2 =
    // 0.39.
    const float wa = (1.0f - tension) * (1.0f + bias) / 2.0f;
    const float wb = (1.0f - tension) * (1.0f - bias) / 2.0f;
    for (int k = 0; k < 3; ++k) T[k] = wa * A[k] + wb * B[k];
    const float la = std::sqrt(A[0] * A[0] + A[1] * A[1] + A[2] * A[2]);
    const float lb = std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
    const float lt = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
    // The tangent may be at most 1.1 times the shorter chord. The strict comparison below also
    // keeps a tangent of length 0 from being divided by its length, as the cap is not negative.
    const float cap = 1.1f * (la < lb ? la : lb);
    if (lt > cap)
        for (float& v : T) v = v * (cap / lt);
    // The fourth lane stays 0: in a path point it holds a length, which has no place in a
    // direction.
    return {T[0], T[1], T[2], 0.0f};
}

// The cubic through p0 and p1 with tangents t0 and t1. At t = 0 the four factors are 1, 0, 0, 0
// and at t = 1 they are 0, 0, 0, 1, so the curve meets both points. The sums are written in a
// fixed order because float addition in another order can change the last bit.
FlyerP4 flyer_plain_hermite(const FlyerP4& p0, const FlyerP4& t0, const FlyerP4& t1, const FlyerP4& p1, float t) {
    const float s = t * t, c = t * s;
    const float basis[4] = {2 * c - 3 * s + 1, c - 2 * s + t, c - s, 3 * s - 2 * c};
    FlyerP4 r{0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) r[k] = basis[0] * p0[k] + basis[1] * t0[k] + basis[2] * t1[k] + basis[3] * p1[k];
    return r;
}

float flyer_plain_turn(float rate, float p, float e) {
    const float most = rate * 0.017453292f * 0.016666668f;
    const float g1 = 10 * rate * 0.017453292f * 0.00027777778f;
    const float g2 = 5 * rate * 0.017453292f * 0.00027777778f;
    // Errors of 0.15707964 radians or more pull with full strength; smaller ones pull in
    // proportion, which eases the turn as it nears its goal.
    const float c = std::clamp(e / 0.15707964f, -1.0f, 1.0f);
    // The pull is added to the old step, and g2 takes a small part of that old step away.
    float q = g1 * c - g2 * p + p;
    // At rate 0 the limit is 0, and clamping to it would stop the turn at once; skipping it leaves
    // the stored step bounded by the error alone.
    if (most != 0.0f) q = std::clamp(q, -most, most);
    // Coming last, this keeps the step from passing the goal, and it makes the step exactly 0 when
    // there is no error.
    return std::clamp(q, -std::fabs(e), std::fabs(e));
}

// The fourth lane is copied too, because the length tests read segment lengths from it.
std::vector<FlyerP4> flyer_host_points(const PathPoints& p) {
    std::vector<FlyerP4> out;
    for (const Ps2Vec& v : p) out.push_back({v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()});
    return out;
}

PathPoints flyer_ps2_points(const std::vector<FlyerP4>& p) {
    PathPoints out;
    for (const FlyerP4& v : p) out.push_back({flt_f(v[0]), flt_f(v[1]), flt_f(v[2]), flt_f(v[3])});
    return out;
}

TEST(FlyerCurve, TangentMatchesThePlainModelBitForBit) {
    // The seed is fixed, but the standard leaves the algorithm of the distributions open, so the
    // drawn values can differ between libraries. The test does not depend on them: it compares
    // with a model fed the same input.
    std::mt19937 gen(2711);
    std::uniform_real_distribution<float> coord(-80.0f, 80.0f), shape(-0.9f, 0.9f);
    // Indices from -2 to 10 go past both ends of paths of 1 to 9 points on purpose, so that
    // wrapping and zero points are compared as well as ordinary ones.
    std::uniform_int_distribution<int> count(1, 9), index(-2, 10), offset(0, 1);
    int capped = 0;
    for (int run = 0; run < 3000; ++run) {
        std::vector<FlyerP4> pts(static_cast<size_t>(count(gen)));
        for (FlyerP4& p : pts) p = {coord(gen), coord(gen), coord(gen) * 0.1f, 0.0f};
        const int n = static_cast<int>(pts.size());
        // Closed and open paths take turns, so both ways of choosing last are covered evenly.
        const bool closed = (run & 1) == 0;
        const int i = index(gen), d = offset(gen);
        const float tension = shape(gen), bias = shape(gen);
        const PathPoints path = flyer_ps2_points(pts);
        const FlyerP4 got = flyer_path_tangent(n, closed, path, i, d, tension, bias);
        const FlyerP4 want = flyer_plain_tangent(pts, n, closed, i, d, tension, bias);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(flt_bits(got[k]), flt_bits(want[k])) << run << " lane " << k;
        const FlyerP4 loose = flyer_plain_tangent(pts, n, closed, i, d, tension, bias);
        if (std::sqrt(loose[0] * loose[0] + loose[1] * loose[1]) > 0 && tension < -0.5f) ++capped;
    }
    EXPECT_GT(capped, 0);
}

TEST(FlyerCurve, TangentCasesOfTheLoopAndTheLine) {
    const PathPoints line = test::flyer_open_line();
    // An open path reads point 0 for every index: no tangent at all.
    for (int i = 0; i < 4; ++i) {
        const FlyerP4 t = flyer_path_tangent(4, false, line, i, 1, 0.0f, 0.0f);
        EXPECT_EQ(t, (FlyerP4{0, 0, 0, 0})) << i;
    }
    // Evenly spaced points on a closed line: the tangent is the chord (15)
    // before the cap of 1.1 x 15 applies at tension -1 (2 x 15 capped to 16.5).
    const FlyerP4 t0 = flyer_path_tangent(4, true, line, 1, 0, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(t0[0], 15.0f);
    const FlyerP4 t1 = flyer_path_tangent(4, true, line, 1, 0, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(t1[0], 16.5f);
    EXPECT_EQ(t1[3], 0.0f);
}

TEST(FlyerCurve, HermiteMatchesThePlainModelAndItsEnds) {
    std::mt19937 gen(99);
    // The parameter runs to 1.2, past the end of the segment: the curve is not clamped there and
    // has to match beyond 1 too.
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f), param(0.0f, 1.2f);
    for (int run = 0; run < 3000; ++run) {
        const FlyerP4 p0{coord(gen), coord(gen), coord(gen), 0}, p1{coord(gen), coord(gen), coord(gen), 0};
        const FlyerP4 t0{coord(gen), coord(gen), coord(gen), 0}, t1{coord(gen), coord(gen), coord(gen), 0};
        const float t = param(gen);
        const FlyerP4 got = flyer_hermite(p0, t0, t1, p1, t), want = flyer_plain_hermite(p0, t0, t1, p1, t);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(flt_bits(got[k]), flt_bits(want[k])) << run;
    }
    // The end points carry 9 in the fourth lane while 0 is expected, which shows that this lane is
    // not interpolated.
    const FlyerP4 a{1, 2, 3, 9}, b{7, 5, 4, 9}, ta{3, 0, 0, 0}, tb{0, 3, 0, 0};
    EXPECT_EQ(flyer_hermite(a, ta, tb, b, 0.0f), (FlyerP4{1, 2, 3, 0}));
    EXPECT_EQ(flyer_hermite(a, ta, tb, b, 1.0f), (FlyerP4{7, 5, 4, 0}));
}

// Covers two measures that are both stored in each point's w: the straight distance to the next
// point, and the length of the curve to it.
TEST(FlyerCurve, SegmentAndCurveLengthsOfTheLoop) {
    GameState game = game_state_new();
    PathPoints loop = test::flyer_closed_loop();
    // The shared loop ends with a copy of point 0. Left in, it would add a segment of no length
    // between the last point and the first.
    loop.pop_back();  // the five distinct points
    game.path_table = {loop};
    flyer_segment_lengths(game, 0, 5);
    const std::vector<FlyerP4> pts = flyer_host_points(game.path_table[0]);
    for (int i = 0; i < 5; ++i) {
        const FlyerP4& a = pts[static_cast<size_t>(i)];
        // The last point measures to point 0, so 4 + 1 wraps to 0 and the loop is closed.
        const FlyerP4& b = pts[static_cast<size_t>((i + 1) % 5)];
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        EXPECT_EQ(flt_bits(a[3]), flt_bits(std::sqrt(dx * dx + dy * dy + dz * dz))) << i;
    }
    // A height whose half-unit rounding shows: 0.1 + 0.5 - 0.5 is not 0.1.
    game.path_table = {flyer_ps2_points({{0, 0, 0.1f, 0}, {3, 4, 0.1f, 0}})};
    flyer_segment_lengths(game, 0, 2);
    // The rounded height is written back into the path itself, so whoever reads the path
    // afterwards sees it too. The distance is still that of 3 and 4, which is 5.
    EXPECT_EQ(game.path_table[0][0].z.to_host(), (0.1f + 0.5f) + -0.5f);
    EXPECT_NE(game.path_table[0][0].z.to_host(), 0.1f);
    EXPECT_FLOAT_EQ(game.path_table[0][0].w.to_host(), 5.0f);

    for (const auto& [tension, bias] : {std::pair{0.0f, 0.0f}, {0.4f, -0.3f}, {-0.5f, 0.6f}}) {
        // The path is put back for each pair, since the call before has overwritten the w lanes.
        game.path_table = {loop};
        flyer_path_arc_lengths(game, 0, 5, true, tension, bias);
        const std::vector<FlyerP4> in = flyer_host_points(loop);
        // The points are taken from the untouched loop and not from the table. The tangent at the
        // end of one segment is the start tangent of the next, so one value is carried along.
        FlyerP4 tan = flyer_plain_tangent(in, 5, true, 0, 0, tension, bias);
        for (int i = 0; i < 5; ++i) {
            // Segment 4 runs from point 4 back to point 0.
            const int next = i < 4 ? i + 1 : 0;
            // The offset of 1 asks for the tangent at point i + 1, the far end of this segment.
            const FlyerP4 tan_next = flyer_plain_tangent(in, 5, true, i, 1, tension, bias);
            float sum = 0;
            FlyerP4 prev = in[static_cast<size_t>(i)];
            // The curve is measured as 20 straight chords in steps of 0.05. The parameter is the
            // product j * 0.05f; adding 0.05f again and again would round differently and break
            // the comparison of bits.
            for (int j = 1; j <= 20; ++j) {
                const FlyerP4 c =
                    flyer_plain_hermite(in[static_cast<size_t>(i)], tan, tan_next, in[static_cast<size_t>(next)], j * 0.05f);
                sum += std::sqrt((c[0] - prev[0]) * (c[0] - prev[0]) + (c[1] - prev[1]) * (c[1] - prev[1]) +
                                 (c[2] - prev[2]) * (c[2] - prev[2]));
                prev = c;
            }
            EXPECT_EQ(flt_bits(game.path_table[0][static_cast<size_t>(i)].w.to_host()), flt_bits(sum)) << i;
            tan = tan_next;
        }
    }
}

TEST(FlyerCurve, AOnePointPathSumsItsCurveToItself) {
    // The curve from the one point back to itself, with zero tangents, is
    // only rounding away from the point: its 20 chords are what w keeps.
    GameState game = game_state_new();
    const FlyerP4 p{1.3f, -7.7f, 3.1f, 0.0f};
    game.path_table = {flyer_ps2_points({p})};
    flyer_path_arc_lengths(game, 0, 1, true, 0.0f, 0.0f);
    float sum = 0;
    FlyerP4 prev = p;
    for (int j = 1; j <= 20; ++j) {
        const FlyerP4 c = flyer_plain_hermite(p, {0, 0, 0, 0}, {0, 0, 0, 0}, p, j * 0.05f);
        sum += std::sqrt((c[0] - prev[0]) * (c[0] - prev[0]) + (c[1] - prev[1]) * (c[1] - prev[1]) +
                         (c[2] - prev[2]) * (c[2] - prev[2]));
        prev = c;
    }
    // If the rounding cancelled out at this point, code that simply wrote 0 for a one-point path
    // would pass.
    ASSERT_NE(sum, 0.0f) << "the rounding shows at this point";
    EXPECT_EQ(flt_bits(game.path_table[0][0].w.to_host()), flt_bits(sum));
}

TEST(FlyerTurn, TurnLawMatchesThePlainModel) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> rate(0.0f, 720.0f), step(-0.2f, 0.2f), err(-3.1f, 3.1f);
    for (int run = 0; run < 5000; ++run) {
        // Every tenth run has an error of exactly 0, a value that the random draw would hardly
        // ever hit.
        const float r = rate(gen), p = step(gen), e = run % 10 == 0 ? 0.0f : err(gen);
        ASSERT_EQ(flt_bits(flyer_turn_step(r, p, e)), flt_bits(flyer_plain_turn(r, p, e))) << run;
    }
    struct Case {
        const char* name;
        float rate, step, error, want;
    };
    // In the fourth case the rate of 3600 makes the pull 0.17453 * 0.001 / 0.15707964 = 0.00111,
    // which is more than the error, so the error 0.001 is the result. In the second the step would
    // be about 0.502 and is cut to 0.01745.
    const Case cases[] = {
        {"no error, no step", 90, 0.3f, 0.0f, 0.0f},
        {"capped at the rate's step per tick", 60, 0.5f, 1.0f, 60 * 0.017453292f * 0.016666668f},
        {"no rate: the gain is zero, the stored step kept within the error", 0, 0.05f, 0.02f, 0.02f},
        {"a small error bounds the step", 3600, 0.0f, 0.001f, 0.001f},
        {"negative error", 60, -0.5f, -1.0f, -(60 * 0.017453292f * 0.016666668f)},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(flyer_turn_step(c.rate, c.step, c.error), c.want) << c.name;
}

// Angles are brought into the range from -pi up to but not including pi: pi itself becomes -pi,
// while -pi stays.
TEST(FlyerTurn, WrapByOneTurn) {
    const float pi = 3.1415927f;
    struct Case {
        float in, out;
    };
    // The turn is taken off in two halves of pi, and the expected values are written the same way,
    // because subtracting 2 pi at once could round differently. For 7.0 the result is about 0.717.
    const Case cases[] = {{0.5f, 0.5f}, {pi, (pi + -pi) + -pi}, {-pi, -pi}, {-3.2f, (-3.2f + pi) + pi},
                          {7.0f, (7.0f + -pi) + -pi}, {-pi - 0.001f, (-pi - 0.001f + pi) + pi}};
    for (const Case& c : cases) EXPECT_EQ(flt_bits(flyer_wrap(c.in)), flt_bits(c.out)) << c.in;
    // NaN must come out as NaN and must not send the function into an endless correction.
    EXPECT_TRUE(std::isnan(flyer_wrap(NAN)));
}

// ---- The flyer in a level ----------------------------------------------------------

struct FlyerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 2);
    // The loop takes a flyer through this view and out of it again, which the 600-tick run relies
    // on.
    ViewRecord view = view_frustum_record({0, 100, 25}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.2f, 0.2f);
    // When false, the context carries no view record, and an ordinary flyer then counts as unseen.
    bool with_view = true;
    uint64_t frame = 1;

    FlyerRig() {
        level.game.path_table = {test::flyer_closed_loop(), test::flyer_open_line(), {}};
        // Free slots have to be told apart from mobys, so the level's own ones from slot 1 up are
        // cleared before flyers are placed.
        for (uint64_t s = 1; s < level.table.size(); ++s) level.table.records[s].state = moby_state::kFree;
    }
    // A flyer in state 0 on path `path`.
    MobyRecord& flyer(uint64_t slot, int32_t path, float speed = 0.5f) {
        MobyRecord& m = level.table.records[slot];
        // The record is replaced as a whole, so nothing of an earlier moby in this slot shows
        // through. State 0 makes the next tick initialise the flyer.
        m = MobyRecord{};
        m.state = 0;
        m.class_id = 845;
        m.group = 255;
        m.scale = flt_f(1.0f);
        m.spawn_mark = 300;
        m.pvars.assign(destructible_flyer_pvar::kBlock, 0);
        // Off the path on purpose: point 0 at (140, 100) is the nearest, about 14 units away, and
        // initialisation has to move the flyer there.
        m.position = {flt_f(130), flt_f(110), flt_f(22), flt_f(1)};
        i32(slot, flt_pv::kPath, path);
        f32(slot, flt_pv::kSpeed, speed);
        // A seen flyer turns by 1 / 8 of its yaw error per tick with this divisor.
        f32(slot, flt_pv::kYawDivisor, 8.0f);
        f32(slot, flt_pv::kPitchRate, 90.0f);
        f32(slot, flt_pv::kBankRate, 120.0f);
        f32(slot, flt_pv::kBankGain, 4.0f);
        f32(slot, flt_pv::kBankBlend, 0.5f);
        // -1 means that the slot has no effect moby. The zeroed block would name row 0 in all five
        // slots.
        for (uint64_t e = 0; e < 5; ++e) i32(slot, flt_pv::kEffectRows + 4 * e, -1);
        return m;
    }
    void i32(uint64_t slot, uint64_t o, int32_t v) { pvar_write_u32(level.table, slot, o, std::bit_cast<uint32_t>(v)); }
    void f32(uint64_t slot, uint64_t o, float v) { pvar_write_f32(level.table, slot, o, flt_f(v)); }
    void i16(uint64_t slot, uint64_t o, int16_t v) { pvar_write_u16(level.table, slot, o, std::bit_cast<uint16_t>(v)); }
    int32_t ri32(uint64_t slot, uint64_t o) { return std::bit_cast<int32_t>(pvar_read_u32(level.table, slot, o)); }
    float rf(uint64_t slot, uint64_t o) { return pvar_read_word(level.table, slot, o).to_host(); }
    MobyRecord& m(uint64_t slot) { return level.table.records[slot]; }

    // The context is built anew for each call, so the view has to be set each time. The bounds are
    // refreshed before the update because the rig has nothing else to move them along with the
    // flyer; they are scaled by 1024 and describe the place the flyer had before this tick.
    void tick(uint64_t slot) {
        ServicesContext ctx = level.context(frame++);
        ctx.view = with_view ? &view : nullptr;
        MobyRecord& r = m(slot);
        r.bounds = {flt_f(r.position.x.to_host() * 1024), flt_f(r.position.y.to_host() * 1024),
                    flt_f(r.position.z.to_host() * 1024), flt_f(2048)};
        flyer_group_update(ctx, slot);
    }
};

// Three flyers share one path in the level's table, so what the first does to the path is what the
// others find.
TEST(FlyerInit, DropsTheRepeatedEndOnceAndStartsAtTheNearestPoint) {
    FlyerRig rig;
    rig.flyer(1, 0);
    rig.tick(1);
    EXPECT_EQ(rig.m(1).state, 1);
    // Six points became five. Dropping the end without comparing it to point 0 would take a real
    // point away with each further flyer.
    ASSERT_EQ(rig.level.game.path_table[0].size(), 5u) << "the repeat of point 0 is dropped";
    EXPECT_EQ(rig.ri32(1, flt_pv::kSegment), 0) << "nearest to (130, 110): point 0 or 1, point 0 is nearer";
    // A second flyer sees the shortened path and keeps its last point.
    rig.flyer(2, 0);
    // The nearest point is the last one, index 4. No segment starts a new round from there on a
    // closed path, so the index becomes 0.
    rig.m(2).position = {flt_f(80), flt_f(66), flt_f(22), flt_f(1)};
    rig.tick(2);
    EXPECT_EQ(rig.level.game.path_table[0].size(), 5u);
    EXPECT_EQ(rig.ri32(2, flt_pv::kSegment), 0) << "nearest is the last point of a closed path: start at 0";
    // Placed at point 2 with its index unset.
    rig.flyer(3, 0);
    // One unit off point 2 in x and in y, and at its height, so the start distance is the square
    // root of 2, measured before the flyer is moved onto the point.
    rig.m(3).position = {flt_f(81), flt_f(134), flt_f(30), flt_f(1)};
    rig.tick(3);
    EXPECT_EQ(rig.ri32(3, flt_pv::kSegment), 2);
    EXPECT_EQ(rig.m(3).position.x.to_host(), 80.0f) << "placed on its start point";
    // 1.0 marks the current segment as finished, so the first following tick goes straight on to a
    // new one.
    EXPECT_EQ(rig.rf(3, flt_pv::kT), 1.0f);
    EXPECT_FLOAT_EQ(rig.rf(3, flt_pv::kStartDistance), std::sqrt(1.0f + 1.0f));
    EXPECT_EQ(pvar_read_u16(rig.level.table, 3, flt_pv::kMarker), 0xffff);
    EXPECT_EQ(rig.m(3).activation_distance, 255);
}

TEST(FlyerInit, AGivenSegmentIndexIsKept) {
    // Placed by point 0 with its index set to 1 (or 3): it starts at that
    // point, not at the nearest one.
    for (int32_t index : {1, 3}) {
        FlyerRig rig;
        rig.flyer(1, 0);
        // An index of 0 counts as not given and starts the search for the nearest point; 1 and 3
        // are taken as they are.
        rig.i32(1, flt_pv::kSegment, index);
        rig.tick(1);
        EXPECT_EQ(rig.ri32(1, flt_pv::kSegment), index);
        const Ps2Vec start = pvar_read_vec4(rig.level.table, 1, flt_pv::kCurrent);
        const Ps2Vec& want = rig.level.game.path_table[0][static_cast<size_t>(index)];
        EXPECT_EQ(start.x, want.x) << index;
        EXPECT_EQ(start.y, want.y) << index;
    }
}

// State 2 is the waiting state. An index outside the table leads back to state 0 and another
// attempt, while no path or an empty one keeps the flyer waiting.
TEST(FlyerInit, PathsThatAreNoPath) {
    struct Case {
        const char* name;
        int32_t path;
        uint64_t counted;
        uint8_t second_state;  // after the next tick
    };
    const Case cases[] = {
        {"no path: waits silently", -1, 0, 2},
        {"out of range: counted, then tried again", 7, 1, 0},
        {"an empty path counts as none and waits", 2, 0, 2},
    };
    for (const Case& c : cases) {
        FlyerRig rig;
        rig.flyer(1, c.path);
        rig.tick(1);
        EXPECT_EQ(rig.m(1).state, 2) << c.name;
        // Looking up a counter that was not raised gives 0, so the silent cases can be checked in
        // the same way.
        EXPECT_EQ(rig.level.game.named_counters["flyer: spline index out of range"], c.counted) << c.name;
        rig.tick(1);
        EXPECT_EQ(rig.m(1).state, c.second_state) << c.name;
    }
    // The empty path gains points: the flyer initialises.
    FlyerRig rig;
    rig.flyer(1, 2);
    rig.tick(1);
    rig.level.game.path_table[2] = test::flyer_open_line();
    // A value other than 0xffff, so that the check below shows a fresh write and not what
    // initialisation left.
    rig.i16(1, flt_pv::kMarker, 5);
    // Leaving the waiting state and initialising take separate ticks: 2 to 0 here, then 0 to 1.
    rig.tick(1);
    EXPECT_EQ(rig.m(1).state, 0);
    EXPECT_EQ(pvar_read_u16(rig.level.table, 1, flt_pv::kMarker), 0xffff) << "marked again on leaving";
    rig.tick(1);
    EXPECT_EQ(rig.m(1).state, 1);
}

// An offset above 500 is a request to draw one. The limit itself does not count: 500.0 is kept and
// takes nothing from the generator.
TEST(FlyerInit, DrawsOffsetsAboveFiveHundredAndTheWobblePhase) {
    struct Case {
        const char* name;
        float lateral, vertical, phase, amplitude;
        int steps;
    };
    const Case cases[] = {
        {"plain offsets, no draw", 1.0f, 500.0f, 0.5f, 1.0f, 0},
        {"both offsets drawn", 2000.0f, 600.0f, 0.5f, 0.0f, 2},
        {"phase -1 with an amplitude drawn", 0.0f, 0.0f, -1.0f, 0.1f, 1},
        {"phase -1 without an amplitude kept", 0.0f, 0.0f, -1.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        FlyerRig rig;
        rig.flyer(1, 0);
        rig.f32(1, flt_pv::kLateral, c.lateral);
        rig.f32(1, flt_pv::kVertical, c.vertical);
        rig.f32(1, flt_pv::kWobblePhase, c.phase);
        rig.f32(1, flt_pv::kWobbleAmplitude, c.amplitude);
        // The number of draws is read from the seed before and after. It matters because the
        // level's other users of the generator would get different values after one draw more or
        // less.
        const uint32_t before = rig.level.seed;
        rig.tick(1);
        EXPECT_EQ(test::steps_between(before, rig.level.seed), c.steps) << c.name;
        if (c.lateral > 500) {
            // The 2000 written in the block gives an offset of at most 2 units to either side.
            EXPECT_LE(std::fabs(rig.rf(1, flt_pv::kLateral)), 2.0f) << c.name;
            EXPECT_NE(rig.rf(1, flt_pv::kLateral), c.lateral) << c.name;
        }
    }
    FlyerRig rig;
    rig.flyer(1, 0);
    // A full turn is about 6.28 radians, so 90 is taken as degrees and stored as about 1.5708.
    rig.f32(1, flt_pv::kWobblePhase, 90.0f);
    rig.tick(1);
    EXPECT_EQ(rig.rf(1, flt_pv::kWobblePhase), 90.0f * 0.017453292f) << "degrees above a turn";
}

// Levels 3 and 9 have the combat block and level 1 has not; each is run without a delay, with the
// shortest and with a longer one.
TEST(FlyerInit, StartDelayAndTheCombatWord) {
    for (uint32_t level : {1u, 3u, 9u}) {
        for (int16_t delay : {int16_t{0}, int16_t{1}, int16_t{5}}) {
            FlyerRig rig;
            rig.level.game.current_level = level;
            rig.flyer(1, 0);
            rig.i16(1, flt_pv::kStartDelay, delay);
            pvar_write_u16(rig.level.table, 1, flt_pv::kCombatWord, 0x1234);
            rig.tick(1);
            const bool combat = level != 1;
            // The word is cleared on the first tick only in a combat level without a delay; with a
            // delay it still holds 0x1234 at this point.
            EXPECT_EQ(pvar_read_u16(rig.level.table, 1, flt_pv::kCombatWord), combat && delay == 0 ? 0 : 0x1234);
            int still = 0;
            const Ps2Vec start = rig.m(1).position;
            // State 3 is the delay. The tick that leaves it is counted as well and still does not
            // move the flyer, so a delay of 5 gives 5 ticks at rest.
            while (rig.m(1).state == 3) {
                rig.tick(1);
                ++still;
                EXPECT_EQ(rig.m(1).position, start);
            }
            EXPECT_EQ(still, delay) << "a delay of d keeps the flyer still for d ticks";
            const Ps2Vec ahead = pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead);
            rig.tick(1);
            EXPECT_NE(pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead), ahead) << "it moves on the next";
            // The block is counted once by the end, whether or not a delay came before it.
            EXPECT_EQ(rig.level.game.named_counters["flyer: level 3/9 combat block"], combat ? 1u : 0u);
        }
    }
}

// The first tick initialises with the segment parameter at 1.0, so the second already moves on:
// the segment index goes from 0 to 1 and the curve runs from point 0 to point 2.
TEST(FlyerFollow, FirstAdvanceRunsToThePointTwoAhead) {
    FlyerRig rig;
    rig.flyer(1, 0);
    rig.tick(1);
    rig.tick(1);
    EXPECT_EQ(rig.ri32(1, flt_pv::kSegment), 1);
    const Ps2Vec start = pvar_read_vec4(rig.level.table, 1, flt_pv::kStartPoint);
    const Ps2Vec end = pvar_read_vec4(rig.level.table, 1, flt_pv::kEndPoint);
    EXPECT_EQ(start.x.to_host(), 140.0f) << "point 0";
    EXPECT_EQ(end.x.to_host(), 80.0f) << "point 2";
    EXPECT_EQ(end.y.to_host(), 135.0f);
    // At speed 0.5 this is roughly 200 units of travel, during which the index must stay within
    // the five points.
    for (int i = 0; i < 400; ++i) rig.tick(1);
    EXPECT_GE(rig.ri32(1, flt_pv::kSegment), 0);
    EXPECT_LT(rig.ri32(1, flt_pv::kSegment), 5) << "the index wraps round the loop";
    const float t = rig.rf(1, flt_pv::kT);
    EXPECT_GE(t, 0.0f);
}

TEST(FlyerFollow, APathGoneOrEmptiedStopsTheFlyerWhereItIs) {
    for (int32_t path : {7, -3, 2}) {
        FlyerRig rig;
        rig.flyer(1, 0);
        rig.tick(1);
        rig.tick(1);
        rig.i32(1, flt_pv::kPath, path);  // path 2 is empty
        // The record is copied by value so that the position and the whole block can be compared
        // after the tick.
        const MobyRecord before = rig.m(1);
        const uint32_t seed = rig.level.seed;
        rig.tick(1);
        EXPECT_EQ(rig.m(1).state, 1) << path;
        EXPECT_EQ(rig.m(1).position, before.position) << path;
        EXPECT_EQ(rig.m(1).pvars, before.pvars) << path;
        // An unchanged seed shows that the update gave up before drawing random numbers.
        EXPECT_EQ(rig.level.seed, seed) << path;
    }
}

// The segment parameter does not move evenly along a curve, so the step is corrected to cover the
// set speed in units. A bit in the emitter byte turns this off, and the parameter then grows by
// speed / length.
TEST(FlyerFollow, SpeedCorrectionAndItsSwitch) {
    for (bool corrected : {true, false}) {
        FlyerRig rig;
        rig.flyer(1, 0, 0.8f);
        pvar_write_u8(rig.level.table, 1, flt_pv::kEmitters, corrected ? 0 : kFlyerNoSpeedCorrection);
        rig.tick(1);
        rig.tick(1);  // the advance: from 0 on the new segment
        // The w of the stored start point is the length of the segment, kept in the flyer's own
        // block.
        const float length = pvar_read_word(rig.level.table, 1, flt_pv::kStartPoint + 12).to_host();
        rig.tick(1);
        // The current and the look-ahead point lie one tick of travel apart, so their distance is
        // the speed actually flown.
        const Ps2Vec a = pvar_read_vec4(rig.level.table, 1, flt_pv::kCurrent);
        const Ps2Vec b = pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead);
        const float step = std::hypot(b.x.to_host() - a.x.to_host(), b.y.to_host() - a.y.to_host(),
                                      b.z.to_host() - a.z.to_host());
        if (corrected) {
            EXPECT_NEAR(step, 0.8f, 0.02f) << "the distance covered per tick is the speed";
        } else {
            // Two ticks have been spent on this segment, the advancing one and the next. The sum
            // is written as two additions to round as the flyer's own does.
            EXPECT_EQ(rig.rf(1, flt_pv::kT), 0.8f / length + 0.8f / length) << "t advances by speed / length";
        }
    }
}

TEST(FlyerFollow, AnOpenPathsSegmentOfNoLengthIsPassed) {
    FlyerRig rig;
    rig.flyer(1, 1);
    // This bit makes the path an open one. Its indices all read point 0, so a segment from point 0
    // to itself with length 0 is bound to come up.
    pvar_write_u8(rig.level.table, 1, flt_pv::kPathFlags, 0x80);
    rig.m(1).position = {flt_f(40), flt_f(50), flt_f(12), flt_f(1)};
    for (int i = 0; i < 60; ++i) {
        rig.tick(1);
        const Ps2Vec p = rig.m(1).position;
        // Dividing the speed by a length of 0 would give infinity or NaN, which would then spread
        // through the parameter into the position.
        ASSERT_TRUE(std::isfinite(p.x.to_host()) && std::isfinite(p.y.to_host()) && std::isfinite(p.z.to_host()))
            << "tick " << i;
        ASSERT_TRUE(std::isfinite(rig.rf(1, flt_pv::kT))) << i;
    }
    EXPECT_EQ(rig.m(1).position.x.to_host(), 10.0f) << "the open path ends on point 0";
    EXPECT_EQ(rig.ri32(1, flt_pv::kSegment), 0);
}

TEST(FlyerFollow, ASegmentWhoseLengthIsZeroIsPassedAtOnce) {
    FlyerRig rig;
    rig.flyer(1, 0);
    for (int i = 0; i < 5; ++i) rig.tick(1);
    // The length is zeroed in the flyer's block and not in the path, in the middle of a normal
    // segment, so that nothing but the division is affected.
    rig.f32(1, flt_pv::kStartPoint + 12, 0.0f);
    const Ps2Vec end = pvar_read_vec4(rig.level.table, 1, flt_pv::kEndPoint);
    rig.tick(1);
    const Ps2Vec ahead = pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead);
    EXPECT_EQ(rig.rf(1, flt_pv::kT), 1.0f) << "the segment is passed";
    EXPECT_EQ(ahead.x, end.x) << "the flyer heads for its end point";
    EXPECT_EQ(ahead.y, end.y);
    EXPECT_EQ(ahead.z, end.z);
}

// Compares the full treatment of a flyer in view with the short one out of view, from the same
// start and with the same offsets.
TEST(FlyerFollow, SeenFlyersTurnSmoothlyAndTakeTheirOffsets) {
    for (bool seen : {true, false}) {
        FlyerRig rig;
        rig.with_view = seen;
        rig.flyer(1, 0);
        rig.f32(1, flt_pv::kLateral, 2.0f);
        rig.i16(1, flt_pv::kYawOffset, 90);
        rig.tick(1);
        for (int i = 0; i < 30; ++i) rig.tick(1);
        const MobyRecord& m = rig.m(1);
        const Ps2Vec ahead = pvar_read_vec4(rig.level.table, 1, flt_pv::kCurrent);
        // Measured in the ground plane, because the lateral offset is sideways; the vertical
        // offset is 0 here.
        const float off = std::hypot(m.position.x.to_host() - ahead.x.to_host(),
                                     m.position.y.to_host() - ahead.y.to_host());
        if (seen) {
            EXPECT_NEAR(off, 2.0f, 0.2f) << "beside its path";
            EXPECT_NE(m.rotation.x.to_host(), 0.0f) << "banked";
            EXPECT_NE(rig.rf(1, flt_pv::kBankStep), 0.0f);
        } else {
            // Exactly 0 is expected: an unseen flyer takes the current point as its position,
            // without adding the offsets, and its rotation has a yaw alone.
            EXPECT_EQ(off, 0.0f) << "on the path itself";
            EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
            EXPECT_EQ(m.rotation.y.to_host(), 0.0f);
            EXPECT_EQ(m.rotation.w.to_host(), 0.0f);
            EXPECT_EQ(rig.rf(1, flt_pv::kBankStep), 0.0f) << "steps kept from initialisation";
        }
    }
}

TEST(FlyerFollow, AttachmentsAndParticlePuffs) {
    FlyerRig rig;
    rig.flyer(1, 0);
    MobyRecord& effect = rig.m(5);
    effect = MobyRecord{};
    effect.state = 1;
    effect.pvars.assign(144, 0);
    // Emitter bits 0x1c are bits 2, 3 and 4, so the effect slots 2, 3 and 4 are in use, with rows
    // 5, 6 and 7.
    rig.i32(1, flt_pv::kEffectRows + 4 * 2, 5);
    rig.i32(1, flt_pv::kEffectRows + 4 * 3, 6);  // a block too short: left alone
    rig.m(6) = MobyRecord{};
    rig.m(6).state = 1;
    // The flag word sits at byte 112, so a block of 100 bytes cannot hold it and this moby must
    // not be touched.
    rig.m(6).pvars.assign(100, 0);
    rig.i32(1, flt_pv::kEffectRows + 4 * 4, 7);
    rig.m(7) = MobyRecord{};
    rig.m(7).state = 1;
    rig.m(7).pvars.assign(144, 0);
    pvar_write_u8(rig.level.table, 1, flt_pv::kEmitters, 0x1c);
    rig.tick(1);
    EXPECT_EQ(pvar_read_u32(rig.level.table, 5, 112) & 0x1000u, 0x1000u);
    EXPECT_EQ(pvar_read_u32(rig.level.table, 7, 112) & 0x1000u, 0x1000u) << "emitter slot 4";
    EXPECT_EQ(rig.m(5).position, rig.m(1).position) << "without class joints the joint is the flyer's origin";
    rig.tick(1);
    EXPECT_EQ(rig.m(5).position, rig.m(1).position);
    EXPECT_EQ(rig.m(6).position, Ps2Vec{});

    // Puffs: bits 0 and 3, two emitters, two puffs each every seventh tick;
    // without a particle system each puff draws its speed and a stand-in.
    FlyerRig puffs;
    // Without the providers no particle is spawned, yet the draws have to be made just the same,
    // or the random sequence would depend on whether particles can be shown.
    puffs.level.with_providers = false;
    puffs.flyer(1, 0);
    pvar_write_u8(puffs.level.table, 1, flt_pv::kEmitters, 0x09);
    puffs.tick(1);
    std::vector<int> steps;
    for (int i = 0; i < 15; ++i) {
        const uint32_t before = puffs.level.seed;
        puffs.tick(1);
        steps.push_back(test::steps_between(before, puffs.level.seed));
    }
    // Two emitters with two puffs of two draws each make 8 draws. The loop starts after the
    // initialising tick, and the rounds fall seven ticks apart, at entries 7 and 14.
    const std::vector<int> want = {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 8};
    EXPECT_EQ(steps, want);
    // Two rounds of four puffs.
    EXPECT_EQ(puffs.level.game.particle_types.counts[10], 8u);
    // With the particle system: the puffs are spawned.
    FlyerRig live;
    live.flyer(1, 0);
    pvar_write_u8(live.level.table, 1, flt_pv::kEmitters, 0x01);
    // Nine ticks are the initialising one and the eight up to the first round; a single emitter
    // then gives two puffs.
    for (int i = 0; i < 9; ++i) live.tick(1);
    EXPECT_EQ(live.level.game.particle_types.counts[10], 2u);
    EXPECT_EQ(live.level.game.particle_types.failed, 0u);
}

TEST(FlyerFollow, PuffsLeaveAlongTheJointsDirection) {
    // A class whose joint sits off the origin: the puffs fly away from the
    // flyer along the joint's direction, at a drawn speed.
    FlyerRig rig;
    rig.level.classes->data[845] = test::moved_joint_class();
    rig.level.game.class_joints[845] = {{0}};
    MobyRecord& m = rig.flyer(1, 0);
    m.matrix = {};
    // Entries 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix. With an all-zero matrix the
    // joint's offset would vanish and the puffs would have no direction.
    for (size_t k : {0u, 5u, 10u, 15u}) m.matrix[k] = flt_f(1.0f);
    pvar_write_u8(rig.level.table, 1, flt_pv::kEmitters, 0x01);
    // The loop stops on the tick that makes the puffs, so the flyer is still where it was when
    // they left it.
    for (int i = 0; i < 9; ++i) rig.tick(1);
    int puffs = 0;
    for (const Particle& p : rig.level.particles->particles) {
        if (p.type() != 10) continue;
        ++puffs;
        // The velocity is read at byte 32 of the particle and its position at byte 16; the
        // direction to compare with runs from the flyer to that position.
        const Ps2Vec v = p.vec4_at(32), at = p.vec4_at(16);
        const float d[3] = {at.x.to_host() - rig.m(1).position.x.to_host(), at.y.to_host() - rig.m(1).position.y.to_host(),
                            at.z.to_host() - rig.m(1).position.z.to_host()};
        const float vx = v.x.to_host(), vy = v.y.to_host(), vz = v.z.to_host();
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Checked first, as the comparison of directions below divides by this length.
        ASSERT_GT(len, 0.0f);
        EXPECT_GE(speed, 0.016f - 1e-6f);
        // The speed is drawn from about 0.016 up to 0.031 units per tick; the small allowance on
        // the lower bound is for the rounding of the square root.
        EXPECT_LT(speed, 0.031f);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k].to_host() / speed, d[k] / len, 1e-4f) << k;
        EXPECT_EQ(v.w.to_host(), 0.0f);
    }
    EXPECT_EQ(puffs, 2);
}

TEST(FlyerFollow, EmittersTakeTheirJointsInTheOrderOfTheirBits) {
    // Joint lists 0 and 2 name the moved joint; list 1 is empty and the class
    // lacks lists 3 and up: their joint is the flyer's own place. Emitter
    // bits 1 and 3 (bit 0 clear: attached mobys in slots 1 and 3).
    FlyerRig rig;
    rig.level.classes->data[845] = test::moved_joint_class();
    rig.level.game.class_joints[845] = {{0}, {}, {0}};
    MobyRecord& m = rig.flyer(1, 0);
    m.matrix = {};
    for (size_t k : {0u, 5u, 10u, 15u}) m.matrix[k] = flt_f(1.0f);
    // Binary 1010. Bit 1 leads to joint 0 under both rules below, so slot 3 is the one that tells
    // them apart: joint 2 on initialisation, joint 1 while following.
    pvar_write_u8(rig.level.table, 1, flt_pv::kEmitters, 0x0a);
    for (uint64_t row : {5u, 6u}) {
        rig.m(row) = MobyRecord{};
        rig.m(row).state = 1;
        rig.m(row).pvars.assign(144, 0);
    }
    rig.i32(1, flt_pv::kEffectRows + 4 * 1, 5);
    rig.i32(1, flt_pv::kEffectRows + 4 * 3, 6);
    rig.tick(1);
    // Initialisation: bit b takes joint b - 1 (bit 1 joint 0, bit 3 joint 2).
    EXPECT_NE(rig.m(5).position, rig.m(1).position) << "slot 1 on joint 0";
    EXPECT_NE(rig.m(6).position, rig.m(1).position) << "slot 3 on joint 2";
    rig.tick(1);
    // Following: the j-th set bit takes joint j (bit 1 joint 0, bit 3 joint 1).
    EXPECT_NE(rig.m(5).position, rig.m(1).position) << "slot 1 on joint 0";
    EXPECT_EQ(rig.m(6).position, rig.m(1).position) << "slot 3 on joint 1, an empty list";
}

// While unseen the flyer looks straight along its path and ignores the yaw offset. Once seen, it
// must turn gradually from that yaw and not jump to the new one.
TEST(FlyerFollow, ComingIntoViewTheTurnStartsFromTheUnseenRotation) {
    FlyerRig rig;
    rig.with_view = false;
    rig.flyer(1, 0);
    rig.i16(1, flt_pv::kYawOffset, 40);
    for (int i = 0; i < 12; ++i) rig.tick(1);
    const float unseen_yaw = rig.m(1).rotation.z.to_host();
    EXPECT_EQ(rig.m(1).rotation.x.to_host(), 0.0f);
    const Ps2Vec before = pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead);
    // This class is taken as seen even though the rig passes no view record, so one tick separates
    // the two ways of turning.
    rig.m(1).class_id = kFlyerAlwaysSeenClass;  // seen from now on
    rig.tick(1);
    const Ps2Vec after = pvar_read_vec4(rig.level.table, 1, flt_pv::kLookAhead);
    // The look-ahead point moved from before to after during this tick, and the line between the
    // two is the direction of flight.
    const float heading = std::atan2(after.y.to_host() - before.y.to_host(), after.x.to_host() - before.x.to_host());
    const float wanted = flyer_wrap(heading + 40.0f * 0.017453292f);
    // The difference is wrapped before it is divided, so the turn takes the shorter way round; 1 /
    // 8 comes from the divisor set in flyer().
    const float yaw = flyer_wrap(unseen_yaw + (1.0f / 8.0f) * flyer_wrap(wanted - unseen_yaw));
    EXPECT_NEAR(rig.m(1).rotation.z.to_host(), yaw, 1e-5f) << "an eighth of the way from the unseen yaw";
    // The offset of 40 degrees is about 0.70 radians, and an eighth of it about 0.087, which is
    // clearly more than the limit of 0.05.
    EXPECT_GT(std::fabs(rig.m(1).rotation.z.to_host() - unseen_yaw), 0.05f) << "the offset starts to count";
}

TEST(FlyerFollow, GroupedFlyersCountTheirMissingSynchronisation) {
    FlyerRig rig;
    rig.flyer(1, 0).group = 4;
    rig.i16(1, flt_pv::kStartDelay, 2);
    for (int i = 0; i < 6; ++i) rig.tick(1);
    // Ticks: init (0), delay, delay (3), then three of state 1.
    EXPECT_EQ(rig.level.game.named_counters["flyer: group synchronisation"], 3u);
}

// ---- Flyers in and out of view, headless ----------------------------------------------

uint64_t flyer_run_600(std::vector<uint64_t>* per_tick) {
    // Four different flyers share one level: a plain one, one in a group with wobble and puffs,
    // one on the open path after a delay, and one starting at segment 3 with a drawn offset and an
    // attached moby in slot 5. Returns one digest for the whole run and, if asked, one per tick.
    FlyerRig rig;
    rig.flyer(1, 0);
    rig.flyer(2, 0, 0.3f).group = 3;
    pvar_write_u8(rig.level.table, 2, flt_pv::kEmitters, 0x09);
    rig.f32(2, flt_pv::kWobbleAmplitude, 0.1f);
    rig.f32(2, flt_pv::kWobbleStep, 3.0f);
    rig.f32(2, flt_pv::kWobblePhase, -1.0f);
    rig.flyer(3, 1, 0.4f);
    pvar_write_u8(rig.level.table, 3, flt_pv::kPathFlags, 0x80);
    rig.i16(3, flt_pv::kStartDelay, 30);
    rig.flyer(4, 0, 0.7f);
    rig.i32(4, flt_pv::kSegment, 3);
    rig.f32(4, flt_pv::kLateral, 1500.0f);
    rig.f32(4, flt_pv::kVertical, 0.5f);
    rig.f32(4, flt_pv::kTension, 0.3f);
    // 0x42 sets bits 1 and 6; the effect slot that goes with bit 1 is the second word, which names
    // row 5.
    pvar_write_u8(rig.level.table, 4, flt_pv::kEmitters, 0x42);
    rig.i32(4, flt_pv::kEffectRows + 4, 5);
    rig.m(5) = MobyRecord{};
    rig.m(5).state = 1;
    rig.m(5).pvars.assign(144, 0);
    Digest all;
    int seen_changes = 0;
    bool last_unseen = false;
    for (int tick = 0; tick < 600; ++tick) {
        // The order of the slots is part of the result, because the flyers draw from the same seed
        // and work on the same path table.
        for (uint64_t s = 1; s <= 4; ++s) rig.tick(s);
        Digest d;
        // The seed comes first: a draw too many shows up here on the very tick it happens, even if
        // no flyer has moved differently yet.
        d.add(rig.level.seed);
        for (uint64_t s = 1; s <= 5; ++s) digest_fields(d, rig.m(s));
        // The paths are included because initialisation changes them, both by dropping points and
        // by writing lengths into w.
        for (const PathPoints& p : rig.level.game.path_table) d.add(p);
        d.add(rig.level.game.particle_types.counts.size(), rig.level.game.particle_types.failed);
        const uint64_t h = d.finish();
        if (per_tick) per_tick->push_back(h);
        all.add(h);
        // Roll and pitch are exactly 0 for an unseen flyer, so they serve as the sign of it
        // without asking the update itself.
        const bool unseen = rig.m(1).rotation.x.to_host() == 0.0f && rig.m(1).rotation.y.to_host() == 0.0f;
        // The first tick has no predecessor to compare with, so it is not counted as a change.
        if (tick > 0 && unseen != last_unseen) ++seen_changes;
        last_unseen = unseen;
    }
    EXPECT_GT(seen_changes, 2) << "flyer 1 passes in and out of view";
    return all.finish();
}

TEST(FlyerHeadless, FlyersInAndOutOfViewFor600Ticks) {
    std::vector<uint64_t> a, b;
    const uint64_t first = flyer_run_600(&a);
    const uint64_t second = flyer_run_600(&b);
    // The lists are compared before the totals, so a difference between the two runs is reported
    // with the tick at which it first appears.
    ASSERT_EQ(a, b);
    EXPECT_EQ(first, second);
    // The pinned digest depends on the state after every tick, on the order of the draws and on
    // what is put into the digest. A change to any of these alters it, so a new value belongs here
    // only when that change was intended.
    EXPECT_EQ(first, 0xc09a3c3cec5b241bull) << std::hex << first;
}

}  // namespace
}  // namespace qz::game
