// Level 14's sky lightning: its start-up through the level flow (and a level
// flag already set), the choice among the first five points in view, the
// bolt just made, the fade that wraps and the short bolt that does not
// flicker, the thunder played once, nothing asked for while it waits, the
// ribbons of the frame hook, and a headless run of three strikes, pinned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace ltn_s = voruziz_lightning_state;

// The row stands for the moby everywhere here: the update and hook calls take it, the record keeps
// it as the bolt's owner, and the thunder request carries it.
constexpr uint64_t kLtnRow = 1;

// The lightning moby and a spline of 12 points on the ground ahead of a
// camera at (0, 0, 50) looking along x (x 100 to 210; optionally the first
// ones behind the camera).
struct LtnRig {
    test::VoruzizLevel v;
    // context() hands out a pointer to this member, so the rig has to outlive the context it made.
    ViewRecord view = view_frustum_record({0, 0, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f, 0.75f);
    bool with_view = true;
    // Points with an index under behind get x = -100, -110 and so on, while the others keep their
    // own x. With behind = 3 the first point ahead is number 3, at x = 130.
    explicit LtnRig(uint64_t behind = 0) {
        std::vector<std::array<float, 3>> points;
        for (uint64_t i = 0; i < 12; ++i)
            points.push_back({i < behind ? -100.0f - 10.0f * float(i) : 100.0f + 10.0f * float(i), 0.0f, 0.0f});
        const int32_t spline = v.add_path(points);
        MobyRecord& m = v.moby(kLtnRow);
        m.class_id = kVoruzizLightningClass;
        m.state = ltn_s::kStart;
        m.pvars.assign(128, 0);
        // The spline index has to be written after the 128 bytes are zeroed, or the assign would
        // wipe it.
        test::put_i32(m, voruziz_lightning_pvar::kSpline, spline);
        v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(50),
                                 Ps2Float::from_host(1)};
    }
    LightningRecord& record() { return v.level.game.lightning_records.record; }
    ServicesContext context() {
        ServicesContext ctx = v.context();
        ctx.view = with_view ? &view : nullptr;
        return ctx;
    }
    // One tick: the update, then the frame hooks it asked for.
    void step() {
        // Emptying the queue first means that after a step it holds the requests of that tick
        // alone, which the tests and the digest count.
        v.level.game.deferred.calls.clear();
        ServicesContext ctx = context();
        voruziz_lightning_update(ctx, kLtnRow);
        for (const DeferredCall& c : v.level.game.deferred.calls)
            if (c.kind == deferred_kind::kFrameHook) voruziz_lightning_frame_hook(ctx, c.argument);
    }
    // Past the start-up, striking.
    void start() {
        // The flag byte must be 0 here, since a set flag holds the moby in kWaitFlow for good.
        v.level.game.level_bytes.assign(128, 0);
        v.level.game.level_bytes[kVoruzizLightningFlag] = 0;
        // One step for each start-up state: kStart to kWaitFlow, then kWaitPending, then
        // kStriking. The second step's level request leaves flow_mode at 2, so it is cleared after
        // each step to let the third one through. The first bolt comes on the step after start().
        for (int i = 0; i < 3; ++i) {
            step();
            v.level.game.flow_mode = 0;
        }
        // ASSERT_EQ returns without a value, so start() has to stay a void function. A failure
        // leaves start() only, not the test that called it.
        ASSERT_EQ(v.moby(kLtnRow).state, ltn_s::kStriking);
    }
};

