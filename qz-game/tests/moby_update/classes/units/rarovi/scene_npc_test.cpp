// The level-15 scene character: a missing companion stops everything, the
// companion hidden whenever the hero is out of the giant body, the start
// (on to waiting, or straight to the guards or done when its group was
// released and cinematic 16 seen), the talk in the view's area that
// releases its group and clears it, the talk's end (spent, or the restart
// point), the guard groups, the scene start after its delay, the one flow
// step a tick, and a headless run from the talk to the end, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/scene_npc.hpp"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace rsnt_p = rarovi_scene_npc_pvar;
namespace rsnt_s = rarovi_scene_npc_state;

// Puts one character in a small arena and drives its update tick by tick, checking the state it
// lands in, the requests it queues and the mobys it clears. RsntRig fills the character's block,
// its neighbours and the views, and its tick() advances the frame before running the character. A
// test either lets the first tick run the start, or calls to_state, which runs that tick and then
// forces a later state. Table cases get a fresh rig per row, so nothing carries over between them.
// The headless part scripts the hero and the guards through RsntRun, compares two runs with each
// other and with pinned digests, and reads the state order from a third.
constexpr uint64_t kRsntNpc = 1, kRsntCompanion = 2, kRsntLinked = 3, kRsntGuardA = 4, kRsntGuardB = 5;
constexpr uint64_t kRsntFollower = 6, kRsntFollowerGone = 7;
constexpr uint8_t kRsntGroupA = 6, kRsntGroupB = 7, kRsntTalkGroup = 9, kRsntSceneGroup = 10;

// The three offsets lie 20 bytes apart, the diagonal of a matrix with four floats to a row. They
// take the inverse of the half-size, so half 10 writes 0.1, and half must not be zero. The yaw is
// what the tests read back as the third facing or rotation value.
formats::ShapeRecord rsnt_view(float x, float y, float z, float half, float yaw) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    for (size_t at : {size_t{64}, size_t{84}, size_t{104}}) test::put_shape_float(r, at, 1.0f / half);
    test::put_shape_float(r, 120, yaw);
    return r;
}

