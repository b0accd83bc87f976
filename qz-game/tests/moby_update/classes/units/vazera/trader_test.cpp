// The vazera trader: gone for good once its trade is done (before its
// companion appears), the companion spawned at set-up and carried in its
// hand, the talk that sets the camera focus, the help hint only for a hero
// without item 5, the dialog results (0: group done and the cuboid
// committed; 2: put away, flow step 10, then the sale; others: back to
// idling), the camera move and its fade; a headless run of the sale, pinned.
#include "qz-game/src/moby_update/classes/units/vazera/trader.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace trader_pv = vazera_trader_pvar;
namespace trader_st = vazera_trader_state;

constexpr uint64_t kTraderRow = 3;
constexpr float kTraderX = 130.0f, kTraderY = 100.0f, kTraderZ = 8.0f;

// The trader at row 3 facing +x with a press-started script of three
// entries in talk slot 0, its commit cuboid and the camera move's two
// cuboids (from (120, 100, 9) at angles 0 to (124, 104, 11) at angles
// (0, 0.5, 3.0)), item 5's messages 20005 and 20042, the hero far.
struct TraderRig : test::UnitArena {
    uint64_t frame = 1;
    InventoryCopy inventory;
    LevelGroupRecords groups;
    int32_t commit = 0, from = 0, to = 0;
    TraderRig() : UnitArena(4) {
        animated(kVazeraTraderClass, 3, 20);
        animated(kVazeraTraderCompanionClass, 1, 4);
        groups.level = game().current_level;
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        MobyRecord& m = moby(kTraderRow);
        m.class_id = kVazeraTraderClass;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(kTraderX), f(kTraderY), f(kTraderZ), f(1)};
        m.rotation = {f(0), f(0), f(0), f(0)};
        m.render_word = 0x11223344u;
        m.colour = {1, 2, 3, 4};
        // Its rows turned a quarter round: row 0 along +y, row 1 along -x.
        m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        m.pvars.assign(trader_pv::kBlock, 0);
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(126, 104, 8));
        commit = int32_t(shapes->cuboids.size() - 1);
        shapes->cuboids.push_back(test::cuboid_at(120, 100, 9));
        from = int32_t(shapes->cuboids.size() - 1);
        formats::ShapeRecord b = test::cuboid_at(124, 104, 11);
        test::put_shape_float(b, 116, 0.5f);
        test::put_shape_float(b, 120, 3.0f);
        shapes->cuboids.push_back(b);
        to = int32_t(shapes->cuboids.size() - 1);
        record->shapes = shapes;
        game().shared_level_record = record;
        talker(kTraderRow, 0);
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        tables->node_lists = {{InteractionEntry{5, 7, 1, 0, 0, 0, 0, 0}, InteractionEntry{5, 7, 2, 0, 0, 0, 0, 0},
                               InteractionEntry{5, 7, 2, 0, 0, 0, 0, 0}}};
        tables->item_messages.assign(74, -1);
        tables->item_messages[5] = 20005;
        tables->item_messages[42] = 20042;
        game().level_tables = tables;
        game().owned_items.assign(37, 0);
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        word(trader_pv::kCommit, commit);
        word(trader_pv::kReach, -1);
        word(trader_pv::kCameraFrom, from);
        word(trader_pv::kCameraTo, to);
        hero_at(170, 100);
    }
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kTraderRow, offset, uint32_t(v)); }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kTraderRow, offset)); }
    float f32(uint64_t offset) { return pvar_read_word(ctx.table, kTraderRow, offset).to_host(); }
    void hero_facing() {
        hero_at(kTraderX + 2.0f, kTraderY);
        ctx.hero.rotation = {f(0), f(0), f(-3.1415927f), f(0)};
    }
    void update(uint32_t pad = 0) {
        ctx.frame = frame++;
        game().pad_bits = pad;
        zezadu_small_update(ctx, kTraderRow);
    }
    uint8_t state() { return moby(kTraderRow).state; }
    uint64_t companion() { return uint64_t(i32(trader_pv::kCompanion)); }
    // Started and talking (the dialog holding the conversation).
    void talking() {
        update();
        update();
        hero_facing();
        update(kInteractButton);
        ASSERT_EQ(state(), trader_st::kTalking);
    }
    void dialog_result(int16_t r) {
        game().interaction_active = 0;
        update();
        pvar_write_u16(ctx.table, kTraderRow, trader_pv::kResult, uint16_t(r));
    }
    std::vector<uint32_t> flow_kinds() {
        std::vector<uint32_t> k;
        for (const FlowRequest& r : game().flow_requests) k.push_back(r.kind);
        return k;
    }
};

