// The level-10 spark emitter and help trigger: the emitter's short block, its
// count (none at 0 or below, capped at 4096 with the cut counted), each
// spark's draws in order and its record, the draws without a particle
// system; the help trigger's reported cuboid word (in every state), its
// start, each message's conditions and a headless run of both, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/spark_emitter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dsparks_pv = dodiv_sparks_pvar;
namespace dhelp_pv = dodiv_help_pvar;

// Checks the spark emitter and the help trigger by calling their update routines directly on a
// small level, then reading back what they left there: spark records, random seed, counters, moby
// fields and the message asked for. One rig sets up the level and makes the calls; a second builds
// on it with cuboids and help state. The expected sparks come from repeating the same random draws
// by hand, so the order of draws is part of what is tested. A last run puts both routines through
// 600 ticks and compares digests with pinned ones.
constexpr uint64_t kDodivSparksSlot = 1;

// The seed, inventory, frame number and spark list live as long as the rig, so a second tick
// carries on from the first.
struct DodivSparksRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    InventoryCopy inventory;
    uint64_t frame = 1;
    DodivSparksRig() { level.game.current_level = 10; }
    MobyRecord& m(uint64_t slot = kDodivSparksSlot) { return level.table.records[slot]; }
    // Makes the slot an emitter in state 0. The rotation is left alone, and the record tests count
    // on that for their heading of 0. A block shorter than kBlock gets no fields, since the writes
    // would run past its end.
    void emitter(int32_t count, uint64_t block = dsparks_pv::kBlock) {
        MobyRecord& e = m();
        e.class_id = 1240;
        e.state = 0;
        e.pvars.assign(block, 0);
        e.position = {f(5), f(6), f(7), f(1)};
        if (block < dsparks_pv::kBlock) return;
        set(dsparks_pv::kFloorWord, 0x41200000u);
        pvar_write_f32(level.table, kDodivSparksSlot, dsparks_pv::kSizeFactor, f(2.0f));
        pvar_write_f32(level.table, kDodivSparksSlot, dsparks_pv::kLifeSeconds, f(0.5f));
        set(dsparks_pv::kPerTick, static_cast<uint32_t>(count));
        pvar_write_f32(level.table, kDodivSparksSlot, dsparks_pv::kSideSpread, f(0.3f));
        pvar_write_f32(level.table, kDodivSparksSlot, dsparks_pv::kHeightSpread, f(0.1f));
    }
    void set(uint64_t at, uint32_t v, uint64_t slot = kDodivSparksSlot) { pvar_write_u32(level.table, slot, at, v); }
    template <class Routine>
    void tick(Routine routine, uint64_t slot = kDodivSparksSlot) {
        ServicesContext ctx = level.context(frame++);
        ctx.inventory = &inventory;
        routine(ctx, slot);
    }
    const std::vector<Type64Record>& sparks() { return level.rig->particles.type64; }
};

// The block is one byte short. The distance starts at 7, a value the emitter would replace with
// 128, and the unchanged seed shows that no draw was made.
TEST(DodivSparks, AShortBlockDoesNothing) {
    DodivSparksRig r;
    r.emitter(5, dsparks_pv::kBlock - 1);
    r.m().activation_distance = 7;
    const uint32_t seed = r.level.seed;
    r.tick(dodiv_sparks_update);
    EXPECT_TRUE(r.sparks().empty());
    EXPECT_EQ(r.m().activation_distance, 7) << "the update distance unchanged";
    EXPECT_EQ(r.level.seed, seed);
}

// The cut counter goes up once for a tick that is cut, not once for each spark lost: 4097 and
// 0x7FFFFFFF both give 4096 sparks and a count of 1. The update distance becomes 128 even when the
// count is 0 or -3.
TEST(DodivSparks, ThrowsItsCountATickNoneAtZeroOrBelowAtMost4096) {
    struct Case {
        int32_t count;
        size_t made;
        uint64_t cuts;
    };
    const Case cases[] = {{0, 0, 0}, {-3, 0, 0}, {1, 1, 0}, {40, 40, 0}, {4096, 4096, 0}, {4097, 4096, 1},
                          {0x7FFFFFFF, 4096, 1}};
    for (const Case& c : cases) {
        DodivSparksRig r;
        r.emitter(c.count);
        r.tick(dodiv_sparks_update);
        EXPECT_EQ(r.sparks().size(), c.made) << c.count;
        EXPECT_EQ(r.m().activation_distance, 128) << c.count;
        const auto& counters = r.level.game.named_counters;
        const auto it = counters.find(std::string(kDodivSparksCountCut));
        // A counter that was never raised may have no entry, which is read as 0.
        EXPECT_EQ(it == counters.end() ? 0u : it->second, c.cuts) << c.count;
        EXPECT_EQ(r.level.game.particle_types.counts[64], c.made) << c.count;
    }
}

