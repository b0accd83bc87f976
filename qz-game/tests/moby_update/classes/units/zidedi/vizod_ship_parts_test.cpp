// The boss ship's shield over the zidedi arena: fading in and growing to
// four times its class scale, held while the boss is present, shrinking and
// fading out once it is gone (after finishing its fade-in), then removed;
// the alpha of the fades, the texture scroll, the block grown, no class
// data; a headless run, pinned.
#include <bit>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_attacks.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace vsp = vizod_shield_pvar;
namespace vss = vizod_shield_state;
using formats::Ps2Float;

constexpr uint64_t kShieldBossRow = 2, kShieldRow = 3;

// The boss in row 2, its shield (class scale 0.5, grid byte 3) in row 3,
// linked to it, new.
struct ShieldRig : test::ZidediArena {
    explicit ShieldRig(bool class_data = true) {
        moby(kShieldBossRow).class_id = kVizodShipClass;
        moby(kShieldBossRow).state = 3;
        MobyRecord& s = moby(kShieldRow);
        s.class_id = kVizodShipShieldClass;
        s.state = vss::kNew;
        s.scale = Ps2Float::from_host(0.5f);
        s.pvars.assign(vsp::kBlock, 0);
        pvar_write_u32(ctx.table, kShieldRow, vsp::kBoss, uint32_t{kShieldBossRow + 1});
        if (class_data) {
            MobySpawnTemplate c;
            c.scale = Ps2Float::from_host(0.5f);
            c.kept_in_grid = 3;
            level.level.classes->templates[kVizodShipShieldClass] = c;
        }
    }
    MobyRecord& shield() { return moby(kShieldRow); }
    void tick() { vizod_ship_shield_update(ctx, kShieldRow); }
    float fade() const { return pvar_read_word(ctx.table, kShieldRow, vsp::kFade).to_host(); }
    int32_t scroll() const { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kShieldRow, vsp::kScroll)); }
};

TEST(VizodShipShield, FadesInGrowsHoldsThenShrinksFadesOutAndGoes) {
    ShieldRig r;
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingIn);
    EXPECT_EQ(r.shield().kept_in_grid, 3);
    // The plain model of the fade-in: +0.02 a tick, the scale a tenth of the way to 2.0.
    float fade = 0.0f, scale = 0.5f;
    int ticks = 0;
    while (r.shield().state == vss::kFadingIn) {
        r.tick();
        ++ticks;
        fade += 0.02f;
        scale += (2.0f - scale) * 0.1f;
        if (fade >= 1.0f) fade = 1.0f;
        ASSERT_EQ(r.fade(), fade) << ticks;
        ASSERT_EQ(r.shield().scale.to_host(), scale) << ticks;
        ASSERT_EQ(r.shield().alpha, uint8_t(fade * 60.0f)) << ticks;
        ASSERT_LT(ticks, 60);
    }
    EXPECT_GE(ticks, 50);
    EXPECT_LE(ticks, 51);
    EXPECT_EQ(r.shield().alpha, 60);
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp);
    EXPECT_NEAR(r.shield().scale.to_host(), 2.0f, 0.01f);
    r.moby(kShieldBossRow).state = 254;  // the boss gone
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingOut);
    ticks = 0;
    while (r.shield().state == vss::kFadingOut) {
        const float before = r.shield().scale.to_host();
        r.tick();
        ++ticks;
        EXPECT_LT(r.shield().scale.to_host(), before);
        ASSERT_LT(ticks, 60);
    }
    EXPECT_GE(ticks, 50);
    EXPECT_LE(ticks, 51);
    EXPECT_EQ(r.shield().state, vss::kDone);
    EXPECT_EQ(r.fade(), 0.0f);
    EXPECT_EQ(r.shield().alpha, 0);
    r.tick();
    EXPECT_EQ(r.shield().state, 253) << "removed";
}

TEST(VizodShipShield, ABossGoneDuringTheFadeInLetsItFinishFirst) {
    ShieldRig r;
    r.tick();
    r.moby(kShieldBossRow).state = 253;
    for (int k = 0; k < 10; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingIn);
    EXPECT_GT(r.fade(), 0.15f);
    for (int k = 0; k < 45 && r.shield().state == vss::kFadingIn; ++k) r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp);
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kFadingOut);
}

TEST(VizodShipShield, LinksThatCountAsAbsent) {
    for (const int32_t link : {0, -1, 1000}) {
        ShieldRig r;
        pvar_write_u32(r.ctx.table, kShieldRow, vsp::kBoss, std::bit_cast<uint32_t>(link));
        r.shield().state = vss::kUp;
        r.tick();
        EXPECT_EQ(r.shield().state, vss::kFadingOut) << link;
    }
    ShieldRig r;
    r.shield().state = vss::kUp;
    r.tick();
    EXPECT_EQ(r.shield().state, vss::kUp) << "its boss present";
}

TEST(VizodShipShield, WithoutClassDataItEasesTowardNothingAndTheBlockGrows) {
    ShieldRig r(false);
    r.shield().pvars.assign(3, 0);
    r.tick();
    EXPECT_EQ(r.shield().pvars.size(), vsp::kBlock);
    EXPECT_EQ(r.shield().kept_in_grid, 0);
    r.tick();
    EXPECT_EQ(r.shield().scale.to_host(), 0.45f);
}

TEST(VizodShipShield, TheTextureScrollsBack64ATickWrapped) {
    ShieldRig r;
    r.tick();
    EXPECT_EQ(r.scroll(), 4096 - 64);
    r.tick();
    EXPECT_EQ(r.scroll(), 4096 - 128);
    r.shield().state = vss::kDone;
    const int32_t before = r.scroll();
    r.tick();
    EXPECT_EQ(r.scroll(), before) << "removed: no scroll";
}

void shield_digest(Digest& d, const std::unique_ptr<ShieldRig>& r) {
    const MobyRecord& s = r->ctx.table[kShieldRow];
    d.add(s.state, s.scale, s.alpha, s.kept_in_grid, s.pvars, r->ctx.game.shared_angles.size());
}

const test::GoldenDigests kShieldGoldens[] = {
    {"VizodShipShield", 200, 0xb7838c7f34ae8418,
     {0xe3ab6098d7c4f524, 0x6489e80508059b8c, 0x935a5377005585a0, 0x26149b895e5a5950, 0x4869ac86af23f9b7}},
};

TEST(VizodShipShieldHeadless, UpHeldAndGoneRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShieldRig>(); };
    const auto tick = [](std::unique_ptr<ShieldRig>& r, uint64_t t) {
        if (t == 90) r->moby(kShieldBossRow).state = 254;
        r->tick();
    };
    const auto digests = test::run_headless(build, tick, shield_digest, 200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shield_digest, 200)));
    EXPECT_TRUE(test::matches_golden(kShieldGoldens, "VizodShipShield", digests));
}

}  // namespace
}  // namespace qz::game
