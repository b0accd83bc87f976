// Creature wandering over the arena: the random turn and its draws, the end
// of a turn, the leash, the hero's shy radius, the settle onto the ground and
// an empty tick range.
#include "qz-game/src/moby_update/creature/wander.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::vec;
using test::kMe;
constexpr uint64_t kWanderBlock = 8;

using test::steps_between;

struct Wanderer : test::ArenaRig {
    Wanderer() : ArenaRig(2) {
        moby(kMe).pvars.resize(kWanderBlock + 48);
        place(kMe, 120, 120, 8);
        set_pvar_vec(ctx.table, kMe, kWanderBlock, {120, 120, 8, 0});
        set(16, 0.3f), set(20, 0.1f), set(24, 0.2f), set(28, 10.0f), set(32, 3.0f);
        pvar_write_u16(ctx.table, kMe, kWanderBlock + 44, 5);
        pvar_write_u16(ctx.table, kMe, kWanderBlock + 46, 9);
        ctx.hero.position = point(300, 300, 8);
    }
    void set(uint64_t at, float v) { set_pvar_f32(ctx.table, kMe, kWanderBlock + at, v); }
    float get(uint64_t at) { return pvar_f32(ctx.table, kMe, kWanderBlock + at); }
    uint16_t turning() { return pvar_read_u16(ctx.table, kMe, kWanderBlock + 40); }
    int16_t ticks() { return pvar_i16(ctx.table, kMe, kWanderBlock + 42); }
    void step() { creature_wander_step(ctx, kMe, 0.5f, 0.5f, kWanderBlock); }
    Vec4 at() { return vec(moby(kMe).position); }
};

TEST(CreatureWanderStep, TheFirstCallDrawsATurnThenSteps) {
    Wanderer wd;
    uint32_t model = wd.ctx.seed;
    const float turn = ps2_rand_signed(model, w(0.7853982f), w(2.6179938f)).to_host();
    const int32_t ticks = ps2_rand_range(model, 5, 9);
    const uint32_t before = wd.ctx.seed;
    wd.step();
    EXPECT_EQ(steps_between(before, wd.ctx.seed), 2) << "one step for the angle, one for the ticks";
    EXPECT_EQ(wd.get(36), turn);
    EXPECT_EQ(wd.ticks(), ticks);
    EXPECT_EQ(wd.turning(), 1);
    EXPECT_FLOAT_EQ(wd.at()[0], 120.1f) << "heading 0 during the draw: one stride along +x";
    EXPECT_EQ(wd.at()[2], 8.0f) << "settled on the floor";
}

TEST(CreatureWanderStep, ATurnOfOneTickEndsAtTheNextCall) {
    struct Case {
        int16_t ticks;
        uint16_t turning_after;
        int16_t ticks_after;
    };
    for (const Case& c : {Case{1, 0, 0}, Case{0, 0, 0}, Case{-3, 0, 0}, Case{2, 1, 1}, Case{7, 1, 6}}) {
        Wanderer wd;
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 42, static_cast<uint16_t>(c.ticks));
        wd.set(36, 1.0f);
        const uint32_t before = wd.ctx.seed;
        wd.step();
        EXPECT_EQ(steps_between(before, wd.ctx.seed), 0);
        EXPECT_FLOAT_EQ(wd.moby(kMe).rotation.z.to_host(), 0.2f) << "by the turn rate";
        EXPECT_EQ(wd.turning(), c.turning_after) << c.ticks;
        EXPECT_EQ(wd.ticks(), c.ticks_after) << c.ticks;
    }
}

TEST(CreatureWanderStep, BeyondTheLeashItTurnsHomeAfterTheStep) {
    Wanderer wd;
    wd.set(28, 2.0f);
    wd.place(kMe, 122.0f, 120, 8);  // the stride takes it to 122.1
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 42, 5);
    uint32_t model = wd.ctx.seed;
    const int32_t ticks = ps2_rand_range(model, 30, 90);
    wd.step();
    EXPECT_FLOAT_EQ(wd.at()[0], 122.1f);
    EXPECT_FLOAT_EQ(wd.get(36), creature_pi()) << "home lies along -x";
    EXPECT_EQ(wd.ticks(), ticks);
    EXPECT_EQ(wd.turning(), 1);
}

