// Level 14's rail bot: the glow record's frame hook (the viewpoint stored
// with its non-finite lanes made finite) and effect hook (two quads in one
// list, facing the stored viewpoint; nothing for a short block or a row past
// the table), through the built hooks and the dispatchers.
#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/rail_bot.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Runs the glow record's two hooks on one moby row and compares the stored viewpoint and the drawn
// quads with exact values. The rig gives row 2 the class and a zeroed pvar block. The frame hook
// writes the level's view position into that block, and the effect hook later builds its quads
// from the block, so a test either puts the viewpoint there itself or calls hook() before fx().
constexpr uint64_t kRailBotRow = 2;
constexpr uint16_t kRailBotGlowsRecord = 360;

// The block has exactly the size the hooks ask for, so a test can cut one byte off to reach the
// refusal.
struct RailBotGlowRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    RailBotGlowRig() {
        MobyRecord& m = level.table.records[kRailBotRow];
        m.class_id = kRailBotClass;
        m.pvars.assign(kRailBotBlockBytes, 0);
    }
    // Writes three lanes at steps of 4 bytes and leaves the fourth lane of the slot as it was.
    void put(uint64_t offset, std::array<float, 3> p) {
        for (uint64_t k = 0; k < 3; ++k) pvar_write_f32(level.table, kRailBotRow, offset + 4 * k, f(p[k]));
    }
    void hook() {
        ServicesContext ctx = level.context(1);
        unit_frame_hooks_with(default_unit_hooks(), ctx, kRailBotGlowsRecord, kRailBotRow);
    }
    FxBatches fx() { return unit_fx_hooks_b_with(default_unit_hooks(), level.table, level.game, kRailBotGlowsRecord, kRailBotRow); }
};

TEST(VoruzizRailBotGlows, TheFrameHookStoresTheViewpointWithFiniteLanes) {
    // As floats these are +infinity, a NaN with the sign bit set, and the largest finite value.
    const uint32_t inf = 0x7F800000u, nan_neg = 0xFFC00000u, big = 0x7F7FFFFFu;
    struct Case {
        uint32_t x, y, z;
        uint32_t want_x, want_y, want_z;
    };
    // A non-finite lane becomes the largest finite value of its own sign: -infinity and the
    // negative NaN both give 0xFF7FFFFF, and the NaN 0x7F800001 gives 0x7F7FFFFF. A lane already
    // at that limit stays as it is.
    for (const Case& c : {Case{f(1.5f).bits, f(-2).bits, f(3).bits, f(1.5f).bits, f(-2).bits, f(3).bits},
                          Case{inf, inf | 0x80000000u, nan_neg, big, big | 0x80000000u, big | 0x80000000u},
                          Case{0x7F800001u, 0x7F7FFFFFu, 0u, big, big, 0u}}) {
        RailBotGlowRig rig;
        // The w of 7 would show up if the hook copied it instead of writing 1.
        rig.level.view_position = {Ps2Float::from_bits(c.x), Ps2Float::from_bits(c.y), Ps2Float::from_bits(c.z), f(7)};
        rig.hook();
        const Ps2Vec v = pvar_read_vec4(rig.level.table, kRailBotRow, rail_bot_pvar::kViewPoint);
        EXPECT_EQ(v.x.bits, c.want_x) << std::hex << c.x;
        EXPECT_EQ(v.y.bits, c.want_y) << std::hex << c.y;
        EXPECT_EQ(v.z.bits, c.want_z) << std::hex << c.z;
        EXPECT_EQ(v.w, f(1.0f)) << "w is 1 whatever the viewpoint's";
    }
    RailBotGlowRig shortened;
    // One byte short, and filled with 0xAB so that a stray write into the block shows.
    shortened.level.table.records[kRailBotRow].pvars.assign(kRailBotBlockBytes - 1, 0xAB);
    shortened.level.view_position = {f(1), f(2), f(3), f(1)};
    shortened.hook();
    EXPECT_EQ(shortened.level.table.records[kRailBotRow].pvars, std::vector<uint8_t>(kRailBotBlockBytes - 1, 0xAB));
}

