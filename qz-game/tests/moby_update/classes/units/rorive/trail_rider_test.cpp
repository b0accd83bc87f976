// The trail rider: the path's turn weights against a plainly written model,
// the start, a path without points and a first segment of no length, the
// ride along the path, the camera gate, the group's draw requests once a
// frame, hits, the looping sound, the trail history, the grid byte, the
// glows and trails hooks (through the dispatchers too, the trail colours
// against a plain model), and a run of two riders of one group, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ridp = trail_rider_pvar;

// Slots of the riders in the level's moby table. The trail and glow requests carry one of these as
// their argument, so the tests can tell which rider asked.
constexpr uint64_t kRiderA = 1, kRiderB = 2, kRiderLone = 3;
constexpr uint16_t kTrailsRow = 168, kGlowsRow = 169;

// The w of point 0 is the mark of a path whose turn weights are still to be worked out: -1 means
// not prepared. The other points get w 0, and an empty list gives an empty path with no mark.
PathPoints rider_points(const std::vector<std::array<float, 3>>& at, float w0 = -1.0f) {
    PathPoints p;
    for (const auto& a : at) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(0.0f)});
    if (!p.empty()) p[0].w = f(w0);
    return p;
}

// A closed path of 12 evenly spaced points round (100, 100) at height 60.
PathPoints rider_ring(float radius = 20.0f) {
    // Neighbouring points are 30 degrees apart, so each leg is 2 x radius x sin(15 degrees) long,
    // about 10.35 at radius 20, and the path turns by the same angle at each point.
    std::vector<std::array<float, 3>> at;
    for (int k = 0; k < 12; ++k) {
        const double a = k * 3.14159265358979 / 6.0;
        at.push_back({float(100 + radius * std::cos(a)), float(100 + radius * std::sin(a)), 60.0f});
    }
    return rider_points(at);
}

// A small level with one rider path, the ring, at index 0 and one empty group. The camera starts
// at height 70, above the 55 the rider needs to run. Frames count from 1, as the request test
// expects an empty queue at frame 0.
struct RiderRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 8);
    uint64_t frame = 1;
    RiderRig() {
        level.game.current_level = 5;
        level.game.path_table = {rider_ring()};
        level.view_position = {f(100.0f), f(100.0f), f(70.0f), f(1.0f)};
        // The start test expects a scale of 0.4, half of this 0.8, and the grid test expects this
        // 3 back where the rider is far enough from the edge.
        level.classes->templates[kTrailRiderClass] = MobySpawnTemplate{.scale = f(0.8f), .kept_in_grid = 3};
        level.game.groups.groups.assign(1, std::vector<uint16_t>{});
    }
    // A rider in state 0 on path `path` at the fraction, in group g (255 none),
    // with a short block the start grows.
    void rider(uint64_t slot, int32_t path, float start, uint8_t g = 0) {
        // Resets the fields the rider reads at its start. Any group other than 255 is entered in
        // member list 0, so 0 is the one group number that fits this rig.
        MobyRecord& r = m(slot);
        r.class_id = kTrailRiderClass;
        r.state = 0;
        r.always_active = 1;
        r.group = g;
        r.matrix = {};
        // An identity matrix puts forward on +x and left on +y. The tests of the trail point and
        // of the thrown pieces rely on it: they expect offsets along the world axes whatever way
        // the rider has turned.
        r.matrix[0] = r.matrix[5] = r.matrix[10] = r.matrix[15] = f(1.0f);
        // Room for the path index and the start fraction and no more. The start has to enlarge the
        // block before the rest of its fields can be used.
        r.pvars.assign(8, 0);
        pvar_write_u32(level.table, slot, ridp::kPath, static_cast<uint32_t>(path));
        pvar_write_f32(level.table, slot, ridp::kStart, f(start));
        if (g != 255) level.game.groups.groups[0]->push_back(static_cast<uint16_t>(slot));
    }
    MobyRecord& m(uint64_t slot = kRiderA) { return level.table.records[slot]; }
    float f32(uint64_t at, uint64_t slot = kRiderA) { return pvar_read_word(level.table, slot, at).to_host(); }
    int32_t i32(uint64_t at, uint64_t slot = kRiderA) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    // Runs the given slots in the order listed, within one frame and one context. That order
    // decides which rider of a group comes first and queues the draw requests.
    void tick_at(uint64_t at, std::initializer_list<uint64_t> slots = {kRiderA}) {
        ServicesContext ctx = level.context(at);
        for (uint64_t s : slots) rorive_trail_rider_update(ctx, s);
        // The context works on its own seed, so it is carried back here. Without this each tick
        // would draw the same random numbers again.
        level.seed = ctx.seed;
    }
    // Takes the next frame number from the rig's counter. tick_at leaves that counter alone, so a
    // test that mixes the two has to watch for a frame number used twice.
    void tick(std::initializer_list<uint64_t> slots = {kRiderA}) { tick_at(frame++, slots); }
    // A hit on the rider in entry 5 of the damage ring.
    DamageRecord& hit(float strength, uint64_t kind = 0, int32_t bits = 0x10000, uint64_t slot = kRiderA) {
        // Overwrites the entry whole, so nothing of an earlier hit remains, and points the rider's
        // damage_slot at it. A damage_slot of 255 stands for no hit.
        DamageRecord& r = level.game.damage_table.records[5];
        r = DamageRecord{};
        r.target = slot;
        r.source_kind = kind;
        r.hit_kind = bits;
        r.strength = f(strength);
        m(slot).damage_slot = 5;
        return r;
    }
    size_t calls(uint8_t kind, uint16_t row) const {
        size_t n = 0;
        for (const DeferredCall& c : level.game.deferred.calls)
            if (c.kind == kind && c.value == row) ++n;
        return n;
    }
};

