// The level-18 boss's glow sprites: their pulses by the clock global, the
// ten or twelve sprites and their points, and the guards.
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbp = vuduza_boss_pvar;
using test::kZideva2BossRow;

constexpr uint16_t kBossGlowRecord = 276;

// Packs red into the low byte and alpha into the high one. Each argument must stay within 0 to
// 255, or its upper bits spill into the next channel.
uint32_t boss_glow_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The arena's boss with glow point j at (j, 10 + j, 20 + j) and a body
// colour of its own.
struct BossGlowRig {
    test::Zideva2Arena arena;
    BossGlowRig() {
        // All twelve points are written whatever the sprite count. Each is a vec4, hence the
        // stride of 16 bytes, and no two share a coordinate, so a sprite placed on the wrong point
        // fails on its position.
        for (uint64_t j = 0; j < 12; ++j) {
            const float v = static_cast<float>(j);
            pvar_write_vec4(arena.level.table, kZideva2BossRow, vbp::kGlowPoints + 16 * j,
                            {Ps2Float::from_host(v), Ps2Float::from_host(10.0f + v), Ps2Float::from_host(20.0f + v),
                             Ps2Float::from_host(1.0f)});
        }
        pvar_write_u32(arena.level.table, kZideva2BossRow, vbp::kGlowColour, 0x30425a6bu);
    }
    void extra(bool on) { pvar_write_u32(arena.level.table, kZideva2BossRow, vbp::kGlowExtra, on ? 1u : 0u); }
    // An empty optional removes the global altogether, which keeps "never stamped" apart from a
    // stamp of 0.
    void stamp(std::optional<uint32_t> b) {
        auto& g = arena.level.game.console_globals;
        if (b) g[kVuduzaBossClockGlobal] = *b;
        else g.erase(kVuduzaBossClockGlobal);
    }
    std::vector<FxBillboard> glow() {
        return vuduza_boss_glow_hook(arena.level.table, arena.level.game, kZideva2BossRow);
    }
};

