// Creature jumps over the arena: gravity and the planned speed, phases,
// landing with friction, walls, the ledge guard, the water surface, the
// hits on small objects, animation timing and the jump plan.
#include "qz-game/src/moby_update/creature/jump.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::vec;
using test::kMe;
constexpr uint64_t kJumpBlock = 32;

// The splash moby's spawn template: its scale is multiplied by the splash's.
MobySpawnTemplate jump_splash_template() {
    MobySpawnTemplate t;
    t.scale = Ps2Float::from_host(0.5f);
    return t;
}

// Two free dynamic slots after the three statics, for the splash.
struct Jumper : test::ArenaRig {
    Jumper() : ArenaRig(3, test::SyntheticLevelBuilder().dynamic_slots(2).class_template(775, jump_splash_template())) {
        animated(60);
        moby(kMe).class_id = 60;
        moby(kMe).pvars.resize(200);
        set(16, 0.01f);    // gravity
        set(20, 0.05f);    // speed change
        set(28, 0.3f);     // launch speed
        pvar_write_u32(ctx.table, kMe, kJumpBlock + 32, 512);  // radius 0.5
        set(40, 0.5f);     // body height
        set(72, 0.0f);
        set(76, 0.2f);     // air speed
        set(80, -1.0f), set(84, -1.0f);
        pvar_write_u32(ctx.table, kMe, kJumpBlock + 36, 0x04);  // no turning
        place(kMe, 100, 100, 8);
    }
    void set(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, kJumpBlock + at, v); }
    float get(uint64_t at) { return pvar_f32(ctx.table, kMe, kJumpBlock + at); }
    Vec4 velocity() { return pvar_vec(ctx.table, kMe, kJumpBlock); }
    void set_velocity(Vec4 v) { set_pvar_vec(ctx.table, kMe, kJumpBlock, v); }
    uint16_t phase() { return pvar_read_u16(ctx.table, kMe, kJumpBlock + 62); }
    void set_phase(uint16_t p) { pvar_write_u16(ctx.table, kMe, kJumpBlock + 62, p); }
    uint32_t step() { return creature_jump_step(ctx, kMe, kJumpBlock); }
    Vec4 at() { return vec(moby(kMe).position); }
};

TEST(PvarJumpVelocity, PlansTheArc) {
    Jumper j;
    j.set(16, 0.02f);
    pvar_jump_velocity(j.ctx, kMe, 6.0f, 1.0f, kJumpBlock);
    const float v = std::sqrt(2.0f * 1.0f * 0.02f), t = 2.0f * v / 0.02f;
    EXPECT_FLOAT_EQ(j.get(28), v);
    EXPECT_FLOAT_EQ(j.get(24), 2.0f * 6.0f / t);
    EXPECT_FLOAT_EQ(j.get(20), 2.0f * 6.0f / (t * t));
}

// Bit for bit with the brawler's death-bounce plan written out: v =
// sqrt(2 h g), T = 2 v / g, speed 2 d / T, acceleration 2 d / T^2, for the
// bounce's gravity 1/96 and its stagger's 1/120 and a few other plans.
TEST(PvarJumpVelocity, BitForBitWithTheBounceRule) {
    struct Case {
        float g, d, h;
    };
    const Case cases[] = {{0.0104166679f, 2.0f, 1.5f}, {0.0083333338f, 6.0f, 1.0f}, {0.0083333338f, 1.0f, 1.0f},
                          {0.02f, 0.3f, 2.7f}};
    for (const Case& c : cases) {
        Jumper j;
        j.set(16, c.g);
        pvar_jump_velocity(j.ctx, kMe, c.d, c.h, kJumpBlock);
        const float v = host::sqrt_f32(2.0f * c.h * c.g);
        const float t = 2.0f * v / c.g;
        EXPECT_EQ(std::bit_cast<uint32_t>(j.get(28)), std::bit_cast<uint32_t>(v)) << c.g << " " << c.d;
        EXPECT_EQ(std::bit_cast<uint32_t>(j.get(24)), std::bit_cast<uint32_t>(2.0f * c.d / t)) << c.g << " " << c.d;
        EXPECT_EQ(std::bit_cast<uint32_t>(j.get(20)), std::bit_cast<uint32_t>(2.0f * c.d / (t * t)))
            << c.g << " " << c.d;
    }
}

