// The light fixture of levels 5 and 14: its first tick's colours, the beam's
// strength by the camera's distance and its kind-9 call with the beam frame
// (against a plain model, bit for bit), the hits that break it and those that
// only free the slot, the break's spawns and its 24 pieces (against a plain
// model of their draws, with and without a particle system), and a headless
// run, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/light_fixture_level.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace lfp = light_fixture_pvar;
using FixtureRig = test::LightFixtureLevel;
// The slot under test. The deferred call and the transform map are both keyed by it, slot 2 lends
// itself as the source of a hit, and the break's spawns are looked for from slot 4 on.
constexpr uint64_t kFixture = test::kFixtureSlot;

// The beam call has to carry this row on level 14 too, so the first test checks the number against
// the level 5 lookup, and a reordered unit table fails there first.
constexpr uint16_t kBeamRow = 88;  // "U207 1511"

// ---- The plain model of the beam frame ----------------------------------------------------

using M3 = std::array<float, 3>;
// A zero vector comes back unchanged instead of dividing by zero, which is what the straight-above
// and at-the-bulb cases rely on. The lanes are multiplied by the reciprocal rather than divided by
// the length, since the two can round differently and the frames are compared bit for bit.
M3 model_unit(const M3& v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0.0f) return v;
    const float k = 1.0f / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}
// Parallel inputs give zero lanes, which model_unit then passes through. That is how a vertical
// beam ends up with no side axes.
M3 model_cross(const M3& a, const M3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The rows are the unit direction from bulb to camera, the side d x z, then d x side, then the
// origin. For a bulb at (100, 100, 14) and a view at (110, 100, 14) they are (1, 0, 0), (0, -1,
// 0), (0, 0, -1) and (99.9, 100, 14).
std::array<uint32_t, 16> model_frame(const M3& bulb, const M3& view) {
    const M3 d = model_unit({view[0] - bulb[0], view[1] - bulb[1], view[2] - bulb[2]});
    const M3 u = model_unit(model_cross(d, {0.0f, 0.0f, 1.0f}));
    const M3 n = model_unit(model_cross(d, u));
    // The origin lies 0.1 behind the bulb, on the side away from the camera. With no direction it
    // is the bulb itself.
    const M3 o{bulb[0] - d[0] * 0.1f, bulb[1] - d[1] * 0.1f, bulb[2] - d[2] * 0.1f};
    std::array<uint32_t, 16> w{};
    const M3* rows[] = {&d, &u, &n, &o};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 3; ++c) w[4 * r + c] = std::bit_cast<uint32_t>((*rows[r])[c]);
    // Word 15 is 1.0f as bits; the fourth words of the three axis rows stay zero from the
    // initialiser.
    w[15] = 0x3f800000u;
    return w;
}
// Comparing raw words tells 0.0 from -0.0 and catches a last-bit rounding difference, both of
// which a float comparison could let through.
std::array<uint32_t, 16> bits(const MobyTransform& t) {
    std::array<uint32_t, 16> w{};
    for (size_t i = 0; i < 16; ++i) w[i] = t[i].bits;
    return w;
}

// ---- Rows and set-up -------------------------------------------------------------------------

TEST(LightFixture, BothRowsRunTheFixtureAndTheBeamRowIsLevelFives) {
    // The count keeps the loop from passing without checking anything, should either name be gone
    // from the table.
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U207 1511" && kUnitRows[k].name != "U472 1511") continue;
        EXPECT_EQ(unit_routines()[k], &light_fixture_update) << kUnitRows[k].name;
        ++found;
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(unit_record_at(kLightFixtureBeamLevel, kLightFixtureBeamAddress), std::optional<uint16_t>{kBeamRow});
}

TEST(LightFixture, TheFirstTickBuildsBothColoursAndAShortBlockDoesNothing) {
    FixtureRig r;
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.m().colour_override, 0x7f332211u) << "the beam colour with alpha 0x7f";
    EXPECT_EQ(pvar_read_u32(r.level.table, kFixture, lfp::kSecondColour), 0x00665544u) << "fourth byte 0";
    // A changed source byte would show in the colour if the second tick built it again; state 1 is
    // what marks the build as done.
    r.m().pvars[lfp::kColour] = 0x99;
    r.tick();
    EXPECT_EQ(r.m().colour_override, 0x7f332211u) << "only at the first tick";

    FixtureRig shortblock;
    // One byte short of the block. The hit carries the break bit and lies at the bulb, so it would
    // surely break a fixture whose block was long enough.
    shortblock.m().pvars.resize(lfp::kBlock - 1);
    shortblock.hit(0x800000, {100, 100, 14});
    shortblock.tick();
    EXPECT_EQ(shortblock.m().state, 0);
    EXPECT_EQ(shortblock.m().damage_slot, 3) << "not even the hit is read";
    EXPECT_TRUE(shortblock.level.game.deferred.calls.empty());
}

