/*
 * Drives the memory card task one call at a time and checks the state it leaves, the status codes
 * it reports and the files it writes into a save directory. The request tests put a request number
 * and argument into the MemcardState, call memcard_task until the sequence ends, then compare
 * status_code, slot, load_errors and file bytes. A request works from state set before it, so slot
 * and the prepared section bytes must be in place first, and load_errors left by one request can
 * refuse a later save. The scripted tests instead start the task in the middle of a sequence and
 * hand it one card answer.
 */
#include "qz-game/src/memcard/state_task.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "qz-game/src/memcard/requests.hpp"
#include "qz-game/src/memcard/sequences.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::game::memcard::test {
namespace {

// The section sizes come from the same game as the records, so header and contents agree.
// EXPECT_TRUE records a failure without leaving the function, so ok() is asked again before the
// result is dereferenced; on failure the caller gets an empty vector.
std::vector<uint8_t> whole_save_of(const StartState& game) {
    auto file = formats::write_save_file(save_file_from_records(save_level_records(game)), save_section_sizes(game));
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : std::vector<uint8_t>{};
}

// Without a card the task cycles: a check (two calls), the result (one),
// 30 idle calls, and the check again.
TEST(MemcardTask, WithoutACardItChecksEveryThirtyThreeCalls) {
    StartState game = card_game_state();
    MemcardState s = memcard_state_new();
    std::vector<int32_t> states;
    for (int i = 0; i < 70; ++i) {
        memcard_task(s, game);
        // The state is recorded after the call, so states[i] belongs to call i + 1: states[32] is
        // what call 33 left behind.
        states.push_back(s.task_state);
        if (i == 2) {
            EXPECT_EQ(s.slot, -3);
            EXPECT_EQ(s.card_result, kCardNoCard);
            EXPECT_EQ(s.load_errors, -1);
            EXPECT_EQ(s.card_type, 0);
        }
    }
    // After call 1 the task waits in state 1; call 3 runs it; call 33 is the
    // 30th idle call, back to state 0.
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 2);
    for (int i = 3; i < 32; ++i) EXPECT_EQ(states[i], 2) << i;
    EXPECT_EQ(states[32], 0);
    EXPECT_EQ(states[33], 1);
    // The second round lies 33 calls behind the first: states[2] and states[35] show the move to
    // idle, states[32] and states[65] the return to the check.
    EXPECT_EQ(states[35], 2);
    EXPECT_EQ(states[65], 0);
    // A request is dropped without a code while the card is bad.
    s.task_request = 7;
    // A negative argument would be refused with a code of its own, so 0 is used to make the bad
    // card the reason for the drop. Of the 70 calls above, call 69 moved the task to idle, which
    // is where it finds the request.
    s.task_request_arg = 0;
    while (s.task_request != -1) memcard_task(s, game);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_NE(s.task_state, 7);
}

// The card is first shown to be good, which leaves the -1 argument as the reason for 10010. The
// refusal takes a single call: request and argument both return to -1 and the task stays idle in
// state 2, so no sequence is started that a caller would have to wait for.
TEST(MemcardTask, ARequestWithANegativeArgumentIsRefused) {
    StartState game = card_game_state();
    MemcardState s = card_over(fresh_save_dir("negative"), game);
    run_until_idle(s, game);
    EXPECT_EQ(s.card_type, 2);
    EXPECT_EQ(s.free_units, 8000);
    EXPECT_EQ(s.formatted, 1);
    s.task_request = 7;
    s.task_request_arg = -1;
    memcard_task(s, game);
    EXPECT_EQ(s.status_code, 10010);
    EXPECT_EQ(s.task_state, 2);
    EXPECT_EQ(s.task_request, -1);
    EXPECT_EQ(s.task_request_arg, -1);
}