TEST(VoruzizLightningStart, WaitsForTheLevelFlowAndSetsItsFlagOnce) {
    LtnRig rig;
    GameState& g = rig.v.level.game;
    // An empty array makes the update grow it itself before it writes the flag.
    g.level_bytes.clear();
    rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kWaitFlow);
    EXPECT_EQ(rig.v.moby(kLtnRow).activation_distance, 255);
    ASSERT_TRUE(g.hero_snapshot_cache.has_value());
    EXPECT_EQ(g.hero_snapshot_cache->second.two_words, (std::array<uint16_t, 2>{1, 1}));
    // The first step left kStart without asking about the flow; from here flow_mode decides, and
    // any pending flow holds the moby back.
    g.flow_mode = 1;
    rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kWaitFlow) << "a flow is pending";
    g.flow_mode = 0;
    rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kWaitPending);
    ASSERT_EQ(g.level_bytes.size(), 128u) << "grown to 128";
    EXPECT_EQ(g.level_bytes[kVoruzizLightningFlag], 1);
    // The size checks are ASSERTs because back() on an empty container is undefined.
    ASSERT_FALSE(g.change_log.empty());
    EXPECT_EQ(g.change_log.back().kind, ProgressKind::Flag);
    EXPECT_EQ(g.change_log.back().index, kVoruzizLightningFlag);
    EXPECT_EQ(g.change_log.back().small, 1);
    ASSERT_FALSE(g.flow_requests.empty());
    EXPECT_EQ(g.flow_requests.back().kind, 0x0104u);
    EXPECT_EQ(g.flow_mode, 2u) << "the level request is pending";
    rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kWaitPending);
    // The test plays the level flow's part: clearing the mode marks the request as done, and the
    // next step leaves kWaitPending.
    g.flow_mode = 0;
    rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kStriking);
    EXPECT_EQ(g.flow_requests.back().kind, 0x0004u);
}

TEST(VoruzizLightningStart, WithItsFlagAlreadySetItNeverStrikes) {
    LtnRig rig;
    rig.v.level.game.level_bytes.assign(128, 0);
    rig.v.level.game.level_bytes[kVoruzizLightningFlag] = 1;
    // 400 ticks are longer than the longest bolt life (90) and the wait between strikes (180)
    // together, so a strike that was merely late would still show up.
    for (int i = 0; i < 400; ++i) rig.step();
    EXPECT_EQ(rig.v.moby(kLtnRow).state, ltn_s::kWaitFlow);
    EXPECT_EQ(rig.record().bolt_valid, 0u);
    EXPECT_TRUE(rig.v.level.game.flow_requests.empty());
}

TEST(VoruzizLightningStrike, PicksOneOfTheFirstFivePointsInView) {
    struct Case {
        const char* name;
        uint64_t behind;
        bool with_view;
        float lowest, highest;  // the strike's x
    };
    // The bounds are inclusive and follow from the rig's points: with three behind, the first five
    // in view are numbers 3 to 7, at x = 130 to 170. Without a view no point is chosen, so x stays
    // near the record's initial 0.
    const Case cases[] = {
        {"twelve in view: the first five", 0, true, 100.0f, 140.0f},
        {"three behind the camera are passed over", 3, true, 130.0f, 170.0f},
        {"no view: the old point stays (wandering a little)", 0, false, -5.0f, 5.0f},
    };
    for (const Case& c : cases) {
        LtnRig rig(c.behind);
        rig.with_view = c.with_view;
        rig.start();
        std::vector<float> xs;
        // A cycle is a life of 56 to 90 ticks and a wait of 180, at most about 270, so 3000 ticks
        // hold about eleven strikes even with long lives, above the eight asked for.
        for (int t = 0; t < 3000; ++t) {
            // The flag is read before the step, so the change from 0 to 1 counts each strike once,
            // and the point is read on the tick it was chosen.
            const uint8_t was = rig.record().strike_active;
            rig.step();
            if (was == 0 && rig.record().strike_active == 1) xs.push_back(rig.record().strike_point[0]);
            if (was == 0 && rig.record().strike_active == 1 && c.with_view) {
                const LightningRecord& l = rig.record();
                EXPECT_EQ(l.sky_point[2], 350.0f) << c.name;
                EXPECT_LE(std::abs(l.sky_point[0] - l.strike_point[0]), 20.0f) << c.name;
                EXPECT_LE(std::abs(l.sky_point[1] - l.strike_point[1]), 20.0f) << c.name;
                EXPECT_EQ(rig.v.moby(kLtnRow).position.x.to_host(), l.strike_point[0]) << c.name;
            }
        }
        // This also guards the two lines below, which dereference the iterators and need a list
        // that is not empty.
        ASSERT_GE(xs.size(), 8u) << c.name;
        EXPECT_GE(*std::min_element(xs.begin(), xs.end()), c.lowest) << c.name;
        EXPECT_LE(*std::max_element(xs.begin(), xs.end()), c.highest) << c.name;
        if (c.with_view) {
            // The rig's x values are whole multiples of 10 and exact in a float, so a remainder
            // would mean a point between two spline points or one that had already wandered.
            for (const float x : xs) EXPECT_EQ(std::fmod(x, 10.0f), 0.0f) << c.name << ": a point of the spline";
        }
    }
}

