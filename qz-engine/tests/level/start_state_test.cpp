// The start state: the new-game progress with level 0 and the start level
// applied, the developer switches, the summary line and the failures that
// leave the game without a start state.
#include "qz_build_paths.hpp"
#include "qz-engine/src/level/start_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "core/src/switches.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using namespace qz::engine::test_support;
namespace field = progress_field;

// SwitchScope resets exactly these names before and after a case. A switch used by a case but
// absent here would keep its value for the cases that follow, so a new switch has to be added here
// as well.
constexpr const char* kSwitches[] = {"QZ_GIVE_HYDROPACK", "QZ_GIVE_BOLTS",   "QZ_GIVE_GOLD_BOLTS", "QZ_GIVE_GOLD_WEAPONS",
                                     "QZ_UNLOCK_PLANETS", "QZ_GAME_BEATEN", "QZ_COMPLETES",       "QZ_SKILL_POINTS",
                                     "QZ_GIVE_ITEMS",     "QZ_GIVE_ITEMS_EQUIP"};

// Sets the switches of one case for the length of a scope. A case's map is therefore the full set
// in force, whatever an earlier case or the surroundings had set.
struct SwitchScope {
    explicit SwitchScope(const std::map<std::string, std::string>& values) {
        // The reset comes before the values are applied; the other way round it would wipe the
        // case's own settings.
        for (const char* n : kSwitches) set_switch(n, std::nullopt);
        for (const auto& [n, v] : values) set_switch(n, v);
    }
    // Runs also when an ASSERT returns early from the test body, so a failed case leaves none of
    // the listed switches set.
    ~SwitchScope() {
        for (const char* n : kSwitches) set_switch(n, std::nullopt);
    }
};

// Starts from an empty tree each time, so a file removed or cut short by one case is whole again
// in the next. Calls with the same name share one path: a second call deletes the folder the first
// one returned.
fs::path folder(const std::string& name, const StartStateFiles& files = {}) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "start-state" / name;
    fs::remove_all(root);
    write_start_state_files(root, files);
    return root;
}

// Builds level 0 and level 1 from the same untouched folder and compares the two, which shows what
// the second level entry adds to the first.
TEST(StartState, NewGameWithLevelZeroAndTheStartLevelApplied) {
    const fs::path root = folder("levels");
    auto zero = try_build_start_state(root, 0);
    ASSERT_TRUE(zero.ok()) << zero.error().alternate();
    auto one = try_build_start_state(root, 1);
    ASSERT_TRUE(one.ok()) << one.error().alternate();

    const game::StartState& z = zero->state.progress;
    EXPECT_EQ(z.current_level, 0);
    EXPECT_EQ(field::direct_boot(z), 0);
    EXPECT_EQ(z.levels[0].state, 1) << "level 0 entered";
    EXPECT_EQ(z.owned_items[10], 1) << "the first weapon is given at level entry";
    EXPECT_EQ(z.entry_counter, 180);
    EXPECT_EQ(zero->state.tick_counter, 1200u) << "the play time of the template";
    // The comparison covers the whole status: with only hit_points set here, every other compared
    // field has to keep its default value.
    HeroStatus entered;
    entered.hit_points = 8;
    EXPECT_EQ(zero->status, entered) << "hit points from the maximum, the other words cleared, the float 1.0";

    const game::StartState& o = one->state.progress;
    EXPECT_EQ(o.current_level, 1);
    EXPECT_EQ(field::direct_boot(o), 1);
    EXPECT_EQ(o.levels[0].state, 2) << "level 0 left for level 1";
    EXPECT_EQ(o.levels[1].state, 1);
    EXPECT_EQ(o.planet_flags[1], 1);
    // Level 1 takes the first place of the map order. The QZ_UNLOCK_PLANETS cases below build on
    // this entry, which is why their printed order starts with 1.
    EXPECT_EQ(o.planet_order[0], 1);
    // One entry gives 180 and this start gives 360, because a start at level 1 goes through the
    // entry of level 0 first.
    EXPECT_EQ(o.entry_counter, 360) << "two level entries";
    EXPECT_EQ(o.quick_select[1], 11) << "level 1's item joins the quick-select ring";
    EXPECT_EQ(one->status, entered);
}