// The folder check of a fresh directory, then the folder made on the
// player's yes, then checked again.
TEST(MemcardTask, CreatingTheFolderInAFreshSaveDirectory) {
    const fs::path dir = fresh_save_dir("create");
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    run_until_idle(s, game);
    EXPECT_TRUE(fs::is_directory(dir));
    // The check answers through slot: -2 while the folder is missing, -1 once it can be used.
    // Because status_code is 0 in both cases here, a caller has to read slot to tell them apart.
    run_request(s, game, kRequestFolderCheck);
    EXPECT_EQ(s.slot, -2);
    EXPECT_EQ(s.status_code, 0);  // a missing folder ends without a code

    // The number of calls is part of what is tested. The terms below add up to 68, so a wait or
    // sub-step added to the creation sequence fails here even if the files come out the same.
    const int calls = run_request(s, game, kRequestCreateFolder);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(s.slot, -1);
    EXPECT_EQ(s.load_errors, 0);
    // 1 + 3 (the room check and mkdir) + 2 idle + 7 a file, for seven files
    // (the main file: 6, its close unexamined), the slot counter 5 times.
    EXPECT_EQ(calls, 1 + 1 + 2 + 1 + 2 + 7 * 2 + 7 * 5 + 5 + 6 + 1);
    const fs::path f = card_folder(dir);
    const formats::SaveTemplate t = *s.save_template;
    // The files have fixed sizes whatever the template holds: resize pads the expected bytes with
    // zeros, to 964 for icon.sys and to slot_file_size(game) for a slot file.
    std::vector<uint8_t> icon = t.icon_sys;
    icon.resize(964, 0);
    EXPECT_EQ(file_bytes(f / "icon.sys"), icon);
    EXPECT_EQ(file_bytes(f / "static.ico"), t.static_ico);
    std::vector<uint8_t> slot = t.template_save;
    slot.resize(slot_file_size(game));
    for (int n = 0; n < 5; ++n) EXPECT_EQ(file_bytes(f / ("save" + std::to_string(n) + ".bin")), slot) << n;
    EXPECT_EQ(file_bytes(f / "BASCUS-01001BRANNIK"), std::vector<uint8_t>(15364, 0));
    // icon.sys, static.ico, five slot files and the main file make 8 entries, so a temporary file
    // left in the folder would also fail this.
    EXPECT_EQ(std::distance(fs::directory_iterator(f), fs::directory_iterator()), 8);

    run_request(s, game, kRequestFolderCheck);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(s.slot, -1);
    EXPECT_EQ(s.load_errors, 0);
    // The freshly made slot files must already carry both section sizes in their header. Otherwise
    // this check would count errors and the first real save would be refused.
    EXPECT_EQ(s.header, (std::array<uint32_t, 2>{memcard_section_sizes(game)[0], memcard_section_sizes(game)[1]}));
    for (const SlotSummary& sum : s.summaries) EXPECT_EQ(sum, (SlotSummary{0, 0, 0, 0, {}, 0}));
}

// Creation must finish with code 0 even when there is no template to copy from. The fixed-size
// files then hold zeros, static.ico is empty, and the main file is 15360 bytes long, where the run
// with a template above expects 15364.
TEST(MemcardTask, WithoutATemplateTheFilesAreZeros) {
    const fs::path dir = fresh_save_dir("no-template");
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game, false);
    s.menu_list_select = 1;
    run_until_idle(s, game);
    run_request(s, game, kRequestCreateFolder);
    EXPECT_EQ(s.status_code, 0);
    const fs::path f = card_folder(dir);
    EXPECT_EQ(file_bytes(f / "icon.sys"), std::vector<uint8_t>(964, 0));
    EXPECT_EQ(fs::file_size(f / "static.ico"), 0u);
    EXPECT_EQ(file_bytes(f / "save3.bin"), std::vector<uint8_t>(slot_file_size(game), 0));
    EXPECT_EQ(fs::file_size(f / "BASCUS-01001BRANNIK"), 15360u);
}

// A yes given because save0.bin was missing or short keeps the player's
// other slots.
TEST(MemcardTask, FolderCreationKeepsTheSlotFilesThatHoldASave) {
    const fs::path dir = fresh_save_dir("keep");
    const fs::path f = card_folder(dir);
    // A file of 100 bytes counts as holding a save and is kept, while the 3 bytes of save0.bin do
    // not. save2.bin and save3.bin do not exist at all, so creation has to make them.
    const std::vector<uint8_t> player(100, 0x55);
    put_file(f / "save1.bin", player);
    put_file(f / "save4.bin", player);
    put_file(f / "save0.bin", {1, 2, 3});  // short: replaced
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    run_until_idle(s, game);
    run_request(s, game, kRequestFolderCheck);
    EXPECT_EQ(s.slot, -2);
    EXPECT_EQ(s.status_code, 10006);
    // A kept file's sub-steps count as the template's write: its call is
    // issued with the slot file's content kind.
    run_until_idle(s, game);
    s.task_request = kRequestCreateFolder;
    s.task_request_arg = 0;
    int kept_calls = 0;
    // The request is stepped by hand so that the state can be looked at between calls. `calls ==
    // 0` forces the first call even if the task rests in state 0, and the limit of 2000 turns a
    // sequence that never ends into a failed test instead of a hang.
    for (int calls = 0; calls == 0 || (s.task_state != 0 && calls < 2000); ++calls) {
        memcard_task(s, game);
        if (s.keep_slot_file == 1 && s.task_sub == 15) {
            EXPECT_EQ(s.content_kind, 3) << "slot " << s.slot;
            ++kept_calls;
        }
    }
    EXPECT_GE(kept_calls, 2) << "save1 and save4 kept";
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(file_bytes(f / "save1.bin"), player);
    EXPECT_EQ(file_bytes(f / "save4.bin"), player);
    EXPECT_EQ(fs::file_size(f / "save0.bin"), slot_file_size(game));
    EXPECT_EQ(fs::file_size(f / "save2.bin"), slot_file_size(game));
}