// The character at (100, 100, 8) with its companion, a linked moby, one
// guard in each guard group (state 1), two mobys of the talk group (one of
// them in state 253); views 0 the talk area round (100, 100, 8) half-size
// 10, 1 the restart point (110, 100, 8) facing 1.5, 2 the scene place
// (104, 96, 9) facing 0.5; the hero far off in the giant body; level 15.
struct RsntRig : test::RaroviArena {
    std::vector<formats::ShapeRecord> views;
    RsntRig() : RaroviArena(8) {
        // The level number is set in both the game and its group record, so the two agree on the
        // level whose group states the tests change.
        game().current_level = 15;
        groups.level = 15;
        ctx.level_groups = &groups;
        ctx.seed = 0x5eed1u;
        MobyRecord& m = moby(kRsntNpc);
        m.class_id = kRaroviSceneNpcClass;
        m.state = rsnt_s::kStart;
        // The block gets its size before anything writes to it; the direct write to kSceneGroup
        // further down would index an empty vector otherwise.
        m.pvars.assign(rsnt_p::kBlock, 0);
        // 255 differs from the rig's four group ids, so clearing the talk group leaves the
        // character itself standing, which the talk test checks.
        m.respawn_group = 255;
        place(kRsntNpc, 100, 100, 8);
        talker(kRsntNpc, 0);
        set_i32(kRsntNpc, rsnt_p::kGuardsA, kRsntGroupA);
        set_i32(kRsntNpc, rsnt_p::kGuardsB, kRsntGroupB);
        set_i32(kRsntNpc, rsnt_p::kCompanion, int32_t(kRsntCompanion));
        set_i32(kRsntNpc, rsnt_p::kRestartView, 1);
        set_i32(kRsntNpc, rsnt_p::kSceneView, 2);
        set_i32(kRsntNpc, rsnt_p::kLinked, int32_t(kRsntLinked));
        set_i32(kRsntNpc, rsnt_p::kTalkView, 0);
        set_i32(kRsntNpc, rsnt_p::kTalkGroup, kRsntTalkGroup);
        moby(kRsntNpc).pvars[rsnt_p::kSceneGroup] = kRsntSceneGroup;
        // The neighbours start out alike; the lines after the loop make the exceptions, so they
        // have to come later or the loop would overwrite them.
        for (uint64_t row : {kRsntCompanion, kRsntLinked, kRsntGuardA, kRsntGuardB, kRsntFollower, kRsntFollowerGone}) {
            moby(row).class_id = 600;
            moby(row).state = 1;
            moby(row).respawn_group = 255;
            moby(row).activation_distance = 255;
            place(row, 102, 102, 8);
        }
        // A nonzero value lets the visibility test tell a hidden companion, which reads 0, from
        // one left alone, which still reads 3.
        moby(kRsntCompanion).kept_in_grid = 3;
        moby(kRsntFollower).respawn_group = kRsntTalkGroup;
        moby(kRsntFollowerGone).respawn_group = kRsntTalkGroup;
        // A group member already in state 253 before the group is cleared; the talk test expects
        // it to be left in that state.
        moby(kRsntFollowerGone).state = 253;
        group(kRsntGroupA, {kRsntGuardA});
        group(kRsntGroupB, {kRsntGuardB});
        // Twenty entries keep index 16, the cinematic the tests read and write, within range.
        game().cinematic_seen.assign(20, 0);
        views = {rsnt_view(100, 100, 8, 10, 0), rsnt_view(110, 100, 8, 2, 1.5f), rsnt_view(104, 96, 9, 2, 0.5f)};
        ctx.hero.active_body = 2;
        // The talk box reaches from 90 to 110 on both axes, so at 150 the hero is well outside and
        // the first tick cannot open a conversation.
        hero_at(150, 150);
    }
    // Passes the rig's own views straight in, so a test can change them or the view indexes
    // without building level shapes.
    void tick() {
        ++ctx.frame;
        rarovi_scene_npc_tick(ctx, kRsntNpc, views);
    }
    MobyRecord& npc() { return moby(kRsntNpc); }
    uint8_t state() { return npc().state; }
    // The first tick has to run before the state is forced, or the start's own setup, such as the
    // radius and the activation distance, would be missing. The forced state does its first work
    // on the next tick. Values a test wants in the block are written after this call, so the start
    // sees the rig's defaults.
    void to_state(uint8_t s) {
        tick();  // the start
        npc().state = s;
    }
    // Each request's kind and its argument (a kind-0 request's code, with
    // its value 0 checked here).
    std::vector<std::pair<uint32_t, int32_t>> flows() {
        std::vector<std::pair<uint32_t, int32_t>> k;
        for (const FlowRequest& r : game().flow_requests) {
            if (r.kind == 0) {
                EXPECT_EQ(r.value, 0);
                k.emplace_back(0, int32_t(r.extra));
            } else {
                k.emplace_back(r.kind, r.value);
            }
        }
        return k;
    }
};

// ---- Companion and visibility --------------------------------------------------------------

TEST(RaroviSceneNpc, AMissingCompanionStopsEverything) {
    // -1 names no moby, and 5000 lies far beyond the rows 1 to 7 that the rig fills.
    for (int32_t companion : {-1, 5000}) {
        RsntRig r;
        r.set_i32(kRsntNpc, rsnt_p::kCompanion, companion);
        // The random seed moves on with each draw, so an unchanged seed after five ticks shows
        // that none was taken.
        const uint32_t seed = r.ctx.seed;
        for (int i = 0; i < 5; ++i) r.tick();
        EXPECT_EQ(r.state(), rsnt_s::kStart) << companion;
        EXPECT_EQ(r.ctx.seed, seed) << "no look draws";
        // The start sets this to 255 in all its outcomes, so 0 shows that the start did not run.
        EXPECT_EQ(r.npc().activation_distance, 0) << companion;
        EXPECT_EQ(r.npc().pvars.size(), rsnt_p::kBlock) << "the block still grown";
    }
}

