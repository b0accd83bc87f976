// The level-1 wandering light: its set-up (colours scaled down, the update
// range, removal with fewer than two colours), its changes (always to
// another colour, easing in and out by turns, against a plain model of the
// blend), its fade toward the edge of its reach, its light slot (taken,
// refused when all are taken or under load, given back), its trigger cuboid
// and linked object; a headless run, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/wandering_light.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace wp = wandering_light_pvar;

// Rows of the moby table: the light under test, and the object its link word can name by this same
// row number.
constexpr uint64_t kLight = 1, kLinkedRow = 2;

// A light at (10, 10, 2) of reach 8 and radius 3 with three colours (given
// 256 times too large), changes of 4 to 9 ticks, no trigger, no link; the
// hero at (10, 12).
struct WanderRig {
    // Each rig owns a whole level, so two rigs in one test share no seed, slots or hero.
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    // The count is signed so that a test can also store 0 or a negative number of colours.
    explicit WanderRig(int32_t count = 3) {
        MobyRecord& m = level.table.records[kLight];
        m.class_id = kWanderingLightClass;
        m.position = {f(10), f(10), f(2), f(1)};
        // The block must exist before the writes below. The first update finds state 0 and does
        // the set-up, so a test needs one update before anything shines.
        m.pvars.assign(wp::kBlock, 0);
        MobyArray& t = level.table;
        // Fills all four entries whatever the count, so that one past the count can be seen to
        // stay unscaled. The first channel differs in each: 256, 512, 768 and 1024, which scale to
        // 1, 2, 3 and 4.
        for (uint64_t i = 0; i < 4; ++i)
            pvar_write_vec4(t, kLight, 16 * i, {f(256.0f * (i + 1)), f(512.0f), f(128.0f * i), f(256.0f)});
        pvar_write_u32(t, kLight, wp::kLeast, 4);
        pvar_write_u32(t, kLight, wp::kMost, 9);
        pvar_write_u32(t, kLight, wp::kCount, static_cast<uint32_t>(count));
        pvar_write_f32(t, kLight, wp::kReach, f(8.0f));
        pvar_write_f32(t, kLight, wp::kRadius, f(3.0f));
        // -1 stands for none in both words; 0 would not do, as it is a valid cuboid index.
        pvar_write_u32(t, kLight, wp::kTrigger, static_cast<uint32_t>(-1));
        pvar_write_u32(t, kLight, wp::kLinked, static_cast<uint32_t>(-1));
        level.table.records[kLinkedRow].state = 1;
        // Two units from the light, well inside the 6 units where the fade begins.
        hero(10, 12);
    }
    // The height stays at the light's own 2, so the distance between them is the one in the plane.
    void hero(float x, float y) { level.hero.position = {f(x), f(y), f(2), f(1)}; }
    // Read as signed, so that an empty slot or a missing link compares equal to -1.
    int32_t word(uint64_t o) const { return static_cast<int32_t>(pvar_read_u32(level.table, kLight, o)); }
    std::array<float, 4> current() const {
        const Ps2Vec v = pvar_read_vec4(level.table, kLight, wp::kCurrent);
        return {v.x.to_host(), v.y.to_host(), v.z.to_host(), v.w.to_host()};
    }
    void update() {
        ServicesContext ctx = level.context(frame++);
        wandering_light_update(ctx, kLight);
    }
};

