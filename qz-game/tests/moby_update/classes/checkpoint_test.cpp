// The checkpoint volume: arming, entering the cuboid, the marked spawn id,
// the conditions of body, state kind and mission, the restart height and the
// marks it forgets.
#include "qz-game/src/moby_update/classes/checkpoint.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// On level 1 (the game state's own), a class-805 moby in slot 1 at (20, 20, floor + height) tied to cuboid 0, a
// box of half-size 2 about (20, 20, floor + 1); the hero stands far away.
struct CheckpointLevel {
    test::BoltLevel b{1, 0, -30.0f, -30.0f};
    LevelGroupRecords groups;
    // Only the moby moves with height and x. The cuboid stays about (20, 20), so a test can lift
    // the checkpoint or take it off the floor without moving the box the hero enters.
    explicit CheckpointLevel(float height = 0.0f, float x = 20.0f) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(20.0f, 20.0f, test::kBoltFloor + 1.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        b.level.game.shared_level_record = record;
        MobyRecord& m = b.level.table.records[1];
        m.class_id = 805;
        m.state = 1;
        // The marks in the tests use this id: destroyed_ids holds the pair {1, 7}, level then
        // spawn id, while the other sets are keyed by 7 alone.
        m.spawn_id = 7;
        m.respawn_group = 255;
        m.position = {f(x), f(20.0f), f(test::kBoltFloor + height), f(0)};
        m.rotation = {f(0.25f), f(0.5f), f(1.25f), f(0)};
        // Seven 32-bit words, the last ending at byte 28: cuboid index at 0, condition flags at 8,
        // fired at 12, refire at 16, inside at 20, mission at 24 with -1 for none.
        m.pvars.assign(28, 0);
        set(0, 0);
        set(24, uint32_t(-1));
        groups.level = 1;  // the game state's level
        groups.states.fill(0);
    }
    void set(uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, 1, offset, v); }
    uint32_t get(uint64_t offset) { return pvar_read_u32(b.level.table, 1, offset); }
    MobyRecord& moby() { return b.level.table.records[1]; }
    GameState& game() { return b.level.game; }
    // One update at `frame`; the hero at (x, y, floor + z).
    void tick(float x, float y, float z = 0.0f, uint64_t frame = 3) {
        b.hero_at(x, y, z);
        // The context is built anew for each update and points at this level's own groups, so a
        // test may change groups.states between ticks.
        ServicesContext ctx = b.context(frame);
        ctx.level_groups = &groups;
        checkpoint_volume_update(ctx, 1);
    }
    // With z 0 the hero stands at floor height, inside a box that reaches from floor - 1 to floor
    // + 3.
    void enter() { tick(20.0f, 20.0f); }
    void leave() { tick(-30.0f, -30.0f); }
    // Reading also resets the restart record, so each call reports only what fired since the last
    // one. A test that needs the recorded position must read restart_record itself before calling
    // this.
    bool fired_once() {
        const bool fired = game().restart_record.set == 1;
        game().restart_record = RestartRecord{};
        return fired;
    }
};

TEST(CheckpointVolume, TheFirstUpdateOnlyArms) {
    CheckpointLevel c;
    // Inside starts at 1 to show that arming clears it. Left at 1, the second update would take
    // the hero as staying inside and would not fire.
    c.set(20, 1);
    c.enter();
    EXPECT_EQ(c.moby().scene_state, 1);
    EXPECT_EQ(c.get(20), 0u) << "inside cleared while arming";
    EXPECT_FALSE(c.fired_once());
    c.enter();
    EXPECT_TRUE(c.fired_once()) << "the next update sees the hero enter";
}

TEST(CheckpointVolume, EnteringFiresOnceAndReenteringAgain) {
    CheckpointLevel c;
    // Setting scene_state to 1 skips the arming update, so the very next tick can fire.
    c.moby().scene_state = 1;
    c.enter();
    EXPECT_TRUE(c.fired_once());
    EXPECT_EQ(c.get(12), 1u);
    EXPECT_EQ(c.get(20), 1u);
    c.enter();
    EXPECT_FALSE(c.fired_once()) << "staying inside";
    EXPECT_EQ(c.get(12), 0u) << "an unmarked update that does not fire clears fired";
    // Leaving clears the inside word, which is what makes the next enter count as an entry again.
    c.leave();
    EXPECT_FALSE(c.fired_once());
    EXPECT_EQ(c.get(20), 0u);
    c.enter();
    EXPECT_TRUE(c.fired_once()) << "re-entering fires with refire 0";
}