// Two separate conditions are crossed here: the companion's visibility follows the hero's body,
// the character's own follows the flow mode. The body 3 row also shows that flow mode 1 does not
// count as pending, while mode 2 does.
TEST(RaroviSceneNpc, HidesTheCompanionOutOfTheGiantBodyAndItselfWhileAFlowIsPending) {
    struct Case {
        const char* what;
        uint8_t body;
        uint32_t flow_mode;
        bool companion_hidden, npc_hidden;
    };
    const Case cases[] = {
        {"giant body, no flow", 2, 0, false, false},
        {"other body", 0, 0, true, false},
        {"body 3", 3, 1, true, false},
        {"giant body, flow pending", 2, 2, false, true},
    };
    for (const Case& c : cases) {
        RsntRig r;
        r.ctx.hero.active_body = c.body;
        r.game().flow_mode = c.flow_mode;
        // Both bits are set beforehand so that a visible character has to clear them; starting
        // from zero, the check would pass without any work being done. The grid value 7 likewise
        // has to drop to 0.
        r.npc().flags = 0x41;
        r.npc().kept_in_grid = 7;
        r.tick();
        const MobyRecord& k = r.moby(kRsntCompanion);
        EXPECT_EQ(k.kept_in_grid, c.companion_hidden ? 0 : 3) << c.what;
        EXPECT_EQ(k.flags & 0x41, c.companion_hidden ? 0x41 : 0) << c.what;
        EXPECT_EQ(r.npc().flags & 0x41, c.npc_hidden ? 0x41 : 0) << c.what;
        EXPECT_EQ(r.npc().kept_in_grid, 0) << c.what << ": hidden, or no spawn template";
        if (!c.npc_hidden) {
            // The band is the character's height of 8 with 0.2 on either side.
            EXPECT_FLOAT_EQ(r.npc().ground_band[0].to_host(), 7.8f) << c.what;
            EXPECT_FLOAT_EQ(r.npc().ground_band[1].to_host(), 8.2f) << c.what;
        }
    }
}

TEST(RaroviSceneNpc, InABigHeadSceneItsHeadJointGrows) {
    for (uint8_t setting : {uint8_t{1}, uint8_t{0}}) {
        RsntRig r;
        GameState& g = r.game();
        g.scene_state = 2;
        g.option_bytes[0] = setting;
        // Two different entries make the lookup visible: entry 1 gives joint 7, while a mix-up
        // with entry 0 would give joint 5 and leave the count below at zero.
        g.class_map_c[kRaroviSceneNpcClass] = {5, 7};
        PendingScene scene;
        scene.actors.resize(1);
        scene.actors[0].moby = kRsntNpc;
        g.pending_scene = scene;
        r.tick();
        EXPECT_EQ(g.big_head_actor.has_value(), setting == 1);
        // With the setting off no big-head actor is recorded, and the joint count is not checked.
        if (setting == 0) continue;
        size_t grown = 0;
        for (const auto& m : r.npc().manipulators)
            grown += m.joint == 7 && m.scale[1].to_host() == 2.75f ? 1 : 0;
        // The scene's record and the look's head record, both on joint 1 of
        // the class's map.
        EXPECT_EQ(grown, 2u) << "joint 1 of the class's map (7) scaled 2.75";
    }
}

// ---- Start ---------------------------------------------------------------------------------

TEST(RaroviSceneNpc, StartsWaitingOrSkipsAheadWhenItsGroupWasReleased) {
    struct Case {
        const char* what;
        bool queued;       // a kind-2 request for the talk group
        uint8_t released;  // the level's group state
        bool seen;         // cinematic 16 seen
        uint8_t state;
        bool cleared;
    };
    // A release counts whether it is still queued as a request or already stands as 255 in the
    // level's group states. A seen cinematic alone changes nothing; together with a release it
    // leads to done instead of the guards. The followers are cleared just on the way to the
    // guards.
    const Case cases[] = {
        {"fresh", false, 0, false, rsnt_s::kWaiting, false},
        {"seen, group not released", false, 0, true, rsnt_s::kWaiting, false},
        {"group queued, not seen", true, 0, false, rsnt_s::kGuards, true},
        {"group done on the level, not seen", false, 255, false, rsnt_s::kGuards, true},
        {"re-entered: done and seen", false, 255, true, rsnt_s::kDone, false},
    };
    for (const Case& c : cases) {
        RsntRig r;
        if (c.queued) r.game().flow_requests.push_back(FlowRequest{2, kRsntTalkGroup});
        r.groups.states[kRsntTalkGroup] = c.released;
        r.game().cinematic_seen[16] = c.seen ? 1 : 0;
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.what;
        EXPECT_EQ(r.npc().activation_distance, 255) << c.what;
        // The radius is set before or regardless of the branch taken, so rows that skip ahead have
        // it too.
        EXPECT_FLOAT_EQ(creature_host::pvar_f32(r.ctx.table, kRsntNpc, rsnt_p::kRadius), 20.0f) << c.what;
        EXPECT_EQ(r.gone(kRsntFollower), c.cleared) << c.what;
        // Fails if this row counts as gone in a state other than the 253 it began with.
        EXPECT_FALSE(r.gone(kRsntFollowerGone) && r.moby(kRsntFollowerGone).state != 253) << c.what;
    }
}

