// The real program on the synthetic level's ties, headless: the two lines of
// the build with the fixture's numbers, QZ_NO_TIES, a damaged tie class
// ending the load with its chain, and a capture in which the ties show
// where they stand and nowhere else.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/synthetic_program.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// High above the terrain and the ties, looking down at the middle square.
using test_support::kHighCamera;

struct QuelmTies : SyntheticLevelProgram {
    QuelmTies() : SyntheticLevelProgram("ties-") {}
};

SyntheticLevelSpec three_ties() {
    SyntheticLevelSpec spec;
    spec.ties = 3;
    return spec;
}

TEST_F(QuelmTies, TheBuildLinesAndTheSwitch) {
    write(three_ties());
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Instance 1 has draw distance 0; the square is two LOD-0 triangles and
    // four vertices; its texture is opaque and its light colours too, each
    // of the 4 slots of each of the 3 instances at the 243 clamp.
    EXPECT_NE(run.out.find("ties: 3 instances (2 placed, 0 without class, 1 with draw distance 0; 0 mirrored, 0 "
                           "sheared, 0 with wind sway), 1 classes (1 used); LOD 0/1/2 triangles over all placed "
                           "instances [4, 0, 0] (0 untextured skipped per class), 1 meshes (4 vertices), 2 entities, "
                           "<= 1 instanced draws, 1 images (0 mip fallbacks), 0 blended materials; 12 lit slots at the "
                           "243 clamp\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("ties: parse "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" ms, LightTies "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" ms, mesh build + spawn "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("occlusion: 2 cells, 2 masks; mapped tfrags 3/3, ties 0/3, mobys 0/0; mode Active\n"),
              std::string::npos)
        << run.out;

    for (const char* off : {"1", " 1 "}) {
        const ProgramRun none =
            quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "b.png").string()}, {"QZ_NO_TIES", off}});
        EXPECT_EQ(none.status, 0) << none.err;
        EXPECT_EQ(none.out.find("ties:"), std::string::npos) << none.out;
        EXPECT_EQ(none.out.find("tie LODs:"), std::string::npos) << none.out;
    }
}

TEST_F(QuelmTies, ADamagedTieClassEndsTheLoad) {
    SyntheticLevelSpec spec = three_ties();
    spec.damaged_tie_class = true;
    write(spec);
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    EXPECT_EQ(run.status, 1) << run.out;
    const size_t outer = run.err.find("loading ties");
    ASSERT_NE(outer, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("parsing tie classes", outer), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tie class 42: "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST_F(QuelmTies, TheCaptureShowsTheTiesWhereTheyStand) {
    write(three_ties());
    const platform::PngPicture with = capture_from_above("with.png", {});
    const platform::PngPicture without = capture_from_above("without.png", {{"QZ_NO_TIES", "1"}});
    ASSERT_EQ(with.width, 555u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto digest = png_pixel_digest(dir / "with.png");
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the ties' drawing moves it.
    EXPECT_EQ(*digest, 0xfe66d9b1ea661384u) << fmt::format("digest {:#018x}", *digest);
    // Every changed pixel lies in the column of the ties (game x 17 to 23,
    // right of the picture's middle) and the ties cover a good part of it.
    size_t changed = 0, changed_left = 0;
    for (uint32_t y = 0; y < with.height; ++y)
        for (uint32_t x = 0; x < with.width; ++x) {
            const uint8_t *a = &with.pixels[(y * with.width + x) * 3], *b = &without.pixels[(y * with.width + x) * 3];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) continue;
            ++changed;
            changed_left += x < with.width / 2;
        }
    EXPECT_GT(changed, 1000u) << fmt::format("digest {:#018x}", *digest);
    EXPECT_EQ(changed_left, 0u);
}

}  // namespace
}  // namespace qz::engine