TEST(CreatureWanderStep, TheHeroInsideTheShyRadius) {
    struct Case {
        float hero_x, hero_y;
        float heading;
    };
    // The creature stands at (120.1, 120) after its stride; the wander
    // heading is 0. The hero on the creature changes nothing; the hero 1.5
    // behind it (+x away) changes nothing either; the hero beside it pulls
    // the heading toward the far side by s / shy; the hero exactly the shy
    // radius (3) away is not inside it.
    for (const Case& c : {Case{120.1f, 120, 0.0f}, Case{118.6f, 120, 0.0f},
                          Case{120.1f, 121.5f, 0.5f * -1.5707964f}, Case{120.1f, 123.0f, 0.0f}}) {
        Wanderer wd;
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 42, 5);
        wd.ctx.hero.position = point(c.hero_x, c.hero_y, 8);
        wd.step();
        EXPECT_NEAR(wd.get(36), c.heading, 1e-5f) << c.hero_x << "," << c.hero_y;
    }
    // Walking along a wander heading of 2.5, the hero a unit to its side
    // pulls the heading by s / shy of the way to the direction away from him.
    Wanderer wd;
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 42, 5);
    wd.set(36, 2.5f);
    wd.moby(kMe).rotation.z = w(2.5f);
    wd.ctx.hero.position = point(119.0f, 121.0f, 8);
    wd.step();
    const Vec4 p = wd.at();
    const float dx = p[0] - 119.0f, dy = p[1] - 121.0f, s = std::sqrt(dx * dx + dy * dy);
    const float away = std::atan2(dy, dx), k = s / 3.0f;
    EXPECT_NEAR(wd.get(36), wrap_angle(2.5f + k * wrap_angle(away - 2.5f)), 1e-5f);
    EXPECT_GT(std::abs(wd.get(36) - 2.5f), 0.1f) << "the pull is felt";
}

TEST(CreatureWanderStep, OverTheVoidItIsSetToHeightZero) {
    Wanderer wd;
    wd.place(kMe, 300, 300, 8);
    set_pvar_vec(wd.ctx.table, kMe, kWanderBlock, {300, 300, 8, 0});
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
    wd.step();
    EXPECT_EQ(wd.at()[2], 0.0f);
}

// The settling probe starts 0.5 above the accepted point: a floor 0.55 above
// it is out of reach, so the creature drops to height 0.
TEST(CreatureWanderStep, TheSettlingProbeStartsHalfAUnitUp) {
    Wanderer wd;
    wd.place(kMe, 120, 120, 7.45f);
    set_pvar_vec(wd.ctx.table, kMe, kWanderBlock, {120, 120, 7.45f, 0});
    pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 40, 1);
    creature_wander_step(wd.ctx, kMe, 0.6f, 0.6f, kWanderBlock);
    EXPECT_EQ(wd.at()[2], 0.0f);
}

// The least and greatest turn lengths come from the level data. Every range
// draws one generator step; an empty one (least = greatest + 1) takes the
// least length instead of stopping, and a range the console reads as a
// modulo by -1 gives its least length too.
TEST(CreatureWanderStep, TheTurnLengthOverItsTickRange) {
    struct Case {
        int16_t least, most;
        bool empty;
    };
    for (const Case& c : {Case{5, 9, false}, Case{5, 5, false}, Case{10, 9, true}, Case{0, -1, true},
                          Case{-32768, 32767, false}, Case{32767, 32766, true}, Case{7, 5, false},
                          Case{-4, -2, false}}) {
        Wanderer wd;
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 44, static_cast<uint16_t>(c.least));
        pvar_write_u16(wd.ctx.table, kMe, kWanderBlock + 46, static_cast<uint16_t>(c.most));
        uint32_t model = wd.ctx.seed;
        ps2_rand_signed(model, w(0.7853982f), w(2.6179938f));
        const int32_t expected = c.empty ? (rand_next(model), c.least) : ps2_rand_range(model, c.least, c.most);
        const uint32_t before = wd.ctx.seed;
        wd.step();
        EXPECT_EQ(steps_between(before, wd.ctx.seed), 2) << c.least << ".." << c.most;
        EXPECT_EQ(wd.ctx.seed, model) << c.least << ".." << c.most;
        EXPECT_EQ(wd.ticks(), static_cast<int16_t>(expected)) << c.least << ".." << c.most;
        EXPECT_EQ(wd.turning(), 1) << c.least << ".." << c.most;
    }
}

TEST(CreatureWanderStepDeathTest, AShortBlockStops) {
    Wanderer short_block;
    short_block.moby(kMe).pvars.resize(kWanderBlock + 41);
    EXPECT_DEATH(short_block.step(), "index out of bounds: the len is 49 but the index is 49");
}

}  // namespace
}  // namespace qz::game
