// The ferry keeper: the set-up (gone for a hero who owns item 12, the ferry
// woken for a done group), the conversation that sets the placement and
// wakes the ferry, the ordinary end (a kind-2 request each time, the
// checkpoint), the wait while a level change is pending, the closing
// dialog's hand-over, the ferry link that names another class, and a
// headless run from the first talk to the hand-over with the ferry, pinned.
#include "qz-game/src/moby_update/classes/units/ravazi/ferry_keeper.hpp"

#include <bit>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_equipment.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace kf = ferry_keeper_field;
namespace ks = ferry_keeper_state;
namespace tf = transport_field;
namespace th = creature_host;

constexpr uint64_t kKeeperRow = 2, kFerryRow = 3, kGateRow = 4;
constexpr uint8_t kKeeperGroup = 6;
constexpr int32_t kKeeperCuboid = 5, kHandoverCuboid = 4;

// The keeper at (110, 110, 8) facing +x on level 3 with talk slot 0 (its
// block at 128), respawn group 6 (not done), checkpoint cuboid 5 round
// (100, 120, 8), the ferry in row 3 (two paths along y = 140), a gate moby
// in row 4 removed at the hand-over; item message 12 is 7012, 49 is 7049.
struct KeeperRig : test::UnitArena {
    LevelGroupRecords groups;
    InventoryCopy inventory;
    uint64_t frame = 0;
    KeeperRig() : UnitArena(6) {
        game().current_level = 3;
        groups.level = 3;
        ctx.level_groups = &groups;
        ctx.inventory = &inventory;
        game().owned_items.assign(37, 0);
        MobyRecord& m = moby(kKeeperRow);
        m.class_id = kFerryKeeperClass;
        m.state = 0;
        m.respawn_group = kKeeperGroup;
        m.pvars.assign(16, 0);
        place(kKeeperRow, 110, 110, 8);
        pvar_extend(ctx.table, kKeeperRow, kf::kBlock);
        set_i(kKeeperRow, kf::kCheckpointCuboid, kKeeperCuboid);
        set_i(kKeeperRow, kf::kRemovedMoby, int32_t(kGateRow));
        set_i(kKeeperRow, kf::kFerry, int32_t(kFerryRow));
        set_i(kKeeperRow, kf::kHandoverCuboid, kHandoverCuboid);
        talker(kKeeperRow, kf::kInteraction);
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        tables->item_messages.assign(74, -1);
        tables->item_messages[12] = 7012;
        tables->item_messages[49] = 7049;
        game().level_tables = tables;
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        shapes->cuboids.push_back(test::cuboid_at(100, 120, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        auto& paths = game().path_table;
        paths.push_back({th::point(100, 140, 9), th::point(115, 140, 9), th::point(130, 140, 9)});
        paths.push_back({th::point(130, 140, 9), th::point(115, 140, 9), th::point(100, 140, 9)});
        MobyRecord& f = moby(kFerryRow);
        f.class_id = kFerryClass;
        f.state = 0;
        f.pvars.assign(tf::kFerryBlock, 0);
        set_i(kFerryRow, tf::kEndPath0, 2);
        set_i(kFerryRow, tf::kEndPath1, 3);
        set_i(kFerryRow, tf::kChoiceEnd0, 1);
        set_i(kFerryRow, tf::kChoiceEnd1, 2);
        set_i(kFerryRow, tf::kWakeCuboid, -1);
        MobyRecord& g = moby(kGateRow);
        g.class_id = 900;
        g.state = 1;
        g.spawn_id = 44;
        g.respawn_group = 255;
        hero_at(160, 100);
    }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    void update() {
        ctx.frame = frame++;
        ravazi_ferry_keeper_update(ctx, kKeeperRow);
    }
    uint8_t state() { return moby(kKeeperRow).state; }
    uint32_t wake_notice() { return pvar_read_u32(ctx.table, kFerryRow, tf::kWakeNotice); }
    size_t requests(uint8_t kind) {
        size_t n = 0;
        for (const FlowRequest& q : game().flow_requests) n += q.kind == kind ? 1 : 0;
        return n;
    }
    // The hero walks up and takes the interaction; the dialog ends after
    // showing entry `last`.
    // The dialog's end comes while a level change is pending (the keeper
    // holds); the next update() ends the talk.
    void talk(int16_t last = 1) {
        hero_at(112, 110);
        update();
        ASSERT_EQ(state(), ks::kTalking);
        hero_at(160, 100);
        game().interaction_lock = 1;
        game().flow_mode = 2;
        update();
        ASSERT_EQ(game().interaction_lock, 0);
        ASSERT_EQ(state(), ks::kTalking);
        game().flow_mode = 0;
        pvar_write_u16(ctx.table, kKeeperRow, kf::kLastDialog, static_cast<uint16_t>(last));
    }
};

TEST(FerryKeeper, SetUpLeavesForAHeroWhoOwnsItem12AfterWakingTheFerry) {
    KeeperRig r;
    r.inventory.bytes[12] = 1;
    r.update();
    EXPECT_TRUE(r.gone(kKeeperRow));
    EXPECT_EQ(r.wake_notice(), 1u);
    EXPECT_TRUE(r.moby(kKeeperRow).manipulators.empty()) << "no look-around on the leaving tick";
}

TEST(FerryKeeper, SetUpWakesTheFerryOnlyForADoneGroup) {
    for (const bool done : {false, true}) {
        KeeperRig r;
        if (done) r.groups.states[kKeeperGroup] = 255;
        r.update();
        EXPECT_EQ(r.state(), ks::kWaiting) << done;
        EXPECT_EQ(r.wake_notice(), done ? 1u : 0u) << done;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kKeeperRow, kf::kSetUpMark), 5u);
        EXPECT_EQ(r.moby(kKeeperRow).ground_band[0].to_host(), 8.0f - 0.2f);
        EXPECT_EQ(r.moby(kKeeperRow).ground_band[1].to_host(), 8.0f + 0.2f);
        EXPECT_EQ(r.moby(kKeeperRow).colour, r.moby(0).colour);
    }
}