TEST(MemcardTask, TheFolderCheckComparesTheHeaderWithTheSizes) {
    StartState game = card_game_state();
    const auto [a, b] = memcard_section_sizes(game);
    struct Case {
        uint32_t first, second;
        int32_t errors;
    };
    // load_errors counts the header fields that differ: one wrong size gives 1 whichever field it
    // is, and a header of zeros gives 2.
    const Case cases[] = {{a, b, 0}, {a + 4, b, 1}, {a, b + 4, 1}, {0, 0, 2}};
    for (const Case& c : cases) {
        const fs::path dir = fresh_save_dir("header");
        std::vector<uint8_t> save = whole_save_of(game);
        // The header is two 32-bit sizes, lowest byte first. The size 0x1804 would be stored as 04
        // 18 00 00, since i = 0 takes the low byte and i = 1 shifts by 8.
        for (int i = 0; i < 4; ++i) save[i] = static_cast<uint8_t>(c.first >> (8 * i));
        for (int i = 0; i < 4; ++i) save[4 + i] = static_cast<uint8_t>(c.second >> (8 * i));
        put_file(card_folder(dir) / "save0.bin", save);
        MemcardState s = card_over(dir, game);
        run_request(s, game, kRequestFolderCheck);
        EXPECT_EQ(s.load_errors, c.errors) << c.first << " " << c.second;
        EXPECT_EQ(s.slot, -1);
        // The folder check leaves slot at -1, which names no slot file, so the slot to save to is
        // chosen by hand.
        s.slot = 0;
        run_request(s, game, kRequestSaveInPlace);
        // The count from the folder check carries over to the saves. With 1 or 2 errors the
        // in-place save is refused; with 0 it gets far enough to find that no section bytes were
        // prepared.
        EXPECT_EQ(s.status_code, c.errors ? 10007 : 37) << c.first;  // 37: nothing prepared to write
        run_request(s, game, kRequestWholeSave);
        if (c.errors) {
            EXPECT_EQ(s.status_code, 10008);
        }
    }
}

TEST(MemcardTask, TheFolderCheckOfAFolderWithoutSaveZero) {
    const fs::path dir = fresh_save_dir("no-save0");
    fs::create_directories(card_folder(dir));
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    // The counter starts at 0 so that the 5 in status_counter can only have come from the
    // request's argument. A folder without save0.bin gives slot -2 like a missing folder, but here
    // with a code, 10002.
    s.counter = 0;
    run_request(s, game, kRequestFolderCheck, 5);
    EXPECT_EQ(s.slot, -2);
    EXPECT_EQ(s.status_code, 10002);
    EXPECT_EQ(s.status_counter, 5);  // the request's argument
}

// The summary read stops at the first missing slot with 22; later slots keep
// their summaries.
TEST(MemcardTask, SummariesStopAtTheFirstMissingSlot) {
    const fs::path dir = fresh_save_dir("summaries");
    StartState game = card_game_with_progress(8);
    put_file(card_folder(dir) / "save0.bin", whole_save_of(game));
    game.bolts = 5;
    put_file(card_folder(dir) / "save1.bin", whole_save_of(game));
    put_file(card_folder(dir) / "save3.bin", whole_save_of(game));
    MemcardState s = card_over(dir, game);
    // These two values are markers that stand in no save. save3.bin exists, so summaries[3].level
    // still being 17 shows that the read stops at the missing save2.bin and does not skip over it.
    s.summaries[3].level = 17;
    s.summaries[2].bolts = 16;
    run_request(s, game, kRequestFolderCheck);
    EXPECT_EQ(s.status_code, 22);
    EXPECT_EQ(s.summaries[0].bolts, 1008);
    EXPECT_EQ(s.summaries[0].level, 3);
    EXPECT_EQ(s.summaries[1].bolts, 5);
    EXPECT_EQ(s.summaries[2].bolts, 16);
    EXPECT_EQ(s.summaries[3].level, 17);
}

