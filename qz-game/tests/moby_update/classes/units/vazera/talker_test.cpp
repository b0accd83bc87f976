// The vazera talker: its meters (values, records, key words, order,
// sequence numbers, the log trimmed to 1,024 entries), the trigger box that
// shows, re-sends and hides them and leads to the meeting once both are
// empty and the countdown has run out, the conversation that hands over
// item 30 once a game and makes the hero's place the restart point, the
// dialog's hold and its release, the reach box; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/vazera/talker.hpp"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/sand_nest.hpp"
#include "qz-game/src/moby_update/services/talk_reach.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace vazera_talker_pv = vazera_talker_pvar;

constexpr uint64_t kTalkerNest = 1, kTalkerRow = 3;

struct TalkerRig : test::UnitArena {
    EventLog log;
    TalkerRig() : UnitArena(4) {
        nest(kTalkerNest, 120, 120);
        moby(kTalkerNest).state = 0;
        pvar_write_u32(ctx.table, kTalkerNest, 212, 100);
        pvar_write_u32(ctx.table, kTalkerNest, 224, kTalkerRow);
        counter(kTalkerRow);
        moby(kTalkerRow).spawn_id = 7;
    }
};

std::vector<EventLogEntry> entries(const EventLog& log) { return {log.entries.begin(), log.entries.end()}; }

TEST(VazeraTalker, TheMetersShowTheCountsTheNestsKeep) {
    TalkerRig r;
    // A nest starting counts itself among the living nests; a launch
    // counts a shark.
    sand_nest_update(r.ctx, kTalkerNest);
    pvar_write_u32(r.ctx.table, kTalkerRow, 332, 4);
    vazera_talker_show_meters(r.log, r.ctx.table, kTalkerRow);
    const int32_t k332 = 7 << 16 | 332, k336 = 7 << 16 | 336;
    const uint32_t w332 = uint32_t(k332), w336 = uint32_t(k336);
    const std::vector<EventLogEntry> want = {
        {0, 5, k332, {4, 0, 0, 0, 0}},
        {1, 0, 0, {11, w332, 16, 100, 2000 | 5 << 16}},
        {2, 5, k336, {1, 0, 0, 0, 0}},
        {3, 0, 0, {11, w336, 16, 7, 2001 | 7 << 16}},
    };
    EXPECT_EQ(entries(r.log), want);
    vazera_talker_hide_meters(r.log, r.ctx.table, kTalkerRow);
    ASSERT_EQ(r.log.entries.size(), 6u);
    EXPECT_EQ(r.log.entries[4], (EventLogEntry{4, 2, 0, {11, w332, 16, 100, 2000 | 5 << 16}}));
    EXPECT_EQ(r.log.entries[5], (EventLogEntry{5, 2, 0, {11, w336, 16, 7, 2001 | 7 << 16}}));
    EXPECT_EQ(r.log.sequence, 6u);
}

TEST(VazeraTalker, TheKeyIsTheSpawnIdOrTheRowMarked) {
    struct Case {
        int16_t spawn_id;
        int32_t key;
        int32_t word_332;
    };
    const Case cases[] = {
        {0, 0, 332},
        {7, 7, 7 << 16 | 332},
        {32767, 32767, int32_t(0x7FFF014Cu)},
        // A negative spawn id: the row with bit 15, whose word is negative.
        {-1, 0x8003, int32_t(0x8003014Cu)},
    };
    for (const Case& c : cases) {
        TalkerRig r;
        r.moby(kTalkerRow).spawn_id = c.spawn_id;
        EXPECT_EQ(vazera_talker_meter_key(r.ctx.table, kTalkerRow), c.key) << c.spawn_id;
        vazera_talker_show_meters(r.log, r.ctx.table, kTalkerRow);
        EXPECT_EQ(r.log.entries[0].value, c.word_332) << c.spawn_id;
        EXPECT_EQ(r.log.entries[1].payload[1], uint32_t(c.word_332)) << c.spawn_id;
    }
}