TEST(VoruzizLightningStrike, TheNewBoltHasAlreadyStepped) {
    LtnRig rig;
    rig.start();
    rig.step();
    const LightningRecord& l = rig.record();
    ASSERT_EQ(l.strike_active, 1);
    // The tick that makes the bolt also steps it once, so the countdown is already one below the
    // life.
    EXPECT_EQ(l.bolt_countdown, l.bolt_life - 1);
    EXPECT_GE(l.bolt_life, 56);
    EXPECT_LE(l.bolt_life, 90);
    EXPECT_FLOAT_EQ(l.fade_step, 1.0f / float(l.bolt_life - 10));
    ASSERT_EQ(l.bolt_points.size(), kVoruzizLightningPoints);
    // The + 1 in the ages is that same first step. Truncation goes toward zero: points 0 to 3 all
    // have age 1, point 20 has -5 + 1 = -4, and point 39 has -9.75 cut to -9, + 1 = -8.
    for (uint64_t i = 0; i < kVoruzizLightningPoints; ++i) {
        // Point i shows up i/40 of the ten grow frames after point 0.
        EXPECT_EQ(l.bolt_ages[i], int16_t(std::trunc(float(i) / -40.0f * 10.0f)) + 1) << i;
        EXPECT_LE(std::abs(l.bolt_points[i][2]), 8.0f) << i;
        EXPECT_EQ(l.bolt_points[i][1], 0.0f) << i;
    }
    // The sideways shift is zero at the last point, so the jagged bolt still comes down on the
    // line to the strike point.
    EXPECT_EQ(l.bolt_points[39][2], 0.0f);
    const float length = std::hypot(l.sky_point[0] - l.strike_point[0], l.sky_point[1] - l.strike_point[1],
                                    l.sky_point[2] - l.strike_point[2]);
    EXPECT_NEAR(l.bolt_points[37][0], 37.0f * length / 40.0f, 1e-3f);
    for (uint64_t k = 0; k < 3; ++k) {
        EXPECT_GE(l.branch_starts[k], 5) << k;
        EXPECT_LE(l.branch_starts[k], 22) << k;
        // A branch begins with the age of the bolt point it grows from, so it cannot show before
        // the bolt has reached that point.
        EXPECT_EQ(l.branch_ages[k][0], l.bolt_ages[uint64_t(l.branch_starts[k])]) << k;
        for (const std::array<float, 2>& o : l.branch_offsets[k]) {
            const float len = std::hypot(o[0], o[1]);
            EXPECT_GE(len, 0.9999f) << k;
            EXPECT_LE(len, 10.001f) << k;
            EXPECT_LE(std::abs(std::atan2(o[1], o[0])), 1.3962634f + 1e-5f) << k << ": within 80 degrees";
        }
    }
    // The first steps of the three branches alternate sides.
    EXPECT_LT(l.branch_offsets[0][0][1] * l.branch_offsets[1][0][1], 0.0f);
    // A negative product means opposite signs, so branches 0 and 2 leave on the same side and
    // branch 1 on the other.
    EXPECT_LT(l.branch_offsets[1][0][1] * l.branch_offsets[2][0][1], 0.0f);
}

