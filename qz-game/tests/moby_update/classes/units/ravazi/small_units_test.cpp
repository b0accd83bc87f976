// The small level-3 units: the trail colours against a plain model (the
// trail rider's two lengths, start not below end, random requests), the
// turntable's turn and wrap with the carry record riders read, and the
// departure effect's puffs and motion effects by the pending scene's
// selector, with a headless run of both units, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// ---- Trail colours ---------------------------------------------------------------------

// The quads as the trail rider reads them, written out plainly: segment i
// fades from weight (i + 1) / D at its near end to i / D at its far end.
std::vector<TrailQuad> trail_model(float a, float b, int32_t start, int32_t end) {
    std::vector<TrailQuad> out;
    // The index is 64 bits wide so that i + 1 cannot overflow when the end is the largest int32_t.
    // A start at or above the end skips the loop and gives an empty list.
    for (int64_t i = start; i < end; ++i) {
        // D is the trail length in segments, with b adding b / (4a) to a. For a = 0 and b not 0
        // the quotient is infinite, so the weights come out as zero instead of trapping.
        const float d = b / (a * 4.0f) + a;
        float near = static_cast<float>(i + 1) / d, far = static_cast<float>(i) / d;
        // Both weights are held to 0..1 before blending. With a = 5 and b = 0, segment 5 would
        // have 6 / 5 at its near end and is held at 1.
        near = near < 0.0f ? 0.0f : near > 1.0f ? 1.0f : near;
        far = far < 0.0f ? 0.0f : far > 1.0f ? 1.0f : far;
        const uint32_t n = rgba_lerp_ps2(f(near), 0x40806060, 0x00802020);
        const uint32_t r = rgba_lerp_ps2(f(far), 0x40806060, 0x00802020);
        // The first two entries are the near end and the last two the far end; the tests index
        // q[i][0] and q[i][2] on this basis.
        out.push_back({n, n, r, r});
    }
    return out;
}

TEST(TrailColourQuads, TheRidersSixteenSegmentsFadeAlongTheTrail) {
    std::vector<TrailQuad> q;
    trail_colour_quads({16.0f, 0.0f, 0, 16}, q);
    ASSERT_EQ(q.size(), 16u);
    EXPECT_EQ(q, trail_model(16.0f, 0.0f, 0, 16));
    EXPECT_EQ(q[0][2], 0x40806060u) << "i = 0: the far end at weight 0, the near colour";
    EXPECT_EQ(q[15][0], 0x00802020u) << "i = 15: the near end at weight 1";
    EXPECT_EQ(q[15][2], rgba_lerp_ps2(f(0.9375f), 0x40806060, 0x00802020)) << "its far end at 15 / 16";
    for (size_t i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i][0], q[i][1]) << i;
        EXPECT_EQ(q[i][2], q[i][3]) << i;
        // Segment i's far weight i / D is the near weight of segment i - 1, so any difference here
        // would show as a seam in the trail.
        if (i > 0) {
            EXPECT_EQ(q[i][2], q[i - 1][0]) << i << ": segments meet";
        }
    }
    // B lengthens the trail: D = 64 / 64 + 16 = 17.
    std::vector<TrailQuad> phased;
    trail_colour_quads({16.0f, 64.0f, 0, 16}, phased);
    EXPECT_EQ(phased, trail_model(16.0f, 64.0f, 0, 16));
    EXPECT_NE(phased[15][0], 0x00802020u) << "16 / 17 short of the far colour";
}

TEST(TrailColourQuads, TheShortTrailIsAtFullWeightFromSegmentFiveOn) {
    std::vector<TrailQuad> q;
    trail_colour_quads({5.0f, 0.0f, 0, 16}, q);
    ASSERT_EQ(q.size(), 16u);
    for (size_t i = 5; i < 16; ++i)
        EXPECT_EQ(q[i], (TrailQuad{0x00802020, 0x00802020, 0x00802020, 0x00802020})) << i;
    // Segment 4 is the last one that still fades: its near end is at 5 / 5 = 1 and its far end at
    // 4 / 5.
    EXPECT_NE(q[4][2], 0x00802020u);
    EXPECT_EQ(q[4][0], 0x00802020u);
}