// ---- The path's turn weights ------------------------------------------------------------

// The plain model: the turn at each point of the closed path (outgoing heading
// minus incoming, folded), scaled so that the sharpest interior turn is pi/3.
std::vector<double> rider_turn_model(const std::vector<std::array<float, 3>>& at) {
    // Works in double and straight from the definition, so that it shares no arithmetic with the
    // routine under test. It needs at least one interior point with a turn, or the scale at the
    // end divides by zero.
    const double pi = 3.14159265358979;
    const size_t n = at.size();
    const auto heading = [&](size_t a, size_t b) {
        const double dx = double(at[b][0]) - at[a][0], dy = double(at[b][1]) - at[a][1];
        // A leg of no length has no direction, and heading 0 is taken for it. The path with a
        // repeated point depends on this choice.
        return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    std::vector<double> turn(n);
    double most = 0;
    for (size_t i = 0; i < n; ++i) {
        // Adding n before taking 1 keeps the unsigned index from going below zero at i = 0. On the
        // 10 by 10 square, point 3 has heading -pi/2 out and pi in, so -3pi/2, which the folding
        // below turns into pi/2.
        double t = heading(i, (i + 1) % n) - heading((i + n - 1) % n, i);
        while (t >= pi) t -= 2 * pi;
        while (t < -pi) t += 2 * pi;
        turn[i] = t;
        // The first and last points do not count towards the sharpest turn, though they are scaled
        // with the rest, so their weights can exceed pi/3. With the repeated point the interior
        // turns are 0 and pi/2, the ends 3pi/4, and the weights come out as pi/2, 0, pi/3, pi/2.
        if (i > 0 && i + 1 < n) most = std::max(most, std::fabs(t));
    }
    for (double& t : turn) t *= (pi / 3) / most;
    return turn;
}

TEST(TrailRider, PathPrepareMatchesThePlainModel) {
    const std::vector<std::vector<std::array<float, 3>>> paths = {
        {{0, 0, 60}, {10, 0, 60}, {10, 10, 60}, {0, 10, 60}},
        {{0, 0, 60}, {10, 0, 61}, {14, 6, 62}, {9, 13, 60}, {-3, 9, 59}, {-5, 2, 60}},
        {{0, 0, 60}, {10, 0, 60}, {20, 2, 60}, {22, 12, 60}, {15, 11, 60}, {5, 14, 60}, {-2, 6, 60}},
        {{0, 0, 60}, {10, 0, 60}, {10, 0, 60}, {10, 10, 60}},  // a point repeated: heading 0
    };
    for (size_t k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(k);
        PathPoints p = rider_points(paths[k]);
        rider_path_prepare(p);
        const std::vector<double> want = rider_turn_model(paths[k]);
        // The small tolerance covers the step from the model's doubles to the floats stored in w.
        for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i].w.to_host(), want[i], 2e-6) << i;
    }
    PathPoints ring = rider_ring();
    rider_path_prepare(ring);
    // Each turn of the ring is pi/6, which is also the sharpest, so the scale is 2 and each weight
    // becomes pi/3, or 1.0471976.
    for (const Ps2Vec& q : ring) EXPECT_NEAR(q.w.to_host(), 1.0471976f, 1e-5f) << "even turns: each pi/3";
}

TEST(TrailRider, PathPrepareLeavesShortAndPreparedPaths) {
    struct Case {
        const char* what;
        PathPoints p;
    };
    // Two points make no turn to weigh, and the mark is compared exactly: the float next to -1
    // already counts as prepared. Preparing a path twice would otherwise treat weights as a fresh
    // mark.
    const Case cases[] = {
        {"two points", rider_points({{0, 0, 60}, {10, 0, 60}})},
        {"prepared: w of point 0 not -1", rider_points({{0, 0, 60}, {10, 0, 60}, {10, 10, 60}}, 0.5f)},
        {"w of point 0 -1.0000001", rider_points({{0, 0, 60}, {10, 0, 60}, {10, 10, 60}}, -1.0000001f)},
    };
    for (const Case& c : cases) {
        // The routine edits the path in place, so it works on a copy and the case keeps the
        // original for the comparison.
        PathPoints p = c.p;
        rider_path_prepare(p);
        EXPECT_EQ(p, c.p) << c.what;
    }
    // Interior points all in line: the scale is 1/0 and the weights are what
    // the float arithmetic gives (0 x inf inside, +-inf at the ends).
    PathPoints line = rider_points({{0, 0, 60}, {10, 0, 60}, {20, 0, 60}, {30, 0, 60}});
    rider_path_prepare(line);
    EXPECT_TRUE(std::isnan(line[1].w.to_host()));
    // The closing leg from point 3 back to point 0 runs the opposite way, so the turn at the ends
    // is half a circle and not zero. Times the infinite scale it is infinite, and the check leaves
    // the sign open.
    EXPECT_TRUE(std::isinf(line[0].w.to_host()));
}