TEST(CreatureJumpStep, ARiseTurnsIntoAFallAndOnlyTheFloorLands) {
    Jumper j;
    j.place(kMe, 100, 100, 9);
    j.set(16, 0.125f);
    j.set_velocity({0.1f, 0.0f, 0.25f, 0.0f});
    std::vector<uint16_t> phases;
    uint32_t landed_bits = 0;
    for (int tick = 0; tick < 40 && j.phase() != jump_phase::kLanded; ++tick) {
        const uint32_t bits = j.step();
        phases.push_back(j.phase());
        landed_bits = bits;
    }
    ASSERT_EQ(j.phase(), jump_phase::kLanded);
    // Vertical speeds 0.125, 0 (not negative: still rising), then -0.125:
    // falling from the first negative one until the floor is met.
    ASSERT_GE(phases.size(), 4u);
    EXPECT_EQ(phases[0], jump_phase::kRising);
    EXPECT_EQ(phases[1], jump_phase::kRising);
    EXPECT_EQ(phases[2], jump_phase::kFalling);
    EXPECT_EQ(landed_bits & (jump_bits::kLanded | jump_bits::kTouched), jump_bits::kLanded | jump_bits::kTouched);
    EXPECT_NEAR(j.at()[2], 8.0f, 0.02f);
}

TEST(CreatureJumpStep, HorizontalSpeed) {
    {
        // No direction: a zero horizontal speed stays zero.
        Jumper j;
        j.place(kMe, 100, 100, 9);
        j.set_velocity({0, 0, 0, 0});
        j.step();
        EXPECT_EQ(j.velocity()[0], 0.0f);
        EXPECT_EQ(j.velocity()[1], 0.0f);
    }
    {
        // In the air the speed moves toward the air speed by at most 0.05.
        Jumper j;
        j.place(kMe, 100, 100, 12);
        j.set_velocity({0.0f, 0.1f, 0.2f, 0});
        j.step();
        EXPECT_FLOAT_EQ(j.velocity()[1], 0.15f);
        j.step();
        EXPECT_FLOAT_EQ(j.velocity()[1], 0.2f);
    }
    {
        // Landed: toward 0 by the speed change, and friction takes the
        // gravity's size off the remaining speed.
        Jumper j;
        j.place(kMe, 100, 100, 8.0f);
        j.set_phase(jump_phase::kLanded);
        j.set_velocity({0.3f, 0.0f, 0.0f, 0});
        j.step();
        EXPECT_NEAR(j.velocity()[0], 0.25f - 0.01f, 1e-6f);
        EXPECT_EQ(j.phase(), jump_phase::kLanded);
    }
}

TEST(CreatureJumpStep, WallsBounceByTheirFactor) {
    for (float bounce : {0.0f, 1.0f}) {
        Jumper j;
        j.set(48, bounce);
        j.place(kMe, 100, 159.2f, 10.5f);
        j.set(76, 0.0f);
        j.set(20, 0.0f);  // keep the speed
        j.set_velocity({0.0f, 0.4f, 0.0f, 0});
        j.step();
        const Vec4 v = j.velocity();
        if (bounce == 0.0f) EXPECT_NEAR(v[1], 0.0f, 1e-5f) << "the component into the wall is gone";
        else EXPECT_NEAR(v[1], -0.4f, 1e-5f) << "reflected";
        EXPECT_LT(j.at()[1], 160.0f - 0.49f);
    }
}

// Faster than its radius, the jump sweeps from its old centre: it stops at
// the wall it would have passed through, and the part into it is gone.
TEST(CreatureJumpStep, AFastJumpSweepsFromItsOldCentre) {
    Jumper j;
    j.set(48, 0.0f);
    j.place(kMe, 100, 159.0f, 10.5f);
    j.set(76, 0.0f);
    j.set(20, 0.0f);
    j.set_velocity({0.0f, 1.2f, 0.0f, 0});
    const uint32_t bits = j.step();
    EXPECT_NE(bits & jump_bits::kTouched, 0u);
    EXPECT_NEAR(j.velocity()[1], 0.0f, 1e-5f) << "the component into the wall is gone";
    EXPECT_LE(j.at()[1], 160.0f) << "not through the wall at 160";
    EXPECT_NEAR(j.at()[0], 100.0f, 1e-4f) << "the sweep runs straight along y";
}

// The sparks of a jump step: only with a size and the spark byte at 1.
TEST(CreatureJumpStep, SparksOnlyWhenAsked) {
    struct Case {
        uint8_t size, on;
        uint64_t sparks;
    };
    for (const Case c : {Case{30, 1, 2}, Case{30, 0, 0}, Case{30, 2, 0}, Case{0, 1, 0}}) {
        Jumper j;
        j.creature.debris = {point(100, 100, 9), point(101, 100, 9)};
        j.moby(kMe).pvars[kJumpBlock + 47] = c.size;
        j.moby(kMe).pvars[kJumpBlock + 46] = c.on;
        const uint64_t before = j.game().particle_types.counts[4];
        j.step();
        EXPECT_EQ(j.game().particle_types.counts[4] - before, c.sparks) << int(c.size) << " " << int(c.on);
    }
}

TEST(CreatureJumpStep, TheLedgeGuardStopsAtADrop) {
    Jumper j;
    j.place(kMe, 199.9f, 100, 12.0f);
    j.set_phase(jump_phase::kLanded);
    j.set_velocity({0.3f, 0, 0, 0});
    j.step();
    EXPECT_EQ(j.velocity()[0], 0.0f);
    EXPECT_FLOAT_EQ(j.at()[0], 199.9f);
}