// ---- The beam ----------------------------------------------------------------------------------

TEST(LightFixture, TheBeamStrengthFollowsTheCamerasFlatDistance) {
    // A strength of -7 means the tick wrote nothing, because the loop stores that value
    // beforehand.
    struct Case {
        const char* what;
        float dx, dz;
        bool queued;
        int32_t strength;
    };
    // The strengths fit 200 * (48 - d) / 16, held at 200 up to d = 32 and cut to an integer. At 40
    // that is 200 * 8 / 16 = 100, and at 47.9 it is 1.25, stored as 1. The case 500 units up shows
    // that height does not count.
    const Case cases[] = {
        {"at the fixture", 0.0f, 0.0f, true, 200},
        {"at 32, far above", 32.0f, 500.0f, true, 200},
        {"at 40: half", 40.0f, 0.0f, true, 100},
        {"at 44: a quarter", 44.0f, 0.0f, true, 50},
        {"just inside 48", 47.9f, 0.0f, true, 1},
        {"at 48: nothing", 48.0f, 0.0f, false, -7},
        {"beyond", 90.0f, 0.0f, false, -7},
    };
    for (const Case& c : cases) {
        FixtureRig r;
        // Put in place before the tick, so that the cases at 48 and beyond can tell an untouched
        // strength from a written zero.
        pvar_write_u32(r.level.table, kFixture, lfp::kStrength, static_cast<uint32_t>(-7));
        r.view({100.0f + c.dx, 100.0f, 10.0f + c.dz});
        // This hit lies at the world origin, far from the bulb, so it can only free the slot. It
        // shows whether the tick got as far as reading hits: 255 if it did, the slot's first value
        // 3 if not.
        r.hit(0x10000, {0, 0, 0});
        r.tick();
        EXPECT_EQ(r.strength(), c.strength) << c.what;
        EXPECT_EQ(r.level.game.deferred.calls.size(), c.queued ? 1u : 0u) << c.what;
        EXPECT_EQ(r.m().damage_slot, c.queued ? 255 : 3) << c.what << ": the hit is read only in reach";
    }
}

TEST(LightFixture, TheBeamCallCarriesTheFrameOfALevelFiveRowOnEitherLevel) {
    struct Case {
        const char* what;
        uint32_t level;
        std::array<float, 3> view;
    };
    // The vertical views make the direction parallel to the up axis, so the side rows are zero and
    // only the direction and origin remain. The view at the bulb zeroes all three axes and leaves
    // the origin on the bulb.
    const Case cases[] = {
        {"level 5, level with the bulb", 5, {110.0f, 100.0f, 14.0f}},
        {"level 14, the same row", 14, {90.5f, 107.25f, 3.0f}},
        {"straight above: no side axes", 5, {100.0f, 100.0f, 40.0f}},
        {"straight below", 14, {100.0f, 100.0f, -3.0f}},
        {"at the bulb: no direction", 5, {100.0f, 100.0f, 14.0f}},
        {"a slant with negative lanes", 5, {80.125f, 120.5f, 13.0f}},
    };
    for (const Case& c : cases) {
        FixtureRig r(c.level);
        r.view(c.view);
        r.tick();
        const DeferredBlock& d = r.level.game.deferred;
        ASSERT_EQ(d.calls.size(), 1u) << c.what;
        // The row stays 88 when the current level is 14; only the level handed to the rig differs
        // between the cases.
        EXPECT_EQ(d.calls[0], (DeferredCall{deferred_kind::kBatches, 0, kBeamRow, 0, kFixture})) << c.what;
        ASSERT_EQ(d.transforms.count(kFixture), 1u) << c.what;
        // The bulb of the upright fixture is its position (100, 100, 10) raised by 4, hence the
        // height 14 used throughout these tests.
        EXPECT_EQ(bits(d.transforms.at(kFixture)), model_frame({100.0f, 100.0f, 14.0f}, c.view)) << c.what;
    }
    // The bulb stands 4.0 along the third matrix row, wherever it points.
    FixtureRig tilted;
    tilted.m().matrix[8] = f(0.6f);
    tilted.m().matrix[9] = f(0.0f);
    tilted.m().matrix[10] = f(0.8f);
    tilted.tick();
    // This comes to (102.4, 100, 13.2). The sums are written out as the fixture forms them because
    // the comparison is on bits. No view is set here, so the expected frame relies on the rig's
    // starting camera at (110, 100, 14).
    const M3 bulb{100.0f + 0.6f * 4.0f, 100.0f, 10.0f + 0.8f * 4.0f};
    EXPECT_EQ(bits(tilted.level.game.deferred.transforms.at(kFixture)), model_frame(bulb, {110.0f, 100.0f, 14.0f}));
}