TEST(VazeraTrader, TheRegistryRowRunsTheTrader) {
    const auto routines = unit_routines();
    ASSERT_EQ(kUnitRows[306].name, "U114 786");
    EXPECT_EQ(routines[306], &zezadu_small_update);
}

TEST(VazeraTrader, ATradeDoneKeepsItAndItsCompanionAway) {
    TraderRig r;
    r.game().owned_items[5] = 1;
    const auto before = r.live();
    r.update();
    EXPECT_TRUE(r.gone(kTraderRow));
    EXPECT_EQ(r.made_since(before), r.ctx.table.size()) << "no companion";
}

TEST(VazeraTrader, TheSetUpSpawnsTheCompanionInItsHand) {
    TraderRig r;
    const auto before = r.live();
    r.update();
    ASSERT_EQ(r.state(), trader_st::kIdle);
    const uint64_t c = r.made_since(before);
    ASSERT_LT(c, r.ctx.table.size());
    EXPECT_EQ(r.companion(), c);
    const MobyRecord& m = r.moby(c);
    EXPECT_EQ(m.class_id, kVazeraTraderCompanionClass);
    EXPECT_EQ(m.spawn_mark, 64) << "drawn within 64";
    EXPECT_EQ(m.activation_distance, 0) << "its update range stays the spawn's";
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.render_word, 0x11223344u);
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m.flags & 1, 1);
    EXPECT_EQ(r.moby(kTraderRow).ground_band[0].to_host(), kTraderZ - 0.2f);
    EXPECT_EQ(r.moby(kTraderRow).ground_band[1].to_host(), kTraderZ + 0.2f);
    // Its place: 0.05 along row 0 less rows 1 and 2 from joint 2 (the class
    // without joint lists: the trader's own place and rows), and its rows.
    EXPECT_EQ(m.position.x.to_host(), kTraderX + 0.05f * (0.0f - -1.0f - 0.0f));
    EXPECT_EQ(m.position.y.to_host(), kTraderY + 0.05f * (1.0f - 0.0f - 0.0f));
    EXPECT_EQ(m.position.z.to_host(), kTraderZ + 0.05f * (0.0f - 0.0f - 1.0f));
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(m.matrix[i], r.moby(kTraderRow).matrix[i]) << i;
}

// The companion takes the hand joint's three rows whole, their fourth lanes
// too, and nothing past them.
TEST(VazeraTrader, TheCompanionTakesTheHandRowsWhole) {
    TraderRig r;
    MobyRecord& t = r.moby(kTraderRow);
    t.matrix[3] = f(0.25f);
    t.matrix[7] = f(0.5f);
    t.matrix[11] = f(0.75f);
    r.update();
    ASSERT_EQ(r.state(), trader_st::kIdle);
    const uint64_t c = r.companion();
    for (size_t i = 12; i < 16; ++i) r.moby(c).matrix[i] = f(9.0f);
    r.update();
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(r.moby(c).matrix[i], r.moby(kTraderRow).matrix[i]) << i;
    for (size_t i = 12; i < 16; ++i) EXPECT_EQ(r.moby(c).matrix[i], f(9.0f)) << i;
}

