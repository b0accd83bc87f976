// The game logic's queues after the progress writes: hits counted, the level
// counter saved, the engine requests, the death events and the held-item
// record, as tables and over headless ticks of the gameplay plug-in.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/queue_steps.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "platform/src/time.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/tick_app.hpp"
#include "qz-engine/tests/support/tick_steps_rig.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::engine::gameplay {
namespace {

using formats::Ps2Float;
using formats::test::f;
using namespace std::chrono_literals;

// Bit 31 of a help-log word, the bit a death clears. The fixtures set it together with bit 1
// (0x80000002 in all), so a check can tell a cleared bit 31, which leaves 2, from a word that was
// wiped to 0.
constexpr uint32_t kRecorded = 0x80000000u;

// Every entry of both 148-entry help logs recorded on level 1.
void record_help_logs(game::StartState& start, game::GameState& game) {
    // The same word goes into both logs, but the game's copy also gets a first of 1. The check on
    // that log requires the 1 to survive, so clearing must rewrite the word without resetting the
    // rest of the entry.
    for (size_t i = 0; i < game::kHelpLogEntries; ++i) {
        start.records_16[i].word = std::bit_cast<int32_t>(kRecorded | 2u);
        game::set_help_log_entry(game.help_state, i, {std::bit_cast<int32_t>(kRecorded | 2u), 1, 0});
    }
}

// With want true each entry must have bit 31, with want false none may have it, so a half-cleared
// log fails both ways and the two answers are not opposites. Bit 1 must be set in either case.
bool all_recorded(const game::StartState& start, bool want) {
    for (const game::ProgressRecord& r : start.records_16)
        if (((std::bit_cast<uint32_t>(r.word) & kRecorded) != 0) != want || (r.word & 2) == 0) return false;
    return true;
}
bool all_recorded(const game::GameState& game, bool want) {
    // The entries are read back through the same accessor family that wrote them, since this log
    // lives in the help state and not in an array of records. Beyond the two bits, first must
    // still be 1.
    for (size_t i = 0; i < game::kHelpLogEntries; ++i) {
        const game::ProgressRecord r = game::help_log_entry(game.help_state, i);
        if (((std::bit_cast<uint32_t>(r.word) & kRecorded) != 0) != want || (r.word & 2) == 0 || r.first != 1)
            return false;
    }
    return true;
}

// Runs one event at a time through serve_death_events and checks each place it may write: the
// printed line, the four counters, both help logs and the mission counts. The cases differ by tag,
// by a present or absent start state, and by level and mission number.
TEST(DeathEvents, TagsCountPrintAndClearTheRecordedBits) {
    struct Case {
        const char* name;
        DeathEvent event;
        // False passes a null start state. The local one is then compared as well, and must come
        // out untouched.
        bool with_start;
        uint32_t level;
        std::string line;             // after "gameplay: tick 9: Brannik died in state 0x2a "
        std::array<int32_t, 4> counters;  // first, second, level first, level second
        int mission_counted;          // -1: none
    };
    // The events read as tag, class, mission-present flag, mission number. Missions 15 and 16 sit
    // on either side of the limit: there are 16 counts, so 15 is the last index and 16 may be
    // printed but must not be used as one. Level 20 is the first level without a record.
    const Case cases[] = {
        {"tag 2 is only counted", {2, 300, 1, 3}, true, 1, "", {1, 0, 1, 0}, -1},
        {"tag 2 without a start state is skipped", {2, 300, 1, 3}, false, 1, "", {0, 0, 0, 0}, -1},
        {"tag 0: no killer class, no mission", {0, 0, 0, 0}, true, 1, "(killer class None, mission None)",
         {0, 1, 0, 1}, -1},
        {"tag 1 with its killer and mission", {1, 300, 1, 3}, true, 1, "(killer class Some(300), mission Some(3))",
         {0, 1, 0, 1}, 3},
        {"tag 0 keeps the class out of the line", {0, 300, 1, 15}, true, 1, "(killer class None, mission Some(15))",
         {0, 1, 0, 1}, 15},
        {"mission 16 is printed but not counted", {1, 7, 1, 16}, true, 1, "(killer class Some(7), mission Some(16))",
         {0, 1, 0, 1}, -1},
        {"a mission not present is not counted", {1, 7, 0, 3}, true, 1, "(killer class Some(7), mission None)",
         {0, 1, 0, 1}, -1},
        {"without a start state the death is still printed and counted", {1, 8, 1, 2}, false, 1,
         "(killer class Some(8), mission Some(2))", {0, 0, 0, 0}, 2},
        {"a level without a record: the record's counter alone", {0, 0, 0, 0}, true, 20,
         "(killer class None, mission None)", {0, 1, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        // Fresh state and zeroed counts for each case make the expected counters absolute: a 1
        // means this event alone put it there.
        game::StartState start;
        game::GameState game = game::game_state_new();
        record_help_logs(start, game);
        std::array<uint32_t, 16> missions{};
        const DeathEvent events[] = {c.event};
        const DeathEventsDone done =
            serve_death_events(events, c.with_start ? &start : nullptr, game, missions, c.level, 9, 0x2a);
        // Tag 2 is the one value here that is no death: it raises the first counters, prints
        // nothing and leaves both help logs recorded. Tags 0 and 1 are deaths and differ only in
        // whether the line shows the killer class.
        const bool death = c.event.tag != 2;
        EXPECT_EQ(done.lines, c.line.empty() ? "" : "gameplay: tick 9: Brannik died in state 0x2a " + c.line + "\n")
            << c.name;
        // The flag follows the presence of a start state, not the tag: a merely counted event
        // changes the start state too, because its counters rise.
        EXPECT_EQ(done.start_changed, c.with_start) << c.name;
        // Level 1's record is read even in the level 20 case, where its counters must stay 0 while
        // word_1005 still becomes 1.
        const game::LevelProgress& l = start.levels[1];
        EXPECT_EQ((std::array<int32_t, 4>{start.word_1004, start.word_1005, l.words_4000[1], l.words_4000[2]}),
                  c.counters)
            << c.name;
        EXPECT_EQ(l.words_4000[0], 0) << c.name << ": the level's value is not a counter";
        // The two logs are cleared independently. A death without a start state leaves this one
        // recorded but still clears the game's log, which is why the next check depends on the tag
        // alone.
        EXPECT_TRUE(all_recorded(start, !(death && c.with_start))) << c.name;
        EXPECT_TRUE(all_recorded(game, !death)) << c.name << ": only bit 31 goes";
        std::array<uint32_t, 16> want{};
        // The whole array is compared, so a count that lands in the wrong slot fails as well as a
        // missing one. With -1 all 16 must stay 0.
        if (c.mission_counted >= 0) want[size_t(c.mission_counted)] = 1;
        EXPECT_EQ(missions, want) << c.name;
    }
}

// First checks how the two queues merge into one list and are emptied, then feeds that list to
// serve_death_events as a single tick's worth of events.
TEST(DeathEvents, TakenFromTheCheckpointRequestsThenTheHerosOwnEvents) {
    game::HeroRecord hero;
    hero.hero_events = {{2, 40, 1, 5}, {1, 300, 0, 255}};
    // A checkpoint request with checkpoint 17 and byte 4, and one without a checkpoint.
    hero.checkpoint.events = {{17 * 65536 + 1, 4 * 256 + 1}, {0, 0}};
    // A checkpoint request is unpacked from two words. 17 * 65536 + 1 has 17 in its upper half,
    // which becomes the class, and a low 1 that gives tag 1. 4 * 256 + 1 has mission 4 in its
    // second byte and a present flag of 1 in its lowest. Two zero words give a tag 0 death with
    // neither. These come before the hero's own events, although the hero's were filled in first
    // here.
    const std::vector<DeathEvent> want = {{1, 17, 1, 4}, {0, 0, 0, 0}, {2, 40, 1, 5}, {1, 300, 0, 255}};
    EXPECT_EQ(take_death_events(hero), want);
    EXPECT_TRUE(hero.hero_events.empty());
    EXPECT_TRUE(hero.checkpoint.events.empty());
    // Taking moves the events out, so a second call in the same tick cannot count a death twice.
    EXPECT_TRUE(take_death_events(hero).empty());

    // Several events of one tick are served in order, each on its own.
    game::StartState start;
    game::GameState game = game::game_state_new();
    std::array<uint32_t, 16> missions{};
    // Four events go in and three lines come out, because the tag 2 event is silent. It accounts
    // for word_1004 being 1, the three deaths for word_1005 being 3. Only the first death has a
    // mission present, so only count 4 rises.
    const DeathEventsDone done = serve_death_events(want, &start, game, missions, 0, 3, 0x76);
    EXPECT_EQ(done.lines,
              "gameplay: tick 3: Brannik died in state 0x76 (killer class Some(17), mission Some(4))\n"
              "gameplay: tick 3: Brannik died in state 0x76 (killer class None, mission None)\n"
              "gameplay: tick 3: Brannik died in state 0x76 (killer class Some(300), mission None)\n");
    EXPECT_EQ(start.word_1004, 1);
    EXPECT_EQ(start.word_1005, 3);
    EXPECT_EQ(missions[4], 1u);
}

// The key is the pair, not either half: (5, 10) and (6, 9) each share one number with (5, 9) and
// still get their own entries. The last record holds the largest 16-bit and 32-bit values, to show
// that neither is cut short or treated as a marker.
TEST(HitRecords, CountedUnderTheirClassAndValue) {
    game::GameState game = game::game_state_new();
    // The counts start with 2 for (5, 9), so the two new hits must bring it to 4. Counting adds to
    // earlier ticks and does not start over.
    HitCounts counts{{{5, 9}, 2}};
    game.tick_queues.hit_records = {{5, 9}, {5, 10}, {6, 9}, {5, 9}, {0xFFFF, 0xFFFFFFFFu}};
    count_hits(game, counts);
    EXPECT_TRUE(game.tick_queues.hit_records.empty());
    const HitCounts want{{{5, 9}, 4}, {{5, 10}, 1}, {{6, 9}, 1}, {{0xFFFF, 0xFFFFFFFFu}, 1}};
    EXPECT_EQ(counts, want);
}

TEST(LevelCounter, TheCurrentLevelsEntryGoesToItsSavedValueWhenItDiffers) {
    struct Case {
        uint32_t level;
        int32_t saved;
        bool written;
        int32_t want;
    };
    // Counters: entry i holds 100 + i.
    const Case cases[] = {{3, 0, true, 103}, {3, 103, false, 103}, {19, -1, true, 119}, {20, 7, false, 7}};
    // Level 3 with 0 saved takes 103 and reports a write; with 103 already saved it reports none.
    // Level 19 is the last with a record, and level 20 must be refused although the game may hold
    // counters for it.
    for (const Case& c : cases) {
        game::GameState game = game::game_state_new();
        for (size_t i = 0; i < game::kLevelCounters; ++i) game.tick_queues.level_counters[i] = int32_t(100 + i);
        game::StartState start;
        // Level 20 has no slot of its own to index, so slot 0 serves as a witness: it holds 7 and
        // must still hold 7 afterwards.
        const size_t slot = c.level < 20 ? c.level : 0;
        start.levels[slot].words_4000[0] = c.saved;
        EXPECT_EQ(copy_level_counter(game, c.level, start), c.written) << c.level;
        EXPECT_EQ(start.levels[slot].words_4000[0], c.level < 20 ? c.want : c.saved) << c.level;
        if (c.level >= 20) {
            game::StartState untouched;
            untouched.levels[0].words_4000[0] = c.saved;
            // Comparing the entire start state, not just slot 0, catches a write that lands
            // anywhere else in it.
            EXPECT_EQ(start, untouched) << "level 20 has no record: nothing written";
        }
    }
}

// One body at the origin, its grid still.
game::WaterBodies one_body() {
    game::WaterBodySource s;
    s.base_height = f(2.0f);
    s.block_mask = 0xFFFF;
    const game::WaterBodySource sources[] = {s};
    // Each call builds the same bodies from the same inputs, so two results compare equal until
    // one is hit. The ripple test relies on this for its starting water, its expected water and
    // its unchanged reference.
    return game::water_bodies_new(sources, formats::RippleTables{}, {f(1.0f), f(0.0f)});
}

// Builds a queue entry by kind. In these tests 0 is a ripple, whose four values matter, and 6 is a
// checkpoint mark; values left out are zero-initialised.
game::CommandRecord request(uint8_t kind, std::array<Ps2Float, 4> values = {}) {
    game::CommandRecord r;
    r.kind = kind;
    r.values = values;
    return r;
}

// Serves one request per case and checks that the queue is emptied whatever the kind, while the
// water and the checkpoint fields change only for the kind that owns them.
TEST(EngineRequests, RipplesCheckpointMarksAndTheRest) {
    // Both values have a zero exponent field and a nonzero fraction. The water must receive them
    // as zeros that keep the sign bit: 0x00000005 becomes +0 and 0x80000003 becomes 0x80000000,
    // which is -0.
    const Ps2Float denormal = Ps2Float::from_bits(0x00000005);
    const Ps2Float negative_denormal = Ps2Float::from_bits(0x80000003);
    struct Case {
        const char* name;
        game::CommandRecord request;
        bool water;
        // The ripple the water sees, as a plain call (none: the water is untouched).
        std::optional<std::array<Ps2Float, 4>> ripple;
        bool marks_checkpoint;
    };
    const Case cases[] = {
        {"a ripple", request(0, {f(-6.0f), f(-5.0f), f(1.0f), f(0.5f)}), true,
         std::array{f(-6.0f), f(-5.0f), f(1.0f), f(0.5f)}, false},
        {"zero-exponent values reach the water as zeros of their sign",
         request(0, {denormal, f(-5.0f), negative_denormal, f(0.25f)}), true,
         std::array{f(0.0f), f(-5.0f), Ps2Float::from_bits(0x80000000), f(0.25f)}, false},
        {"a ripple on a level without water", request(0, {f(-6.0f), f(-5.0f), f(1.0f), f(0.5f)}), false,
         std::nullopt, false},
        {"a checkpoint mark", request(6, {f(3.0f)}), true, std::nullopt, true},
        {"a sound command is not the engine's", request(2), true, std::nullopt, false},
        {"nor is the end mark", request(255), true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        game::HeroRecord hero;
        hero.command_records = {c.request};
        // The cursor stands past the single record. Emptying the list without setting it back to 0
        // would leave it pointing beyond the end.
        hero.command_cursor = 1;
        game::GameState game = game::game_state_new();
        if (c.water) game.water_state.water_bodies = one_body();
        // Neither 5 nor 77 is a value the mark would write, so an untouched field can be told from
        // a written one. Served at tick 40, the mark must give 39 and 0.
        game.tick_queues.checkpoint_tick = 5;
        game.tick_queues.checkpoint_value = 77;
        serve_engine_requests(hero, game, 40);
        EXPECT_TRUE(hero.command_records.empty()) << c.name;
        EXPECT_EQ(hero.command_cursor, 0u) << c.name;
        if (c.water) {
            // The expected water comes from a direct water_bodies_hit call on a fresh body, and
            // the whole state is compared. A request that is no ripple must leave it equal to an
            // unhit body.
            game::WaterBodies want = one_body();
            if (c.ripple) {
                const auto& v = *c.ripple;
                game::water_bodies_hit(want, v[0], v[1], v[2], v[3], 0, 1, true);
                // Guards the comparison below: if the hit changed nothing, serving that ignored
                // the request would pass too.
                EXPECT_NE(want, one_body()) << c.name << ": the ripple shows";
            }
            EXPECT_EQ(*game.water_state.water_bodies, want) << c.name;
        } else {
            EXPECT_FALSE(game.water_state.water_bodies.has_value()) << c.name;
        }
        EXPECT_EQ(game.tick_queues.checkpoint_tick, c.marks_checkpoint ? 39u : 5u) << c.name;
        EXPECT_EQ(game.tick_queues.checkpoint_value, c.marks_checkpoint ? 0u : 77u) << c.name;
    }
    // Before any tick ran the mark is tick 0.
    game::HeroRecord hero;
    // With the tick counter at 0 there is no earlier tick to name, and an unsigned 0 - 1 would
    // wrap round to a huge number, so the mark stays at 0.
    hero.command_records = {request(6)};
    game::GameState game = game::game_state_new();
    serve_engine_requests(hero, game, 0);
    EXPECT_EQ(game.tick_queues.checkpoint_tick, 0u);
}

// The checkpoint mark comes from the hero himself: surfacing from under water
// above the water level posts it with his fall, and the tick after it marks
// the tick it was posted in.
TEST(EngineRequests, TheHeroSurfacingMarksTheCheckpointTick) {
    game::HeroTickContext ctx;
    game::PadState pad;
    ctx.pad = &pad;
    game::test::RecordingHeroAnim anim = game::test::live_hero_anim();
    uint32_t seed = 3;
    game::HeroRecord hero;
    // The hero is still in an underwater state while his height, 20.5, is already above the water
    // level of 20. That mismatch is what makes the swim check bring him to the surface and into
    // state 6.
    hero.state = 51;
    hero.state_kind = game::hero_kind::kUnderwater;
    hero.has_o2_mask = 1;
    hero.water_level = f(20.0f);
    hero.position = {f(100.0f), f(100.0f), f(20.5f), {}};
    ASSERT_TRUE(game::hero_swim_check(hero, {&ctx, &anim, &seed, nullptr}));
    EXPECT_EQ(hero.state, 6u);
    game::GameState game = game::game_state_new();
    game.tick_queues.checkpoint_value = 77;
    // Nothing in this test queues a request by hand, so a mark can come only from what the swim
    // check posted. Served at tick 120 it names tick 119, and the 77 set above must become 0.
    serve_engine_requests(hero, game, 120);
    EXPECT_EQ(game.tick_queues.checkpoint_tick, 119u);
    EXPECT_EQ(game.tick_queues.checkpoint_value, 0u);
    EXPECT_TRUE(hero.command_records.empty());
}

// The record holds shown, ammunition, item and value. Each case gives the record before, the
// hero's item and body, and either the rewritten record or none where it must be left as it was.
TEST(HeldWeaponRefresh, RewrittenOnlyWhenWhatItShowsChanges) {
    AmmoTable table;
    table.entries.resize(5);
    // In a table entry the first number says whether the level has the item and the last is the
    // value the record copies. Entry 4 has a value but a first number of 0, so it must stay
    // hidden.
    table.entries[3] = {1, 0, 0x1234};
    table.entries[4] = {0, 0, 9};  // not on this level
    game::StartState start;
    start.ammo[3] = 25;
    // A default record is neither shown nor hidden: its shown field starts at 2, as the first row
    // of the headless test prints. That lets the first refresh write even when the item turns out
    // to be hidden.
    const HeldWeapon not_refreshed{};
    const HeldWeapon shown3{1, 25, 3, 0x1234};
    // A hidden record keeps the item number but drops the ammunition and the value to 0.
    auto hidden = [](uint16_t item) { return HeldWeapon{0, 0, item, 0}; };
    struct Case {
        const char* name;
        HeldWeapon before;
        uint32_t item;
        uint8_t body;
        bool with_table, with_start;
        std::optional<HeldWeapon> after;  // none: left alone
    };
    // While the record is hidden and stays hidden, a new item number is not written: hidden(3)
    // survives a change to item 4. While it is shown, a difference in ammunition, value or the low
    // 16 bits of the item number causes a rewrite. Item 0x10003 has low bits 3, so it matches a
    // record for item 3.
    const Case cases[] = {
        {"the first refresh shows the item", not_refreshed, 3, 0, true, true, shown3},
        {"the first refresh without an item table: not shown", not_refreshed, 3, 0, false, true, hidden(3)},
        {"then it is left alone", hidden(3), 3, 0, false, true, std::nullopt},
        {"not shown before, item changed, still not shown: left alone", hidden(3), 4, 0, true, true, std::nullopt},
        {"shown, nothing changed", shown3, 3, 0, true, true, std::nullopt},
        {"shown, its ammunition changed", {1, 24, 3, 0x1234}, 3, 0, true, true, shown3},
        {"shown, its value changed", {1, 25, 3, 1}, 3, 0, true, true, shown3},
        {"shown, another item number", {1, 25, 2, 0x1234}, 3, 0, true, true, shown3},
        {"the item number compares as 16 bits (no count past item 36)", {1, 0, 3, 0x1234}, 0x10003, 0, true, true,
         std::nullopt},
        {"item 0 is never shown", shown3, 0, 0, true, true, hidden(0)},
        {"an item past the table is not shown", shown3, 5, 0, true, true, hidden(5)},
        {"an item the level lacks is not shown", shown3, 4, 0, true, true, hidden(4)},
        {"in another body nothing is shown", shown3, 3, 2, true, true, hidden(3)},
        {"without a start state the ammunition is 0", shown3, 3, 0, true, false, HeldWeapon{1, 0, 3, 0x1234}},
    };
    for (const Case& c : cases) {
        AmmoTable wide = table;
        // Index 0x10003 needs 0x10004 entries. The added ones copy entry 3, so the item is present
        // with value 0x1234 and the stored record matches in every field. The table is a copy,
        // which keeps the other cases on the short one.
        if (c.item == 0x10003) wide.entries.resize(0x10004, table.entries[3]);
        game::HeroRecord hero;
        hero.current_item_id = c.item;
        hero.active_body = c.body;
        HeldWeapon held = c.before;
        const bool rewritten =
            refresh_held_weapon(held, c.with_table ? &wide : nullptr, c.with_start ? &start : nullptr, hero);
        // The return value and the record must agree: where no rewrite is reported, the record is
        // compared with its state before the call.
        EXPECT_EQ(rewritten, c.after.has_value()) << c.name;
        EXPECT_EQ(held, c.after.value_or(c.before)) << c.name;
    }
}

// Runs the queue steps together in the gameplay plug-in. A script fills the queues during chosen
// ticks, and each frame is boiled down to one line of text that shows what was served, saved and
// printed.
TEST(TickQueues, HeadlessTicksServeHitsDeathsRequestsAndTheHeldItem) {
    const std::filesystem::path root = std::filesystem::path(QZ_TEST_TMP) / "queue-steps" / "headless";
    auto script = [](game::Play& p) {
        const uint64_t t = p.tick.frame;
        game::HeroRecord& hero = p.tick.hero;
        game::GameState& g = p.game;
        // What the script does at t shows in the row for tick t + 1, with its queues already
        // empty: entries are served in the frame that queued them. The event and hits from t = 1
        // appear as counters 1/0 and (40, 3) x2 in the row for tick 2.
        if (t == 1) {
            hero.hero_events.push_back({2, 40, 1, 5});  // a hit: counted only
            g.tick_queues.hit_records = {{40, 3}, {40, 3}};
            hero.current_item_id = 3;
        }
        if (t == 2) {
            g.change_log.push_back({game::ProgressKind::Flag, 1, 0, 4, 0});
            // Filling all the counters means the saved value becomes 12 whichever level the rig
            // plays.
            g.tick_queues.level_counters.fill(12);
            hero.command_records.push_back(request(6));
        }
        if (t == 3) {
            hero.hero_events.push_back({1, 300, 1, 3});
            // This kind is not served by the engine requests, yet it must leave the queue all the
            // same: the row for tick 4 shows 0 requests and an unchanged checkpoint.
            hero.command_records.push_back(request(2));
        }
        if (t == 4) hero.checkpoint.events.push_back({0, 0});
        // No request is queued at this point, so the 9 must stay as the game wrote it and the
        // checkpoint tick must remain 2. Only a new mark may reset the value.
        if (t == 5) g.tick_queues.checkpoint_value = 9;
    };
    // Builds a new rig and new resources on each call, so the second run starts from the same
    // state as the first and any difference between the digests comes from the ticks themselves.
    auto run = [&] {
        StartProgress start;
        start.state.progress.ammo[3] = 30;
        test_support::TickStepsRig rig(root, start);
        rig.script = script;
        platform::World& w = rig.app.world();
        AmmoTable table;
        // Item 3 is the only entry filled in. Together with the 30 rounds in the start state it
        // gives the held record 1 30 3 77 once the script selects the item.
        table.entries.resize(37);
        table.entries[3] = {1, 0, 77};
        w.insert_resource(std::move(table));
        w.insert_resource(HeldWeapon{});
        std::vector<std::string> digest;
        // Seven frames give the rows for ticks 0 to 6. The first frame runs no game tick, which is
        // why its row still has the default held record and 0 hit points.
        for (int i = 0; i < 7; ++i) {
            const std::string printed = rig.frame();
            const Play& play = w.res<Play>();
            const StartState& s = w.res<StartState>();
            const HeroStatus& h = w.res<HeroStatus>();
            const HeldWeapon& held = w.res<HeldWeapon>();
            // The remainder keeps the index within the 20 level records for any level number.
            const game::LevelProgress& l = s.progress.levels[play.level % 20];
            const game::GameState& g = play.game.game;
            std::string hits;
            for (const auto& [key, n] : play.hit_counts) hits += fmt::format("({}, {}) x{} ", key.first, key.second, n);
            digest.push_back(fmt::format(
                "tick {} ticks {} counters {}/{} level {} {}/{} hp {} | held {} {} {} {} | hits {}| missions {} | "
                "checkpoint {} {} | requests {} events {} | {}",
                play.tick(), s.tick_counter, s.progress.word_1004, s.progress.word_1005, l.words_4000[0],
                l.words_4000[1], l.words_4000[2], h.hit_points, held.shown, held.ammo, held.item, held.value, hits,
                play.mission_deaths, g.tick_queues.checkpoint_tick, g.tick_queues.checkpoint_value,
                play.game.tick.hero.command_records.size(), play.game.tick.hero.hero_events.size(), printed));
        }
        return digest;
    };
    const std::vector<std::string> digest = run();
    // The digest is compared with a second run before it is compared with the fixed rows, so
    // output that varies between runs is reported as such.
    EXPECT_EQ(digest, run()) << "two runs give the same frames";
    const std::string none = "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]";
    const std::string third = "[0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]";
    // The checkpoint request from t = 2 is served with the counter at 3 and so marks tick 2. The
    // death from t = 3 raises the second counters to 1 and mission slot 3 to 1. The one from t = 4
    // raises the counters to 2 but has no mission, so the mission list stays the same.
    const std::vector<std::string> want = {
        "tick 0 ticks 0 counters 0/0 level 0 0/0 hp 0 | held 2 0 0 0 | hits | missions " + none +
            " | checkpoint 0 0 | requests 0 events 0 | ",
        "tick 1 ticks 1 counters 0/0 level 0 0/0 hp 4 | held 0 0 0 0 | hits | missions " + none +
            " | checkpoint 0 0 | requests 0 events 0 | ",
        "tick 2 ticks 2 counters 1/0 level 0 1/0 hp 4 | held 1 30 3 77 | hits (40, 3) x2 | missions " + none +
            " | checkpoint 0 0 | requests 0 events 0 | ",
        "tick 3 ticks 3 counters 1/0 level 12 1/0 hp 4 | held 1 30 3 77 | hits (40, 3) x2 | missions " + none +
            " | checkpoint 2 0 | requests 0 events 0 | interact: tick 3: game write Flag(4, 1)\n",
        "tick 4 ticks 4 counters 1/1 level 12 1/1 hp 4 | held 1 30 3 77 | hits (40, 3) x2 | missions " + third +
            " | checkpoint 2 0 | requests 0 events 0 | "
            "gameplay: tick 4: Brannik died in state 0x0 (killer class Some(300), mission Some(3))\n",
        "tick 5 ticks 5 counters 1/2 level 12 1/2 hp 4 | held 1 30 3 77 | hits (40, 3) x2 | missions " + third +
            " | checkpoint 2 0 | requests 0 events 0 | "
            "gameplay: tick 5: Brannik died in state 0x0 (killer class None, mission None)\n",
        "tick 6 ticks 6 counters 1/2 level 12 1/2 hp 4 | held 1 30 3 77 | hits (40, 3) x2 | missions " + third +
            " | checkpoint 2 9 | requests 0 events 0 | ",
    };
    EXPECT_EQ(digest, want);
}

}  // namespace
}  // namespace qz::engine::gameplay