TEST(MemcardTask, LoadingASlot) {
    const fs::path dir = fresh_save_dir("load");
    const StartState saved = card_game_with_progress(6);
    put_file(card_folder(dir) / "save2.bin", whole_save_of(saved));
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    s.slot = 2;
    // The terms below add up to 71 calls. Each open or read costs three of them, so a load is
    // spread over many calls and its caller has to keep calling until the task ends.
    const int calls = run_request(s, game, kRequestLoad);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(s.load_errors, 0);
    // The request; the open (2 + 1), the header (2 + 1) and section 0
    // (2 + 1); 20 level sections (2 + 1 each); the close, which ends it.
    EXPECT_EQ(calls, 1 + 3 + 3 + 3 + 20 * 3 + 1);
    // The whole state is compared, so a field that is saved but not restored, or restored from the
    // wrong level section, fails here.
    EXPECT_EQ(game, saved);
    // The load must give its file back: either no handle was kept or the first one no longer has a
    // path.
    EXPECT_TRUE(s.card.handles.empty() || !s.card.handles[0].path);
}

// A damaged slot applies nothing and unbinds the game, so no automatic save
// can write a mixed state over the player's file.
TEST(MemcardTask, ADamagedSlotIsNotHalfLoaded) {
    const StartState saved = card_game_with_progress(6);
    const auto [a, b] = memcard_section_sizes(saved);
    const std::vector<uint8_t> whole = whole_save_of(saved);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t code;
    };
    std::vector<uint8_t> big_a = whole;
    // The low bytes 01 18 read as 0x1801 = 6145, one above the limit of 6144. The file is
    // lengthened to 8 + 6145 + 20 * b bytes so that the size limit refuses it and not a short
    // read.
    big_a[0] = 0x01, big_a[1] = 0x18;  // 6145, in a file long enough to read them
    big_a.resize(8 + 6145 + 20 * b, 0);
    std::vector<uint8_t> big_b = whole;
    // All four bytes of the second size are written: 01 10 00 00 is 0x1001 = 4097, one above the
    // limit of 4096.
    big_b[4] = 0x01, big_b[5] = 0x10, big_b[6] = 0, big_b[7] = 0;  // 4097
    // The first cut keeps the 8 header bytes, section 0, level sections 0 to 9 and 7 bytes of
    // section 10, so much good data has been read before the damage shows. The second leaves 5 of
    // the 8 header bytes.
    const Case cases[] = {
        {"cut in level section 10", std::vector<uint8_t>(whole.begin(), whole.begin() + 8 + a + 10 * b + 7), 27},
        {"cut in the header", std::vector<uint8_t>(whole.begin(), whole.begin() + 5), 27},
        {"section 0 above 6144", big_a, 27},
        {"a level section above 4096", big_b, 27},
    };
    for (const Case& c : cases) {
        const fs::path dir = fresh_save_dir("damaged");
        put_file(card_folder(dir) / "save1.bin", c.file);
        StartState game = card_game_with_progress(9);
        // The game already holds progress of its own, different from the saved one. Comparing it
        // with this copy catches any section applied before the last one was read.
        const StartState before = game;
        MemcardState s = card_over(dir, game);
        s.slot = 1;
        // The slot starts out bound, so the 0 expected afterwards is the failed load's doing.
        s.bound = 1;
        run_request(s, game, kRequestLoad, 3);
        EXPECT_EQ(s.status_code, c.code) << c.what;
        EXPECT_EQ(s.status_counter, 3) << c.what;
        EXPECT_EQ(game, before) << c.what;
        EXPECT_EQ(s.bound, 0) << c.what;
        EXPECT_TRUE(s.load_sections.empty()) << c.what;
    }
    // Without a card: 28 for a load, 38 for an in-place save.
    {
        StartState game = card_game_state();
        MemcardState s = memcard_state_new();
        s.slot = 1;
        // An error count above 0 would refuse the in-place save with 10007 before the card could
        // answer, and 38 would not be reached.
        s.load_errors = 0;
        // Idle with a card result of 0, as before the card went away.
        auto run = [&](int32_t request) {
            s.task_state = 2;
            s.task_request = request;
            s.task_request_arg = 0;
            do memcard_task(s, game);
            while (s.task_state != 0);
        };
        run(kRequestLoad);
        EXPECT_EQ(s.status_code, 28);
        run(kRequestSaveInPlace);
        EXPECT_EQ(s.status_code, 38);
    }
    // A missing slot file: 22, naming nothing loaded.
    const fs::path dir = fresh_save_dir("missing-slot");
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    s.slot = 4;
    run_request(s, game, kRequestLoad);
    EXPECT_EQ(s.status_code, 22);
    // With no slot chosen the load fails with 19, a different code from the 22 of a chosen slot
    // whose file is missing.
    s.slot = -1;
    run_request(s, game, kRequestLoad);
    EXPECT_EQ(s.status_code, 19);
}