TEST(VazeraTrader, TheTalkSetsTheCameraFocus) {
    TraderRig r;
    r.talking();
    const FrontPoint& p = r.game().front_point;
    EXPECT_EQ(p.set, 1u);
    EXPECT_EQ(p.position[0], kTraderX + 2.2f);
    EXPECT_EQ(p.position[1], kTraderY + 2.2f * host::sin_f32(0.0f));
    EXPECT_EQ(p.position[2], kTraderZ);
    EXPECT_EQ(p.heading, 3.1415927f - 2.0f * 3.1415927f);
    EXPECT_EQ(r.f32(12), 3.7f) << "the reach";
    // Held by the dialog or a level-flow step: it stays talking.
    r.update();
    EXPECT_EQ(r.state(), trader_st::kTalking);
}

TEST(VazeraTrader, OnlyAHeroWithoutItemFiveGetsTheHint) {
    struct Case {
        uint8_t owns;
        float dx;
        int16_t shown;
    };
    const Case cases[] = {{0, 2.9f, 1}, {1, 2.9f, 0}, {0, 3.0f, 0}, {0, 10.0f, 0}};
    for (const Case& k : cases) {
        TraderRig r;
        r.inventory.bytes[5] = k.owns;
        r.update();
        r.hero_at(kTraderX, kTraderY + k.dx);  // beside it, not facing: no talk
        r.update();
        EXPECT_EQ(help_record_slot(r.game(), 14).shown, k.shown) << int(k.owns) << " " << k.dx;
    }
}

// In a big-head scene its head (joint 0 of class 786) grows to 2.75.
TEST(VazeraTrader, InABigHeadSceneItsHeadGrows) {
    TraderRig r;
    GameState& g = r.game();
    g.scene_state = 2;
    g.option_bytes[0] = 1;
    g.class_map_c[kVazeraTraderClass] = {3};
    PendingScene scene;
    scene.actors.resize(1);
    scene.actors[0].moby = kTraderRow;
    g.pending_scene = scene;
    r.update();
    EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(kTraderRow));
    ASSERT_FALSE(r.moby(kTraderRow).manipulators.empty());
    EXPECT_EQ(r.moby(kTraderRow).manipulators[0].joint, 3);
    EXPECT_EQ(r.moby(kTraderRow).manipulators[0].scale[1], f(2.75f));
    // The big head's own record (its key) scales the joint 2.75 every way.
    const MobyRecord& m = r.moby(kTraderRow);
    const auto key = std::find(m.manipulator_keys.begin(), m.manipulator_keys.end(), kBigHeadKey);
    ASSERT_NE(key, m.manipulator_keys.end());
    const JointManipulator& big = m.manipulators.at(size_t(key - m.manipulator_keys.begin()));
    EXPECT_EQ(big.joint, 3);
    for (const formats::Ps2Float& s : big.scale) EXPECT_EQ(s, f(2.75f));
}

// Far from its end (set from outside) the camera blend's speed rises to its
// top speed, 1/120 a tick, and stays there.
TEST(VazeraTrader, TheCameraBlendTopsOutAtItsTopSpeed) {
    TraderRig r;
    r.update();
    r.moby(kTraderRow).state = trader_st::kCamera;
    pvar_write_f32(r.ctx.table, kTraderRow, trader_pv::kBlend, f(-20.0f));
    float top = 0.0f;
    for (int k = 0; k < 420; ++k) {
        r.update();
        top = std::max(top, r.f32(trader_pv::kBlendSpeed));
    }
    EXPECT_EQ(top, 0.008333334f);
    EXPECT_EQ(r.f32(trader_pv::kBlendSpeed), 0.008333334f);
    EXPECT_EQ(r.state(), trader_st::kCamera);
}

