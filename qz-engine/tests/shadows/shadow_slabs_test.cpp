// The hero's and the actors' slabs and the light directions: the routines'
// edge cases as tables, the floor probes answered by a recording fake.
#include "qz-engine/src/shadows/shadow_slabs.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qz-engine/tests/support/shadow_floor_fakes.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::engine {
namespace {

ShadowSlabMoby slab_hero_at(float x, float y, float z) {
    ShadowSlabMoby m;
    m.sphere = {x * 1024.0f, y * 1024.0f, (z + 0.8f) * 1024.0f, 1.2f * 1024.0f};
    return m;
}

TEST(ShadowSlabs, BlendLevelLightTakesSlotsAndWeightByte) {
    const std::vector<ShadowDirection> lights{{1, 0, 0, 9}, {0, 2, 0, 9}, {0, 0, -4, 9}};
    struct Case {
        const char* what;
        uint32_t selector;
        ShadowVec3 light;
    };
    const Case cases[] = {
        {"slot 0 alone", 0x000000, {1, 0, 0}},
        {"slot 2 alone, second slot ignored", 0x000102, {0, 0, -4}},
        {"weight 0x80 of slots 1 and 2: their average", 0x800201, {0, 1, -2}},
        {"weight 0x40", 0x400100, {0.75f, 0.5f, 0}},
        {"first slot past the list", 0x000007, {0, 0, 0}},
        {"second slot past the list", 0x800900, {0.5f, 0, 0}},
        {"weight 0x80 of slots 2 and 0", 0x800002, {0.5f, 0, -2}},
        {"weight 0x01: 1/256 of the second", 0x010100, {255.0f / 256.0f, 2.0f / 256.0f, 0}},
        {"the fourth byte is not read", 0xff000001, {0, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(blend_level_light(lights, c.selector), c.light) << c.what;
    EXPECT_EQ(blend_level_light({}, 0x800201), (ShadowVec3{0, 0, 0})) << "no lights";
}

TEST(ShadowSlabs, DefaultDirectionFollowsTheLightAzimuth) {
    std::array<ShadowDirection, 4> d{};
    default_shadow_direction({0, 0, 0}, d);
    EXPECT_EQ(d[0], (ShadowDirection{0.14f, 0.0f, -0.99f, 0.0f})) << "no light: azimuth 0";
    default_shadow_direction({0, -3, 1}, d);
    const float az = game::host::atan2_f32(-3.0f, 0.0f);
    EXPECT_EQ(d[0], (ShadowDirection{0.14f * game::host::cos_f32(az), 0.14f * game::host::sin_f32(az), -0.99f, 0}));
    EXPECT_NEAR(d[0][1], -0.14f, 1e-7f);
    EXPECT_EQ(d[1], (ShadowDirection{})) << "direction 1 untouched";
}

TEST(ShadowSlabs, ElevationStepsTheShortWayRoundAndWraps) {
    struct Case {
        float angle, target, next;
    };
    const Case cases[] = {
        {0.0f, 0.97f, 0.052f},
        {0.95f, 0.97f, 0.97f},
        {1.5f, 0.97f, 1.448f},
        {-3.0f, 1.5f, -3.052f},
        {-3.1f, 1.5f, -3.152f + 6.2831855f},
        {3.13f, 1.5f, 3.078f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(shadow_elevation_step(c.angle, c.target), c.next) << c.angle;
    // From -3.0 toward 1.5: down through -pi, then down from just under +pi to 1.5.
    float a = -3.0f;
    std::vector<float> path;
    for (int i = 0; i < 60; ++i) path.push_back(a = shadow_elevation_step(a, 1.5f));
    EXPECT_LT(path[0], -3.0f);
    EXPECT_GT(path[3], 3.0f) << "wrapped to just under +pi";
    for (size_t i = 4; i < path.size(); ++i) EXPECT_LE(path[i], path[i - 1]);
    EXPECT_EQ(path.back(), 1.5f) << "and reaches the target";
}

TEST(ShadowSlabs, HeroOnFlatGroundGetsTheSlabOfTheFloor) {
    ShadowSlabMoby m = slab_hero_at(56, 48, 10);
    float angle = 0.97f;
    std::array<ShadowDirection, 4> dirs{};
    const RecordingShadowFloor floor = shadow_floor_flat(10.0f);
    hero_shadow_slab(m, angle, dirs, {0, 0, 10.0f, 0, 0, 0}, {0.3f, 0.4f, -1}, floor);
    EXPECT_EQ(m.flags & 0x0400, 0x0400);
    EXPECT_EQ(m.slab.dir, 1);
    EXPECT_EQ(m.slab.bottom, 10.0f - 0.12f);
    EXPECT_EQ(m.slab.top, 10.0f + 0.24f);
    EXPECT_FLOAT_EQ(m.slab.bottom, 9.88f);
    EXPECT_FLOAT_EQ(m.slab.top, 10.24f);
    ASSERT_EQ(floor.probes.size(), 4u);
    // Each probe ends 0.5 under the ground height, along direction 1.
    for (const auto& [a, b] : floor.probes) EXPECT_NEAR(b[2], 9.5f, 1e-5f);
    // ... from 0.4 radius over the sphere's centre (10.8, radius 1.2) ...
    for (const auto& [a, b] : floor.probes) EXPECT_NEAR(a[2], 10.8f + 0.4f * 1.2f, 1e-5f);
    // ... and runs along direction 1 from its start: t = (a.z - b.z) / sin angle.
    const float sa = game::host::sin_f32(angle);
    for (const auto& [a, b] : floor.probes) {
        EXPECT_NEAR(b[0] - a[0], (a[2] - b[2]) / sa * dirs[1][0], 1e-4f);
        EXPECT_NEAR(b[1] - a[1], (a[2] - b[2]) / sa * dirs[1][1], 1e-4f);
    }
    EXPECT_LT(dirs[1][2], 0.0f);
    EXPECT_NEAR(dirs[1][1] / dirs[1][0], 0.4f / 0.3f, 1e-5f) << "turned toward the light";
    EXPECT_FLOAT_EQ(dirs[1][2], -game::host::sin_f32(0.97f));
}

TEST(ShadowSlabs, HeroSlabEdgeCases) {
    struct Case {
        const char* what;
        ShadowHeroState hero;
        float floor;
        bool floor_present;
        uint16_t flags_after;
        ShadowSlab slab;  // expected
        float angle_after;
    };
    const ShadowSlab old{5, 6, 3};
    const Case cases[] = {
        {"phase 21: the flag cleared, the old slab kept", {21, 0, 10, 0, 0, 0}, 10, true, 0x0000, old, 0.5f},
        {"phase 18", {18, 0, 10, 0, 0, 0}, 10, true, 0x0000, old, 0.5f},
        {"phase 22", {22, 0, 10, 0, 0, 0}, 10, true, 0x0000, old, 0.5f},
        {"state 125", {0, 125, 10, 0, 0, 0}, 10, true, 0x0000, old, 0.5f},
        {"no ground height: no slab", {0, 0, 0.5f, 0.9f, 1.0f, 0}, 10, true, 0x0400, {0, 0, 1}, 0.552f},
        {"h2 when h1 is below 1", {0, 0, 0.5f, 12.0f, 0, 0}, 12, true, 0x0400, {12 - 0.12f, 12 + 0.24f, 1}, 0.552f},
        {"h3 over 1", {0, 0, 0, 0, 12.0f, 0}, 12, true, 0x0400, {12 - 0.12f, 12 + 0.24f, 1}, 0.552f},
        {"h1 of exactly 1 is ground", {0, 0, 1.0f, 12.0f, 12.0f, 0}, 1, true, 0x0400, {1 - 0.12f, 1 + 0.24f, 1}, 0.552f},
        {"h2 of exactly 1 is ground", {0, 0, 0.5f, 1.0f, 12.0f, 0}, 1, true, 0x0400, {1 - 0.12f, 1 + 0.24f, 1}, 0.552f},
        {"phase 4 steepens", {4, 0, 10, 0, 0, 0}, 10, true, 0x0400, {10 - 0.12f, 10 + 0.24f, 1}, 0.552f},
        {"probes that miss keep g", {0, 0, 10, 0, 0, 0}, 10, false, 0x0400, {10 - 0.12f, 10 + 0.24f, 1}, 0.552f},
    };
    for (const Case& c : cases) {
        ShadowSlabMoby m = slab_hero_at(0, 0, c.floor);
        m.flags = 0x0400;
        m.slab = old;
        float angle = 0.5f;
        std::array<ShadowDirection, 4> dirs{};
        const RecordingShadowFloor floor = shadow_floor_flat(c.floor, c.floor_present);
        hero_shadow_slab(m, angle, dirs, c.hero, {1, 0, -1}, floor);
        EXPECT_EQ(m.flags, c.flags_after) << c.what;
        EXPECT_EQ(m.slab, c.slab) << c.what;
        EXPECT_FLOAT_EQ(angle, c.angle_after) << c.what;
    }
    // The stance word steepens too, and a deep floor caps the slab at bottom + 3.
    ShadowSlabMoby m = slab_hero_at(0, 0, 10);
    float angle = 1.49f;
    std::array<ShadowDirection, 4> dirs{};
    const RecordingShadowFloor floor = shadow_floor_flat(10.0f);
    hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 1}, {1, 0, -1}, floor);
    EXPECT_FLOAT_EQ(angle, 1.5f) << "stance: target 1.5";
}

// What the slab reads of the hero record: the phase is the kind of his
// state (not the step within it), h1 the ground under him, h2 the last
// ground he stood on, each infinity or NaN made the largest float of its sign.
TEST(ShadowSlabs, HeroStateReadsTheStateKindAndBothGroundHeights) {
    using formats::Ps2Float;
    constexpr float kMax = 3.4028235e38f;
    struct Case {
        const char* what;
        uint32_t kind, step, state;
        Ps2Float ground, last_ground;
        uint32_t phase;
        float h1, h2;
    };
    const Case cases[] = {
        {"kind 21 is the phase", 21, 0, 7, Ps2Float::from_host(10), Ps2Float::from_host(7), 21, 10, 7},
        {"the step within the state is not", 0, 21, 7, Ps2Float::from_host(10), Ps2Float::from_host(7), 0, 10, 7},
        {"over a void: h1 0, the last ground kept", 4, 2, 3, Ps2Float::from_host(0), Ps2Float::from_host(12.5f), 4,
         0, 12.5f},
        {"infinities", 0, 0, 0, Ps2Float::from_bits(0x7f800000u), Ps2Float::from_bits(0xff800000u), 0, kMax, -kMax},
        {"NaNs by their sign", 0, 0, 0, Ps2Float::from_bits(0xffc00000u), Ps2Float::from_bits(0x7fc00001u), 0, -kMax,
         kMax},
    };
    for (const Case& c : cases) {
        game::HeroRecord hero;
        hero.state_kind = c.kind;
        hero.state_phase = c.step;
        hero.state = c.state;
        hero.ground_height = c.ground;
        hero.last_ground_point.z = c.last_ground;
        hero.position.z = Ps2Float::from_host(99);
        const ShadowHeroState s = shadow_hero_state(hero);
        EXPECT_EQ(s.phase, c.phase) << c.what;
        EXPECT_EQ(s.state, c.state) << c.what;
        EXPECT_EQ(s.h1, c.h1) << c.what;
        EXPECT_EQ(s.h2, c.h2) << c.what;
        EXPECT_EQ(s.h3, 0.0f) << c.what;
        EXPECT_EQ(s.stance, 0u) << c.what;
    }
}

TEST(ShadowSlabs, HeroSlabSpansTheProbesAndIsCappedAtThreeUnits) {
    ShadowSlabMoby m = slab_hero_at(0, 0, 10);
    float angle = 0.97f;
    std::array<ShadowDirection, 4> dirs{};
    hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 0}, {1, 0, -1}, shadow_floor_step(9.0f, 11.0f));
    EXPECT_EQ(m.slab.bottom, 9.0f - 0.12f);
    EXPECT_EQ(m.slab.top, 11.0f + 0.24f);
    hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 0}, {1, 0, -1}, shadow_floor_step(9.0f, 13.0f));
    EXPECT_EQ(m.slab.bottom, 9.0f - 0.12f);
    EXPECT_EQ(m.slab.top, m.slab.bottom + 3.0f) << "at most three units";
    hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 0}, {1, 0, -1}, shadow_floor_step(NAN, 10.0f));
    EXPECT_EQ(m.slab.bottom, 10.0f - 0.12f) << "a NaN height changes nothing";
    EXPECT_EQ(m.slab.top, 10.0f + 0.24f);
}