TEST(LightFixture, AFullEffectListDropsTheBeamForTheTick) {
    FixtureRig r;
    // 64 calls fill the list. The refused beam must not leave a transform behind either, as no
    // call would refer to it.
    for (int i = 0; i < 64; ++i) r.level.game.deferred.calls.push_back(DeferredCall{9, 0, 7, 0, 30});
    r.tick();
    EXPECT_EQ(r.level.game.deferred.calls.size(), 64u);
    EXPECT_TRUE(r.level.game.deferred.transforms.empty());
    EXPECT_EQ(r.strength(), 200) << "the strength is still written";
}

// ---- Hits ---------------------------------------------------------------------------------------

TEST(LightFixture, OnlyAHitAtTheBulbOrWithTheBreakBitBreaksIt) {
    // The fields past the hit's own point describe the other points that can count as the striker:
    // a source moby, the held item or the hero. A case breaks the bulb if one that counts is near
    // enough, or if the break bit is set.
    struct Case {
        const char* what;
        int32_t kind;
        std::array<float, 3> at;
        uint64_t source_kind;  // 1: the source moby below; 2: a source past the table
        uint16_t source_class;
        std::array<float, 3> source_at;
        uint8_t marker;
        uint16_t held_class;  // 0: nothing held
        std::array<float, 3> hero;
        uint64_t target;
        bool breaks;
    };
    // The world origin, well out of reach of the bulb at (100, 100, 14), so a point given as far
    // can never be what breaks it.
    const std::array<float, 3> far{0, 0, 0};
    const Case cases[] = {
        {"0.9 from the bulb", 0x10000, {100.9f, 100, 14}, 0, 0, far, 0, 0, far, kFixture, false},
        {"0.5 from the bulb", 0x10000, {100, 100.5f, 14}, 0, 0, far, 0, 0, far, kFixture, true},
        {"the break bit, far off", 0x800000, far, 0, 0, far, 0, 0, far, kFixture, true},
        {"no hit bit, at the bulb", 0x400000, {100, 100, 14}, 0, 0, far, 0, 0, far, kFixture, false},
        {"another moby's entry", 0x800000, {100, 100, 14}, 0, 0, far, 0, 0, far, 2, false},
        {"a wrench moby at the bulb", 0x10000, far, 1, 71, {100, 100, 13.5f}, 0, 0, far, kFixture, true},
        {"another class at the bulb", 0x10000, far, 1, 72, {100, 100, 13.5f}, 0, 0, far, kFixture, false},
        {"a source past the table", 0x10000, far, 2, 71, {100, 100, 13.5f}, 0, 0, far, kFixture, false},
        {"the hero's wrench at the bulb", 0x10000, far, 0, 0, far, 1, 71, {100, 99.5f, 14}, kFixture, true},
        {"the hero at the bulb", 0x10000, far, 0, 0, far, 1, 0, {100, 99.5f, 14}, kFixture, true},
        {"the hero at the bulb, no hero byte", 0x10000, far, 0, 0, far, 0, 0, {100, 99.5f, 14}, kFixture, false},
        {"another held item: the hero counts", 0x10000, far, 0, 0, far, 1, 72, {100, 99.5f, 14}, kFixture, true},
    };
    for (const Case& c : cases) {
        FixtureRig r;
        DamageRecord& hit = r.hit(c.kind, c.at);
        hit.target = c.target;
        hit.source_kind = c.source_kind;
        hit.marker = c.marker;
        // The value 2 exists only in this table. It becomes an ordinary source of kind 1 whose
        // slot is one past the last record, which the fixture has to reject before reading the
        // table.
        if (c.source_kind == 2) {
            hit.source_kind = 1;
            hit.source = r.level.table.size();
        } else if (c.source_kind == 1) {
            hit.source = 2;
            r.m(2).class_id = c.source_class;
            // The source record is made live here as well as given its class and place, so only
            // the class differs between the cases of 71 and 72.
            r.m(2).state = 1;
            r.m(2).position = {f(c.source_at[0]), f(c.source_at[1]), f(c.source_at[2]), f(0.0f)};
        }
        r.level.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(0.0f)};
        // With class 71 the held point is 0.5 from the bulb and the hero is moved to the origin,
        // so only the wrench can break it. With class 72 it is the other way round, which shows
        // that the hero's own position is taken.
        if (c.held_class != 0) {
            HeldItem held;
            held.held_item_class = c.held_class;
            // A held wrench sits at the bulb with the hero far off; another
            // item far off with the hero at the bulb.
            held.held_item_position = {f(100.0f), f(100.0f), f(14.5f)};
            if (c.held_class != 71) held.held_item_position = {f(0.0f), f(0.0f), f(0.0f)};
            else r.level.hero.position = {f(0.0f), f(0.0f), f(0.0f), f(0.0f)};
            r.level.hero.held_item = held;
        }
        r.tick();
        EXPECT_EQ(r.broken(), c.breaks) << c.what;
        EXPECT_EQ(r.m().damage_slot, 255) << c.what << ": the slot is freed in any case";
        // The stub appears if and only if the fixture breaks, so a hit that merely frees the slot
        // must leave none.
        EXPECT_EQ(r.spawned(kLightFixtureStubClass), c.breaks ? 1u : 0u) << c.what;
    }
}

