// Debris and fragments: the children's headings and the parent's words, the
// draws of each piece (also over the hero), the path piece, the spinning
// piece's life and the debris set's classes.
#include "qz-game/src/moby_update/creature/debris.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::f;
constexpr uint64_t kParent = 1;

struct Breaker : test::CreatureRig {
    explicit Breaker(uint64_t free_slots = 8) : CreatureRig(2, test::SyntheticLevelBuilder().dynamic_slots(free_slots)) {
        moby(kParent).pvars.assign(128, 0);
        moby(kParent).position = point(50, 60, 7, 1);
        moby(kParent).rotation = point(0, 0, 3.0f, 0);
        ctx.hero.position = point(40, 60, 7, 1);
    }
};

TEST(SpawnClass315, ThreeChildrenAtThirdsOfATurn) {
    Breaker b;
    spawn_class315(b.ctx, kParent);
    const float expected[] = {3.0f, ((3.0f + 2.0943952f) - 3.1415927f) - 3.1415927f,
                              ((3.0f + 4.1887903f) - 3.1415927f) - 3.1415927f};
    for (uint64_t k = 0; k < 3; ++k) {
        const uint32_t word = pvar_read_u32(b.ctx.table, kParent, 20 + 4 * k);
        ASSERT_NE(word, 0u);
        const MobyRecord& c = b.moby(word - 1);
        EXPECT_EQ(c.class_id, 315);
        EXPECT_EQ(f(c.rotation.z), expected[k]) << k;
        EXPECT_EQ(c.position, b.moby(kParent).position);
        EXPECT_EQ(c.spawn_mark, 64);
        EXPECT_EQ(c.always_active, 1);
    }
    Breaker full(0);
    spawn_class315(full.ctx, kParent);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(pvar_read_u32(full.ctx.table, kParent, 20 + 4 * k), 0u);
    Breaker short_block;
    short_block.moby(kParent).pvars.resize(30);
    EXPECT_DEATH(spawn_class315(short_block.ctx, kParent), "index out of bounds: the len is 30 but the index is 30");
}

// Children past the free slots fail one by one: each failed child leaves a
// zero word, and every child taken keeps the heading step of its own turn.
TEST(SpawnClass315, ChildrenPastTheFreeSlotsLeaveZeroWords) {
    struct Case {
        uint64_t free_slots;
        std::array<bool, 3> taken;
    };
    const Case cases[] = {{1, {true, false, false}}, {2, {true, true, false}}, {3, {true, true, true}}};
    const float expected[] = {3.0f, ((3.0f + 2.0943952f) - 3.1415927f) - 3.1415927f,
                              ((3.0f + 4.1887903f) - 3.1415927f) - 3.1415927f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.free_slots << " free slots");
        Breaker b(c.free_slots);
        spawn_class315(b.ctx, kParent);
        for (uint64_t k = 0; k < 3; ++k) {
            const uint32_t word = pvar_read_u32(b.ctx.table, kParent, 20 + 4 * k);
            EXPECT_EQ(word != 0, c.taken[k]) << k;
            if (word == 0) continue;
            EXPECT_EQ(b.moby(word - 1).class_id, 315) << k;
            EXPECT_EQ(f(b.moby(word - 1).rotation.z), expected[k]) << k;
        }
    }
}

TEST(SpawnClass325, SixDrawsAlsoOverTheHero) {
    struct Case {
        float x, y;
        bool still;  // no horizontal speed
    };
    for (const Case& c : {Case{40, 60, true}, Case{45, 60, false}}) {
        Breaker b;
        const uint32_t before = b.ctx.seed;
        const SlotSpawn s = spawn_class325(b.ctx, kParent, {c.x, c.y, 7, 0});
        ASSERT_TRUE(s.taken);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 6u) << c.x;
        const float vx = pvar_f32(b.ctx.table, s.slot, 0), vy = pvar_f32(b.ctx.table, s.slot, 4);
        if (c.still) {
            EXPECT_EQ(vx, 0.0f);
            EXPECT_EQ(vy, 0.0f);
        } else {
            EXPECT_GT(vx, 0.0f) << "away from the hero";
        }
        EXPECT_GE(pvar_f32(b.ctx.table, s.slot, 8), 0.2f);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 36), kParent + 1);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 32), 200u);
    }
    Breaker full(0);
    const uint32_t before = full.ctx.seed;
    EXPECT_FALSE(spawn_class325(full.ctx, kParent, {1, 2, 3, 0}).taken);
    EXPECT_EQ(full.ctx.seed, before) << "a failed spawn draws nothing";
}

