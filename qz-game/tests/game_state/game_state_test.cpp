/*
 * Checks the start values of a new game state and of its help block, then the small operations on
 * such data: the event log's append, the level-byte setter with its change log, and the packing of
 * the vortex axes into bytes. The rest is about the digest. Those tests build a new state, change
 * one thing and compare digests, which shows that the changed field takes part. They depend on new
 * states giving the same digest wherever they are built, as the reference comes from a separate
 * state.
 */
#include "qz-game/src/game_state/game_state.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The expected values are written out here, so a changed default fails. Several are not zero, and
// a state that was merely zeroed would not pass.
TEST(GameStateNew, InitialValues) {
    const GameState s = game_state_new();
    // Level and timing scalars.
    EXPECT_EQ(s.current_level, 1u);
    EXPECT_EQ(s.flow_mode, 0u);
    EXPECT_EQ(s.frame_time_factor, f(1.0f));
    EXPECT_EQ(s.load_factor, f(0.0f));
    EXPECT_EQ(s.hit_scale, f(720.0f));
    EXPECT_EQ(s.hud_projection_factor, f(0.63f));
    EXPECT_EQ(s.unit_range_value, f(745472.0f));
    EXPECT_EQ(s.fade_level, f(0.0f));
    EXPECT_EQ(s.option_bytes, (std::array<uint8_t, 12>{}));
    // Logs, queues and rings start empty; the damage ring holds 64 empty records.
    EXPECT_TRUE(s.change_log.empty());
    // The size is asserted first because the loop below would also pass on an empty ring.
    ASSERT_EQ(s.damage_table.records.size(), 64u);
    for (const DamageRecord& r : s.damage_table.records) EXPECT_EQ(r, DamageRecord{});
    EXPECT_EQ(s.damage_table.head, 0);
    EXPECT_TRUE(s.event_log.entries.empty());
    EXPECT_EQ(s.event_log.sequence, 0u);
    EXPECT_TRUE(s.deferred.calls.empty() && s.deferred.second.empty() && s.deferred.third.empty());
    EXPECT_EQ(s.deferred.last_word, 2u);
    EXPECT_FALSE(s.hero_snapshot_cache.has_value());
    EXPECT_FALSE(s.pending_scene.has_value());
    // Progress mirrors wait for the engine's copies.
    EXPECT_TRUE(s.story_flags.empty() && s.planet_flags.empty() && s.gold_bolt_flags.empty());
    // Shared members exist and are empty.
    ASSERT_TRUE(s.spatial_grid);
    EXPECT_EQ(s.spatial_grid->cells.size(), 4096u);
    ASSERT_TRUE(s.shared_level_record && s.debris_table && s.level_tables && s.text_table);
    // The water state's sea and liquid slots: 27 zero slots.
    ASSERT_EQ(s.water_state.sea_slots.size(), 27u);
    for (const SeaSlot& e : s.water_state.sea_slots) EXPECT_EQ(e, SeaSlot{});
    // Level-specific blocks with their listed values.
    for (const SweepRecord& r : s.sweep_records) {
        EXPECT_EQ(r.marker, -1);
        EXPECT_EQ(r.colour, (std::array<uint8_t, 3>{0x20, 0x20, 0x7f}));
        EXPECT_EQ(r.flag, 1);
        EXPECT_EQ(r.area, (std::array<uint8_t, 1144>{}));
    }
    EXPECT_EQ(s.tower_record.table, (std::array<uint32_t, 4>{0, 11, 23, 34}));
    EXPECT_EQ(s.tower_record.floats,
              (std::array{f(0.1f), f(1.0f), f(0.33f), f(0.55f), f(0.22f), f(1.0f)}));
    EXPECT_EQ(s.beast_effects.crawlers.size(), 200u);
    EXPECT_EQ(s.beam_records.slots[2], BeamSlot{});
    EXPECT_EQ(s.flight_state.markers, (std::array<int32_t, 2>{-1, -1}));
    EXPECT_EQ(s.missile_views.snapshot.mode_word, 2u);
    EXPECT_EQ(s.missile_views.snapshot.range, f(9999.0f));
    EXPECT_EQ(s.missile_views.snapshot.last_word, 512);
}