TEST(VoruzizLightningStrike, TheFadeWrapsAndAShortBoltDoesNotFlicker) {
    struct Case {
        const char* name;
        // The countdown is the value before the call: the strike takes one off first, so 61 is
        // faded as 60 and 41 as 40.
        int32_t life, countdown;
        // The fade is a single unsigned byte, so 15 - 45 = -30 is stored as 226. Clamping the sum
        // to 0 would break the first case.
        uint8_t fade;
        int16_t flicker;
    };
    // A fade step of 1/64: countdown 60 leaves 255 - 239.06 = 15, and the
    // flicker angle gives sin x 128 = -45.5; countdown 40 leaves 95.
    const Case cases[] = {{"flicker -45 wraps 15 to 226", 74, 61, 226, -45},
                          {"a life of 60: no flicker", 60, 41, 95, 0}};
    for (const Case& c : cases) {
        LtnRig rig;
        ServicesContext ctx = rig.context();
        LightningRecord& l = rig.record();
        // The record is filled by hand and start() is skipped, so the call steps this bolt with
        // known numbers instead of making a random one.
        l.bolt_valid = 1;
        l.bolt_owner = kLtnRow;
        l.strike_active = 1;
        l.bolt_points.assign(kVoruzizLightningPoints, {0, 0, 0, 1});
        l.bolt_ages.assign(kVoruzizLightningPoints, 10);
        l.bolt_life = c.life;
        l.bolt_countdown = c.countdown;
        l.fade_step = 1.0f / 64.0f;
        // -45.5 lies midway between two whole numbers, so rounding in asin and sin cannot change
        // the truncated -45. Both cases get the same angle, so the zero in the second does not
        // come from the angle.
        l.flicker_angle = std::asin(-45.5f / 128.0f);
        voruziz_lightning_strike(ctx, kLtnRow);
        EXPECT_EQ(l.flicker_value, c.flicker) << c.name;
        EXPECT_EQ(l.fade, c.fade) << c.name;
        EXPECT_EQ(l.bolt_countdown, c.countdown - 1) << c.name;
    }
}

TEST(VoruzizLightningStrike, ThunderOnceAndNothingAskedForWhileItWaits) {
    LtnRig rig;
    rig.start();
    // Sounds asked for during the start-up are dropped, so the count below belongs to the one
    // bolt.
    rig.v.level.game.sound_requests.clear();
    rig.step();
    ASSERT_EQ(rig.record().strike_active, 1);
    // The cap of 200 is above the longest life of 90 and only stops a bolt that never ends from
    // hanging the test.
    for (int t = 0; t < 200 && rig.record().strike_active == 1; ++t) rig.step();
    ASSERT_EQ(rig.record().strike_active, 0) << "the bolt is over";
    ASSERT_EQ(rig.v.level.game.sound_requests.size(), 1u);
    EXPECT_EQ(rig.v.level.game.sound_requests[0], (SoundRequest{0, kLtnRow}));
    uint64_t asked_while_waiting = 0, waited = 0;
    // The loop stops with the timer at 1, one step short of the strike: 179 waiting steps and the
    // striking one make 180.
    while (rig.record().strike_timer > 1 && waited < 400) {
        rig.step();
        asked_while_waiting += rig.v.level.game.deferred.calls.size();
        ++waited;
    }
    EXPECT_EQ(waited, 179u) << "180 frames from the bolt's end to the next strike";
    EXPECT_EQ(asked_while_waiting, 0u);
    rig.step();
    EXPECT_EQ(rig.record().strike_active, 1) << "the next strike";
    // step() runs only the frame hook but leaves both requests in the queue, so the draw is
    // counted too.
    EXPECT_EQ(rig.v.level.game.deferred.calls.size(), 2u) << "its frame hook and draw";
}

// The bolt's frame as a plain model: f down the bolt, o = f x (X x f)/|X x f|.
std::array<double, 3> ltn_cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The length must not be zero, or the result is not a number. The bolt runs mostly downward, so
// its cross product with the x axis below is never zero.
std::array<double, 3> ltn_unit(const std::array<double, 3>& a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / l, a[1] / l, a[2] / l};
}

