// The real program on the synthetic level's shrubs and sky, headless: the
// shrub, billboard and sky lines with the fixture's numbers, the switches
// that leave them out, captures in which the billboards show left of the
// middle (where the shrubs stand) and nowhere else, and the sky fills every
// pixel the level's background showed before; and level 6's star field
// with its overlay tables, its first step, and an overlay it cannot read;
// level 0's stars: the seed's steps of their first step, the switch that
// leaves them out, and a capture in which they show.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/synthetic_program.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

struct QuelmWorld : SyntheticLevelProgram {
    QuelmWorld() : SyntheticLevelProgram("world-") {}
};

SyntheticLevelSpec world_spec(bool sky) {
    SyntheticLevelSpec spec;
    spec.ties = 3;
    spec.shrubs = 3;
    spec.sky = sky;
    return spec;
}

// The console's generator written out: n steps from `seed`.
uint32_t plain_rand_steps(uint32_t seed, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) seed = seed * 1103515245u + 12345u;
    return seed;
}

const uint8_t* pixel(const platform::PngPicture& p, uint32_t x, uint32_t y) { return &p.pixels[(y * p.width + x) * 3]; }
bool same(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

TEST_F(QuelmWorld, TheShrubBillboardAndSkyLinesAndTheSwitches) {
    write(world_spec(true));
    const ProgramRun run = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("shrubs: 3 instances (3 placed, 0 without class, 0 in skipped classes; 3 of billboard "
                           "classes drawn as mesh up to F + 8, 0 billboard only (no mesh); 3 with wind sway (on; 3 "
                           "not frustum-culled); 0 mirrored, 0 sheared), 1 classes (1 used); "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("shrubs: parse "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("shrub billboards: 3 instances"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("sky: 2 shells (1 gouraud), "), std::string::npos) << run.out;
    // Level 1's table turns shells 2 to 4, which this sky does not have.
    EXPECT_NE(run.out.find(", 3 textures; rotating: [shell 2 period 262144 \u00d71, shell 3 period 131072 \u00d71, "
                           "shell 4 period 65536 \u00d71]; frame clear: first frame only (the gouraud dome is the "
                           "clear)\n"),
              std::string::npos)
        << run.out;

    struct Case {
        const char* name;
        const char* value;
        std::vector<const char*> gone;  // lines that must not be printed
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        {"QZ_NO_SHRUBS", "1", {"shrubs:", "shrub billboards:"}, {"sky: 2 shells", "ties: 3 instances"}},
        {"QZ_NO_BILLBOARDS", "1", {"shrub billboards:"}, {"shrubs: 3 instances", "sky: 2 shells"}},
        {"QZ_NO_BILLBOARDS", "0", {}, {"shrub billboards: 3 instances", "shrubs: 3 instances"}},
    };
    for (const Case& c : cases) {
        const ProgramRun r = quelm(
            {{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "b.png").string()}, {c.name, c.value}});
        const std::string what = fmt::format("{}={}", c.name, c.value);
        EXPECT_EQ(r.status, 0) << what << r.err;
        for (const char* line : c.gone) EXPECT_EQ(r.out.find(line), std::string::npos) << what << "\n" << r.out;
        for (const char* line : c.kept) EXPECT_NE(r.out.find(line), std::string::npos) << what << "\n" << r.out;
    }

    write(world_spec(false));
    const ProgramRun none = quelm({{"QZ_SCREENSHOT_FRAME", "3"}, {"QZ_SCREENSHOT", (dir / "c.png").string()}});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find("sky: none in this level; the frame is cleared to the level background\n"),
              std::string::npos)
        << none.out;
}

TEST_F(QuelmWorld, TheCaptureShowsTheBillboardsWhereTheShrubsStand) {
    write(world_spec(false));
    const platform::PngPicture with = capture_from_above("with.png", {});
    const platform::PngPicture without = capture_from_above("without.png", {{"QZ_NO_SHRUBS", "1"}});
    ASSERT_EQ(with.width, 555u);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    const auto digest = png_pixel_digest(dir / "with.png");
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the billboards' drawing moves it.
    EXPECT_EQ(*digest, 0x6c14a4d77717b01cu) << fmt::format("digest {:#018x}", *digest);
    // Every changed pixel lies left of the middle (the shrubs stand at game
    // x 0, the camera at x 10), and the billboards cover a good part of it
    // in their own colour (palette entry 200, lit).
    size_t changed = 0, changed_right = 0;
    for (uint32_t y = 0; y < with.height; ++y)
        for (uint32_t x = 0; x < with.width; ++x) {
            if (same(pixel(with, x, y), pixel(without, x, y))) continue;
            ++changed;
            changed_right += x >= with.width / 2;
        }
    EXPECT_GT(changed, 1000u) << fmt::format("digest {:#018x}", *digest);
    EXPECT_EQ(changed_right, 0u);
    // Without billboards the picture is the one without shrubs: the meshes stay hidden.
    const platform::PngPicture meshes_only = capture_from_above("meshes.png", {{"QZ_NO_BILLBOARDS", "1"}});
    EXPECT_EQ(meshes_only.pixels, without.pixels);
}

TEST_F(QuelmWorld, TheSkyFillsWhatTheBackgroundShowed) {
    write(world_spec(true));
    const platform::PngPicture sky = capture_from_above("sky.png", {});
    write(world_spec(false));
    const platform::PngPicture plain = capture_from_above("plain.png", {});
    ASSERT_EQ(sky.width, 555u);
    ASSERT_EQ(sky.pixels.size(), plain.pixels.size());
    const auto digest = png_pixel_digest(dir / "sky.png");
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the sky's drawing moves it.
    EXPECT_EQ(*digest, 0x3cd826715fc7b4eau) << fmt::format("digest {:#018x}", *digest);

    const std::array<uint8_t, 3> bg = background_of(world_spec(false));
    size_t background = 0, covered = 0, sky_background = 0;
    // Where the background was: the textured face's check (red and green,
    // no blue) on the right, the dome's bluish colours on the left.
    size_t check_right = 0, check_left = 0, dome_left = 0, dome_right = 0;
    for (uint32_t y = 0; y < sky.height; ++y)
        for (uint32_t x = 0; x < sky.width; ++x) {
            const uint8_t* s = pixel(sky, x, y);
            sky_background += same(s, bg.data());
            if (!same(pixel(plain, x, y), bg.data())) continue;
            ++background;
            covered += !same(s, bg.data());
            const bool right = x >= sky.width / 2;
            const bool check = s[2] == 0 && s[0] + s[1] > 150;
            const bool dome = s[2] > s[0] && s[2] > s[1];
            (right ? check_right : check_left) += check;
            (right ? dome_right : dome_left) += dome;
        }
    EXPECT_GT(background, 10000u) << "the level leaves most of the picture to the background";
    EXPECT_EQ(covered, background) << "the sky covers every background pixel";
    EXPECT_EQ(sky_background, 0u);
    EXPECT_GT(check_right, 5000u) << "the textured face shows on the right";
    EXPECT_GT(dome_left, 5000u) << "the gouraud dome shows on the left";
    EXPECT_LT(check_left, check_right / 10);
    EXPECT_LT(dome_right, dome_left / 10);
}

TEST_F(QuelmWorld, LevelSixsStarFieldAndItsOverlay) {
    SyntheticLevelSpec spec = world_spec(true);
    spec.sky_star_records = 4;
    std::vector<uint32_t> fixed(12);
    for (uint32_t k = 0; k < 12; ++k) fixed[k] = 0x100 + k;
    namespace ft = formats::testing;
    spec.overlay = ft::overlay_file(std::vector<ft::OverlaySectionSpec>{
        {0x1604f0, ft::word_bytes(std::vector<uint32_t>{0xa1, 0xa2, 0xa3, 0, 0xb1, 0xb2, 0xb3, 0xb4}), 1},
        {0x1bdf30, ft::word_bytes(fixed), 1}});
    write_first_game_folder(data, {{6, spec}});
    auto run6 = [&](const char* shot) {
        return run_program(quelm_binary(), {"--data-dir", data.string()},
                           {{"QZ_SETTINGS_FILE", "0"}, {"QZ_LEVEL", "6"}, {"QZ_PLAY", "0"}, {"QZ_SCREENSHOT_FRAME", "3"},
                            {"QZ_SCREENSHOT", (dir / shot).string()}},
                           60);
    };
    const ProgramRun run = run6("a.png");
    ASSERT_EQ(run.status, 0) << run.err;
    // Four records of 32 bytes in the sky block, one zero byte among them;
    // the star shell 1 comes after the dome's one draw.
    EXPECT_NE(run.out.find("sky stars: level 06, 256 records (234 twinkle, 6 fixed, 16 moving), drawn before shell 1 "
                           "(sky order slot 1), textures [0, 1, 2], scratch 128 bytes (127 non-zero), overlay tables "
                           "OverlayTables { fixed_pos: [100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 10a, 10b], "
                           "fixed_rgba: [a1, a2, a3], moving_rgba: [b1, b2, b3, b4] }\n"),
              std::string::npos)
        << run.out;
    // The first step generates sky 6's stars and runs a frame on the field's
    // own seed (no play state): 234 plain stars of 9 steps, 6 pulsing of 1, 16
    // palette drifters of 3, then 234 twinkles and 6 pulses. The records hash
    // and star 0's colour as recorded.
    EXPECT_NE(run.out.find(fmt::format("sky stars: frame 1 rng 0x000004d2 -> {:#010x}, records hash d08d4400ab5c0697, "
                                       "star 0 rgba 4b9374ac, drawn 0 (last frame)\n",
                                       plain_rand_steps(1234, 234 * 9 + 6 + 16 * 3 + 234 + 6))),
              std::string::npos)
        << run.out;

    spec.overlay.clear();
    write_first_game_folder(data, {{6, spec}});
    const ProgramRun unread = run6("b.png");
    EXPECT_EQ(unread.status, 0) << unread.err;
    // The level's program is then a bare one, without the star tables.
    EXPECT_NE(unread.err.find("sky stars: level 06: star tables outside the overlay's data sections; stars disabled\n"),
              std::string::npos)
        << unread.err;
    EXPECT_EQ(unread.out.find("sky stars:"), std::string::npos) << unread.out;
}

TEST_F(QuelmWorld, LevelZerosStarsTakeTheConsolesStepsAndShow) {
    SyntheticLevelSpec spec = world_spec(true);
    write_first_game_folder(data, {{0, spec}});
    // The runs end at their screenshot.
    const ProgramRun run = quelm({{"QZ_LEVEL", "0"}, {"QZ_PLAY", "1"}, {"QZ_SCREENSHOT_FRAME", "3"},
                                  {"QZ_SCREENSHOT", (dir / "a.png").string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // In play the game's own seed is drawn from: 244 plain stars of 9 steps
    // and 12 drifting specials of 2 (2,220), then 244 twinkles.
    const std::string head = "sky stars: frame 1 rng ";
    const size_t at = run.out.find(head);
    ASSERT_NE(at, std::string::npos) << run.out;
    const uint32_t before = static_cast<uint32_t>(std::stoul(run.out.substr(at + head.size(), 10), nullptr, 16));
    const std::string after = fmt::format("{:#010x}, records hash ", plain_rand_steps(before, 2220 + 244));
    EXPECT_EQ(run.out.substr(at + head.size() + 14, after.size()), after) << run.out.substr(at, 140);
    EXPECT_NE(run.out.find("sky stars: level 00, 256 records (244 twinkle, 0 fixed, 12 moving)"), std::string::npos)
        << run.out;

    const ProgramRun off = quelm({{"QZ_LEVEL", "0"}, {"QZ_PLAY", "1"}, {"QZ_SKY_STARS", "0"}, {"QZ_SCREENSHOT_FRAME", "3"},
                                  {"QZ_SCREENSHOT", (dir / "b.png").string()}});
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_NE(off.out.find("sky stars: QZ_SKY_STARS=0, not generated or drawn (the rand stream then differs from the "
                           "game's)\n"),
              std::string::npos)
        << off.out;
    EXPECT_EQ(off.out.find("sky stars: frame"), std::string::npos) << off.out;

    // Looking up into the sky: the stars are small sprites over it, in the
    // star textures' red and green, where the sky alone shows none.
    const std::map<std::string, std::string> up = {{"QZ_LEVEL", "0"}, {"QZ_CAM", "10,20,5,10,40,30"}};
    const platform::PngPicture stars = capture("stars.png", up);
    std::map<std::string, std::string> plain = up;
    plain["QZ_SKY_STARS"] = "0";
    const platform::PngPicture sky = capture("sky.png", plain);
    ASSERT_EQ(stars.pixels.size(), sky.pixels.size());
    ASSERT_FALSE(stars.pixels.empty());
    const auto digest = png_pixel_digest(dir / "stars.png");
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the stars' generation, frames or drawing moves it.
    EXPECT_EQ(*digest, 0x80654f2d4336c1f5u) << fmt::format("digest {:#018x}", *digest);
    size_t changed = 0, rows = 0;
    for (uint32_t y = 0; y < stars.height; ++y) {
        size_t in_row = 0;
        for (uint32_t x = 0; x < stars.width; ++x) in_row += !same(pixel(stars, x, y), pixel(sky, x, y));
        changed += in_row;
        rows += in_row != 0;
    }
    const size_t all = size_t(stars.width) * stars.height;
    EXPECT_GT(changed, 200u) << "stars drawn; rows " << rows;
    EXPECT_LT(changed, all / 10) << "points, not a cover";
    EXPECT_GT(rows, 40u) << "spread over the sky";
}

}  // namespace
}  // namespace qz::engine