TEST(VuduzaBossGlow, PulsesBeatByTheClockOverSixtyAndThirtyFrames) {
    struct Case {
        const char* what;
        std::optional<uint32_t> stamp;
        float scale;
        uint32_t child, attack;
    };
    // e = 0.4999987 at the start of a beat, 0.9985943 three quarters in and
    // 0.4750103 half way (the sweep is 6.18318, short of a full turn).
    const Case cases[] = {
        {"no clock", std::nullopt, 1.0f, boss_glow_rgba(128, 64, 32, 80), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 0", 0, 1.0f, boss_glow_rgba(128, 64, 32, 80), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 45", 45, 1.0f, boss_glow_rgba(128, 64, 0, 32), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 30", 30, 1.0f, boss_glow_rgba(128, 64, 33, 82), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 60 starts the next beat", 60, 1.0f, boss_glow_rgba(128, 64, 32, 80), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 15", 15, 1.0f, boss_glow_rgba(128, 64, 63, 127), boss_glow_rgba(128, 80, 0, 128)},
        {"stamp 22", 22, 1.0f, boss_glow_rgba(128, 64, 56, 116), boss_glow_rgba(128, 64, 0, 128)},
        {"the stamp is unsigned", 0xFFFFFFFFu, 1.0f, boss_glow_rgba(128, 64, 63, 127),
         boss_glow_rgba(128, 80, 0, 128)},
        {"periods of 30 and 15 frames", 15, 0.5f, boss_glow_rgba(128, 64, 33, 82), boss_glow_rgba(128, 80, 0, 128)},
        {"periods of 2 and 1 frames", 1, 0.03f, boss_glow_rgba(128, 64, 33, 82), boss_glow_rgba(128, 80, 0, 128)},
        {"periods under 2 frames are 1", 45, 0.02f, boss_glow_rgba(128, 64, 32, 80),
         boss_glow_rgba(128, 80, 0, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossGlowRig rig;
        rig.arena.level.game.frame_time_factor = Ps2Float::from_host(c.scale);
        rig.stamp(c.stamp);
        // Without the extra sprites, indices 2 and 3 would hold body sprites, and the attack
        // colours could not be checked.
        rig.extra(true);
        const std::vector<FxBillboard> g = rig.glow();
        ASSERT_EQ(g.size(), 12u);
        EXPECT_EQ(g[0].colour, c.child);
        EXPECT_EQ(g[1].colour, c.child);
        EXPECT_EQ(g[2].colour, c.attack);
        EXPECT_EQ(g[3].colour, c.attack);
    }
}

TEST(VuduzaBossGlow, TenSpritesOrTwelveWhileTheAttackJointsGlow) {
    struct Case {
        bool extra;
        std::vector<uint64_t> points;
        std::vector<float> half, pull;
    };
    // Eight body sprites follow the leading ones in both cases. Sprite i sits on point i either
    // way, so the flag moves the body from points 2 to 9 onto points 4 to 11.
    const std::vector<float> body_half(8, 0.7f), body_pull(8, 0.5f);
    auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, join({0.25f, 0.25f}, body_half), join({-0.15f, -0.15f}, body_pull)},
        {true,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         join({0.25f, 0.25f, 1.0f, 1.0f}, body_half),
         join({-0.15f, -0.15f, 0.0f, 0.0f}, body_pull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra ? "attack joints" : "no attack joints");
        BossGlowRig rig;
        rig.stamp(45);
        rig.extra(c.extra);
        const std::vector<FxBillboard> g = rig.glow();
        ASSERT_EQ(g.size(), c.points.size());
        const size_t body_from = c.extra ? 4 : 2;
        for (size_t i = 0; i < g.size(); ++i) {
            const float j = static_cast<float>(c.points[i]);
            EXPECT_EQ(g[i].position, (std::array<float, 3>{j, 10.0f + j, 20.0f + j})) << i;
            EXPECT_EQ(g[i].half_size, c.half[i]) << i;
            EXPECT_EQ(g[i].camera_offset, c.pull[i]) << i;
            // Body sprites keep the colour stored in the boss's block, unpulsed, even though the
            // clock is stamped.
            if (i >= body_from) {
                EXPECT_EQ(g[i].colour, 0x30425a6bu) << i;
            }
        }
    }
}

TEST(VuduzaBossGlow, NothingForARowPastTheTableAnotherClassOrAShortBlock) {
    BossGlowRig rig;
    // The untouched rig yields ten sprites, which shows that the empty results below come from the
    // one thing each changes.
    EXPECT_EQ(rig.glow().size(), 10u);
    EXPECT_TRUE(vuduza_boss_glow_hook(rig.arena.level.table, rig.arena.level.game, rig.arena.level.table.size())
                    .empty());
    {
        BossGlowRig other;
        other.arena.m().class_id = 1423;
        EXPECT_TRUE(other.glow().empty());
    }
    {
        BossGlowRig short_block;
        // Shortened only after the rig's constructor has written its points and colour; one byte
        // under kBlock is enough to give no sprites.
        short_block.arena.m().pvars.resize(vbp::kBlock - 1);
        EXPECT_TRUE(short_block.glow().empty());
    }
}

TEST(VuduzaBossGlow, TheEffectRecordDrawsTheGlowOfTheFramesClock) {
    BossGlowRig rig;
    // The frame is set before the context is built and the update runs. The rig's stamp is not
    // used here, so the clock has to come from the update.
    rig.arena.frame = 45;
    ServicesContext ctx = rig.arena.context();
    vuduza_boss_update(ctx, kZideva2BossRow);
    const FxBillboards drawn =
        unit_fx_hooks_a(rig.arena.level.table, rig.arena.level.game, kBossGlowRecord, kZideva2BossRow);
    EXPECT_EQ(drawn, rig.glow());
    ASSERT_GE(drawn.size(), 2u);
    // Equality with the direct call would also hold if both saw no clock. This colour belongs to
    // stamp 45; without a clock it would be blue 32 and alpha 80.
    EXPECT_EQ(drawn[0].colour, boss_glow_rgba(128, 64, 0, 32));
}

}  // namespace
}  // namespace qz::game
