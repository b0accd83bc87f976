// The real program on the synthetic level's terrain, headless: what the
// level start says of its tfrags and its occlusion, a capture pinned by its
// pixels with the terrain's colours where they belong, the region one
// occlusion mask hides, the alpha split switch, a damaged strip list and a
// damaged occlusion block, and the draw statistics and frame log switches.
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

// A camera high above the three squares that sees all of them: game (10, 20, 20)
// looking at (10, 40, 2). Its occlusion cell hides fragment 1.
using test_support::kHighCamera;

struct QuelmTerrain : SyntheticLevelProgram {
    QuelmTerrain() : SyntheticLevelProgram("terrain-") {}
};

TEST_F(QuelmTerrain, TheLevelStartSaysWhatItBuilt) {
    write();
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("tfrags: 3 tfrags, 6 LOD-0 triangles, 36 vertices, 3 meshes (1 with the GS alpha-test "
                           "split), 3 images; mesh build "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(" ms; vertex AABB [-3.0, 37.0, 2.0] .. [23.0, 43.0, 2.8]\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("occlusion: 2 cells, 2 masks; mapped tfrags 3/3, ties 0/0 (positional), mobys 0/0; mode "
                           "Active\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("tfrags: tfrag texture index 2 has no decoded texture; drawing magenta\n"), std::string::npos)
        << run.err;
    // QZ_OCCL=1 freezes the mask; QZ_GS_ALPHA=0 draws the translucent texture blended in one draw.
    const ProgramRun frozen = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "b.png").string()},
                                     {"QZ_OCCL", "1"}, {"QZ_GS_ALPHA", "0"}});
    EXPECT_NE(frozen.out.find("; mode Active (QZ_OCCL=1: frozen after the first frame)\n"), std::string::npos)
        << frozen.out;
    EXPECT_NE(frozen.out.find("vertex alpha AlphaRange { min: 128, max: 128 }: draws [BlendNoZ]\n"), std::string::npos)
        << frozen.out;
    EXPECT_NE(frozen.out.find("3 meshes (1 with the GS alpha-test split)"), std::string::npos);
}

TEST_F(QuelmTerrain, ALevelWithoutOcclusionAndADamagedOcclusionBlock) {
    SyntheticLevelSpec none;
    none.occlusion = false;
    write(none);
    const ProgramRun bare = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_NE(bare.out.find("occlusion: none in this level; everything visible\n"), std::string::npos) << bare.out;

    SyntheticLevelSpec damaged;
    damaged.damaged_occlusion = true;
    write(damaged);
    const ProgramRun failed = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "b.png").string()}});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Error: "), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("\n\nCaused by:\n"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("loading occlusion"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("occlusion: bad mask offset"), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(dir / "b.png"));
}

TEST_F(QuelmTerrain, ADamagedStripListIsSaidAndTheLevelDraws) {
    SyntheticLevelSpec spec;
    spec.damaged_strip = true;
    write(spec);
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tfrags: tfrag 1 LOD 1: strip ad-gif offset outside the ad-gif array; that level of "
                           "detail is not drawn\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("tfrags: 3 tfrags, 6 LOD-0 triangles, 32 vertices"), std::string::npos) << run.out;
}

// Pixel classes of the capture: the background, the magenta of the missing
// texture (times the vertex colours) and the green of texture 0.
bool is_background(const uint8_t* p) { return p[0] == 24 && p[1] == 44 && p[2] == 80; }
bool is_magenta(const uint8_t* p) { return p[0] > 120 && p[2] > 120 && p[1] < 40; }
bool is_green(const uint8_t* p) { return p[1] > 120 && p[0] < 60 && p[2] < 110; }

