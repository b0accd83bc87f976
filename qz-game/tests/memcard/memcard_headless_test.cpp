// The card task and the status machine over 900 frames with scripted
// answers of the screens: the folder checked (0x4), the offer to create it
// taken (0x2, then yes 0x10), a new game saved whole, a level change saved
// in place into the bound slot, and the slot loaded back. One digest a
// frame of the memory-card state and of every file of the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/memcard/requests.hpp"
#include "qz-game/tests/memcard/memcard_fixture.hpp"

namespace qz::game::memcard::test {
namespace {

struct HeadlessRun {
    std::vector<uint64_t> digests;
    std::vector<int32_t> steps;  // the card steps in the order first reached
    StartState game;
    MemcardState state;
    std::vector<uint8_t> slot0;
};

uint64_t card_files_digest(const fs::path& folder) {
    std::vector<fs::path> names;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    Digest d;
    for (const fs::path& p : names) d.add(p.filename().string(), digest_of(file_bytes(p)));
    return d.finish();
}

HeadlessRun run_card_frames(const std::string& name) {
    const fs::path dir = fresh_save_dir(name);
    HeadlessRun run;
    run.game = card_game_with_progress(1);
    run.state = card_over(dir, run.game);
    SaveProgress progress;
    progress.save_time = {0, 0x30, 0x15, 0x20, 0, 0x28, 0x12, 0x26};
    progress.level_offsets = {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96, 102, 108, 114, 120};
    progress.entries = {{1, 0xfeedull, 4}, {5, 0xbeefull << 32, -1}};
    progress.map_bits.fill(0x0f);
    for (int frame = 0; frame < 900; ++frame) {
        MemcardState& s = run.state;
        if (frame == 60) s.card_flags |= kCardCheckFolder;
        if (frame == 150) s.card_flags |= kCardGoOn;
        if (frame == 200) s.card_flags |= kCardYes;
        if (frame == 400) {
            run.game.bolts = 4321;
            memcard_prepare_whole_save(s, run.game, 0, progress);
        }
        if (frame == 550) {
            run.game.bolts = 5555;
            memcard_Save(s, run.game, 0, 5, progress);
        }
        if (frame == 700) {
            run.game.bolts = 0;
            s.slot = 0;
            memcard_request(s, kRequestLoad, 0);
        }
        memcard_task(s, run.game);
        memcard_status_step(s);
        if (run.steps.empty() || run.steps.back() != s.card_step) run.steps.push_back(s.card_step);
        run.digests.push_back(Digest().add(s, card_files_digest(card_folder(dir)), run.game.bolts).finish());
    }
    run.slot0 = file_bytes(card_folder(dir) / "save0.bin");
    return run;
}

TEST(MemcardHeadless, NineHundredFramesOfTheCard) {
    const HeadlessRun a = run_card_frames("headless-a");
    const HeadlessRun b = run_card_frames("headless-b");
    ASSERT_EQ(a.digests, b.digests);
    EXPECT_EQ(a.steps, (std::vector<int32_t>{3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 1, 22, 1}));
    const MemcardState& s = a.state;
    EXPECT_EQ(s.status_code, 0);
    EXPECT_EQ(s.load_errors, 0);
    EXPECT_EQ(s.bound, 1);
    EXPECT_EQ(s.card_step, 1);
    EXPECT_EQ(s.task_state, 2);
    // The load gave back the in-place save: the bolts of the level change.
    EXPECT_EQ(a.game.bolts, 5555);
    EXPECT_EQ(a.game.current_level, 5);  // section 0 of the travel names the destination
    EXPECT_EQ(a.game.levels[3].area_3002[0], 0x0f);
    EXPECT_EQ(s.summaries[0], (SlotSummary{5, 5555, 2, a.game.entry_counter, ConsoleClock{0, 0x30, 0x15, 0x20, 0, 0x28, 0x12, 0x26}, 0}));
    EXPECT_EQ(a.slot0.size(), slot_file_size(a.game));
    std::set<uint64_t> distinct(a.digests.begin(), a.digests.end());
    EXPECT_GT(distinct.size(), 300u);
    Digest all;
    all.add(a.digests);
    EXPECT_EQ(all.finish(), 0xea781dc212c6f67bull);
    EXPECT_EQ(a.digests[59], 0xceaaea5e5362dc43ull);
    EXPECT_EQ(a.digests[399], 0xa1da3006306e6442ull);
    EXPECT_EQ(a.digests[699], 0x428a1f9e21249008ull);
    EXPECT_EQ(a.digests[899], 0x9fff3fa2a931065aull);
}

}  // namespace
}  // namespace qz::game::memcard::test
