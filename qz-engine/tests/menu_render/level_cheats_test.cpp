// The level start's move codes and cheat switches: the overlay's sequences
// become the tick's cheat entries, the saved switches its copy, and
// recognition follows the two progress flags.
#include <fstream>

#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/level_cheats.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine::gameplay {
namespace {

namespace fs = std::filesystem;

// Writes the bytes to levels/NN/overlay.bin under root, the number padded to two digits, so level
// 3 lands in levels/03. The stream is a temporary that closes at the end of its statement, so the
// file is complete before level_cheat_tables opens it.
void put_cheat_overlay(const fs::path& root, uint32_t level, const std::vector<uint8_t>& bytes) {
    const fs::path dir = root / "levels" / fmt::format("{:02}", level);
    fs::create_directories(dir);
    std::ofstream(dir / "overlay.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               std::streamsize(bytes.size()));
}

// Sequence 0 is {7, 8}, sequence 2 {11}; the rest empty.
std::vector<uint8_t> cheat_overlay_bytes() {
    // Twelve sequences of 16 bytes each, so sequence n starts at byte n * 16 and index 32 is the
    // first byte of sequence 2. The zeros after the codes end a sequence: 7, 8, 0 reads back as
    // {7, 8}, and a slot of zeros as an empty one.
    std::vector<uint8_t> sequences(16 * 12, 0);
    sequences[0] = 7;
    sequences[1] = 8;
    sequences[32] = 11;
    const std::vector<formats::testing::OverlaySectionSpec> s = {{game::kCheatSequences, sequences, 1}};
    return formats::testing::overlay_file(s);
}

TEST(LevelCheats, TheOverlaysSequencesBecomeTheTicksEntries) {
    const fs::path root = test_support::fresh_dir("level-cheats-tables");
    put_cheat_overlay(root, 3, cheat_overlay_bytes());
    std::string line;
    const game::CheatTables tables = level_cheat_tables(root, 3, line);
    // The line counts only sequences that hold codes, here 0 and 2. The other two counts are zero
    // because the overlay has no section but the sequences.
    EXPECT_EQ(line, "gameplay: cheat tables: 2 move codes, 0 entries, 0 block bytes\n");
    const game::CheatList list = cheat_list_of(tables);
    // Empty sequences keep their place in the list, so an entry's index equals its event number.
    // Dropping them would move {11} from event 2 to event 1.
    ASSERT_EQ(list->size(), 12u);
    EXPECT_EQ((*list)[0], (game::CheatEntry{{7, 8}, 0}));
    EXPECT_EQ((*list)[1], (game::CheatEntry{{}, 1}));
    EXPECT_EQ((*list)[2], (game::CheatEntry{{11}, 2}));
    EXPECT_EQ((*list)[11].event, 11u);

    // No overlay, or one without codes: empty tables and no line.
    std::string none;
    EXPECT_EQ(level_cheat_tables(root, 4, none), game::CheatTables{});
    EXPECT_TRUE(none.empty());
    // This overlay exists and has a section, but not at kCheatSequences, so it takes a different
    // path from level 4's absent file. The string is shared by both calls and must still be empty
    // after the second.
    put_cheat_overlay(root, 5, formats::testing::overlay_file(std::vector<formats::testing::OverlaySectionSpec>{
                                   {0x100000, std::vector<uint8_t>(16, 1), 1}}));
    EXPECT_TRUE(level_cheat_tables(root, 5, none).sequences.at(0).empty());
    EXPECT_TRUE(none.empty());
}

TEST(LevelCheats, RecognitionFollowsEitherProgressFlag) {
    struct Case {
        uint8_t flag_28, flag_29, enabled;
    };
    const fs::path root = test_support::fresh_dir("level-cheats-flags");
    put_cheat_overlay(root, 3, cheat_overlay_bytes());
    std::string line;
    const game::CheatTables tables = level_cheat_tables(root, 3, line);
    // The flags count as set when nonzero and are not copied or added: {0, 2} and {1, 1} both give
    // 1.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 2, 1}, Case{1, 1, 1}}) {
        StartState start;
        start.progress.flag_28 = c.flag_28;
        start.progress.flag_29 = c.flag_29;
        start.progress.record_7[4] = 1;
        // Index 11 belongs to the last of the twelve sequences, so a copy that stops short would
        // show.
        start.progress.record_7[11] = 1;
        // A new tick for each case, since a list left by an earlier round would be kept and hide
        // whether this call filled it.
        game::TickState tick;
        apply_level_cheats(tick, tables, &start);
        EXPECT_EQ(tick.options.cheats_enabled, c.enabled) << int(c.flag_28) << " " << int(c.flag_29);
        EXPECT_EQ(tick.options.cheat_progress, start.progress.record_7);
        EXPECT_EQ(tick.hero.cheat_progress, start.progress.record_7);
        EXPECT_EQ(tick.cheats->size(), 12u);
    }
    // Codes already there are kept; without a start state nothing else changes.
    game::TickState tick;
    // One entry against the tables' twelve shows which list survived, and the switch starts at 1
    // so that a reset to 0 would be seen.
    tick.cheats = std::make_shared<const std::vector<game::CheatEntry>>(std::vector<game::CheatEntry>{{{5}, 0}});
    tick.options.cheats_enabled = 1;
    apply_level_cheats(tick, tables, nullptr);
    EXPECT_EQ(tick.cheats->size(), 1u);
    EXPECT_EQ(tick.options.cheats_enabled, 1);
}

// A button code the menu recognised reaches the progress and, the tick being
// frozen, the game state's copies; a shown notice becomes the message.
TEST(MenuButtonCodeWriteBack, TheCodeReachesTheProgressAndTheGameState) {
    StartState start;
    Play play;
    play.level = 1;
    EXPECT_EQ(apply_menu_button_code({1, 4}, &start, play, 12),
              "menus: frame 12: button code 40 (category 1, argument 4), notice 1 3014 1180 0\n");
    EXPECT_EQ(start.progress.planet_flags[4], 1);
    // The progress starts fresh, so the first planet gained takes slot 0 of the order.
    EXPECT_EQ(start.progress.planet_order[0], 4);
    EXPECT_EQ(play.game.game.planet_flags.at(4), 1);
    EXPECT_EQ(play.game.game.message_id, 3014);
    EXPECT_EQ(play.game.game.message_frames, 1180u);
    // Taken after the first notice. Codes without a notice must leave it alone, and the next
    // notice raises it by one.
    const int32_t seq = play.game.game.message_seq;

    EXPECT_EQ(apply_menu_button_code({0, 5}, &start, play, 13),
              "menus: frame 13: button code 5 (category 0, argument 5), notice 0 0 0 0\n");
    EXPECT_EQ(start.progress.owned_items[5], 1);
    EXPECT_EQ(start.progress.obtained_items[5], 1);
    EXPECT_EQ(play.game.game.owned_items.at(5), 1);
    EXPECT_EQ(play.game.tick.hero.owned_items[5], 1);
    EXPECT_EQ(play.game.game.message_seq, seq) << "no notice, no message";

    // No notice may come from this code either: the final check of seq + 1 leaves room only for
    // the one at frame 15.
    apply_menu_button_code({2, 3}, &start, play, 14);
    EXPECT_EQ(play.game.game.level_bytes.at(3), 1);
    EXPECT_EQ(apply_menu_button_code({3, 2}, &start, play, 15),
              "menus: frame 15: button code 63 (category 3, argument 2), notice 1 21462 180 1\n");
    EXPECT_EQ(play.game.game.story_flags.at(2), 1);
    EXPECT_EQ(play.game.game.message_seq, seq + 1);

    // Without a start state the code is still logged, but with the reason in place of the notice
    // fields.
    EXPECT_EQ(apply_menu_button_code({0, 5}, nullptr, play, 16),
              "menus: frame 16: button code 5 (category 0, argument 5) not applied (no progress)\n");
}

}  // namespace
}  // namespace qz::engine::gameplay