// One spark's record against its draws taken from the generator by hand:
// k, u, w, dz, three speeds, (the slowing), the size, m and q.
TEST(DodivSparks, EachSparkTakesItsDrawsInOrder) {
    for (uint32_t seed0 : {1234u, 77u, 99991u, 31337u, 5u, 8u}) {
        DodivSparksRig r;
        r.level.seed = seed0;
        r.emitter(1);
        r.tick(dodiv_sparks_update);
        ASSERT_EQ(r.sparks().size(), 1u);
        const Type64Record& q = r.sparks()[0];
        // A copy of the starting seed, stepped by hand. Each draw below moves it on, so leaving
        // one out or swapping two would shift all the values after it.
        uint32_t s = seed0;
        // Values 0 to 29 out of 100 make a small spark. This first draw also decides whether the
        // extra slowing draw is made and which size range is used.
        const bool small = rand_field15(rand_next(s)) % 100u < 30u;
        // The result is dropped, but the draw must still be made to keep s in step.
        ps2_rand_float(s, f(-0.3f), f(0.3f));  // u, across x, where cos(pi/2) leaves nearly nothing
        const float w = ps2_rand_float(s, f(-0.3f), f(0.3f)).to_host();
        const float dz = ps2_rand_float(s, f(-0.1f), f(0.1f)).to_host();
        float fastest = 0.0f;
        // Three draws are made and the largest is kept, so all three count as steps even though
        // one value is used.
        for (int i = 0; i < 3; ++i) fastest = std::max(fastest, ps2_rand_float(s, f(0.5f), f(2.0f)).to_host());
        float slow = 1.0f;
        if (small) slow = ps2_rand_float(s, f(0.5f), f(1.5f)).to_host();
        // Only the chosen side of the conditional runs, so either kind of spark takes exactly one
        // draw for its size.
        const float size = (small ? ps2_rand_float(s, f(0.24f), f(0.36f)) : ps2_rand_float(s, f(0.8f), f(1.2f))).to_host();
        const float mix = ps2_rand_float(s, f(0.5f), f(1.0f)).to_host();
        const float fade = ps2_rand_float(s, f(0.25f), f(0.5f)).to_host();
        // k, u, w, dz, three speeds, size, m and q make 10 draws; the slowing makes 11 for a small
        // spark.
        EXPECT_EQ(test::steps_between(seed0, r.level.seed), small ? 11 : 10) << seed0;
        EXPECT_EQ(q.flag, small ? 1 : 0) << seed0;
        // The factor 2 is the rig's kSizeFactor.
        EXPECT_EQ(q.size.to_host(), size * 2.0f) << seed0;
        // Speeds are drawn per second and stored per 1/60 s tick: a fastest draw of 1.5 with no
        // slowing gives about 0.025 along x.
        EXPECT_FLOAT_EQ(q.velocity[0].to_host(), fastest * 0.016666668f * slow) << seed0 << ": along heading 0";
        EXPECT_EQ(q.velocity[1].to_host(), 0.0f) << seed0;
        EXPECT_FLOAT_EQ(q.position[2].to_host(), 7.0f + dz) << seed0;
        EXPECT_NEAR(q.position[0].to_host(), 5.0f, 1e-6f) << seed0 << ": cos(pi/2) x u";
        EXPECT_FLOAT_EQ(q.position[1].to_host(), 6.0f + w) << seed0;
        EXPECT_EQ(q.position.w.to_host(), 1.0f);
        EXPECT_EQ(q.height.bits, 0x41200000u) << "word 0 as it is";
        EXPECT_EQ(q.fade.to_host(), 0.003472222f);
        EXPECT_EQ(q.counter, 30) << "0.5 s x 60";
        EXPECT_EQ(q.colour_a & 0x00FFFF00u, 0x0020FF00u) << "green 255, blue 32";
        // The low byte blends from 64 to 192 by the mix and drops the fraction: a mix of 0.5 gives
        // 128 and a mix of 1 gives 192.
        EXPECT_EQ(q.colour_a & 0xFFu, static_cast<uint32_t>(192.0f * mix + 64.0f * (1.0f - mix))) << seed0;
        EXPECT_EQ(q.colour_b >> 24, 96u);
        // A fade of 0.25 gives 191.25, stored as 191; a fade of 0.5 gives 127.5, stored as 127.
        EXPECT_EQ((q.colour_b >> 8) & 0xFFu, static_cast<uint32_t>(255.0f * (1.0f - fade))) << seed0;
    }
}