TEST(VoruzizLightningRibbons, EightyFourQuadsALayerTaperingAndFadingToTheGround) {
    LtnRig rig;
    rig.start();
    // By now even the latest point, nine ticks behind the first, is past its ten grow frames, and
    // the shortest life of 56 is still far off.
    for (int i = 0; i < 20; ++i) rig.step();
    const LightningRecord& l = rig.record();
    const std::vector<FxPrimBatch>& lists = rig.v.level.game.lightning_records.batches;
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].texture, 45u);
    EXPECT_EQ(lists[1].texture, 44u);
    for (const FxPrimBatch& b : lists) {
        ASSERT_EQ(b.prims.size(), kVoruzizLightningPrims);
        EXPECT_EQ(b.flag_a, 1);
        EXPECT_EQ(b.flag_b, 0);
    }
    const FxPrim& first = lists[0].prims[0];
    // Each layer holds the bolt's 39 quads first, then 15 for each of the three branches: 39 + 45
    // = 84. Number 38 is therefore the bolt's last.
    const FxPrim& last = lists[0].prims[38];
    EXPECT_EQ(first.corners[0], first.corners[2]) << "the first quad has no length";
    for (uint64_t k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(last.corners[0][k] + last.corners[1][k], last.corners[2][k] + last.corners[3][k])
            << "nor the last";
    EXPECT_EQ(last.colours[2] >> 24, 0u) << "the end at the ground is clear";
    // The core's width at point j against the model: 2 w |f x unit(eye - P)|.
    const std::array<double, 3> e{l.sky_point[0], l.sky_point[1], l.sky_point[2]};
    const std::array<double, 3> f =
        ltn_unit({l.strike_point[0] - e[0], l.strike_point[1] - e[1], l.strike_point[2] - e[2]});
    // This is the part of the x axis that is square to the bolt, at unit length. For a bolt
    // straight down, f = (0, 0, -1), it gives (1, 0, 0). Swapping the operands would flip its sign
    // and mirror the jags.
    const std::array<double, 3> o = ltn_cross(f, ltn_unit(ltn_cross({1, 0, 0}, f)));
    for (const uint64_t j : {2, 10, 20, 30}) {
        const std::array<float, 4>& q = l.bolt_points[j];
        // Bolt points are stored relative to the sky point: q[0] runs along f and q[2] along o.
        // q[1] is left out because it stays 0.
        const std::array<double, 3> p{e[0] + q[0] * f[0] + q[2] * o[0], e[1] + q[0] * f[1] + q[2] * o[1],
                                      e[2] + q[0] * f[2] + q[2] * o[2]};
        // The eye is the rig's camera at (0, 0, 50). The length of k is the sine of the angle
        // between the bolt and the line of sight: 1 seen square on, 0 seen end on.
        const std::array<double, 3> k = ltn_cross(f, ltn_unit({0 - p[0], 0 - p[1], 50 - p[2]}));
        // Quad j - 1 ends at point j, but the taper is taken at j - 1. At j = 20, t = 0.475 and w
        // = 5 - 4.5 x 0.724375 = 1.74; it would reach 0.5 at t = 1.
        const double t = double(j - 1) / 40.0;
        const double w = 5.0 - 4.5 * (2 * t - t * t);
        const FxPrim& prim = lists[0].prims[j - 1];
        const double width = std::hypot(prim.corners[2][0] - prim.corners[3][0],
                                        prim.corners[2][1] - prim.corners[3][1],
                                        prim.corners[2][2] - prim.corners[3][2]);
        EXPECT_NEAR(width, 2 * w * std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]), 1e-3) << j;
        const FxPrim& halo = lists[1].prims[j - 1];
        const double halo_width = std::hypot(halo.corners[2][0] - halo.corners[3][0],
                                             halo.corners[2][1] - halo.corners[3][1],
                                             halo.corners[2][2] - halo.corners[3][2]);
        EXPECT_NEAR(halo_width, 4 * width, 1e-2) << j;
        // The top byte is the alpha, and the halving is a whole-number division, so an odd alpha
        // rounds down.
        EXPECT_EQ(halo.colours[2] >> 24, (prim.colours[2] >> 24) / 2) << j << ": half the alpha";
        EXPECT_EQ(prim.colours[2] & 0xFFFFFFu, 0x7F7F7Fu);
        EXPECT_EQ(halo.colours[2] & 0xFFFFFFu, 0x7F4040u);
    }
    // A branch's edges lie along o and narrow by 0.95 an edge.
    for (uint64_t k = 0; k < 3; ++k) {
        // Branch k starts at quad 39 + 15k, that is 39, 54 or 69. Its second and third quads are
        // neighbours, so their widths differ by one factor of 0.95.
        const FxPrim& a = lists[0].prims[39 + 15 * k + 1];
        const FxPrim& b = lists[0].prims[39 + 15 * k + 2];
        const auto span = [](const FxPrim& p) {
            return std::hypot(p.corners[2][0] - p.corners[3][0], p.corners[2][1] - p.corners[3][1],
                              p.corners[2][2] - p.corners[3][2]);
        };
        EXPECT_NEAR(span(b) / span(a), 0.95, 1e-4) << k;
        // Divided by its own length, the edge from corner 3 to corner 2 gives a dot product of 1
        // only if it points the same way as o; an edge turned round would give -1.
        const double along = ((a.corners[2][0] - a.corners[3][0]) * o[0] + (a.corners[2][1] - a.corners[3][1]) * o[1] +
                              (a.corners[2][2] - a.corners[3][2]) * o[2]) /
                             span(a);
        EXPECT_NEAR(along, 1.0, 1e-4) << k;
    }
}