TEST_F(QuelmTerrain, TheCaptureOfTheTerrainAndTheRegionAMaskHides) {
    write();
    const platform::PngPicture all = capture_from_above("all.png", {});
    ASSERT_EQ(all.width, 555u);
    ASSERT_EQ(all.height, 416u);
    ASSERT_EQ(all.channels, 3u);
    // The picture as recorded: a change of the terrain's drawing moves it.
    const auto digest = png_pixel_digest(dir / "all.png");
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, 0xf5d013c9e2f9e6cbu) << fmt::format("digest {:#018x}", *digest);
    // Fragment 0 (texture 0, green on the left third), fragment 2 (magenta,
    // the right third); the middle third holds fragment 1; the top and
    // bottom rows are sky.
    auto pixel = [&](const platform::PngPicture& p, uint32_t x, uint32_t y) { return &p.pixels[(y * p.width + x) * 3]; };
    size_t green_left = 0, magenta_right = 0, magenta_elsewhere = 0, terrain_top = 0;
    for (uint32_t y = 0; y < all.height; ++y)
        for (uint32_t x = 0; x < all.width; ++x) {
            const uint8_t* p = pixel(all, x, y);
            green_left += x < all.width / 3 && is_green(p);
            if (is_magenta(p)) (x > 2 * all.width / 3 ? magenta_right : magenta_elsewhere)++;
            terrain_top += (y < 100 || y > 320) && !is_background(p);
        }
    EXPECT_GT(green_left, 3000u);
    EXPECT_GT(magenta_right, 3000u);
    EXPECT_EQ(magenta_elsewhere, 0u);
    EXPECT_EQ(terrain_top, 0u);

    // The same view with occlusion: the cell's mask hides fragment 1, and
    // nothing else changes.
    const platform::PngPicture masked = capture("masked.png", {{"QZ_CAM", kHighCamera}});
    ASSERT_EQ(masked.pixels.size(), all.pixels.size());
    size_t changed = 0, changed_outside = 0;
    for (uint32_t y = 0; y < all.height; ++y)
        for (uint32_t x = 0; x < all.width; ++x) {
            const uint8_t *a = pixel(all, x, y), *m = pixel(masked, x, y);
            if (a[0] == m[0] && a[1] == m[1] && a[2] == m[2]) continue;
            ++changed;
            const bool middle = x > all.width / 3 && x < 2 * all.width / 3;
            changed_outside += !middle;
            EXPECT_TRUE(is_background(m)) << x << "," << y << ": where fragment 1 was";
        }
    EXPECT_GT(changed, 3000u);
    EXPECT_EQ(changed_outside, 0u);
}

TEST_F(QuelmTerrain, TheDrawStatisticsAtFrameThreeHundredAndTheFrameLog) {
    write();
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "300"},
                                  {"QZ_SCREENSHOT", (dir / "a.png").string()},
                                  {"QZ_DRAW_STATS", "1"},
                                  {"QZ_FRAME_LOG", "1"},
                                  {"QZ_CAM", kHighCamera},
                                  {"QZ_ASPECT", "4:3"},
                                  {"QZ_RESOLUTION", "416p"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("frame log: frames over 25 ms are printed (QZ_FRAME_LOG=1)\n"), std::string::npos);
    // The twelve material lines in their order, then the cameras. Every tfrag
    // entity is visible: the shader, not the entity, leaves the occluded tfrag out.
    size_t at = run.out.find("draws: TfragMaterial        entities      4  visible      4  materials     4  meshes     3\n");
    ASSERT_NE(at, std::string::npos) << run.out;
    for (const char* kind : {"TieMaterial", "ShrubMaterial", "BillboardMaterial", "MobyMaterial", "MobyMetalMaterial",
                             "FxPrimMaterial", "ParticleMaterial", "SkyMaterial", "SkyStarMaterial", "WaterMaterial"}) {
        const size_t next = run.out.find(fmt::format("draws: {:<20} entities      0  visible      0", kind), at);
        ASSERT_NE(next, std::string::npos) << kind << "\n" << run.out;
        at = next;
    }
    at = run.out.find("draws: Material ", at);
    ASSERT_NE(at, std::string::npos) << run.out;
    at = run.out.find("draws: 2 active cameras\n", at);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" layers None\n", at), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("draws: TfragMaterial"), run.out.rfind("draws: TfragMaterial")) << "once, at frame 300";
}

}  // namespace
}  // namespace qz::engine
