// Deferred unit calls: the 64-entry queue, the drain's queue order and slot
// test, the kinds it runs itself (the coin draw, the weapon align, the screen
// static, the streaks, the hook calls) and the beast tongue's effect call.
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using ::testing::ElementsAre;

using formats::test::f;

// The second and fourth fields stay zero. The value is the record number for the kinds that need
// one, such as the hook calls of kind 12.
DeferredCall call(uint8_t kind, uint64_t slot, uint16_t value = 0) { return {kind, 0, value, 0, slot}; }

TEST(DeferredQueue, TheSixtyFifthPushAddsNothingNotEvenItsTransform) {
    DeferredBlock block;
    MobyTransform t{};
    for (uint64_t i = 0; i < 64; ++i) {
        t[0] = f(float(i));
        // The word packs the call's first three fields: kind 2 in bits 0 to 7, 7 in bits 8 to 15
        // and 300 from bit 16 up, which come out as {2, 7, 300, 0, slot} below.
        push_deferred_raw(block, 2 | 7u << 8 | 300u << 16, i, t);
    }
    ASSERT_EQ(block.calls.size(), 64u);
    EXPECT_EQ(block.calls[5], (DeferredCall{2, 7, 300, 0, 5}));
    t[0] = f(-1.0f);
    // Slot 100 has no transform yet and slot 5 has one, so the two pushes check that a full queue
    // neither adds a transform nor overwrites one.
    push_deferred_raw(block, 3, 100, t);
    push_deferred_raw(block, 3, 5, t);  // would replace slot 5's transform
    EXPECT_EQ(block.calls.size(), 64u);
    EXPECT_EQ(block.transforms.count(100), 0u);
    EXPECT_EQ(block.transforms.at(5)[0], f(5.0f));
    // deferred_push reports a refused call by returning false, where push_deferred_raw drops it
    // silently.
    EXPECT_FALSE(deferred_push(block, call(10, 1)));
}

// Transforms are kept by slot and not by call: both calls stay queued, and both would find the
// second transform.
TEST(DeferredQueue, ATransformPushedAgainInAFrameReplacesTheFirst) {
    DeferredBlock block;
    MobyTransform t{};
    t[3] = f(1.0f);
    push_deferred_raw(block, 2, 9, t);
    t[3] = f(2.0f);
    push_deferred_raw(block, 3, 9, t);
    EXPECT_EQ(block.calls.size(), 2u);
    EXPECT_EQ(block.transforms.at(9)[3], f(2.0f));
}

struct DrainFixture : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    test::CallLog& log() { return level.rig->log; }
    void drain(uint64_t frame = 10) {
        // The context is made afresh for each drain over the same level, so queues, seed and log
        // carry over from one drain to the next.
        ServicesContext ctx = level.context(frame);
        deferred_calls_drain(ctx);
    }
};

TEST_F(DrainFixture, RunsTheThirdQueueThenTheCallQueueThenTheSecond) {
    // Slots 1 to 4 tell the calls apart in the log. Kind 0 is the fire field, 17 the trespasser
    // lock and 14 the ship.
    level.game.deferred.calls = {call(0, 1), call(17, 2)};
    level.game.deferred.second = {call(14, 3)};
    level.game.deferred.third = {call(17, 4), call(0, 3)};
    drain();
    EXPECT_THAT(log().calls(), ElementsAre("trespasser_lock_deferred(4)", "fire_field_deferred(3)",
                                           "fire_field_deferred(1)", "trespasser_lock_deferred(2)",
                                           "ship_deferred(3)"));
    // Comparing the whole block with a new one covers the three queues and the block's other
    // fields at once.
    EXPECT_EQ(level.game.deferred, deferred_block_new());
}

TEST_F(DrainFixture, SkipsSlotsPastTheTableAndMobysInState128OrMore) {
    level.table.records[2].state = moby_state::kRemoved;  // released before the run
    level.table.records[3].state = 128;
    // Only slot 4 passes. Slots 2 and 3 fail on their state, 99 lies past the table, and the
    // all-ones slot would wrap to 0 in a bounds test that added one to it. The value 547 picks the
    // hook that the log names.
    level.game.deferred.calls = {call(12, 2, 547), call(12, 3, 547), call(12, 99, 547), call(12, ~uint64_t{0}, 547),
                                 call(12, 4, 547)};
    drain();
    EXPECT_THAT(log().calls(), ElementsAre("ririz_u238_1068_wave_frame_hook(4)"));
}