TEST(VazeraTalker, PushElevenSplitsTheTypeAndTrimsTheLog) {
    EventLog log;
    const MeterRecord rec = event_ring_push11(log, -5, 0x1235, 42, -9, 3);
    EXPECT_EQ(rec, (MeterRecord{11, 0xFFFFFFFBu, 0x1230, 3, 42 | 5 << 16}));
    EXPECT_EQ(log.entries[0], (EventLogEntry{0, 5, -5, {0xFFFFFFF7u, 0, 0, 0, 0}}));
    EXPECT_EQ(log.entries[1], (EventLogEntry{1, 0, 0, rec}));
    // A text id beyond 16 bits keeps its low half only.
    EXPECT_EQ(event_ring_push11(log, 1, 0x10, 0x12345, 0, 0)[4], 0x2345u);
    for (int i = 2; i < 600; ++i) event_ring_push11(log, i, 16, 0, i, 0);
    EXPECT_EQ(log.entries.size(), 1024u);
    EXPECT_EQ(log.sequence, 1200u);
    EXPECT_EQ(log.entries.front().sequence, 176u);
    EXPECT_EQ(log.entries.back().sequence, 1199u);
}

TEST(VazeraTalker, AShortBlockStops) {
    TalkerRig r;
    r.moby(kTalkerRow).pvars.assign(336, 0);
    EXPECT_DEATH(vazera_talker_show_meters(r.log, r.ctx.table, kTalkerRow), "");
}

// ---- The character ------------------------------------------------------------

// The talker at row 3 on the arena floor, facing +y; its box the arena's
// cuboid 0 round (140, 140, 8), its meeting point cuboid 5 round (100, 130,
// 8) whose first row points along (0.6, 0.8); the rows to unlock 1 and
// 99 (no such row); a talk script of automatic entries in talk slot 0;
// the item texts with entries 30 and 67; help slot 10 on; the hero far.
constexpr int32_t kMeetingCuboid = 5, kFlatCuboid = 6;
constexpr std::array<float, 3> kTalkerAt = {130.0f, 100.0f, 8.0f};

struct TalkerUnit : test::UnitArena {
    uint64_t frame = 1;
    TalkerUnit() : UnitArena(4) {
        animated(kVazeraTalkerClass, 3, 20);
        MobyRecord& m = moby(kTalkerRow);
        m.class_id = kVazeraTalkerClass;
        m.state = 0;
        m.spawn_id = 9;
        m.respawn_group = 255;
        m.position = {f(kTalkerAt[0]), f(kTalkerAt[1]), f(kTalkerAt[2]), f(1)};
        m.rotation = {f(0), f(0), f(1.5707964f), f(0)};
        m.pvars.assign(vazera_talker_pv::kBlock, 0);
        word(vazera_talker_pv::kBox, test::kUnitCuboidA);
        word(vazera_talker_pv::kMeeting, kMeetingCuboid);
        word(vazera_talker_pv::kUnlockA, 1);
        word(vazera_talker_pv::kUnlockB, 99);
        word(vazera_talker_pv::kReachBox, -1);
        word(vazera_talker_pv::kMeterA, 3);
        word(vazera_talker_pv::kMeterB, 2);
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        formats::ShapeRecord meet = test::cuboid_at(100, 130, 8);
        test::put_shape_float(meet, 0, 0.6f);
        test::put_shape_float(meet, 4, 0.8f);
        shapes->cuboids.push_back(meet);
        shapes->cuboids.push_back(test::cuboid_at(100, 120, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        auto tables = std::make_shared<TalkTables>();
        tables->level_ranges = {0, 0, 4, 4};
        // Entry 2, where the meeting moves the script, starts a conversation too.
        tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}, InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1},
                               InteractionEntry{6, 8, 2, 0, 0, 0, 0, 1}}};
        game().level_tables = tables;
        game().interaction_slots[kTalkerRow] = 0;
        game().owned_items.assign(37, 0);
        game().item_texts.assign(74, -1);
        game().item_texts[30] = 8030;
        game().item_texts[67] = 8067;
        std::vector<uint16_t> help(300, 0);
        game().help_state.help_table = std::make_shared<const std::vector<uint16_t>>(help);
        hero_at(160, 100);
    }
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kTalkerRow, offset, uint32_t(v)); }
    int32_t i32(uint64_t offset) { return int32_t(pvar_read_u32(ctx.table, kTalkerRow, offset)); }
    void update() {
        ctx.frame = frame++;
        vazera_talker_update(ctx, kTalkerRow);
    }
    bool gone() { return moby(kTalkerRow).state >= moby_state::kDormant; }
    // The first two ticks with the hero away: state 0 to 1, then the
    // interaction block set up.
    TalkerUnit& started() {
        update();
        update();
        return *this;
    }
};

