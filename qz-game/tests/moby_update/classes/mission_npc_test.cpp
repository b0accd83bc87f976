// Mission characters: placing, the group already dealt with, the trigger,
// the descent to 9.25, the aim of the camera moby, the watched mobys and the
// hero's phase, the level-flow chain, and a headless run to the final state.
#include "qz-game/src/moby_update/classes/mission_npc.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_runtime/joint_manipulator.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kNpc = 1, kNpcCamera = 2, kNpcWatched = 3, kNpcStarted = 4;

// Level 1: the character in slot 1 placed at z 10 with offset 0 = 5, group
// 6, of a class with three sequences; cuboid 0 about (20, 20, floor + 1)
// triggers, cuboid 1 about (2, -3, 4) is the camera's; the camera moby in slot 2, one watched moby in slot 3
// (alive), a started moby in slot 4. The hero stands far away.
struct NpcLevel {
    test::BoltLevel b{5, 2, -30.0f, -30.0f};
    LevelGroupRecords groups;
    // tick() counts up before it builds the context, so the first update sees frame 11.
    uint64_t frame = 10;
    NpcLevel() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The order matters: the pvars name these cuboids by index, 0 for the trigger and 1 for
        // the camera.
        shapes->cuboids = {test::cuboid_at(20.0f, 20.0f, test::kBoltFloor + 1.0f), test::cuboid_at(2.0f, -3.0f, 4.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        game().shared_level_record = record;
        test::SequenceShape sequence;
        sequence.frame_times = {16, 16};
        // Both classes get the three sequences because the landing test switches between 730 and
        // 731, and the tests expect sequence 1 for the landing and 2 for the final pose.
        for (uint16_t c : {uint16_t{730}, uint16_t{731}})
            b.level.classes->data[c] = test::encoded_class({sequence, sequence, sequence});
        MobyRecord& m = moby(kNpc);
        m.class_id = 731;
        m.state = 0;
        m.respawn_group = 6;
        m.position = {f(20.0f), f(20.0f), f(10.0f), f(0)};
        // The block gets its full size before the field writes below. An update on a shorter one
        // does nothing, as the short-block test shows.
        m.pvars.assign(npc_pvar::kSize, 0);
        // Added to the placed height: 10 + 5 puts the hidden character at z 15, while its rest is
        // 10 - 0.75 = 9.25.
        pvar_write_f32(b.level.table, kNpc, npc_pvar::kAppearHeight, f(5.0f));
        set(kNpc, npc_pvar::kCamera, kNpcCamera);
        set(kNpc, npc_pvar::kTrigger, 0);
        set(kNpc, npc_pvar::kWatched, kNpcWatched);
        set(kNpc, npc_pvar::kWatched + 4, uint32_t(-1));
        set(kNpc, npc_pvar::kWatched + 8, 1000);
        set(kNpc, npc_pvar::kActiveSet, uint32_t(-1));
        set(kNpc, npc_pvar::kSignalA, uint32_t(-1));
        set(kNpc, npc_pvar::kSignalB, uint32_t(-1));
        set(kNpc, npc_pvar::kStarted, kNpcStarted);
        MobyRecord& c = moby(kNpcCamera);
        // State 1, spawn id 40 and group 255 matter at the end of the headless run, where the
        // respawn entry for id 40 holds 255 + 2 wrapped to a byte, which is 1.
        c.state = 1;
        c.spawn_id = 40;
        c.respawn_group = 255;
        // Filled with a pattern, not zeros, so that the trigger test can tell words the update
        // cleared from words it never touched.
        c.pvars.assign(npc_camera_pvar::kSize, 0xab);
        set(kNpcCamera, npc_camera_pvar::kCuboid, 1);
        moby(kNpcWatched).state = 1;
        moby(kNpcStarted).state = 1;
        moby(kNpcStarted).pvars.assign(npc_camera_pvar::kSize, 0);
        groups.level = 1;
        // No group starts at 255, the value that would send the character straight to its final
        // state.
        groups.states.fill(0);
    }
    void set(uint64_t slot, uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, slot, offset, v); }
    // Read back as signed, so a field set to uint32_t(-1) compares as -1.
    int32_t word(uint64_t slot, uint64_t offset) const {
        return static_cast<int32_t>(pvar_read_u32(b.level.table, slot, offset));
    }
    MobyRecord& moby(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    float z() { return moby(kNpc).position.z.to_host(); }
    // Runs one update. The context is built anew for each frame, so the group records have to be
    // attached again each time.
    void tick() {
        ++frame;
        ServicesContext ctx = b.context(frame);
        ctx.level_groups = &groups;
        mission_npc_update(ctx, kNpc);
    }
    // Puts the hero at the middle of cuboid 0 in x and y. The character reacts at the next tick,
    // not here.
    void enter() { b.hero_at(20.0f, 20.0f, 0.0f); }
};

TEST(MissionNpcPlacing, TheCharacterFloatsHiddenAboveItsRest) {
    NpcLevel l;
    l.tick();
    EXPECT_EQ(l.moby(kNpc).state, 1);
    // The placed height 10 plus the offset 5. The rest checked below comes from the placed height
    // too, not from this one.
    EXPECT_EQ(l.z(), 15.0f);
    EXPECT_EQ(pvar_read_word(l.b.level.table, kNpc, npc_pvar::kRestHeight).to_host(), 9.25f);
    EXPECT_EQ(l.moby(kNpc).flags & 0x41, 0x41);
    EXPECT_EQ(l.moby(kNpc).activation_distance, 255);
    EXPECT_EQ(l.moby(kNpc).kept_in_grid, 0);
}

TEST(MissionNpcHidden, AGroupAlreadyDealtWithGoesStraightToTheFinalState) {
    const struct {
        const char* what;
        bool queued;
        uint8_t table_state;
        bool final;
    } cases[] = {
        {"a queued kind-2 request", true, 0, true},
        {"the group table's 255", false, 255, true},
        {"neither", false, 0, false},
    };
    for (const auto& c : cases) {
        NpcLevel l;
        l.tick();
        // Kind 2 with argument 6, the character's own respawn group. The last tick of the headless
        // chain queues the same request.
        if (c.queued) l.game().flow_requests.push_back({2, 6, 0});
        // Indexed by the respawn group, so slot 6 is the character's entry.
        l.groups.states[6] = c.table_state;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, c.final ? 10 : 1) << c.what;
        EXPECT_EQ(l.moby(kNpc).flags & 0x41, c.final ? 0 : 0x41) << c.what;
        EXPECT_EQ(l.moby(kNpc).anim.target_sequence, c.final ? 2 : 0) << c.what << ": the final pose";
        if (c.final) {
            EXPECT_EQ(l.moby(kNpc).spawn_mark, 255) << c.what;
            l.tick();
            // Looked at one tick after the change of state: the character skips the descent and
            // stands at 9.25 although it was placed at 15.
            EXPECT_EQ(l.z(), 9.25f) << "the final state holds the rest";
        }
    }
}