// ---- Start and ride -------------------------------------------------------------------------

TEST(TrailRider, StartGrowsTheBlockScalesAndPlacesTheParameter) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.25f);
    // Kept from before the start, so that the number of random draws can be counted from it
    // afterwards.
    const uint32_t seed = r.level.seed;
    r.tick();
    EXPECT_EQ(r.m().pvars.size(), ridp::kBlock);
    EXPECT_EQ(r.m().state, 1);
    // Half the template's 0.8.
    EXPECT_EQ(r.m().scale.to_host(), 0.4f);
    EXPECT_EQ(r.m().activation_distance, 255);
    EXPECT_EQ(r.m().spawn_mark, 255);
    // -1 means that no voice is held, which makes the first riding tick ask for the looping sound.
    EXPECT_EQ(r.i32(ridp::kVoice), -1);
    EXPECT_EQ(r.f32(ridp::kParam), 3.0f) << "12 points x 0.25";
    // The chord between two ring points, 2 x 20 x sin(15 degrees), about 10.35. The ride needs
    // this length to turn a distance into a step of the path parameter.
    EXPECT_NEAR(r.f32(ridp::kFirstLeg), 2 * 20 * std::sin(3.14159265 / 12), 1e-4);
    EXPECT_EQ(r.level.seed, rand_steps(seed, 2)) << "two angles drawn";
    // The weights are written into the level's own table and not into a copy, so a second rider on
    // the same path finds it prepared.
    EXPECT_NEAR(r.level.game.path_table[0][3].w.to_host(), 1.0471976f, 1e-5f) << "the path prepared in the table";
    // The first segment measured in three dimensions: 3 across, 4 up.
    RiderRig climb;
    // The leg of 3 and 4 gives 5, where a flat measure would give 3. The parameter is 4 points x
    // 0.5 = 2.
    climb.level.game.path_table = {rider_points({{0, 0, 60}, {3, 0, 64}, {3, 5, 64}, {0, 5, 60}})};
    climb.rider(kRiderA, 0, 0.5f);
    climb.tick();
    EXPECT_EQ(climb.f32(ridp::kFirstLeg), 5.0f);
    EXPECT_EQ(climb.f32(ridp::kParam), 2.0f);
}

TEST(TrailRider, RideRunsHalfAUnitATickRoundThePath) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    // The first tick is spent on the start, and the riding begins with the next one.
    r.tick();
    std::vector<std::array<float, 3>> at;
    float most = 0.0f;
    // 400 ticks of 0.5 cover 200 units, while one lap is 12 legs of 10.35, about 124. The run
    // therefore passes the join between the last point and the first, where a bad wrap would show
    // as a jump.
    for (int i = 0; i < 400; ++i) {
        r.tick();
        at.push_back({r.m().position.x.to_host(), r.m().position.y.to_host(), r.m().position.z.to_host()});
        most = std::max(most, r.f32(ridp::kParam));
    }
    for (size_t i = 1; i < at.size(); ++i) {
        const float dx = at[i][0] - at[i - 1][0], dy = at[i][1] - at[i - 1][1];
        // The leeway of 0.02 is for the way the position is worked out between points, since the
        // step is set from the length of the first leg and not measured anew along the way.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.5f, 0.02f) << i;
        EXPECT_EQ(at[i][2], 60.0f);
    }
    // Exactly 12 is still allowed here, as the check is for no more than the point count.
    EXPECT_LE(most, 12.0f) << "the parameter wraps past the point count";
    // The ring has the same weight at each point, so the bank is the same wherever the last tick
    // leaves the rider.
    EXPECT_NEAR(r.m().rotation.x.to_host(), -1.0471976f, 1e-5f) << "banked by minus the turn weight";
    EXPECT_EQ(r.m().rotation.w, r.m().rotation.x);
    EXPECT_EQ(r.m().rotation.y.to_host(), 0.0f) << "level: no pitch";
}