TEST_F(DrainFixture, EffectCallsAndOtherKindsAreDiscarded) {
    // Slot 1 is one the drain accepts for other kinds, so it is the kind that drops these calls
    // and not the slot test.
    for (uint8_t kind : {1, 2, 3, 5, 8, 9, 13, 15, 18, 19, 4, 6, 20, 255})
        level.game.deferred.calls.push_back(call(kind, 1, 260));
    const uint32_t seed = level.seed;
    drain();
    EXPECT_TRUE(log().calls().empty());
    EXPECT_EQ(level.seed, seed);
    EXPECT_TRUE(level.game.deferred.calls.empty());
}

TEST_F(DrainFixture, TheCoinDrawsOneNumberAtItsPlace) {
    struct Case {
        uint32_t seed;
        uint8_t coin;
    };
    // 12345 steps to 0xD3DC167E (bits 16 and 17 clear), 3 to 0xC5531B80 (both set).
    for (const Case c : {Case{12345, 0}, Case{3, 1}}) {
        level.seed = c.seed;
        // 7 is neither outcome, so both cases prove that the drain wrote the coin, including the
        // one that gives 0.
        level.game.deferred_coin = 7;
        level.game.deferred.calls = {call(10, 1)};
        drain();
        EXPECT_EQ(test::lcg_steps(c.seed, level.seed), 1u);
        EXPECT_EQ(level.game.deferred_coin, c.coin) << c.seed;
    }
}

TEST_F(DrainFixture, CallsPushedDuringTheDrainRunAtTheNextRun) {
    // A fire field that queues a trespasser lock for the next run.
    test::RecordingNeighbours neighbours;
    // These neighbours replace the rig's own, so they need the same log for the calls to show up
    // in log().
    neighbours.log = &log();
    // This pushes onto the queue being drained. The drain must have taken its calls out
    // beforehand, or the new ones would run in the same pass or be lost when the queue is cleared.
    neighbours.on_fire_field = [](ServicesContext& ctx, uint64_t slot) { deferred_push(ctx.game.deferred, call(17, slot)); };
    level.rig->routines.neighbours = &neighbours;
    level.game.deferred.calls = {call(0, 1), call(0, 2)};
    drain(10);
    EXPECT_THAT(log().calls(), ElementsAre("fire_field_deferred(1)", "fire_field_deferred(2)"));
    // The queue now holds just the two calls pushed by the callbacks, in the order in which their
    // fire fields ran.
    EXPECT_EQ(level.game.deferred.calls, (std::vector<DeferredCall>{call(17, 1), call(17, 2)}));
    log().clear();
    drain(11);
    EXPECT_THAT(log().calls(), ElementsAre("trespasser_lock_deferred(1)", "trespasser_lock_deferred(2)"));
}

TEST(DeferredCoin, DrawsBeforeAnyUpdateOfTheFrame) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    level.table.records[1].activation_distance = 255;
    level.table.records[1].has_update = 1;
    level.table.records[1].routine_address = 0x2bb758;  // kind 0
    // Static, so that the lambda below can write to it without a capture.
    static uint32_t seed_seen;
    level.rig->dispatch.kinds[0] = [](ServicesContext& ctx, uint64_t) { seed_seen = ctx.seed; };
    level.seed = 77;
    level.game.deferred.calls = {call(10, 1)};
    ServicesContext ctx = level.context(4);
    moby_frame_run(level.holder, ctx);
    // The update of record 1 sees 77 already stepped once, so the coin was drawn before it ran.
    // Had the drain come later, it would have seen 77.
    EXPECT_EQ(seed_seen, rand_step(77));
}