// The first tick only places the character; the second, spent hidden, queues the two requests and
// sets the flow mode to 2.
TEST(MissionNpcHidden, TheMissionIntroIsAskedForOnce) {
    NpcLevel l;
    l.tick();
    l.tick();
    EXPECT_EQ(l.game().mission_intro, 1);
    ASSERT_EQ(l.game().flow_requests.size(), 2u);
    EXPECT_EQ(l.game().flow_requests[0], (FlowRequest{0, 1, 5}));
    EXPECT_EQ(l.game().flow_requests[1], (FlowRequest{4, 1, 0}));
    EXPECT_EQ(l.game().flow_mode, 2u);
    // Plays the engine having served the requests. With the mode free again a further hidden tick
    // must still leave the queue at two.
    l.game().flow_mode = 0;
    l.tick();
    EXPECT_EQ(l.game().flow_requests.size(), 2u);
}

TEST(MissionNpcTrigger, TheHeroInTheCuboidBringsTheCharacterAndAimsTheCamera) {
    NpcLevel l;
    l.tick();
    l.tick();
    EXPECT_EQ(l.moby(kNpc).state, 1) << "the hero is away";
    // A copy by value, taken before the trigger, because the update writes the camera's angles
    // into this cuboid's record.
    const std::array<uint8_t, 128> before =
        formats::level_shape(l.game().shared_level_record->shapes, formats::ShapeKind::Cuboid, 1)->bytes;
    l.enter();
    l.tick();
    EXPECT_EQ(l.moby(kNpc).state, 2);
    EXPECT_EQ(l.moby(kNpc).flags & 0x41, 0);
    EXPECT_EQ(l.word(kNpcCamera, npc_camera_pvar::kTicks), 420);
    EXPECT_EQ(l.moby(kNpcCamera).scene_state, 1);
    // The words at 16, 20, 24 and 28 held the fill pattern 0xab, so a zero here means the trigger
    // cleared them.
    for (uint64_t k = 16; k < 32; k += 4) EXPECT_EQ(l.word(kNpcCamera, k), 0) << k;
    // Working the aim out after the tick gives what the update used, because the character has not
    // started to sink yet: the descent's 70 steps all come after the trigger tick.
    const std::optional<NpcAim> aim = mission_npc_aim(l.b.level.table, l.game(), kNpcCamera, kNpc);
    ASSERT_TRUE(aim);
    const formats::LevelShape* box =
        formats::level_shape(l.game().shared_level_record->shapes, formats::ShapeKind::Cuboid, 1);
    const std::array<float, 3> angles = formats::shape_euler(*box);
    EXPECT_EQ(angles[0], 0.0f);
    EXPECT_EQ(angles[1], aim->pitch);
    EXPECT_EQ(angles[2], aim->yaw);
    // Only the three angle words change: the rest of the record is as it was.
    for (size_t k = 0; k < before.size(); ++k)
        if (k < 112 || k >= 124) {
            EXPECT_EQ(box->bytes.at(k), before.at(k)) << k;
        }
}