// The probes start at the corners of a box round the body, 0.7 r wide along
// the light's x and 0.5 r along its y (r = 1.2, the light at azimuth
// atan2(0.8, 0.6)): a step of the floor just beyond the y corners
// (0.5 * 1.2 * 0.8 = 0.48 from the centre) is missed, one just inside is
// seen.
TEST(ShadowSlabs, HeroSlabProbesReachHalfTheRadiusAcrossTheLight) {
    const struct {
        const char* what;
        size_t axis;
        float edge;
        float top;
    } cases[] = {
        {"a step 0.50 north is missed", 1, 0.50f, 10.0f + 0.24f},
        {"a step 0.46 north is seen", 1, 0.46f, 11.0f + 0.24f},
        {"a step 0.52 east is missed", 0, 0.52f, 10.0f + 0.24f},
        {"a step 0.49 east is seen", 0, 0.49f, 11.0f + 0.24f},
    };
    for (const auto& c : cases) {
        ShadowSlabMoby m = slab_hero_at(0, 0, 10);
        float angle = 0.97f;
        std::array<ShadowDirection, 4> dirs{};
        hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 0}, {0.6f, 0.8f, -1}, shadow_floor_step(10.0f, 11.0f, c.axis, c.edge));
        EXPECT_EQ(m.slab.bottom, 10.0f - 0.12f) << c.what;
        EXPECT_EQ(m.slab.top, c.top) << c.what;
    }
}