TEST(WeaponAlign, RowsFromTheAttachPointsThenFourDraws) {
    struct Case {
        const char* name;
        // word8 and word4 are written to the moby's pvars at byte offsets 8 and 4: the first
        // switches the alignment on, the second chooses the pair of points.
        uint32_t word8, word4, weapon;
        bool points;
        uint32_t draws;
        uint32_t held_word = 2;  // the hand's held-item word: 2 in hand, 3 being put away
    };
    const Case cases[] = {
        {"points 2 and 3 while word 4 is 0", 1, 0, 608, true, 4},
        {"points 0 and 1 otherwise", 1, 1, 608, true, 4},
        {"while it is put away", 1, 0, 608, true, 4, 3},
        {"word 8 clear: nothing", 0, 0, 608, true, 0},
        {"another weapon model: nothing", 1, 0, 607, true, 0},
        {"a missing attach point: nothing", 1, 0, 608, false, 0},
        {"a model whose held-item word is 0: nothing", 1, 0, 608, true, 0, 0},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        level.hero.held_item.emplace().held_item_class = c.weapon;
        level.hero.held_item_tag = c.held_word;
        if (c.points) {
            // F runs from the pair's second point to its first, scaled to length 1, and the moby
            // is put on the second. Points 2 and 3 give (4,0,1) - (1,0,1) = (3,0,0), so F = +x at
            // (1,0,1). Points 0 and 1 give (0,0,2), so F = +z at (0,0,1).
            level.rig->neighbours.weapon_points = {
                {0, {0.0f, 0.0f, 3.0f}}, {1, {0.0f, 0.0f, 1.0f}}, {2, {4.0f, 0.0f, 1.0f}}, {3, {1.0f, 0.0f, 1.0f}}};
        }
        pvar_write_u32(level.table, 1, 8, c.word8);
        pvar_write_u32(level.table, 1, 4, c.word4);
        const uint32_t before = level.seed;
        ServicesContext ctx = level.context(1);
        weapon_attach_align(ctx, 1);
        EXPECT_EQ(test::lcg_steps(before, level.seed), c.draws) << c.name;
        if (c.draws == 0) {
            // The matrix starts out as zero, so a zero here means that no row was written.
            EXPECT_EQ(level.table.records[1].matrix[0], ps2::kZero) << c.name;
            continue;
        }
        const MobyRecord& m = level.table.records[1];
        // F along the pair, X = F x (0, 1, 0), Y = X x F.
        if (c.word4 == 0) {
            // The rows are stored X at 0, Y at 4 and F at 8, so elements 2, 5 and 10 are X's z,
            // Y's y and F's z.
            EXPECT_EQ(m.matrix[8], f(1.0f)) << c.name;  // F = +x
            EXPECT_EQ(m.matrix[2], f(1.0f)) << c.name;   // X = (0, 0, 1)
            EXPECT_EQ(m.matrix[5], f(1.0f)) << c.name;   // Y = (0, 1, 0)
            EXPECT_EQ(m.position, (Ps2Vec{f(1.0f), f(0.0f), f(1.0f), ps2::kOne})) << c.name;
        } else {
            EXPECT_EQ(m.matrix[10], f(1.0f)) << c.name;  // F = +z
            EXPECT_EQ(m.matrix[0], f(-1.0f)) << c.name;  // X = (-1, 0, 0)
            EXPECT_EQ(m.matrix[5], f(1.0f)) << c.name;   // Y = (0, 1, 0)
            EXPECT_EQ(m.position, (Ps2Vec{f(0.0f), f(0.0f), f(1.0f), ps2::kOne})) << c.name;
        }
        for (int lane : {3, 7, 11}) EXPECT_EQ(m.matrix[lane], ps2::kZero) << c.name;
        uint32_t s = before;
        // Replaying the draws from the seed before the call checks their order as well as their
        // number: the first goes to byte 64, the last to 76.
        for (uint64_t offset : {64, 68, 72, 76})
            EXPECT_EQ(pvar_read_word(level.table, 1, offset), ps2_rand_float(s, ps2::kZero, f(0.1f))) << c.name;
    }
}