// A hit or a source exactly 0.8 from the bulb is not within it; a hair
// nearer is.
TEST(LightFixture, ExactlyPointEightFromTheBulbDoesNotBreakIt) {
    // The bulb is brought to height 0 so that the distance is exactly the z given. Near height 14
    // the sum 14.8 would round, and the difference would no longer be exactly 0.8. The value
    // 0.79999995 is the next float below 0.8, so the pair pins a strict comparison.
    struct Case {
        const char* what;
        float z;
        bool by_source;
        bool breaks;
    };
    const Case cases[] = {
        {"hit at 0.8", 0.8f, false, false},
        {"hit just inside", 0.79999995f, false, true},
        {"wrench at 0.8", 0.8f, true, false},
        {"wrench just inside", 0.79999995f, true, true},
    };
    for (const Case& c : cases) {
        FixtureRig r;
        r.m().position.z = f(-4.0f);  // the bulb at height 0
        r.view({110.0f, 100.0f, 0.0f});
        // In the source cases the hit's own point is 50 above the bulb, leaving the source moby as
        // the only thing that can be near enough.
        DamageRecord& hit = r.hit(0x10000, {100, 100, c.by_source ? 50.0f : c.z});
        if (c.by_source) {
            hit.source_kind = 1;
            hit.source = 2;
            r.m(2).class_id = 71;
            r.m(2).state = 1;
            r.m(2).position = {f(100.0f), f(100.0f), f(c.z), f(0.0f)};
        }
        r.tick();
        EXPECT_EQ(r.broken(), c.breaks) << c.what;
    }
}

// The wrench held far from the bulb, the hero at it: the wrench's point is
// taken and the hit does not break the bulb.
TEST(LightFixture, TheHeldWrenchsPointStandsForTheHero) {
    FixtureRig r;
    DamageRecord& hit = r.hit(0x10000, {0, 0, 0});
    // The marker brings the hero into the test at all. Without it the bulb would stay whole
    // whichever point was used, and the check would prove nothing.
    hit.marker = 1;
    r.level.hero.position = {f(100.0f), f(100.0f), f(14.0f), f(0.0f)};
    HeldItem held;
    held.held_item_class = 71;
    held.held_item_position = {f(50.0f), f(50.0f), f(14.0f)};
    r.level.hero.held_item = held;
    r.tick();
    EXPECT_FALSE(r.broken());
}

// ---- The break -------------------------------------------------------------------------------