// The same away from the origin, with the light along +y (azimuth pi / 2):
// the corners lie 0.5 r = 0.6 north and south of the body's centre at
// y = 5, so a step of the floor at y = 5.58 is seen by the northern corners
// and one at 5.62 by none.
TEST(ShadowSlabs, HeroSlabCornersLieHalfTheRadiusNorthOfTheCentre) {
    const struct {
        float edge;
        float top;
    } cases[] = {{5.58f, 11.0f + 0.24f}, {5.62f, 10.0f + 0.24f}, {4.38f, 11.0f + 0.24f}};
    for (const auto& c : cases) {
        ShadowSlabMoby m = slab_hero_at(3, 5, 10);
        float angle = 0.97f;
        std::array<ShadowDirection, 4> dirs{};
        hero_shadow_slab(m, angle, dirs, {0, 0, 10, 0, 0, 0}, {0.0f, 1.0f, -1}, shadow_floor_step(10.0f, 11.0f, 1, c.edge));
        EXPECT_EQ(m.slab.bottom, 10.0f - 0.12f) << c.edge;
        EXPECT_EQ(m.slab.top, c.top) << c.edge;
    }
}

TEST(ShadowSlabs, ActorSlabProbesDownThenAlongTheDirection) {
    ShadowSlabMoby m;
    m.sphere = {10 * 1024.0f, 20 * 1024.0f, 11 * 1024.0f, 1024.0f};
    const RecordingShadowFloor floor = shadow_floor_flat(10.0f);
    actor_shadow_slab(m, {0.14f, 0, -0.99f, 0}, floor);
    ASSERT_EQ(floor.probes.size(), 2u);
    EXPECT_EQ(floor.probes[0].first, (ShadowVec3{10.0f - 0.75f, 20, 11}));
    EXPECT_EQ(floor.probes[0].second, (ShadowVec3{10.0f - 0.75f, 20, 3}));
    EXPECT_EQ(floor.probes[1].first, (ShadowVec3{10.0f + 0.75f, 20, 11.5f}));
    // tau is taken for (k, a) but walked along its unit vector: the probe
    // stops short of the first probe's height and misses the floor.
    EXPECT_GT(floor.probes[1].second[2], 10.0f);
    EXPECT_LT(floor.probes[1].second[2], 11.5f);
    EXPECT_GT(floor.probes[1].second[0], 10.75f) << "it leans along the light";
    EXPECT_EQ(m.slab.bottom, 9.75f);
    EXPECT_EQ(m.slab.top, 10.25f);
    // A light across both axes (k = (0.6, 0.8)) moves the first probe back along it.
    const RecordingShadowFloor diagonal = shadow_floor_flat(10.0f);
    actor_shadow_slab(m, {0.084f, 0.112f, -0.99f, 0}, diagonal);
    ASSERT_EQ(diagonal.probes.size(), 2u);
    for (const ShadowVec3& p : {diagonal.probes[0].first, diagonal.probes[0].second}) {
        EXPECT_NEAR(p[0], 10.0f - 0.45f, 1e-5f);
        EXPECT_NEAR(p[1], 20.0f - 0.6f, 1e-5f);
    }
    EXPECT_NEAR(diagonal.probes[1].first[0], 10.0f + 0.45f, 1e-5f);
    EXPECT_NEAR(diagonal.probes[1].first[1], 20.0f + 0.6f, 1e-5f);
    // The second runs from there along (k, a): as far north as 0.8 / 0.6 of its way east, and down.
    const ShadowVec3 from = diagonal.probes[1].first, to = diagonal.probes[1].second;
    EXPECT_GT(to[0] - from[0], 0.0f);
    EXPECT_NEAR((to[1] - from[1]) / (to[0] - from[0]), 0.8f / 0.6f, 1e-4f);
    EXPECT_NEAR((from[2] - to[2]) / (to[0] - from[0]), 0.99f / 0.084f, 1e-2f);
    // A miss of the first probe: no slab; a zero direction probes straight down and ends at S.
    const RecordingShadowFloor none = shadow_floor_flat(10.0f, false);
    m.slab = {1, 2, 0};
    actor_shadow_slab(m, {0.14f, 0, -0.99f, 0}, none);
    EXPECT_EQ(m.slab, (ShadowSlab{0, 0, 0}));
    const RecordingShadowFloor flat = shadow_floor_flat(10.0f);
    actor_shadow_slab(m, {0, 0, 0, 0}, flat);
    ASSERT_EQ(flat.probes.size(), 2u);
    EXPECT_EQ(flat.probes[1].first, flat.probes[1].second) << "k and a zero: the second probe has no length";
    EXPECT_EQ(m.slab.bottom, 9.75f) << "its miss counts as h1";
    EXPECT_EQ(m.slab.top, 10.25f);
}