TEST(FerryKeeper, WithoutTheHeroFoundItsColourIsLeftAsItWas) {
    KeeperRig r;
    r.ctx.hero_found = false;
    r.moby(kKeeperRow).colour = {9, 8, 7, 6};
    r.moby(kKeeperRow).render_word = 5;
    r.update();
    EXPECT_EQ(r.state(), ks::kWaiting);
    EXPECT_EQ(r.moby(kKeeperRow).colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(r.moby(kKeeperRow).render_word, 5u);
}

TEST(FerryKeeper, AnOrdinaryConversationWakesTheFerryQueuesTheGroupAndCommitsTheCheckpoint) {
    KeeperRig r;
    r.update();
    r.talk();
    EXPECT_EQ(r.wake_notice(), 1u) << "woken as the hero takes the interaction";
    const InteractionSpot& spot = r.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    EXPECT_EQ(spot.position[0].to_host(), 110.0f + 2.3f);
    EXPECT_EQ(spot.heading.to_host(), 3.1415927f - 6.2831855f);
    r.update();
    EXPECT_EQ(r.state(), ks::kWaiting);
    EXPECT_EQ(r.requests(2), 1u);
    EXPECT_EQ(r.game().restart_record.set, 1);
    EXPECT_EQ(r.game().restart_record.position[1].to_host(), 120.0f);
    // A second one queues a second request: nothing checks for the first.
    r.talk();
    r.update();
    EXPECT_EQ(r.requests(2), 2u);
    // A group of 255 queues none; a negative cuboid commits nothing.
    KeeperRig n;
    n.moby(kKeeperRow).respawn_group = 255;
    n.set_i(kKeeperRow, kf::kCheckpointCuboid, -1);
    n.update();
    n.talk();
    n.update();
    EXPECT_EQ(n.requests(2), 0u);
    EXPECT_EQ(n.game().restart_record.set, 0);
    EXPECT_EQ(n.state(), ks::kWaiting);
}

TEST(FerryKeeper, ThePlacementHeadingWrapsBothWays) {
    struct Case {
        float heading, want;
    };
    const float pi = 3.1415927f, two_pi = 6.2831855f;
    for (const Case c : {Case{0.0f, pi - two_pi}, Case{-1.0f, -1.0f + pi}, Case{-7.0f, (-7.0f + pi) + two_pi},
                         Case{-two_pi, -pi}}) {
        KeeperRig r;
        r.moby(kKeeperRow).rotation.z = th::w(c.heading);
        r.update();
        r.hero_at(110 + 2 * std::cos(c.heading), 110 + 2 * std::sin(c.heading));
        r.ctx.hero.rotation.z = th::w(c.heading + pi);
        r.update();
        ASSERT_EQ(r.state(), ks::kTalking) << c.heading;
        EXPECT_EQ(r.game().interaction_spot.heading.to_host(), c.want) << c.heading;
    }
}

TEST(FerryKeeper, WhileALevelChangeIsPendingOnlyTheHandOverTestRuns) {
    for (const int16_t offered : {int16_t{1}, int16_t{2}}) {
        KeeperRig r;
        r.update();
        r.talk(2);
        r.game().flow_mode = 2;
        pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
        pvar_write_u16(r.ctx.table, kKeeperRow, kf::kOfferedDialog, static_cast<uint16_t>(offered));
        r.update();
        EXPECT_EQ(r.state(), ks::kTalking) << offered;
        EXPECT_FALSE(r.gone(kKeeperRow)) << offered;
        EXPECT_EQ(r.requests(5), 0u) << offered;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kActive), offered == 2 ? 0u : 1u) << offered;
    }
}