// The program's neighbours: the attach points are the held class's own,
// posed and placed where the hero holds it; the pair chosen by word 4.
TEST(WeaponAlign, TheProgramsNeighboursPoseTheHeldClassesAttachPoints) {
    ItemClassRecord weapon;
    weapon.class_id = 608;
    weapon.pose = test::wrench_pose();
    // Point 0 the head, 1 the grip; point 2 the grip, 3 the head (the head
    // half a unit above the grip).
    weapon.attach_points = {{0, 1}, {0}, {0}, {0, 1}};
    // The classes are held through a shared pointer, which the model copies below, so both own the
    // list.
    auto classes = std::make_shared<std::vector<ItemClassRecord>>();
    classes->push_back(weapon);
    ItemModel model;
    model.classes = classes;
    struct Case {
        const char* name;
        uint32_t word4;
        bool with_model;
        float forward_z, side_x, at_z;  // F's z, X's x, the position's z
        uint32_t draws;
    };
    const Case cases[] = {
        {"points 2 and 3: from the head down to the grip", 0, true, -1.0f, 1.0f, 30.5f, 4},
        {"points 0 and 1: from the grip up to the head", 1, true, 1.0f, -1.0f, 30.0f, 4},
        {"no item classes: no point, nothing", 0, false, 0.0f, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
        HeldItem& held = level.hero.held_item.emplace();
        held.held_item_class = 608;
        held.held_item_position = {f(10.0f), f(20.0f), f(30.0f)};
        // Identity rows leave the weapon unturned, so its own z offset is the world's.
        held.held_item_rows = {Ps2Vec{f(1.0f), {}, {}, {}}, Ps2Vec{{}, f(1.0f), {}, {}}, Ps2Vec{{}, {}, f(1.0f), {}}};
        level.hero.held_item_tag = 2;
        pvar_write_u32(level.table, 1, 8, 1);
        pvar_write_u32(level.table, 1, 4, c.word4);
        const uint32_t before = level.seed;
        ServicesContext ctx = level.context(1);
        // The default routines replace the rig's recorded ones here, so the points come from the
        // item model and not from a fixed list.
        ctx.routines = &default_moby_routines();
        ctx.item_model = c.with_model ? &model : nullptr;
        weapon_attach_align(ctx, 1);
        EXPECT_EQ(test::lcg_steps(before, level.seed), c.draws) << c.name;
        const MobyRecord& m = level.table.records[1];
        if (c.draws == 0) {
            EXPECT_EQ(m.matrix[0], ps2::kZero) << c.name;
            // The position is untouched too: without points the call returns before it writes
            // anything to the record.
            EXPECT_EQ(m.position, Ps2Vec{}) << c.name;
            continue;
        }
        EXPECT_EQ(m.matrix[10], f(c.forward_z)) << c.name;
        EXPECT_EQ(m.matrix[0], f(c.side_x)) << c.name;
        EXPECT_EQ(m.matrix[5], f(1.0f)) << c.name;
        EXPECT_EQ(m.position, (Ps2Vec{f(10.0f), f(20.0f), f(c.at_z), ps2::kOne})) << c.name;
    }
}

TEST(WeaponAlign, AShortBlockStops) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // Eleven bytes end one short of the word at 8, which takes bytes 8 to 11, so reading it stops
    // at index 11.
    level.table.records[1].pvars.resize(11);
    ServicesContext ctx = level.context(1);
    EXPECT_DEATH(weapon_attach_align(ctx, 1), "index out of bounds: the len is 11 but the index is 11");
}

TEST(ScreenStatic, QuadsColumnByColumnWithTwoDrawsEach) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // The countdown is the word at byte 320, so 324 bytes are the least that hold it.
    level.table.records[1].pvars.resize(324);
    struct Case {
        int32_t countdown;
        uint32_t alpha;
    };
    // alpha = int(v * 127.5 / 90); only its low 8 bits reach the colour. At 79
    // the quotient is 111.92, just short of the next step.
    for (const Case c : {Case{90, 127}, Case{45, 63}, Case{0, 0}, Case{79, 111}, Case{200, 283 & 0xff},
                         Case{-10, uint32_t(-14) & 0xff}}) {
        pvar_write_u32(level.table, 1, 320, uint32_t(c.countdown));
        const uint32_t before = level.seed;
        ServicesContext ctx = level.context(33);
        screen_static_build(ctx, 1);
        EXPECT_EQ(test::lcg_steps(before, level.seed), 2u * 238u);
        // 17 columns of 14 rows make 238 quads, and at two draws each a build steps the seed 476
        // times whatever the countdown is.
        const auto& quads = level.game.static_quads;
        ASSERT_EQ(quads.size(), 238u);
        uint32_t s = before;
        for (size_t k = 0; k < quads.size(); ++k) {
            const StaticQuad& q = quads[k];
            // Quads k = 0 to 13 fill the first column. The cast comes before the subtraction, so
            // that the first column's -16 is worked out in signed numbers.
            EXPECT_EQ(q.x, int32_t(32 * (k / 14)) - 16);
            EXPECT_EQ(q.y, int32_t(32 * (k % 14)) - 16);
            // u is drawn before v, and the replay has to keep that order. Five bits from bit 16 up
            // give 0 to 31, a texel offset within a 32-unit quad.
            EXPECT_EQ(q.u, (rand_next(s) >> 16) & 31);
            EXPECT_EQ(q.v, (rand_next(s) >> 16) & 31);
            EXPECT_EQ(q.colour, 0x00ff7f7fu | c.alpha << 24) << c.countdown;
        }
        EXPECT_EQ(quads.back().x, 496);
        EXPECT_EQ(quads.back().y, 400);
        EXPECT_EQ(level.game.static_shown, 1u);
        EXPECT_EQ(level.game.static_frame, 33u);
    }
}