TEST(WanderingLight, TheFirstTickScalesTheColoursAndRaisesTheRange) {
    WanderRig rig;
    rig.update();
    EXPECT_EQ(rig.level.table.records[kLight].state, 1);
    EXPECT_EQ(rig.word(wp::kSlot), -1);
    EXPECT_EQ(rig.level.table.records[kLight].activation_distance, 12) << "int(reach) + 4";
    // Entry 1 was given as (512, 512, 128, 256); each channel is divided by 256.
    EXPECT_EQ(wandering_light_colour(rig.level.table, kLight, 1), (std::array<float, 4>{2.0f, 2.0f, 0.5f, 1.0f}));
    EXPECT_EQ(wandering_light_colour(rig.level.table, kLight, 2)[0], 3.0f) << "the count's colours";
    EXPECT_EQ(wandering_light_colour(rig.level.table, kLight, 3)[0], 1024.0f) << "past the count: as given";
    EXPECT_EQ(wandering_light_colour(rig.level.table, kLight, 9)[0], 1024.0f) << "an index clamped to 3";
    EXPECT_EQ(rig.level.game.light_slots.slots[0].state, 0) << "it shines from the next tick";
    WanderRig five(5);
    five.update();
    EXPECT_EQ(wandering_light_colour(five.level.table, kLight, 3)[0], 4.0f) << "four colours at most";
    // The set-up tick blends nothing yet, so the current colour is still zero.
    EXPECT_EQ(five.current()[0], 0.0f);
    // A change needs a second colour to go to, so a light with one, none or a negative count is
    // removed.
    for (int32_t count : {1, 0, -2}) {
        WanderRig few(count);
        few.update();
        EXPECT_GE(few.level.table.records[kLight].state, moby_state::kRemovedStatic) << count;
    }
    WanderRig short_block;
    // A block of 135 bytes is too short for the light: the update leaves it in state 0, neither
    // set up nor removed.
    short_block.level.table.records[kLight].pvars.resize(135);
    short_block.update();
    EXPECT_EQ(short_block.level.table.records[kLight].state, 0);
}

TEST(WanderingLight, EveryChangeGoesToAnotherColourAndTheEasingAlternates) {
    WanderRig rig;
    rig.update();
    uint32_t easing = 0;
    int changes = 0;
    for (int i = 0; i < 200; ++i) {
        // The countdown is read before the update: from 2 up it only drops by one, while at 1 or 0
        // the same update starts the next change.
        const int32_t before = rig.word(wp::kCountdown);
        rig.update();
        if (before >= 2) {
            EXPECT_EQ(rig.word(wp::kCountdown), before - 1);
            continue;
        }
        ++changes;
        EXPECT_NE(rig.word(wp::kFrom), rig.word(wp::kTo)) << i;
        EXPECT_GE(rig.word(wp::kDuration), 4);
        EXPECT_LE(rig.word(wp::kDuration), 9);
        // The first change sets the easing to 1, and each later one flips it.
        easing ^= 1u;
        EXPECT_EQ(static_cast<uint32_t>(rig.word(wp::kEasing)), easing) << i;
    }
    // Even if every change took the longest 9 ticks, 200 ticks would hold at least 22 of them.
    EXPECT_GT(changes, 20);
}

TEST(WanderingLight, TheBlendMatchesAPlainModel) {
    WanderRig rig;
    rig.hero(10, 10);  // at the light: no fade
    rig.update();
    for (int i = 0; i < 40; ++i) {
        rig.update();
        const int32_t t = rig.word(wp::kCountdown), d = rig.word(wp::kDuration);
        // The share of the change already done, as an angle from 0 to a quarter turn: with 2 of 4
        // ticks left it is 0.5, or about 0.785 radians.
        const float a = static_cast<float>(d - t) / static_cast<float>(d) * 3.14159265f * 0.5f;
        const auto from = wandering_light_colour(rig.level.table, kLight, rig.word(wp::kFrom));
        const auto to = wandering_light_colour(rig.level.table, kLight, rig.word(wp::kTo));
        const bool easing = rig.word(wp::kEasing) != 0;
        // With easing set the weight is a cosine that falls from 1, and the two ends are swapped
        // below, so both forms still run from the old colour to the new. At half time the weight
        // is about 0.707 in both: the plain form is 0.707 of the way there, the other only 0.293.
        const float w = easing ? std::sin(a + 1.5707964f) : std::sin(a);
        const auto& A = easing ? to : from;
        const auto& B = easing ? from : to;
        const auto got = rig.current();
        // Compared exactly, so the model has to keep this order of operations; an equal formula
        // written another way may round differently.
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(got[k], A[k] + w * (B[k] - A[k])) << i << " " << k;
        const LightSlot& s = rig.level.game.light_slots.slots[0];
        EXPECT_EQ(s.state, 1);
        // The slot holds the colour as raw float bits, while the sphere holds the position and
        // then the radius.
        EXPECT_EQ(s.colour[0], f(got[0]).bits);
        EXPECT_EQ(s.sphere[3].to_host(), 3.0f);
        EXPECT_EQ(s.sphere[0].to_host(), 10.0f);
    }
}