TEST(MissionNpcTrigger, NoTriggerCuboidOrAMissingOneKeepsItHidden) {
    // No cuboid, the first index past the two that exist, and the largest positive one. The hero
    // stands inside cuboid 0 throughout, so only the trigger index can keep the character hidden.
    for (uint32_t cuboid : {uint32_t(-1), 2u, 0x7fffffffu}) {
        NpcLevel l;
        l.set(kNpc, npc_pvar::kTrigger, cuboid);
        l.enter();
        // One tick to place the character and three in which it could wrongly appear.
        for (int i = 0; i < 4; ++i) l.tick();
        EXPECT_EQ(l.moby(kNpc).state, 1) << cuboid;
    }
}

TEST(MissionNpcAim, PitchAndYawFromTheCameraCuboidAgainstAPlainModel) {
    const struct {
        // Seen from the camera cuboid at (2, -3, 4): above, level and behind in x, almost
        // overhead, and below.
        float x, y, z;
    } cases[] = {{20.0f, 20.0f, 10.0f}, {-3.0f, 4.0f, 4.0f}, {0.0f, 0.0f, 9.0f}, {5.0f, -5.0f, -1.0f}};
    for (const auto& c : cases) {
        NpcLevel l;
        l.moby(kNpc).position = {f(c.x), f(c.y), f(c.z), f(0)};
        const std::optional<NpcAim> aim = mission_npc_aim(l.b.level.table, l.game(), kNpcCamera, kNpc);
        ASSERT_TRUE(aim);
        const double dx = c.x - 2.0, dy = c.y + 3.0, dz = c.z - 4.0;
        // Pitch is negative for a target above the cuboid. The last case lies 5 below it at a flat
        // distance of about 3.6, which gives roughly +0.95.
        EXPECT_NEAR(aim->pitch, -std::atan2(dz, std::sqrt(dx * dx + dy * dy)), 1e-6) << c.x;
        EXPECT_NEAR(aim->yaw, std::atan2(dy, dx), 1e-6) << c.x;
        EXPECT_EQ(aim->cuboid, 1);
    }
    NpcLevel missing;
    // The level has only cuboids 0 and 1, so index 5 must yield no aim at all.
    missing.set(kNpcCamera, npc_camera_pvar::kCuboid, 5);
    EXPECT_FALSE(mission_npc_aim(missing.b.level.table, missing.game(), kNpcCamera, kNpc));
    missing.moby(kNpcCamera).pvars.resize(39);
    EXPECT_FALSE(mission_npc_aim(missing.b.level.table, missing.game(), kNpcCamera, kNpc));
}