// The block's words do not share one start value: some are 0, some are 1 and two are -1, so each
// is checked by itself.
TEST(GameStateNew, HelpBlock) {
    const HelpState h = help_state_new();
    EXPECT_EQ(h.kind, 0u);
    EXPECT_EQ(h.after_kind, 0u);
    EXPECT_EQ(h.before_open, (std::array<uint8_t, 2>{1, 1}));
    EXPECT_EQ(h.open, 0);
    EXPECT_TRUE(h.list_a.empty() && h.list_b.empty());
    ASSERT_TRUE(h.shared_words && h.help_table);
    EXPECT_TRUE(h.shared_words->empty() && h.help_table->empty());
    EXPECT_EQ(h.area, (std::array<uint8_t, 1768>{}));
    EXPECT_EQ(h.reset_word, -1);
    EXPECT_EQ(h.second_word, -1);
    EXPECT_EQ(h.after_second, 0u);
    EXPECT_EQ(h.word_one, 1u);
    EXPECT_EQ(h.pair, (std::array<uint32_t, 2>{0, 1}));
    EXPECT_EQ(h.entry_index, 0u);
    EXPECT_EQ(h.talk_value, 0u);
    EXPECT_EQ(h.talk_state, 0u);
}

TEST(EventLog, NumbersEntriesAndKeepsTheLast1024) {
    EventLog log;
    // The log replaces the caller's sequence, here 999, with its own running count. Of the 1030
    // entries, numbered 0 to 1029, the last 1024 stay, so 0 to 5 are dropped from the front and
    // the oldest one left is 6.
    for (uint32_t i = 0; i < 1030; ++i) event_log_append(log, {.sequence = 999, .kind = i % 4});
    ASSERT_EQ(log.entries.size(), 1024u);
    // The counter holds the next number to give, so it keeps growing after the list has stopped at
    // 1024.
    EXPECT_EQ(log.sequence, 1030u);
    EXPECT_EQ(log.entries.front().sequence, 6u);
    // Kinds run from 0 to 3 in turn, and 6 % 4 is 2, so the entry still has the kind it was
    // appended with.
    EXPECT_EQ(log.entries.front().kind, 2u);
    EXPECT_EQ(log.entries.back().sequence, 1029u);
}

TEST(LevelByte, WritesAnExistingSlotAndLogsEveryCall) {
    GameState s = game_state_new();
    // The setter writes only where a slot exists, so the list gets its 128 bytes first.
    s.level_bytes.assign(128, 0);
    set_level_byte(s, 5, 9);
    set_level_byte(s, 128, 3);  // past the list: nothing written, still logged
    EXPECT_EQ(s.level_bytes[5], 9);
    // A write past the end must not grow the list.
    EXPECT_EQ(s.level_bytes.size(), 128u);
    ASSERT_EQ(s.change_log.size(), 2u);
    // In a logged change the new value comes second and the index fourth, so 9 is the value and 5
    // the slot. The entry for index 128 has the same form: the log does not tell whether a byte
    // was written.
    EXPECT_EQ(s.change_log[0], (ProgressChange{ProgressKind::Flag, 9, 0, 5, 0}));
    EXPECT_EQ(s.change_log[1], (ProgressChange{ProgressKind::Flag, 3, 0, 128, 0}));
    EXPECT_STREQ(progress_kind_name(s.change_log[0].kind), "Flag");
    EXPECT_STREQ(progress_kind_name(ProgressKind::MetalDetectorDig), "MetalDetectorDig");
}