TEST(RaroviSceneNpc, ReenteredAfterTheSceneItStaysDoneAndHidden) {
    RsntRig r;
    r.groups.states[kRsntTalkGroup] = 255;
    r.game().cinematic_seen[16] = 1;
    // The hero stands at the centre of the talk area, so a character still able to talk would
    // start a conversation during these ticks.
    r.hero_at(100, 100);
    for (int i = 0; i < 30; ++i) {
        r.tick();
        // The first tick just moves from the start to done and leaves the activation distance at
        // 255; the hiding shows from the second tick on.
        if (i == 0) continue;
        EXPECT_EQ(r.state(), rsnt_s::kDone);
        EXPECT_EQ(r.npc().activation_distance, 0);
        EXPECT_EQ(r.npc().kept_in_grid, 0);
        EXPECT_EQ(r.npc().flags & 0x41, 0x41);
    }
    EXPECT_TRUE(r.game().flow_requests.empty());
    EXPECT_EQ(r.game().interaction_active, 0u) << "never spoken to";
}

// ---- Talk ----------------------------------------------------------------------------------

TEST(RaroviSceneNpc, TalksOnlyInTheAreaAtEase) {
    struct Case {
        const char* what;
        float x, y;
        uint32_t phase;
        int32_t view;
        bool talks;
    };
    // With the box ending at x 110, 103 is inside and 112 outside. Phases 0, 1 and 9 allow the
    // talk and 2 does not. The rig has views 0 to 2, so index 3 is the first one past the end and,
    // like -1, means no talk instead of a bad read.
    const Case cases[] = {
        {"in the area, standing", 103, 100, 0, 0, true},
        {"walking", 103, 100, 1, 0, true},
        {"phase 9", 103, 100, 9, 0, true},
        {"phase 2", 103, 100, 2, 0, false},
        {"outside the area", 112, 100, 0, 0, false},
        {"no talk view", 103, 100, 0, -1, false},
        {"a view past the list", 103, 100, 0, 3, false},
    };
    for (const Case& c : cases) {
        RsntRig r;
        r.set_i32(kRsntNpc, rsnt_p::kTalkView, c.view);
        // Runs the start while the hero is still far off, so the tick after the hero moves is the
        // first that can open the talk.
        r.tick();
        r.hero_at(c.x, c.y);
        r.ctx.hero.state_kind = c.phase;
        // Starts from a running animation so that the stop to 0 when the talk begins can be seen.
        r.npc().anim.speed = creature_host::w(1.0f);
        r.tick();
        EXPECT_EQ(r.state(), c.talks ? rsnt_s::kTalking : rsnt_s::kWaiting) << c.what;
        EXPECT_EQ(r.gone(kRsntFollower), c.talks) << c.what << ": the talk group cleared";
        EXPECT_FALSE(r.gone(kRsntNpc)) << c.what;
        EXPECT_EQ(r.moby(kRsntFollowerGone).state, 253) << c.what;
        if (c.talks) {
            EXPECT_EQ(r.flows(), (std::vector<std::pair<uint32_t, int32_t>>{{2, kRsntTalkGroup}}))
                << c.what << ": the low byte of the talk group";
            EXPECT_EQ(r.npc().anim.speed.to_host(), 0.0f) << c.what;
        } else {
            EXPECT_TRUE(r.flows().empty()) << c.what;
        }
    }
}