// Both rigs must start from seed 1234 for the step counts to compare. The rig without providers
// ends three steps further on, one more draw for each of its three sparks, and the type count
// still rises to 3.
TEST(DodivSparks, WithoutAParticleSystemEachSparkStillDrawsForItsSpawn) {
    DodivSparksRig with, without;
    with.emitter(3);
    without.emitter(3);
    without.level.with_providers = false;
    with.tick(dodiv_sparks_update);
    without.tick(dodiv_sparks_update);
    const int drawn = test::steps_between(1234u, with.level.seed);
    EXPECT_EQ(test::steps_between(1234u, without.level.seed), drawn + 3);
    EXPECT_EQ(without.level.game.particle_types.counts[64], 3u);
}

// ---- Help trigger ----------------------------------------------------------------------

// Cuboids 0..5 at x = 20, 40, ..., 120 (half-size 2).
struct DodivHelpRig : DodivSparksRig {
    DodivHelpRig() {
        MobyRecord& h = m();
        h.class_id = 1344;
        h.state = 1;
        h.pvars.assign(36, 0);
        // All nine words of the 36-byte block start as 0xFFFFFFFF, so a test that sets one cuboid
        // word leaves the other conditions without a cuboid or moby. Zero would not do, as 0 is a
        // valid cuboid index.
        for (uint64_t at = 0; at < 36; at += 4) set(at, 0xFFFFFFFFu);
        // The record and its shapes are copied, changed and put back, so another holder of the
        // shared originals does not see the added cuboids.
        auto record = std::make_shared<SharedLevelRecord>(*level.game.shared_level_record);
        auto shapes = record->shapes ? std::make_shared<formats::LevelShapes>(*record->shapes)
                                     : std::make_shared<formats::LevelShapes>();
        for (int i = 0; i < 6; ++i) shapes->cuboids.push_back(test::cuboid_at(20.0f + 20.0f * i, 0, 0));
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.help_state.help_table =
            std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>(2 * kHintSlots, 1));
        level.game.level_bytes.assign(16, 0);
        in_cuboid(-1);
    }
    // Puts the hero at the centre of cuboid i, so 3 gives x = 80. A negative i gives x = 500, well
    // beyond the last cuboid at 120.
    void in_cuboid(int i) {
        level.hero.position = {f(i < 0 ? 500.0f : 20.0f + 20.0f * static_cast<float>(i)), f(0), f(0), f(1)};
    }
    // The number of the message asked for, or -1 when there is none.
    int32_t asked() const { return level.game.help_state.reset_word; }
    uint32_t word() { return level.game.console_globals[kDodivHelpInsideWord]; }
};

// The second tick, with the hero in cuboid 2, shows that the word is written back to 0 and not
// just left at 1. In the state 0 case the first tick also moves the trigger to state 1, yet the
// word is still reported on that tick.
TEST(DodivHelp, ReportsTheHeroInItsCuboidInEveryState) {
    for (const uint8_t state : {0, 1, 7}) {
        DodivHelpRig r;
        r.m().state = state;
        r.set(dhelp_pv::kReportCuboid, 3);
        r.in_cuboid(3);
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.word(), 1u) << int{state};
        r.in_cuboid(2);
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.word(), 0u) << int{state};
    }
    DodivHelpRig start;
    start.m().state = 0;
    start.set(dhelp_pv::kFirstCuboid, 0);
    // The hero already stands where slot 53 would be asked for, so the -1 below comes from the
    // start tick itself.
    start.in_cuboid(0);
    start.tick(dodiv_help_update);
    EXPECT_EQ(start.m().state, 1);
    EXPECT_EQ(start.m().activation_distance, 255);
    EXPECT_EQ(start.asked(), -1) << "nothing more on its first tick";
}