TEST(WanderingLight, TheLightDimsToBlackPastThreeQuartersOfItsReach) {
    struct Case {
        float y;
        float factor;
    };
    // The distance is y - 10 and the fade runs from 6 to 8: at y = 17 it is 1 - (7 - 6) / 2 = 0.5,
    // at 17.9 about 0.05.
    for (const Case& c : {Case{14, 1.0f}, Case{16, 1.0f}, Case{17, 0.5f}, Case{17.9f, 1.0f - (7.9f - 6.0f) / 2.0f}}) {
        // Two equal rigs that differ only in the hero's distance go through the same random
        // changes, so the ratio of their colours is the fade alone.
        WanderRig lit, faded;
        lit.hero(10, 10);
        faded.hero(10, c.y);
        for (int i = 0; i < 5; ++i) {
            lit.update();
            faded.update();
        }
        EXPECT_NEAR(faded.current()[0], lit.current()[0] * c.factor, 1e-5f) << c.y;
    }
    WanderRig away;
    away.update();
    away.update();
    EXPECT_EQ(away.level.game.light_slots.slots[0].state, 1);
    // Exactly 8 from the light: a distance equal to the reach already counts as outside.
    away.hero(10, 18);
    away.update();
    EXPECT_EQ(away.level.game.light_slots.slots[0].state, 0) << "out of reach: the slot given back";
    EXPECT_EQ(away.word(wp::kSlot), -1);
}

TEST(WanderingLight, WithoutAFreeSlotItComputesButShowsNothing) {
    for (bool loaded : {false, true}) {
        WanderRig rig;
        // The limit on the load lies between the two values used here: 0.81 refuses a slot, 0.8
        // still allows one.
        if (loaded) rig.level.game.load_extra = f(0.81f);
        else
            for (LightSlot& s : rig.level.game.light_slots.slots) s.state = 1;
        rig.update();
        rig.update();
        EXPECT_EQ(rig.word(wp::kSlot), -1) << loaded;
        // No scaled colour has a zero first channel, so a nonzero value shows that the blend ran
        // without a slot.
        EXPECT_NE(rig.current()[0], 0.0f) << loaded;
        if (loaded) rig.level.game.load_extra = f(0.8f);
        else rig.level.game.light_slots.slots[5].state = 0;
        // With the load down, the first slot is free and taken; in the other case only slot 5 is.
        rig.update();
        EXPECT_EQ(rig.word(wp::kSlot), loaded ? 0 : 5) << "tried again next tick";
    }
}

