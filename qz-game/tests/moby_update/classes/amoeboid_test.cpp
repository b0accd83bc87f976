// The amoeboid: its first run by class, the split into the pool's smaller
// members, the hits it ignores, the ripple patch rule, the appearance
// cuboid, the search of the region's edge and the water lists it reads.
#include "qz-game/src/moby_update/classes/amoeboid.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/amoeboid_pool.hpp"

namespace qz::game {
namespace {

namespace amf = amoeboid_field;
namespace amh = creature_host;

float amoeb_test_f(const test::AmoeboidPool& p, uint64_t row, uint64_t at) { return amh::pvar_f32(p.ctx.table, row, at); }

// A pool in group 1: a class-572 parent in row 1 (already past its first
// run, idle), two hidden 865s in rows 2 and 3, two hidden 866s in rows 4, 5.
struct AmoebSplitPool : test::AmoeboidPool {
    AmoebSplitPool() : AmoeboidPool(8) {
        amoeboid(1, kAmoeboidLargeClass, 110, 110, test::kAmoebAppearCuboid);
        amoeboid(2, kAmoeboidMiddleClass, 100, 100);
        amoeboid(3, kAmoeboidMiddleClass, 100, 100);
        amoeboid(4, kAmoeboidSmallClass, 100, 100);
        amoeboid(5, kAmoeboidSmallClass, 100, 100);
        group(1, {1, 2, 3, 4, 5});
        for (uint64_t r = 1; r <= 5; ++r) amoeboid_update(ctx, r);
        amoeboid_appear(ctx, 1);
        moby(1).state = 1;
        ctx.seed = 0x5EED;
    }
};

TEST(Amoeboid, FirstRunByClass) {
    struct Case {
        uint16_t cls;
        int32_t cuboid;
        uint32_t patch;
        float scale, health;
        uint8_t byte90, state;
        int32_t radius;
    };
    const Case cases[] = {
        {kAmoeboidLargeClass, test::kAmoebAppearCuboid, 0, 1.0f, 3.0f, 10, 13, 819},
        {kAmoeboidMiddleClass, -1, 0, 0.7f, 3.0f, 5, 12, 573},
        {kAmoeboidSmallClass, -1, 0, 0.49f, 3.0f, 4, 12, 401},
        {kAmoeboidLargeClass, -1, 3, 1.0f, 1.0f, 10, 1, 819},  // tied to a ripple patch
    };
    for (const Case& c : cases) {
        test::AmoeboidPool p(4);
        p.amoeboid(1, c.cls, 110, 110, c.cuboid);
        pvar_write_u32(p.ctx.table, 1, amf::kRipplePatch, c.patch);
        amh::set_pvar_f32(p.ctx.table, 1, amf::kBaseRange, 0.0f);
        amoeboid_update(p.ctx, 1);
        const MobyRecord& m = p.moby(1);
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(amoeb_test_f(p, 1, amf::kScale), c.scale);
        EXPECT_EQ(amoeb_test_f(p, 1, amf::kHealth), c.health);
        EXPECT_EQ(amoeb_test_f(p, 1, amf::kBaseRange), 15.0f);
        EXPECT_EQ(amh::pvar_u8(p.ctx.table, 1, 90), c.byte90);
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(amh::pvar_i32(p.ctx.table, 1, amf::kMotion), c.radius);
        EXPECT_EQ(amoeb_test_f(p, 1, amf::kWalkSpeed), 3.0f / 60.0f);
        const bool hidden = c.state != 1;
        EXPECT_EQ(amh::f(m.position.z), hidden ? -12.0f : 8.0f);
        EXPECT_EQ((m.flags & moby_flag::kCollected) != 0, !hidden);
        EXPECT_EQ(m.always_active, hidden ? 0 : 1);
        EXPECT_EQ(amh::pvar_vec(p.ctx.table, 1, amf::kHome), (amh::Vec4{110, 110, 8, 0}));
    }
}

TEST(Amoeboid, AHitLargeOneThrowsTwoMiddleOnesAtFortyFiveDegrees) {
    AmoebSplitPool p;
    p.hit(1, 1.0f, true, 1.0f, 1.0f);
    const size_t destroyed = p.game().destroyed_ids.size();
    amoeboid_update(p.ctx, 1);
    EXPECT_TRUE(p.gone(1));
    EXPECT_EQ(p.game().destroyed_ids.size(), destroyed + 1) << "the split records the parent's destruction";
    for (uint64_t c : {2, 3}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(p.moby(c).state, 8);
        EXPECT_EQ(amoeb_test_f(p, c, amf::kHealth), 2.0f);
        EXPECT_EQ(p.moby(c).position, p.moby(1).position);
        EXPECT_EQ(p.moby(c).always_active, 1);
        EXPECT_EQ(amh::pvar_i32(p.ctx.table, c, 128), 819);
    }
    // Side -1 first: the first member heads 45 degrees to the right of +x.
    const amh::Vec4 v2 = amh::pvar_vec(p.ctx.table, 2, amf::kLaunch);
    const amh::Vec4 v3 = amh::pvar_vec(p.ctx.table, 3, amf::kLaunch);
    EXPECT_NEAR(v2[0], 0.25f * std::cos(0.7853982f), 1e-6f);
    EXPECT_NEAR(v2[1], -0.25f * std::sin(0.7853982f), 1e-6f);
    EXPECT_NEAR(v3[1], 0.25f * std::sin(0.7853982f), 1e-6f);
    EXPECT_EQ(v2[2], 0.083333336f) << "the marked hit's third lane scales the lift";
    for (uint64_t r : {4, 5}) EXPECT_EQ(p.moby(r).state, 12) << "the small ones stay in the pool";
}

TEST(Amoeboid, SplitsMakeAsManyChildrenAsThePoolHolds) {
    struct Case {
        uint16_t parent;
        float health;
        int children;
    };
    // A middle one throws the two small ones; a small one none; a parent
    // whose last health point goes is despawned without a record.
    const Case cases[] = {{kAmoeboidMiddleClass, 3.0f, 2}, {kAmoeboidSmallClass, 3.0f, 0},
                          {kAmoeboidLargeClass, 1.0f, 0}};
    for (const Case& c : cases) {
        AmoebSplitPool p;
        p.moby(1).class_id = c.parent;
        amh::set_pvar_f32(p.ctx.table, 1, amf::kHealth, c.health);
        p.hit(1, 1.0f, false);
        const size_t destroyed = p.game().destroyed_ids.size();
        amoeboid_update(p.ctx, 1);
        SCOPED_TRACE(c.parent);
        EXPECT_TRUE(p.gone(1));
        int thrown = 0;
        for (uint64_t r = 2; r <= 5; ++r) thrown += p.moby(r).state == 8 ? 1 : 0;
        EXPECT_EQ(thrown, c.children);
        if (c.parent == kAmoeboidMiddleClass) {
            EXPECT_EQ(p.moby(4).state, 8);
        }
        EXPECT_EQ(p.game().destroyed_ids.size(), destroyed + (c.health > 1.0f ? 1u : 0u));
    }
}

// The amoeboid stands before the arena's wall (y = 160); the hit comes from
// a moby behind it. Within 24.0 a blocked line drops the hit; a class-71
// source is taken at the hero's centre (in front), a class-186 one at the
// amoeboid itself, a hit naming no moby at its point or (marked) the hero.
TEST(Amoeboid, AHitThroughAWallWithinReachIsDropped) {
    struct Case {
        uint64_t source_kind;
        uint16_t source_class;
        uint8_t marker;
        bool split;
    };
    const Case cases[] = {{1, 500, 0, false}, {1, 71, 0, true}, {1, 186, 0, true}, {0, 0, 0, false},
                          {0, 0, 1, true}};
    for (const Case& c : cases) {
        AmoebSplitPool p;
        p.place(1, 110, 158, 8);
        p.hero_at(110, 150);
        p.moby(6).class_id = c.source_class;
        p.moby(6).state = 1;
        p.place(6, 110, 165, 9);
        HitTemplate h;
        h.source_kind = c.source_kind;
        h.source = 6;
        h.hit_kind = 0x10000;
        h.strength = amh::w(1.0f);
        h.direction_present = 1;
        h.direction = amh::point(0, -1, 1, 0);
        damage_submit(p.ctx.table, p.game().damage_table, 1, h);
        if (c.source_kind == 0) {
            DamageRecord& rec = p.game().damage_table.records[p.moby(1).damage_slot];
            rec.hit_point = amh::point(110, 165, 9);
            rec.marker = c.marker;
        }
        amoeboid_update(p.ctx, 1);
        SCOPED_TRACE(c.source_class * 10 + c.marker);
        EXPECT_EQ(p.gone(1), c.split);
        EXPECT_EQ(p.moby(2).state, c.split ? 8 : 12);
    }
}

TEST(Amoeboid, APoolListNamingNoMobyGivesNoChild) {
    AmoebSplitPool p;
    // The group's list: a member past the table, then the end mark.
    p.game().groups.groups[1] = std::vector<uint16_t>{1, uint16_t(p.ctx.table.size()), 0xFFFF};
    p.hit(1, 1.0f, false);
    amoeboid_update(p.ctx, 1);
    EXPECT_TRUE(p.gone(1));
    for (uint64_t r = 2; r <= 5; ++r) EXPECT_EQ(p.moby(r).state, 12);
}

TEST(Amoeboid, HitsInTheThrownStatesAreIgnoredAndCleared) {
    for (uint8_t state : {8, 10, 11}) {
        AmoebSplitPool p;
        p.moby(1).state = state;
        p.hit(1, 1.0f, false);
        amoeboid_update(p.ctx, 1);
        SCOPED_TRACE(int(state));
        EXPECT_FALSE(p.gone(1));
        EXPECT_EQ(amoeb_test_f(p, 1, amf::kHealth), 3.0f);
        EXPECT_EQ(p.moby(1).damage_slot, 255);
        EXPECT_EQ(p.moby(2).state, 12);
    }
}

TEST(Amoeboid, TheShadowIsRefreshedOnlyWithinReachOfTheCamera) {
    for (float away : {20.0f, 30.0f}) {
        AmoebSplitPool p;
        p.ctx.view_position = amh::point(110 + away, 110, 8, 1);
        p.moby(1).shadow_byte = 0;
        amoeboid_update(p.ctx, 1);
        EXPECT_EQ(p.moby(1).shadow_byte, away < 28.0f ? 22 : 0) << away;
    }
}

TEST(Amoeboid, ARippleTiedOneBurstsBelowItsPatchAndTalliesAMissingPatch) {
    constexpr const char* kNote = "amoeboid 572: fall-out rule without the level's ripple patch";
    test::AmoeboidPool p(4);
    p.amoeboid(1, kAmoeboidLargeClass, 110, 110);
    pvar_write_u32(p.ctx.table, 1, amf::kRipplePatch, 1);
    amoeboid_update(p.ctx, 1);
    ASSERT_EQ(p.moby(1).state, 1);
    // Patch 1 does not exist: counted each tick, and the amoeboid lives on.
    p.game().level_seed.ripple.reset();
    amoeboid_update(p.ctx, 1);
    amoeboid_update(p.ctx, 1);
    EXPECT_EQ(p.game().named_counters[kNote], 2u);
    EXPECT_FALSE(p.gone(1));
    // Patch 1 with its surface above the amoeboid.
    RippleModule ripple;
    ripple.records.resize(2);
    const uint32_t bits = std::bit_cast<uint32_t>(8.5f);
    for (size_t k = 0; k < 4; ++k) ripple.records[1][16 + k] = static_cast<uint8_t>(bits >> (8 * k));
    p.game().level_seed.ripple = ripple;
    amoeboid_update(p.ctx, 1);
    EXPECT_TRUE(p.gone(1));
    EXPECT_EQ(p.game().named_counters[kNote], 2u);
}

TEST(Amoeboid, PatchHeightsComeFromTheListTheMarkerWordSelects) {
    GameState g;
    EXPECT_EQ(amoeboid_patch_height(g, 0), std::nullopt) << "no ripple data: an empty patch list";
    RippleModule ripple;
    ripple.records.resize(1);
    const uint32_t bits = std::bit_cast<uint32_t>(-3.25f);
    for (size_t k = 0; k < 4; ++k) ripple.records[0][16 + k] = static_cast<uint8_t>(bits >> (8 * k));
    g.level_seed.ripple = ripple;
    EXPECT_EQ(amoeboid_patch_height(g, 0), -3.25f);
    EXPECT_EQ(amoeboid_patch_height(g, 1), std::nullopt);
    EXPECT_EQ(amoeboid_patch_height(g, -1), std::nullopt);
    g.level_seed.ripple->state = 0;  // the water bodies instead
    EXPECT_EQ(amoeboid_patch_height(g, 0), std::nullopt);
    WaterBodies w;
    w.bodies.resize(2);
    w.bodies[1].words[water_word::kBaseHeightCopy] = std::bit_cast<uint32_t>(6.5f);
    g.water_state.water_bodies = w;
    EXPECT_EQ(amoeboid_patch_height(g, 1), 6.5f);
    EXPECT_EQ(amoeboid_patch_height(g, 2), std::nullopt);
}

TEST(Amoeboid, AHiddenOneAppearsWhenTheHeroEntersItsCuboid) {
    test::AmoeboidPool p(4);
    p.amoeboid(1, kAmoeboidLargeClass, 110, 110, test::kAmoebAppearCuboid);
    amoeboid_update(p.ctx, 1);
    ASSERT_EQ(p.moby(1).state, 13);
    amoeboid_update(p.ctx, 1);
    EXPECT_EQ(p.moby(1).state, 13);
    EXPECT_NE(p.moby(1).flags & moby_flag::kSimple, 0);
    p.hero_at(90, 90);
    amoeboid_update(p.ctx, 1);
    EXPECT_EQ(p.moby(1).state, 1);
    EXPECT_EQ(amh::f(p.moby(1).position.z), 8.0f);
    EXPECT_EQ(p.moby(1).always_active, 1);
    EXPECT_EQ(p.moby(1).flags & moby_flag::kSimple, 0);
    EXPECT_NE(p.moby(1).flags & moby_flag::kCollected, 0);
}

TEST(Amoeboid, AnAlertOneSearchesTheEdgeThenWaitsOrGoesHome) {
    struct Case {
        bool flag;
        float edge_x;    // the edge point's x (the amoeboid stands near 110)
        uint32_t alert;  // the countdown before the tick
        uint8_t state;
    };
    const Case cases[] = {
        {true, 110.5f, 100, 16},  // at the edge: waits
        {true, 118.0f, 100, 15},  // the edge is farther: searches on
        {false, 110.5f, 100, 15},
        {false, 110.5f, 1, 5},    // the alert runs out: home
    };
    for (const Case& c : cases) {
        AmoebSplitPool p;
        p.hero_at(150, 150);  // out of range: no target
        p.moby(1).state = 15;
        pvar_write_u32(p.ctx.table, 1, amf::kAlertCountdown, c.alert);
        test::RecordingAmoeboidEdge edge;
        edge.flag = c.flag;
        edge.answer_point = RegionPoint{c.edge_x, 110, 8, 0};
        amoeboid_update_with(p.ctx, 1, edge);
        SCOPED_TRACE(c.edge_x);
        EXPECT_EQ(p.moby(1).state, c.state);
        ASSERT_EQ(edge.calls.size(), 1u);
        EXPECT_EQ(edge.calls[0].region, uint64_t(test::kUnitTerritory));
    }
}

TEST(Amoeboid, ASearchingOneWaitsWhereItsWayCrossesTheTerritoryWall) {
    // The way to the hero runs out of the square territory (96..124).
    struct Case {
        float x, y, hero_x, hero_y;
        uint8_t state;
    };
    const Case cases[] = {
        {123.2f, 110.0f, 150, 110, 16},  // the wall lies within reach: waits
        {110.0f, 110.0f, 150, 110, 15},  // farther: searches on
        {110.0f, 96.8f, 110, 60, 16},    // the wall at y = 96
        {110.0f, 110.0f, 150, 150, 15},  // through the corner exactly: no edge is crossed
    };
    for (const Case& c : cases) {
        AmoebSplitPool p;
        p.hero_at(c.hero_x, c.hero_y);
        p.place(1, c.x, c.y, 8);
        p.moby(1).state = 15;
        pvar_write_u32(p.ctx.table, 1, amf::kAlertCountdown, 100);
        amoeboid_update(p.ctx, 1);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(p.moby(1).state, c.state);
    }
}

TEST(Amoeboid, AnAttractorNearerThanTheHeroBecomesTheTarget) {
    AmoebSplitPool p;
    p.hero_at(118, 110);
    p.attractor(6, 113, 110);
    p.group(2, {6});
    pvar_write_u32(p.ctx.table, 1, amf::kAttractorGroup, 2);
    amoeboid_update(p.ctx, 1);
    EXPECT_EQ(pvar_read_u32(p.ctx.table, 1, amf::kTargetIndex), 7u);
    EXPECT_EQ(pvar_read_u32(p.ctx.table, 1, amf::kTargetKind), 1u);
    // Farther than the hero: the hero stays the target.
    AmoebSplitPool q;
    q.hero_at(113, 110);
    q.attractor(6, 118, 110);
    q.group(2, {6});
    pvar_write_u32(q.ctx.table, 1, amf::kAttractorGroup, 2);
    amoeboid_update(q.ctx, 1);
    EXPECT_EQ(pvar_read_u32(q.ctx.table, 1, amf::kTargetIndex), uint32_t(q.ctx.hero_slot + 1));
}

}  // namespace
}  // namespace qz::game