TEST(MissionNpcDescent, FromFifteenItReachesNineAndAQuarterOnTheSeventiethTick) {
    NpcLevel l;
    l.tick();
    l.enter();
    l.tick();
    ASSERT_EQ(l.moby(kNpc).state, 2);
    // The plain model: single-precision steps of 0.083333336 from 15.
    float model = 15.0f;
    int expected = 0;
    while (true) {
        ++expected;
        // The fall of 5.75 is exactly 69 steps of a twelfth on paper, but rounding leaves the
        // float just above 9.25 after 69, so a 70th step is needed. Doing this in double could
        // give another count.
        model = model - 0.083333336f;
        if (model <= 9.25f) break;
    }
    EXPECT_EQ(expected, 70);
    int ticks = 0;
    // The limit of 200 makes a character that never lands fail the count below, not hang the test.
    while (l.moby(kNpc).state == 2 && ticks < 200) {
        l.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 70);
    // The last step goes below the rest, to about 9.17 in the model, so the update has to bring
    // the height back to exactly 9.25.
    EXPECT_EQ(l.z(), 9.25f);
    EXPECT_EQ(l.moby(kNpc).anim.target_sequence, 1) << "the landing started at the rest";
    EXPECT_EQ(l.moby(kNpc).state, 3);
}

TEST(MissionNpcDescent, ReachingTheRestExactlyStartsTheLanding) {
    // Offset 0.083333336 - 0.75 from z 10: one step of the descent lands on
    // 9.25 exactly (9.333333 - 0.083333336 in single precision).
    NpcLevel l;
    // The sum is about -0.6666667, so the character appears below its placed height of 10 yet one
    // step above its rest.
    pvar_write_f32(l.b.level.table, kNpc, npc_pvar::kAppearHeight, f(0.083333336f - 0.75f));
    l.tick();
    l.enter();
    l.tick();
    ASSERT_EQ(l.moby(kNpc).state, 2);
    l.tick();
    ASSERT_EQ(l.z(), 9.25f);
    // The comparison with the rest has to include equality; a strict one would keep state 2 for
    // another tick.
    EXPECT_EQ(l.moby(kNpc).state, 3);
    EXPECT_EQ(l.moby(kNpc).anim.target_sequence, 1) << "at z - rest = 0 the landing starts";
}

// A watched moby holds the character up to state 252 and counts as gone from 253. Phases 7 and 20
// hold it even then, while 8 does not. The list's other entries, -1 and 1000, hold nothing.
TEST(MissionNpcWatch, TheWatchedMobysAndTheHerosPhaseHoldTheCharacter) {
    const struct {
        const char* what;
        uint8_t watched_state;
        uint32_t phase;
        bool waits;
    } cases[] = {
        {"alive", 252, 0, true},        {"state 253", 253, 0, false}, {"state 254", 254, 0, false},
        {"free", 255, 0, false},        {"gone, phase 7", 255, 7, true}, {"gone, phase 20", 255, 20, true},
        {"gone, phase 8", 255, 8, false},
    };
    for (const auto& c : cases) {
        NpcLevel l;
        // Set directly, so placing, trigger and descent are skipped and a single tick decides
        // between staying in 4 and going on to 5.
        l.moby(kNpc).state = 4;
        l.moby(kNpcWatched).state = c.watched_state;
        l.b.level.hero.state_phase = c.phase;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, c.waits ? 4 : 5) << c.what;
        if (!c.waits) {
            // Only the low half of the word is compared; it is 45 once the character has moved on.
            EXPECT_EQ(l.word(kNpc, npc_pvar::kCountdown) & 0xffff, 45) << c.what;
        }
    }
}