// A path of the table without points: the rider stays where it is (the
// start read point 0 and stopped the program). A first segment of no length:
// the parameter stays (0.5 / 0 made the ride NaN).
TEST(TrailRider, APathWithoutPointsOrAFirstSegmentOfNoLengthLeavesItStill) {
    struct Case {
        const char* what;
        PathPoints path;
        int32_t index;
    };
    // Index 0 is the rig's ring and the case's path is added as index 1. Index 7 therefore lies
    // beyond a table of two paths.
    const Case cases[] = {
        {"a path without points", {}, 1},
        {"an index past the table", {}, 7},
        {"a first segment of no length", rider_points({{10, 10, 60}, {10, 10, 60}, {20, 10, 60}, {20, 20, 60}}), 1},
    };
    for (const Case& c : cases) {
        RiderRig r;
        r.level.game.path_table.push_back(c.path);
        r.rider(kRiderA, c.index, 0.0f);
        // A spot off both the ring and the case's path, so a rider that was moved by mistake can
        // be told from one that stayed.
        r.m().position = {f(5.0f), f(6.0f), f(70.0f), f(1.0f)};
        for (int i = 0; i < 20; ++i) r.tick();
        // The start still goes through to state 1 in these cases. It is the movement that is held
        // back, not the change of state.
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_EQ(r.f32(ridp::kParam), 0.0f) << c.what;
        EXPECT_TRUE(std::isfinite(r.m().position.x.to_host())) << c.what;
        if (c.path.empty()) {
            EXPECT_EQ(r.m().position.x.to_host(), 5.0f) << c.what;
        } else {
            // This path does have points, so the rider is put on point 0 at x = 10, and with the
            // parameter held at 0 it remains there.
            EXPECT_EQ(r.m().position.x.to_host(), 10.0f) << c.what << ": held at point 0";
        }
    }
}

TEST(TrailRider, BelowCameraHeight55NothingHappens) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    // Just under the limit. The same rider starts below at exactly 55.0, so the gate shuts for
    // heights less than 55 and lets 55 itself through.
    r.level.view_position.z = f(54.99f);
    const uint32_t seed = r.level.seed;
    for (int i = 0; i < 8; ++i) r.tick();
    EXPECT_EQ(r.m().state, 0);
    EXPECT_EQ(r.m().pvars.size(), 8u) << "not even grown";
    // An unchanged seed shows that the start's two random angles were not drawn.
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_TRUE(r.level.game.deferred.calls.empty());
    r.level.view_position.z = f(55.0f);
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    // The second tick rides, so the parameter and trail length kept below come from a rider in
    // flight.
    r.tick();
    const float param = r.f32(ridp::kParam);
    const int16_t length = static_cast<int16_t>(pvar_read_u16(r.level.table, kRiderA, ridp::kLength));
    r.level.view_position.z = f(10.0f);
    // Eight ticks in a row contain two frames that are multiples of 4, on which the trail would
    // open entries. The unchanged length shows that the history stops along with the ride.
    for (int i = 0; i < 8; ++i) r.tick();
    EXPECT_EQ(r.f32(ridp::kParam), param) << "frozen in flight";
    EXPECT_EQ(static_cast<int16_t>(pvar_read_u16(r.level.table, kRiderA, ridp::kLength)), length);
}

// ---- Draw requests, hits and sound ----------------------------------------------------------------

TEST(TrailRider, OnlyTheFirstRiderOfAGroupQueuesItsFramesRequests) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    r.rider(kRiderB, 0, 0.5f);
    r.rider(kRiderLone, 0, 0.25f, 255);
    // This tick also takes the three riders through their start, so at frame 5 they are riding.
    r.tick_at(0, {kRiderA, kRiderB, kRiderLone});
    EXPECT_TRUE(r.level.game.deferred.calls.empty()) << "frame 0: none";
    r.tick_at(5, {kRiderA, kRiderB, kRiderLone});
    ASSERT_EQ(r.level.game.deferred.calls.size(), 2u);
    // One request for trails and one for glows, both with rider A as argument because it ran
    // first. Rider B adds none, as the hooks draw the whole group from any member, and neither
    // does the rider without a group.
    EXPECT_EQ(r.level.game.deferred.calls[0], (DeferredCall{deferred_kind::kBatches, 0, kTrailsRow, 0, kRiderA}));
    EXPECT_EQ(r.level.game.deferred.calls[1], (DeferredCall{deferred_kind::kBillboards, 0, kGlowsRow, 0, kRiderA}));
    // These two globals hold the frame of the last request, one for each kind. A later rider that
    // finds the current frame in them leaves the queue alone.
    EXPECT_EQ(r.level.game.console_globals[0x2d792000u], 5u);
    EXPECT_EQ(r.level.game.console_globals[0x2d6f4800u], 5u);
    // Calls pile up until the block is replaced, so an empty one is needed to see what frame 6
    // adds.
    r.level.game.deferred = deferred_block_new();
    r.tick_at(6, {kRiderB, kRiderA});
    EXPECT_EQ(r.calls(deferred_kind::kBatches, kTrailsRow), 1u) << "a new frame: again, by whoever is first";
    EXPECT_EQ(r.level.game.deferred.calls[0].argument, kRiderB);
    // The rider of no group keeps the red and grey pulse and asks for nothing.
    const float a = r.f32(ridp::kTint, kRiderLone);
    EXPECT_EQ(r.m(kRiderLone).colour_override,
              rgba_lerp_ps2(f((std::sin(a) + 1.0f) * 0.5f), 0x80000080u, 0x80202020u));
    // A full queue: the stamps are set, nothing queued.
    r.level.game.deferred = deferred_block_new();
    // 64 filler calls bring the queue to its limit. As the stamp is set even when the request
    // finds no room, the other riders of the group do not try again in that frame.
    for (int i = 0; i < 64; ++i) r.level.game.deferred.calls.push_back(DeferredCall{9, 0, 7, 0, 30});
    r.tick_at(7, {kRiderA});
    EXPECT_EQ(r.level.game.deferred.calls.size(), 64u);
    EXPECT_EQ(r.level.game.console_globals[0x2d792000u], 7u);
}