// The list is appended to; a start not below the end appends nothing (the
// console wrote end - start quads behind the caller's pointer, which with
// start above end would run far past its room).
TEST(TrailColourQuads, AppendsOnlyForAStartBelowTheEnd) {
    struct Case {
        int32_t start, end;
        size_t added;
    };
    // The cases cover equal bounds, a start above the end by a lot and by one, a range that
    // crosses zero (-3 to 1, five quads) and a single quad.
    for (const Case c : {Case{0, 0, 0}, Case{16, 0, 0}, Case{5, 4, 0}, Case{-3, 2, 5}, Case{3, 4, 1}}) {
        // The list starts with a marker quad, so clearing or overwriting the caller's entries
        // shows up as well as a wrong count.
        std::vector<TrailQuad> q = {{1, 2, 3, 4}};
        trail_colour_quads({16.0f, 1.0f, c.start, c.end}, q);
        ASSERT_EQ(q.size(), 1 + c.added) << c.start << ".." << c.end;
        EXPECT_EQ(q[0], (TrailQuad{1, 2, 3, 4})) << "kept";
        std::vector<TrailQuad> want = {{1, 2, 3, 4}};
        for (const TrailQuad& m : trail_model(16.0f, 1.0f, c.start, c.end)) want.push_back(m);
        EXPECT_EQ(q, want) << c.start << ".." << c.end;
    }
    std::vector<TrailQuad> negative;
    // The far weights are -3/16, -2/16 and -1/16, each held at 0, which gives the near colour
    // unchanged.
    trail_colour_quads({16.0f, 0.0f, -3, 0}, negative);
    for (const TrailQuad& m : negative) EXPECT_EQ(m[2], 0x40806060u) << "a negative weight is held at 0";
}

TEST(TrailColourQuads, RandomRequestsMatchTheModel) {
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other numbers under another one.
    std::mt19937 gen(20270103);
    std::uniform_real_distribution<float> length(-40.0f, 40.0f);
    std::uniform_int_distribution<int32_t> at(-50, 50);
    for (int n = 0; n < 2000; ++n) {
        // Every seventh request has a = 0 to reach the division by zero in D, which a random draw
        // would hardly hit. Negative lengths are drawn too and turn the sign of the weights.
        const float a = n % 7 == 0 ? 0.0f : length(gen), b = length(gen);
        // The bounds are drawn independently, so many requests have their start above the end and
        // must add nothing.
        const int32_t start = at(gen), end = at(gen);
        std::vector<TrailQuad> q;
        trail_colour_quads({a, b, start, end}, q);
        const std::vector<TrailQuad> want = trail_model(a, b, start, end);
        ASSERT_EQ(q, want) << a << " " << b << " " << start << ".." << end;
    }
}

// ---- Turntable -------------------------------------------------------------------------

constexpr uint64_t kUnit = 1;

// One unit of the given class in slot 1, in state 0 with an empty block, plus a fake that records
// particle requests. The level keeps a pointer to the creature member, so a rig must stay where it
// was built; copying or moving it would leave the pointer on the old object.
struct SmallRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 8);
    test::RecordingCreatureNeighbours creature;
    uint64_t frame = 1;
    explicit SmallRig(uint16_t cls) {
        level.rig->routines.creature = &creature;
        MobyRecord& m = level.table.records[kUnit];
        m.class_id = cls;
        m.state = 0;
        m.pvars.clear();
    }
    MobyRecord& m() { return level.table.records[kUnit]; }
    void turn() {
        ServicesContext ctx = level.context(frame++);
        ravazi_turntable_update(ctx, kUnit);
    }
    void depart() {
        ServicesContext ctx = level.context(frame++);
        ravazi_departure_fx_update(ctx, kUnit);
    }
    // Reads the carry record the way a rider would, through the block of a moby flagged as a
    // target. Call it after turn(): the block starts empty and bytes 8 to 11 must exist.
    MobyTriggerRecord ride() {
        // The flag and the offset are set on a copy, so looking at the record does not alter the
        // unit under test.
        MobyRecord probe = m();
        probe.flags |= moby_flag::kTarget;
        const uint32_t at = static_cast<uint32_t>(ravazi_turntable_pvar::kRide);
        // The record's offset goes into bytes 8 to 11, lowest byte first, where
        // moby_trigger_record looks for it.
        for (uint32_t i = 0; i < 4; ++i) probe.pvars[8 + i] = static_cast<uint8_t>(at >> (8 * i));
        return moby_trigger_record(probe).value();
    }
};

