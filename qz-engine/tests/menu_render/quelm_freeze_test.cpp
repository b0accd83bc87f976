// The freeze screens in the program: on the demo's `card_dialog_entry`
// variant, Cross on the pause menu's card entry opens the memory-card dialog
// over the frozen game (mode 4), and the dialog's box and text are drawn
// over the darkened page.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/demo_program.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;

struct QuelmFreeze : test_support::DemoProgramTest {
    QuelmFreeze() : DemoProgramTest("freeze-") {}
    ProgramRun card_run(uint64_t frames, const std::string& script, const std::string& save_dir) {
        return play(frames, {{"QZ_LEVEL", "1"},
                             {"QZ_PLAY_TRACE", "1"},
                             {"QZ_SAVE_DIR", save_dir},
                             {"QZ_GFX_ANTI_ALIASING", "off"},
                             {"QZ_PLAY_SCRIPT", script}});
    }
};

// What a capture shows: the bright yellow of the dialog's answer line (and
// the rows it spans), the pale text, and the mean of a strip of the panel
// left of the text.
struct QuelmFreezeShot {
    size_t yellow = 0, pale = 0;
    uint32_t yellow_top = UINT32_MAX, yellow_bottom = 0;
    double strip_mean = 0;
};

QuelmFreezeShot quelm_freeze_shot(const fs::path& file) {
    QuelmFreezeShot r;
    auto png = platform::read_png(file);
    if (!png.ok()) {
        ADD_FAILURE() << file << ": " << png.error().debug();
        return r;
    }
    const platform::PngPicture& pic = *png;
    double sum = 0;
    size_t n = 0;
    for (uint32_t y = 0; y < pic.height; ++y)
        for (uint32_t x = 0; x < pic.width; ++x) {
            const uint8_t* px = &pic.pixels[(size_t{y} * pic.width + x) * pic.channels];
            if (px[0] >= 200 && px[1] >= 200 && px[2] <= 80) {
                ++r.yellow;
                r.yellow_top = std::min(r.yellow_top, y);
                r.yellow_bottom = std::max(r.yellow_bottom, y);
            }
            if (px[0] >= 200 && px[1] >= 200 && px[2] >= 200) ++r.pale;
            if (x >= 105 && x < 130 && y >= 180 && y < 215) {
                sum += (px[0] + px[1] + px[2]) / 3.0;
                ++n;
            }
        }
    r.strip_mean = n ? sum / double(n) : 0;
    return r;
}

// The same frame with the menu open, and with the dialog open over it: on a
// fresh card state (no memory card: the slot is empty) and on the slot's
// card whose folder cannot be made (it waits for Triangle). The dialog
// stays up, its dark panel across the middle of the screen, its message in
// pale text and its answer line in yellow below it; the menu alone shows
// none of them.
TEST_F(QuelmFreeze, TheCardDialogIsDrawnOverTheFrozenGame) {
    test_support::write_demo_folder(data, {.card_dialog_entry = true});
    std::ofstream(dir / "blocker") << "x";
    const std::string unusable = (dir / "blocker" / "card").string();
    const QuelmFreezeShot menu = [&] {
        const ProgramRun run = card_run(120, "30:press start", unusable);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("mode_freezeInit"), std::string::npos) << run.out;
        return quelm_freeze_shot(dir / "last.png");
    }();
    EXPECT_EQ(menu.yellow, 0u);
    EXPECT_EQ(menu.pale, 0u);
    struct Row {
        const char* what;
        std::string save_dir;
    };
    for (const Row& r : {Row{"no card", "0"}, Row{"an unusable card", unusable}}) {
        SCOPED_TRACE(r.what);
        const ProgramRun run = card_run(120, "30:press start, 60:press cross", r.save_dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("menus: frame 60: mode_freezeInit(3, 0x0) from mode 3\n"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("the dialog closed"), std::string::npos) << run.out;
        const QuelmFreezeShot shot = quelm_freeze_shot(dir / "last.png");
        EXPECT_GT(shot.pale, 1000u) << "the message";
        EXPECT_GT(shot.yellow, 1000u) << "the answer line";
        EXPECT_GE(shot.yellow_top, 200u);
        EXPECT_LE(shot.yellow_bottom, 250u);
        EXPECT_LT(shot.strip_mean, menu.strip_mean / 2) << "the panel darkens what is under it";
    }
}

}  // namespace
}  // namespace qz::engine
