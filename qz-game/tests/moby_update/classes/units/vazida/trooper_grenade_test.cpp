// The trooper's grenade: the short block, the first step at the thrown
// velocity with gravity after it, the bounce off the floor (the normal part
// turned back, the whole velocity quartered), the rest on upward ground and
// its 90-frame fuse, the fuse of 1, the blink table, the blast.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/trooper_grenade.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vgt_h = creature_host;
namespace vgt_p = vazida_grenade_pvar;
namespace vgt_s = vazida_grenade_state;

constexpr uint64_t kVgt = 1;
// Taken from the z velocity once a tick, after the move.
constexpr float kVgtGravity = 0.002777778f;

// Only the grenade is updated, so whatever else a test places stays where it was put. The getters
// read the block afresh on each call, so a value kept from before a tick is the old one.
struct GrenadeRig : test::VazidaLevel {
    int32_t fuse() { return vgt_h::pvar_i32(ctx.table, kVgt, vgt_p::kFuse); }
    vgt_h::Vec4 v() { return vgt_h::pvar_vec(ctx.table, kVgt, vgt_p::kVelocity); }
    void tick() {
        ++ctx.frame;
        vazida_grenade_update(ctx, kVgt);
    }
};

TEST(VazidaGrenade, AShortBlockDoesNothing) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 12, 0.05f, 0, 0, 300);
    // The fuse is the four-byte value at offset 40 and ends at 44, so 43 bytes cut off its last
    // byte. The comparison of the whole record then shows that nothing at all was written.
    r.moby(kVgt).pvars.resize(43);
    const MobyRecord before = r.moby(kVgt);
    r.tick();
    EXPECT_EQ(r.moby(kVgt), before);
}

TEST(VazidaGrenade, TheFirstStepUsesTheThrownVelocityAndGravityComesAfter) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 12, 0.05f, -0.02f, 0.1f, 300);
    r.tick();
    EXPECT_FLOAT_EQ(r.moby(kVgt).position.x.to_host(), 100.05f);
    EXPECT_FLOAT_EQ(r.moby(kVgt).position.y.to_host(), 109.98f);
    // Gravity first would have given 12.0972 here instead of 12.1; it shows only in the velocity
    // left for the next step, 0.1 - 0.002777778.
    EXPECT_FLOAT_EQ(r.moby(kVgt).position.z.to_host(), 12.1f);
    EXPECT_EQ(r.v(), (vgt_h::Vec4{0.05f, -0.02f, 0.1f - kVgtGravity, 0.0f}));
    EXPECT_EQ(r.fuse(), 299);
    EXPECT_EQ(r.moby(kVgt).state, vgt_s::kFlying);
}

TEST(VazidaGrenade, ABounceTurnsTheNormalPartBackAndQuartersTheWhole) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 8.4f, 0.02f, 0.01f, -0.2f, 300);
    // The bounce quarters all four components, so w gets a value that shows it: 0.4 becomes 0.1.
    pvar_write_f32(r.ctx.table, kVgt, vgt_p::kVelocity + 12, vgt_h::w(0.4f));
    r.tick();
    const vgt_h::Vec4 v = r.v();
    EXPECT_FLOAT_EQ(v[0], 0.005f);
    EXPECT_FLOAT_EQ(v[1], 0.0025f);
    // The z part -0.2 is turned to 0.2 and quartered to 0.05, and gravity is taken off after that.
    // x and y lie along the floor, so they keep their sign: 0.02 / 4 = 0.005.
    EXPECT_FLOAT_EQ(v[2], 0.05f - kVgtGravity);
    EXPECT_FLOAT_EQ(v[3], 0.1f) << "w too";
    // A free step would have ended at 8.4 - 0.2 = 8.2.
    EXPECT_GT(r.moby(kVgt).position.z.to_host(), 8.2f) << "pushed out of the floor";
    EXPECT_EQ(r.moby(kVgt).state, vgt_s::kFlying) << "too fast to rest";
}

TEST(VazidaGrenade, ItBouncesOffAMobyButNotOffItsThrower) {
    // The thrower is kept as its row + 1: 0 names nobody, and 3 names the moby in row 2 that
    // stands in the way.
    for (const int32_t thrower : {0, 3}) {
        GrenadeRig r;
        r.stand(2, 101, 110, 12);
        r.grenade(kVgt, 100.2f, 110, 12, 0.5f, 0, 0, 300, thrower);
        r.tick();
        const vgt_h::Vec4 v = r.v();
        if (thrower == 0) {
            EXPECT_FLOAT_EQ(v[0], -0.125f) << "turned back and quartered";
        } else {
            EXPECT_FLOAT_EQ(v[0], 0.5f) << "the thrower is left out";
        }
    }
}

