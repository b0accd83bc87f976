// The level-1 falling drip on the creature arena: its fall and spin, its
// landing on the water (the sound once, the ripple, the splash, the slow
// sinking and the shrinking shadow), a second landing while landed, the
// removing surfaces, its lifetime; a headless run, pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz_units.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dp = drip_pvar;

constexpr uint64_t kDrip = test::kMe;

// A drip over the pool (x, y 136) at z 9, falling at 0.1 a tick under
// gravity 0.01 with spin 0.2 and 200 ticks to live; free slots for splashes.
struct DripRig : test::ArenaRig {
    static MobySpawnTemplate splash_template() {
        MobySpawnTemplate t;
        t.scale = f(0.25f);
        return t;
    }
    DripRig(float x = 136.0f, float y = 136.0f, int32_t life = 200)
        : ArenaRig(1, test::SyntheticLevelBuilder().dynamic_slots(8).class_template(775, splash_template())) {
        MobyRecord& m = moby(kDrip);
        m.class_id = kDripClass;
        m.state = 1;
        m.position = {f(x), f(y), f(9.0f), f(1.0f)};
        m.shadow_size = f(1.0f);
        m.pvars.assign(dp::kBlock, 0);
        pvar_write_vec4(ctx.table, kDrip, dp::kVelocity, {f(0), f(0), f(-0.1f), f(0)});
        pvar_write_f32(ctx.table, kDrip, dp::kGravity, f(0.01f));
        pvar_write_u32(ctx.table, kDrip, dp::kLifetime, static_cast<uint32_t>(life));
        pvar_write_f32(ctx.table, kDrip, dp::kSpin, f(0.2f));
    }
    float word(uint64_t o) const { return pvar_read_word(ctx.table, kDrip, o).to_host(); }
    uint32_t u32(uint64_t o) const { return pvar_read_u32(ctx.table, kDrip, o); }
    bool gone() { return moby(kDrip).state >= moby_state::kRemovedStatic; }
    void update() {
        drip_update(ctx, kDrip);
        ++ctx.frame;
    }
    size_t splashes() {
        size_t n = 0;
        for (const MobyRecord& r : ctx.table.records) n += r.class_id == 775 && r.state != moby_state::kFree;
        return n;
    }
};

TEST(Drip, FallsAndSpinsUnderItsGravity) {
    DripRig rig;
    rig.update();
    EXPECT_FLOAT_EQ(rig.word(dp::kVelocity + 8), -0.11f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).position.z.to_host(), 9.0f - 0.11f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).rotation.x.to_host(), 0.2f);
    EXPECT_EQ(rig.u32(dp::kLifetime), 199u);
    EXPECT_EQ(rig.u32(dp::kLanded), 0u);
    EXPECT_TRUE(rig.game().moby_events.empty());
    DripRig short_block;
    short_block.moby(kDrip).pvars.resize(28);
    short_block.update();
    EXPECT_EQ(short_block.moby(kDrip).position.z.to_host(), 9.0f) << "a short block: nothing";
}

TEST(Drip, ALifetimeOfZeroOrOneEndsInTheFirstTick) {
    for (int32_t life : {0, 1, -3}) {
        DripRig rig(136, 136, life);
        rig.update();
        EXPECT_TRUE(rig.gone()) << life;
    }
    DripRig two(136, 136, 2);
    two.update();
    EXPECT_FALSE(two.gone());
    two.update();
    EXPECT_TRUE(two.gone());
}

