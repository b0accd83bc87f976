// The level-18 boss's movement and scenery routines: the braking move to a
// point, the path walk past its end, the hover circle (its target against a
// plain model, the radii, the 10-degree turn, the speed limits), the chase,
// the scenery groups' show and hide, the stage resume, the looping sound's
// stop, the hold, and a headless run of the routines through the steps seam.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbp = vuduza_boss_pvar;
using test::kZideva2BossRow;

// The nearest float to pi. Half a turn is added or taken off twice in moves_wrap, so a full turn
// is never a constant of its own.
constexpr float kMovesPi = 3.1415927f;

// One arena per case, with shorthand for words of the boss's own block. Unless a test moves it,
// the boss's base point is at 110, 100, 30, and the arena's centre is 100, 100 with height 30; the
// expected numbers below rest on these.
struct VuduzaMovesRig {
    test::Zideva2Arena arena;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    float f32(uint64_t at) { return pvar_read_word(t(), kZideva2BossRow, at).to_host(); }
    uint32_t u32(uint64_t at) { return pvar_read_u32(t(), kZideva2BossRow, at); }
    // Writes a raw 32-bit word. Signed values such as -1 go in through a cast and have to be cast
    // back when read.
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kZideva2BossRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kZideva2BossRow, at, Ps2Float::from_host(v)); }
    // Results are read from the base point in the block and not from the moby's position, because
    // the full frame is what rebuilds the position from the base.
    VuduzaPoint base() {
        const Ps2Vec b = pvar_read_vec4(t(), kZideva2BossRow, vbp::kBasePos);
        return {b.x.to_host(), b.y.to_host(), b.z.to_host(), b.w.to_host()};
    }
    // The base point, and the moby's position with it.
    void put_base(float x, float y, float z, float w = 1.0f) {
        // These tests call the routines without the frame that would bring the position into line,
        // so both copies are set here to start equal.
        const Ps2Vec b{Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
        pvar_write_vec4(t(), kZideva2BossRow, vbp::kBasePos, b);
        m().position = b;
    }
    template <class F>
    auto run(F&& f) {
        // The context is made before the counter goes up, so the routine sees the frame number as
        // it was and the next run sees one more.
        ServicesContext ctx = arena.context();
        ++arena.frame;
        return f(ctx);
    }
};

// Folds an angle once into the range from -pi up to but not including pi; 4.0 becomes about
// -2.283. One fold is enough for the sum or difference of two angles already in range, which is
// all the tests pass in. A NaN takes the first branch and stays NaN.
float moves_wrap(float a) {
    if (a >= kMovesPi || a != a) return (a - kMovesPi) - kMovesPi;
    if (a < -kMovesPi) return (a + kMovesPi) + kMovesPi;
    return a;
}

// ---- Move to a point and the path ----------------------------------------------------------

