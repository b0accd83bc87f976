// The progress exchange around the tick: the item-state words and the hero
// status into the play state and back, the start state's values into the
// hero, the game state and the play state, and the hero's counters added
// back into the start state.
#include "qz_build_paths.hpp"
#include "qz-engine/src/gameplay/progress_exchange.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/gameplay/queue_steps.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-game/src/hero/items/item_table.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

// Records what the exchange asks of its neighbours; the held-wrench
// settling leaves three words behind and clears the hero's value.
class RecordingNeighbours final : public ExchangeNeighbours {
public:
    std::vector<std::string> calls;
    std::vector<uint8_t> mask{0x0f, 0xf0};
    std::vector<VendorEntry> vendor;

    std::vector<uint8_t> byte_mask_from_pairs(uint32_t first, uint32_t second) override {
        calls.push_back(fmt::format("mask {:#x} {:#x}", first, second));
        return mask;
    }
    void melee_sync_start_state(game::HeroRecord& hero, StartState& start, HeroStatus&) override {
        calls.push_back(fmt::format("melee {:#x}", hero.progress.melee_value));
        start.melee_words = {7, 8, 9};
        hero.progress.melee_value = 0;
    }
    std::vector<VendorEntry> build_vendor_list(const MenuData& image) override {
        calls.push_back(fmt::format("vendor ({} sections)", image.overlay.sections.size()));
        return vendor;
    }
};

// A world holding the start state and the hero status (each when asked),
// a play state and the exchange's steps over a recording neighbour.
struct ExchangeRig {
    platform::World world;
    Play play;
    std::shared_ptr<RecordingNeighbours> neighbours = std::make_shared<RecordingNeighbours>();
    GameplayTickSteps steps;

    explicit ExchangeRig(std::optional<StartState> start, std::optional<HeroStatus> status = HeroStatus{},
                         ItemTableSource source = {fs::path(QZ_TEST_TMP) / "progress-exchange" / "none", 1})
        : steps(std::move(source), neighbours) {
        if (start) world.insert_resource(std::move(*start));
        if (status) world.insert_resource(std::move(*status));
    }
    // The steps before the tick, `tick` for the game logic, the steps after
    // it; the world's change marks then tell what the steps after it wrote.
    void run(const std::function<void(game::Play&)>& tick = [](game::Play&) {}) {
        steps.progress_before(world, play);
        world.begin_system(world.change_tick());
        tick(play.game);
        steps.progress_after(world, play);
    }
    StartState& start() { return *world.resource_bypass_change<StartState>(); }
    HeroStatus& status() { return *world.resource_bypass_change<HeroStatus>(); }
};

StartState start_with_item_state(int32_t value, int32_t low, int32_t high) {
    StartState start;
    exchange_field::selected_item(start.progress) = value;
    exchange_field::previous_item(start.progress) = low;
    exchange_field::wrench_drawn(start.progress) = high;
    return start;
}