TEST(TrailRider, GlowColourPulsesBetweenBlueAndGreenWithAlpha30) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    r.tick();
    r.tick();
    // The angle is read back from the block, since it starts from a random draw. The expected
    // colours follow from it.
    const float a = r.f32(ridp::kGlowPulse);
    const uint32_t tint = rgba_lerp_ps2(f(std::sin(a) * 0.5f + 0.5f), 0x001e1eb4u, 0x001eb41eu);
    EXPECT_EQ(r.m().colour_override, tint);
    // The joint glows use the body's tint with the top byte replaced by 0x30, while
    // colour_override keeps the tint as blended.
    EXPECT_EQ(static_cast<uint32_t>(r.i32(ridp::kGlowColour)), (tint & 0xffffffu) | 0x30000000u);
    // The always_active field serves here as the shadow flag, and with it off the angle must stand
    // still.
    r.m().always_active = 0;
    r.tick();
    EXPECT_EQ(r.f32(ridp::kGlowPulse), a) << "no shadow flag: no glow step";
}

TEST(TrailRider, HitsByKindStrengthAndBit) {
    struct Case {
        const char* what;
        float strength;
        uint64_t kind;
        int32_t bits;
        bool destroyed;
        bool slot_cleared;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Destruction needs three things: a kind other than 2, a strength that is not zero or
    // negative, and bit 0x10000. A plain strength > 0 would be false for NaN, yet that hit has to
    // destroy the rider, so the order of the comparison matters.
    const Case cases[] = {
        {"a damaging hit", 1.0f, 0, 0x10000, true, false},
        {"kind 2: none", 1.0f, 2, 0x10000, false, false},
        {"strength 0: none", 0.0f, 0, 0x10000, false, false},
        {"a negative strength: none", -1.0f, 0, 0x10000, false, false},
        {"a NaN strength counts as a number", nan, 0, 0x10000, true, false},
        {"without bit 0x10000: the slot is cleared", 1.0f, 0, 0x20000, false, true},
    };
    for (const Case& c : cases) {
        RiderRig r;
        r.rider(kRiderA, 0, 0.0f);
        r.tick();
        r.hit(c.strength, c.kind, c.bits);
        // The tick that sees the hit moves the rider to state 2 and does no more. Hits ignored for
        // their kind or strength keep their slot at 5, while the one without the bit has it set to
        // 255.
        r.tick();
        EXPECT_EQ(r.m().state, c.destroyed ? 2 : 1) << c.what;
        EXPECT_EQ(r.m().damage_slot, c.slot_cleared ? 255 : 5) << c.what;
    }
}

TEST(TrailRider, DestroyedItPlaysItsSoundThrowsThreePiecesAndGoes) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    r.tick();
    r.hit(1.0f);
    r.tick();
    ASSERT_EQ(r.m().state, 2);
    // The looping sound has already added an event, so the test counts from here. The queue is
    // emptied too, since the tick of the hit may have left requests in it.
    const size_t events = r.level.game.moby_events.size();
    r.level.game.deferred = deferred_block_new();
    r.tick();
    ASSERT_EQ(r.level.game.moby_events.size(), events + 1);
    EXPECT_EQ(r.level.game.moby_events.back().sound, 0);
    EXPECT_EQ(r.level.game.moby_events.back().kind, 0u);
    int pieces = 0;
    for (uint64_t s = 0; s < r.level.table.records.size(); ++s) {
        const MobyRecord& m = r.level.table.records[s];
        // Records already removed can still carry the class number, so the state is checked as
        // well.
        if (m.class_id != kTrailRiderDebrisClass || moby_state::is_removed(m.state)) continue;
        ++pieces;
        // Each piece keeps its speed at the start of its own block. With the identity matrix the
        // first row is (1, 0, 0), so 0.15 forward lands wholly in x.
        const Ps2Vec v = pvar_read_vec4(r.level.table, s, 0);
        EXPECT_EQ(v.x.to_host(), 0.15f) << "thrown forward along the first row";
        EXPECT_EQ(v.y.to_host(), 0.0f);
        EXPECT_EQ(v.z.to_host(), 0.08f) << "and a little up";
    }
    EXPECT_EQ(pieces, 3);
    EXPECT_TRUE(moby_state::is_removed(r.m().state));
    EXPECT_TRUE(r.level.game.deferred.calls.empty()) << "no draw request on its last tick";
}