// The dialog's result once the conversation is over.
TEST(VazeraTrader, TheDialogResultDecides) {
    struct Case {
        int16_t result;
        uint8_t group;
        uint8_t state;
        std::vector<uint32_t> kinds;
        bool committed;
    };
    const Case cases[] = {{0, 255, trader_st::kIdle, {}, true},
                          {0, 4, trader_st::kIdle, {2}, true},
                          {2, 4, trader_st::kTraded, {10}, false},
                          {1, 4, trader_st::kIdle, {}, false},
                          {-1, 4, trader_st::kIdle, {}, false},
                          {3, 4, trader_st::kIdle, {}, false}};
    for (const Case& k : cases) {
        TraderRig r;
        r.moby(kTraderRow).respawn_group = k.group;
        r.talking();
        r.game().interaction_active = 0;
        pvar_write_u16(r.ctx.table, kTraderRow, trader_pv::kResult, uint16_t(k.result));
        r.update();
        EXPECT_EQ(r.state(), k.state) << k.result;
        EXPECT_EQ(r.flow_kinds(), k.kinds) << k.result;
        EXPECT_EQ(r.game().restart_record.set, k.committed ? 1 : 0) << k.result;
        const uint64_t c = r.companion();
        if (k.result == 2) {
            EXPECT_EQ(r.moby(kTraderRow).always_active, 0);
            EXPECT_EQ(r.moby(c).always_active, 0);
            EXPECT_EQ(r.moby(c).flags & 1, 1);
            EXPECT_EQ(r.game().flow_requests[0].value, 2);
        } else {
            EXPECT_EQ(r.moby(c).always_active, 1) << k.result;
        }
    }
}

// The sale: item 5's message (the second once the hero has had it), the
// trade marked done for good, flow step 5, and the trader goes (its
// companion stays put away).
TEST(VazeraTrader, TheSaleHandsOverItemFive) {
    struct Case {
        uint8_t had;
        size_t messages;
        int32_t message;  // 0: none
    };
    const Case cases[] = {{0, 74, 20005}, {1, 74, 20042}, {1, 40, 0}};
    for (const Case& k : cases) {
        TraderRig r;
        auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
        tables->item_messages.resize(k.messages);
        r.game().level_tables = tables;
        r.ctx.hero.owned_items[5] = k.had;
        r.talking();
        r.game().interaction_active = 0;
        pvar_write_u16(r.ctx.table, kTraderRow, trader_pv::kResult, 2);
        r.update();
        ASSERT_EQ(r.state(), trader_st::kTraded);
        const int32_t seq = r.game().message_seq;
        r.update();
        EXPECT_TRUE(r.gone(kTraderRow));
        GameState& g = r.game();
        EXPECT_EQ(g.message_seq, k.message != 0 ? seq + 1 : seq);
        if (k.message != 0) {
            EXPECT_EQ(g.message_id, k.message);
            EXPECT_EQ(g.message_frames, 300u);
        }
        EXPECT_EQ(g.owned_items[5], 1);
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::GiveItem, 1, 0, 5, 0}));
        EXPECT_EQ(r.flow_kinds(), (std::vector<uint32_t>{10, 5}));
        EXPECT_FALSE(r.gone(r.companion()));
    }
}

// The camera move (state 3, set from outside): the blend seeks 1 with
// braking, each tick a scene request of the blended place and angles; the
// fade follows once the blend has arrived, then the level request, state 4,
// and the fade back to 0 removes both.
TEST(VazeraTrader, TheCameraMoveBlendsAndFades) {
    TraderRig r;
    r.update();
    r.moby(kTraderRow).state = trader_st::kCamera;
    r.game().scene_requests.clear();
    r.update();
    ASSERT_EQ(r.game().scene_requests.size(), 1u);
    EXPECT_EQ(r.game().scene_requests[0].code, 1);
    const float b1 = r.f32(trader_pv::kBlend);
    EXPECT_GT(b1, 0.0f);
    EXPECT_LE(b1, 0.008333334f);
    EXPECT_EQ(r.f32(trader_pv::kFade), 0.0f);
    // From rest the blend arrives at 1 and never passes it; the fade
    // starts only then.
    {
        TraderRig w;
        w.update();
        w.moby(kTraderRow).state = trader_st::kCamera;
        int k = 0;
        for (; k < 600 && w.f32(trader_pv::kBlend) < 1.0f; ++k) {
            w.update();
            EXPECT_LE(w.f32(trader_pv::kBlend), 1.0f);
            if (w.f32(trader_pv::kBlend) < 1.0f) {
                EXPECT_EQ(w.f32(trader_pv::kFade), 0.0f) << k;
            }
        }
        EXPECT_EQ(w.f32(trader_pv::kBlend), 1.0f);
        EXPECT_GT(k, 120) << "no faster than 1/120 a tick";
    }
    // Arrived: the fade rises by 0.1 a tick to 1, then state 4.
    pvar_write_f32(r.ctx.table, kTraderRow, trader_pv::kBlend, f(1.0f));
    pvar_write_f32(r.ctx.table, kTraderRow, trader_pv::kBlendSpeed, f(0.0f));
    int ticks = 0;
    while (r.state() == trader_st::kCamera && ticks < 40) {
        r.update();
        ++ticks;
        EXPECT_EQ(r.game().fade_level.to_host(), r.f32(trader_pv::kFade));
    }
    EXPECT_EQ(r.state(), trader_st::kFadeBack);
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(r.game().scene_requests.back().code, 5);
    const uint64_t c = r.companion();
    ticks = 0;
    while (!r.gone(kTraderRow) && ticks < 40) {
        r.update();
        ++ticks;
    }
    EXPECT_TRUE(r.gone(kTraderRow));
    EXPECT_TRUE(r.gone(c));
    EXPECT_GE(ticks, 9);
    EXPECT_LE(ticks, 11);
    EXPECT_EQ(r.game().fade_level.to_host(), 0.0f);
}