TEST(CheckpointVolume, TheFacesOfTheBoxAreInside) {
    // Half-size 2 about z = floor + 1: local coordinates of exactly 1.0 on each face.
    const struct {
        float x, y, z;
        bool inside;
    } cases[] = {
        {22.0f, 20.0f, 0.0f, true},  {18.0f, 20.0f, 0.0f, true},  {20.0f, 22.0f, 0.0f, true},
        {20.0f, 20.0f, 3.0f, true},  {20.0f, 20.0f, -1.0f, true}, {22.01f, 20.0f, 0.0f, false},
        {20.0f, 17.99f, 0.0f, false}, {20.0f, 20.0f, 3.01f, false},
    };
    for (const auto& k : cases) {
        // A new level for each row, since an inside word left at 1 by one row would keep the next
        // from firing.
        CheckpointLevel c;
        c.moby().scene_state = 1;
        // The near misses lie just past a face: x 22.01 is (22.01 - 20) / 2 = 1.005 in local
        // terms, and z 3.01 is (3.01 - 1) / 2 = 1.005.
        c.tick(k.x, k.y, k.z);
        EXPECT_EQ(c.fired_once(), k.inside) << k.x << " " << k.y << " " << k.z;
    }
}

TEST(CheckpointVolume, ACuboidOfNoneOrPastTheListNeverHoldsTheHero) {
    // The list holds one cuboid, so index 1 is the first past its end; the last value is the
    // largest positive signed index.
    for (uint32_t cuboid : {uint32_t(-1), 1u, 0x7fffffffu}) {
        CheckpointLevel c;
        c.moby().scene_state = 1;
        c.set(0, cuboid);
        c.enter();
        EXPECT_FALSE(c.fired_once()) << cuboid;
    }
}

TEST(CheckpointVolume, AMarkedSpawnIdFiresFromAfarAndIsForgotten) {
    // Either mark is enough to fire: a nonzero pending_respawn_ids byte or an entry in
    // destroyed_ids. Firing then erases the id from all four containers, whichever mark set it
    // off.
    for (int which = 0; which < 2; ++which) {
        CheckpointLevel c;
        c.moby().scene_state = 1;
        GameState& g = c.game();
        if (which == 0)
            g.pending_respawn_ids[7] = 3;
        else
            g.destroyed_ids.insert({1, 7});
        g.respawn_ids[7] = 2;
        g.active_ids.insert(7);
        g.respawn_ids[8] = 2;  // another moby's marks stay
        // The hero is outside the box, so only the mark can cause this firing.
        c.leave();
        EXPECT_TRUE(c.fired_once()) << which;
        EXPECT_FALSE(g.pending_respawn_ids.contains(7));
        EXPECT_FALSE(g.destroyed_ids.contains({1, 7}));
        EXPECT_FALSE(g.respawn_ids.contains(7));
        EXPECT_FALSE(g.active_ids.contains(7));
        EXPECT_TRUE(g.respawn_ids.contains(8));
        c.leave();
        EXPECT_FALSE(c.fired_once()) << "the marks are gone: once";
    }
    CheckpointLevel zero;
    zero.moby().scene_state = 1;
    zero.game().pending_respawn_ids[7] = 0;  // a zero byte counts as unmarked
    zero.leave();
    EXPECT_FALSE(zero.fired_once());
}

TEST(CheckpointVolume, RefireLetsAMarkedCheckpointFireAgainAndAgain) {
    CheckpointLevel c;
    c.moby().scene_state = 1;
    c.set(16, 1);
    c.enter();
    EXPECT_TRUE(c.fired_once());
    // The first firing erased the marks, so the id has to be marked again. The hero has not left
    // the box, so there is no new entry and the mark alone drives the next update.
    c.game().destroyed_ids.insert({1, 7});
    c.enter();
    EXPECT_TRUE(c.fired_once()) << "fired still 1, refire set";
    c.set(16, 0);
    c.game().destroyed_ids.insert({1, 7});
    c.enter();
    EXPECT_FALSE(c.fired_once()) << "fired still 1 without refire";
}

