/*
 * Tests how the memory card is set up, run and asked to save. The setup turns switches, settings
 * and the data folder into a card state and a log line; the pump then advances such a state frame
 * by frame, and the host folder appears only during that work or through make_card_dir. Save
 * requests go through the process's shared slot instead, so that test empties it first and puts
 * its content back last. The other tests use states of their own and fresh temporary folders.
 */
#include "qz-engine/src/saves/save_glue.hpp"

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fstream>

#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::engine::saves {
namespace {

namespace mc = game::memcard;

// Deletes what an earlier run left, so checks on whether a folder exists speak for this run only.
// Each test needs its own name, or it would wipe another's files.
fs::path saves_dir(const std::string& name) {
    const fs::path p = fs::path(QZ_TEST_TMP) / "saves" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Binary mode keeps the \r\n line ends of the boot file exactly as given.
void put_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(MemcardSetup, TheFolderAndWhereItCameFrom) {
    const fs::path dir = saves_dir("setup");
    const fs::path data = dir / "data";
    // The card's folder name is built from the boot name: SCES_123.45 becomes BESCES-12345, with
    // BE in front, the underscore turned into a hyphen and the dot dropped.
    put_text(data / "boot" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SCES_123.45;1\r\nVER = 1.00\r\n");
    // Only "exe" has a memcard folder, so the setup can pick it there, while "bare" falls through
    // to the default under the app data.
    fs::create_directories(dir / "exe" / "memcard");
    fs::create_directories(dir / "bare");
    struct Case {
        std::optional<std::string> sw;
        bool deterministic;
        std::optional<std::string> setting;
        std::optional<fs::path> exe;
        std::string line;
    };
    const std::string d = dir.string();
    // The rows run in order of precedence. A switch that is set decides first, even in a
    // deterministic run, with "0" and "" both meaning no card. Unset, a deterministic run has no
    // card; otherwise the setting counts, then an existing memcard folder beside the executable,
    // then the default. An empty setting is treated as none.
    const Case cases[] = {
        {"0", false, "/s", dir / "exe", "saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)"},
        {"", false, "/s", dir / "exe", "saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)"},
        {d + "/x", true, "/s", dir / "exe",
         "saves: memory card folder " + d + "/x (QZ_SAVE_DIR; directory /BESCES-12345BRANNIK)"},
        {std::nullopt, true, "/s", dir / "exe", "saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)"},
        {std::nullopt, false, "/s", dir / "exe",
         "saves: memory card folder /s (memcard_dir in the settings file; directory /BESCES-12345BRANNIK)"},
        {std::nullopt, false, "rel", dir / "exe",
         "saves: memory card folder " + d + "/conf/rel (memcard_dir in the settings file; directory "
                                           "/BESCES-12345BRANNIK)"},
        {std::nullopt, false, "", dir / "exe",
         "saves: memory card folder " + d +
             "/exe/memcard (the memcard folder beside the executable; directory /BESCES-12345BRANNIK)"},
        {std::nullopt, false, std::nullopt, dir / "bare",
         "saves: memory card folder " + d + "/app/quelm/memcard (default; directory /BESCES-12345BRANNIK)"},
    };
    for (const Case& c : cases) {
        MemcardSetupInputs in;
        in.save_dir_switch = c.sw;
        in.deterministic = c.deterministic;
        in.memcard_dir_setting = c.setting;
        // Neither this file nor its folder is created: only the path is needed, to turn the
        // setting "rel" into conf/rel.
        in.settings_file = dir / "conf" / "settings.toml";
        in.executable_folder = c.exe;
        in.app_data = dir / "app";
        const MemcardSetup setup = memcard_setup_from(data, in);
        EXPECT_EQ(setup.line, c.line);
        // Expected in the rows without a card as well, so the folder name does not depend on where
        // the card is.
        EXPECT_EQ(setup.state.folder_name, "/BESCES-12345BRANNIK");
        EXPECT_EQ(setup.state.slot, -3);
        EXPECT_FALSE(setup.state.save_template);
    }
    // Without a settings file a relative memcard_dir is taken as it stands.
    MemcardSetupInputs bare;
    bare.memcard_dir_setting = "rel";
    bare.executable_folder = dir / "exe";
    EXPECT_EQ(memcard_setup_from(data, bare).line,
              "saves: memory card folder rel (memcard_dir in the settings file; directory /BESCES-12345BRANNIK)");
    // The save folder is not made by the setup.
    EXPECT_FALSE(fs::exists(dir / "app" / "quelm"));
}

TEST(MemcardSetup, TheTemplateAndTheDefaultName) {
    const fs::path dir = saves_dir("template");
    // Three different lengths and fill values, so parts swapped or cut at the wrong place cannot
    // compare equal.
    const std::vector<uint8_t> icon(5, 1), ico(6, 2), save(7, 3);
    const auto bytes = formats::testing::save_template_bytes(icon, ico, save);
    fs::create_directories(dir / "global");
    std::ofstream(dir / "global" / "save_game.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The byte 0xC3 inside the name makes it unusable, and the setup falls back to the default
    // folder name instead of failing.
    put_text(dir / "boot" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\SC\xc3S_123.45;1\r\n");
    MemcardSetupInputs in;
    in.save_dir_switch = (dir / "card").string();
    const MemcardSetup setup = memcard_setup_from(dir, in);
    EXPECT_EQ(setup.state.folder_name, "/BASCUS-01001BRANNIK");
    ASSERT_TRUE(setup.state.save_template);
    EXPECT_EQ(setup.state.save_template->icon_sys, icon);
    EXPECT_EQ(setup.state.save_template->static_ico, ico);
    EXPECT_EQ(setup.state.save_template->template_save, save);
    EXPECT_EQ(setup.state.card.root, dir / "card");
}

// The pump's trace: a line for every frame whose task state or card step
// changed. Without a card the machine goes 0, 3, 4 and stays in 4 (the
// card check's -10 is read at the start of the step); with one it goes on
// to 9 and waits for the player there.
TEST(CardPump, TraceLinesWhileTheStateChanges) {
    game::StartState game;
    mc::MemcardState state = mc::memcard_state_new();
    std::vector<std::string> lines;
    // Six frames yield three lines: once the machine rests in step 4, the pump returns nothing.
    for (int frame = 0; frame < 6; ++frame)
        if (auto line = card_pump(state, game)) lines.push_back(*line);
    const std::vector<std::string> want = {
        "saves: card state 0x1 sub 0x0 status 3 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x1 sub 0x0 status 4 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x2 sub 0x0 status 4 flags 0x0 error 0x0 slot -3",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(state.card_result, mc::kCardNoCard);

    // The "card" folder is deliberately not created here, so finding it at the end proves that the
    // pump made it.
    const fs::path dir = saves_dir("pump") / "card";
    mc::MemcardState card = mc::memcard_state_init(mc::memcard_card_new(dir), "/BASCUS-01001BRANNIK", std::nullopt);
    lines.clear();
    // Forty frames are enough to reach the second check, which starts 31 frames on; a shorter loop
    // would miss the last three lines.
    for (int frame = 0; frame < 40; ++frame)
        if (auto line = card_pump(card, game)) lines.push_back(*line);
    const std::vector<std::string> with_card = {
        "saves: card state 0x1 sub 0x0 status 3 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x1 sub 0x0 status 4 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x2 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x0 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",  // the next check, 31 frames on
        "saves: card state 0x1 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",
        "saves: card state 0x2 sub 0x0 status 9 flags 0x0 error 0x0 slot -3",
    };
    EXPECT_EQ(lines, with_card);
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(QueueSaveRequest, WithAndWithoutACard) {
    MemcardSlot& slot = memcard_slot();
    std::optional<mc::MemcardState> kept;
    {
        std::lock_guard lock(slot.mutex);
        kept = std::move(slot.state);
        // Moving from an optional leaves it holding a value, so without the reset the slot would
        // still look as if it had a card.
        slot.state.reset();
    }
    game::StartState game;
    mc::SaveProgress progress;
    // Distinct bytes that a new game would not hold by chance, so finding them in the game proves
    // the commit took place although the request returned 0.
    progress.save_time = {0, 1, 2, 3, 0, 4, 5, 6};
    testing::internal::CaptureStdout();
    EXPECT_EQ(queue_save_request(game, 0, -1, progress), 0);
    EXPECT_EQ(game.misc_bytes_4, progress.save_time);  // committed all the same
    {
        // The slot is changed in short locked blocks, so the mutex is free again whenever
        // queue_save_request runs.
        std::lock_guard lock(slot.mutex);
        slot.state = mc::memcard_state_new();  // slot -3: nothing saved yet
    }
    EXPECT_EQ(queue_save_request(game, 0, 7, progress), 1);
    {
        std::lock_guard lock(slot.mutex);
        slot.state->slot = 1;
        slot.state->task_state = 14;  // busy loading
    }
    EXPECT_EQ(queue_save_request(game, 0, -1, progress), 0);
    // Three requests but two lines: the one made with an empty slot prints nothing, while the
    // refused one on a busy card does.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "saves: memcard_Save(0, 7): queued\nsaves: memcard_Save(0, -1): no card / slot or busy\n");
    std::lock_guard lock(slot.mutex);
    // The test uses EXPECT throughout, so it gets here even after a failure; an ASSERT above could
    // return early and leave the test's card in the process.
    slot.state = std::move(kept);
}

// The front end's card check makes the host folder with its parents and
// nothing inside it; no folder, or a file in its place, is an unusable card.
TEST(MakeCardDir, TheHostFolderMadeOrTheCardUnusable) {
    const fs::path base = saves_dir("make_card_dir");
    put_text(base / "plain", "x");
    fs::create_directories(base / "there");
    struct Case {
        const char* name;
        std::optional<fs::path> root;
        int32_t answer;
    };
    // An answer of 0 means the folder is there, 1 that the card is unusable. The last two rows
    // rely on "plain" being a file: no folder can replace it or be made below it.
    const Case cases[] = {
        {"no host folder", std::nullopt, 1},
        {"the folder and its parents made", base / "a" / "b", 0},
        {"the folder already there", base / "there", 0},
        {"a file in the folder's place", base / "plain", 1},
        {"a file in a parent's place", base / "plain" / "card", 1},
    };
    for (const Case& c : cases) {
        mc::MemcardState s = mc::memcard_state_new();
        s.card.root = c.root;
        s.folder_name = "/BASCUS-01001BRANNIK";
        EXPECT_EQ(make_card_dir(s, s.folder_name), c.answer) << c.name;
        // Also guards the dereference, as the row without a root expects 1.
        if (c.answer == 0) {
            EXPECT_TRUE(fs::is_directory(*c.root)) << c.name;
            EXPECT_TRUE(fs::is_empty(*c.root)) << c.name << ": the save folder is the task's to make";
        }
    }
}

}  // namespace
}  // namespace qz::engine::saves