// The routine the level runs finds its talk area among the level's cuboids.
TEST(RaroviSceneNpc, TheLevelsRoutineTakesItsTalkAreaFromTheLevelsCuboids) {
    for (const bool level_has_views : {true, false}) {
        RsntRig r;
        // The level record is copied, given its own shapes and swapped in, so the record the arena
        // built is left unchanged.
        auto record = std::make_shared<SharedLevelRecord>(*r.ctx.game.shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        if (level_has_views) shapes->cuboids = r.views;
        record->shapes = shapes;
        r.ctx.game.shared_level_record = record;
        // The first call runs the start with the hero far off, and the second one looks for the
        // talk area. With no cuboids in the level there is no view 0, so the character keeps
        // waiting.
        rarovi_scene_npc_update(r.ctx, kRsntNpc);
        r.hero_at(103, 100);
        r.ctx.hero.state_kind = 0;
        rarovi_scene_npc_update(r.ctx, kRsntNpc);
        EXPECT_EQ(r.state(), level_has_views ? rsnt_s::kTalking : rsnt_s::kWaiting) << level_has_views;
    }
}

TEST(RaroviSceneNpc, AWideTalkGroupWordReleasesItsLowByteOnly) {
    RsntRig r;
    // The word becomes 0x109, that is 265, whose low byte is 9. The start looks for group 265,
    // finds no release and waits, although group 9 is done and the cinematic seen. The request
    // carries 9, but the clearing compares the full 265 with one-byte group ids, so the follower
    // stays.
    r.set_i32(kRsntNpc, rsnt_p::kTalkGroup, 0x100 | kRsntTalkGroup);
    r.groups.states[kRsntTalkGroup] = 255;
    r.game().cinematic_seen[16] = 1;
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kWaiting) << "the pending test takes the whole word";
    r.hero_at(103, 100);
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kTalking);
    EXPECT_EQ(r.flows(), (std::vector<std::pair<uint32_t, int32_t>>{{2, kRsntTalkGroup}}));
    EXPECT_FALSE(r.gone(kRsntFollower)) << "no group byte equals the whole word";
}

TEST(RaroviSceneNpc, TheTalkEndsSpentOrWithTheRestartPoint) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool held;
        uint16_t spent;
        int32_t restart_view;
        uint8_t state;
        bool restart;
    };
    // A pending flow or a conversation still held by this character keeps the talk going. After
    // that the spent mark wins: it leads to done with no restart point. Otherwise the guards come
    // next, and a restart index of -1 skips the restart record without holding up the state
    // change.
    const Case cases[] = {
        {"flow pending", 2, false, 0, 1, rsnt_s::kTalking, false},
        {"still talking", 0, true, 0, 1, rsnt_s::kTalking, false},
        {"spent", 0, false, 1, 1, rsnt_s::kDone, false},
        {"over", 1, false, 0, 1, rsnt_s::kGuards, true},
        {"over, no restart view", 0, false, 0, -1, rsnt_s::kGuards, false},
    };
    for (const Case& c : cases) {
        RsntRig r;
        r.to_state(rsnt_s::kTalking);
        r.set_i32(kRsntNpc, rsnt_p::kRestartView, c.restart_view);
        r.game().flow_mode = c.flow_mode;
        if (c.held) {
            r.game().interaction_active = 1;
            r.game().interaction_moby = kRsntNpc;
        }
        pvar_write_u16(r.ctx.table, kRsntNpc, rsnt_p::kSpent, c.spent);
        // Set to the value the talk leaves behind, so the return to 1 shows that leaving the talk
        // starts the animation again.
        r.npc().anim.speed = creature_host::w(0.0f);
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.what;
        const bool moved_on = c.state != rsnt_s::kTalking;
        EXPECT_EQ(r.npc().anim.speed.to_host(), moved_on ? 1.0f : 0.0f) << c.what;
        const RestartRecord& k = r.game().restart_record;
        EXPECT_EQ(k.set, c.restart ? 1 : 0) << c.what;
        if (c.restart) {
            EXPECT_FLOAT_EQ(k.position[0].to_host(), 110.0f) << c.what;
            EXPECT_FLOAT_EQ(k.rotation[2].to_host(), 1.5f) << c.what;
        }
    }
}

// ---- Guards and the scene ------------------------------------------------------------------