// Ground no more than two below the moby gives the restart height, otherwise the moby's own height
// is kept: 1.5 up records the floor, 2.5 up records floor + 2.5. Where there is no ground, height
// 0 stands in for it, so 1.5 records 0 and 3.0 records 3.0.
TEST(CheckpointVolume, TheRestartPointSitsOnTheGroundWithinTwo) {
    const struct {
        const char* what;
        float height;
        float x;
        float recorded;  // above the floor, or absolute when off the floor
    } cases[] = {
        {"on the floor", 0.0f, 20.0f, test::kBoltFloor},
        {"1.5 above it", 1.5f, 20.0f, test::kBoltFloor},
        {"2.5 above it", 2.5f, 20.0f, test::kBoltFloor + 2.5f},
        {"no ground, 1.5 up", 1.5f - test::kBoltFloor, -40.0f, 0.0f},
        {"no ground, 3.0 up", 3.0f - test::kBoltFloor, -40.0f, 3.0f},
    };
    for (const auto& k : cases) {
        CheckpointLevel c(k.height, k.x);
        c.moby().scene_state = 1;
        c.game().destroyed_ids.insert({1, 7});
        c.leave();
        // Read directly, because fired_once would wipe the position and rotation checked below.
        const RestartRecord& r = c.game().restart_record;
        ASSERT_EQ(r.set, 1) << k.what;
        EXPECT_EQ(r.position[0].to_host(), k.x) << k.what;
        EXPECT_EQ(r.position[1].to_host(), 20.0f) << k.what;
        EXPECT_EQ(r.position[2].to_host(), k.recorded) << k.what;
        EXPECT_EQ(r.rotation[0].to_host(), 0.25f);
        EXPECT_EQ(r.rotation[1].to_host(), 0.5f);
        EXPECT_EQ(r.rotation[2].to_host(), 1.25f);
    }
}

// Flag 0x2 passes with body 1 and not with 0; 0x4 passes with bodies 0 and 3 and blocks 1 and 2;
// 0x10 blocks state kinds 2 and 4; 0x8 blocks outright. Without these flags, body and kind do not
// matter, as the first row shows.
TEST(CheckpointVolume, TheConditionsOfBodyStateKindAndDisabling) {
    const struct {
        uint32_t flags;
        uint8_t body;
        uint32_t kind;
        bool fires;
    } cases[] = {
        {0x0, 2, 7, true},   {0x2, 1, 0, true},   {0x2, 0, 0, false}, {0x4, 0, 0, true},  {0x4, 3, 0, true},
        {0x4, 1, 0, false},  {0x4, 2, 0, false},  {0x10, 0, 0, true}, {0x10, 0, 1, true}, {0x10, 0, 9, true},
        {0x10, 0, 2, false}, {0x10, 0, 4, false}, {0x8, 0, 0, false}, {0x1, 0, 0, true},  {0x20, 0, 0, true},
    };
    for (const auto& k : cases) {
        CheckpointLevel c;
        c.moby().scene_state = 1;
        c.set(8, k.flags);
        c.b.level.hero.active_body = k.body;
        c.b.level.hero.state_kind = k.kind;
        c.enter();
        EXPECT_EQ(c.fired_once(), k.fires) << std::hex << k.flags << " body " << int(k.body) << " kind " << k.kind;
    }
}

TEST(CheckpointVolume, ADisabledCheckpointNeverArms) {
    CheckpointLevel c;
    c.moby().state = 0;
    c.moby().respawn_group = 3;
    // An open group would normally raise state from 0 to 1. That state stays 0 here shows flag 0x8
    // stops the update before that step as well as before arming.
    c.groups.states[3] = 255;
    c.set(8, 0x8);
    for (int k = 0; k < 3; ++k) c.enter();
    EXPECT_EQ(c.moby().scene_state, 0);
    EXPECT_EQ(c.moby().state, 0);
    EXPECT_FALSE(c.fired_once());
}

// A mission is open when its table entry is exactly 255 or a kind-2 request for it is waiting.
// Mission 20 stays closed though every entry is 255, and opens only by request. 0x114 has the low
// byte 0x14, which is 20, and a request for 20 opens it.
TEST(CheckpointVolume, TheMissionMustBeOpen) {
    const struct {
        int32_t mission;
        uint8_t table_state;
        int32_t request;  // -1 none
        bool fires;
    } cases[] = {
        {-1, 0, -1, true}, {3, 0, -1, false}, {3, 255, -1, true}, {3, 254, -1, false}, {3, 0, 3, true},
        {3, 0, 4, false},  {20, 255, -1, false}, {20, 0, 20, true}, {0x114, 0, 20, true},
    };
    for (const auto& k : cases) {
        CheckpointLevel c;
        c.moby().scene_state = 1;
        c.set(24, uint32_t(k.mission));
        c.groups.states.fill(k.table_state);
        // Kind 2 is also the kind a firing checkpoint pushes for its own group.
        if (k.request >= 0) c.game().flow_requests.push_back({2, k.request, 0});
        c.enter();
        EXPECT_EQ(c.fired_once(), k.fires) << k.mission << " " << int(k.table_state) << " " << k.request;
    }
}