TEST(TrailRider, LoopingSoundRestartsWhenItsVoiceEnds) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    // Two ticks, one to start and one to ride. The single event below belongs to the second.
    r.tick();
    r.tick();
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    EXPECT_EQ(r.level.game.moby_events[0].sound, 1);
    EXPECT_EQ(r.level.game.moby_events[0].kind, 4u);
    const int32_t voice = r.i32(ridp::kVoice);
    ASSERT_GE(voice, 0);
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 1u) << "playing: kept";
    // Ends the voice from outside, as if the sound had run out. The next tick must notice it and
    // ask once more.
    r.level.rig->sound.voices[static_cast<size_t>(voice)].active = false;
    r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 2u);
    RiderRig bare;
    // With no provider a request returns no voice and the field stays at -1. Of the five ticks the
    // first is the start, which leaves four requests.
    bare.level.with_providers = false;
    bare.rider(kRiderA, 0, 0.0f);
    for (int i = 0; i < 5; ++i) bare.tick();
    EXPECT_EQ(bare.level.game.moby_events.size(), 4u) << "no provider: asked while the voice is -1, every tick";
}

TEST(TrailRider, TrailHistoryOpensAnEntryEvery4TicksUpToItsLimit) {
    for (uint8_t sw : {uint8_t{0}, uint8_t{1}}) {
        RiderRig r;
        r.level.game.trail_length_switch = sw;
        r.rider(kRiderA, 0, 0.0f);
        r.tick_at(1);
        // Frame 100 is itself a multiple of 4, so the last tick opens an entry.
        for (uint64_t t = 2; t <= 100; ++t) r.tick_at(t);
        const int16_t length = static_cast<int16_t>(pvar_read_u16(r.level.table, kRiderA, ridp::kLength));
        // The switch picks the limit, 5 or 16. The length stops there, while the head goes on
        // round the 16 entries in both cases: 25 steps leave it at 25 - 16 = 9.
        EXPECT_EQ(length, sw != 0 ? 16 : 5);
        EXPECT_EQ(pvar_read_u16(r.level.table, kRiderA, ridp::kHead), 25u % 16u) << "25 multiples of 4 in 2..100";
        // The newest entry holds this tick's point A: 1.2 behind, 0.4 left, 0.45 up.
        const uint64_t head = pvar_read_u16(r.level.table, kRiderA, ridp::kHead);
        // Entries are 16 bytes each, so with the head at 9 the newest lies 144 bytes into history
        // A.
        const Ps2Vec a = pvar_read_vec4(r.level.table, kRiderA, ridp::kTrailA + 16 * head);
        EXPECT_EQ(a.x.to_host(), r.m().position.x.to_host() - 1.2f);
        EXPECT_EQ(a.y.to_host(), r.m().position.y.to_host() + 0.4f);
        EXPECT_EQ(a.z.to_host(), r.m().position.z.to_host() + 0.45f);
        EXPECT_EQ(a.w.to_host(), 1.0f);
    }
}

TEST(TrailRider, GridByteLeftOutNearTheLevelsEdge) {
    struct Case {
        float x, y;
        uint8_t grid;
    };
    for (const Case& c : {Case{7.9f, 50, 0}, Case{50, 7.9f, 0}, Case{8, 8, 3}}) {
        RiderRig r;
        // The first two points coincide, which holds the rider at point 0, so its place is exactly
        // the case's x and y. One coordinate under 8 is enough to leave the byte at 0, and 8
        // itself is inside.
        r.level.game.path_table = {rider_points({{c.x, c.y, 60}, {c.x, c.y, 60}, {c.x + 1, c.y, 60}})};
        r.rider(kRiderA, 0, 0.0f);
        r.tick();
        r.tick();
        EXPECT_EQ(r.m().kept_in_grid, c.grid) << c.x << ", " << c.y;
    }
}

// ---- The hooks ------------------------------------------------------------------------------------

// The plain model of the trail colours: entry k fades from 0x40806060 to
// 0x00802020 along the trail by (k + 1) / d and k / d, d = phase / (4 L) + L.
std::array<uint32_t, 4> rider_colour_model(int k, float limit, float phase) {
    // With limit 5 and phase 3, d is 3 / 20 + 5 = 5.15, so entry 4 blends by 5 / 5.15 = 0.971 at
    // its older end and 4 / 5.15 = 0.777 at its newer end. The growing phase lets the fade slide
    // along between two new entries.
    const float d = phase / (limit * 4.0f) + limit;
    const auto clamp01 = [](float x) { return x < 0 ? 0.0f : (x > 1 ? 1.0f : x); };
    const uint32_t near = rgba_lerp_ps2(f(clamp01(float(k + 1) / d)), 0x40806060u, 0x00802020u);
    const uint32_t far = rgba_lerp_ps2(f(clamp01(float(k) / d)), 0x40806060u, 0x00802020u);
    // The first two corners are the older end of the segment and take the (k + 1) blend. The older
    // end of entry k has the same colour as the newer end of entry k + 1, so the ribbon shows no
    // steps.
    return {near, near, far, far};
}