// The 24 pieces as plain code from seed s: two type-53 sparks and a type-23
// glass piece each; the seed where the pieces end (with_glass: the fake
// particle system, whose type-23 spawn draws nothing; else the mirror of
// the real spawn's five draws).
struct PieceModel {
    // Two entries per piece, the coloured spark first and the grey one after it, so piece i owns
    // sparks 2i and 2i + 1.
    std::vector<Type53Fill> sparks;
    std::vector<test::RecordingParticles::Type23Spawn> glass;
    uint32_t end = 0;
};
// The seed is taken by value and moved on by each draw, so the order of the statements is part of
// the model: swapping two draws changes every value after them.
PieceModel model_pieces(uint32_t s, const M3& bulb, uint32_t second, bool with_glass) {
    PieceModel out;
    const Ps2Float life = ps2_int_to_float(60);
    for (int i = 0; i < 24; ++i) {
        // One scale serves both sparks: the first uses 0.1k and k, the second 0.7 times each of
        // these.
        const float k = ps2_rand_float(s, f(0.3f), f(4.0f)).to_host();
        // Bit 16 of the draw decides which of the two sparks gets 1 and which gets 255; they
        // always get opposite values.
        const bool flip = (rand_next(s) & 0x10000u) != 0;
        const float yaw = ps2_rand_angle(s).to_host();
        const float pitch = ps2_rand_float(s, f(0.34906584f), f(1.53588974f)).to_host();
        const float v = ps2_rand_float(s, f(0.05f), f(0.1f)).to_host();
        // A direction of length v from yaw and pitch. The pitch runs from 20 to 88 degrees, so
        // every piece starts upwards. The products keep this order because another grouping may
        // round differently.
        const std::array<Ps2Float, 3> vel{f(std::cos(yaw) * v * std::cos(pitch)),
                                          f(std::sin(yaw) * v * std::cos(pitch)), f(v * std::sin(pitch))};
        float p[3];
        for (int j = 0; j < 3; ++j) p[j] = bulb[j] + ps2_rand_signed(s, f(0.0f), f(0.15f)).to_host();
        const Ps2Vec at{f(p[0]), f(p[1]), f(p[2]), f(1.0f)};
        // The fixture's second colour has a zero fourth byte, so the OR sets it to 0x7f:
        // 0x00665544 becomes 0x7f665544.
        out.sparks.push_back(
            {0, f(k * 0.1f), f(k), f(0.003f), at, life, 0x7f000000u | second, 0, flip ? 1u : 255u, vel});
        // The grey partner shares the first spark's place, life and velocity, and so takes no
        // draws of its own.
        out.sparks.push_back({0, f(k * 0.07f), f(k * 0.7f), f(0.003f), at, life, 0x7f7f7f7fu, 32, flip ? 255u : 1u,
                              vel});
        const Ps2Float rise = ps2_rand_float(s, f(0.01f), f(0.05f));
        const Ps2Float size = ps2_rand_float(s, f(60000.0f), f(200000.0f));
        // Both draws are made even when the first already settles on no spin; skipping the second
        // would shift the seed for the rest of the pieces. Half the outcomes give 0, a quarter
        // each -1 and 1.
        const uint32_t t1 = rand_next(s), t2 = rand_next(s);
        const int32_t spin = ((t1 >> 16) & 1) == 0 ? 0 : ((t2 & 0x10000u) != 0 ? -1 : 1);
        // The glass starts at the bulb itself, not at the scattered point of the sparks, and moves
        // straight up at the drawn rise.
        out.glass.push_back({Type23Words{f(0.3f), f(1.0f), f(1.02f), size},
                             {f(bulb[0]), f(bulb[1]), f(bulb[2]), f(1.0f)},
                             {f(0.0f), f(0.0f), rise, f(0.0f)},
                             spin,
                             0x407f7f7fu});
        // The fake spawn draws nothing, so these steps apply only when the model stands for a
        // break without a particle system.
        if (!with_glass) s = rand_steps(s, 5);
        s = rand_steps(s, 3);  // the life and the two fade draws
    }
    out.end = s;
    return out;
}

bool same_spawn(const test::RecordingParticles::Type23Spawn& a, const test::RecordingParticles::Type23Spawn& b) {
    return a.words == b.words && a.p == b.p && a.q == b.q && a.a == b.a && a.b == b.b;
}