// The vortex axes take the orientation block's bytes 28 to 63, each float
// little-endian, row by row; nothing else of the block changes.
TEST(HeldEnemies, TheVortexAxesSitInTheOrientationsLast36Bytes) {
    HeldEnemyState held;
    // The bytes 0x80 to 0xBF are all different, so a byte written outside the 36 shows up in the
    // comparison. The slot value set below does the same for the rest of the state.
    for (size_t i = 0; i < held.orientation.size(); ++i) held.orientation[i] = static_cast<uint8_t>(0x80 + i);
    held.slots[0] = 7;
    std::array<std::array<Ps2Float, 3>, 3> axes{};
    // The four bytes of each word differ, which makes a wrong byte order visible, and the low
    // digit tells the nine floats apart.
    for (uint32_t i = 0; i < 9; ++i) axes[i / 3][i % 3] = Ps2Float::from_bits(0x11223340u + i);
    // Copied before the call, so that comparing the whole state also covers what the call must
    // leave alone.
    HeldEnemyState want = held;
    // Float i starts at byte 28 + 4 * i. Float 3, the first of the second row, starts at byte 40
    // and is stored as 43 33 22 11 in hex.
    for (size_t i = 0; i < 9; ++i)
        for (size_t k = 0; k < 4; ++k)
            want.orientation[28 + 4 * i + k] = static_cast<uint8_t>((0x11223340u + i) >> (8 * k));
    held_set_vortex_axes(held, axes);
    EXPECT_EQ(held, want);
    EXPECT_EQ(held_vortex_axes(held), axes);
}

// A moby command's text takes part in the game state's digest only when
// there is one, so that commands without a text digest as they did before
// texts existed.
TEST(GameStateDigest, AMobyCommandsText) {
    // Queues one command with fixed numbers, so that two digests can differ through the text
    // alone.
    const auto digest = [](const std::string& text) {
        GameState s = game_state_new();
        s.moby_commands = {MobyCommand{11, 2, 3, 4, 5, text}};
        return digest_of(s);
    };
    EXPECT_NE(digest("a"), digest("b"));
    EXPECT_NE(digest("a"), digest(""));
}