TEST(Streaks, PhaseStepsAndQuads) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    GameState& g = level.game;
    // Two units long on purpose: the quad below moves by t along y and not by 2t, which shows that
    // the direction is scaled to length 1.
    g.streak_direction = {f(0.0f), f(2.0f), f(0.0f)};
    g.streak_origin = {f(10.0f), f(20.0f), f(30.0f)};
    g.streak_colour = 0x12345678;
    ServicesContext ctx = level.context(1);
    streak_build(ctx);
    // First call: phase 1/60, the maximum too: one quad at t = 1/60.
    EXPECT_EQ(g.streak_phase.to_host(), 1.0f / 60.0f);
    ASSERT_EQ(g.streak_quads.size(), 1u);
    const Quad& q = g.streak_quads[0];
    // The top byte of streak_colour, 0x12, is replaced by the fade: (1 - 1/60) * 255 = 250.75, cut
    // to 250.
    EXPECT_EQ(q.colour, 0x00345678u | uint32_t(int((1.0f - 1.0f / 60.0f) * 255.0f)) << 24);
    // The corners lie around origin - t g, at +-(0.23 + t / 2) along two unit
    // axes across the direction.
    const float t = 1.0f / 60.0f, a = 0.23f + t / 2.0f;
    for (const Ps2Vec& c : q.corners) {
        EXPECT_NEAR(c.y.to_host(), 20.0f - t, 1e-5f);
        EXPECT_NEAR(std::abs(c.x.to_host() - 10.0f), a, 1e-5f);
        EXPECT_NEAR(std::abs(c.z.to_host() - 30.0f), a, 1e-5f);
    }
    // After 62 more calls the phase has wrapped; the maximum keeps every
    // step of the ten below it drawn.
    for (int i = 0; i < 62; ++i) streak_build(ctx);
    // 63 steps of 1/60 come to 1.05, so a phase that hadn't wrapped would be above 1 here.
    EXPECT_LT(g.streak_phase.to_host(), 0.1f);
    EXPECT_EQ(g.streak_quads.size(), 10u);
    for (const Quad& s : g.streak_quads) EXPECT_EQ(s.corners[0].w, ps2::kZero);
    // Never more than the ten steps, whatever the phase.
    for (int i = 0; i < 120; ++i) {
        streak_build(ctx);
        EXPECT_LE(g.streak_quads.size(), 10u) << "call " << i;
    }
}

// A vertical direction takes its side axes from the world's y axis: the
// quad spreads in x and y.
TEST(Streaks, AVerticalDirectionSpreadsInXAndY) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    GameState& g = level.game;
    // The world's up axis is parallel to this direction and their cross product is zero, so the
    // side axes need another axis to start from.
    g.streak_direction = {f(0.0f), f(0.0f), f(1.0f)};
    g.streak_origin = {f(10.0f), f(20.0f), f(30.0f)};
    ServicesContext ctx = level.context(1);
    streak_build(ctx);
    ASSERT_EQ(g.streak_quads.size(), 1u);
    const float t = 1.0f / 60.0f, a = 0.23f + t / 2.0f;
    for (const Ps2Vec& c : g.streak_quads[0].corners) {
        EXPECT_NEAR(std::abs(c.x.to_host() - 10.0f), a, 1e-5f);
        EXPECT_NEAR(std::abs(c.y.to_host() - 20.0f), a, 1e-5f);
        EXPECT_NEAR(c.z.to_host(), 30.0f - t, 1e-5f);
    }
}