TEST(VazeraTalkerUnit, TheRegistryRowRunsTheTalker) {
    const auto routines = unit_routines();
    size_t found = 0;
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U115 788") {
            EXPECT_EQ(i, 307u);
            EXPECT_EQ(routines[i], &vazera_talker_update);
            ++found;
        }
    EXPECT_EQ(found, 1u);
}

TEST(VazeraTalkerUnit, TheRewardAlreadyHandedOutRemovesItOnItsFirstTick) {
    struct Case {
        size_t flags;
        uint8_t flag30;
        bool removed;
    };
    for (const Case& c : {Case{37, 1, true}, Case{31, 2, true}, Case{31, 0, false}, Case{30, 1, false},
                          Case{0, 0, false}}) {
        TalkerUnit t;
        t.game().owned_items.assign(c.flags, 0);
        if (c.flags > 30) t.game().owned_items[30] = c.flag30;
        t.update();
        EXPECT_EQ(t.gone(), c.removed) << c.flags;
        if (c.removed) continue;
        const MobyRecord& m = t.moby(kTalkerRow);
        EXPECT_EQ(m.state, vazera_talker_state::kIdle);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.ground_band[0].to_host(), 8.0f - 0.2f);
        EXPECT_EQ(m.ground_band[1].to_host(), 8.0f + 0.2f);
        EXPECT_EQ(m.pvars.size(), vazera_talker_pv::kBlock);
    }
}

TEST(VazeraTalkerUnit, TheBoxResendsTheMetersEveryTickAndHidesThemOnLeaving) {
    TalkerUnit t;
    t.started();
    EXPECT_TRUE(t.game().event_log.entries.empty());
    t.hero_at(140, 140);
    // Stepping in shows them, and the shown box's step sends them again.
    for (int k = 1; k <= 3; ++k) {
        t.update();
        EXPECT_EQ(t.i32(vazera_talker_pv::kBoxMode), 1);
        ASSERT_EQ(t.game().event_log.entries.size(), size_t(4 * k + 4));
        EXPECT_EQ(t.game().event_log.entries.back().payload[4], 2001u | 7u << 16);
    }
    EXPECT_EQ(t.game().event_log.entries[8].payload[0], 3u) << "the first meter's value";
    t.hero_at(150, 140);  // out of the box (half-size 2)
    t.update();
    EXPECT_EQ(t.i32(vazera_talker_pv::kBoxMode), 0);
    EXPECT_EQ(t.i32(vazera_talker_pv::kHiddenA), -1);
    EXPECT_EQ(t.i32(vazera_talker_pv::kHiddenB), -1);
    ASSERT_EQ(t.game().event_log.entries.size(), 18u);
    EXPECT_EQ(t.game().event_log.entries[16].kind, 2u);
    EXPECT_EQ(t.game().event_log.entries[17].kind, 2u);
    t.update();
    EXPECT_EQ(t.game().event_log.entries.size(), 18u) << "nothing while outside";
    // A box that does not exist, or none, never shows them.
    for (int32_t box : {-1, 40}) {
        TalkerUnit n;
        n.word(vazera_talker_pv::kBox, box);
        n.started();
        n.hero_at(140, 140);
        n.update();
        EXPECT_EQ(n.i32(vazera_talker_pv::kBoxMode), 0) << box;
        EXPECT_TRUE(n.game().event_log.entries.empty()) << box;
    }
}