// ---- Headless run: the talk and the sale under a pad script --------------

struct TraderRun {
    TraderRig r;
    uint64_t started_at = 0;
    void tick(uint64_t k) {
        if (r.gone(kTraderRow)) return;
        if (k == 40) r.hero_at(kTraderX, kTraderY + 2.5f);  // near, beside it: the hint
        if (k == 100) r.hero_facing();
        if (r.game().interaction_active == 1 && started_at == 0) started_at = k;
        if (started_at != 0 && k == started_at + 25) {
            // The dialog closes; its result: 1, then 2 (the sale).
            r.game().interaction_active = 0;
            pvar_write_u16(r.ctx.table, kTraderRow, trader_pv::kResult, k < 200 ? 1 : 2);
            started_at = 0;
        }
        r.update(k >= 120 && k % 50 == 20 ? kInteractButton : 0);
    }
};

void trader_digest(Digest& d, const std::unique_ptr<TraderRun>& run) {
    const MobyRecord& m = run->r.moby(kTraderRow);
    d.add(m.state, m.position, m.rotation, m.pvars, m.anim.target_sequence, m.flags, m.always_active,
          run->r.ctx.seed);
    const GameState& g = run->r.game();
    d.add(g.interaction_active, g.front_point.set, g.message_seq, g.message_id,
          static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.change_log.size()), g.owned_items);
    const uint64_t c = run->r.companion();
    if (c > 0 && c < run->r.ctx.table.size()) d.add(run->r.moby(c).position, run->r.moby(c).state);
}

const test::GoldenDigests kTraderGoldens[] = {
    {"VazeraTrader", 600, 0x8eee1c65eafce37e,
     {0x3ed33b6854faadc8, 0xe049f16aec874f70, 0x211cab1a14e06751, 0xe1a170af9c900f50, 0x25cb3b348f924eb3,
      0xa9043360c7030e97, 0xa9043360c7030e97, 0xa9043360c7030e97, 0xa9043360c7030e97, 0xa9043360c7030e97,
      0xa9043360c7030e97}},
};

TEST(VazeraTraderHeadless, TheSaleRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TraderRun>(); };
    const auto tick = [](std::unique_ptr<TraderRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, trader_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, trader_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTraderGoldens, "VazeraTrader", digests));
    EXPECT_GE(test::distinct_digests(digests), 8u);
    TraderRun told;
    bool talked = false;
    for (uint64_t k = 0; k < 600; ++k) {
        told.tick(k);
        talked = talked || told.r.state() == trader_st::kTalking;
    }
    EXPECT_TRUE(talked);
    EXPECT_TRUE(told.r.gone(kTraderRow));
    EXPECT_EQ(told.r.game().owned_items[5], 1);
    EXPECT_EQ(help_record_slot(told.r.game(), 14).shown, 1);
}

}  // namespace
}  // namespace qz::game