// A direction along x takes its side axes across the world's up axis: the
// quad spreads in y and z.
TEST(Streaks, ADirectionAlongXSpreadsInYAndZ) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    GameState& g = level.game;
    // Three units long, and again the quad moves by t alone.
    g.streak_direction = {f(3.0f), f(0.0f), f(0.0f)};
    g.streak_origin = {f(10.0f), f(20.0f), f(30.0f)};
    ServicesContext ctx = level.context(1);
    streak_build(ctx);
    ASSERT_EQ(g.streak_quads.size(), 1u);
    const float t = 1.0f / 60.0f, a = 0.23f + t / 2.0f;
    for (const Ps2Vec& c : g.streak_quads[0].corners) {
        EXPECT_NEAR(c.x.to_host(), 10.0f - t, 1e-5f);
        EXPECT_NEAR(std::abs(c.y.to_host() - 20.0f), a, 1e-5f);
        EXPECT_NEAR(std::abs(c.z.to_host() - 30.0f), a, 1e-5f);
    }
}

TEST(Streaks, AZeroDirectionGivesZeroAxes) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    // The direction is left as the level sets it up. Scaling a zero vector must not divide by its
    // length: the four corners fall on the origin as plain numbers, and the quad is still built.
    level.game.streak_origin = {f(1.0f), f(2.0f), f(3.0f)};
    ServicesContext ctx = level.context(1);
    streak_build(ctx);
    ASSERT_EQ(level.game.streak_quads.size(), 1u);
    for (const Ps2Vec& c : level.game.streak_quads[0].corners) EXPECT_EQ(c, (Ps2Vec{f(1.0f), f(2.0f), f(3.0f), {}}));
}

TEST(TongueCall, TheCountersGateAndShrinkThenTheHookCallIsQueued) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    auto& counters = level.game.beast_effects.brightness;
    // The first counter alone is the gate. At 0 nothing is queued and nothing shrinks, though the
    // others are above zero.
    counters = {0, 100, 5};
    ServicesContext ctx = level.context(1);
    push_deferred_unit_call(ctx, 1);
    EXPECT_TRUE(level.game.deferred.calls.empty());
    EXPECT_EQ(counters[1], 100);

    counters = {3, 100, 5, -7, 64, 65, 0, 1, 2, 4};
    push_deferred_unit_call(ctx, 7);
    // Each counter loses 4 and is then held to at most 60, with no lower bound: 100 gives 96 and
    // so 60, 65 gives 61 and so 60, 64 gives exactly 60, and -7 goes on to -11.
    EXPECT_EQ(counters, (std::array<int16_t, 10>{-1, 60, 1, -11, 60, 60, -4, -3, -2, 0}));
    ASSERT_EQ(level.game.deferred.calls.size(), 1u);
    // Record 519 is the tongue's (level 7, 0x317910), as the registry's rows hold.
    EXPECT_EQ(level.game.deferred.calls[0], (DeferredCall{9, 0, 519, 0, 7}));

    // A full queue of 64, so the call from moby 8 has no place, yet the gate is open because the
    // first counter is 5.
    level.game.deferred.calls.assign(64, call(1, 0));
    counters[0] = 5;
    push_deferred_unit_call(ctx, 8);
    EXPECT_EQ(level.game.deferred.calls.size(), 64u);
    EXPECT_EQ(counters[0], 1) << "the counters shrink even when the queue is full";
}