TEST(LightFixtureBreak, TheBreaksSpawnsInOrderThenTheFixtureGoes) {
    FixtureRig r;
    r.m().position = {f(100.0f), f(96.0f), f(10.0f), f(1.0f)};
    // The flat offset is (4, 3), so 5.0. With the height difference of 10 it would be about 11.2,
    // beyond the limit of 7, so the flag also shows that height is left out.
    r.level.hero.position = {f(104.0f), f(99.0f), f(0.0f), f(0.0f)};  // 5.0 away: bolts flag 2
    // Three different values in the first matrix row, so that a shard offset using the wrong lane
    // gives a wrong coordinate.
    r.m().matrix[0] = f(0.8f);
    r.m().matrix[1] = f(0.6f);
    r.m().matrix[2] = f(0.5f);
    r.m().rotation.z = f(3.0f);
    r.m().activation_distance = 77;
    r.m().spawn_mark = 99;
    r.hit(0x800000, {0, 0, 0});
    r.tick();
    ASSERT_TRUE(r.broken());
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    EXPECT_EQ(r.level.game.moby_events[0].slot, kFixture);
    EXPECT_EQ(r.level.game.moby_events[0].sound, 0);
    std::vector<uint16_t> order;
    // Only live records from slot 4 on are gathered, so the list holds the break's spawns in slot
    // order, and the checks below address them as slots 4 to 7.
    for (uint64_t s = 4; s < r.level.table.size(); ++s)
        if (r.m(s).state < 128) order.push_back(r.m(s).class_id);
    EXPECT_EQ(order, (std::vector<uint16_t>{kLightFixtureStubClass, kLightFixtureShellClass, kLightFixtureShardClass,
                                            kLightFixtureShardClass}));
    const MobyRecord& stub = r.m(4);
    EXPECT_EQ(stub.position, r.m().position);
    EXPECT_EQ(stub.activation_distance, 77);
    EXPECT_EQ(stub.spawn_mark, 99);
    EXPECT_EQ(stub.render_word, 0x1234u);
    EXPECT_EQ(stub.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(stub.always_active, 1);
    EXPECT_EQ(stub.rotation.z.to_host(), 3.0f) << "the stub takes the heading before the turn";
    for (uint64_t s = 5; s <= 7; ++s) {
        EXPECT_EQ(r.m(s).render_word, 0x1234u) << s;
        EXPECT_EQ(r.m(s).colour, (std::array<uint8_t, 4>{1, 2, 3, 4})) << s;
    }
    EXPECT_EQ(r.m(5).position, r.m().position) << "the shell at the fixture";
    // The shards stand 0.075 along the first matrix row to either side: x is 100.06 and 99.94. In
    // z the row's part is not mirrored, so both are at 10 + 0.0375 + 0.08 = 10.1175.
    EXPECT_EQ(r.m(6).position.x.to_host(), 100.0f + 0.8f * 0.075f);
    EXPECT_EQ(r.m(6).position.y.to_host(), 96.0f + 0.6f * 0.075f);
    EXPECT_EQ(r.m(6).position.z.to_host(), 10.0f + (0.5f * 0.075f + 0.08f));
    EXPECT_EQ(r.m(7).position.x.to_host(), 100.0f - 0.8f * 0.075f) << "the second mirrored";
    EXPECT_EQ(r.m(7).position.y.to_host(), 96.0f - 0.6f * 0.075f);
    EXPECT_EQ(r.m(7).position.z.to_host(), r.m(6).position.z.to_host());
    // 3.0 + pi is past pi, so a full turn comes off and leaves about -0.1416. Pi is subtracted
    // twice, as one subtraction of two pi could round differently.
    EXPECT_EQ(r.m().rotation.z.to_host(), (3.0f + 3.14159265f) - 3.14159265f - 3.14159265f) << "turned by pi, wrapped";
    EXPECT_NE(std::find(r.level.rig->log.calls().begin(), r.level.rig->log.calls().end(),
                        "drop_bolts(1, 4, 7, 2, -1)"),
              r.level.rig->log.calls().end());
}

// The hero is 40 above the fixture in both runs, so only the flat distance can bring him within 7.
// Exactly 7.0 is already outside, and the flag is the fourth number of the logged call.
TEST(LightFixtureBreak, BoltsAreFlaggedOnlyWithTheHeroWithinSeven) {
    for (const float dx : {6.9f, 7.0f}) {
        FixtureRig r;
        r.level.hero.position = {f(100.0f + dx), f(100.0f), f(50.0f), f(0.0f)};
        r.hit(0x800000, {0, 0, 0});
        r.tick();
        const std::string want = dx < 7.0f ? "drop_bolts(1, 4, 7, 2, -1)" : "drop_bolts(1, 4, 7, 0, -1)";
        EXPECT_NE(std::find(r.level.rig->log.calls().begin(), r.level.rig->log.calls().end(), want),
                  r.level.rig->log.calls().end())
            << dx;
    }
}

// The pieces are the last draws of the break: from some seed on, the model
// gives every spark and glass request, and the break ends where it ends.
TEST(LightFixtureBreak, TheTwentyFourPiecesMatchAPlainModelOfTheirDraws) {
    FixtureRig r;
    r.tick();  // the colours
    r.hit(0x800000, {0, 0, 0});
    // Taken after the first tick, so the search below covers only the draws of the breaking tick.
    const uint32_t before = r.level.seed;
    r.tick();
    ASSERT_TRUE(r.broken());
    const auto& fills = r.level.rig->particles.fills53;
    const auto& glass = r.level.rig->particles.type23;
    ASSERT_EQ(fills.size(), 48u);
    ASSERT_EQ(glass.size(), 24u);
    bool matched = false;
    uint32_t s = before;
    // Other draws of the break come before the pieces, and their number is not assumed. The start
    // is moved on one step at a time until the model ends on the break's final seed, which lines
    // the two up; only then are the pieces compared.
    for (int n = 0; n < 200 && !matched; ++n, s = rand_step(s)) {
        const PieceModel m = model_pieces(s, {100.0f, 100.0f, 14.0f}, 0x00665544u, true);
        if (m.end != r.level.seed) continue;
        matched = true;
        for (size_t i = 0; i < 48; ++i) {
            Type53Fill got = fills[i];
            // The model does not cover the texture and leaves it 0, so it is cleared in the copy
            // before the whole fill is compared.
            got.texture = 0;
            EXPECT_EQ(got, m.sparks[i]) << "spark " << i;
        }
        for (size_t i = 0; i < 24; ++i) EXPECT_TRUE(same_spawn(glass[i], m.glass[i])) << "glass " << i;
    }
    // Without this check a search that found no seed would pass, having compared nothing.
    EXPECT_TRUE(matched) << "no start seed gives the pieces";
    // Each glass piece's fade, from its three draws after the spawn.
    const ParticleSystem& ps = *r.level.particles;
    size_t seen = 0;
    // This reads the particle pool itself, not the recorded requests, because the fade is written
    // into the particle after its spawn. Other types share the pool, so the pieces are picked by
    // type byte 23 and counted.
    for (uint64_t k = 0; k < static_cast<uint64_t>(ps.first_free); ++k) {
        const Particle& p = ps.particles[k];
        if (p.u8(0) != 23) continue;
        ++seen;
        EXPECT_GE(p.i16(10), 90);
        EXPECT_LE(p.i16(10), 120);
        // The life is at most 120, so it fits the byte that repeats it without loss.
        EXPECT_EQ(p.u8(43), static_cast<uint8_t>(p.i16(10)));
        EXPECT_GE(p.u8(42), 64);
        EXPECT_LE(p.u8(42), 96);
        EXPECT_EQ(p.i32(36), 2);
        EXPECT_TRUE(p.flags() == 68 || p.flags() == 0) << int{p.flags()};
    }
    EXPECT_EQ(seen, 24u);
}

// Without a particle system the glass spawn's own five draws are made in its
// place: the same break then ends 24 x 5 steps further on, and with a full
// pool a refused glass piece ends its piece (no life draws) and is counted.
TEST(LightFixtureBreak, TheDrawsHoldWithoutAParticleSystemAndWithAFullPool) {
    // Each call builds a fresh rig with the same set-up, so a difference in steps can come only
    // from the two arguments.
    auto run = [](bool providers, bool full) {
        FixtureRig r;
        r.level.with_providers = providers;
        r.level.rig->particles.full = full;
        r.hit(0x800000, {0, 0, 0});
        const uint32_t before = r.level.seed;
        r.tick();
        EXPECT_TRUE(r.broken());
        return std::pair{test::steps_between(before, r.level.seed), r.level.game.particle_types.counts[23]};
    };
    const auto [with, counted] = run(true, false);
    const auto [without, counted_without] = run(false, false);
    // Five mirrored draws for each of 24 pieces, 120 steps in all. The piece count is the same
    // either way, as it does not depend on a particle system being there.
    EXPECT_EQ(without - with, 24 * 5);
    EXPECT_EQ(counted, 24u);
    EXPECT_EQ(counted_without, 24u);
    FixtureRig r;
    r.level.rig->particles.full = true;
    r.hit(0x800000, {0, 0, 0});
    const uint32_t before = r.level.seed;
    r.tick();
    // A refused glass piece skips its three later draws, 72 steps over the break. Refused sparks
    // change nothing here, since their values are drawn before the request.
    EXPECT_EQ(test::steps_between(before, r.level.seed), with - 24 * 3) << "no life or fade draws";
    EXPECT_EQ(r.level.game.particle_types.failed, 24u + 48u) << "every glass piece and spark refused";
}

// ---- Headless ------------------------------------------------------------------------------

// A fixture on level 5 and one on level 14 while the camera swings 20 to 60
// units out and back; at tick 250 the first is struck 0.9 from its bulb
// (whole), at tick 400 at its bulb (broken); 600 ticks.
struct FixtureRun {
    // The second fixture is tilted, which puts its bulb at (130, 92.4, 7.2), and has a full
    // strength of 255, so the digests cover a slanted matrix row and another strength. The hero
    // stands about 3.2 from the first one, within the bolts' reach of 7.
    FixtureRig rig{5};
    FixtureRun() {
        rig.add(2, {130.0f, 90.0f, 4.0f});
        rig.m(2).matrix[8] = f(0.0f);
        rig.m(2).matrix[9] = f(0.6f);
        rig.m(2).matrix[10] = f(0.8f);
        rig.m(2).pvars[lfp::kFullStrength] = 255;
        rig.level.hero.position = {f(103.0f), f(101.0f), f(10.0f), f(0.0f)};
    }
    void tick(uint64_t t) {
        const float a = static_cast<float>(t) * 0.021f;
        // The camera circles the first fixture's position, so this is its flat distance. It is
        // about 37.8 at tick 250 and 22.3 at tick 400, both under 48; out of reach the strikes
        // would not be read.
        const float reach = 40.0f + 20.0f * std::sin(static_cast<float>(t) * 0.013f);
        rig.view({100.0f + reach * std::cos(a), 100.0f + reach * std::sin(a), 12.0f + 3.0f * std::cos(a * 3.0f)});
        // The change of level applies to both fixtures at once: level 5 up to tick 299, level 14
        // from tick 300.
        rig.level.game.current_level = t < 300 ? 5 : 14;
        // The list starts empty each tick. Left to grow, two beams a tick would fill its 64 places
        // in 32 ticks, and later beams would be dropped.
        rig.level.game.deferred = deferred_block_new();
        if (t == 250) rig.hit(0x10000, {100.9f, 100.0f, 14.0f});
        if (t == 400) rig.hit(0x10000, {100.0f, 100.0f, 14.3f});
        // A broken fixture is no longer ticked, and the class check also passes over its slot
        // should a spawn have taken it.
        for (uint64_t s = 1; s <= 2; ++s)
            if (rig.m(s).class_id == kLightFixtureClass && rig.m(s).state < 128) rig.tick(s);
    }
};

// The seed goes in first, so one extra or missing draw changes the digest even when no record
// shows it yet. Events and particle requests enter only as running totals.
void fixture_digest(Digest& d, const std::unique_ptr<FixtureRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    d.add(l.seed);
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.colour_override, m.pvars);
    for (const DeferredCall& c : l.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [slot, t] : l.game.deferred.transforms) {
        d.add(slot);
        for (const Ps2Float w : t) d.add(w);
    }
    d.add(static_cast<uint64_t>(l.game.moby_events.size()), static_cast<uint64_t>(l.rig->particles.fills53.size()),
          static_cast<uint64_t>(l.rig->particles.type23.size()));
}