TEST(Drip, LandingOnTheWaterSplashesOnceWithItsSoundAndSinks) {
    DripRig rig;
    const WaterBodies before = *rig.game().water_state.water_bodies;
    int ticks = 0;
    while (rig.u32(dp::kLanded) == 0 && ticks < 40) {
        rig.update();
        ++ticks;
    }
    ASSERT_EQ(rig.u32(dp::kLanded), 1u) << "landed on the surface at z 8";
    ASSERT_FALSE(rig.gone());
    EXPECT_EQ(rig.game().moby_events.size(), 1u);
    EXPECT_EQ(rig.game().moby_events[0].slot, kDrip);
    EXPECT_EQ(rig.game().moby_events[0].class_id, kDripClass);
    EXPECT_EQ(rig.game().moby_events[0].sound, 0);
    EXPECT_EQ(rig.game().moby_events[0].kind, 0u);
    EXPECT_EQ(rig.splashes(), 1u);
    for (const MobyRecord& r : rig.ctx.table.records)
        if (r.class_id == 775 && r.state != moby_state::kFree) {
            EXPECT_EQ(r.scale.to_host(), 0.5f) << "a splash of twice its class's scale";
            EXPECT_EQ(r.position.z.to_host(), 8.0f) << "on the surface hit";
        }
    EXPECT_NE(*rig.game().water_state.water_bodies, before) << "the ripple";
    EXPECT_EQ(rig.u32(dp::kLifetime), 119u);
    EXPECT_EQ(rig.word(dp::kVelocity + 8), -0.025000002f);
    EXPECT_EQ(rig.word(dp::kGravity), 0.00022222225f);
    EXPECT_EQ(rig.word(dp::kSpin), 0.0f);
    EXPECT_FLOAT_EQ(rig.moby(kDrip).shadow_size.to_host(), 0.99f);
    // It sinks slowly.
    const float z = rig.moby(kDrip).position.z.to_host();
    rig.update();
    EXPECT_FLOAT_EQ(rig.moby(kDrip).position.z.to_host(), z - 0.025000002f - 0.00022222225f);
    // Through the surface again while landed: a splash and a new lifetime,
    // no second sound.
    for (int i = 0; i < 20; ++i) rig.update();
    rig.moby(kDrip).position.z = f(8.01f);
    rig.update();
    EXPECT_EQ(rig.splashes(), 2u);
    EXPECT_EQ(rig.u32(dp::kLifetime), 119u);
    EXPECT_EQ(rig.game().moby_events.size(), 1u);
    // The pool's floor is a floor surface (flags bit 0): it ends the drip.
    while (!rig.gone()) rig.update();
    EXPECT_EQ(rig.splashes(), 2u);
    EXPECT_LT(rig.moby(kDrip).position.z.to_host(), 4.1f);
    EXPECT_GT(rig.u32(dp::kLifetime), 0u) << "removed before its lifetime ran out";
}

TEST(Drip, ItsLifetimeRunsOutAfterLanding) {
    DripRig rig(136, 136, 5);
    rig.moby(kDrip).position.z = f(8.2f);
    int ticks = 0;
    while (!rig.gone() && ticks < 400) {
        rig.update();
        ++ticks;
    }
    EXPECT_TRUE(rig.gone());
    EXPECT_GT(ticks, 100) << "landing renewed the lifetime";
}

// Headless: a drip over the pool and, each time it is gone, a new one
// along the floor and the pool's edge; 600 ticks, pinned.
struct DripRun {
    DripRig rig;
    void tick(uint64_t) {
        if (!rig.gone()) rig.update();
        if (rig.gone()) {
            MobyRecord& m = rig.moby(kDrip);
            m.state = 1;
            const float x = 100.0f + static_cast<float>(rig.ctx.frame % 70);
            m.position = {f(x), f(136.0f), f(9.5f), f(1.0f)};
            pvar_write_vec4(rig.ctx.table, kDrip, dp::kVelocity, {f(0.01f), f(0), f(-0.05f), f(0)});
            pvar_write_u32(rig.ctx.table, kDrip, dp::kLifetime, 90);
            pvar_write_u32(rig.ctx.table, kDrip, dp::kLanded, 0);
            pvar_write_f32(rig.ctx.table, kDrip, dp::kGravity, f(0.004f));
        }
    }
};

void drip_digest(Digest& d, const std::unique_ptr<DripRun>& r) {
    const MobyRecord& m = r->rig.ctx.table.records[kDrip];
    d.add(m.position, m.rotation, m.pvars, m.state, m.shadow_size, r->rig.ctx.seed);
    d.add(static_cast<uint64_t>(r->rig.ctx.game.moby_events.size()));
    if (r->rig.ctx.game.water_state.water_bodies) d.add(*r->rig.ctx.game.water_state.water_bodies);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kDripGoldens[] = {
    {"Drip", 600, 0x9f81b11bea2e1324,
     {0x120da4b7cde29f6a, 0xaabe0e559b734c7b, 0x42e7c44a2b445724, 0x16b7c11978e267b4, 0xd0cc3dcdfcb4b17a,
      0xb1bf8ada60fd0d40, 0x19895c80d570ff96, 0xb17cc43eab5f47c1, 0xd93b4acd93b0ad5d, 0xc025961b9b2c9145,
      0x5c2fa834468e3ccc}},
};

TEST(DripHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DripRun>(); };
    const auto tick = [](std::unique_ptr<DripRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, drip_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, drip_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDripGoldens, "Drip", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
