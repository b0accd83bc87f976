// The level-3 riser: rest while its spawn id is not recorded (the rest point
// following the moby), the rise of 240 or 241 ticks by the rest height, the
// overshoot of its last rising tick and the exact top after it, both ways of
// recording the spawn id, the grown block, states it ignores, and a headless
// rise, pinned.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/riser.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rrp = ravazi_riser_pvar;

// The rig, the headless run and the tests address the first riser through this index; RiserRun
// places its second riser in slot 2, so the two must stay different.
constexpr uint64_t kRiserSlot = 1;
constexpr int16_t kRiserSpawnId = 42;

// Holds one resting riser in level 3 and steps it one frame per tick. mark() records the spawn id
// under the level number that the constructor sets; if the two differ, the record does not count
// and the riser stays at rest.
struct RiserRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    uint64_t frame = 1;
    explicit RiserRig(float z = 0.0f) {
        level.game.current_level = 3;
        MobyRecord& r = m();
        r.class_id = 997;
        r.state = kRiserResting;
        r.spawn_id = kRiserSpawnId;
        r.position = {f(12.0f), f(13.0f), f(z), f(0.5f)};
    }
    MobyRecord& m() { return level.table.records[kRiserSlot]; }
    float z() { return m().position.z.to_host(); }
    void mark() { level.game.destroyed_ids.insert({3, kRiserSpawnId}); }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        riser_update(ctx, kRiserSlot);
    }
};

TEST(Riser, RestsUntilItsSpawnIdIsRecordedTakingItsRestPointEachTick) {
    RiserRig r(7.0f);
    for (int i = 0; i < 30; ++i) r.tick();
    EXPECT_EQ(r.m().state, kRiserResting);
    EXPECT_EQ(r.z(), 7.0f);
    // The top is derived from the stored rest point, so a resting riser that is moved from 7 to 9
    // must later stop at 13, not at 11.
    r.m().position.z = f(9.0f);
    r.tick();
    EXPECT_EQ(pvar_read_vec4(r.level.table, kRiserSlot, rrp::kRest), r.m().position) << "the moved rest point";
    r.level.game.destroyed_ids.insert({2, kRiserSpawnId});
    r.level.game.pending_respawn_ids[kRiserSpawnId] = 0;
    r.tick();
    EXPECT_EQ(r.m().state, kRiserResting) << "another level's record and a zero byte do not count";
}

TEST(Riser, EitherRecordOfTheSpawnIdStartsTheRise) {
    // Rig a fills only the respawn bytes and rig b only the destroyed ids, which shows that either
    // source is enough by itself.
    RiserRig a;
    a.level.game.pending_respawn_ids[kRiserSpawnId] = 2;
    a.tick();
    EXPECT_EQ(a.m().state, kRiserRising);
    RiserRig b;
    b.mark();
    b.tick();
    EXPECT_EQ(b.m().state, kRiserRising);
    EXPECT_EQ(b.z(), 0.016666668f) << "the tick that finds the record rises already";
}