TEST(WanderingLight, TheTriggerCuboidAndTheLinkedObject) {
    WanderRig rig;
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids.push_back(test::cuboid_at(10, 12, 2));
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    rig.level.game.shared_level_record = record;
    pvar_write_u32(rig.level.table, kLight, wp::kTrigger, 0);
    rig.update();
    rig.update();
    EXPECT_EQ(rig.word(wp::kSlot), 0) << "in the cuboid";
    // Five units from the light and so within its reach of 8: only the cuboid can turn it off
    // here.
    rig.hero(10, 15);
    rig.update();
    EXPECT_EQ(rig.word(wp::kSlot), -1) << "near but outside the cuboid";
    // The level has one cuboid, index 0. A missing one counts as never entered, not as no trigger.
    pvar_write_u32(rig.level.table, kLight, wp::kTrigger, 3);
    rig.hero(10, 12);
    rig.update();
    EXPECT_EQ(rig.word(wp::kSlot), -1) << "a missing cuboid";

    // The first two name the linked row in a removed state; 7 and -5 name no row the rig set up.
    // Each of them removes the light.
    for (const auto& [linked, state] : {std::pair<int32_t, uint8_t>{2, 0x80}, {2, 0xFE}, {7, 1}, {-5, 1}}) {
        WanderRig l;
        l.update();
        // The second update takes the slot, so that there is one to give back when the link fails.
        l.update();
        ASSERT_EQ(l.word(wp::kSlot), 0);
        pvar_write_u32(l.level.table, kLight, wp::kLinked, static_cast<uint32_t>(linked));
        l.level.table.records[kLinkedRow].state = state;
        l.update();
        EXPECT_EQ(l.level.game.light_slots.slots[0].state, 0) << linked;
        EXPECT_GE(l.level.table.records[kLight].state, moby_state::kRemovedStatic) << linked;
    }
    WanderRig kept;
    pvar_write_u32(kept.level.table, kLight, wp::kLinked, kLinkedRow);
    kept.update();
    kept.update();
    EXPECT_EQ(kept.level.table.records[kLight].state, 1) << "a running linked object";
}

TEST(WanderingLight, AnEmptyDurationRangeStops) {
    WanderRig rig;
    pvar_write_u32(rig.level.table, kLight, wp::kLeast, 5);
    // The range 5 to 4 holds 4 - 5 + 1 = 0 values. The set-up tick draws no duration, so the death
    // comes on the second update.
    pvar_write_u32(rig.level.table, kLight, wp::kMost, 4);
    rig.update();
    EXPECT_DEATH(rig.update(), "rand_range: division by zero");
}

// Headless: the hero walks in and out of the light's reach; 600 ticks, pinned.
struct WanderRun {
    WanderRig rig{4};
    void tick(uint64_t t) {
        const float s = static_cast<float>(t);
        // The hero swings up to 9 units along x, past the reach of 8, in about 483 ticks, and 3
        // units along y in about 126.
        rig.hero(10.0f + 9.0f * host::sin_f32(0.013f * s), 10.0f + 3.0f * host::cos_f32(0.05f * s));
        // The hero is about 8.04 from the light at tick 400 and comes back within reach soon
        // after, while the load still refuses a slot.
        if (t == 400) rig.level.game.load_extra = f(0.9f);
        if (t == 450) rig.level.game.load_extra = f(0.0f);
        rig.update();
    }
};

void wander_digest(Digest& d, const std::unique_ptr<WanderRun>& r) {
    // The seed is included, so an extra or missing random draw shows even if the light looks the
    // same.
    d.add(r->rig.level.table.records[kLight].pvars, r->rig.level.table.records[kLight].state, r->rig.level.seed);
    for (const LightSlot& s : r->rig.level.game.light_slots.slots) d.add(s.state, s.colour, s.sphere);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kWanderGoldens[] = {
    {"WanderingLight", 600, 0x31a121d80f51141f,
     {0xdcdc2daa1ef06cea, 0x71b04f45328421ce, 0x14f4b9e38813cd3f, 0x90a23b563c984cc6, 0x18c3c23411411f25,
      0xecdfbb82627dfbad, 0x8e6be8899ba955cf, 0x9692bb44cf749f4c, 0x9a504236cd6bb0de, 0x63d78db2a0208de9,
      0x2ae4bdc98e1d7ba0}},
};

TEST(WanderingLightHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<WanderRun>(); };
    const auto tick = [](std::unique_ptr<WanderRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, wander_digest, 600);
    // A second run built from nothing must agree, which catches state kept between runs before the
    // pinned values are looked at.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, wander_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kWanderGoldens, "WanderingLight", digests));
    // Guards against a light that stands still, which would repeat itself just as faithfully.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