TEST(RaroviSceneNpc, WaitsInTheGiantBodyForBothGuardGroups) {
    struct Case {
        const char* what;
        uint8_t body;
        uint8_t guard_a, guard_b;  // their states
        int32_t group_b;
        bool link_removed;
        uint8_t state;
    };
    // The body is tested before anything else: outside the giant body even fallen guards change
    // nothing and the linked moby stays. Inside it the link is removed at once, while guards may
    // still be alive. A guard in state 64 counts as fallen, and group -1 counts as having none
    // left.
    const Case cases[] = {
        {"out of the giant body", 0, 64, 64, kRsntGroupB, false, rsnt_s::kGuards},
        {"both groups alive", 2, 1, 1, kRsntGroupB, true, rsnt_s::kGuards},
        {"group A alive", 2, 1, 64, kRsntGroupB, true, rsnt_s::kGuards},
        {"group B alive", 2, 64, 1, kRsntGroupB, true, rsnt_s::kGuards},
        {"both in state 64", 2, 64, 64, kRsntGroupB, true, rsnt_s::kSceneStart},
        {"A gone, no group B", 2, 64, 1, -1, true, rsnt_s::kSceneStart},
    };
    for (const Case& c : cases) {
        RsntRig r;
        r.to_state(rsnt_s::kGuards);
        r.ctx.hero.active_body = c.body;
        r.moby(kRsntGuardA).state = c.guard_a;
        r.moby(kRsntGuardB).state = c.guard_b;
        r.set_i32(kRsntNpc, rsnt_p::kGuardsB, c.group_b);
        r.tick();
        EXPECT_EQ(r.state(), c.state) << c.what;
        EXPECT_EQ(r.gone(kRsntLinked), c.link_removed) << c.what;
        EXPECT_EQ(creature_host::pvar_i32(r.ctx.table, kRsntNpc, rsnt_p::kLinked),
                  c.link_removed ? -1 : int32_t(kRsntLinked))
            << c.what;
        // The delay is loaded on the same tick that moves on to the scene start; until then it
        // stays 0.
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRsntNpc, rsnt_p::kDelay), c.state == rsnt_s::kSceneStart ? 120u : 0u)
            << c.what;
    }
}

// A link already in state 253 or 254 keeps both its state and its place in the block, where a
// removed one would read -1. The character still moves on, with the delay scaled by the frame time
// factor: 120 times 0.5 gives 60.
TEST(RaroviSceneNpc, ALinkAlreadyGoingStaysAndTheDelayIsScaled) {
    for (uint8_t link_state : {uint8_t{253}, uint8_t{254}}) {
        RsntRig r;
        r.to_state(rsnt_s::kGuards);
        r.moby(kRsntLinked).state = link_state;
        r.moby(kRsntGuardA).state = 64;
        r.moby(kRsntGuardB).state = 64;
        r.game().frame_time_factor = creature_host::w(0.5f);
        r.tick();
        EXPECT_EQ(r.moby(kRsntLinked).state, link_state);
        EXPECT_EQ(creature_host::pvar_i32(r.ctx.table, kRsntNpc, rsnt_p::kLinked), int32_t(kRsntLinked));
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRsntNpc, rsnt_p::kDelay), 60u);
    }
}

TEST(RaroviSceneNpc, StartsTheSceneWhenTheDelayRunsOut) {
    for (bool sound : {true, false}) {
        RsntRig r;
        // Without a sound host the rest of the scene start has to work just the same; the sound
        // value is checked in the other pass.
        if (!sound) r.ctx.sound = nullptr;
        r.to_state(rsnt_s::kSceneStart);
        // Forcing the state bypasses the guard step that would load 120, so the delay is written
        // by hand. From 3, two ticks stay in the scene start and the third one starts the scene.
        pvar_write_u32(r.ctx.table, kRsntNpc, rsnt_p::kDelay, 3);
        r.moby(kRsntCompanion).anim.current_frame = 2;
        for (int i = 0; i < 2; ++i) {
            r.tick();
            EXPECT_EQ(r.state(), rsnt_s::kSceneStart) << "delay running";
        }
        EXPECT_EQ(r.game().cinematic_seen[16], 0);
        r.tick();
        EXPECT_EQ(r.state(), rsnt_s::kFlowA);
        EXPECT_EQ(r.game().cinematic_seen[16], 1) << "cinematic 16 played";
        // The three marks have different widths, 16, 8 and 32 bits, so each is read back at its
        // own size.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kRsntNpc, rsnt_p::kSceneHalf), 1);
        EXPECT_EQ(r.npc().pvars[rsnt_p::kSceneByte], 1);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRsntNpc, rsnt_p::kSceneWord), 1u);
        EXPECT_EQ(r.flows(), (std::vector<std::pair<uint32_t, int32_t>>{{2, kRsntSceneGroup}}));
        const HeroSnapshot s = hero_snapshot(r.ctx);
        EXPECT_FLOAT_EQ(s.pose_position[0].to_host(), 104.0f) << "placed at view 2";
        EXPECT_FLOAT_EQ(s.pose_position[1].to_host(), 96.0f);
        EXPECT_FLOAT_EQ(r.game().restart_record.position[2].to_host(), 9.0f);
        EXPECT_FLOAT_EQ(r.game().restart_record.rotation[2].to_host(), 0.5f);
        EXPECT_EQ(hero_body_override(r.ctx), 0) << "the giant body ended";
        if (sound) {
            ASSERT_EQ(r.run.sound.values_set.size(), 1u);
            EXPECT_EQ(r.run.sound.values_set[0], (std::pair<uint32_t, uint32_t>{0, 5}));
        }
    }
}