// The actor's two probes start on either side of its centre along the
// light (the first behind it, the second ahead): a floor higher ahead widens
// the slab, at most to four units; a NaN second height counts as the first.
TEST(ShadowSlabs, ActorSlabSpansBothProbesAndIsCappedAtFourUnits) {
    const struct {
        float behind, ahead, bottom, top;
    } cases[] = {
        {10.0f, 12.0f, 9.75f, 12.25f},
        {10.0f, 16.0f, 9.75f, 9.75f + 4.0f},
        {12.0f, 10.0f, 9.75f, 12.25f},
        {10.0f, NAN, 9.75f, 10.25f},
    };
    for (const auto& c : cases) {
        ShadowSlabMoby m;
        m.sphere = {10 * 1024.0f, 20 * 1024.0f, 11 * 1024.0f, 1024.0f};
        actor_shadow_slab(m, {0.14f, 0, -0.99f, 0}, shadow_floor_step(c.behind, c.ahead, 0, 10.0f));
        EXPECT_EQ(m.slab.bottom, c.bottom) << c.behind << " " << c.ahead;
        EXPECT_EQ(m.slab.top, c.top) << c.behind << " " << c.ahead;
    }
}

// A level direction has a length across but none down: the second probe's
// distance (S.z - h1) / -a is infinite, and the probe runs off along the light.
TEST(ShadowSlabs, ActorSlabUnderALevelDirectionProbesToInfinity) {
    ShadowSlabMoby m;
    m.sphere = {10 * 1024.0f, 20 * 1024.0f, 11 * 1024.0f, 1024.0f};
    const RecordingShadowFloor floor = shadow_floor_flat(10.0f);
    actor_shadow_slab(m, {1.0f, 0, 0, 0}, floor);
    ASSERT_EQ(floor.probes.size(), 2u);
    EXPECT_EQ(floor.probes[1].first, (ShadowVec3{10.75f, 20, 11.5f}));
    EXPECT_TRUE(std::isinf(floor.probes[1].second[0]));
    EXPECT_LT(floor.probes[1].second[0], 0.0f) << "-(S.z - h1) / 0 is minus infinity";
}

}  // namespace
}  // namespace qz::engine