TEST(FerryKeeper, TheClosingDialogHandsTheFerryOverAndTheKeeperLeaves) {
    for (const uint8_t gate : {uint8_t{0}, uint8_t{1}}) {
        KeeperRig r;
        r.ctx.hero.hero_gate_c = gate;
        r.update();
        r.talk(2);
        pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
        const int32_t seq = r.game().message_seq;
        r.update();
        EXPECT_TRUE(r.gone(kKeeperRow));
        EXPECT_TRUE(r.gone(kGateRow)) << "the moby of word 208 removed in the same tick";
        EXPECT_EQ(r.game().message_seq, seq + 2) << "two messages";
        EXPECT_EQ(r.game().message_id, kFerryKeeperLastMessage);
        EXPECT_EQ(r.game().message_frames, 180u);
        EXPECT_EQ(r.game().owned_items[12], 1);
        bool logged = false;
        for (const ProgressChange& c : r.game().change_log)
            logged |= c == ProgressChange{ProgressKind::GiveItem, 1, 0, 12, 0};
        EXPECT_TRUE(logged);
        EXPECT_EQ(r.requests(5), 1u);
        EXPECT_EQ(r.requests(2), 0u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kActive), 0u);
        EXPECT_EQ(r.wake_notice(), 0u);
        EXPECT_EQ(th::pvar_i32(r.ctx.table, kFerryRow, tf::kWakeCuboid), kHandoverCuboid);
        EXPECT_TRUE(r.game().respawn_ids.contains(44)) << "the gate's spawn id marked";
    }
    // The keeper's other links: a removed moby just past the table, a short
    // item list.
    KeeperRig e;
    e.update();
    e.talk(2);
    e.set_i(kKeeperRow, kf::kRemovedMoby, int32_t(e.ctx.table.size()));
    e.game().owned_items.assign(12, 0);
    auto short_list = std::make_shared<TalkTables>(*e.game().level_tables);
    short_list->item_messages.assign(12, 5);
    e.game().level_tables = short_list;
    const int32_t before = e.game().message_seq;
    e.update();
    EXPECT_TRUE(e.gone(kKeeperRow));
    EXPECT_FALSE(e.gone(kGateRow));
    EXPECT_EQ(e.game().owned_items, std::vector<uint8_t>(12, 0));
    EXPECT_EQ(e.game().message_seq, before + 1) << "only the last message";
    // The first message: entry 12, or 49 with the gate byte (a missing entry posts none).
    KeeperRig m;
    m.update();
    m.talk(2);
    auto tables = std::make_shared<TalkTables>(*m.game().level_tables);
    tables->item_messages[12] = -1;
    m.game().level_tables = tables;
    const int32_t seq = m.game().message_seq;
    m.update();
    EXPECT_EQ(m.game().message_seq, seq + 1);
}

TEST(FerryKeeper, AFerryLinkOfAnotherClassOrOutOfRangeIsNeverTouched) {
    for (const int32_t link : {int32_t(kGateRow), -1, 9999, -2}) {
        KeeperRig r;
        r.set_i(kKeeperRow, kf::kFerry, link == -2 ? int32_t(r.ctx.table.size()) : link);
        const std::vector<uint8_t> gate = r.moby(kGateRow).pvars;
        const std::vector<uint8_t> ferry = r.moby(kFerryRow).pvars;
        r.update();
        r.talk(2);
        r.update();
        ferry_keeper_handover(r.ctx, kKeeperRow);
        EXPECT_EQ(r.moby(kFerryRow).pvars, ferry) << link;
        if (link == int32_t(kGateRow)) {
            EXPECT_EQ(r.moby(kGateRow).pvars, gate);
        }
    }
    // A short ferry block is grown for the hand-over.
    KeeperRig g;
    g.moby(kFerryRow).pvars.assign(8, 0);
    ferry_keeper_handover(g.ctx, kKeeperRow);
    EXPECT_EQ(g.moby(kFerryRow).pvars.size(), 164u);
    EXPECT_EQ(th::pvar_i32(g.ctx.table, kFerryRow, tf::kWakeCuboid), kHandoverCuboid);
}