// The request list keeps growing through the test, so each check shows the earlier requests
// followed by those of the latest step.
TEST(RaroviSceneNpc, TakesOneFlowStepATick) {
    RsntRig r;
    r.to_state(rsnt_s::kFlowA);
    using Flows = std::vector<std::pair<uint32_t, int32_t>>;
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kFlowB);
    EXPECT_EQ(r.flows(), (Flows{{0, 1}}));
    r.game().flow_mode = 2;
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kFlowB) << "waits while a flow is pending";
    // The pending mode is cleared by hand, and the same step then goes ahead with nothing lost.
    r.game().flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kFlowC);
    EXPECT_EQ(r.flows(), (Flows{{0, 1}, {1, 16}}));
    // The step itself sets mode 1, which does not count as pending, so the next tick goes on
    // without waiting.
    EXPECT_EQ(r.game().flow_mode, 1u);
    const uint32_t counter = r.game().cinematic_request.counter;
    r.tick();
    EXPECT_EQ(r.state(), rsnt_s::kDone);
    EXPECT_EQ(r.flows(), (Flows{{0, 1}, {1, 16}, {0, 2}, {5, 0}}));
    EXPECT_EQ(r.game().cinematic_request.counter, counter + 1);
    EXPECT_EQ(r.game().cinematic_request.code, 15009);
    EXPECT_EQ(r.game().cinematic_request.duration, 1180);
}

TEST(RaroviSceneNpc, TheLastStepsWithAFlowPendingOnlyEnd) {
    using Flows = std::vector<std::pair<uint32_t, int32_t>>;
    // Unlike the step before it, kFlowC does not wait for a pending flow: it ends at once and
    // leaves out its {0, 2} request and the cinematic. kFinal ends the same way even with no flow
    // pending.
    for (uint8_t s : {rsnt_s::kFlowC, rsnt_s::kFinal}) {
        RsntRig r;
        r.to_state(s);
        r.game().flow_mode = s == rsnt_s::kFlowC ? 2 : 0;
        const CinematicRequest before = r.game().cinematic_request;
        r.tick();
        EXPECT_EQ(r.state(), rsnt_s::kDone);
        EXPECT_EQ(r.flows(), (Flows{{5, 0}}));
        EXPECT_EQ(r.game().cinematic_request, before);
    }
}

TEST(RaroviSceneNpc, TheHelpersAnswerNoneForMissingEntries) {
    RsntRig r;
    // The rig has three views, so -1 and 3 are the nearest indexes outside the list on either
    // side.
    EXPECT_FALSE(rarovi_scene_npc_view_point(r.views, -1));
    EXPECT_FALSE(rarovi_scene_npc_view_point(r.views, 3));
    const auto p = rarovi_scene_npc_view_point(r.views, 1);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->position[0].to_host(), 110.0f);
    EXPECT_FLOAT_EQ(p->facing[2].to_host(), 1.5f);
    r.tick();
    EXPECT_EQ(rarovi_scene_npc_link(r.ctx.table, kRsntNpc), kRsntLinked);
    // An index equal to the table size is the first one past the last row, the tightest case for
    // the range check.
    r.set_i32(kRsntNpc, rsnt_p::kLinked, int32_t(r.ctx.table.size()));
    EXPECT_FALSE(rarovi_scene_npc_link(r.ctx.table, kRsntNpc));
    r.set_i32(kRsntNpc, rsnt_p::kLinked, -1);
    EXPECT_FALSE(rarovi_scene_npc_link(r.ctx.table, kRsntNpc));
}

// ---- Headless ------------------------------------------------------------------------------