TEST(CreatureJumpStep, EnteringTheWaterSurface) {
    Jumper j;
    j.place(kMe, 136, 136, 8.1f);
    j.set(40, 0.0f);
    j.set_velocity({0, 0, -0.3f, 0});
    j.step();
    // The splash moby in the first free slot, where the fall crosses the
    // surface, three times its class's scale.
    const uint64_t slot = j.ctx.table.first_dynamic;
    const MobyRecord& splash = j.moby(slot);
    EXPECT_EQ(splash.class_id, 775);
    EXPECT_EQ(splash.position.x.to_host(), 136.0f);
    EXPECT_EQ(splash.position.y.to_host(), 136.0f);
    EXPECT_EQ(splash.scale.to_host(), 1.5f);
    EXPECT_EQ(splash.spawn_mark, 64);
    EXPECT_EQ(j.get(92), 2.0f);  // entered, then counted once
    EXPECT_FLOAT_EQ(j.get(16), 0.0075f);
    // Entered once: the next step spawns no second splash.
    j.step();
    EXPECT_NE(j.moby(slot + 1).class_id, 775);
    // The count stops at 7, the gravity shrunk once for each count below it.
    for (int i = 0; i < 8; ++i) j.step();
    EXPECT_EQ(j.get(92), 7.0f);
    float g = 0.01f;
    for (int i = 0; i < 6; ++i) g = g * 0.75f;
    EXPECT_EQ(j.get(16), g);
}

TEST(CreatureJumpStep, SmallObjectsInTheWayAreHit) {
    Jumper j;
    j.place(kMe, 100, 100, 10.0f);
    j.set_velocity({0.2f, 0, 0, 0});
    j.moby(2).class_id = 520;
    j.place(2, 100.6f, 100, 10.5f);
    j.solid(2, 0.3f);
    j.moby(3).class_id = 541;
    j.place(3, 100.6f, 100.2f, 10.5f);
    j.solid(3, 0.3f);
    j.step();
    const DamageTable& d = j.game().damage_table;
    ASSERT_NE(j.moby(2).damage_slot, 255);
    EXPECT_EQ(d.records[j.moby(2).damage_slot].source, kMe);
    EXPECT_EQ(d.records[j.moby(2).damage_slot].strength, formats::ps2::kOne);
    EXPECT_EQ(d.records[j.moby(2).damage_slot].hit_kind, 0x10000);
    EXPECT_EQ(j.moby(3).damage_slot, 255);
}

TEST(CreatureJumpStep, TheOutsideBitAndTheAnimationBits) {
    Jumper j;
    j.place(kMe, 1.5f, 100, 10);
    EXPECT_EQ(j.step() & jump_bits::kOutsideOrContact, jump_bits::kOutsideOrContact);
    j.place(kMe, 100, 100, 10);
    j.moby(kMe).anim.advance_flags = 2;
    EXPECT_EQ(j.step() & (jump_bits::kOutsideOrContact | jump_bits::kAnimEnded), jump_bits::kAnimEnded);
}

TEST(CreatureJumpStep, AnimationTimingNeedsBothFrames) {
    for (const auto& [apex, landing, changes] : {std::tuple{-1.0f, 3.0f, false}, std::tuple{2.0f, -1.0f, false},
                                                 std::tuple{3.0f, 3.0f, true}}) {
        Jumper j;
        j.set(80, apex), j.set(84, landing);
        j.place(kMe, 100, 100, 11);
        j.set_velocity({0, 0, 0.2f, 0});  // rising: 19 ticks to the apex
        j.moby(kMe).anim.speed = formats::ps2::kOne;
        j.step();
        const float s = j.moby(kMe).anim.speed.to_host();
        if (changes) EXPECT_FLOAT_EQ(s, 0.9f) << "toward 3 / 19 by at most 0.1";
        else EXPECT_EQ(s, 1.0f);
    }
}

using test::steps_between;

TEST(CreatureJumpSparks, FourDrawsAPointAndAtMostTwentyPoints) {
    struct Case {
        size_t points;
        uint8_t tint;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{2, 1}, Case{25, 0}}) {
        Jumper j;
        j.ctx.particles = nullptr;  // the spawn still takes its one step
        j.ctx.hero.spark_tint = c.tint;
        for (size_t i = 0; i < c.points; ++i) j.creature.debris.push_back(point(100.0f + float(i), 100, 9));
        const uint32_t before = j.ctx.seed;
        const uint64_t counted = j.game().particle_types.counts[4];
        creature_jump_sparks(j.ctx, kMe, point(0.1f, 0, 0), 30);
        const size_t sparks = std::min<size_t>(c.points, 20);
        EXPECT_EQ(steps_between(before, j.ctx.seed), int(sparks * 5)) << c.points << " points: 4 draws and the spawn's";
        EXPECT_EQ(j.game().particle_types.counts[4] - counted, sparks);
    }
}

}  // namespace
}  // namespace qz::game