TEST(VazeraTalkerUnit, EmptyMetersMeetWhenTheCountdownHasRunOut) {
    // The countdown c: 0 and 1 (or below) meet on the first tick in the
    // box; c counts down once a tick, re-sending the meters, until it is 1.
    struct Case {
        int16_t countdown;
        int meeting_tick;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{-3, 1}}) {
        TalkerUnit t;
        t.started();
        t.word(vazera_talker_pv::kMeterA, 0);
        t.word(vazera_talker_pv::kMeterB, 0);
        pvar_write_u16(t.ctx.table, kTalkerRow, vazera_talker_pv::kCountdown, uint16_t(c.countdown));
        t.hero_at(140, 140);
        int met = 0;
        for (int k = 1; k <= 8 && met == 0; ++k) {
            t.update();
            if (t.i32(vazera_talker_pv::kBoxMode) == 2) met = k;
        }
        EXPECT_EQ(met, c.meeting_tick) << c.countdown;
        // Shown on stepping in, re-sent while counting down, hidden at the meeting.
        EXPECT_EQ(t.game().event_log.entries.size(), size_t(4 * met + 2)) << c.countdown;
    }
    // One meter left, either of them: no meeting, however long he stays.
    for (const std::array<int32_t, 2>& left : {std::array<int32_t, 2>{0, 2}, std::array<int32_t, 2>{3, 0}}) {
        TalkerUnit one;
        one.started();
        one.word(vazera_talker_pv::kMeterA, left[0]);
        one.word(vazera_talker_pv::kMeterB, left[1]);
        one.hero_at(140, 140);
        for (int k = 0; k < 5; ++k) one.update();
        EXPECT_EQ(one.i32(vazera_talker_pv::kBoxMode), 1) << left[0] << " " << left[1];
        EXPECT_EQ(one.game().event_log.entries.size(), 24u) << "shown, then re-sent each tick";
    }
    TalkerUnit t;
    t.started();
    t.word(vazera_talker_pv::kMeterA, 0);
    t.word(vazera_talker_pv::kMeterB, 0);
    t.moby(1).scene_state = 0;
    t.hero_at(140, 140);
    t.update();
    const MobyRecord& m = t.moby(kTalkerRow);
    const float a = host::atan2_f32(0.8f, 0.6f);
    EXPECT_EQ(m.position.x.to_host(), 100.0f);
    EXPECT_EQ(m.position.y.to_host(), 130.0f);
    EXPECT_EQ(m.position.z.to_host(), 8.0f);
    EXPECT_EQ(m.rotation.z.to_host(), a);
    ASSERT_TRUE(t.game().hero_snapshot_cache);
    const HeroSnapshot& s = t.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.pose_position[0].to_host(), 100.0f + 1.5f * host::cos_f32(a));
    EXPECT_EQ(s.pose_position[1].to_host(), 130.0f + 1.5f * host::sin_f32(a));
    EXPECT_EQ(s.pose_position[2].to_host(), 8.0f);
    EXPECT_EQ(s.pose_heading[0].to_host(), a + 3.1415927f - 2.0f * 3.1415927f);
    EXPECT_EQ(t.moby(1).scene_state, 1) << "the first moby unlocked";
    EXPECT_EQ(m.pvars[8], 1);
    EXPECT_EQ(pvar_read_u16(t.ctx.table, kTalkerRow, 54), 2);
    EXPECT_EQ(t.i32(vazera_talker_pv::kHiddenA), -1);
    ASSERT_FALSE(t.game().flow_requests.empty());
    EXPECT_EQ(t.game().flow_requests.back().kind, 3u);
    EXPECT_EQ(t.game().flow_requests.back().value, 16);
    // For good: the box no longer reacts.
    const size_t n = t.game().event_log.entries.size();
    t.hero_at(150, 140);
    t.update();
    t.hero_at(140, 140);
    t.update();
    EXPECT_EQ(t.i32(vazera_talker_pv::kBoxMode), 2);
    EXPECT_EQ(t.game().event_log.entries.size(), n);
    // A meeting point whose first row is zero: heading 0, the hero 1.5 east.
    TalkerUnit flat;
    flat.started();
    flat.word(vazera_talker_pv::kMeterA, 0);
    flat.word(vazera_talker_pv::kMeterB, 0);
    flat.word(vazera_talker_pv::kMeeting, kFlatCuboid);
    flat.hero_at(140, 140);
    flat.update();
    EXPECT_EQ(flat.moby(kTalkerRow).rotation.z.to_host(), 0.0f);
    EXPECT_EQ(flat.game().hero_snapshot_cache->second.pose_position[0].to_host(), 101.5f);
    EXPECT_EQ(flat.game().hero_snapshot_cache->second.pose_heading[0].to_host(), 3.1415927f - 2.0f * 3.1415927f);
    // A first row along -x (y zero): heading pi, the hero 1.5 west; along +y
    // (x zero): a quarter turn.
    for (const std::array<float, 2>& row : {std::array<float, 2>{-1.0f, 0.0f}, std::array<float, 2>{0.0f, 1.0f}}) {
        TalkerUnit west;
        {
            auto record = std::make_shared<SharedLevelRecord>(*west.game().shared_level_record);
            auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
            const int32_t index = int32_t(shapes->cuboids.size());
            formats::ShapeRecord meet = test::cuboid_at(100, 130, 8);
            test::put_shape_float(meet, 0, row[0]);
            test::put_shape_float(meet, 4, row[1]);
            shapes->cuboids.push_back(meet);
            record->shapes = shapes;
            west.game().shared_level_record = record;
            west.started();
            west.word(vazera_talker_pv::kMeeting, index);
        }
        west.word(vazera_talker_pv::kMeterA, 0);
        west.word(vazera_talker_pv::kMeterB, 0);
        west.hero_at(140, 140);
        west.update();
        const float a = row[0] < 0.0f ? 3.1415927f : 1.5707964f;
        EXPECT_EQ(west.moby(kTalkerRow).rotation.z.to_host(), a) << row[0];
        EXPECT_EQ(west.game().hero_snapshot_cache->second.pose_position[0].to_host(), 100.0f + 1.5f * host::cos_f32(a))
            << row[0];
    }
    // No meeting point: nobody moves, the rest happens.
    TalkerUnit none;
    none.started();
    none.word(vazera_talker_pv::kMeterA, 0);
    none.word(vazera_talker_pv::kMeterB, 0);
    none.word(vazera_talker_pv::kMeeting, 77);
    none.hero_at(140, 140);
    none.update();
    EXPECT_EQ(none.i32(vazera_talker_pv::kBoxMode), 2);
    EXPECT_EQ(none.moby(kTalkerRow).position.x.to_host(), kTalkerAt[0]);
    EXPECT_EQ(none.moby(1).scene_state, 1);
}