TEST(VuduzaBossMoves, MoveToBrakesOntoThePointAndReportsArrival) {
    // The speed is the stored move speed before the call, and arrives is the answer expected from
    // it.
    struct Case {
        const char* what;
        float px, py;
        float speed;
        bool arrives;
    };
    // Arrival needs two things at once: less than 0.1 to go, and a low speed. On the very same
    // point 0.09 counts as arrived and 0.2 does not, since at that speed the boss would still
    // overshoot.
    const Case cases[] = {
        {"on the point, still", 110.0f, 100.0f, 0.0f, true},
        {"on the point, moving at 0.09", 110.0f, 100.0f, 0.09f, true},
        {"on the point, moving at 0.2", 110.0f, 100.0f, 0.2f, false},
        {"0.05 away, still", 110.05f, 100.0f, 0.0f, true},
        {"20 away", 130.0f, 100.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        r.set_f(vbp::kMoveSpeed, c.speed);
        // The point's height of 55 is 25 above the boss, yet the first case still arrives, so
        // distance is measured in the plane only. The 7 in w is unlike the starting value, which
        // makes its copying visible.
        const bool arrived = r.run([&](ServicesContext& ctx) {
            return vuduza_boss_move_to(ctx, kZideva2BossRow, 1.0f, {c.px, c.py, 55.0f, 7.0f});
        });
        EXPECT_EQ(arrived, c.arrives) << c.what;
        const VuduzaPoint b = r.base();
        EXPECT_EQ(b[2], 30.0f) << c.what << ": z stays";
        EXPECT_EQ(b[3], 7.0f) << c.what << ": w from the point";
        // With no distance left there is no direction to divide out. A division by zero would put
        // NaN in the base point, and NaN fails these exact comparisons.
        if (c.px == 110.0f) {
            EXPECT_EQ(b[0], 110.0f) << c.what << ": d = 0 moves nothing";
            EXPECT_EQ(b[1], 100.0f) << c.what;
        }
    }
    // Exactly 0.1 away is not there yet.
    VuduzaMovesRig edge;
    // The base starts at x 0 so that the difference is the float 0.1 itself. Starting from 110 it
    // would be rounded to about 0.099998 and fall on the other side of the limit.
    edge.put_base(0.0f, 100.0f, 30.0f);
    EXPECT_FALSE(edge.run([&](ServicesContext& ctx) {
        return vuduza_boss_move_to(ctx, kZideva2BossRow, 1.0f, {0.1f, 100.0f, 0.0f, 1.0f});
    }));
    // From rest, 20 away: one step of 1/360 straight toward the point.
    VuduzaMovesRig r;
    // The offset is 20 by 15, which makes the length exactly 25. A step of 1/360, about 0.00278,
    // then splits into about 0.00222 in x and 0.00167 in y.
    r.run([&](ServicesContext& ctx) { return vuduza_boss_move_to(ctx, kZideva2BossRow, 1.0f, {130, 115, 0, 1}); });
    const float v = r.f32(vbp::kMoveSpeed);
    EXPECT_NEAR(v, 1.0f / 360.0f, 1e-7f);
    EXPECT_NEAR(r.base()[0], 110.0f + 20.0f * v / 25.0f, 1e-5f);
    EXPECT_NEAR(r.base()[1], 100.0f + 15.0f * v / 25.0f, 1e-5f);
    // Held at the limit it keeps it; it comes to rest on the point.
    VuduzaMovesRig far;
    // The limit of 0.125 is exact in binary, so the speed can be compared for equality after the
    // call. At 40 away the braking has not begun.
    far.set_f(vbp::kMoveSpeed, 0.125f);
    far.run([&](ServicesContext& ctx) { return vuduza_boss_move_to(ctx, kZideva2BossRow, 0.125f, {150, 100, 0, 1}); });
    EXPECT_EQ(far.f32(vbp::kMoveSpeed), 0.125f);
    int ticks = 0;
    // Each pass is a real step, and the count rises only while the answer is false. At 0.125 a
    // tick the 40 units take about 320 ticks, so 2000 leaves ample room for braking and still ends
    // the loop if the boss never arrives.
    while (ticks < 2000 && !far.run([&](ServicesContext& ctx) {
        return vuduza_boss_move_to(ctx, kZideva2BossRow, 0.125f, {150, 100, 0, 1});
    }))
        ++ticks;
    EXPECT_LT(ticks, 2000);
    // The tolerance is the arrival distance: the routine may stop anywhere inside it and does not
    // snap to the point.
    EXPECT_NEAR(far.base()[0], 150.0f, 0.1f);
}

// The stored move speed is the length of one step here, with no speeding up or braking. Each call
// either moves toward the current point or, on reaching it, raises the point index.
TEST(VuduzaBossMoves, FollowPathStepsPointByPointAndStopsPastTheEnd) {
    VuduzaMovesRig r;
    r.put_base(110, 100, 30);
    r.set_f(vbp::kMoveSpeed, 2.0f);
    const auto step = [&] { r.run([](ServicesContext& ctx) { vuduza_boss_follow_path(ctx, kZideva2BossRow); return 0; }); };
    step();
    EXPECT_EQ(r.u32(vbp::kPathPoint), 1u) << "on the first point: reached at once";
    EXPECT_EQ(r.base()[3], 1.0f);
    step();
    // Point 1 lies 10, 10 and 2 from the first, so the length is about 14.283 and a step of 2
    // gains about 1.400 in x and 0.280 in z. Unlike the move to a point, the path also changes the
    // height.
    const float len = std::sqrt(10.0f * 10.0f + 10.0f * 10.0f + 2.0f * 2.0f);
    EXPECT_NEAR(r.base()[0], 110.0f + 10.0f / len * 2.0f, 1e-5f) << "2 along the way to point 1";
    EXPECT_NEAR(r.base()[2], 30.0f + 2.0f / len * 2.0f, 1e-5f);
    EXPECT_EQ(r.base()[3], 2.0f) << "w of the point approached";
    EXPECT_EQ(r.u32(vbp::kPathPoint), 1u);
    // Forty steps of 2 cover 80 units, more than the rest of the path. The index ends at 3, one
    // past the last point, and that value is what marks the path as done.
    for (int i = 0; i < 40; ++i) step();
    EXPECT_EQ(r.u32(vbp::kPathPoint), 3u) << "past the last point";
    EXPECT_NEAR(r.base()[0], 130.0f, 1e-4f);
    const VuduzaPoint end = r.base();
    // A further call with the index past the end must change neither the base nor the index, so
    // callers may go on calling after the path is finished.
    step();
    EXPECT_EQ(r.base(), end) << "past the end: nothing";
    EXPECT_EQ(r.u32(vbp::kPathPoint), 3u);

    // A path number or point index that leads to no point, as stored in the block. 0xFFFFFFFF is
    // -1 as a raw word, and the last pair is a point index too high for a path that does exist.
    struct Missing {
        uint32_t path;
        uint32_t point;
    };
    for (const Missing c : {Missing{2, 0}, Missing{3, 0}, Missing{0xFFFFFFFFu, 0}, Missing{1, 2}}) {
        VuduzaMovesRig q;
        q.set(vbp::kPathIndex, c.path);
        q.set(vbp::kPathPoint, c.point);
        // A speed other than zero, so that a step taken by mistake would show in the base point.
        q.set_f(vbp::kMoveSpeed, 1.0f);
        const VuduzaPoint before = q.base();
        q.run([](ServicesContext& ctx) { vuduza_boss_follow_path(ctx, kZideva2BossRow); return 0; });
        EXPECT_EQ(q.base(), before) << c.path << " " << c.point;
        EXPECT_EQ(q.u32(vbp::kPathPoint), c.point);
    }
}

// ---- Hover ---------------------------------------------------------------------------------

// The hover's target by a plain model: 135 degrees from the hero's bearing
// on the boss's side, at most 10 degrees from the boss's bearing.
VuduzaPoint hover_model(float cx, float cy, float cz, float bx, float by, float hx, float hy, float r) {
    // The bearing of the centre itself is fixed at 0. std::atan2 would give 0 or pi for a pair of
    // zeros, depending on their signs.
    const float h = (hy - cy == 0.0f && hx - cx == 0.0f) ? 0.0f : std::atan2(hy - cy, hx - cx);
    const float b = (by - cy == 0.0f && bx - cx == 0.0f) ? 0.0f : std::atan2(by - cy, bx - cx);
    // 2.3561945 is 135 degrees in radians. The sign keeps the target on the side of the hero where
    // the boss already is, and a tie goes to the positive side.
    const float side = moves_wrap(b - h) >= 0.0f ? 2.3561945f : -2.3561945f;
    const float a = moves_wrap(h + side);
    float e = moves_wrap(a - b);
    // The clamp is 10 degrees. With the boss at 110, 100 and the hero at 110, 90 the bearings are
    // 0 and -45, so the wanted angle is 90 and the turn is cut to 10. On radius 26 the target is
    // about 125.6, 104.5.
    e = std::fmax(-0.17453292f, std::fmin(0.17453292f, e));
    const float a2 = moves_wrap(b + e);
    return {cx + r * std::cos(a2), cy + r * std::sin(a2), cz, 1.0f};
}

TEST(VuduzaBossMoves, HoverHeadsForTheModelsTargetOnItsCircle) {
    // The state is part of the case because it picks the radius: 15 in state 2, and 26 in states
    // 12 and 14.
    struct Case {
        const char* what;
        uint8_t state;
        float bx, by;
        float hx, hy;
        float r;
    };
    // The cases cover both signs of the turn and none at all. With the boss at the centre and the
    // hero at 90 degrees the wanted angle is -45, so the turn is -10. In the last case the boss is
    // already at 135 degrees and only moves outward, from 20 to 26.
    const Case cases[] = {
        {"hero at the centre: h = 0", 12, 110, 100, 100, 100, 26},
        {"hero beside the boss: turn away by 10 degrees", 12, 110, 100, 110, 90, 26},
        {"boss at the centre: bearing 0", 12, 100, 100, 100, 130, 26},
        {"state 2: radius 15", 2, 105, 108, 90, 80, 15},
        {"already 135 degrees off", 14, 100 + 20 * -0.70710677f, 100 + 20 * 0.70710677f, 120, 100, 26},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        r.m().state = c.state;
        r.put_base(c.bx, c.by, 30);
        r.arena.hero_at(c.hx, c.hy, 20);
        r.set_f(vbp::kMoveSpeed, 0.0f);
        r.run([](ServicesContext& ctx) { vuduza_boss_hover(ctx, kZideva2BossRow); return 0; });
        const VuduzaPoint t = hover_model(100, 100, 30, c.bx, c.by, c.hx, c.hy, c.r);
        // The expected step runs along the line from the base to the model's target, with the
        // length the routine itself stored as speed. The test therefore pins the direction and
        // leaves the acceleration open.
        const float dx = t[0] - c.bx, dy = t[1] - c.by;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float v = r.f32(vbp::kMoveSpeed);
        // At speed 0 the expected point would be the starting point, and a boss that never moved
        // would pass the checks below.
        ASSERT_GT(v, 0.0f) << c.what;
        EXPECT_NEAR(r.base()[0], c.bx + dx * v / d, 1e-4f) << c.what;
        EXPECT_NEAR(r.base()[1], c.by + dy * v / d, 1e-4f) << c.what;
    }
}

TEST(VuduzaBossMoves, HoverSettlesOnItsRadiusTurningAtMostTenDegreesATick) {
    for (const uint8_t state : {uint8_t{12}, uint8_t{2}}) {
        VuduzaMovesRig r;
        r.m().state = state;
        // The start is 4 and -3 from the centre, so 5 out, and 6 below the hover height. At 1/15 a
        // tick the climb alone takes about 90 of the 3000 ticks.
        r.put_base(104, 97, 24);
        r.arena.hero_at(80, 140, 20);
        float bearing = std::atan2(-3.0f, 4.0f);
        for (int i = 0; i < 3000; ++i) {
            r.run([](ServicesContext& ctx) { vuduza_boss_hover(ctx, kZideva2BossRow); return 0; });
            const VuduzaPoint b = r.base();
            // Stands in for the frame, which would rebuild the position from the base; the bob is
            // left out so the boss settles on an exact circle.
            r.m().position = pvar_read_vec4(r.t(), kZideva2BossRow, vbp::kBasePos);
            const float now = std::atan2(b[1] - 100.0f, b[0] - 100.0f);
            float turn = std::fabs(now - bearing);
            // Crossing from pi to -pi makes the plain difference nearly a full turn. From 3.1 to
            // -3.1 it is 6.2, and taking that from two pi leaves the true turn of about 0.083.
            if (turn > kMovesPi) turn = 2 * kMovesPi - turn;
            EXPECT_LE(turn, 0.17453292f + 1e-5f) << int(state) << " tick " << i;
            bearing = now;
        }
        const VuduzaPoint b = r.base();
        const float radius = std::hypot(b[0] - 100.0f, b[1] - 100.0f);
        EXPECT_NEAR(radius, state == 2 ? 15.0f : 26.0f, 0.1f) << int(state);
        EXPECT_EQ(b[2], 30.0f) << "the height eased onto the arena's";
        // The hero is at -20, 40 from the centre. Either side of him is accepted below, since the
        // side depends on where the boss started.
        const float hero = std::atan2(40.0f, -20.0f);
        float apart = std::fabs(moves_wrap(bearing - hero));
        EXPECT_NEAR(apart, 2.3561945f, 0.02f) << int(state) << ": 135 degrees from the hero";
    }
}

TEST(VuduzaBossMoves, HoverHeightClimbsOneFifteenthATick) {
    // One step is 1/15. With less than that to go, as at 30.05 and 29.94, the height lands exactly
    // on 30 instead of swinging around it.
    const struct {
        float z;
        float after;
    } cases[] = {{24.0f, 24.0f + 0.06666667f}, {36.0f, 36.0f - 0.06666667f}, {30.05f, 30.0f}, {29.94f, 30.0f}};
    for (const auto& c : cases) {
        VuduzaMovesRig r;
        r.put_base(110, 100, c.z);
        r.run([](ServicesContext& ctx) { vuduza_boss_hover(ctx, kZideva2BossRow); return 0; });
        EXPECT_EQ(r.base()[2], c.after) << c.z;
    }
}

// A move speed held at the limit stays there; one off by a step moves.
TEST(VuduzaBossMoves, HoverSpeedLimitByDistanceStateAndGrind) {
    // The limit is both the speed the boss starts with and the speed expected after the call.
    struct Case {
        const char* what;
        uint8_t state;
        float bx, by;      // the base point and the position
        float hx, hy;      // the hero
        uint32_t kind;     // the hero's state kind (15: grinding)
        float limit;
    };
    // The first case is grinding too, yet gives 1/6 and not 1/3, so being far from the centre
    // comes before grinding. In the other cases the distance that counts is from the boss to the
    // hero, and the same 6 units give 0.2 in state 12 but 0.0625 in state 13.
    const Case cases[] = {
        {"30 from the centre: 1/6", 12, 130, 100, 100, 80, 15, 0.16666667f},
        {"grinding: 1/3", 12, 100, 100, 100, 80, 15, 0.33333334f},
        {"others, hero 6 away: fastest", 12, 110, 100, 110, 94, 0, 12.0f / 60.0f},
        {"others, hero 12 away", 12, 110, 100, 110, 112, 0, 8.0f / 60.0f},
        {"others, hero 20 away: slowest", 12, 110, 100, 110, 120, 0, 4.0f / 60.0f},
        {"state 13, hero 6 away", 13, 110, 100, 110, 94, 0, 3.75f / 60.0f},
        {"state 15, hero 18 away", 15, 110, 100, 110, 82, 0, 8.0f / 60.0f},
        {"state 15, hero 2 away", 15, 110, 100, 108, 100, 0, 10.0f / 60.0f},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        r.m().state = c.state;
        r.put_base(c.bx, c.by, 30);
        r.arena.hero_at(c.hx, c.hy, 20);
        r.arena.level.hero.state_kind = c.kind;
        // Starting at the expected limit lets one tick settle the case: a higher limit would let
        // the speed rise and a lower one would pull it down.
        r.set_f(vbp::kMoveSpeed, c.limit);
        r.run([](ServicesContext& ctx) { vuduza_boss_hover(ctx, kZideva2BossRow); return 0; });
        EXPECT_NEAR(r.f32(vbp::kMoveSpeed), c.limit, 1e-6f) << c.what;
    }
}

// ---- Chase -----------------------------------------------------------------------------------

TEST(VuduzaBossMoves, ChaseHeadsForTheHeroWithinItsRadiusAtItsLimit) {
    // tx and ty are the hero's place after it is pulled in to the allowed radius around the
    // centre, where the boss also starts.
    struct Case {
        const char* what;
        float hx, hy, hz;
        uint32_t kind;
        float hero_speed;
        float tx, ty;  // the target
        float limit;
    };
    // The limit is (d - 12) / 12 times 0.07916667, plus the hero's speed, kept between 0.07916667
    // and 1/3. Here d is the distance to the held target: a hero 40 away is held at 30, which
    // gives 1.5 times the base, or 0.11875, where 40 would give about 0.185. A hero 10 away makes
    // the term negative, so the lower bound applies.
    const Case cases[] = {
        {"hero 40 away: held at 30", 140, 100, 30, 0, 0.0f, 130, 100, (30.0f - 12.0f) / 12.0f * 0.07916667f},
        {"grinding: held at 24", 140, 100, 30, 15, 0.0f, 124, 100, 0.07916667f},
        {"near: the least limit", 110, 100, 30, 0, 0.0f, 110, 100, 0.07916667f},
        {"a fast hero: at most 1/3", 140, 100, 30, 0, 1.0f, 130, 100, 0.33333334f},
        {"hero speed added", 100, 126, 30, 0, 0.05f, 100, 126, (26.0f - 12.0f) / 12.0f * 0.07916667f + 0.05f},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        r.put_base(100, 100, 30);
        r.arena.hero_at(c.hx, c.hy, c.hz);
        r.arena.level.hero.state_kind = c.kind;
        r.arena.level.hero.frame_speed = Ps2Float::from_host(c.hero_speed);
        r.set_f(vbp::kMoveSpeed, c.limit);
        r.run([](ServicesContext& ctx) { vuduza_boss_chase(ctx, kZideva2BossRow); return 0; });
        const float v = r.f32(vbp::kMoveSpeed);
        EXPECT_NEAR(v, c.limit, 1e-6f) << c.what;
        // The boss starts at 100, 100, so this is the offset to the target; the step along it has
        // the length of the speed just read.
        const float dx = c.tx - 100.0f, dy = c.ty - 100.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(r.base()[0], 100.0f + dx * v / d, 1e-4f) << c.what;
        EXPECT_NEAR(r.base()[1], 100.0f + dy * v / d, 1e-4f) << c.what;
    }
}

// ---- Scenery, resume, sound, hold -------------------------------------------------------------

TEST(VuduzaBossMoves, ShowAndHideTheGroupSkippingRemovedMembers) {
    VuduzaMovesRig r;
    MobySpawnTemplate tpl;
    // A grid byte unlike 0, so that showing a member can be told from merely clearing it.
    tpl.kept_in_grid = 3;
    r.arena.level.classes->templates[test::kZideva2SceneryClass] = tpl;
    // The group's live members are the two rows from the first up to gone, which is itself a
    // despawned member of the same group.
    const uint64_t a = test::kZideva2FirstScenery, gone = test::kZideva2FirstScenery + 2;
    // Both values differ from the zeros that hiding writes, so touching the despawned row would
    // show.
    r.m(gone).always_active = 1;
    r.m(gone).kept_in_grid = 9;
    r.run([](ServicesContext& ctx) { vuduza_boss_hide_group(ctx, test::kZideva2SceneryGroup); return 0; });
    for (uint64_t s = a; s < gone; ++s) {
        EXPECT_EQ(r.m(s).always_active, 0);
        EXPECT_EQ(r.m(s).kept_in_grid, 0);
        EXPECT_EQ(r.m(s).flags & 1, 1);
    }
    EXPECT_EQ(r.m(gone).always_active, 1) << "a despawned member is left";
    EXPECT_EQ(r.m(gone).kept_in_grid, 9);
    r.run([](ServicesContext& ctx) { vuduza_boss_show_group(ctx, test::kZideva2SceneryGroup); return 0; });
    for (uint64_t s = a; s < gone; ++s) {
        EXPECT_EQ(r.m(s).always_active, 1);
        EXPECT_EQ(r.m(s).kept_in_grid, 3) << "the template's grid byte";
        EXPECT_EQ(r.m(s).flags & 1, 0);
    }
    // Drones have no template: grid byte 0.
    r.m(test::kZideva2FirstDrone).kept_in_grid = 5;
    r.run([](ServicesContext& ctx) { vuduza_boss_show_group(ctx, test::kZideva2DroneGroup); return 0; });
    EXPECT_EQ(r.m(test::kZideva2FirstDrone).kept_in_grid, 0);

    // None of these numbers may reach a group. Cut to eight bits, 258 would be 2 and -200 would be
    // 56, so a routine that narrowed the number first could hide the wrong mobies. The whole table
    // is compared, not just the scenery.
    for (const int64_t g : {int64_t{-1}, int64_t{128}, int64_t{258}, int64_t{-200}, int64_t{5}}) {
        VuduzaMovesRig q;
        const MobyArray before = q.t();
        q.run([g](ServicesContext& ctx) { vuduza_boss_hide_group(ctx, g); return 0; });
        EXPECT_EQ(q.t(), before) << g;
    }
}

TEST(VuduzaBossMoves, ResumeStageTakesHealthPathAndArena) {
    // path_offset is where in the block the stage's path number is kept, and set is the flag that
    // decides whether the stage number is stored.
    struct Case {
        const char* what;
        uint32_t set;
        uint64_t path_offset;
        float base_x;  // the base point after
        int32_t stage;
    };
    // The stage paths are 4-byte words, so +4 and +8 are entries 1 and 2. Only a flag of exactly 1
    // stores the stage: with 2 the boss still goes to the path's end at 210 but the stage stays 0.
    const Case cases[] = {
        {"stage path 1: its last point, stage set", 1, vbp::kStagePaths + 4, 210.0f, 1},
        {"stage path 2 empty: the base stays, stage kept", 0, vbp::kStagePaths + 8, 110.0f, 0},
        {"flag 2 is not 1", 2, vbp::kStagePaths + 4, 210.0f, 0},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        // Starts with both held bits and one unrelated bit. Resuming must clear 0x41, the bits
        // that the hold sets, and leave 0x100.
        r.m().flags = 0x41 | 0x100;
        r.m().state = 1;
        r.set(vbp::kStage, 0);
        r.run([&](ServicesContext& ctx) {
            // The row comes before the context here, the reverse of the other boss routines.
            vuduza_boss_resume_stage(kZideva2BossRow, ctx, c.set, 1, 0.85714287f, c.path_offset,
                                     vbp::kStageCuboids + 4);
            return 0;
        });
        EXPECT_EQ(r.f32(vbp::kHealth), 300.0f) << c.what << ": 350 x 6/7";
        EXPECT_EQ(r.m().state, 12) << c.what;
        EXPECT_EQ(r.m().flags, 0x100) << c.what;
        // The path number is taken over even when that path has no points; then only the move to
        // its last point is skipped.
        EXPECT_EQ(r.u32(vbp::kPathIndex), r.u32(c.path_offset)) << c.what;
        EXPECT_EQ(r.u32(vbp::kArenaCuboid), 1u) << c.what;
        EXPECT_EQ(r.base()[0], c.base_x) << c.what;
        EXPECT_EQ(static_cast<int32_t>(r.u32(vbp::kStage)), c.stage) << c.what;
    }
}

TEST(VuduzaBossMoves, LoopSoundStopsOnlyWhilePlayingForTheBoss) {
    // voice and after are the stored voice number, with -1 for none; releases counts how many
    // voices the sound provider was told to let go.
    struct Case {
        const char* what;
        bool provider;
        int32_t voice;
        bool owned;
        int32_t after;
        size_t releases;
    };
    // With a provider the number is cleared only if the voice really plays for the boss; otherwise
    // 4 is kept and nothing is released. Without a provider there is nothing to ask, so the number
    // is dropped.
    const Case cases[] = {
        {"playing for the boss: stopped", true, 4, true, -1, 1},
        {"not playing: kept", true, 4, false, 4, 0},
        {"none, with a provider", true, -1, false, -1, 0},
        {"no provider: forgotten", false, 4, false, -1, 0},
        {"no provider, none", false, -1, false, -1, 0},
    };
    for (const Case& c : cases) {
        VuduzaMovesRig r;
        r.arena.level.with_providers = c.provider;
        auto& sound = r.arena.level.rig->sound;
        // Gives voice 4 to the boss's row. In the other cases the voice is not the boss's,
        // whatever number the block holds.
        if (c.owned) sound.voices[4] = {true, static_cast<uint32_t>(kZideva2BossRow), 1};
        r.set(vbp::kLoopSound, static_cast<uint32_t>(c.voice));
        r.run([](ServicesContext& ctx) { vuduza_boss_stop_loop_sound(ctx, kZideva2BossRow); return 0; });
        EXPECT_EQ(static_cast<int32_t>(r.u32(vbp::kLoopSound)), c.after) << c.what;
        EXPECT_EQ(sound.releases.size(), c.releases) << c.what;
    }
}

TEST(VuduzaBossMoves, HoldSetsTheInactiveAndFrozenBits) {
    VuduzaMovesRig r;
    // The starting bit must survive: the hold adds 0x40 and 0x01 to the flags and does not replace
    // them.
    r.m().flags = 0x1000;
    vuduza_boss_hold(r.t(), kZideva2BossRow);
    EXPECT_EQ(r.m().flags, 0x1041);
}

// ---- Headless ----------------------------------------------------------------------------------

// The frame with steps that move the boss: hover in state 12, the path in
// state 10 (into 12 at its end), the chase in 19; the hero walks a circle
// and grinds for a while. 600 ticks.
struct VuduzaMovesRun {
    test::Zideva2Arena arena;
    test::RecordingBossSteps steps;
    std::vector<DeferredCall> queued;
    VuduzaMovesRun() {
        arena.m().state = 10;
        // The path walk moves by the stored speed and never raises it, so without this the boss
        // would not leave the first point.
        pvar_write_f32(arena.level.table, kZideva2BossRow, vbp::kMoveSpeed, Ps2Float::from_host(0.2f));
        steps.on_state = [](ServicesContext& ctx, uint64_t row, uint8_t s) {
            if (s == 10) {
                vuduza_boss_follow_path(ctx, row);
                // Index 3 is one past the starting path's last point. The state changes inside the
                // step, so the hover begins on the next tick.
                if (pvar_read_u32(ctx.table, row, vbp::kPathPoint) >= 3) ctx.table[row].state = 12;
            } else if (s == 12) {
                vuduza_boss_hover(ctx, row);
            } else if (s == 19) {
                vuduza_boss_chase(ctx, row);
            }
        };
    }
    void tick(uint64_t t) {
        // 0.02 radians a tick takes the hero once around in about 314 ticks, at 18 from the
        // centre.
        const float a = static_cast<float>(t) * 0.02f;
        arena.hero_at(100.0f + 18.0f * std::cos(a), 100.0f + 18.0f * std::sin(a), 20.0f);
        arena.level.hero.state_kind = (t >= 250 && t < 320) ? 15 : 0;
        // The script forces the state before the frame runs, so the new routine already acts on
        // this same tick.
        if (t == 360) arena.m().state = 19;
        if (t == 480) arena.m().state = 12;
        if (t == 500) {
            ServicesContext c = arena.context();
            vuduza_boss_hide_group(c, test::kZideva2SceneryGroup);
        }
        steps.calls.clear();
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_boss_frame(ctx, kZideva2BossRow, steps);
        // The calls are saved for the digest and then cleared. Nothing here carries them out, and
        // a queue left to fill up would stop taking the boss's glow requests.
        queued = arena.level.game.deferred.calls;
        arena.level.game.deferred.calls.clear();
    }
};

// Takes in every moby with its whole block, the calls of this tick, the console globals and the
// random seed. Of the event log only the length counts, so a change in an entry's content does not
// show here.
void vuduza_moves_digest(Digest& d, const std::unique_ptr<VuduzaMovesRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.position, m.colour, m.flags, m.always_active, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    d.add(static_cast<uint64_t>(l.game.event_log.entries.size()));
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    d.add(l.seed);
}

// Pinned results, looked up by name. The script in tick and the fields fed to the digest both
// shape them, so a wanted change to either, or to the boss's movement, needs new values.
const test::GoldenDigests kVuduzaMovesGoldens[] = {
    {"VuduzaBossMoves", 600, 0x78884d27875756eb,
     {0x967ca4b181441baf, 0x6cc078dd33bd3a4b, 0x7da58adbeb82997b, 0xb9b52e886bcef04f, 0x8b7393c3682fd484,
      0xda95593b84c53a1e, 0x7a447dc2bbc8f05b, 0x746b73a6e70abfbe, 0x310c26b8c72efc9c, 0xd144d9623f812a23,
      0xbd109bdd40e469b5}},
};

TEST(VuduzaBossMovesHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaMovesRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaMovesRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_moves_digest, 600);
    // A second run from a fresh build must match the first, which catches state carried over
    // between runs or read from uninitialised memory.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_moves_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaMovesGoldens, "VuduzaBossMoves", digests));
    // A boss that stood still would also repeat perfectly, so most of the 600 ticks have to differ
    // from one another.
    EXPECT_GT(test::distinct_digests(digests), 550u);
    // The run went the way it says: along the path into the hover, then the chase.
    auto r = build();
    // Tick 360 is included because that is where the script switches to the chase. The path index
    // still being 3 shows that the walk had ended before and that later states leave it alone.
    for (uint64_t t = 1; t <= 360; ++t) r->tick(t);
    EXPECT_EQ(r->arena.m().state, 19);
    EXPECT_EQ(pvar_read_u32(r->arena.level.table, kZideva2BossRow, vbp::kPathPoint), 3u);
}

}  // namespace
}  // namespace qz::game