// The largest sections a slot may claim, 6144 and 4096 bytes, still load.
TEST(MemcardTask, TheLargestSectionsStillLoad) {
    // Counterpart of the damaged files that are one byte over the limits: the exact limits have to
    // pass. The file is laid out by hand as 8 + 6144 + 20 * 4096 = 88072 bytes, with the real
    // sections at the start of their larger places and zeros behind them.
    const fs::path dir = fresh_save_dir("largest");
    const StartState saved = card_game_with_progress(2);
    const auto [a, b] = memcard_section_sizes(saved);
    const std::vector<uint8_t> whole = whole_save_of(saved);
    std::vector<uint8_t> file = {0x00, 0x18, 0, 0, 0x00, 0x10, 0, 0};  // 6144, 4096
    file.insert(file.end(), whole.begin() + 8, whole.begin() + 8 + a);
    file.resize(8 + 6144, 0);
    // Each section is copied from its place in the tightly packed save and padded to the next
    // multiple of 4096. Level 1, for example, is read at 8 + a + b and lands at 8 + 6144 + 4096.
    for (uint32_t level = 0; level < 20; ++level) {
        const auto at = whole.begin() + 8 + a + level * b;
        file.insert(file.end(), at, at + b);
        file.resize(8 + 6144 + (level + 1) * 4096, 0);
    }
    put_file(card_folder(dir) / "save0.bin", file);
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    s.slot = 0;
    run_request(s, game, kRequestLoad);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(game.bolts, saved.bolts);
    // Level 19 is the last section, so it only comes out right if the loader steps by the sizes in
    // the file's header and not by the game's own a and b.
    EXPECT_EQ(game.levels[19].area_3002, saved.levels[19].area_3002);
}

// Sections that fail their checksum are still applied; the count refuses
// later saves.
TEST(MemcardTask, ALoadWithSectionErrorsRefusesLaterSaves) {
    const fs::path dir = fresh_save_dir("errors");
    const StartState saved = card_game_with_progress(6);
    const auto [a, b] = memcard_section_sizes(saved);
    std::vector<uint8_t> file = whole_save_of(saved);
    // Flipping one bit leaves the sizes and the file length as they were, so the reads succeed and
    // the damage shows only when the section's contents are examined. The load therefore ends with
    // status_code 0, and load_errors is the sole sign of trouble.
    file[8 + a + 3 * b + 20] ^= 0x40;  // level section 3's second chunk id: unknown
    put_file(card_folder(dir) / "save0.bin", file);
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    s.slot = 0;
    run_request(s, game, kRequestLoad);
    EXPECT_EQ(s.status_code, 0);
    EXPECT_GE(s.load_errors, 1);
    EXPECT_EQ(game.bolts, saved.bolts);
    run_request(s, game, kRequestSaveInPlace);
    EXPECT_EQ(s.status_code, 10007);
    run_request(s, game, kRequestWholeSave);
    EXPECT_EQ(s.status_code, 10008);
}

