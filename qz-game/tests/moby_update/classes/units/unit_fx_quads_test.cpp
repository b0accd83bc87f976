// The glow hooks that draw from a unit's private variables: the two small
// glows of "1818 glow" and the red quad of "1510 glow", through the effect
// dispatchers as the effect pass calls them, with their block-size guards.
#include "qz-game/src/moby_update/classes/units/unit_fx_quads.hpp"

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/gunship_glow.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz_fx_hooks.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kFxSlot = 3;

// Stores the float's four bytes in the byte order of the machine. There is no bounds check, so the
// caller must make sure that offset + 4 fits in the block; memcpy allows an offset of any
// alignment.
void fx_put(std::vector<uint8_t>& block, size_t offset, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    std::memcpy(block.data() + offset, &bits, 4);
}

TEST(GunshipGlow, TwoGlowsAtThePointsAt112And128) {
    struct Case {
        size_t block;
        size_t glows;
    };
    // The guard asks for both points in full, 128 + 16 = 144 bytes. The last float read ends at
    // 140, yet a block of 143 already gives no glow, not even the first one.
    for (const Case& c : {Case{144, 2}, Case{143, 0}, Case{0, 0}, Case{200, 2}}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
        std::vector<uint8_t>& b = level.table.records[kFxSlot].pvars;
        b.assign(c.block, 0);
        if (c.block >= 144) {
            // Every byte of the words counts (no low byte of 0).
            for (size_t i = 0; i < 3; ++i) fx_put(b, 112 + 4 * i, 1.1f + float(i));
            for (size_t i = 0; i < 3; ++i) fx_put(b, 128 + 4 * i, -7.3f - float(i));
            fx_put(b, 124, 99.7f);  // the fourth word of the first point: not read
            fx_put(b, 140, 13.3f);
        }
        const FxBillboards g = unit_fx_hooks_a(level.table, level.game, kGunshipGlowRecord, kFxSlot);
        ASSERT_EQ(g.size(), c.glows) << c.block;
        if (c.glows == 0) continue;
        // Exact comparison works because the expected values are formed by the same float sums
        // that filled the block.
        EXPECT_EQ(g[0].position, (std::array<float, 3>{1.1f, 1.1f + 1.0f, 1.1f + 2.0f}));
        EXPECT_EQ(g[1].position, (std::array<float, 3>{-7.3f, -7.3f - 1.0f, -7.3f - 2.0f}));
        for (const FxBillboard& x : g) {
            EXPECT_EQ(x.half_size, 0.1f);
            EXPECT_EQ(x.camera_offset, 0.08f);
            EXPECT_EQ(x.colour, 0x2528AA28u);
        }
    }
    // Outside the table: nothing.
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    EXPECT_TRUE(unit_fx_hooks_a(level.table, level.game, kGunshipGlowRecord, 99).empty());
}

TEST(GlowItemsFromPvars, OneGlowPerIndexOfTheRange) {
    MobyRecord m;
    m.pvars.assign(176, 0);
    for (size_t i = 0; i < 4; ++i) fx_put(m.pvars, 112 + 16 * i, float(i));
    // The range is half open: (1, 4) gives indices 1, 2 and 3, read at 112 + 16 * index. Equal
    // bounds give nothing, and neither does a start above the end, where an unsigned difference
    // would wrap to a huge count.
    EXPECT_TRUE(glow_items_from_pvars(m, 1, 1).empty());
    EXPECT_TRUE(glow_items_from_pvars(m, 3, 1).empty());
    const FxBillboards g = glow_items_from_pvars(m, 1, 4);
    ASSERT_EQ(g.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(g[k].position[0], float(k + 1));
}

TEST(GlowQuadHook, TheQuadWhoseCornersTheUnitKeepsAt40To87) {
    struct Case {
        size_t block;
        bool drawn;
    };
    // Twelve floats from 40 end at 40 + 48 = 88, the smallest block that draws. A larger one gives
    // the same single quad.
    for (const Case& c : {Case{88, true}, Case{87, false}, Case{120, true}}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
        std::vector<uint8_t>& b = level.table.records[kFxSlot].pvars;
        b.assign(c.block, 0);
        // The bound stops the fill inside a short block: at 87 bytes the last float would end at
        // 88 and is left out.
        for (size_t k = 0; k < 12 && 40 + 4 * k + 4 <= c.block; ++k) fx_put(b, 40 + 4 * k, 10.0f + float(k));
        const FxBatches got = unit_fx_hooks_b(level.table, level.game, kGlowQuadRecord, kFxSlot);
        ASSERT_EQ(got.size(), c.drawn ? 1u : 0u) << c.block;
        if (!c.drawn) continue;
        const FxPrimBatch& batch = got[0];
        EXPECT_EQ(batch.texture, 11u);
        EXPECT_EQ(batch.flag_a, 1);
        EXPECT_EQ(batch.flag_b, 0);
        ASSERT_EQ(batch.prims.size(), 1u);
        const FxPrim& q = batch.prims[0];
        for (size_t corner = 0; corner < 4; ++corner) {
            // Corners lie packed at 12 bytes each with no fourth word, unlike the glow points.
            // Corner 2's y is float 7, at 40 + 28 = 68, and holds 17.
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(q.corners[corner][k], 10.0f + float(3 * corner + k));
            EXPECT_EQ(q.colours[corner], 0x202020FFu);  // R 255, G 32, B 32, A 32
        }
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
    }
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    EXPECT_FALSE(glow_quad_hook(level.table, level.game, 99));
}

}  // namespace
}  // namespace qz::game