TEST(UnitRecordAt, FindsByLevelAndAddress) {
    EXPECT_EQ(unit_record_at(7, 0x317910), std::optional<uint16_t>(519));
    EXPECT_EQ(unit_record_at(1, 0x21b260), std::optional<uint16_t>(254));
    // The address of record 519 under level 6 finds nothing: an address counts only together with
    // its level.
    EXPECT_EQ(unit_record_at(6, 0x317910), std::nullopt);
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// The item step's and the second body's callbacks, on an open and on a full
// call queue: the queue takes their call or nothing, their other effects
// happen either way.
struct DeferredCallbacks : ::testing::Test {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    void fill(size_t n) {
        // Fills the queue with coin calls, whose kind 10 differs from the 18 and 19 that the
        // callbacks queue, so back() can't mistake filler for a new call.
        level.game.deferred.calls.assign(n, call(10, 1));
    }
};

TEST_F(DeferredCallbacks, EachQueuesItsCodeUnlessTheQueueIsFull) {
    const std::array<uint32_t, 9> record{1, 2, 3, 4, 5, 6, 7, 8, 0xDEADBEEFu};
    // Empty, one place left and full: 63 takes the last place and 64 must stay 64.
    for (size_t before : {size_t{0}, size_t{63}, size_t{64}}) {
        const bool room = before < 64;
        // The item step's: the moby its record holds when it is called.
        fill(before);
        uint64_t item_moby = 2;
        const DeferredMobyCall moby_call = queue_moby_call(item_moby);
        // Changed after the callback is made and before it runs: the queued call holds 3, so the
        // callback refers to the variable, which has to outlive it.
        item_moby = 3;
        ServicesContext ctx = level.context(5);
        moby_call(ctx);
        ASSERT_EQ(level.game.deferred.calls.size(), room ? before + 1 : 64u) << before;
        if (room) {
            EXPECT_EQ(level.game.deferred.calls.back(), (DeferredCall{19, 0, 0, 0, 3}));
        }

        // The value call: its pending block in every case.
        fill(before);
        // Cleared in every round, so that what the checks below find was written by this round's
        // call and not by an earlier one.
        level.game.deferred.pending = 0;
        level.game.deferred.pending_record = {};
        // The first argument needs more than 32 bits, which shows that the queued call keeps the
        // slot in full width. The result pairs the 77 given here with the record's ninth word.
        const DeferredValueCall value_call = queue_value_call(0x1234567890ull, 77, record);
        EXPECT_EQ(value_call(ctx), (DeferredValueResult{77, 0xDEADBEEFu})) << before;
        ASSERT_EQ(level.game.deferred.calls.size(), room ? before + 1 : 64u) << before;
        if (room) {
            EXPECT_EQ(level.game.deferred.calls.back(), (DeferredCall{18, 0, 0, 0, 0x1234567890ull}));
        }
        EXPECT_EQ(level.game.deferred.pending, 1u) << before;
        EXPECT_EQ(level.game.deferred.pending_record, record) << before;
        EXPECT_EQ(level.game.deferred.pending_word, 77u) << before;

        // The joint call: the joint's world point in every case. Moby 2's
        // class has an empty list 0, a moved joint in list 1 and no list 2,
        // so only list 1 is off the moby's position.
        fill(before);
        level.classes->data[104] = test::moved_joint_class();
        level.game.class_joints[104] = {{}, {0}};
        MobyRecord& posed = level.table.records[2];
        posed.class_id = 104;
        posed.scale = formats::test::f(1024.0f);
        posed.position = {formats::test::f(5.0f), formats::test::f(6.0f), formats::test::f(7.0f),
                          formats::test::f(1.0f)};
        posed.matrix = {};
        // Elements 0, 5 and 10 are the diagonal of the matrix, so the moby is unturned and the
        // joint's offset reaches the world unchanged.
        for (size_t r = 0; r < 3; ++r) posed.matrix[5 * r] = formats::test::f(1.0f);
        posed.anim.current_sequence = posed.anim.target_sequence = 0;
        ServicesContext joint_ctx = level.context(5);
        const std::array<float, 4> at_moby = moby_joint_world(joint_ctx, 2, 0);
        const std::array<float, 4> moved = moby_joint_world(joint_ctx, 2, 1);
        // An empty list and a missing one give the same point. With the check after it, this makes
        // sure that a callback reading the wrong list would fail the comparison below.
        ASSERT_EQ(moby_joint_world(joint_ctx, 2, 2), at_moby);
        ASSERT_NE((std::array<float, 3>{moved[0], moved[1], moved[2]}),
                  (std::array<float, 3>{at_moby[0], at_moby[1], at_moby[2]}))
            << "the moved joint is off the moby's position";
        std::optional<std::array<float, 4>> point;
        const DeferredJointCall joint_call = queue_joint_call(point, 2, 1);
        // The callback writes its point through the reference given to queue_joint_call, so the
        // optional has to live until it has run. It does so with a full queue too, when the call
        // itself is dropped.
        joint_call(joint_ctx);
        ASSERT_TRUE(point.has_value()) << before;
        EXPECT_EQ(*point, moved) << before;
        EXPECT_EQ((*point)[0], 5.0f + 40.0f) << "the joint's x offset from the moby (unit scale, unturned)";
        ASSERT_EQ(level.game.deferred.calls.size(), room ? before + 1 : 64u) << before;
        if (room) {
            EXPECT_EQ(level.game.deferred.calls.back(), (DeferredCall{19, 0, 0, 0, 2}));
        }
    }
    // Were the two words equal, the value call's result could not tell the ninth word from the
    // first.
    EXPECT_NE(record.back(), record.front()) << "the result's last word is the record's ninth";
}

}  // namespace
}  // namespace qz::game