// The hero walks into the talk area at tick 20; the conversation is handed
// back 30 ticks after it started; the guards of group A fall at tick 150 and
// of group B at 200; a flow stays pending over ticks 330 to 339; the hero
// wanders out of the giant body over ticks 100 to 120.
struct RsntRun {
    RsntRig rig;
    // 0 stands for no conversation being timed, which is free to use because the hero does not
    // arrive before tick 20.
    uint64_t talk_from = 0;
    // Sets the world up first and runs the character last, so a change scripted for a tick is seen
    // on that same tick. The start of a conversation is noticed one call later, because the flag
    // is read before the character runs.
    void tick(uint64_t t) {
        if (t == 20) rig.hero_at(103, 101);
        // Drifts from x 103.00 to 103.49 and jumps back every 50 ticks, which stays inside the
        // talk box and gives the hero some movement.
        if (t >= 20) rig.hero_at(103.0f + 0.01f * float(t % 50), 101.0f);
        // The hero is in body 0 on ticks 100 through 119 and back in the giant body from 120.
        rig.ctx.hero.active_body = t >= 100 && t < 120 ? 0 : 2;
        if (rig.game().interaction_active == 1 && talk_from == 0) talk_from = t;
        // A talk noticed at tick 25 would be handed back at 55. Resetting the mark lets a later
        // conversation be timed again.
        if (talk_from != 0 && t == talk_from + 30) {
            rig.game().interaction_lock = 1;
            talk_from = 0;
        }
        if (t == 150) rig.moby(kRsntGuardA).state = 64;
        if (t == 200) rig.moby(kRsntGuardB).state = 64;
        // Written on every tick, so a mode the character sets itself lasts no longer than the next
        // call.
        rig.game().flow_mode = t >= 330 && t < 340 ? 2 : 0;
        rig.tick();
    }
};

// The pinned values depend on the fields added here, so changing them calls for new pins even if
// the character behaves as before. The whole request queue goes in each time, so an early wrong
// request also shows in later digests.
void rsnt_digest(Digest& d, const std::unique_ptr<RsntRun>& run) {
    const RsntRig& r = run->rig;
    const MobyRecord& m = r.ctx.table[kRsntNpc];
    const MobyRecord& k = r.ctx.table[kRsntCompanion];
    d.add(m.state, m.flags, m.kept_in_grid, m.activation_distance, m.pvars, m.anim.speed, r.ctx.seed);
    d.add(k.flags, k.kept_in_grid, k.anim.current_frame, r.ctx.table[kRsntLinked].state,
          r.ctx.table[kRsntFollower].state);
    const GameState& g = r.ctx.game;
    for (const FlowRequest& f : g.flow_requests) d.add(f.kind, f.value, f.extra);
    d.add(g.interaction_active, g.interaction_moby, g.cinematic_seen, g.cinematic_request.counter,
          g.cinematic_request.code, g.restart_record.set, g.restart_record.position[0]);
}

const test::GoldenDigests kRsntGoldens[] = {
    {"RaroviSceneNpc", 480, 0xaace8e179d7b3237,
     {0xc9a00905ce270ea1, 0x70dc1ad2593b5847, 0x7cf1959c76a4f662, 0x0cadf0ab3da7378b, 0xd11a3977f7cbb2e8,
      0x7d00763fea6f30da, 0x5829abe31f70fafa, 0x5829abe31f70fafa, 0x5829abe31f70fafa}},
};

TEST(RaroviSceneNpcHeadless, RunsFromTheTalkToTheEndAsPinned) {
    const auto build = [] { return std::make_unique<RsntRun>(); };
    const auto tick = [](std::unique_ptr<RsntRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rsnt_digest, 480);
    // Two separately built runs must agree first; if they differ, something outside the rig leaks
    // into the run and the pinned comparison says little.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rsnt_digest, 480)));
    EXPECT_TRUE(test::matches_golden(kRsntGoldens, "RaroviSceneNpc", digests));
    // Guards against a run that matches its pins while hardly anything happens: over 300 of the
    // 480 digests must differ.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // A third run reads the states directly, since a digest cannot tell which state was reached.
    const auto run = build();
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 480; ++t) {
        run->tick(t);
        // Repeats are folded, so 1, 1, 2, 2 is kept as 1, 2. The state is read after the tick,
        // which is why the start does not appear.
        if (states.empty() || states.back() != run->rig.state()) states.push_back(run->rig.state());
    }
    // The list goes from 7 to 9 because the last flow step ends in done directly.
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(run->rig.game().cinematic_seen[16], 1);
    EXPECT_TRUE(run->rig.gone(kRsntFollower));
    EXPECT_TRUE(run->rig.gone(kRsntLinked));
}

}  // namespace
}  // namespace qz::game