// Each case spoils one thing in a good folder and checks which step of the build reports it, by
// the opening words of the error chain.
TEST(StartState, FailuresLeaveNoStartState) {
    struct Case {
        const char* label;
        // May do nothing: the level 3 case fails without any change, as the folder holds no
        // overlay for that level.
        std::function<void(const fs::path&)> spoil;
        // The level to start at, not always the one that is spoiled. The level-0 overlay is
        // removed for a start at level 1, since that start needs both.
        uint32_t level;
        std::string chain_start;
    };
    // In the last two cases the cut decides the offset reported. A save file of 0x30 bytes leaves
    // only 0x10 for the template at 0x20, and an executable of 0x40 bytes ends before the u32 at
    // 0x44.
    const Case cases[] = {
        {"no boot executable", [](const fs::path& r) { fs::remove(r / "boot/SCUS_010.01"); }, 0,
         "boot ELF: reading "},
        {"no save template", [](const fs::path& r) { fs::remove(r / "global/save_game.bin"); }, 0,
         "save_game lump: reading "},
        {"no level-0 overlay", [](const fs::path& r) { fs::remove(r / "levels/00/overlay.bin"); }, 1,
         "level 00 overlay: reading "},
        {"no overlay of the start level", [](const fs::path&) {}, 3, "level 03 overlay: reading "},
        {"boot tables that do not read",
         [](const fs::path& r) {
             // The file still exists and can be read, so the failure moves on from reading the
             // overlay to reading its tables. The temporary stream closes at the end of this
             // statement, so the four bytes are on disk before the build starts.
             std::ofstream(r / "levels/01/overlay.bin", std::ios::binary | std::ios::trunc).write("LVL1", 4);
         },
         1, "level 01 boot tables: boot/SCUS_010.01 and levels/01/overlay.bin: "},
        // Damaged contents: the file, then the reader's words with the offset.
        {"a save template cut short", [](const fs::path& r) { fs::resize_file(r / "global/save_game.bin", 0x30); }, 0,
         "global/save_game.bin: read out of bounds for save template at 0x20 "},
        {"a boot executable cut short", [](const fs::path& r) { fs::resize_file(r / "boot/SCUS_010.01", 0x40); }, 0,
         "boot/SCUS_010.01: read out of bounds for u32 at 0x44 "},
    };
    for (const Case& c : cases) {
        const fs::path root = folder("fail");
        c.spoil(root);
        auto built = try_build_start_state(root, c.level);
        ASSERT_FALSE(built.ok()) << c.label;
        // A prefix test: rfind from position 0 can match only at index 0 and gives npos otherwise.
        // The rest of the chain is left open.
        EXPECT_EQ(built.error().alternate().rfind(c.chain_start, 0), 0u) << c.label << ": " << built.error().alternate();
    }
}