TEST(VazeraTalkerUnit, TheConversationOverHandsOverItemThirtyAndGoes) {
    struct Case {
        const char* what;
        uint8_t other_line;
        uint8_t group;
        size_t texts;
        uint32_t voice;  // 0: none
        bool blank = false;  // the own line's text is -1
    };
    const Case cases[] = {{"own line", 0, 255, 74, 8030},
                          {"own line whose text is -1", 0, 255, 74, 0, true},
                          {"other line", 1, 255, 74, 8067},
                          {"group", 0, 5, 74, 8030},
                          {"other line beyond the texts", 1, 255, 67, 0},
                          {"no texts", 0, 255, 0, 0}};
    for (const Case& c : cases) {
        TalkerUnit t;
        t.started();
        t.ctx.hero.item_other_line[30] = c.other_line;
        t.moby(kTalkerRow).respawn_group = c.group;
        t.game().item_texts.resize(c.texts, -1);
        if (c.blank) t.game().item_texts.at(30) = -1;
        t.moby(kTalkerRow).pvars[4] = 2;
        const uint32_t serial = t.game().timed_text.serial;
        t.update();
        EXPECT_TRUE(t.gone()) << c.what;
        GameState& g = t.game();
        EXPECT_EQ(g.owned_items[30], 1) << c.what;
        ASSERT_FALSE(g.change_log.empty()) << c.what;
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::Acquired, 1, 0, 30, 0})) << c.what;
        EXPECT_EQ(g.item_events, (std::vector<ItemEvent>{{262, 30}})) << c.what;
        EXPECT_EQ(g.help_state.reset_word, 2000) << c.what;
        EXPECT_EQ(g.help_state.pending_index, 10u) << c.what;
        EXPECT_EQ(g.restart_record.set, 1) << c.what;
        if (c.voice != 0) {
            EXPECT_EQ(g.timed_text.serial, serial + 1) << c.what;
            EXPECT_EQ(g.timed_text.text_id, c.voice) << c.what;
            EXPECT_EQ(g.timed_text.frames, 300u) << c.what;
        } else {
            EXPECT_EQ(g.timed_text.serial, serial) << c.what;
        }
        std::vector<uint32_t> kinds;
        for (const FlowRequest& r : g.flow_requests) kinds.push_back(r.kind);
        const std::vector<uint32_t> want = c.group == 255 ? std::vector<uint32_t>{5} : std::vector<uint32_t>{2, 5};
        EXPECT_EQ(kinds, want) << c.what;
        if (c.group != 255) {
            EXPECT_EQ(g.flow_requests[0].value, 5) << c.what;
        }
    }
    // Byte 4 at 1 or 3: it idles on.
    for (uint8_t b : {1, 3}) {
        TalkerUnit t;
        t.started();
        t.moby(kTalkerRow).pvars[4] = b;
        t.update();
        EXPECT_FALSE(t.gone()) << int(b);
        EXPECT_TRUE(t.game().item_events.empty());
    }
}