TEST(CheckpointVolume, FiringAsksForItsOwnGroupsRelease) {
    CheckpointLevel c;
    c.moby().scene_state = 1;
    c.moby().respawn_group = 5;
    c.enter();
    ASSERT_EQ(c.game().flow_requests.size(), 1u);
    EXPECT_EQ(c.game().flow_requests[0].kind, 2u);
    EXPECT_EQ(c.game().flow_requests[0].value, 5);
}

// State follows the moby's respawn group, not the mission word at 24, and rises without the hero
// entering or the checkpoint firing.
TEST(CheckpointVolume, StateOneOnceItsOwnMissionIsOpen) {
    CheckpointLevel c;
    c.moby().scene_state = 1;
    c.moby().state = 0;
    c.moby().respawn_group = 4;
    c.leave();
    EXPECT_EQ(c.moby().state, 0);
    c.groups.states[4] = 255;
    c.leave();
    EXPECT_EQ(c.moby().state, 1);
}

TEST(CheckpointVolume, ABlockUnder28BytesIsLeftAlone) {
    CheckpointLevel c;
    // One byte short, so the mission word at 24 no longer fits. Two updates are run because the
    // first could at most arm; a firing would show only on the second.
    c.moby().pvars.assign(27, 0);
    c.enter();
    c.enter();
    EXPECT_EQ(c.moby().scene_state, 0);
    EXPECT_EQ(c.moby().pvars.size(), 27u);
    EXPECT_FALSE(c.fired_once());
}

// ---- Headless run ----------------------------------------------------------------

// The hero walks to and fro through the box every 200 ticks; the spawn id is
// marked now and then; refire on for the second half.
CheckpointLevel checkpoint_run_level() {
    CheckpointLevel c;
    c.moby().respawn_group = 2;
    c.set(16, 0);
    return c;
}

void checkpoint_run_tick(CheckpointLevel& c, uint64_t t) {
    // x goes from 30 down to 10 and back in steps of 0.2. The hero is within 18 to 22 while t %
    // 200 is 40 to 60 or 140 to 160, so he enters twice a cycle. The cast to signed comes before
    // the subtraction, which would otherwise wrap for the first 100 ticks.
    const float x = 10.0f + 20.0f * std::abs(float(int64_t(t % 200) - 100)) / 100.0f;
    // The marks fall both inside and outside the box: at t = 50 the hero is at x 20, at t = 220 he
    // is at 26.
    if (t % 170 == 50) c.game().destroyed_ids.insert({1, 7});
    if (t == 600) c.set(16, 1);
    // Nothing in this run takes the requests away, so they are cleared to keep the list from
    // growing with each firing.
    c.game().flow_requests.clear();
    c.tick(x, 20.0f, 0.0f, t + 1);
}

// The run does not reset the restart record, so the last firing stays in the digests until another
// replaces it.
void checkpoint_run_digest(Digest& d, const CheckpointLevel& c) {
    test::digest_fields(d, c.b.level);
    const RestartRecord& r = c.b.level.game.restart_record;
    d.add(r.set, r.body, r.word, r.position, r.rotation);
}

// The name and the 1200 ticks must agree with the test below. A change to the walk, the marks or
// the update's results calls for new values.
const test::GoldenDigests kCheckpointGoldens[] = {
    {"CheckpointRun.Walk", 1200, 0x5038ec61caeb36c7,
     {0x5e079832bf679a03, 0x199e06163ea7741d, 0x6655884dc0248c04, 0xa0fb62ca233081b0, 0x5aa1ead6b73c42b3,
      0xc847897dc881f5a5, 0xa2dca62984184175, 0xa0fb62ca233081b0, 0x6655884dc0248c04, 0x1d8f3ad08d68d8c3,
      0xcf19f74b65dc93ba, 0xf1b2f34cccfe3bcc, 0xdfad9825075e6281, 0x8aa1d11f56f39483, 0xd2b1dacd1ce7daed,
      0x16185731591a0611, 0x500c660437fe2d42, 0x8aa1d11f56f39483, 0xdfad9825075e6281, 0x669bdd5c3504ab4c,
      0x16fd0b7c3db30ce4}},
};

TEST(CheckpointRun, TwoRunsAgreeAndTheDigestsArePinned) {
    // Each run builds its own level, so a difference between the two means the result depends on
    // something outside it. The pinned values catch changes that repeat faithfully in both.
    const auto first = test::run_headless(checkpoint_run_level, checkpoint_run_tick, checkpoint_run_digest, 1200);
    EXPECT_TRUE(test::same_digests(
        first, test::run_headless(checkpoint_run_level, checkpoint_run_tick, checkpoint_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kCheckpointGoldens, "CheckpointRun.Walk", first));
}

}  // namespace
}  // namespace qz::game