TEST(VoruzizLightningRibbons, ABoltOfFewerThanFortyPointsLeavesTheListsAlone) {
    LtnRig rig;
    // The marker batch has a texture of its own, so clearing or rebuilding the lists would show in
    // the comparison.
    const std::vector<FxPrimBatch> kept{FxPrimBatch{{FxPrim{}}, 7, 0, 0}};
    rig.v.level.game.lightning_records.batches = kept;
    // 39 is one below the 40 points needed, which tests the limit itself.
    rig.record().bolt_points.assign(39, {0, 0, 0, 1});
    rig.record().bolt_ages.assign(39, 0);
    ServicesContext ctx = rig.context();
    voruziz_lightning_frame_hook(ctx, kLtnRow);
    EXPECT_EQ(rig.v.level.game.lightning_records.batches, kept);
}

// ---- Headless --------------------------------------------------------------------------------

struct LtnRun {
    LtnRig rig;
    uint64_t strikes = 0;
    // The run does not call start(), so its digests cover the start-up ticks as well.
    LtnRun() { rig.v.level.game.level_bytes.assign(128, 0); }
    void tick(uint64_t) {
        // The mode is cleared before every step, so neither start-up wait holds the moby for more
        // than one tick.
        rig.v.level.game.flow_mode = 0;
        // The list would otherwise keep the earlier ticks' glows, and the digest is meant to see
        // this tick's alone.
        rig.v.level.rig->particles.fills53.clear();
        const uint8_t was = rig.record().strike_active;
        rig.step();
        strikes += was == 0 && rig.record().strike_active == 1;
    }
};

// The first strike comes on the fourth tick. With the longest lives the third comes at about 4 + 2
// x 270 = 544, and with the shortest the fourth at about 4 + 3 x 236 = 712, so 700 ticks hold
// three.
constexpr uint64_t kLtnRunTicks = 700;

// Adding or dropping anything here changes the digests, and the pinned values then have to be
// taken again.
void ltn_digest(Digest& d, const std::unique_ptr<LtnRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->rig.v.level.game.deferred.calls.size());
    for (const Particle& p : r->rig.v.level.particles->particles) d.add(p.bytes);
    // The glow particles of the tick, as the particle routines received them.
    for (const Type53Fill& g : r->rig.v.level.rig->particles.fills53)
        d.add(g.a, g.b, g.c, g.position, g.d, g.e, g.spin, g.g, g.velocity);
}

// The name is the key matches_golden is called with, so the two strings must stay the same.
const test::GoldenDigests kLtnGoldens[] = {
    {"VoruzizLightning", kLtnRunTicks, 0xe3b6dc59c82c11d2,
     {0xf0e30c9920d5a3c5, 0xfd15bb714804ab7b, 0xa77d2cf550d2acb3, 0xea83f01ff298c362, 0x570635576a745d7e,
      0xa48dd29d1b68fe0c, 0x8527087b6357193f, 0xb88683f3832caddc, 0x6e75121f12438ce2, 0x1806e9b93aee119f,
      0xecb3789f7e1c2314, 0xb33514ce0fc3ce0c, 0xf72c20644cf20e2b}},
};

TEST(VoruzizLightningHeadless, ThreeStrikesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LtnRun>(); };
    const auto tick = [](std::unique_ptr<LtnRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ltn_digest, kLtnRunTicks);
    // Comparing two fresh runs first tells a run that does not repeat from one that repeats but
    // has moved away from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ltn_digest, kLtnRunTicks)));
    EXPECT_TRUE(test::matches_golden(kLtnGoldens, "VoruzizLightning", digests));
    // run_headless gives back only digests, so the strikes are counted on a run of its own.
    LtnRun run;
    for (uint64_t t = 0; t < kLtnRunTicks; ++t) run.tick(t);
    EXPECT_EQ(run.strikes, 3u);
}

}  // namespace
}  // namespace qz::game