TEST(VazeraTalkerUnit, AConversationStartsNearByAndTheDialogsHoldKeepsItTalking) {
    TalkerUnit t;
    t.started();
    t.hero_at(kTalkerAt[0] + 3.0f, kTalkerAt[1]);  // within twice the reach of 2.5
    t.update();
    const MobyRecord& m = t.moby(kTalkerRow);
    ASSERT_EQ(m.state, vazera_talker_state::kTalking);
    EXPECT_EQ(pvar_read_word(t.ctx.table, kTalkerRow, 12).to_host(), 2.5f) << "the reach";
    const InteractionSpot& spot = t.game().interaction_spot;
    EXPECT_EQ(spot.flag, 1);
    EXPECT_EQ(spot.position[0].to_host(), kTalkerAt[0] + 2.5f * host::cos_f32(1.5707964f));
    EXPECT_EQ(spot.position[1].to_host(), kTalkerAt[1] + 2.5f * host::sin_f32(1.5707964f));
    EXPECT_EQ(spot.position[2].to_host(), kTalkerAt[2]);
    EXPECT_EQ(spot.heading.to_host(), 1.5707964f + 3.1415927f - 2.0f * 3.1415927f);
    EXPECT_EQ(t.game().interaction_active, 1u);
    EXPECT_EQ(t.game().interaction_moby, kTalkerRow);
    // Held: it stays; a pending scene holds it too.
    t.update();
    EXPECT_EQ(t.moby(kTalkerRow).state, vazera_talker_state::kTalking);
    t.game().interaction_moby = 2;
    t.game().flow_mode = 2;
    t.update();
    EXPECT_EQ(t.moby(kTalkerRow).state, vazera_talker_state::kTalking);
    t.game().flow_mode = 0;
    t.update();
    EXPECT_EQ(t.moby(kTalkerRow).state, vazera_talker_state::kIdle) << "held for another";
    // The dialog hands it back: the hold and bit 0 cleared, back to idling.
    TalkerUnit r;
    r.started();
    r.hero_at(kTalkerAt[0] + 3.0f, kTalkerAt[1]);
    r.update();
    ASSERT_EQ(r.moby(kTalkerRow).state, vazera_talker_state::kTalking);
    r.moby(kTalkerRow).flags |= 1;
    r.game().interaction_lock = 1;
    r.hero_at(160, 100);
    r.update();
    EXPECT_EQ(r.game().interaction_lock, 0);
    EXPECT_EQ(r.game().interaction_active, 0u);
    EXPECT_EQ(r.moby(kTalkerRow).flags & 1, 0);
    EXPECT_EQ(r.moby(kTalkerRow).state, vazera_talker_state::kIdle);
    // A release for another moby is not this one's.
    TalkerUnit o;
    o.started();
    o.game().interaction_lock = 1;
    o.game().interaction_active = 1;
    o.game().interaction_moby = 2;
    o.update();
    EXPECT_EQ(o.game().interaction_lock, 1);
    EXPECT_EQ(o.game().interaction_active, 1u);
}

// The dialog's hand-over moves the conversation on: the released talker
// advances its script by one entry (the entry left recorded as the last
// one, the frame stamped) before it idles again.
TEST(VazeraTalkerUnit, TheDialogsReleaseAdvancesTheConversation) {
    TalkerUnit r;
    auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
    tables->node_lists = {{InteractionEntry{5, 7, 1, 0, 0, 0, 0, 1}, InteractionEntry{6, 8, 2, 0, 0, 0, 0, 0},
                           InteractionEntry{7, 9, 2, 0, 0, 0, 0, 0}}};
    r.game().level_tables = tables;
    r.started();
    r.hero_at(kTalkerAt[0] + 3.0f, kTalkerAt[1]);
    r.update();
    ASSERT_EQ(r.moby(kTalkerRow).state, vazera_talker_state::kTalking);
    const auto i16 = [&](uint64_t offset) { return int16_t(pvar_read_u16(r.ctx.table, kTalkerRow, offset)); };
    const int16_t current = i16(54);
    ASSERT_EQ(current, 0);
    const auto block = [&] {
        const std::vector<uint8_t>& b = r.moby(kTalkerRow).pvars;
        return std::vector<uint8_t>(b.begin(), b.begin() + 64);
    };
    const std::vector<uint8_t> held = block();
    r.update();
    EXPECT_EQ(block(), held) << "while held the conversation stays where it is";
    r.game().interaction_lock = 1;
    r.hero_at(160, 100);
    const uint64_t released_at = r.frame;
    r.update();
    EXPECT_EQ(i16(54), 1) << "the next entry";
    EXPECT_EQ(i16(4), current) << "the entry left";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTalkerRow, 56), uint32_t(released_at));
    EXPECT_EQ(r.moby(kTalkerRow).state, vazera_talker_state::kIdle);
}