TEST(RavaziTurntable, TurnsEveryTickAndWrapsPastPi) {
    struct Case {
        const char* what;
        float from, to;
    };
    const float pi = 3.14159265f;
    // The expected angles repeat the additions in the unit's order, taking pi off twice instead of
    // two pi once, because the comparison is exact and another order could round differently. For
    // 3.14 the sum 3.1479994 becomes about -3.1351859.
    const Case cases[] = {
        {"a tick's turn", 0.0f, 0.0079994258f},
        {"3.14 past pi: two pi less", 3.14f, (3.14f + 0.0079994258f - pi) - pi},
        {"just below -pi: two pi more", -3.1496f, (-3.1496f + 0.0079994258f + pi) + pi},
        {"exactly to pi: wraps", pi - 0.0079994258f, ((pi - 0.0079994258f) + 0.0079994258f - pi) - pi},
    };
    for (const Case& c : cases) {
        SmallRig r(825);
        r.m().rotation = {f(0.0f), f(0.0f), f(c.from), f(0.0f)};
        r.turn();
        EXPECT_EQ(r.m().rotation.z.to_host(), c.to) << c.what;
        // The angle is kept in the half-open range from -pi up to but not including pi, which is
        // why a sum of exactly pi wraps to -pi.
        EXPECT_GE(r.m().rotation.z.to_host(), -pi) << c.what;
        EXPECT_LT(r.m().rotation.z.to_host(), pi) << c.what;
        EXPECT_EQ(r.m().pvars.size(), 96u) << c.what;
        EXPECT_EQ(r.m().activation_distance, 255) << c.what;
        EXPECT_EQ(r.m().spawn_mark, 255) << c.what;
        const MobyTriggerRecord ride = r.ride();
        // Riders must be turned by the 0.008 step. Taking the difference of the wrapped angles
        // would give about -6.275 and swing them nearly a full circle back.
        EXPECT_NEAR(ride.rotation_delta[2].to_host(), 0.0079994258f, 1e-4f) << c.what << ": the turn, not the wrap";
        EXPECT_NEAR(ride.rotation_delta[0].to_host(), 0.0f, 1e-6f) << c.what;
        for (const Ps2Float& d : ride.displacement) EXPECT_EQ(d.to_host(), 0.0f) << c.what;
    }
    // Landing on -pi exactly stays there: only below it is wrapped.
    const float from = -pi - 0.0079994258f;
    // The edge is tested only if the float subtraction and addition cancel exactly; otherwise the
    // sum would not be -pi and the check would mean nothing.
    if (from + 0.0079994258f == -pi) {
        SmallRig edge(825);
        edge.m().rotation.z = f(from);
        edge.turn();
        EXPECT_EQ(edge.m().rotation.z.to_host(), -pi);
    }
    // A longer block stays as it is.
    SmallRig big(825);
    // The filler of 7 at byte 100 lies past the 96 bytes the unit asks for, so it shows that a
    // longer block is neither cut nor cleared.
    big.m().pvars.assign(120, 7);
    big.turn();
    EXPECT_EQ(big.m().pvars.size(), 120u);
    EXPECT_EQ(big.m().pvars[100], 7);
}

// ---- Departure effect ----------------------------------------------------------------------

std::vector<SceneActor> actors(size_t n) {
    // The actors differ in their first coordinate only: 0, 10, 20, 30. An effect placed at the
    // wrong actor therefore lands at a different place.
    std::vector<SceneActor> out;
    for (size_t k = 0; k < n; ++k)
        out.push_back(test::scene_test_actor(100, std::nullopt, {10.0f * float(k), 5.0f, 2.0f}, 2, 1));
    return out;
}

TEST(RavaziDepartureFx, SetsUpFirstThenActsOnlyWhileALevelChangeIsPending) {
    SmallRig r(1548);
    // Scene 10 with one actor is a combination that does give an effect in state 1, so in each
    // step below it is the closed condition that holds the unit back.
    r.level.play_scene(10, 0, actors(1));
    // The random seed serves as the witness: an effect that draws a random number would move it.
    const uint32_t seed = r.level.seed;
    r.depart();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.m().activation_distance, 255);
    EXPECT_EQ(r.level.seed, seed) << "the set-up tick does nothing else";
    r.level.game.flow_mode = 0;
    r.depart();
    EXPECT_EQ(r.level.seed, seed) << "no level change pending";
    r.level.game.flow_mode = 2;
    r.level.game.pending_scene.reset();
    r.depart();
    EXPECT_EQ(r.level.seed, seed) << "no scene";
    r.m().state = 2;
    r.level.play_scene(10, 0, actors(1));
    r.depart();
    EXPECT_EQ(r.level.seed, seed) << "another state";
}