TEST(SpawnClass403, ThePathPieceDrawsNothing) {
    struct Case {
        int32_t path;
        uint8_t mode;
        uint32_t steps;
    };
    for (const Case& c : {Case{-1, 0, 0}, Case{5, 0, 0}, Case{-1, 1, 6}}) {
        Breaker b;
        pvar_write_u32(b.ctx.table, kParent, 96, static_cast<uint32_t>(c.path));
        const uint32_t before = b.ctx.seed;
        EXPECT_EQ(spawn_class403(b.ctx, kParent, 3.0f, c.mode), 1u);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), c.steps) << c.path << " " << int(c.mode);
    }
    Breaker b;
    b.game().path_table = {{point(50, 50, 7, 10), point(50, 70, 7, 0)}};
    pvar_write_u32(b.ctx.table, kParent, 96, 0);
    spawn_class403(b.ctx, kParent, 3.0f, 0);
    uint64_t piece = 0;
    for (uint64_t r = 0; r < b.ctx.table.size(); ++r)
        if (b.moby(r).class_id == 403 && b.moby(r).state < 128) piece = r;
    ASSERT_NE(piece, 0u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 16), 0u);
    EXPECT_NEAR(pvar_f32(b.ctx.table, piece, 20), 10.0f, 1e-4f) << "the parent stands 10 along the first segment";
    EXPECT_FLOAT_EQ(pvar_f32(b.ctx.table, piece, 8), 3.0f * 0.016666668f);
}

TEST(SpawnDebrisSpin, FiveDrawsAndTheLifeInTicks) {
    Breaker b;
    DebrisSpin piece;
    piece.scale = 2.0f;
    piece.gravity = 1.0f;
    piece.spin = 1.0f;
    piece.life_seconds = 0.5f;
    piece.position = {1, 2, 3, 0};
    piece.velocity = {0.1f, 0.2f, 0.3f, 0};
    piece.class_id = 700;
    piece.value = 11;
    piece.extra = 12;
    const uint32_t before = b.ctx.seed;
    const SlotSpawn s = spawn_debris_spin(b.ctx, piece);
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 5u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 28), 30u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 16), 11u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 40), 11u) << "the value lands twice";
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 32), 12u);
    EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 36), (1.0f * 9.8f) * 0.0002777778f);
    const float spin = pvar_f32(b.ctx.table, s.slot, 24);
    EXPECT_GE(std::abs(spin), 0.026179941f);
    EXPECT_LT(std::abs(spin), 0.104719765f);
}

// The classes of the live mobys past the level's rows, in slot order.
std::vector<uint16_t> spawned_classes(Breaker& b) {
    std::vector<uint16_t> out;
    for (uint64_t r = b.ctx.table.first_dynamic; r < b.ctx.table.size(); ++r)
        if (b.moby(r).state < 128) out.push_back(b.moby(r).class_id);
    return out;
}