// Once the landing animation is over, class 730 goes from state 3 directly to 10, while 731 goes
// to 4 and waits for the watched mobys.
TEST(MissionNpcLanding, Class730SkipsTheWait) {
    for (uint16_t class_id : {uint16_t{730}, uint16_t{731}}) {
        NpcLevel l;
        l.moby(kNpc).class_id = class_id;
        l.moby(kNpc).state = 3;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, 3) << "the landing has not ended";
        // Bit value 2 marks the sequence as ended. Without it state 3 stays, as the tick before
        // has shown.
        l.moby(kNpc).anim.advance_flags = 2;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, class_id == 730 ? 10 : 4);
    }
}

TEST(MissionNpcFinish, ALevelWithoutShapesSkipsTheFinalCuboid) {
    NpcLevel l;
    // The field below still names cuboid 0, so the chain looks for a cuboid in a level that has no
    // shape record and must reach state 10 all the same.
    l.game().shared_level_record = nullptr;
    l.set(kNpc, npc_pvar::kActiveSet, 0);
    l.moby(kNpc).state = 8;
    l.tick();
    EXPECT_EQ(l.moby(kNpc).state, 10) << "the chain ends";
    EXPECT_FALSE(l.game().named_counters.contains("mission character: the level's active entries are not walked"));
}

TEST(MissionNpcFinish, TheTwoSignalledMobysGetSignalTwoOnlyTogether) {
    struct Case {
        const char* what;
        int32_t a, b;
        uint8_t signal_a, signal_b;
    };
    const Case cases[] = {
        {"both rows valid", int32_t(kNpcWatched), int32_t(kNpcStarted), 2, 2},
        {"the second row missing", int32_t(kNpcWatched), -1, 0, 0},
        {"the first row outside the table", 1000, int32_t(kNpcStarted), 0, 0},
    };
    for (const Case& c : cases) {
        NpcLevel l;
        l.set(kNpc, npc_pvar::kSignalA, uint32_t(c.a));
        l.set(kNpc, npc_pvar::kSignalB, uint32_t(c.b));
        // The started moby and the second signalled one share slot 4 here. Starting it sets its
        // scene_state to 1, as the headless run shows, which would blur the signal, so it is
        // switched off.
        l.set(kNpc, npc_pvar::kStarted, uint32_t(-1));
        l.moby(kNpc).state = 8;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, 10) << c.what;
        EXPECT_EQ(l.moby(kNpcWatched).scene_state, c.signal_a) << c.what;
        EXPECT_EQ(l.moby(kNpcStarted).scene_state, c.signal_b) << c.what;
    }
}

// The character is still in state 0 in this tick, so the step does not wait for it to be placed or
// triggered.
TEST(MissionNpcUpdate, EveryTickTheSceneActorOfClass811GetsItsBigHead) {
    NpcLevel l;
    GameState& g = l.game();
    g.scene_state = 2;
    g.option_bytes[0] = 1;
    l.moby(kNpcWatched).class_id = kNpcBigHeadClass;
    // The class's joint list has one entry, so joint 0 of the list means joint 4 of the model.
    g.class_map_c[kNpcBigHeadClass] = {4};
    PendingScene scene;
    scene.actors.push_back(SceneActor{});
    scene.actors.back().moby = kNpcWatched;
    g.pending_scene = scene;
    l.tick();
    ASSERT_EQ(g.big_head_actor, std::optional<uint64_t>(kNpcWatched));
    ASSERT_EQ(l.moby(kNpcWatched).manipulators.size(), 1u);
    const JointManipulator& r = l.moby(kNpcWatched).manipulators[0];
    EXPECT_EQ(r.joint, 4) << "joint 0 of the class's list";
    // Each lane of the scale gets the same 2.75, so the head grows evenly.
    for (const Ps2Float& k : r.scale) EXPECT_EQ(k, f(2.75f));
}