TEST(VazeraTalkerUnit, TheReachWidensInItsCuboidWhileTheBlockAsksForIt) {
    struct Case {
        uint8_t byte8;
        int32_t cuboid;
        float hero_x;
        float radius;
    };
    for (const Case& c : {Case{1, 1, 90, 255.0f}, Case{0, 1, 90, 2.5f}, Case{2, 1, 90, 2.5f}, Case{1, -1, 90, 2.5f},
                          Case{1, 1, 95, 2.5f}, Case{1, 40, 90, 2.5f}}) {
        TalkerUnit t;
        t.moby(kTalkerRow).pvars.assign(400, 0);
        t.moby(kTalkerRow).pvars[8] = c.byte8;
        t.word(vazera_talker_pv::kReachBox, c.cuboid);
        t.hero_at(c.hero_x, 90);
        moby_joint_on_screen(t.ctx, kTalkerRow, 0, vazera_talker_pv::kReachBox, 2.5f);
        EXPECT_EQ(pvar_read_word(t.ctx.table, kTalkerRow, 12).to_host(), c.radius) << c.cuboid << " " << c.hero_x;
    }
    // The block is not grown: a 16-byte one is enough for the radius and a
    // cuboid word at 8, a 15-byte one stops.
    TalkerUnit fits;
    fits.moby(kTalkerRow).pvars.assign(16, 0);
    fits.moby(kTalkerRow).pvars[8] = 1;
    moby_joint_on_screen(fits.ctx, kTalkerRow, 0, 8, 2.5f);
    EXPECT_EQ(fits.moby(kTalkerRow).pvars.size(), 16u);
    EXPECT_EQ(pvar_read_word(fits.ctx.table, kTalkerRow, 12).to_host(), 2.5f);
    TalkerUnit s;
    s.moby(kTalkerRow).pvars.assign(15, 0);
    EXPECT_DEATH(moby_joint_on_screen(s.ctx, kTalkerRow, 0, 8, 2.5f), "");
}

TEST(VazeraTalkerUnit, TalkingKeepsItOnTheFloor) {
    TalkerUnit t;
    t.started();
    // (The arena's floor lies at 8: a probe that ends below the world's
    // bottom meets nothing, so these keep within it.)
    struct Case {
        float z, up, down, after;
    };
    for (const Case& c : {Case{9.0f, 2.5f, 5.0f, 8.0f}, Case{7.0f, 2.5f, 5.0f, 8.0f}, Case{5.0f, 2.5f, 1.0f, 5.0f},
                          Case{14.0f, 2.5f, 5.0f, 14.0f}}) {
        t.moby(kTalkerRow).position.z = f(c.z);
        moby_settle_ground(t.ctx, kTalkerRow, c.up, c.down);
        EXPECT_EQ(t.moby(kTalkerRow).position.z.to_host(), c.after) << c.z;
    }
}

// Headless: the hero walks into the box at tick 20 and out at 60; the
// nests' counts fall to 0 by tick 100, he comes back at 120 and the meeting
// follows its countdown of 30; at 300 he walks up to it (the conversation
// starts), at 350 the dialog lets it go and he walks off; the conversation
// is over at 400.
struct TalkerRun {
    TalkerUnit t;
    TalkerRun() { pvar_write_u16(t.ctx.table, kTalkerRow, vazera_talker_pv::kCountdown, 30); }
    void tick(uint64_t k) {
        if (k == 20) t.hero_at(140, 140);
        if (k == 60) t.hero_at(150, 140);
        if (k == 80) t.word(vazera_talker_pv::kMeterA, 1);
        if (k == 100) {
            t.word(vazera_talker_pv::kMeterA, 0);
            t.word(vazera_talker_pv::kMeterB, 0);
        }
        if (k == 120) t.hero_at(140.5f, 139.0f);
        if (k == 300) t.hero_at(101.0f, 132.0f);
        if (k == 350) {
            t.game().interaction_lock = 1;
            t.hero_at(160, 100);
        }
        if (k == 400) t.moby(kTalkerRow).pvars[4] = 2;
        t.update();
    }
};