// Each row sets one cuboid word to 0 and leaves the others at 0xFFFFFFFF, so only that cuboid's
// message, or the one for item 28, can be asked for. The rows with message -1 change a single
// condition of a row that does ask.
TEST(DodivHelp, AsksForEachMessageOnlyUnderItsConditions) {
    struct Case {
        const char* what;
        uint64_t word;  // the cuboid word set to 0
        int cuboid;     // where the hero is (-1 away)
        uint32_t kind;
        uint8_t byte4, byte5, item11, item28;
        int32_t message;
        uint32_t slot;
    };
    const Case cases[] = {
        {"slot 53", dhelp_pv::kFirstCuboid, 0, 0, 0, 0, 0, 0, 10000, 53},
        {"slot 53, kind 9", dhelp_pv::kFirstCuboid, 0, 9, 0, 0, 0, 0, 10000, 53},
        {"slot 53, kind 2", dhelp_pv::kFirstCuboid, 0, 2, 0, 0, 0, 0, -1, 0},
        {"slot 53, outside", dhelp_pv::kFirstCuboid, 1, 0, 0, 0, 0, 0, -1, 0},
        {"slot 55", dhelp_pv::kSecondCuboid, 0, 1, 0, 0, 0, 0, 10002, 55},
        {"slot 56", dhelp_pv::kSecondCuboid, 0, 1, 1, 0, 0, 0, 10003, 56},
        {"slot 56, entry 5 set", dhelp_pv::kSecondCuboid, 0, 1, 1, 1, 0, 0, -1, 0},
        {"slot 92", dhelp_pv::kThirdCuboid, 0, 0, 0, 0, 0, 0, 10005, 92},
        {"slot 92 with item 11", dhelp_pv::kThirdCuboid, 0, 0, 0, 0, 1, 0, -1, 0},
        {"slot 54: item 28, anywhere", dhelp_pv::kFirstCuboid, -1, 5, 0, 0, 0, 1, 10001, 54},
    };
    for (const Case& c : cases) {
        DodivHelpRig r;
        r.set(c.word, 0);
        r.in_cuboid(c.cuboid);
        r.level.hero.state_kind = c.kind;
        r.level.game.level_bytes[4] = c.byte4;
        r.level.game.level_bytes[5] = c.byte5;
        // Item 11 is read from the inventory copy, while item 28 below is read from the level's
        // owned items, so the two are set in different places.
        r.inventory.bytes[11] = c.item11;
        r.level.game.owned_items.assign(37, 0);
        r.level.game.owned_items[28] = c.item28;
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.asked(), c.message) << c.what;
        // The slot is compared only when a message was asked for; rows with -1 carry a placeholder
        // 0.
        if (c.message != -1) {
            EXPECT_EQ(r.level.game.help_state.pending_index, c.slot) << c.what;
        }
    }
}

// A short per-level table: a missing entry 4 reads as not set, a missing
// entry 5 as clear.
TEST(DodivHelp, TheSecondCuboidReadsAShortLevelTable) {
    struct Case {
        size_t entries;
        uint8_t byte4, byte5;
        int32_t message;
    };
    // With 4 entries the last index is 3, so entry 4 is missing and 10002 is asked for. With 5
    // entries entry 4 is set and entry 5 is missing, which gives 10003. With 6 entries both are
    // set and nothing is asked for.
    for (const Case& c : {Case{4, 0, 0, 10002}, Case{5, 1, 0, 10003}, Case{0, 0, 0, 10002}, Case{6, 1, 1, -1}}) {
        DodivHelpRig r;
        r.set(dhelp_pv::kSecondCuboid, 0);
        r.in_cuboid(0);
        r.level.game.level_bytes.assign(c.entries, 0);
        // The sizes are checked before writing because the table may hold no such entry.
        if (c.entries > 4) r.level.game.level_bytes[4] = c.byte4;
        if (c.entries > 5) r.level.game.level_bytes[5] = c.byte5;
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.asked(), c.message) << c.entries;
    }
}