// The rise adds 1/60 a tick in single precision until rest + 4 is reached;
// the rounding of the sums decides between 240 and 241 ticks.
TEST(Riser, RiseTakesTwoHundredAndFortyOrFortyOneTicks) {
    struct Case {
        float rest;
        int ticks;
    };
    // In exact arithmetic 4 / (1/60) is 240 ticks. Near 100 floats are 1/131072 apart, so each
    // step rounds up to 2185/131072 and 240 steps give 4.0009. Near 50 a step rounds down to
    // 4369/262144, 240 of them give 3.9999, and one more tick is needed.
    for (const Case c : {Case{0.0f, 241}, Case{50.0f, 241}, Case{100.0f, 240}, Case{200.0f, 241}}) {
        RiserRig r(c.rest);
        // One resting tick stores the rest point before the id is recorded. Counting starts after
        // it, so the tick that finds the record is the first one counted.
        r.tick();
        r.mark();
        int ticks = 0;
        // The cap ends the loop if the riser stops short of the top; the count of 400 then fails
        // the comparison below.
        while (r.m().state != kRiserRaised && ticks < 400) {
            r.tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << c.rest;
        EXPECT_GE(r.z(), c.rest + 4.0f) << c.rest;
        EXPECT_LT(r.z(), c.rest + 4.0f + 0.016666668f) << c.rest << ": at most a step above the top";
        r.tick();
        EXPECT_EQ(r.z(), c.rest + 4.0f) << c.rest << ": raised, exactly at the top";
        // A raised riser must take its height from the stored rest point. If it still took the
        // rest point from its position, the top would sink to -26.
        r.m().position.z = f(-30.0f);
        for (int i = 0; i < 3; ++i) r.tick();
        EXPECT_EQ(r.z(), c.rest + 4.0f) << c.rest << ": held there";
    }
}

TEST(Riser, OvershootOfTheLastRisingTickIsKeptForThatTick) {
    RiserRig r(0.0f);
    r.mark();
    for (int i = 0; i < 400 && r.m().state != kRiserRaised; ++i) r.tick();
    ASSERT_EQ(r.m().state, kRiserRaised);
    EXPECT_GT(r.z(), 4.0f) << "4.0166..: not clamped";
}

TEST(Riser, SumLandingExactlyOnTheTopRaisesIt) {
    RiserRig r(0.0f);
    // This resting tick stores rest point 0; the state is forced only afterwards, so that the
    // rising tick has a top of 4 to compare with.
    r.tick();
    r.m().state = kRiserRising;
    // One step below the top, so the sum meets 4 without passing it and tells "at least" from
    // "greater than".
    r.m().position.z = f(4.0f - 0.016666668f);
    r.tick();
    EXPECT_EQ(r.z(), 4.0f);
    EXPECT_EQ(r.m().state, kRiserRaised) << "at least the top: raised";
}

TEST(Riser, BlockGrowsAndOtherStatesDoNothing) {
    RiserRig r(3.0f);
    r.m().pvars.clear();
    r.tick();
    EXPECT_EQ(r.m().pvars.size(), rrp::kBlock) << "an empty block is grown, not a removal";
    EXPECT_EQ(r.m().state, kRiserResting);
    RiserRig s(3.0f);
    // The filler value exposes a write to the first byte, and the odd size of 40 exposes growth.
    // The id is recorded as well, so only the unknown state can be what holds the riser still.
    s.m().pvars.assign(40, 0xAB);
    s.m().state = 5;
    s.mark();
    s.tick();
    EXPECT_EQ(s.m().pvars.size(), 40u);
    EXPECT_EQ(s.m().pvars[0], 0xAB) << "state 5 writes no rest point";
    EXPECT_EQ(s.z(), 3.0f);
}

// ---- Headless --------------------------------------------------------------------------

// Two risers at rest heights 0 and 100: the first recorded at tick 20, the
// second on its first tick (an earlier visit); 300 ticks.
struct RiserRun {
    RiserRig rig;
    RiserRun() {
        MobyRecord& b = rig.level.table.records[2];
        b.class_id = 997;
        b.state = kRiserResting;
        b.spawn_id = 43;
        b.position = {f(1.0f), f(2.0f), f(100.0f), f(0.0f)};
        rig.level.game.destroyed_ids.insert({3, 43});
    }
    void tick(uint64_t t) {
        // Recording comes before the updates, so tick 20 already rises. The 241 rising ticks end
        // at 260 and tick 261 sets the exact top, well inside the run.
        if (t == 20) rig.mark();
        ServicesContext ctx = rig.level.context(rig.frame++);
        riser_update(ctx, kRiserSlot);
        riser_update(ctx, 2);
    }
};

void riser_digest(Digest& d, const std::unique_ptr<RiserRun>& r) {
    // The block is included so that a change in the stored rest point shows even where the
    // position is the same.
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.pvars);
}

// The name must equal the one passed to matches_golden. Any intended change to state, position or
// block contents of a riser needs new values here.
const test::GoldenDigests kRiserGoldens[] = {
    {"Risers", 300, 0xecb3f6c9bfb731ad,
     {0xe68dcde7d5b36379, 0xeea587842c0ced2f, 0x96afba564ef956d8, 0x5d0ccb041cf195d7, 0x06b087503ea18bc4,
      0x0fd255c8d756bd84}},
};

TEST(RiserHeadless, RisesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RiserRun>(); };
    const auto tick = [](std::unique_ptr<RiserRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, riser_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, riser_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kRiserGoldens, "Risers", digests));
    // The first riser alone has a new height on each of its 241 rising ticks, so a run that stalls
    // falls below this bound.
    EXPECT_GT(test::distinct_digests(digests), 240u);
}

}  // namespace
}  // namespace qz::game