TEST(MemcardTask, InPlaceSavesWriteTheirTwoSections) {
    // The first, a middle and the last level section. Level 19 starts at 8 + a + 19 * b and ends
    // where the 20 sections end, so a wrong step or offset would reach into the tail.
    for (int32_t level : {0, 5, 19}) {
        const fs::path dir = fresh_save_dir("in-place");
        StartState game = card_game_with_progress(1);
        const auto [a, b] = memcard_section_sizes(game);
        // The file is 10 bytes longer than a slot needs and filled with one value, which makes any
        // byte written outside the two sections visible. Its header is 0x5a bytes too and the save
        // still succeeds, so an in-place save does not compare the header in the file.
        const std::vector<uint8_t> old(slot_file_size(game) + 10, 0x5a);
        put_file(card_folder(dir) / "save3.bin", old);
        game.current_level = level;
        MemcardState s = card_over(dir, game);
        run_until_idle(s, game);
        s.slot = 3;
        s.bound = 1;
        // memcard_Save prepares section0_bytes and level_section_bytes, which the request then
        // writes. ASSERT is used because without them the comparison below would have nothing to
        // check.
        ASSERT_EQ(memcard_Save(s, game, 0, -1, SaveProgress{}), 1);
        run_request(s, game, kRequestSaveInPlace);  // already placed
        while (s.task_state != 0) memcard_task(s, game);
        EXPECT_EQ(s.status_code, 0) << level;
        std::vector<uint8_t> want = old;
        // Only these two ranges may change: section 0 behind the 8 header bytes, and the current
        // level's section. The header, the other 19 level sections and the tail must keep their
        // old bytes.
        std::copy(s.section0_bytes.begin(), s.section0_bytes.end(), want.begin() + 8);
        std::copy(s.level_section_bytes.begin(), s.level_section_bytes.end(), want.begin() + 8 + a + level * b);
        EXPECT_EQ(file_bytes(card_folder(dir) / "save3.bin"), want) << level;
    }
    // A missing slot file: 32.
    const fs::path dir = fresh_save_dir("in-place-missing");
    StartState game = card_game_with_progress(1);
    MemcardState s = card_over(dir, game);
    s.slot = 2;
    run_request(s, game, kRequestSaveInPlace);
    EXPECT_EQ(s.status_code, 32);
    // No level bytes (a level past the sections): 37, the file as it was.
    const std::vector<uint8_t> old(slot_file_size(game), 0x5a);
    put_file(card_folder(dir) / "save2.bin", old);
    s.section = 25;
    // Section 0 is ready while the level bytes are missing. As the file has to stay unchanged, the
    // missing half must be noticed before section 0 is written, or the slot would mix two saves.
    s.section0_bytes.assign(memcard_section_sizes(game)[0], 1);
    s.level_section_bytes.clear();
    run_request(s, game, kRequestSaveInPlace);
    EXPECT_EQ(s.status_code, 37);
    EXPECT_EQ(file_bytes(card_folder(dir) / "save2.bin"), old);
}

TEST(MemcardTask, WholeSaves) {
    const fs::path dir = fresh_save_dir("whole");
    StartState game = card_game_with_progress(3);
    std::vector<uint8_t> old(slot_file_size(game) + 6, 0x33);
    put_file(card_folder(dir) / "save4.bin", old);
    MemcardState s = card_over(dir, game);
    run_until_idle(s, game);
    // Preparing the save also places its request. The loops that follow wait for both the request
    // to be taken and the state to return to 0, since a state of 0 alone may mean that the task
    // has not started on it yet.
    memcard_prepare_whole_save(s, game, 4, SaveProgress{});
    while (s.task_request != -1 || s.task_state != 0) memcard_task(s, game);
    EXPECT_EQ(s.status_code, 0);
    std::vector<uint8_t> want = s.whole_save_bytes;
    want.insert(want.end(), 6, 0x33);  // the longer old file keeps its tail
    EXPECT_EQ(file_bytes(card_folder(dir) / "save4.bin"), want);
    StartState back = card_game_state();
    // Reading the written bytes back into an empty game shows that they form a complete save,
    // which the byte comparison with whole_save_bytes cannot show.
    ASSERT_TRUE(restore_save(back, s.whole_save_bytes).ok());
    EXPECT_EQ(back.bolts, game.bolts);

    // A named pipe at the slot: refused at the open, never blocking.
    ASSERT_EQ(::mkfifo((card_folder(dir) / "save1.bin").c_str(), 0644), 0);
    memcard_prepare_whole_save(s, game, 1, SaveProgress{});
    while (s.task_request != -1 || s.task_state != 0) memcard_task(s, game);
    EXPECT_EQ(s.status_code, 43);
    EXPECT_TRUE(fs::is_fifo(card_folder(dir) / "save1.bin"));
    // A folder at the slot: the close fails (44), nothing replaced.
    fs::create_directories(card_folder(dir) / "save2.bin");
    memcard_prepare_whole_save(s, game, 2, SaveProgress{});
    while (s.task_request != -1 || s.task_state != 0) memcard_task(s, game);
    EXPECT_EQ(s.status_code, 43);
}