// The hero stands where message 10000 would be asked for, and each row blocks it in one way. The
// word must keep its earlier value, so a pending 77 stays 77 and is not replaced.
TEST(DodivHelp, AMessageShowingPendingOrAlreadyMetIsNotAskedAgain) {
    struct Case {
        const char* what;
        uint8_t open;
        int32_t pending;
        int16_t shown;
    };
    for (const Case& c : {Case{"showing", 1, -1, 0}, Case{"pending", 0, 77, 0}, Case{"met", 0, -1, 1}}) {
        DodivHelpRig r;
        r.set(dhelp_pv::kFirstCuboid, 0);
        r.in_cuboid(0);
        r.level.game.help_state.open = c.open;
        r.level.game.help_state.reset_word = c.pending;
        if (c.shown != 0) help_record_store(r.level.game, 53, {0, c.shown, 0});
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.asked(), c.pending) << c.what;
    }
}

// Message 10007 needs the class 857 moby in state 2 and both other mobys near the hero. A distance
// of 14 passes and 15 does not, for either of them.
TEST(DodivHelp, TheWatchedMobyStartsTheLastTwoTests) {
    struct Case {
        const char* what;
        uint8_t watched_state;
        float near_a, near_b;  // the two mobys' distances from the hero
        int32_t message;
    };
    const Case cases[] = {
        {"near both", 2, 10.0f, 14.0f, 10007},
        {"the second 15 away", 2, 10.0f, 15.0f, -1},
        {"the first 15 away", 2, 15.0f, 10.0f, -1},
        {"the watched moby in state 1", 1, 10.0f, 14.0f, -1},
    };
    for (const Case& c : cases) {
        DodivHelpRig r;
        r.in_cuboid(-1);
        MobyRecord& w = r.m(2);
        w.class_id = 857;
        w.state = c.watched_state;
        w.always_active = 1;
        for (uint64_t s : {uint64_t{3}, uint64_t{4}}) {
            r.m(s).class_id = 5;
            r.m(s).state = 1;
        }
        // The hero is at x = 500, y = 0, so an offset along y alone is the distance itself. The
        // two mobys lie on opposite sides: at 10 and 14 they are 24 apart, yet both count as near
        // the hero.
        r.m(3).position = {f(500), f(c.near_a), f(0), f(1)};
        r.m(4).position = {f(500), f(-c.near_b), f(0), f(1)};
        r.set(dhelp_pv::kNearMobyA, 3);
        r.set(dhelp_pv::kNearMobyB, 4);
        r.tick(dodiv_help_update);
        EXPECT_EQ(r.asked(), c.message) << c.what;
    }
}

// The first tick with the hero in the cuboid only marks slot 107 as shown and asks for nothing; a
// later tick asks for 10008. Here the mark means the timer has started, so unlike slot 53 it does
// not hold the message back.
TEST(DodivHelp, TheTimerIsStartedFirstThenAskedWhenQuietLongEnough) {
    DodivHelpRig r;
    r.m(2).class_id = 857;
    r.m(2).state = 2;
    r.m(2).always_active = 1;
    r.m(3).class_id = 1015;
    r.m(3).state = 1;
    r.set(dhelp_pv::kTimerCuboid, 2);
    r.set(dhelp_pv::kTimerMoby, 3);
    r.in_cuboid(2);
    r.tick(dodiv_help_update);
    EXPECT_EQ(hint_slot(r.level.game, 107).shown, 1) << "started";
    EXPECT_EQ(r.asked(), -1);
    r.level.game.help_state.progress.play_time = 5000;  // 5000 - 0 x 600 > 1080... stamp 0 asks at once
    r.tick(dodiv_help_update);
    EXPECT_EQ(r.asked(), 10008);
    // The same setup with the timer's moby in state 4 instead of 1: the timer is not started, so
    // slot 107 stays unmarked.
    DodivHelpRig off;
    off.m(2).class_id = 857;
    off.m(2).state = 2;
    off.m(2).always_active = 1;
    off.m(3).class_id = 1015;
    off.m(3).state = 4;
    off.set(dhelp_pv::kTimerCuboid, 2);
    off.set(dhelp_pv::kTimerMoby, 3);
    off.in_cuboid(2);
    off.tick(dodiv_help_update);
    EXPECT_EQ(hint_slot(off.level.game, 107).shown, 0) << "its moby in state 4";
}