TEST(RavaziDepartureFx, SceneThreePuffsAtTheFourthActorsTwoJointsInItsWindow) {
    struct Case {
        const char* what;
        int32_t frame;
        size_t actors;
        size_t puffs;
    };
    // Both ends of the frame window count, 900 and 10000, and the frames just outside them give
    // nothing. With three actors there is no index 3 to take joints from.
    const Case cases[] = {
        {"at 900, four actors", 900, 4, 2}, {"at 10000", 10000, 4, 2}, {"before 900", 899, 4, 0},
        {"after 10000", 10001, 4, 0},       {"three actors", 900, 3, 0},
    };
    for (const Case& c : cases) {
        SmallRig r(1548);
        // Starting in state 1 skips the set-up tick, so the single update below is the one that
        // acts.
        r.m().state = 1;
        r.level.play_scene(3, c.frame, actors(c.actors));
        r.level.with_providers = true;
        r.creature.particles_succeed = true;
        const uint32_t seed = r.level.seed;
        r.depart();
        ASSERT_EQ(r.creature.type22.size(), c.puffs) << c.what;
        if (c.puffs == 0) {
            // Without puffs no random number may be drawn either, or everything that shares the
            // seed afterwards would shift.
            EXPECT_EQ(r.level.seed, seed) << c.what;
            continue;
        }
        const std::vector<SceneActor> a = actors(4);
        // If the two joints coincided, the position checks below could not tell which joint was
        // used first.
        ASSERT_NE(scene_joint_position(a[3], 0), scene_joint_position(a[3], 1)) << "two places";
        // The seed is replayed alongside the requests in the order size, lifetime, spawn, for
        // joint 0 and then joint 1. Swapping two draws in the unit changes the words and fails
        // here.
        uint32_t s = seed;
        for (size_t k = 0; k < 2; ++k) {
            const Type22Request& q = r.creature.type22[k];
            const std::array<float, 4> at = scene_joint_position(a[3], uint32_t(k));
            EXPECT_EQ(q.words[0], f(at[0]).bits) << c.what << ": joint " << k << " first";
            EXPECT_EQ(q.words[1], f(at[1]).bits) << c.what;
            EXPECT_EQ(q.words[9], k == 0 ? 0x7F7F7F7Fu : 0x407F7F7Fu) << c.what;
            EXPECT_EQ(q.words[10], 0x007F7F7Fu) << c.what;
            for (size_t w = 4; w < 8; ++w) EXPECT_EQ(q.words[w], 0u) << c.what << ": still";
            // The size is drawn between 0.25 and 0.5 and scaled, so word 8 holds a float from
            // 52500 to 105000.
            const float size = ps2_rand_float(s, f(0.25f), f(0.5f)).to_host();
            EXPECT_EQ(q.words[8], f(size * 210000.0f).bits) << c.what;
            s = rand_step(s);
            // The low four bits of the upper half give 0 to 15; a value of 7 means 52 frames.
            EXPECT_EQ(q.words[11], ((s >> 16) & 15u) + 45u) << c.what << ": 45 to 60 frames";
            s = rand_step(s);  // the spawn's own step
        }
        // The final seed shows that nothing was drawn beyond the steps replayed above.
        EXPECT_EQ(r.level.seed, s) << c.what;
    }
}