TEST(FerryKeeper, TheRowLeavesTheStandIn) {
    EXPECT_EQ(test::only_row_routine("U142 890"), &ravazi_ferry_keeper_update);
}

// The hero talks to the keeper at tick 30 (the ferry wakes and comes over;
// the keeper watches him moving about in front of it meanwhile),
// rides the ferry from tick 150 to the other end, walks back, and at tick
// 600 has the closing conversation: the ferry goes dormant and the keeper
// leaves. One digest a tick over the keeper, the ferry and the requests.
struct KeeperRun : KeeperRig {
    bool riding = false;
    void tick(uint64_t t) {
        if (t == 30 || t == 600) hero_at(112, 110);
        // Walking about in front of the keeper while they talk: it watches him.
        const bool near = (t >= 30 && t < 60) || (t >= 600 && t < 630);
        ctx.hero.frame_displacement = creature_host::point(near ? 0.05f : 0.0f, 0, 0);
        if (t == 60 || t == 630) {
            hero_at(160, 100);
            game().interaction_lock = 1;
            game().flow_mode = 2;
        }
        if (t == 61 || t == 631) {
            game().flow_mode = 0;
            pvar_write_u16(ctx.table, kKeeperRow, kf::kLastDialog, t == 61 ? 1 : 2);
        }
        const uint8_t fs = moby(kFerryRow).state;
        if (t == 150) riding = true;
        if (riding) {
            const th::Vec4 p = th::vec(moby(kFerryRow).position);
            hero_at(p[0], p[1], p[2] + 1);
            ctx.hero.ground_hit_kind = 1;
            ctx.hero.ground_hit_moby = kFerryRow;
            game().pad_bits = fs == ferry_state::kWaiting ? 0x10 : 0;
            game().message_box_owner = uint32_t{kTransportMessageSlot};
        }
        if (riding && t > 200 && fs == ferry_state::kWaiting) {
            riding = false;
            ctx.hero.ground_hit_kind = 0;
            game().pad_bits = 0;
            hero_at(160, 100);
        }
        if (!gone(kKeeperRow)) update();
        ctx.frame = frame++;
        ravazi_transport_ferry_update(ctx, kFerryRow);
    }
};

const test::GoldenDigests kKeeperGoldens[] = {
    {"KeeperRun", 900, 0x94019b05f2fbd999,
     {0xc8007297b568373d, 0xda38ad378225797d, 0xeaac6a9df9004758, 0xc9399bcd889aea9f, 0xe6c6ccc3db14fd49,
      0xceb0b0f62a0794f5, 0x9cb5d9f8e11807eb, 0xd7687ffe4bdda043, 0x3cc3b519cc4ffba8, 0x753ac0f002741dda,
      0x15cac5240538282e, 0x0432a496811d2b3d, 0xc12007f9124e23a1, 0xb8237dd15ea44f24, 0x4451ac5a0ba9da22,
      0xc9286bb8c65c68ae}},
};

TEST(FerryKeeperHeadless, ATalkARideAndTheHandOverRunRepeatablyAndAsPinned) {
    KeeperRun probe;
    for (uint64_t t = 0; t < 900; ++t) probe.tick(t);
    EXPECT_TRUE(probe.gone(kKeeperRow));
    EXPECT_EQ(pvar_read_u32(probe.ctx.table, kFerryRow, tf::kActive), 0u);
    auto build = [] { return std::make_unique<KeeperRun>(); };
    auto tick = [](std::unique_ptr<KeeperRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<KeeperRun>& v) {
        for (uint64_t s : {kKeeperRow, kFerryRow}) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.manipulators);
        }
        const GameState& g = v->game();
        d.add(g.interaction_spot.flag, g.interaction_lock, uint64_t{g.flow_requests.size()}, g.message_seq,
              g.message_id, g.restart_record.set);
    };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kKeeperGoldens, "KeeperRun", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u) << test::distinct_digests(digests);
}

}  // namespace
}  // namespace qz::game