TEST(TrailRider, GlowsHookDrawsEveryShadowedMemberOfTheGroup) {
    RiderRig r;
    r.rider(kRiderA, 0, 0.0f);
    r.rider(kRiderB, 0, 0.5f);
    r.rider(kRiderLone, 0, 0.25f, 255);
    for (int i = 0; i < 3; ++i) r.tick({kRiderA, kRiderB, kRiderLone});
    // Asked through rider B, the hook still lists rider A first: the order is that of the group's
    // member list, not of the caller. Three joints for each of two riders make six glows.
    const FxBillboards g = rorive_trail_rider_glows(r.level.table, r.level.game, kRiderB);
    ASSERT_EQ(g.size(), 6u);
    for (size_t k = 0; k < g.size(); ++k) {
        const uint64_t s = k < 3 ? kRiderA : kRiderB;
        const Ps2Vec p = pvar_read_vec4(r.level.table, s, ridp::kJoints + 16 * (k % 3));
        EXPECT_EQ(g[k], (FxBillboard{0.45f, 0.4f, {p.x.to_host(), p.y.to_host(), p.z.to_host()},
                                     pvar_read_u32(r.level.table, s, ridp::kGlowColour)}))
            << k;
    }
    LevelUnitHooks hooks;
    EXPECT_EQ(unit_fx_hooks_a_with(hooks, r.level.table, r.level.game, kGlowsRow, kRiderA), g);
    EXPECT_TRUE(rorive_trail_rider_glows(r.level.table, r.level.game, kRiderLone).empty()) << "no group";
    EXPECT_TRUE(rorive_trail_rider_glows(r.level.table, r.level.game, 999).empty()) << "outside the table";
    // The first slot past the end, to pin the bound itself as well as the far slot 999.
    EXPECT_TRUE(rorive_trail_rider_glows(r.level.table, r.level.game, r.level.table.size()).empty());
    r.m(kRiderLone).group = 1;  // one past the group table
    EXPECT_TRUE(rorive_trail_rider_glows(r.level.table, r.level.game, kRiderLone).empty());
    EXPECT_TRUE(rorive_trail_rider_trails(r.level.table, r.level.game, kRiderLone).prims.empty());
    r.m(kRiderLone).group = 255;
    r.m(kRiderB).always_active = 0;
    EXPECT_EQ(rorive_trail_rider_glows(r.level.table, r.level.game, kRiderA).size(), 3u) << "no shadow flag";
    // One byte short of the full block. Rider B is already out through its flag, so an empty
    // result shows that A is skipped as well.
    r.m(kRiderA).pvars.resize(ridp::kBlock - 1);
    EXPECT_TRUE(rorive_trail_rider_glows(r.level.table, r.level.game, kRiderA).empty()) << "a short block";
}

TEST(TrailRider, TrailsHookDrawsThreeRibbonsPerRecordedSegment) {
    for (uint8_t sw : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(int(sw));
        RiderRig r;
        r.level.game.trail_length_switch = sw;
        r.rider(kRiderA, 0, 0.0f);
        r.rider(kRiderB, 0, 0.5f);
        for (uint64_t t = 1; t <= 80; ++t) r.tick_at(t, {kRiderA, kRiderB});
        // Rider B stays in the group but is no longer in flight, so the counts below are for rider
        // A alone.
        r.m(kRiderB).state = 2;  // not flying: not drawn
        // The model is given phase 3 for this frame, the remainder of 7 divided by 4, which
        // matches the four ticks between trail entries.
        r.level.game.run_frame = 7;
        const FxPrimBatch b = rorive_trail_rider_trails(r.level.table, r.level.game, kRiderA);
        const int length = sw != 0 ? 16 : 5;
        const float limit = float(length);
        // Three ribbons for each recorded segment: 15 quads with the short trail, 48 with the long
        // one.
        ASSERT_EQ(b.prims.size(), size_t(3 * length));
        EXPECT_EQ(b.texture, 19u);
        EXPECT_EQ(b.flag_a, 1);
        EXPECT_EQ(b.flag_b, 0);
        const uint32_t head = pvar_read_u16(r.level.table, kRiderA, ridp::kHead);
        for (int k = 0; k < length; ++k) {
            for (int h = 0; h < 3; ++h) {
                const FxPrim& q = b.prims[size_t(3 * k + h)];
                // The three histories follow one another, each 16 entries of 16 bytes, which is
                // 0x100.
                const uint64_t base = ridp::kTrailA + 0x100 * uint64_t(h);
                // The subtraction is unsigned and the mask brings it back into 0..15. After 80
                // ticks the head has moved 20 times and stands at 4, so segment 4 runs from entry
                // 15 to entry 0.
                const Ps2Vec older = pvar_read_vec4(r.level.table, kRiderA, base + 16 * ((head - k - 1) & 15u));
                const Ps2Vec newer = pvar_read_vec4(r.level.table, kRiderA, base + 16 * ((head - k) & 15u));
                // The ribbon stands upright, 0.15 above and 0.15 below the recorded point. Corners
                // 0 and 1 are at the older end, 2 and 3 at the newer.
                EXPECT_EQ(q.corners[0][2], older.z.to_host() + 0.15f);
                EXPECT_EQ(q.corners[1][2], older.z.to_host() - 0.15f);
                EXPECT_EQ(q.corners[2][0], newer.x.to_host());
                EXPECT_EQ(q.corners[3][2], newer.z.to_host() - 0.15f);
                EXPECT_EQ(q.uv[1][0], 1.0f);
                EXPECT_EQ(q.uv[2][1], 0.5f);
                EXPECT_EQ(q.colours, rider_colour_model(k, limit, 3.0f)) << k;
            }
        }
        LevelUnitHooks hooks;
        // The dispatcher finds the hook by the row number of the request and must hand back the
        // same batch as the direct call.
        const FxBatch via = unit_fx_hooks_b2_with(hooks, r.level.table, r.level.game, kTrailsRow, kRiderA);
        ASSERT_TRUE(via);
        EXPECT_EQ(*via, b);
    }
    RiderRig none;
    none.rider(kRiderLone, 0, 0.0f, 255);
    none.tick({kRiderLone});
    EXPECT_TRUE(rorive_trail_rider_trails(none.level.table, none.level.game, kRiderLone).prims.empty());
}