// Entries are split at commas and trimmed; those that are not a number in range are dropped
// without spoiling the others. Order and repeats are kept: with limit 40, "3, 0x10 ,word,45,3"
// loses "word" and 45 and gives 3, 16, 3.
TEST(StartState, ItemLists) {
    struct Case {
        const char* text;
        // Exclusive: with limit 20, 19 is kept and 20 dropped.
        uint64_t limit;
        // Whether a 0x prefix is accepted. Without it "0x3" is dropped, not read as 0 or 3. With
        // it the x must be lower case, so "0XA" is dropped, while a plus sign may follow the
        // prefix: "0x+a" is 10.
        bool hex;
        std::vector<uint32_t> kept;
    };
    const Case cases[] = {
        {"3, 0x10 ,word,45,3", 40, true, {3, 16, 3}},
        {"0x1F,0x+a,0XA, +7,", 40, true, {31, 10, 7}},
        {"0xa,0xf,0xA,0xF,0x9,0x0,0xg", 40, true, {10, 15, 10, 15, 9, 0}},  // the ends of each digit range
        {"0x3,4", 20, false, {4}},
        {"19,20,", 20, false, {19}},
        {"", 37, true, {}},
        {"-1, 1 2, 36", 37, true, {36}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_item_list(c.text, c.limit, c.hex), c.kept) << c.text;
}

// Applies each set of switches to a copy of one start state, then checks the exact text returned
// and, where given, the changed state.
TEST(StartState, DeveloperSwitches) {
    const fs::path root = folder("switches");
    auto built = try_build_start_state(root, 1);
    ASSERT_TRUE(built.ok()) << built.error().alternate();
    // The checks capture base and b by reference, so both are declared before the cases and stay
    // unchanged while they run.
    const StartProgress base = *built;
    const game::StartState& b = base.state.progress;

    struct Case {
        std::map<std::string, std::string> env;
        // The complete expected text. An empty string means that the value was refused without a
        // message.
        std::string lines;
        // May be null. With empty lines the loop then compares the whole progress with the base;
        // with a message, only the text is checked.
        std::function<void(const StartProgress&)> check;
    };
    const std::vector<Case> cases = {
        {{{"QZ_GIVE_HYDROPACK", " 1 "}}, "game state: QZ_GIVE_HYDROPACK=1: Doviv-Oviv owned\n",
         [](const StartProgress& s) { EXPECT_EQ(field::hydropack_owned(s.state.progress), 1); }},
        {{{"QZ_GIVE_HYDROPACK", "yes"}}, "", nullptr},
        {{{"QZ_GIVE_BOLTS", "-5"}, {"QZ_COMPLETES", "-5"}}, "game state: QZ_GIVE_BOLTS: -5 bolts\n",
         [&](const StartProgress& s) {
             // A negative purse is accepted, but negative completions are not and add no line to
             // the text. The cases below fix the range at int32: one past either end is refused,
             // not clamped or wrapped.
             EXPECT_EQ(s.state.progress.bolts, -5);
             EXPECT_EQ(field::completions(s.state.progress), field::completions(b)) << "negative completions ignored";
         }},
        {{{"QZ_GIVE_BOLTS", "+300"}}, "game state: QZ_GIVE_BOLTS: 300 bolts\n",
         [](const StartProgress& s) { EXPECT_EQ(s.state.progress.bolts, 300) << "replaced, not added"; }},
        {{{"QZ_GIVE_BOLTS", "2147483647"}}, "game state: QZ_GIVE_BOLTS: 2147483647 bolts\n",
         [](const StartProgress& s) { EXPECT_EQ(s.state.progress.bolts, INT32_MAX) << "the top of the purse"; }},
        {{{"QZ_GIVE_BOLTS", "2147483648"}}, "", [&](const StartProgress& s) { EXPECT_EQ(s.state.progress.bolts, b.bolts); }},
        {{{"QZ_GIVE_BOLTS", "-2147483649"}}, "", [&](const StartProgress& s) { EXPECT_EQ(s.state.progress.bolts, b.bolts); }},
        {{{"QZ_GIVE_GOLD_BOLTS", "6"}}, "game state: QZ_GIVE_GOLD_BOLTS: 6 gold bolts\n",
         [](const StartProgress& s) {
             // Gold bolts fill the levels in order, four to a level: 6 gives level 0 all four,
             // level 1 its first two and level 2 none.
             EXPECT_EQ(s.state.progress.levels[0].gold_bolts, (std::array<uint8_t, 4>{1, 1, 1, 1}));
             EXPECT_EQ(s.state.progress.levels[1].gold_bolts, (std::array<uint8_t, 4>{1, 1, 0, 0}));
             EXPECT_EQ(s.state.progress.levels[2].gold_bolts, (std::array<uint8_t, 4>{}));
         }},
        {{{"QZ_GIVE_GOLD_BOLTS", "1000"}}, "game state: QZ_GIVE_GOLD_BOLTS: 1000 gold bolts\n",
         [](const StartProgress& s) {
             // A count beyond the places available fills every level and stops there, though the
             // message still quotes the 1000 asked for.
             for (const auto& level : s.state.progress.levels)
                 EXPECT_EQ(level.gold_bolts, (std::array<uint8_t, 4>{1, 1, 1, 1}));
         }},
        {{{"QZ_GIVE_GOLD_BOLTS", "0"}}, "game state: QZ_GIVE_GOLD_BOLTS: 0 gold bolts\n", nullptr},
        {{{"QZ_GIVE_GOLD_WEAPONS", "3, 0x10 ,word,45,3"}}, "game state: QZ_GIVE_GOLD_WEAPONS: gold items [3, 16, 3]\n",
         [](const StartProgress& s) {
             // The whole array is compared, so the dropped entries must leave no flag behind, and
             // the repeated 3 sets its flag just once.
             std::array<uint8_t, 40> gold{};
             gold[3] = gold[16] = 1;
             EXPECT_EQ(s.state.progress.gold_weapon_flags, gold);
         }},
        {{{"QZ_UNLOCK_PLANETS", "0x3"}},
         "game state: QZ_UNLOCK_PLANETS: planets [] unlocked (map order [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0, 0, 0])\n",
         [&](const StartProgress& s) { EXPECT_EQ(s.state.progress.planet_flags, b.planet_flags); }},
        {{{"QZ_UNLOCK_PLANETS", "5,3,5,20"}},
         "game state: QZ_UNLOCK_PLANETS: planets [5, 3, 5] unlocked (map order [1, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
         "0, 0, 0, 0, 0, 0])\n",
         [](const StartProgress& s) {
             // From "5,3,5,20" the 20 is out of range and dropped. The second 5 stays in the
             // reported list but joins the map order once, giving 1, 5, 3.
             EXPECT_EQ(s.state.progress.planet_flags[5], 1);
             EXPECT_EQ(s.state.progress.planet_flags[3], 1);
         }},
        {{{"QZ_GAME_BEATEN", "1"}}, "game state: QZ_GAME_BEATEN=1: Goodies on the pause menu\n",
         [](const StartProgress& s) { EXPECT_EQ(field::game_beaten(s.state.progress), 1); }},
        {{{"QZ_COMPLETES", "+4"}}, "game state: QZ_COMPLETES: 4 times completed (challenge mode)\n",
         [](const StartProgress& s) { EXPECT_EQ(field::completions(s.state.progress), 4); }},
        {{{"QZ_SKILL_POINTS", " all"}}, "game state: QZ_SKILL_POINTS=all: every skill point earned\n",
         [](const StartProgress& s) {
             // The value is trimmed but its case matters: " all" works, while "All" in the next
             // case changes nothing.
             for (uint8_t f : s.state.progress.story_flags) EXPECT_EQ(f, 1);
         }},
        {{{"QZ_SKILL_POINTS", "All"}}, "", nullptr},
        {{{"QZ_GIVE_ITEMS", "37, 40"}}, "", [&](const StartProgress& s) { EXPECT_EQ(s.status, base.status); }},
        {{{"QZ_GIVE_ITEMS", "2,3"}, {"QZ_GIVE_ITEMS_EQUIP", "0"}},
         "game state: QZ_GIVE_ITEMS: items [2, 3] owned (None): saved back None / feet None / head None, hand request "
         "None\n",
         [&](const StartProgress& s) {
             EXPECT_EQ(s.state.progress.owned_items[2], 1);
             EXPECT_EQ(s.state.progress.owned_items[3], 1);
             // With equipping switched off the items are owned all the same, but the back slot
             // keeps what the base had.
             EXPECT_EQ(field::back_slot(s.state.progress), field::back_slot(b));
         }},
        {{{"QZ_GIVE_ITEMS", "13, 2, 28, 6, 4, 30, 24, 8, 11"}},
         "game state: QZ_GIVE_ITEMS: items [13, 2, 28, 6, 4, 30, 24, 8, 11] owned (LastPerSlot): saved back Some(4) / "
         "feet Some(28) / head Some(6), hand request Some(11)\n",
         [&](const StartProgress& s) {
             const game::StartState& p = s.state.progress;
             EXPECT_EQ(field::back_slot(p), 4) << "item 30 is never equipped";
             EXPECT_EQ(field::feet_slot(p), 28);
             EXPECT_EQ(field::head_slot(p), 6);
             EXPECT_EQ(s.status.hand_item, 11) << "the last hand item that is neither 8 nor 24";
             EXPECT_EQ(s.status.flag, 1) << "item 24 listed";
             EXPECT_EQ(p.ammo[13], 20) << "raised to the definition's count";
             EXPECT_EQ(p.ammo[11], 40);
             const std::array<int32_t, 8>& quick = field::quick_select(p);
             EXPECT_EQ(std::count(quick.begin(), quick.end(), 13), 1);
             EXPECT_EQ(std::count(quick.begin(), quick.end(), 11), 1) << "no item twice";
         }},
    };
    for (const Case& c : cases) {
        // Must stand before the call below, which acts on the switches; it ends with the iteration
        // and resets them for the next case.
        SwitchScope scope(c.env);
        // A fresh copy for each case, so gifts do not add up from one to the next.
        StartProgress start = base;
        // Names only the first switch in the map's sorted order, so the case with bolts and
        // completions is labelled QZ_COMPLETES=-5. The map must not be empty.
        const std::string label = c.env.begin()->first + "=" + c.env.begin()->second;
        EXPECT_EQ(apply_developer_switches(start, root, 1), c.lines) << label;
        if (c.check) c.check(start);
        if (c.lines.empty() && !c.check) {
            EXPECT_EQ(start.state.progress, b) << label << ": nothing changes";
        }
    }
}

// Null tables are allowed: ownership and the worn slots are still settled from the item numbers,
// but item 11 gets no hand slot and makes no hand request.
TEST(StartState, ItemsWithoutTablesTakeTheirSlotsByNumber) {
    game::StartState state;
    HeroStatus status;
    const std::vector<uint32_t> items = {2, 4, 29, 5, 11};
    const StartItemSlots slots = give_start_items(state, status, items, nullptr, true);
    EXPECT_EQ(slots, (StartItemSlots{std::nullopt, 29, 5, 4}));
    EXPECT_EQ(status.hand_item, 0) << "no hand request without tables";
    for (uint32_t i : items) EXPECT_EQ(state.owned_items[i], 1) << i;
}

// The gift itself lists every first gift of an ordinary item among the new
// items, the wrench (8) too; the start-up's own rule keeps 8 out only of what
// it adds after the gift, for an item owned before.
TEST(StartState, AFirstGiftIsListedEvenForTheWrench) {
    const formats::BootTables tables{};  // every item ordinary, in the hand, without ammunition
    struct Case {
        const char* name;
        // Sets the owned flags directly, without a gift, so the quick-select list is still empty
        // when the items are given.
        std::vector<uint32_t> owned_before;
        std::vector<uint32_t> items;
        // A 0 is an empty place, so the bare braces of the owned wrench expect an empty list. In
        // the last case the second 8 and 11 are already owned and add nothing.
        std::array<int32_t, 8> listed;
    };
    const Case cases[] = {
        {"a first wrench", {}, {8}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"an owned wrench", {8}, {8}, {}},
        {"an owned hand item, listed by the start-up", {11}, {11}, {11, 0, 0, 0, 0, 0, 0, 0}},
        {"each once", {}, {8, 11, 8, 11}, {8, 11, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        game::StartState state;
        for (uint32_t i : c.owned_before) state.owned_items[i] = 1;
        HeroStatus status;
        give_start_items(state, status, c.items, &tables, false);
        EXPECT_EQ(field::quick_select(state), c.listed) << c.name;
        for (uint32_t i : c.items) EXPECT_EQ(state.owned_items[i], 1) << c.name;
    }
}

TEST(StartState, SummaryLine) {
    const fs::path root = folder("summary");
    auto built = try_build_start_state(root, 1);
    ASSERT_TRUE(built.ok()) << built.error().alternate();
    // The whole line is compared, closing newline included, so a change to the wording, the order
    // of the fields or the set of options has to be made here too.
    EXPECT_EQ(start_state_summary(*built, 1),
              "game state: direct boot into level 01 (new game \u2192 Vuduza start \u2192 transition): level 1, HP 8/8, "
              "wrench held 0, equipped [10], quick select [10, 0, 0, 0, 0, 0, 0, 0], bolts 250; options Options { "
              "yaw_normal: true, pitch_normal: false, rotation_speed: 1, helpdesk_voice: false, helpdesk_text: false, "
              "subtitles: false, stereo: false, music_volume: 40, effects_volume: 60, mirror: false, mirror_anim: false "
              "}\n");
}

}  // namespace
}  // namespace qz::engine