// The item state's fields: requested, selected, previous, wrench drawn,
// drone launch.
TEST(ItemStateOf, TakenFromTheHeroStatusAndTheStartStateWithDefaultsForEachAbsentOne) {
    const StartState start = start_with_item_state(5, 3, -2);
    HeroStatus status;
    status.hand_item = 7;
    status.flag = 1;
    struct Case {
        const char* label;
        const StartState* start;
        const HeroStatus* status;
        game::ItemSelection want;
    };
    const Case cases[] = {
        {"neither", nullptr, nullptr, {0, 0, 0, 1, 0}},
        {"hero status only", nullptr, &status, {7, 0, 0, 1, 1}},
        {"start state only", &start, nullptr, {0, 5, 3, 0xFFFFFFFE, 0}},
        {"both", &start, &status, {7, 5, 3, 0xFFFFFFFE, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(item_state_of(c.start, c.status), c.want) << c.label;

    ExchangeRig rig(std::nullopt, std::nullopt);
    rig.play.game.tick.items = {9, 9, 9, 9, 9};
    rig.run();
    EXPECT_EQ(rig.play.game.tick.items, (game::ItemSelection{0, 0, 0, 1, 0})) << "set before every tick";
}

// Each write-back happens only when the value differs, and only then is its
// resource marked changed.
TEST(ProgressExchange, AWriteBackHappensOnlyWhenTheValueDiffersAndOnlyThenMarksItsResourceChanged) {
    struct Case {
        const char* label;
        std::function<void(game::Play&)> tick;
        bool start_changed, status_changed;
        std::function<bool(const StartState&, const HeroStatus&)> holds;
    };
    const auto nothing = [](const StartState&, const HeroStatus&) { return true; };
    const Case cases[] = {
        {"nothing changed", [](game::Play&) {}, false, false, nothing},
        {"the value rewritten with itself", [](game::Play& p) { p.tick.items.selected = 5; }, false, false, nothing},
        {"selected item", [](game::Play& p) { p.tick.items.selected = 6; }, true, false,
         [](const StartState& s, const HeroStatus&) { return exchange_field::selected_item(s.progress) == 6; }},
        {"previous item", [](game::Play& p) { p.tick.items.previous = 0xFFFFFFFF; }, true, false,
         [](const StartState& s, const HeroStatus&) { return exchange_field::previous_item(s.progress) == -1; }},
        {"wrench drawn", [](game::Play& p) { p.tick.items.wrench_drawn = 2; }, true, false,
         [](const StartState& s, const HeroStatus&) { return exchange_field::wrench_drawn(s.progress) == 2; }},
        {"requested hand item", [](game::Play& p) { p.tick.items.requested = 12; }, false, true,
         [](const StartState&, const HeroStatus& h) { return h.hand_item == 12; }},
        {"drone launch flag", [](game::Play& p) { p.tick.items.drone_launch = 0; }, false, true,
         [](const StartState&, const HeroStatus& h) { return h.flag == 0; }},
        {"third further word", [](game::Play& p) { p.tick.hero.progress.status_words[2] = -4; }, false, true,
         [](const StartState&, const HeroStatus& h) { return h.words[2] == -4; }},
        {"16-bit word", [](game::Play& p) { p.tick.hero.progress.status_half = 0xFFFF; }, false, true,
         [](const StartState&, const HeroStatus& h) { return h.half == 0xFFFF; }},
        {"a kept hero value", [](game::Play& p) { p.tick.hero.progress.kept_values[3] = 40; }, true, false,
         [](const StartState& s, const HeroStatus&) { return s.progress.word_1009 == 40; }},
        {"a per-item count", [](game::Play& p) { p.tick.hero.item_counts[36] = 3; }, true, false,
         [](const StartState& s, const HeroStatus&) { return s.progress.ammo[36] == 3; }},
    };
    for (const Case& c : cases) {
        StartState start = start_with_item_state(5, 1, 1);
        start.progress.word_1009 = 30;
        HeroStatus status;
        status.hand_item = 11;
        status.flag = 1;
        status.words = {1, 2, 3};
        status.half = 4;
        ExchangeRig rig(std::move(start), status);
        rig.run(c.tick);
        EXPECT_EQ(rig.world.resource_changed<StartState>(), c.start_changed) << c.label;
        EXPECT_EQ(rig.world.resource_changed<HeroStatus>(), c.status_changed) << c.label;
        EXPECT_TRUE(c.holds(rig.start(), rig.status())) << c.label;
    }
}

TEST(ProgressExchange, TheHerosCountersAreAddedIntoTheStartStateAndZeroedWhenAnyIsNotZero) {
    StartState start;
    exchange_field::item_counters_first(start.progress)[0] = 10;
    exchange_field::item_counters_second(start.progress)[36] = -1;  // 0xFFFFFFFF as the counter reads it
    ExchangeRig rig(start);
    rig.run([](game::Play& p) {
        p.tick.hero.progress.item_counters_first[0] = 5;
        p.tick.hero.progress.item_counters_first[20] = 0x80000000u;
    });
    EXPECT_TRUE(rig.world.resource_changed<StartState>());
    EXPECT_EQ(exchange_field::item_counters_first(rig.start().progress)[0], 15);
    EXPECT_EQ(static_cast<uint32_t>(exchange_field::item_counters_first(rig.start().progress)[20]), 0x80000000u);
    EXPECT_EQ(exchange_field::item_counters_second(rig.start().progress)[36], -1) << "all zero: nothing added";
    const game::HeroProgress& hero = rig.play.game.tick.hero.progress;
    EXPECT_EQ(hero.item_counters_first, (std::array<uint32_t, 37>{})) << "zeroed in the hero";

    rig.run();
    EXPECT_FALSE(rig.world.resource_changed<StartState>()) << "nothing to add";

    auto past_the_top = [&] {
        rig.run([](game::Play& p) { p.tick.hero.progress.item_counters_second[36] = 1; });
    };
    EXPECT_DEATH(past_the_top(), "attempt to add with overflow");
}

// The combo count of a tick goes into the wrench's statistics record, entry
// 8 of the item records: the count added, the play time in units of 600
// ticks when it is later, the level's bit and the top bit; the hero's count
// is cleared and the start state marked changed. A tick without one
// changes nothing.
TEST(ProgressExchange, TheCombosOfATickGoIntoTheWrenchsStatisticsRecord) {
    StartState start;
    start.tick_counter = 6300;  // 10.5 units of 600 ticks
    start.progress.current_level = 3;
    start.progress.records_18[8] = {0x10, 2, 4};
    start.progress.records_18[9] = {0x20, 1, 1};
    ExchangeRig rig(start);
    rig.run([](game::Play& p) { p.tick.hero.wrench_swing_count = 3; });
    EXPECT_TRUE(rig.world.resource_changed<StartState>());
    const auto& records = rig.start().progress.records_18;
    EXPECT_EQ(records[8], (game::ProgressRecord{static_cast<int32_t>(0x80000018u), 5, 10}));
    EXPECT_EQ(records[7], game::ProgressRecord{});
    EXPECT_EQ(records[9], (game::ProgressRecord{0x20, 1, 1}));
    EXPECT_EQ(rig.play.game.tick.hero.wrench_swing_count, 0);

    rig.run();
    EXPECT_FALSE(rig.world.resource_changed<StartState>()) << "no combo: nothing to record";
    EXPECT_EQ(rig.start().progress.records_18[8], (game::ProgressRecord{static_cast<int32_t>(0x80000018u), 5, 10}));

    // The play time is scaled by the frame-time factor: at half the frame
    // rate (factor 2) the 6300 ticks count as 21 units of 600.
    ExchangeRig slow(start);
    slow.run([](game::Play& p) {
        p.game.frame_time_factor = formats::ps2::kOne + formats::ps2::kOne;
        p.tick.hero.wrench_swing_count = 1;
    });
    EXPECT_EQ(slow.start().progress.records_18[8], (game::ProgressRecord{static_cast<int32_t>(0x80000018u), 3, 21}));
}

TEST(ProgressExchange, TheHeldWrenchIsSettledOnlyWhileTheHerosValueIsNotZeroAndAHeroStatusExists) {
    struct Case {
        const char* label;
        uint64_t value;
        bool status;
        bool settled;
    };
    const Case cases[] = {
        {"zero", 0, true, false},
        {"low bit", 1, true, true},
        {"top of the 48 bits", uint64_t{1} << 47, true, true},
        {"above the 48 bits only", uint64_t{1} << 48, true, false},
        {"no hero status", 1, false, false},
    };
    for (const Case& c : cases) {
        ExchangeRig rig(StartState{}, c.status ? std::optional<HeroStatus>(HeroStatus{}) : std::nullopt);
        rig.run([&](game::Play& p) { p.tick.hero.progress.melee_value = c.value; });
        const std::vector<std::string> want =
            c.settled ? std::vector<std::string>{fmt::format("melee {:#x}", c.value)} : std::vector<std::string>{};
        EXPECT_EQ(rig.neighbours->calls, want) << c.label;
        const std::array<uint64_t, 3> words = c.settled ? std::array<uint64_t, 3>{7, 8, 9} : std::array<uint64_t, 3>{};
        EXPECT_EQ(rig.play.game.game.progress_mirrors.melee_words, words) << c.label;
        EXPECT_EQ(rig.world.resource_changed<StartState>(), c.settled) << c.label;
    }
}

TEST(ProgressExchange, BeforeTheTickTheStartStateReachesTheHeroTheGameStateAndThePlayState) {
    StartState start;
    game::StartState& s = start.progress;
    start.tick_counter = 4321;
    s.current_level = 3;
    s.ammo[2] = 17;
    s.owned_items[2] = 1;
    s.owned_items[28] = 1;  // the Reradazozi
    s.gold_weapon_flags[36] = 1;
    s.gold_weapon_flags[39] = 1;
    s.misc_bytes_4 = {2, 5, 9, 0, 0, 0, 0, 0};  // hydropack, direct boot, second map
    s.words_34_36 = {0, 0, -3};                 // the option slot's second value
    s.flag_28 = 1;                              // speak help texts
    s.word_19 = 12;                             // maximum hit points
    s.records_16[0] = {0x11, 2, 3};
    exchange_field::set_hero_values(s, {1, -2, 3, -4});
    HeroStatus status;
    status.words = {6, 7, 8};
    status.half = 9;
    ExchangeRig rig(start, status);
    rig.steps.progress_before(rig.world, rig.play);

    const game::HeroRecord& hero = rig.play.game.tick.hero;
    const game::GameState& g = rig.play.game.game;
    EXPECT_EQ(hero.item_counts[2], 17);
    EXPECT_EQ(hero.owned_items[2], 1);
    EXPECT_EQ(hero.has_reradazozi, 1) << "owning the Reradazozi";
    EXPECT_EQ(hero.has_hydro_pack, 1) << "owning the Doviv-Oviv";
    EXPECT_EQ(hero.equipment.grind_boots, 0) << "the grind boots not owned";
    EXPECT_EQ(rig.play.progress.gold_items[36], 1) << "the first 37 flags";
    EXPECT_EQ(g.gold_weapon_flags.at(39), 1) << "all 40 in the game state";
    EXPECT_EQ(g.progress_mirrors.hydropack_owned, 1);
    EXPECT_EQ(g.progress_mirrors.second_map, 1);
    EXPECT_EQ(g.progress_mirrors.direct_boot, 1) << "as booleans";
    EXPECT_EQ(g.progress_mirrors.max_hit_points, 12u);
    EXPECT_EQ(rig.play.progress.option_slot.values, (std::array<int32_t, 2>{0, -3}));
    EXPECT_EQ(rig.play.progress.option_slot.flag, 1) << "one value is not 0";
    EXPECT_EQ(rig.play.progress.option_slot.record, slot_record_init(game::progress_summary(s)));
    EXPECT_EQ(rig.play.progress.option_record, rig.play.progress.option_slot.record);
    EXPECT_EQ(g.progress_mirrors.option_values, rig.play.progress.option_slot.values);
    EXPECT_EQ(hero.progress.help_logs, g.help_state.area) << "the hero keeps a copy of the help logs";
    EXPECT_EQ(hero.progress.help_logs[0], 0x11);
    EXPECT_EQ(g.help_state.progress, (game::HelpProgress{3, 4321, {0, 1}, 1, 0}));
    EXPECT_EQ(hero.progress.kept_values, (std::array<int32_t, 4>{1, -2, 3, -4}));
    EXPECT_EQ(hero.progress.status_words, (std::array<int32_t, 3>{6, 7, 8}));
    EXPECT_EQ(hero.progress.status_half, 9);
}

// The writes step marks the start state changed when the level's counter
// alone moved into it, with no write of the game's queue; an equal counter
// marks nothing.
TEST(ProgressExchange, TheLevelsCounterAloneMarksTheStartStateChanged) {
    struct Case {
        const char* what;
        int32_t saved, counter;
        bool changed;
    };
    const Case cases[] = {
        {"a new count", 2, 5, true},
        {"the same count", 5, 5, false},
    };
    for (const Case& c : cases) {
        StartState start;
        progress_counter::level_value(start.progress.levels[3]) = c.saved;
        ExchangeRig rig(start);
        rig.play.level = 3;
        rig.play.game.game.tick_queues.level_counters[3] = c.counter;
        rig.world.begin_system(rig.world.change_tick());
        rig.steps.progress_writes(rig.world, rig.play);
        EXPECT_EQ(rig.world.resource_changed<StartState>(), c.changed) << c.what;
        EXPECT_EQ(progress_counter::level_value(rig.start().progress.levels[3]), c.counter) << c.what;
    }
}

// The hero owns the Reradazozi exactly while the start state's owned bytes
// say so: a purchase sets the flag before the next tick, and a start state
// that no longer holds them clears it.
TEST(ProgressExchange, OwningTheReradazoziFollowsTheOwnedItemsBeforeEveryTick) {
    struct Case {
        const char* what;
        uint8_t owned, before, want;
    };
    const Case cases[] = {
        {"owned", 1, 0, 1},
        {"not owned", 0, 1, 0},
        {"another count in the byte", 2, 0, 1},
    };
    for (const Case& c : cases) {
        StartState start;
        start.progress.owned_items[28] = c.owned;
        start.progress.owned_items[29] = 1;  // the grind boots beside them do not count
        ExchangeRig rig(start);
        rig.play.game.tick.hero.has_reradazozi = c.before;
        rig.steps.progress_before(rig.world, rig.play);
        EXPECT_EQ(rig.play.game.tick.hero.has_reradazozi, c.want) << c.what;
    }
}

// The grind boots and the Doviv-Oviv reach the hero the same way: the grind
// boots from their owned byte, the Doviv-Oviv from the start state's own
// flag. Each follows its source before every tick, set or cleared, and
// neither is taken from the other's source.
TEST(ProgressExchange, OwningTheGrindBootsAndTheDovivOvivFollowsTheStartStateBeforeEveryTick) {
    struct Case {
        const char* what;
        uint8_t boots_byte, pack_item_byte, pack_flag, before, want_boots, want_pack;
    };
    const Case cases[] = {
        {"the grind boots owned", 1, 0, 0, 0, 1, 0},
        {"another count in their byte", 3, 0, 0, 0, 1, 0},
        {"the Doviv-Oviv owned", 0, 0, 1, 0, 0, 1},
        {"a flag byte above 1", 0, 0, 7, 0, 0, 1},
        {"neither any longer", 0, 0, 0, 1, 0, 0},
        {"the pack's owned byte is not the flag", 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StartState start;
        start.progress.owned_items[game::item_id::kGrindBoots] = c.boots_byte;
        start.progress.owned_items[4] = c.pack_item_byte;
        start.progress.owned_items[game::item_id::kReradazozi] = 1;  // the other boots do not count
        progress_field::hydropack_owned(start.progress) = c.pack_flag;
        ExchangeRig rig(start);
        game::HeroRecord& hero = rig.play.game.tick.hero;
        hero.equipment.grind_boots = c.before;
        hero.has_hydro_pack = c.before;
        rig.steps.progress_before(rig.world, rig.play);
        EXPECT_EQ(hero.equipment.grind_boots, c.want_boots) << c.what;
        EXPECT_EQ(hero.has_hydro_pack, c.want_pack) << c.what;
    }
}

// A story flag raised on an earlier level (a skill point, saved in the start
// state) is in the game state's list before the next tick, so the game does
// not raise it again; the list the game grew is replaced, not merged.
TEST(ProgressExchange, TheStoryFlagsReachTheGameStateBeforeEveryTick) {
    StartState start;
    start.progress.story_flags[5] = 1;
    start.progress.story_flags[31] = 1;
    ExchangeRig rig(start);
    rig.play.game.game.story_flags = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 1};
    rig.steps.progress_before(rig.world, rig.play);
    const std::vector<uint8_t>& flags = rig.play.game.game.story_flags;
    EXPECT_EQ(flags, std::vector<uint8_t>(start.progress.story_flags.begin(), start.progress.story_flags.end()));

    // A skill point the game writes this tick is back in the list before the next one.
    game::GameState& g = rig.play.game.game;
    g.change_log = {game::ProgressChange{game::ProgressKind::SkillPoint, 0, 0, 12, 0}};
    rig.steps.progress_writes(rig.world, rig.play);
    g.story_flags.clear();
    rig.steps.progress_before(rig.world, rig.play);
    ASSERT_EQ(g.story_flags.size(), 32u);
    EXPECT_EQ(g.story_flags[12], 1);
    EXPECT_EQ(g.story_flags[5], 1);
}

TEST(ProgressExchange, HelpTextsAreKeptAwayWhileTheChallengeByteIsSetAndTheCountsLowByteIsNotZero) {
    struct Case {
        uint8_t challenge;
        int32_t count;
        uint8_t allowed;
    };
    const Case cases[] = {{0, 0, 1}, {0, 5, 1}, {1, 0, 1}, {1, 0x100, 1}, {1, 1, 0}, {255, 0x1FF, 0}};
    for (const Case& c : cases) {
        StartState start;
        exchange_field::challenge_byte(start.progress) = c.challenge;
        progress_field::completions(start.progress) = c.count;
        Play play;
        exchange_before_tick(start, play);
        EXPECT_EQ(play.game.game.help_state.progress.allowed, c.allowed) << int(c.challenge) << " " << c.count;
        EXPECT_EQ(play.game.game.help_state.progress.challenge_count, c.count);
    }
}

TEST(ProgressExchange, TheItemTableGivesThePresenceBytesAndItsRecordsOnce) {
    AmmoTable table;
    table.entries.resize(40);
    for (size_t i = 0; i < table.entries.size(); ++i) table.entries[i].present = uint8_t(i % 2);
    table.records = {{1, 2, 3, 4, 5}};
    Play play;
    play.game.tick.hero.progress.item_presence.fill(7);
    take_item_table(table, play);
    for (size_t i = 0; i < 37; ++i) EXPECT_EQ(play.game.tick.hero.progress.item_presence[i], i % 2) << i;
    EXPECT_EQ(play.item_records, table.records);

    AmmoTable short_table;
    short_table.entries.resize(2);
    short_table.entries[0].present = 1;
    short_table.records = {{9, 9, 9, 9, 9}};
    take_item_table(short_table, play);
    EXPECT_EQ(play.game.tick.hero.progress.item_presence[0], 1);
    EXPECT_EQ(play.game.tick.hero.progress.item_presence[1], 0);
    EXPECT_EQ(play.game.tick.hero.progress.item_presence[2], 0) << "past the entries: left as it was";
    EXPECT_EQ(play.item_records, table.records) << "the copy is taken only while empty";
}

TEST(ProgressExchange, TheByteMaskListIsBuiltFromTheFirstKind175EntryWhileItIsEmpty) {
    const auto entry = [](uint32_t kind, uint32_t first, uint32_t second) {
        std::array<uint8_t, 56> e{};
        for (size_t i = 0; i < 4; ++i) {
            e[i] = uint8_t(first >> (8 * i));
            e[4 + i] = uint8_t(second >> (8 * i));
            e[48 + i] = uint8_t(kind >> (8 * i));
        }
        return e;
    };
    AudioState audio;
    audio.entries = {entry(174, 1, 2), entry(175 + 0x100, 3, 4), entry(175, 0x11223344, 0x55), entry(175, 5, 6)};
    EXPECT_EQ(mask_pair_of(audio), (std::array<uint32_t, 2>{0x11223344, 0x55}));
    EXPECT_EQ(mask_pair_of(AudioState{}), std::nullopt);

    ExchangeRig rig(std::nullopt, std::nullopt);
    rig.run();
    EXPECT_TRUE(rig.neighbours->calls.empty()) << "no audio state";
    rig.world.insert_resource(audio);
    rig.neighbours->mask.clear();
    rig.run();
    rig.neighbours->mask = {0x0f};
    rig.run();
    rig.run();
    EXPECT_EQ(rig.neighbours->calls, (std::vector<std::string>{"mask 0x11223344 0x55", "mask 0x11223344 0x55"}))
        << "asked again while the list came back empty, then kept";
    EXPECT_EQ(rig.play.progress.byte_masks, (std::vector<uint8_t>{0x0f}));
}

TEST(ProgressExchange, TheVendorListIsReadOnceAndTriedAgainWhileTheStartLevelsOverlayIsMissing) {
    struct Case {
        const char* label;
        std::vector<uint32_t> overlays;
        uint32_t start_level;
        bool built;
    };
    const Case cases[] = {
        {"start level and level 1", {0, 1, 2}, 2, true},
        {"start level without level 1", {0, 2}, 2, true},
        {"no overlay of the start level", {0, 1}, 2, false},
    };
    for (const Case& c : cases) {
        const fs::path root = fs::path(QZ_TEST_TMP) / "progress-exchange" / "vendor" / std::to_string(&c - cases);
        fs::remove_all(root);
        test_support::StartStateFiles files;
        files.overlay_levels = c.overlays;
        test_support::write_start_state_files(root, files);
        ExchangeRig rig(StartState{}, HeroStatus{}, ItemTableSource{root, c.start_level});
        rig.neighbours->vendor = std::vector<VendorEntry>(9, VendorEntry{3, 1});
        rig.run();
        rig.run();
        EXPECT_EQ(rig.neighbours->calls.size(), c.built ? 1u : 0u) << c.label;
        ASSERT_EQ(rig.play.progress.vendor_list != nullptr, c.built) << c.label;
        if (c.built) {
            EXPECT_EQ(rig.play.progress.vendor_list->size(), 8u) << "at most 8 entries";
        } else {
            test_support::StartStateFiles more = files;
            more.overlay_levels = {2};
            test_support::write_start_state_files(root, more);
            rig.run();
            EXPECT_NE(rig.play.progress.vendor_list, nullptr) << "the next tick tries again";
        }
    }
}

}  // namespace
}  // namespace qz::engine::gameplay