TEST(VazidaGrenade, RestsOnUpwardGroundWhenSlowAndBlowsUp90FramesLater) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 8.2f, 0.0f, 0.0f, -0.001f, 300);
    r.tick();
    ASSERT_EQ(r.moby(kVgt).state, vgt_s::kResting);
    EXPECT_EQ(r.fuse(), 89) << "90 frames, the first already counted";
    // Counts ticks, the one above included. The fuse goes from 89 to 0 in 89 more, so the loop
    // ends with n at 90 and the blast follows at 91. The limit of 200 keeps a grenade that stays
    // at rest from hanging the test.
    int n = 1;
    while (r.moby(kVgt).state == vgt_s::kResting && n < 200) r.tick(), ++n;
    EXPECT_EQ(r.moby(kVgt).state, vgt_s::kExploding);
    // Taken just before the blast's tick, so that index is the first event the blast adds.
    const size_t events = r.game().moby_events.size();
    r.tick();
    ++n;
    EXPECT_EQ(n, 91) << "the blast's tick, 90 after the rest";
    EXPECT_TRUE(r.gone(kVgt));
    ASSERT_GT(r.game().moby_events.size(), events);
    EXPECT_EQ(r.game().moby_events[events].sound, 0);
    EXPECT_EQ(r.game().moby_events[events].slot, kVgt);
}

TEST(VazidaGrenade, ASlowGrenadeAgainstAWallDoesNotRest) {
    GrenadeRig r;
    r.upright_wall(2, 700, 101, 110, 8);
    r.grenade(kVgt, 100.8f, 110, 10, 0.001f, 0, 0, 300);
    r.tick();
    EXPECT_EQ(r.moby(kVgt).state, vgt_s::kFlying) << "the wall faces sideways";
    EXPECT_FLOAT_EQ(r.v()[0], -0.00025f) << "turned back and quartered";
}

// A fuse of 0 would pass the blink test, being a multiple of the period, but the tick that brings
// it to 0 changes the state instead. The blast and the removal come one tick later.
TEST(VazidaGrenade, AFuseOfOneEndsWithoutABlink) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 12, 0.0f, 0.0f, 0.0f, 1);
    r.tick();
    EXPECT_EQ(r.moby(kVgt).state, vgt_s::kExploding);
    EXPECT_EQ(r.fuse(), 0);
    EXPECT_EQ(r.moby(kVgt).pvars[vgt_p::kFlashRed], 0) << "no blink";
    EXPECT_FALSE(r.gone(kVgt));
    r.tick();
    EXPECT_TRUE(r.gone(kVgt));
}

TEST(VazidaGrenade, TheBlastRaisesItsFarShellsOnlyForAHeroBeyondFourUnits) {
    struct Case {
        float hero_gap;
        int shells;
    };
    // The hero's distance along x decides: at 3.5 units two shells are made, at 4.5 the two far
    // ones are added.
    for (const Case c : {Case{3.5f, 2}, Case{4.5f, 4}}) {
        GrenadeRig r;
        r.grenade(kVgt, 100, 110, 8.5f, 0, 0, 0, 0);
        r.moby(kVgt).state = vgt_s::kExploding;
        r.hero_at(100.0f + c.hero_gap, 110, 8.5f);
        r.tick();
        int shells = 0;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (r.moby(s).class_id == 112 && !r.gone(s)) ++shells;
        EXPECT_EQ(shells, c.shells) << c.hero_gap;
    }
}

TEST(VazidaGrenade, BlinksBelowTheThresholdOnWholePeriods) {
    struct Case {
        int32_t fuse, threshold, period;
        bool blink;
    };
    // A blink needs a fuse strictly below the threshold that is a whole multiple of the period: 40
    // under 45 with period 10 blinks, 44 is no multiple, and 45 is not below. A period of 0 must
    // not divide; the fuse of 7 blinks with it.
    const Case cases[] = {{40, 45, 10, true},  {44, 45, 10, false}, {45, 45, 10, false}, {50, 45, 10, false},
                          {0, 45, 10, true},   {7, 45, 0, true},    {60, 61, 20, true},  {61, 61, 20, false},
                          {20, 61, 20, true},  {30, 61, 20, false}, {40, 40, 10, false}};
    for (const Case& c : cases) {
        GrenadeRig r;
        r.grenade(kVgt, 100, 110, 12, 0, 0, 0, c.fuse);
        // The flash block begins at offset 0 of the grenade's block. A throw writes the same 5 at
        // offset 12, and a started flash shows as a count other than 0 at offset 0.
        pvar_write_u16(r.ctx.table, kVgt, 12, 5);
        vazida_grenade_blink(r.ctx, kVgt, c.threshold, c.period);
        EXPECT_EQ(r.moby(kVgt).pvars[vgt_p::kFlashRed], c.blink ? 250 : 0) << c.fuse << " " << c.threshold;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVgt, 0) != 0, c.blink) << "the flash started";
    }
}

TEST(VazidaGrenade, OtherStatesOnlyStepTheFlash) {
    GrenadeRig r;
    r.grenade(kVgt, 100, 110, 12, 0.1f, 0, 0, 50);
    // None of the three states the grenade acts on, so neither the move nor the fuse may run.
    r.moby(kVgt).state = 7;
    const Ps2Vec p = r.moby(kVgt).position;
    r.tick();
    EXPECT_EQ(r.moby(kVgt).position, p);
    EXPECT_EQ(r.fuse(), 50);
}

}  // namespace
}  // namespace qz::game