// ---- Headless ----------------------------------------------------------------------

// An emitter of 40 sparks a tick and one of none, and the help trigger with
// the hero walking through its cuboids; 600 ticks.
struct DodivSparksRun {
    DodivHelpRig rig;
    DodivSparksRun() {
        rig.set(dhelp_pv::kFirstCuboid, 0);
        rig.set(dhelp_pv::kSecondCuboid, 1);
        rig.set(dhelp_pv::kThirdCuboid, 2);
        rig.set(dhelp_pv::kReportCuboid, 3);
        // Starts the trigger from state 0, so the run covers its start tick as well.
        rig.m().state = 0;
        for (uint64_t s : {uint64_t{2}, uint64_t{3}}) {
            MobyRecord& e = rig.m(s);
            e.class_id = 1240;
            e.state = 1;
            e.pvars.assign(dsparks_pv::kBlock, 0);
            e.position = {f(5), f(6), f(7), f(1)};
            e.rotation = {f(0), f(0.3f), f(1.1f), f(0)};
            pvar_write_f32(rig.level.table, s, dsparks_pv::kSizeFactor, f(1.5f));
            pvar_write_f32(rig.level.table, s, dsparks_pv::kLifeSeconds, f(0.75f));
            pvar_write_f32(rig.level.table, s, dsparks_pv::kSideSpread, f(0.2f));
            pvar_write_f32(rig.level.table, s, dsparks_pv::kHeightSpread, f(0.4f));
        }
        // Only slot 2 gets a count. Slot 3 keeps the 0 from its cleared block and throws nothing.
        rig.set(dsparks_pv::kPerTick, 40, 2);
    }
    // The three updates share one seed and one frame counter, so their order is part of the pinned
    // result. Each run tick uses three frame numbers.
    void tick(uint64_t t) {
        // The hero moves on every 100 ticks: away for t below 100, then cuboid 0, and cuboid 1 at
        // t = 250. The cast comes before the subtraction, so the first stretch gives -1 and not a
        // huge unsigned number.
        rig.in_cuboid(static_cast<int>(t / 100) - 1);
        // A pending message keeps others from being asked for, so it is dropped every 150 ticks to
        // let the next one through.
        if (t % 150 == 0) rig.level.game.help_state.reset_word = -1;
        rig.tick(dodiv_help_update, 1);
        rig.tick(dodiv_sparks_update, 2);
        rig.tick(dodiv_sparks_update, 3);
    }
};

// Takes in the moby states and distances, the seed, the message word and the globals, but only the
// newest spark in full. The seed and the list size still show a change in how many sparks or draws
// were made.
void dodiv_sparks_digest(Digest& d, const std::unique_ptr<DodivSparksRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.activation_distance);
    d.add(l.seed, static_cast<uint64_t>(l.rig->particles.type64.size()), l.game.help_state.reset_word);
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    // back needs a list that is not empty.
    if (!l.rig->particles.type64.empty()) {
        const Type64Record& q = l.rig->particles.type64.back();
        d.add(q.size, q.position, q.velocity, q.colour_a, q.colour_b, q.counter, q.flag);
    }
}

// A change to the draws, the order of updates, the run's setup or the fields in the digest changes
// these values.
const test::GoldenDigests kDodivSparksGoldens[] = {
    {"DodivSparks", 600, 0x26d750acfe50fca2,
     {0x82fb6acaacf86085, 0x18d6bfebedebe53f, 0x5fc266101a0260a6, 0x879c95ac79f0e75c, 0x71ecc7ca4ed701c0,
      0xb3a8430c29b0783f, 0xc69eaa2b5576d502, 0x69736dc068c659fe, 0xa371377752ba3a42, 0x39f006c0ba906423,
      0x58f33d66686ab814}},
};

TEST(DodivSparksHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DodivSparksRun>(); };
    const auto tick = [](std::unique_ptr<DodivSparksRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dodiv_sparks_digest, 600);
    // The second run starts from a newly built rig, so state carried over from the first would
    // show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dodiv_sparks_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDodivSparksGoldens, "DodivSparks", digests));
    // Guards against a run that stands still, which would repeat the same digest and still be
    // repeatable.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