TEST(RavaziDepartureFx, ScenesFourAndTenGiveAnActorItsMotionEffect) {
    struct Case {
        int64_t scene;
        size_t actors;
        std::optional<size_t> which;
    };
    // Scene 4 needs its third actor and scene 10 its first; with fewer actors, or in scene 7,
    // nothing happens. The last case sets bit 32 above a 10 and must act like scene 10, so only
    // the low 32 bits select.
    const Case cases[] = {{4, 3, 2}, {4, 2, std::nullopt}, {10, 1, 0}, {10, 0, std::nullopt}, {7, 4, std::nullopt},
                          {(int64_t{1} << 32) | 10, 1, 0}};
    for (const Case& c : cases) {
        SmallRig r(1548);
        r.m().state = 1;
        r.level.play_scene(c.scene, 50, actors(c.actors));
        r.depart();
        // A second rig in the same starting state gets the motion effect directly. Where no actor
        // is expected it stays untouched, so equal seeds and counts then mean that the unit did
        // nothing.
        SmallRig direct(1548);
        if (c.which) {
            // Frame 1 is also what the first depart() uses, so both rigs run the effect in the
            // same frame.
            ServicesContext ctx = direct.level.context(1);
            creature_motion_fx(ctx, actors(c.actors)[*c.which]);
        }
        EXPECT_EQ(r.level.seed, direct.level.seed) << c.scene << "/" << c.actors;
        EXPECT_EQ(r.level.game.particle_types.counts, direct.level.game.particle_types.counts)
            << c.scene << "/" << c.actors;
        EXPECT_EQ(r.level.game.pending_scene->actors.size(), c.actors) << "the scene's own list is left alone";
    }
}

TEST(RavaziSmallUnits, TheRegistryRowsRunThem) {
    int found = 0;
    // Names and routines are parallel lists, joined by their index. The count of two below catches
    // a missing row, which the loop alone would pass over.
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "L03 1548") {
            EXPECT_EQ(unit_routines()[k], &ravazi_departure_fx_update);
            ++found;
        }
        if (kUnitRows[k].name == "L03 825") {
            EXPECT_EQ(unit_routines()[k], &ravazi_turntable_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- Headless --------------------------------------------------------------------------

// A turntable and a departure effect, 600 ticks: the level change is
// pending from tick 100 with scene 3 (its frame running up from 880, the
// puffs from 900), scene 10 from tick 300 and scene 4 from tick 450.
struct SmallRun {
    static constexpr uint64_t kDeparture = 2;
    SmallRig rig{825};
    SmallRun() {
        MobyRecord& d = rig.level.table.records[kDeparture];
        d.class_id = 1548;
        d.state = 0;
        // Starting at 2.9 leaves about 0.2416 to pi, or 31 turns of 0.008, so the run includes a
        // wrap; a second one would need some 785 more ticks.
        rig.m().rotation.z = f(2.9f);
        rig.level.with_providers = false;
    }
    void tick(uint64_t t) {
        if (t == 100) rig.level.play_scene(3, 880, actors(4));
        if (t == 300) rig.level.play_scene(10, 0, actors(1));
        if (t == 450) rig.level.play_scene(4, 0, actors(3));
        // The scene's frame is advanced before the units run, so they first see 881 at tick 100
        // and reach 900, the first puff, at tick 119.
        if (rig.level.game.pending_scene) rig.level.game.pending_scene->frame += 1;
        ServicesContext ctx = rig.level.context(rig.frame++);
        ravazi_turntable_update(ctx, kUnit);
        ravazi_departure_fx_update(ctx, kDeparture);
    }
};

void small_digest(Digest& d, const std::unique_ptr<SmallRun>& r) {
    for (uint64_t slot : {kUnit, SmallRun::kDeparture}) {
        const MobyRecord& m = r->rig.level.table.records[slot];
        d.add(m.state, m.rotation, m.pvars, m.activation_distance);
    }
    // The seed brings every random draw into the digest, even where no field of the two records
    // changes.
    d.add(r->rig.level.seed);
    for (const auto& [type, count] : r->rig.level.game.particle_types.counts) d.add(uint64_t{type}, count);
}

const test::GoldenDigests kSmallGoldens[] = {
    {"RavaziSmallUnits", 600, 0x32f663a798d1d34a,
     {0x210326eb6618f082, 0x7973b72ae87de061, 0x58797dda1d388442, 0xb247447b938e630b, 0x7275d528925d3aba,
      0x534e3d0f9d54614b, 0x295c5f9230b082d7, 0x32e6b58745e45c7c, 0xaa9e819899d89f4e, 0x1bccdb5518640839,
      0x00562c9303fcb0dc}},
};

TEST(RavaziSmallUnitsHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SmallRun>(); };
    const auto tick = [](std::unique_ptr<SmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, small_digest, 600);
    // The second run builds everything afresh, so state carried over from the first one would show
    // as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallGoldens, "RavaziSmallUnits", digests));
    // The turntable has a new angle at each tick, so nearly all 600 digests should differ; a
    // stopped turntable would fall short.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
