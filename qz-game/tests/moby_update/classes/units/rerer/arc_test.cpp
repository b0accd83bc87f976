// The rerer arc: arming, the staggered bolt rebuilds and their drifts
// against a replay of the random draws, the slide, the gates that stop a
// tick (hero far, unseen, camera in the exclusion box, bolts off), the
// shared scroll phase, the draw request and the beam's damage; the draw
// hook's ribbon quads bit for bit against a plain model; and a headless run,
// pinned.
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rerer_arcs.hpp"

namespace qz::game {
namespace {

namespace rap = rerer_arc_pvar;
using test::kArcSlot;
using test::kArcTargetSlot;
using test::kArcVictimSlot;
using test::RererArcLevel;

// The update routine and the draw hook sit in neighbouring rows. Row 447 indexes unit_registry()
// and unit_routines(); row 448 is what the tick puts in its deferred draw call and what
// unit_fx_hooks_b2 is called with below. If rows are inserted ahead of them, both numbers have to
// move together.
constexpr uint64_t kArcRow = 447, kArcBoltsRow = 448;

Ps2Float arc_w(float v) { return Ps2Float::from_host(v); }
float arc_h(Ps2Float v) { return v.to_host(); }

// The scroll phase is one word in the game state's console globals, held as raw float bits and not
// in an arc's own pvars, so arcs in the same game read and advance the same value.
float arc_scroll(const GameState& g) {
    return arc_h(Ps2Float::from_bits(ps2_global_read(g.console_globals, kRererArcScrollWord)));
}

TEST(RererArc, RowsNameTheRoutineAndTheDrawRecord) {
    EXPECT_EQ(unit_registry()[kArcRow].name, std::string_view("U436 1259"));
    EXPECT_EQ(unit_routines()[kArcRow], &rerer_arc_update);
    EXPECT_EQ(unit_record_at(kRererArcLevel, kRererArcBoltsAddress), std::optional<uint16_t>(kArcBoltsRow));
}

// Target -1 holds an arc in state 0, while a target that is merely out of the table still lets it
// arm and only stops the later ticks. The arming tick does no other work: it takes no random draw,
// queues no draw call and leaves the scroll phase at 0.
TEST(RererArc, ArmsItsStaggeredTimersOnceAndIdlesOtherwise) {
    struct Case {
        const char* what;
        uint8_t state;
        int32_t target;
        uint8_t state_after;
        bool armed;
    };
    const Case cases[] = {
        {"state 0 arms and moves on", 0, int32_t(kArcTargetSlot), 1, true},
        {"state 0 arms with a target out of the table", 0, 99, 1, true},
        {"target -1 keeps even state 0 waiting", 0, -1, 0, false},
        {"state 2 is inert", 2, int32_t(kArcTargetSlot), 2, false},
        {"state 1 with a target out of the table", 1, 99, 1, false},
        {"state 1 with a negative target other than -1", 1, -7, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.m(kArcSlot).state = c.state;
        rig.put(rap::kTarget, c.target);
        // Cuts the block right behind the target word, so the routine can still read its target
        // but has to grow the block before it writes timers or points. The size check below holds
        // for the idle cases too, so the growing comes before the state and target tests.
        rig.m(kArcSlot).pvars.resize(rap::kTarget + 4);  // the block is grown first
        const uint32_t seed = rig.level.seed;
        rig.tick();
        ASSERT_EQ(rig.m(kArcSlot).pvars.size(), rap::kBlock);
        EXPECT_EQ(rig.m(kArcSlot).state, c.state_after);
        EXPECT_EQ(rig.get(rap::kMarker), c.armed ? -1 : 0);
        // The starts are close to quarters of the 45-tick life (0, 11.25, 22.5, 33.75), which
        // spreads the rebuilds of the four bolts evenly.
        const std::array<int32_t, 4> starts{0, 11, 23, 34};
        for (uint64_t b = 0; b < 4; ++b) EXPECT_EQ(rig.get(rap::timer(b)), c.armed ? starts[b] : 0) << b;
        EXPECT_EQ(rig.level.seed, seed);
        EXPECT_TRUE(rig.level.game.deferred.calls.empty());
        EXPECT_EQ(arc_scroll(rig.level.game), 0.0f);
    }
}

// A timer counts down by one each running tick, and a bolt is laid anew, with its timer back at
// 45, when the count runs out. Bolt 1 is armed with 11, reads 1 after tick 10, and is rebuilt on
// tick 11, then on 56 and 101. Bolt 0 is armed with 0, so it is rebuilt on the very first running
// tick.
TEST(RererArc, BoltsAreRebuiltStaggeredEvery45Ticks) {
    // Tick 0 arms the arc; each bolt is laid anew on the ticks below.
    const std::vector<std::vector<int>> want = {{1, 46, 91, 136}, {11, 56, 101}, {23, 68, 113}, {34, 79, 124}};
    RererArcLevel rig;
    std::vector<std::vector<int>> got(4);
    std::array<int32_t, 4> before{};
    for (int t = 0; t < 140; ++t) {
        for (uint64_t b = 0; b < 4; ++b) before[b] = rig.get(rap::timer(b));
        rig.tick();
        for (uint64_t b = 0; b < 4; ++b) {
            const int32_t now = rig.get(rap::timer(b));
            // A reading of 45 counts as a rebuild only if it was not reached by plain counting
            // down from 46.
            if (now == 45 && before[b] != 46) got[b].push_back(t);
            // Tick 0 is left out because arming sets the timers from 0 to their starts, which is
            // no step of minus one.
            if (t > 0 && now != 45) {
                EXPECT_EQ(now, before[b] - 1) << "tick " << t << " bolt " << b;
            }
        }
    }
    for (uint64_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        std::vector<int> w = want[b];
        // Drops expected ticks that the loop never reaches. The 140 here has to follow the loop's
        // length; at 140 the whole list stays, its last entry being 136.
        w.erase(std::remove_if(w.begin(), w.end(), [](int t) { return t >= 140; }), w.end());
        EXPECT_EQ(got[b], w);
    }
}

// Covers the cap at 70 points, the clamp of negative counts to none, and counts too small to have
// inner points. Bolt 0 is the one examined because its timer of 0 makes it the only bolt rebuilt
// on the first tick after arming.
TEST(RererArc, ARebuiltBoltLiesAlongTheLineWithSmoothedRandomDrifts) {
    struct Case {
        const char* what;
        int32_t points;
        int32_t used;
    };
    const Case cases[] = {
        {"70 points", 70, 70}, {"80 points are 70", 80, 70}, {"five points", 5, 5},
        {"three points: one drift", 3, 3}, {"two points: no drift", 2, 2}, {"none", 0, 0}, {"negative is none", -4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.put(rap::kPoints, c.points);
        rig.tick();  // arms
        const uint32_t seed_before = rig.level.seed;
        rig.tick();  // bolt 0 rebuilt
        // The offset from the arc to its target in the rig. The distance is the square root of 144
        // + 25 + 16, about 13.6, and takes in the height, while the heading uses x and y alone.
        const float dx = 12, dy = 5, dz = 4;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_EQ(rig.get_f(rap::kDistance), distance);
        EXPECT_FLOAT_EQ(arc_h(rig.m(kArcSlot).rotation.z), std::atan2(dy, dx));
        // The draws, replayed in order.
        uint32_t seed = seed_before;
        // One direction is drawn per point, the two ends included, although their drifts are then
        // zero. Skipping the end draws would shift each later value taken from the shared seed.
        std::vector<std::array<float, 3>> r;
        for (int j = 0; j < c.used; ++j) {
            Ps2Vec v{};
            ps2_rand_direction(seed, formats::ps2::kZero, arc_w(0.0066666673f), v);
            r.push_back({arc_h(v.x), arc_h(v.y), arc_h(v.z)});
        }
        // Equal seeds show that the tick made exactly these draws and no more; with no points the
        // seed must stay as it was.
        EXPECT_EQ(rig.level.seed, seed);
        const float seg = distance / float(c.used);
        for (int j = 0; j < c.used; ++j) {
            const Ps2Vec p = pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, uint64_t(j)));
            EXPECT_EQ(arc_h(p.x), float(j) * seg) << j;
            EXPECT_EQ(arc_h(p.y), 0.0f);
            EXPECT_EQ(arc_h(p.w), 1.0f);
            const Ps2Vec d = pvar_read_vec4(rig.level.table, kArcSlot, rap::drift(0, uint64_t(j)));
            if (j == 0 || j + 1 >= c.used) {
                // Joining the raw bits demands a plain positive zero in the three lanes; a
                // negative zero would fail here although it compares equal as a float.
                EXPECT_EQ(d.x.bits | d.y.bits | d.z.bits, 0u) << "the ends have no drift";
                continue;
            }
            // An inner drift is the mean of its own draw and its two neighbours' draws. The factor
            // is 0.333 and the sum runs from left to right; since the comparison is exact, writing
            // 1/3 or adding in another order could change the last bit and fail.
            const float wx = (r[j - 1][0] + r[j][0] + r[j + 1][0]) * 0.333f;
            const float wz = (r[j - 1][2] + r[j][2] + r[j + 1][2]) * 0.333f;
            EXPECT_EQ(arc_h(d.x), wx) << j;
            EXPECT_EQ(arc_h(d.z), wz) << j;
        }
        if (c.used >= 3) {
            const float last = arc_h(pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, uint64_t(c.used - 1))).x);
            EXPECT_LT(last, distance) << "the last point falls short of the target";
            // A tick later the inner points have moved by their drift, the ends not.
            const Ps2Vec p1 = pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, 1));
            const Ps2Vec d1 = pvar_read_vec4(rig.level.table, kArcSlot, rap::drift(0, 1));
            // Bolt 0's timer goes from 45 to 44 here, so the bolt is moved and not rebuilt. The
            // point still had y = 0 after the rebuild tick, which means that drift is first
            // applied one tick after laying. The point and its drift are read before this tick for
            // that reason.
            rig.tick();
            const Ps2Vec q1 = pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, 1));
            EXPECT_EQ(arc_h(q1.y), arc_h(p1.y) + arc_h(d1.y));
            EXPECT_EQ(arc_h(pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, uint64_t(c.used - 1))).x), last);
            EXPECT_EQ(arc_h(pvar_read_vec4(rig.level.table, kArcSlot, rap::point(0, 0)).y), 0.0f);
        }
    }
}