// The end of the chain makes the final cuboid's place and turn the restart
// point (and commits the respawn marks); no cuboid or a missing one leaves
// the restart record alone.
TEST(MissionNpcFinish, TheFinalCuboidBecomesTheRestartPoint) {
    const struct {
        const char* what;
        int32_t cuboid;
        bool restart;
    } cases[] = {{"the turned cuboid 2", 2, true}, {"no cuboid (-1)", -1, false}, {"a missing cuboid", 7, false}};
    for (const auto& c : cases) {
        NpcLevel l;
        // Shapes and record are copied and then swapped in, not changed through the shared
        // pointers. Cuboids 0 and 1 keep their indices and the turned one becomes 2.
        auto shapes = std::make_shared<formats::LevelShapes>(*l.game().shared_level_record->shapes);
        formats::ShapeRecord turned = test::cuboid_at(-5.5f, 12.25f, 3.0f);
        // Bytes 112, 116 and 120 hold the three angles, the same words the camera aim writes, and
        // they come back below as the restart rotation.
        test::put_shape_float(turned, 112, 0.25f);
        test::put_shape_float(turned, 116, -0.5f);
        test::put_shape_float(turned, 120, 1.75f);
        shapes->cuboids.push_back(turned);
        auto record = std::make_shared<SharedLevelRecord>(*l.game().shared_level_record);
        record->shapes = shapes;
        l.game().shared_level_record = record;
        // A level moby destroyed earlier whose respawn entry the commit keeps.
        l.game().respawn_ids[77] = 1;
        l.set(kNpc, npc_pvar::kActiveSet, static_cast<uint32_t>(c.cuboid));
        l.moby(kNpc).state = 8;
        l.tick();
        EXPECT_EQ(l.moby(kNpc).state, 10) << c.what;
        const RestartRecord& r = l.game().restart_record;
        EXPECT_EQ(r.set, c.restart ? 1 : 0) << c.what;
        EXPECT_EQ(l.game().pending_respawn_ids.count(77), c.restart ? 1u : 0u) << c.what << ": the commit";
        // Without a restart the record was never filled, so there is no place or turn to compare.
        if (!c.restart) continue;
        EXPECT_EQ(r.position[0].to_host(), -5.5f) << c.what;
        EXPECT_EQ(r.position[1].to_host(), 12.25f) << c.what;
        EXPECT_EQ(r.position[2].to_host(), 3.0f) << c.what;
        EXPECT_EQ(r.rotation[0].to_host(), 0.25f) << c.what;
        EXPECT_EQ(r.rotation[1].to_host(), -0.5f) << c.what;
        EXPECT_EQ(r.rotation[2].to_host(), 1.75f) << c.what;
    }
}

TEST(MissionNpcUpdate, AShortBlockDoesNothing) {
    NpcLevel l;
    // One byte too few is enough: the update must leave the whole record alone, including state 0,
    // and not write the fields that would still fit.
    l.moby(kNpc).pvars.resize(npc_pvar::kSize - 1);
    const MobyRecord before = l.moby(kNpc);
    l.tick();
    EXPECT_EQ(l.moby(kNpc), before);
}

// ---- Headless: a mission character to state 10 ----------------------------------

// The hero walks in at tick 20; the watched moby goes at tick 150; the
// engine serves each level-flow request 10 ticks after it was queued.
struct NpcRun {
    NpcLevel l;
    // The tick at which a waiting request was first seen, or 0 for none. Zero is free to mean
    // that, because tick 0 only places the character. The intro is queued in tick 1, seen at 2 and
    // served at 12.
    uint64_t flow_since = 0;
    // Names cuboid 0, the trigger itself, as the final cuboid, which is why the restart point ends
    // up at x = 20.
    NpcRun() { l.set(kNpc, npc_pvar::kActiveSet, 0); }
};