TEST(SpawnDebrisSet, FixedClassesThenRandomOnesAtTheDebrisPoints) {
    struct Case {
        int16_t first;
        int32_t count, choices, pieces;
        uint64_t free_slots;
        size_t fixed, random;  // pieces spawned
        bool table_asked;
        uint32_t points;  // debris points drawn for
    };
    const Case cases[] = {
        {0, 3, 2, 2, 8, 0, 0, false, 0},  {20, 3, 0, 2, 8, 3, 0, false, 0}, {20, 2, 3, 2, 8, 2, 2, true, 2},
        {20, 1, 3, 9, 8, 1, 3, true, 3},  {20, 2, 3, 2, 0, 0, 0, true, 2},  // no free slot: no spread draws
        {20, 2, 3, 2, 3, 2, 1, true, 2},
    };
    for (const Case& c : cases) {
        Breaker b(c.free_slots);
        b.creature.debris = {point(1, 1, 1), point(2, 2, 2), point(3, 3, 3)};
        const uint32_t before = b.ctx.seed;
        spawn_debris_set(b.ctx, kParent, c.first, c.count, 100, c.choices, c.pieces, false);
        bool asked = false;
        for (const std::string& call : b.log().calls())
            if (call.rfind("breakable_debris_for_class", 0) == 0) asked = true;
        const std::vector<uint16_t> classes = spawned_classes(b);
        ASSERT_EQ(classes.size(), c.fixed + c.random) << c.first << " " << c.choices << " " << c.pieces;
        for (size_t k = 0; k < c.fixed; ++k) EXPECT_EQ(classes[k], 20 + k);
        for (size_t k = c.fixed; k < classes.size(); ++k) {
            EXPECT_GE(classes[k], 100);
            EXPECT_LT(classes[k], 100 + c.choices);
        }
        EXPECT_EQ(asked, c.table_asked);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 4 * c.points + 8 * (c.fixed + c.random))
            << "four draws a debris point, eight a defaulted spread piece";
    }
}

TEST(SpawnWreckGlow, FlungAlongTheDirectionAtARandomSpeed) {
    for (const std::array<float, 4>& d : {std::array<float, 4>{3, 4, 0, 7}, std::array<float, 4>{0, 0, 0, 7}}) {
        Breaker b;
        b.moby(kParent).scale = w(0.5f);
        const uint32_t before = b.ctx.seed;
        ASSERT_EQ(spawn_wreck_glow(b.ctx, 4.0f, kParent, d), 1u);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 4u) << "the speed and the spin triple";
        uint64_t glow = 0;
        for (uint64_t r = 0; r < b.ctx.table.size(); ++r)
            if (b.moby(r).class_id == 1510 && b.moby(r).state < 128) glow = r;
        ASSERT_NE(glow, 0u);
        const Vec4 v = pvar_vec(b.ctx.table, glow, 0);
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (d[0] == 0.0f) {
            EXPECT_EQ(speed, 0.0f);
        } else {
            EXPECT_GE(speed, 0.8f - 1e-6f);
            EXPECT_LT(speed, 1.2f);
            EXPECT_FLOAT_EQ(v[0] / v[1], 0.75f);
        }
        EXPECT_EQ(v[3], 7.0f) << "the fourth word unchanged";
        EXPECT_EQ(b.moby(glow).pvars.size(), 128u) << "already past 88 bytes";
        EXPECT_EQ(pvar_read_u32(b.ctx.table, glow, 36), kParent + 1);
    }
}

TEST(SpawnWreckPieces, ThePackedClassesInOrderAlongTheFacing) {
    Breaker b;
    b.moby(kParent).matrix[0] = w(1.0f);
    const uint32_t before = b.ctx.seed;
    const SlotSpawn last = spawn_wreck_pieces(b.ctx, kParent, 0x0003'0002'0001ull);
    EXPECT_EQ(spawned_classes(b), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_TRUE(last.taken);
    ASSERT_LT(last.slot, b.ctx.table.size());
    EXPECT_EQ(b.moby(last.slot).class_id, 3);
    for (uint64_t r = b.ctx.table.first_dynamic; r <= last.slot; ++r) {
        const Vec4 v = pvar_vec(b.ctx.table, r, 0);
        EXPECT_FLOAT_EQ(v[0], 0.095f) << r;
        EXPECT_EQ(v[1], 0.0f) << r;
        EXPECT_FLOAT_EQ(v[2], 0.08f) << r;
        EXPECT_EQ(pvar_read_u32(b.ctx.table, r, 48), 90u) << "the given life";
    }
    EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 12u) << "with life and velocity given: gravity and spin, four a piece";
    Breaker full(0);
    EXPECT_FALSE(spawn_wreck_pieces(full.ctx, kParent, 0x0003'0002'0001ull).taken);
}

}  // namespace
}  // namespace qz::game