TEST(MemcardTask, FailureCodesByResult) {
    const std::array<int32_t, 7> table = {1, 2, 3, 4, 5, 6, 7};
    struct Case {
        int32_t r, code;
    };
    // Results -7 to -2 pick table entry r + 7: -7 gives entry 0, which is code 1, and -2 gives
    // entry 5, code 6. Anything outside that range, 0 and -1 included, falls to the last entry,
    // code 7.
    const Case cases[] = {{-8, 7}, {-7, 1}, {-6, 2}, {-5, 3}, {-4, 4}, {-3, 5}, {-2, 6}, {-1, 7}, {-10, 7}, {0, 7}};
    for (const Case& c : cases) EXPECT_EQ(memcard_code_by_result(c.r, table), c.code) << c.r;
}

// A card check sets the card's three fields from what it found, each time:
// a save directory that turns into a file clears them again.
TEST(MemcardTask, TheCardCheckSetsTypeRoomAndFormatEachTime) {
    const fs::path dir = fresh_save_dir("check-fields");
    StartState game = card_game_state();
    MemcardState s = card_over(dir, game);
    memcard_task(s, game);
    EXPECT_EQ((std::array<int32_t, 3>{s.card_type, s.free_units, s.formatted}), (std::array<int32_t, 3>{2, 8000, 1}));
    fs::remove_all(dir);
    put_file(dir, {1});
    // Setting the state and the wait back to 0 makes the next call issue a new check. The fields
    // are already set by that call, while the answer itself is still in pending_result.
    s.task_state = 0;
    s.waiting = 0;
    memcard_task(s, game);
    EXPECT_EQ((std::array<int32_t, 3>{s.card_type, s.free_units, s.formatted}), (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s.pending_result, kCardNoCard);
}

// Each sub-step that examines a card answer, given the answer directly: the
// folder check's change of directory, the folder creation's room, its
// mkdir, a file's written count and its close.
TEST(MemcardTask, ScriptedAnswersGiveTheTablesCodes) {
    struct Case {
        const char* what;
        int32_t state, sub, answer;
        int32_t free_units;
        int32_t code;       // status_code afterwards
        int32_t next_sub;   // -1: the task ended
        int32_t slot;       // slot afterwards
    };
    // The rows come in pairs around each limit: 350 free units are enough and 349 are not, 964
    // written bytes pass and 963 do not. The same answer can mean different things: -4 is a
    // missing folder for the directory change, a folder already there for mkdir, and a failure for
    // a write.
    const Case cases[] = {
        {"chdir 0", 8, 0, 0, 8000, 0, 1, -1},
        {"chdir -4: no folder, no code", 8, 0, -4, 8000, 0, -1, -2},
        {"chdir -2", 8, 0, -2, 8000, 3, -1, -2},
        {"chdir -5", 8, 0, -5, 8000, 4, -1, -2},
        {"chdir -10", 8, 0, -10, 8000, 4, -1, -2},
        {"room 350", 10, 0, 0, 350, 0, 1, -5},
        {"room 349", 10, 0, 0, 349, 7, -1, -5},
        {"mkdir 0", 10, 2, 0, 8000, 0, 3, -5},
        {"mkdir -4: already there", 10, 2, -4, 8000, 0, 3, -5},
        {"mkdir -3", 10, 2, -3, 8000, 7, -1, -5},
        {"mkdir -2", 10, 2, -2, 8000, 6, -1, -5},
        {"mkdir -5", 10, 2, -5, 8000, 13, -1, -5},
        {"icon.sys written whole", 10, 7, 964, 8000, 0, 8, -5},
        {"write -4", 10, 7, -4, 8000, 8, -1, -5},
        {"write -3", 10, 7, -3, 8000, 7, -1, -5},
        {"write -2", 10, 7, -2, 8000, 6, -1, -5},
        {"write -5", 10, 7, -5, 8000, 13, -1, -5},
        {"nothing written", 10, 7, 0, 8000, 11, -1, -5},
        {"a short write", 10, 7, 963, 8000, 11, -1, -5},
        {"close 0", 10, 8, 0, 8000, 0, 9, -5},
        {"close -5", 10, 8, -5, 8000, 12, -1, -5},
    };
    StartState game = card_game_state();
    for (const Case& c : cases) {
        MemcardState s = card_over(fresh_save_dir("scripted"), game);
        s.task_state = c.state;
        s.task_sub = c.sub;
        s.last_result = c.answer;
        s.free_units = c.free_units;
        s.expected = 964;
        // -5 is a value neither sequence sets. The folder check replaces it with -1 or -2, while
        // the creation rows must leave it alone.
        s.slot = -5;
        s.counter = 3;
        // A single call is enough: the sub-step examines last_result and either moves on or ends
        // the task, so nothing else can alter the code being checked.
        memcard_task(s, game);
        EXPECT_EQ(s.status_code, c.code) << c.what;
        if (c.code != 0) {
            EXPECT_EQ(s.status_counter, 3) << c.what;
        }
        if (c.next_sub < 0) {
            EXPECT_EQ(s.task_state, 0) << c.what;
        } else {
            EXPECT_EQ(s.task_state, c.state) << c.what;
            EXPECT_EQ(s.task_sub, c.next_sub) << c.what;
        }
        EXPECT_EQ(s.slot, c.slot) << c.what;
    }
}

// The load's and the in-place save's sub-steps that examine a card answer,
// given the answer directly: every column of the open and read tables, a
// short read, and the written counts of both sections of an in-place save.
TEST(MemcardTask, ScriptedAnswersGiveTheSequencesCodes) {
    struct Case {
        const char* what;
        int32_t state, sub, answer;
        int32_t code;
    };
    StartState game = card_game_state();
    const auto ab = memcard_section_sizes(game);
    // The tables differ between sub-steps and cannot be merged. A load's open gives 20 for -7
    // where its read gives 28, and the level write gives 24 and 28 for -2 and -10 where the
    // section 0 write gives 34 and 38.
    const Case cases[] = {
        {"load open -7", 14, 1, -7, 20},
        {"load open -6", 14, 1, -6, 28},
        {"load open -5", 14, 1, -5, 21},
        {"load open -4", 14, 1, -4, 22},
        {"load open -3", 14, 1, -3, 23},
        {"load open -2", 14, 1, -2, 24},
        {"load open -10", 14, 1, -10, 28},
        {"load read -7", 14, 3, -7, 28},
        {"load read -6", 14, 3, -6, 28},
        {"load read -5", 14, 3, -5, 21},
        {"load read -4", 14, 3, -4, 25},
        {"load read -3", 14, 3, -3, 26},
        {"load read -2", 14, 3, -2, 24},
        {"load read -10", 14, 3, -10, 28},
        {"load read short", 14, 3, 3, 27},
        {"load level read -4", 14, 7, -4, 25},
        {"in-place open -7", 16, 1, -7, 30},
        {"in-place open -6", 16, 1, -6, 38},
        {"in-place open -5", 16, 1, -5, 31},
        {"in-place open -4", 16, 1, -4, 32},
        {"in-place open -3", 16, 1, -3, 33},
        {"in-place open -2", 16, 1, -2, 34},
        {"in-place open -10", 16, 1, -10, 38},
        {"section 0 write -5", 16, 5, -5, 31},
        {"section 0 write -4", 16, 5, -4, 35},
        {"section 0 write -3", 16, 5, -3, 36},
        {"section 0 write -2", 16, 5, -2, 34},
        {"section 0 write -10", 16, 5, -10, 38},
        {"section 0 written short", 16, 5, 0, 37},
        {"level write -5", 16, 9, -5, 31},
        {"level write -4", 16, 9, -4, 35},
        {"level write -3", 16, 9, -3, 36},
        {"level write -2", 16, 9, -2, 24},
        {"level write -10", 16, 9, -10, 28},
        {"level written short", 16, 9, static_cast<int32_t>(ab[1]) - 1, 37},
    };
    for (const Case& c : cases) {
        MemcardState s = card_over(fresh_save_dir("scripted-seq"), game);
        s.task_state = c.state;
        s.task_sub = c.sub;
        s.last_result = c.answer;
        // Eight bytes are expected, so the read that answers 3 is short and gives 27. The short
        // level write is instead one byte less than the level section's size.
        s.expected = 8;
        s.slot = 1;
        s.bound = 1;
        s.counter = 4;
        memcard_task(s, game);
        EXPECT_EQ(s.status_code, c.code) << c.what;
        EXPECT_EQ(s.status_counter, 4) << c.what;
        EXPECT_EQ(s.task_state, 0) << c.what;
        // A failed load leaves the game in no known relation to the slot, so bound drops to 0. A
        // failed in-place save keeps the binding, and the game still belongs to its slot.
        EXPECT_EQ(s.bound, c.state == 14 ? 0 : 1) << c.what << ": a failed load unbinds";
    }
}

}  // namespace
}  // namespace qz::game::memcard::test