// The position swings between the two points by s = (1 + sin(phase)) / 2. At phase 0.3 and 90
// degrees a second the phase becomes 0.3262, s is about 0.66, and y lands near 105.28 on the way
// from 100 to 108.
TEST(RererArc, SlidesBetweenThePathsFirstTwoPoints) {
    struct Case {
        const char* what;
        int32_t path;
        float phase, speed;
        std::array<float, 3> from, to;  // no path: the position stays
    };
    // Degrees to radians, then one sixtieth of a second: about 0.0262 per tick at 90 degrees a
    // second.
    const float step = 90.0f * 0.017453292f * 0.016666668f;
    const Case cases[] = {
        {"mid swing", test::kArcSlidePath, 0.3f, 90.0f, {100, 100, 10}, {100, 108, 10}},
        {"second quarter", test::kArcSlidePath, 2.0f, 90.0f, {100, 100, 10}, {100, 108, 10}},
        {"third quarter", test::kArcSlidePath, -2.5f, 90.0f, {100, 100, 10}, {100, 108, 10}},
        {"across pi: wrapped", test::kArcSlidePath, 3.14159f, 90.0f, {100, 100, 10}, {100, 108, 10}},
        {"a single point slides toward the origin", test::kArcSinglePath, 0.5f, 90.0f, {96, 100, 10}, {0, 0, 0}},
        {"no path", -1, 0.5f, 90.0f, {100, 100, 10}, {100, 100, 10}},
        {"a path past the table", 7, 0.5f, 90.0f, {100, 100, 10}, {100, 100, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.put(rap::kPath, c.path);
        rig.put_f(rap::kPhase, c.phase);
        rig.put_f(rap::kSpeed, c.speed);
        rig.tick();
        // The first tick only arms. A single step of phase is expected after both, so arming must
        // not advance it.
        rig.tick();
        float phase = c.phase + step;
        // Subtracts pi twice instead of two pi once, because the phase is compared exactly and the
        // rounding has to match. 3.14159 plus the step is about 3.1678 and wraps to about -3.1154.
        // The phase also advances in the cases without a usable path, where only the position
        // stays.
        if (phase >= 3.1415927f) phase = phase - 3.1415927f - 3.1415927f;
        EXPECT_EQ(rig.get_f(rap::kPhase), phase);
        const float s = (1.0f + std::sin(phase)) * 0.5f;
        const Ps2Vec p = rig.m(kArcSlot).position;
        // The position gets a small tolerance, unlike the phase, so the sine used by the routine
        // need not agree with std::sin to the last bit.
        EXPECT_NEAR(arc_h(p.x), c.from[0] + s * (c.to[0] - c.from[0]), 2e-4f);
        EXPECT_NEAR(arc_h(p.y), c.from[1] + s * (c.to[1] - c.from[1]), 2e-4f);
        EXPECT_NEAR(arc_h(p.z), c.from[2] + s * (c.to[2] - c.from[2]), 2e-4f);
    }
}

// A closed gate has to stop the timers, the random draws, the scroll phase and the beam together,
// which is why a single flag answers for the checks below. An exclusion index of -1, or one the
// level has no cuboid for, closes nothing.
TEST(RererArc, GatesStopTheBoltsTheDrawAndTheBeam) {
    struct Case {
        const char* what;
        std::array<float, 2> hero;
        bool active;
        bool with_view_none;
        std::array<float, 3> camera;
        int32_t exclusion;
        int32_t enabled;
        bool runs;
    };
    const Case cases[] = {
        {"everything on", {104, 96}, true, false, {104, 96, 10}, -1, 1, true},
        {"hero at 63.9 in x and y", {100 + 63.9f, 100}, true, false, {104, 96, 10}, -1, 1, true},
        {"hero beyond 64 in x and y", {100 + 64.1f, 100}, true, false, {104, 96, 10}, -1, 1, false},
        {"neither drawn and no view", {104, 96}, false, true, {104, 96, 10}, -1, 1, false},
        {"camera in the exclusion box", {104, 96}, true, false, {200, 203, 12}, test::kArcExclusionCuboid, 1, false},
        {"camera outside the exclusion box", {104, 96}, true, false, {200, 207, 12}, test::kArcExclusionCuboid, 1,
         true},
        {"a box the level lacks", {104, 96}, true, false, {200, 203, 12}, 5, 1, true},
        {"bolts off", {104, 96}, true, false, {104, 96, 10}, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.add_victim();
        rig.m(kArcSlot).always_active = c.active ? 1 : 0;
        // With the target's flag off in each case, only the arc's own flag can keep the pair
        // active.
        rig.m(kArcTargetSlot).always_active = 0;
        rig.level.hero.position = {arc_w(c.hero[0]), arc_w(c.hero[1]), arc_w(10), arc_w(1)};
        rig.level.view_position = {arc_w(c.camera[0]), arc_w(c.camera[1]), arc_w(c.camera[2]), arc_w(1)};
        rig.put(rap::kExclusion, c.exclusion);
        rig.put(rap::kEnabled, c.enabled);
        rig.tick();
        // Taken after the arming tick, so a later difference can come only from the second tick.
        const uint32_t seed = rig.level.seed;
        rig.tick();
        EXPECT_NE(rig.get_f(rap::kDistance), 0.0f) << "heading and distance come first";
        // Arming leaves this timer at 11. A running tick brings it to 10, and a gated one leaves
        // it at 11, so gated time does not age a bolt.
        EXPECT_EQ(rig.get(rap::timer(1)) == 10, c.runs);
        EXPECT_EQ(rig.level.seed != seed, c.runs) << "bolt 0's draws";
        EXPECT_EQ(arc_scroll(rig.level.game) != 0.0f, c.runs);
        // 255 is the value of a moby without a damage entry; any other value means that the beam
        // reached the victim during the running tick.
        EXPECT_EQ(rig.m(kArcVictimSlot).damage_slot != 255, c.runs) << "the beam";
    }
}

TEST(RererArc, UndrawnArcsRunWhileTheSphereBetweenThemIsInView) {
    // Arc and target both undrawn: the sphere of radius 16 halfway between
    // them, (106, 102.5, 12), against a narrow view up to 32 away.
    struct Case {
        // The sphere's radius counts towards each limit. From 22.5 away the middle lies inside the
        // view's reach of 32. From 62.5 away the sphere's nearest point is still 46.5 off, and
        // aiming 20 to the side leaves a gap that the radius of 16 and the narrow view do not
        // close.
        const char* what;
        std::array<float, 3> eye, forward, right;
        bool runs;
    };
    const Case cases[] = {
        {"looking at the middle from 22.5", {106, 80, 12}, {0, 1, 0}, {1, 0, 0}, true},
        {"looking away", {106, 80, 12}, {0, -1, 0}, {-1, 0, 0}, false},
        {"from 62.5: beyond the far plane", {106, 40, 12}, {0, 1, 0}, {1, 0, 0}, false},
        {"aimed 20 to the side of the middle", {126, 80, 12}, {0, 1, 0}, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.m(kArcSlot).always_active = 0;
        rig.tick();
        const ViewRecord view = view_frustum_record(c.eye, c.forward, c.right, {0, 0, 1}, 0.1f, 0.1f);
        // The context is built by hand so that a view can be put into it, which rig.tick() gives
        // no chance to do here. Stepping the rig's frame keeps the numbering going as a normal
        // tick would.
        ServicesContext ctx = rig.level.context(rig.frame++);
        ctx.view = &view;
        rerer_arc_update(ctx, kArcSlot);
        EXPECT_EQ(rig.get(rap::timer(1)) == 10, c.runs);
    }
}

// The phase moves by about 0.0333 for each running arc, not for each frame, so two arcs scroll the
// shared texture twice as fast.
TEST(RererArc, TheScrollPhaseAdvancesOncePerArcAndWraps) {
    RererArcLevel rig;
    MobyRecord second = rig.m(kArcSlot);
    // The copy is made before any tick, so the second arc is still unarmed. Each arc therefore
    // arms on its first tick and adds to the phase on its second.
    rig.level.table.records[4] = second;
    rig.tick();
    rig.tick(4);
    rig.tick();
    rig.tick(4);
    EXPECT_EQ(arc_scroll(rig.level.game), 0.033333335f + 0.033333335f);
    const float near_one = 0.98f;
    rig.level.game.console_globals[kRererArcScrollWord] = arc_w(near_one).bits;
    rig.tick();
    // The wrap takes off 1 and keeps the remainder: 0.98 + 0.0333 becomes about 0.0133, not 0.
    EXPECT_EQ(arc_scroll(rig.level.game), near_one + 0.033333335f - 1.0f);
    const float to_one = 1.0f - 0.033333335f;
    // Makes sure that the start value really sums to exactly 1 in float arithmetic; otherwise the
    // check below would not reach the edge where the wrap tests for greater than 1.
    ASSERT_EQ(to_one + 0.033333335f, 1.0f);
    rig.level.game.console_globals[kRererArcScrollWord] = arc_w(to_one).bits;
    rig.tick();
    EXPECT_EQ(arc_scroll(rig.level.game), 1.0f) << "exactly 1 is kept";
}

// The camera shares the arc's y and z, so the distance is the difference in x from 100. 47.9 is
// near enough and 48 is not: the limit itself is outside.
TEST(RererArc, AsksForItsDrawWithinReachOfTheCamera) {
    struct Case {
        const char* what;
        float camera_x;
        uint64_t queued;
        bool want;
    };
    const Case cases[] = {
        {"camera near", 104, 0, true},
        {"camera at 47.9", 147.9f, 0, true},
        {"camera at 48", 148, 0, false},
        {"a full queue drops it", 104, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.tick();
        rig.level.view_position = {arc_w(c.camera_x), arc_w(100), arc_w(10), arc_w(1)};
        // Fills the queue to 64 entries before the running tick, so that the arc's own push finds
        // no room and is dropped without disturbing the rest of the tick.
        for (uint64_t k = 0; k < c.queued; ++k)
            deferred_push(rig.level.game.deferred, deferred_call_of(0x10009u, 9));
        rig.tick();
        const auto& calls = rig.level.game.deferred.calls;
        // Kind, value and argument must agree, or one of the filler calls of the same kind could
        // pass for the arc's request.
        const bool found = std::any_of(calls.begin(), calls.end(), [](const DeferredCall& d) {
            return d.kind == 9 && d.value == kArcBoltsRow && d.argument == kArcSlot;
        });
        EXPECT_EQ(found, c.want);
    }
}

// ---- The draw hook ---------------------------------------------------------------------

// The quads as the rule reads them: per bolt and segment, the far ribbon
// then the near one, each corner origin + x row0 + y row1 + z row2 summed
// left to right.
FxPrimBatch arc_model_bolts(const MobyArray& t, const GameState& g, uint64_t slot) {
    const MobyRecord& m = t[slot];
    const auto rf = [&](uint64_t o) { return pvar_read_word(t, slot, o).to_host(); };
    const auto ri = [&](uint64_t o) { return int32_t(pvar_read_u32(t, slot, o)); };
    // Infinities and NaNs become the largest finite float with their sign kept, because the
    // console's floats have neither.
    const auto finite = [](Ps2Float v) {
        const float x = v.to_host();
        if (std::isinf(x) || std::isnan(x)) return arc_w(std::signbit(x) ? -3.4028235e38f : 3.4028235e38f);
        return v;
    };
    const float scroll = arc_scroll(g);
    const int32_t target = ri(rap::kTarget);
    // Without a usable target the far ribbon takes the arc's own position as its origin.
    const Ps2Vec far_pos = target >= 0 && uint64_t(target) < t.size() ? t[uint64_t(target)].position : m.position;
    const float near_o[3] = {arc_h(m.position.x), arc_h(m.position.y), arc_h(m.position.z)};
    const float far_o[3] = {arc_h(far_pos.x), arc_h(far_pos.y), arc_h(far_pos.z)};
    const Ps2Float rx = finite(m.rotation.x), ry = finite(m.rotation.y), rz = finite(m.rotation.z);
    // The far ribbon uses the same local points with the heading turned by half a circle and the
    // target as its origin, so it runs back towards the arc. The near ribbon alone stops short of
    // the target, as the last point does. The sum is wrapped to below pi by two subtractions, as
    // the slide's phase is.
    float back = arc_h(rz) + 3.1415927f;
    if (back >= 3.1415927f || back != back) back = back - 3.1415927f - 3.1415927f;
    const Ps2Mat34 mf = formats::euler_to_matrix(rx, ry, arc_w(back));
    const Ps2Mat34 mn = formats::euler_to_matrix(rx, ry, rz);
    const int32_t n = std::clamp(ri(rap::kPoints), 0, 70);
    FxPrimBatch out;
    out.texture = 14;
    out.flag_a = 1;
    for (uint64_t b = 0; b < 4; ++b) {
        const int32_t timer = ri(rap::timer(b));
        // The blend weight is 0 at timer 22 and rises to 1 at either end of the bolt's life: 45
        // gives 23/23, 34 gives 12/23, 22 gives 0 and 0 gives 1. Weight 0 is the full colour and
        // weight 1 the one whose top byte is zero.
        const float q = timer < 23 ? 1.0f - float(timer) / 22.0f : float(timer - 22) / 23.0f;
        const uint32_t colour = rgba_lerp_ps2(arc_w(q), 0x80C04070u, 0xFF0000u);
        float o = 0;
        for (int k = 0; k + 1 < n; ++k) {
            // The offset is stepped before it is used and starts afresh for each bolt, so it runs
            // 0.25, 0.5, 0.75, 1, 0.25 and so on. Exactly 1 is kept, since only larger values
            // wrap.
            o += 0.25f;
            if (o > 1.0f) o -= 1.0f;
            const float u = scroll + o;
            // Far before near is part of the result: the quads are compared by index, so swapping
            // the two sides would fail even with equal geometry.
            for (int side = 0; side < 2; ++side) {
                const Ps2Mat34& mm = side == 0 ? mf : mn;
                const float* origin = side == 0 ? far_o : near_o;
                FxPrim p;
                p.uv = {{{u, 0}, {u, 1}, {u + 0.25f, 0}, {u + 0.25f, 1}}};
                for (int corner = 0; corner < 4; ++corner) {
                    // Half the corner number picks the segment's start or end point, and its
                    // lowest bit picks the lower or upper edge, 0.05 below or above the point.
                    // Corner 3 is thus the upper edge at point k + 1, which matches the order of
                    // the uv pairs above.
                    const uint64_t at = rap::point(b, uint64_t(k + corner / 2));
                    const float x = rf(at), y = rf(at + 4), z = rf(at + 8) + (corner % 2 ? 0.05f : -0.05f);
                    // Console lanes with an all-ones exponent count as the largest finite value.
                    const auto lane = [&](Ps2Float v) { return arc_h(formats::ps2_to_ieee(v)); };
                    const float r0[3] = {lane(mm[0].x), lane(mm[0].y), lane(mm[0].z)};
                    const float r1[3] = {lane(mm[1].x), lane(mm[1].y), lane(mm[1].z)};
                    const float r2[3] = {lane(mm[2].x), lane(mm[2].y), lane(mm[2].z)};
                    // The additions go one at a time in this order because float sums depend on
                    // it; grouping the three products first could change the last bit.
                    for (int i = 0; i < 3; ++i) {
                        const float a = origin[i] + x * r0[i];
                        const float bb = a + y * r1[i];
                        p.corners[corner][i] = bb + z * r2[i];
                    }
                }
                p.colours = {colour, colour, colour, colour};
                out.prims.push_back(p);
            }
        }
    }
    return out;
}

// Bit for bit, NaN lanes included.
void arc_expect_same_bits(const FxPrimBatch& got, const FxPrimBatch& want) {
    EXPECT_EQ(got.texture, want.texture);
    EXPECT_EQ(got.flag_a, want.flag_a);
    EXPECT_EQ(got.flag_b, want.flag_b);
    // Stops here on a mismatch, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(got.prims.size(), want.prims.size());
    // Comparing bits lets equal NaNs match and tells 0 from -0, neither of which a float
    // comparison does.
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (size_t i = 0; i < got.prims.size(); ++i) {
        EXPECT_EQ(got.prims[i].colours, want.prims[i].colours) << i;
        for (int c = 0; c < 4; ++c) {
            for (int l = 0; l < 2; ++l) ASSERT_EQ(bits(got.prims[i].uv[c][l]), bits(want.prims[i].uv[c][l])) << i;
            for (int l = 0; l < 3; ++l)
                ASSERT_EQ(bits(got.prims[i].corners[c][l]), bits(want.prims[i].corners[c][l])) << i << " " << c;
        }
    }
}

// The tick counts choose which bolts have been laid: 3 ticks reach only bolt 0, 12 add bolt 1, 30
// add bolt 2, and 60 cover all four. Bolts not yet laid still give their quads.
TEST(RererArcDraw, RibbonQuadsMatchThePlainModelBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int32_t points;
        int ticks;
        std::array<float, 2> tilt;
        int32_t target;
        float scroll;
    };
    const Case cases[] = {
        {"70 points, early ticks", 70, 3, {0, 0}, int32_t(kArcTargetSlot), 0.0f},
        {"70 points, all bolts alive, tilted", 70, 60, {0.3f, -0.2f}, int32_t(kArcTargetSlot), 0.5f},
        {"two points: one segment", 2, 12, {0, 0}, int32_t(kArcTargetSlot), 0.9f},
        {"one point: nothing", 1, 12, {0, 0}, int32_t(kArcTargetSlot), 0.0f},
        {"infinite tilt taken as the largest finite", 8, 30, {inf, -inf}, int32_t(kArcTargetSlot), 0.2f},
        {"no target: the far ribbon starts at the arc", 8, 30, {0, 0}, 99, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RererArcLevel rig;
        rig.put(rap::kPoints, c.points);
        for (int k = 0; k < c.ticks; ++k) rig.tick();
        // Tilt, target and scroll are set after the ticks so that they affect only the drawing; a
        // target of 99 set earlier would have kept the bolts from being laid.
        rig.m(kArcSlot).rotation.x = arc_w(c.tilt[0]);
        rig.m(kArcSlot).rotation.y = arc_w(c.tilt[1]);
        rig.put(rap::kTarget, c.target);
        rig.level.game.console_globals[kRererArcScrollWord] = arc_w(c.scroll).bits;
        const FxBatch got = unit_fx_hooks_b2(rig.level.table, rig.level.game, kArcBoltsRow, kArcSlot);
        ASSERT_TRUE(got);
        // Four bolts with two ribbons give 8 quads per segment: 552 for 70 points, 8 for two, and
        // none for one point, where the hook still returns a batch.
        EXPECT_EQ(got->prims.size(), uint64_t(8 * std::max(c.points - 1, 0)));
        arc_expect_same_bits(*got, arc_model_bolts(rig.level.table, rig.level.game, kArcSlot));
    }
}

TEST(RererArcDraw, TheColourFadesInAndOutOverABoltsLife) {
    struct Case {
        int32_t timer;
        uint32_t colour;
    };
    // Clear at 45 and at 0, full at 22.
    const Case cases[] = {{45, rgba_lerp_ps2(arc_w(1.0f), 0x80C04070u, 0xFF0000u)},
                          {22, rgba_lerp_ps2(arc_w(0.0f), 0x80C04070u, 0xFF0000u)},
                          {0, rgba_lerp_ps2(arc_w(1.0f), 0x80C04070u, 0xFF0000u)}};
    // Fixes the two blend ends to literal colours, so that the expected values do not rest on
    // rgba_lerp_ps2 alone.
    EXPECT_EQ(cases[1].colour, 0x80C04070u);
    EXPECT_EQ(cases[0].colour, 0x00FF0000u);
    for (const Case& c : cases) {
        RererArcLevel rig;
        rig.put(rap::kPoints, 3);
        rig.put(rap::timer(2), c.timer);
        const FxBatch got = rerer_arc_bolts(rig.level.table, rig.level.game, kArcSlot);
        ASSERT_TRUE(got);
        // With three points a bolt has two segments of two quads each, so bolt 2 starts at quad 8.
        // The rig is never ticked, which leaves the timer at the value just set.
        EXPECT_EQ(got->prims.at(2 * 2 * 2).colours[0], c.colour) << c.timer;
    }
}

// The draw hook answers with an empty result where the tick would grow the block: one byte less
// than the full size is already too short.
TEST(RererArcDraw, NothingForARowOutsideTheTableOrAShortBlock) {
    RererArcLevel rig;
    EXPECT_FALSE(rerer_arc_bolts(rig.level.table, rig.level.game, 99));
    EXPECT_FALSE(rerer_arc_bolts(rig.level.table, rig.level.game, rig.level.table.size()));
    rig.m(kArcSlot).pvars.resize(rap::kBlock - 1);
    EXPECT_FALSE(rerer_arc_bolts(rig.level.table, rig.level.game, kArcSlot));
    rig.m(kArcSlot).pvars.resize(rap::kBlock);
    EXPECT_TRUE(rerer_arc_bolts(rig.level.table, rig.level.game, kArcSlot));
}

// ---- Headless --------------------------------------------------------------------------

// An arc sliding on path 0 at 40 degrees a second with a victim on its beam;
// the hero walks off past 64 at tick 300 and back at 420, the camera steps
// into the exclusion box from tick 500 to 540.
struct ArcRun {
    RererArcLevel rig;
    ArcRun() {
        rig.add_victim();
        rig.put(rap::kPath, test::kArcSlidePath);
        rig.put_f(rap::kSpeed, 40.0f);
        rig.put(rap::kExclusion, test::kArcExclusionCuboid);
    }
    // The script depends only on t, so two runs see the same inputs. At x = 180 the hero is 80
    // from the arc, well past the limit of 64.
    void tick(uint64_t t) {
        const float hx = t >= 300 && t < 420 ? 180.0f : 104.0f;
        rig.level.hero.position.x = arc_w(hx);
        rig.level.view_position =
            t >= 500 && t < 540 ? Ps2Vec{arc_w(200), arc_w(200), arc_w(10), arc_w(1)} : rig.level.hero.position;
        // Calls, damage entries and the victim's slot are cleared before each tick, so what is
        // found afterwards belongs to that tick alone and can be counted.
        rig.level.game.deferred.calls.clear();
        rig.level.game.damage_table = {};
        rig.m(kArcVictimSlot).damage_slot = 255;
        rig.tick();
    }
};

// The seed and the scroll word are included because they carry over between ticks; a stray random
// draw shows up here even if no moby has moved yet.
void arc_digest(Digest& d, const std::unique_ptr<ArcRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.position, m.rotation, m.pvars, m.damage_slot);
    d.add(static_cast<uint64_t>(l.game.deferred.calls.size()), l.seed);
    d.add(ps2_global_read(l.game.console_globals, kRererArcScrollWord));
    if (const FxBatch b = rerer_arc_bolts(l.table, l.game, kArcSlot)) d.add(*b);
}

// These values depend on which fields arc_digest adds and in what order, as well as on the arc's
// behaviour, so changing either moves them.
const test::GoldenDigests kArcGoldens[] = {
    {"RererArc", 600, 0xf24a3c850b007bec,
     {0xd965a7661700b404, 0xe1e8ef0c75a07ceb, 0x410ee45422bfbed6, 0xd1990b8f8cdaf90a, 0xb923655fb9d8ef91,
      0xd55f5c64276bb9e5, 0xbd1008a142848572, 0xc398b9ca63398123, 0x47d709a23b99388a, 0x686a98907fd697df,
      0x4336e6d457f4f291}},
};

// Two separately built runs must agree with each other before the pinned values mean anything. The
// floor of 400 distinct digests catches a run that repeats itself but hardly moves.
TEST(RererArcHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ArcRun>(); };
    const auto tick = [](std::unique_ptr<ArcRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, arc_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, arc_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kArcGoldens, "RererArc", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
    ArcRun run;
    int hits = 0, draws = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        hits += run.rig.m(kArcVictimSlot).damage_slot != 255 ? 1 : 0;
        draws += run.rig.level.game.deferred.calls.empty() ? 0 : 1;
    }
    // 599 running ticks less 120 with the hero away and 40 in the box.
    EXPECT_EQ(draws, 599 - 120 - 40);
    EXPECT_GT(hits, 0);
    // The beam works only on running ticks, and in this script each of those also queues a draw,
    // so hits cannot outnumber draws.
    EXPECT_LE(hits, draws);
}

}  // namespace
}  // namespace qz::game