// The script acts before the update, so the character sees each event in the same tick. It is
// triggered at tick 20, sinks from 21 to 90, has landed by 91, and then waits in state 4 until the
// watched moby goes at 150.
void npc_run_tick(NpcRun& r, uint64_t t) {
    if (t == 20) r.l.enter();
    if (t == 150) r.l.moby(kNpcWatched).state = 254;
    // The landing animation ends (the moby run's advance marks it) the tick
    // after it began.
    if (r.l.moby(kNpc).state == 3) r.l.moby(kNpc).anim.advance_flags = 2;
    if (r.l.game().flow_mode == 2) {
        if (r.flow_since == 0) r.flow_since = t;
        if (t - r.flow_since >= 10) {
            r.l.game().flow_mode = 0;
            r.flow_since = 0;
        }
    }
    r.l.tick();
}

void npc_run_digest(Digest& d, const NpcRun& r) { test::digest_fields(d, r.l.b.level); }

// Recorded for this rig, this script and 360 ticks. Changing any of them, or what the update
// writes into the level, can change the digests.
const test::GoldenDigests kNpcGoldens[] = {
    {"NpcRun.ToTheFinalState", 360, 0xb5c7b78faa90a65f,
     {0x2a6872e3d932fb4e, 0x4917c376c5310c72, 0xa026a8e6e0862a83, 0xcde03334001fd95a, 0x0839271ebb548d75,
      0x0839271ebb548d75, 0x0839271ebb548d75}},
};

TEST(NpcRun, AMissionCharacterReachesItsFinalStateRepeatably) {
    // Each run is built from nothing, so equal digests from two runs show that no state is carried
    // over between them.
    const auto build = [] { return NpcRun{}; };
    const auto first = test::run_headless(build, npc_run_tick, npc_run_digest, 360);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, npc_run_tick, npc_run_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kNpcGoldens, "NpcRun.ToTheFinalState", first));

    // A further run by hand, since the headless one gives back digests and the checks below need
    // the level itself.
    NpcRun r;
    for (uint64_t t = 0; t < 360; ++t) npc_run_tick(r, t);
    EXPECT_EQ(r.l.moby(kNpc).state, 10);
    EXPECT_EQ(r.l.z(), 9.25f);
    GameState& g = r.l.game();
    EXPECT_EQ(g.respawn_ids.at(40), 1) << "the camera's group 255 + 2, wrapped";
    EXPECT_EQ(g.pending_respawn_ids.at(40), 1);
    // The started moby gets 180 ticks, the camera moby 420 at the trigger, though both use the
    // same field.
    EXPECT_EQ(r.l.word(kNpcStarted, npc_camera_pvar::kTicks), 180);
    EXPECT_EQ(r.l.moby(kNpcStarted).scene_state, 1);
    // The intro (code 5), the mission on, the chain's requests (codes 3 and
    // 4 around the kind-1 argument 3), the group done, the end and the
    // mission off.
    const std::vector<FlowRequest> chain = {{0, 1, 5}, {4, 1, 0}, {0, 0, 3}, {1, 3, 0},
                                            {0, 0, 4}, {2, 6, 0}, {5, 0, 0}, {4, 0, 0}};
    // The whole queue is compared in order. It keeps served requests too, because the script only
    // resets the flow mode and never removes an entry.
    EXPECT_EQ(g.flow_requests, chain);
    EXPECT_EQ(g.restart_record.set, 1) << "cuboid 0 is the restart point";
    EXPECT_EQ(g.restart_record.position[0].to_host(), 20.0f);
    EXPECT_EQ(g.named_counters.count("mission character: the level's active entries are not walked"), 0u);
}

}  // namespace
}  // namespace qz::game