TEST(VoruzizRailBotGlows, TheEffectHookDrawsTheEyeGlowThenJointSixsInOneList) {
    RailBotGlowRig rig;
    rig.put(rail_bot_pvar::kGlowEye, {0, 0, 0});
    rig.put(rail_bot_pvar::kGlowSix, {4, 5, 6});
    rig.put(rail_bot_pvar::kViewPoint, {10, 0, 0});
    const FxBatches lists = rig.fx();
    ASSERT_EQ(lists.size(), 1u);
    const FxPrimBatch& b = lists[0];
    EXPECT_EQ(b.texture, 11u);
    EXPECT_EQ(b.flag_a, 1);
    EXPECT_EQ(b.flag_b, 0);
    ASSERT_EQ(b.prims.size(), 2u);
    // Seen along +x from (10, 0, 0): side +y, up +z, half-size 0.4.
    EXPECT_EQ(b.prims[0].corners, (std::array<std::array<float, 3>, 4>{
                                      {{0, -0.4f, 0.4f}, {0, -0.4f, -0.4f}, {0, 0.4f, 0.4f}, {0, 0.4f, -0.4f}}}));
    EXPECT_EQ(b.prims[0].colours, (std::array<uint32_t, 4>{0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu}));
    EXPECT_EQ(b.prims[1].colours[2], 0x202020FFu) << "R 0xFF, G and B 0x20, alpha 0x20";
    // This quad is not aligned to the axes, so its corners are checked against the shared quad
    // builder, and the width below checks its size separately.
    EXPECT_EQ(b.prims[1], fx_glow_quad({10, 0, 0}, {4, 5, 6}, 0.2f, {}, 0x202020FFu));
    // Corners 0 and 2 differ by the side vector alone, so their distance is twice the half-size: 2
    // * 0.2 = 0.4 for this quad.
    const auto width = [](const FxPrim& q) {
        const float dx = q.corners[0][0] - q.corners[2][0], dy = q.corners[0][1] - q.corners[2][1],
                    dz = q.corners[0][2] - q.corners[2][2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    EXPECT_NEAR(width(b.prims[1]), 0.4f, 1e-5f);
}

TEST(VoruzizRailBotGlows, TheEffectHookNeedsTheWholeBlockAndARowInTheTable) {
    struct Case {
        uint64_t bytes;
        size_t lists;
    };
    // With the block zeroed, the viewpoint and both glow points coincide at the origin, and the
    // list still has to be there.
    for (const Case& c : {Case{kRailBotBlockBytes, 1}, Case{kRailBotBlockBytes - 1, 0}, Case{600, 1}, Case{0, 0}}) {
        RailBotGlowRig rig;
        rig.level.table.records[kRailBotRow].pvars.assign(c.bytes, 0);
        EXPECT_EQ(rig.fx().size(), c.lists) << c.bytes;
    }
    RailBotGlowRig rig;
    // An index equal to the table's size is the first one past its end.
    EXPECT_TRUE(voruziz_rail_bot_glows_fx(rig.level.table, rig.level.table.size()).empty());
    EXPECT_TRUE(voruziz_rail_bot_glows_fx(rig.level.table, 1).empty()) << "an empty block";
}

// The frame hook queued in a tick runs before the draw: the glows then face
// that tick's viewpoint.
TEST(VoruzizRailBotGlows, TheGlowsFaceTheViewpointTheFrameHookStored) {
    RailBotGlowRig rig;
    rig.put(rail_bot_pvar::kGlowEye, {1, 2, 3});
    // Both viewpoints go through the same rig, so the second pass also shows that the hook
    // replaces the viewpoint stored before.
    for (const std::array<float, 3>& view : {std::array<float, 3>{1, 12, 3}, std::array<float, 3>{-9, 2, 3}}) {
        rig.level.view_position = {f(view[0]), f(view[1]), f(view[2]), f(1)};
        rig.hook();
        const FxBatches lists = rig.fx();
        const FxPrim& q = lists.at(0).prims.at(0);
        EXPECT_EQ(q, fx_glow_quad(view, {1, 2, 3}, 0.4f, {}, 0x80FFFFFFu));
        // Seen along y, from (1, 12, 3), the side runs along x and corner 0 keeps the centre's y
        // of 2. Seen along x, from (-9, 2, 3), the side runs along y and the corner is 0.4 off.
        const float along_y = std::abs(q.corners[0][1] - 2.0f);
        EXPECT_NEAR(along_y, view[1] == 12 ? 0.0f : 0.4f, 1e-6f) << "the quad lies across the line of sight";
    }
}

}  // namespace
}  // namespace qz::game