// The conversation's end makes the hero's place and yaw the restart point
// (pitch and roll 0; infinities and NaN at the float limit of their sign)
// and commits the level's removed mobys; a conversation not over does not.
TEST(VazeraTalkerUnit, TheConversationOverMakesTheHeroesPlaceTheRestartPoint) {
    const float big = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::array<float, 4> hero;  // x, y, z, yaw
        std::array<float, 4> want;
    };
    const Case cases[] = {
        {"finite", {160.5f, 99.25f, 8.75f, -2.5f}, {160.5f, 99.25f, 8.75f, -2.5f}},
        {"infinities", {inf, -inf, 3.0f, inf}, {big, -big, 3.0f, big}},
        {"NaN by sign", {nan, -nan, -inf, -nan}, {big, -big, -big, -big}},
    };
    for (const Case& c : cases) {
        TalkerUnit t;
        t.started();
        t.game().respawn_ids[41] = 1;  // a moby removed earlier, kept from now on
        t.ctx.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(1)};
        t.ctx.hero.rotation = {f(0.5f), f(0.25f), f(c.hero[3]), f(0)};
        t.moby(kTalkerRow).pvars[4] = 2;
        t.update();
        ASSERT_TRUE(t.gone()) << c.what;
        const RestartRecord& r = t.game().restart_record;
        EXPECT_EQ(r.set, 1) << c.what;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.position[i].to_host(), c.want[i]) << c.what << " " << i;
        EXPECT_EQ(r.rotation[0].to_host(), 0.0f) << c.what;
        EXPECT_EQ(r.rotation[1].to_host(), 0.0f) << c.what;
        EXPECT_EQ(r.rotation[2].to_host(), c.want[3]) << c.what;
        EXPECT_EQ(t.game().pending_respawn_ids.count(41), 1u) << c.what << ": the commit";
    }
    TalkerUnit idle;
    idle.started();
    idle.game().respawn_ids[41] = 1;
    for (int k = 0; k < 5; ++k) idle.update();
    EXPECT_EQ(idle.game().restart_record.set, 0);
    EXPECT_EQ(idle.game().pending_respawn_ids.count(41), 0u);
}

void talker_digest(Digest& d, const std::unique_ptr<TalkerRun>& r) {
    const MobyRecord& m = r->t.moby(kTalkerRow);
    d.add(m.state, m.position, m.rotation, m.pvars, m.anim.current_sequence, r->t.ctx.seed);
    const GameState& g = r->t.game();
    d.add(g, static_cast<uint64_t>(g.event_log.entries.size()), g.event_log.sequence, g.timed_text.serial,
          g.timed_text.text_id);
    if (!g.event_log.entries.empty()) d.add(g.event_log.entries.back().payload);
}

const test::GoldenDigests kTalkerGoldens[] = {
    {"VazeraTalker", 480, 0x2b007e38ee262976,
     {0x1c5c7b5e80f4734b, 0x170b8cffdfdf96a4, 0xb8c026da2eab49e7, 0xab52e0a7a834d7fd, 0x76ee50cd123eae3c,
      0xc349f893e690c02a, 0x8c872e597ef440a2, 0x2fdb43646b0af218, 0xf1028fe395b941bb}},
};

TEST(VazeraTalkerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TalkerRun>(); };
    const auto tick = [](std::unique_ptr<TalkerRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, talker_digest, 480);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, talker_digest, 480)));
    EXPECT_TRUE(test::matches_golden(kTalkerGoldens, "VazeraTalker", digests));
    EXPECT_GE(test::distinct_digests(digests), 20u);
    // The run as told: the meeting, the conversation, the reward, the end.
    TalkerRun run;
    bool met = false, talked = false;
    for (uint64_t k = 0; k < 480; ++k) {
        run.tick(k);
        met = met || run.t.i32(vazera_talker_pv::kBoxMode) == 2;
        talked = talked || run.t.moby(kTalkerRow).state == vazera_talker_state::kTalking;
        if (k == 299) {
            EXPECT_TRUE(met);
        }
    }
    EXPECT_TRUE(talked);
    EXPECT_TRUE(run.t.gone());
    EXPECT_EQ(run.t.game().item_events, (std::vector<ItemEvent>{{262, 30}}));
}

}  // namespace
}  // namespace qz::game