TEST(TrailRider, TheRegistryRowRunsTheRider) {
    // Ties the class's row in the unit registry to this routine. Without that link the other tests
    // would pass while the level never ran the rider.
    EXPECT_EQ(test::only_row_routine("U184 79"), &rorive_trail_rider_update);
}

// ---- Headless ---------------------------------------------------------------------------------------

// Two riders of one group on the closed 12-point ring for 600 ticks; the
// trail-length switch set from tick 200 to 400, the camera dipping below 55
// for ticks 300..340, the second rider's voice ended at tick 250 and a hit
// on it at tick 500. Each tick the calls are digested and drawn.
struct RiderRun {
    // Holds the rig together with what the two hooks returned on the latest tick, so the digest
    // can cover the drawing as well as the records.
    RiderRig rig;
    FxBillboards glows;
    FxPrimBatch trails;
    RiderRun() {
        rig.rider(kRiderA, 0, 0.0f);
        rig.rider(kRiderB, 0, 0.5f);
    }
    void tick(uint64_t t) {
        // A new queue each tick keeps it from filling up and makes the digest cover that tick's
        // requests alone.
        rig.level.game.deferred = deferred_block_new();
        rig.level.game.trail_length_switch = t >= 200 && t < 400 ? 1 : 0;
        rig.level.view_position.z = f(t >= 300 && t < 340 ? 40.0f : 70.0f);
        rig.level.game.run_frame = t;
        // The voice is ended before the riders run, so the restart falls within this same tick.
        // The check on v keeps -1 from being used as an index.
        if (t == 250) {
            const int32_t v = rig.i32(ridp::kVoice, kRiderB);
            if (v >= 0) rig.level.rig->sound.voices[static_cast<size_t>(v)].active = false;
        }
        // Also placed before the update, so rider B sees the hit at tick 500 and goes on the next
        // one. It is still updated and digested after that, which pins how a removed rider
        // behaves.
        if (t == 500) rig.hit(2.0f, 0, 0x10000, kRiderB);
        rig.tick_at(t, {kRiderA, kRiderB});
        // Rider A lives through the whole run, so it can serve as the hooks' argument on each
        // tick.
        glows = rorive_trail_rider_glows(rig.level.table, rig.level.game, kRiderA);
        trails = rorive_trail_rider_trails(rig.level.table, rig.level.game, kRiderA);
    }
};

void rider_digest(Digest& d, const std::unique_ptr<RiderRun>& r) {
    for (uint64_t s : {kRiderA, kRiderB}) {
        const MobyRecord& m = r->rig.m(s);
        // The block holds the path parameter, the voice, the pulse angles and the trail history,
        // so a drift in any of them changes the digest. Adding or dropping a field here changes
        // the pinned values below.
        d.add(m.state, m.position, m.rotation, m.scale, m.colour_override, m.kept_in_grid, m.pvars);
    }
    for (const DeferredCall& c : r->rig.level.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    d.add(r->glows, r->trails, r->rig.level.seed, uint64_t{r->rig.level.game.moby_events.size()});
}

// These values depend on the script in RiderRun::tick and the fields in rider_digest as much as on
// the rider itself. A deliberate change to any of the three means recording them again.
const test::GoldenDigests kRiderGoldens[] = {
    {"TrailRiders", 600, 0x9859fddf3a132b6e,
     {0x73a166db3b531bb1, 0x0b0c5a9793e81250, 0xaf09fbe03be2589a, 0x9df83a4307c37fdf, 0xcde0527b0c3a6c4e,
      0x653c8bbe5d916a6b, 0xdd5f0bbaf2b0073c, 0x5c08cf4629cfbc47, 0x39d469dd7ad5e514, 0x2978955a3e0e0fa1,
      0x64e6d482ab44a2e9}},
};

TEST(TrailRiderHeadless, TwoRidersOfOneGroupRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RiderRun>(); };
    const auto tick = [](std::unique_ptr<RiderRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rider_digest, 600);
    // A second run from a fresh rig must give the same digests, which catches state left outside
    // the rig before the pinned values are looked at.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rider_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRiderGoldens, "TrailRiders", digests));
    // The camera dip freezes the riders for 40 of the 600 ticks, which leaves 560 in motion. The
    // limit of 550 allows for those repeats and still fails a run that stands still.
    EXPECT_GT(test::distinct_digests(digests), 550u);
}

}  // namespace
}  // namespace qz::game