// The fields that take part in the digest only once they leave their start
// values: each one alone, its fellows at theirs, changes the digest.
TEST(GameStateDigest, EachLateFieldCountsOnItsOwn) {
    // Some rows add only default elements: an empty SceneCommand or 20 zero bytes still have to
    // change the digest, so the length of a list counts. The rows that set saved_private to 0 work
    // because those values do not start at 0. The parked ship's slot is changed while its present
    // field keeps its start value, so the slot must count without that field's help.
    const std::pair<const char*, std::function<void(GameState&)>> edits[] = {
        {"rate bolts", [](GameState& s) { s.rate_bolts = 1; }},
        {"rate frames", [](GameState& s) { s.rate_frames = 1; }},
        {"bolt bonus", [](GameState& s) { s.bolt_bonus = 1; }},
        {"times completed", [](GameState& s) { s.times_completed = 1; }},
        {"level bolts", [](GameState& s) { s.level_bolts[19] = 1; }},
        {"bolts picked up", [](GameState& s) { s.bolts_picked_up = 1; }},
        {"group unlisted", [](GameState& s) { s.group_unlisted = 1; }},
        {"wide reach", [](GameState& s) { s.wide_reach = 1; }},
        {"a progress event", [](GameState& s) { s.progress_events.push_back(ProgressEvent{11, 3, 4}); }},
        {"flow word", [](GameState& s) { s.flow_word = 1; }},
        {"scene queue", [](GameState& s) { s.scene_queue.push_back(SceneCommand{}); }},
        {"scene history", [](GameState& s) { s.scene_history.push_back(SceneCommand{}); }},
        {"a hit record", [](GameState& s) { s.tick_queues.hit_records.push_back(HitCountRecord{}); }},
        {"a level counter", [](GameState& s) { s.tick_queues.level_counters[0] = 1; }},
        {"checkpoint tick", [](GameState& s) { s.tick_queues.checkpoint_tick = 1; }},
        {"scene flag", [](GameState& s) { s.scene_flag = 1; }},
        {"help forced", [](GameState& s) { s.help_forced = 1; }},
        {"help forced word", [](GameState& s) { s.help_forced_word = 1; }},
        {"help blocked", [](GameState& s) { s.help_blocked = 1; }},
        {"a fire cell", [](GameState& s) { s.fire_cells.cells.push_back(FireCell{}); }},
        {"the fire cursor", [](GameState& s) { s.fire_cells.fire_cursor = 1; }},
        {"the fire scroll", [](GameState& s) { s.fire_cells.fire_scroll = 0.5f; }},
        {"the fire fade-out", [](GameState& s) { s.fire_cells.fire_fade_out = 1; }},
        {"the fire placements", [](GameState& s) { s.fire_cells.fire_placements = 1; }},
        {"a fire field", [](GameState& s) { s.fire_cells.fields.push_back(FireFieldEntry{0, 7}); }},
        {"the space scene's skip", [](GameState& s) { s.space_scene.skip = 1; }},
        {"the space scene's pose overrides", [](GameState& s) { s.space_scene.pose_overrides.resize(2); }},
        {"a ship joint pose", [](GameState& s) { s.space_scene.ship_joint_poses[3] = {}; }},
        {"the trail ring", [](GameState& s) { s.space_scene.trail_ring.count = 1; }},
        {"the trail colours", [](GameState& s) { s.space_scene.trail_colours[2] = 1; }},
        {"the cinematic seen flags", [](GameState& s) { s.cinematic_seen.assign(20, 0); }},
        {"the cinematic request", [](GameState& s) { s.cinematic_request.duration = 1; }},
        {"a ship byte", [](GameState& s) { s.ship_bytes[1] = 1; }},
        {"the dialog timer", [](GameState& s) { s.dialog.timer = 1; }},
        {"a kind request", [](GameState& s) { s.kind_requests.push_back(3); }},
        {"the parked ship", [](GameState& s) { s.ship.present = 1; }},
        {"the parked ship's slot", [](GameState& s) { s.ship.slot = 3; }},
        {"the fly-away path", [](GameState& s) { s.ship.saved_private[0] = 0; }},
        {"a fly-away camera joint", [](GameState& s) { s.ship.saved_private[2] = 0; }},
    };
    const uint64_t fresh = digest_of(game_state_new());
    for (const auto& [name, edit] : edits) {
        // A new state for each row keeps the edits from adding up. With a shared one, a field left
        // out of the digest could pass on the change made by an earlier row.
        GameState s = game_state_new();
        edit(s);
        EXPECT_NE(digest_of(s), fresh) << name;
    }
}

// Once a fire field has run, every field of every fire cell counts.
TEST(GameStateDigest, EachFireCellsFieldsCount) {
    const auto digest = [](const std::function<void(FireCell&)>& edit) {
        GameState s = game_state_new();
        s.fire_cells.cells.assign(3, FireCell{});
        // The edit goes to the last of three cells, so a digest that stopped at the first cell
        // would fail.
        edit(s.fire_cells.cells[2]);
        return digest_of(s);
    };
    // The reference has three default cells and is not a new state. Adding cells already changes
    // the digest, which would hide a field that is not counted.
    const uint64_t plain = digest([](FireCell&) {});
    const std::pair<const char*, std::function<void(FireCell&)>> edits[] = {
        {"jitter", [](FireCell& c) { c.jitter[2] = 1.0f; }},      {"weight", [](FireCell& c) { c.weight = 1.0f; }},
        {"size b", [](FireCell& c) { c.size_b = 1.0f; }},         {"scroll", [](FireCell& c) { c.scroll = 1.0f; }},
        {"intensity", [](FireCell& c) { c.intensity = 1; }},      {"fade out", [](FireCell& c) { c.fade_out = 1; }},
        {"hold", [](FireCell& c) { c.hold = 1; }},                {"flip", [](FireCell& c) { c.flip = 1; }},
        {"ember", [](FireCell& c) { c.ember = 1; }},
    };
    for (const auto& [name, edit] : edits) EXPECT_NE(digest(edit), plain) << name;
}

}  // namespace
}  // namespace qz::game