// Looked up by name in the test below. They depend on what fixture_digest adds and in which order,
// so a change there alters them even if the fixture behaves as before.
const test::GoldenDigests kFixtureGoldens[] = {
    {"LightFixtures", 600, 0x20beb9fd9df7362a,
     {0x47ec5c73258ae55f, 0xe279eccbeca78550, 0xe279eccbeca78550, 0xe279eccbeca78550, 0x48675862ca207a3f,
      0x1d8843c3791c74ba, 0x6f970b2e05c44d4b, 0xaca496440bd24de9, 0xaca496440bd24de9, 0xdf090f3ff789a5f8,
      0xde0cd44a7aec06bc}},
};

TEST(LightFixtureHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FixtureRun>(); };
    const auto tick = [](std::unique_ptr<FixtureRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fixture_digest, 600);
    // A second run built from scratch must agree with the first, which separates an unrepeatable
    // run from one that merely differs from the pinned digests.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fixture_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFixtureGoldens, "LightFixtures", digests));
    // Guards against a run that repeats and matches but hardly moves, for example with the beam
    // never queued.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The run did what it says: the strike at 0.9 left it whole, the one at
    // the bulb broke it.
    FixtureRun run;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Tick 250 is looked at after its strike, to show that 0.9 was too far; tick 399 is the
        // last one before the strike that breaks the bulb.
        if (t == 250 || t == 399) {
            EXPECT_EQ(run.rig.m(1).state, 1) << t;
        }
    }
    EXPECT_GE(run.rig.m(1).state, 128);
    // The second fixture is never struck, so it must still be in its running state after both
    // levels.
    EXPECT_EQ(run.rig.m(2).state, 1);
}

}  // namespace
}  // namespace qz::game
