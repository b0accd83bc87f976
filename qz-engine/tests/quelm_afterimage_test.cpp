// The hero's after-images in the program: quelm on the demo folder whose
// electric fist names a model, the hero given it; a circle press sends him
// into the lunge, which leaves after-images of him behind on its way. A
// capture from the side while two of them are shown finds his colours
// where he stood a few ticks before, apart from where he is, and none
// there once they have gone.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/play_trace_ticks.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using D = DemoLevel;
using AfterImagePoint = std::array<float, 3>;

constexpr uint32_t kAfterImageWidth = 555, kAfterImageHeight = 416;
constexpr const char* kAfterImageScript = "60:press circle";

struct QuelmAfterImages : ::testing::Test {
    fs::path dir = fresh_dir(std::string("afterimage-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = dir / "data";

    void SetUp() override { write_demo_folder(data, {.fist_model = true}); }

    ProgramRun play(uint64_t frames, const std::string& cam, const std::string& picture) {
        std::map<std::string, std::string> env = {
            {"QZ_SETTINGS_FILE", "0"},        {"QZ_LEVEL", "1"},
            {"QZ_PLAY_TRACE", "1"},           {"QZ_CAM", cam},
            {"QZ_PLAY_FLY", "1"},             {"QZ_ASPECT", "4:3"},
            {"QZ_RESOLUTION", "416p"},        {"QZ_SCREENSHOT_FRAME", std::to_string(frames)},
            {"QZ_SCREENSHOT", (dir / picture).string()}, {"QZ_GFX_ANTI_ALIASING", "off"},
            {"QZ_HUD", "0"},                  {"QZ_GIVE_ITEMS", std::to_string(D::kFistItem)},
            {"QZ_PLAY_SCRIPT", kAfterImageScript}};
        return run_program(quelm_binary(), {"--data-dir", data.string()}, env, 60 + int(frames / 4));
    }
};

// A pinhole over the captured picture: the game projection's half-angle
// tangents (0.63 across, 0.48825 up).
struct AfterImageView {
    AfterImagePoint eye, target;
    std::string cam() const {
        return fmt::format("{},{},{},{},{},{}", eye[0], eye[1], eye[2], target[0], target[1], target[2]);
    }
    std::optional<std::array<float, 2>> pixel(const AfterImagePoint& p) const {
        const AfterImagePoint f0 = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        const float fl = std::sqrt(f0[0] * f0[0] + f0[1] * f0[1] + f0[2] * f0[2]);
        const AfterImagePoint f = {f0[0] / fl, f0[1] / fl, f0[2] / fl};
        const float rl = std::hypot(f[0], f[1]);
        const AfterImagePoint r = {f[1] / rl, -f[0] / rl, 0};
        const AfterImagePoint u = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
        const AfterImagePoint d = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        const auto dot = [](const AfterImagePoint& a, const AfterImagePoint& b) {
            return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        };
        const float z = dot(d, f);
        if (z <= 0.1f) return std::nullopt;
        const float nx = dot(d, r) / (z * 0.63f), ny = dot(d, u) / (z * 0.48825f);
        return std::array<float, 2>{(nx + 1) / 2 * float(kAfterImageWidth), (1 - ny) / 2 * float(kAfterImageHeight)};
    }
    // The picture's columns from world x0 to x1 (at the hero's y), rows from
    // the floor to 1.7 units over it.
    std::array<int, 4> box(float x0, float x1, float y, float floor) const {
        const auto a = pixel({x0, y, floor}), b = pixel({x1, y, floor + 1.7f});
        if (!a || !b) return {0, 0, 0, 0};
        return {int(std::floor((*a)[0])), int(std::floor((*b)[1])), int(std::ceil((*b)[0])), int(std::ceil((*a)[1]))};
    }
};

// A pixel of a texture's colour as the lit picture shows it: each channel,
// over the brightest channel, within a quarter of the colour's own.
bool afterimage_of_colour(const uint8_t* p, const std::array<uint8_t, 3>& c) {
    const float pm = std::max({p[0], p[1], p[2]}), cm = std::max({c[0], c[1], c[2]});
    if (pm < 40) return false;
    for (size_t k = 0; k < 3; ++k)
        if (std::fabs(float(p[k]) / pm - float(c[k]) / cm) > 0.25f) return false;
    return true;
}

bool afterimage_hero_colour(const platform::PngPicture& p, int x, int y) {
    const uint8_t* at = &p.pixels[(size_t(y) * p.width + size_t(x)) * p.channels];
    return std::any_of(D::kHeroColours.begin(), D::kHeroColours.end(),
                       [&](const std::array<uint8_t, 3>& c) { return afterimage_of_colour(at, c); });
}

// The pixels in a box of any of the hero's colours in `p`, and (with
// `unless`) not of one in `unless` at the same place: the background's
// browns and oranges (the crates, the lift) count only once.
size_t hero_colours_in(const platform::PngPicture& p, const std::array<int, 4>& b,
                       const platform::PngPicture* unless = nullptr) {
    size_t n = 0;
    for (int y = std::max(b[1], 0); y < std::min(b[3], int(p.height)); ++y)
        for (int x = std::max(b[0], 0); x < std::min(b[2], int(p.width)); ++x)
            n += afterimage_hero_colour(p, x, y) && !(unless && afterimage_hero_colour(*unless, x, y));
    return n;
}

// The press on tick 60 starts the lunge; on its eighth tick the after-images
// start, and from its twelfth he moves east along y = 48. On tick 78 the
// copies stand where he was two, four and six ticks before, up to some 1.2
// units behind him; by tick 100 they have faded and he has stopped 3 units
// east of the start. Seen from the south: on frame 78 his colours fill the
// stretch behind him (which he left), on frame 100 that stretch shows none
// but those of the background behind it.
TEST_F(QuelmAfterImages, TheLungeLeavesCopiesOfHimBehind) {
    const AfterImageView view = {{57.0f, 41.0f, 21.5f}, {57.0f, 48.0f, 20.8f}};
    struct Shot {
        uint64_t frame;
        platform::PngPicture picture;
        AfterImagePoint at;
        std::string said;
    };
    std::vector<Shot> shots;
    for (uint64_t frame : {uint64_t{78}, uint64_t{100}}) {
        const std::string name = fmt::format("{}.png", frame);
        const ProgramRun r = play(frame, view.cam(), name);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<PlayTraceTick> ticks = play_trace_ticks(r.out);
        ASSERT_GE(ticks.size(), frame - 1) << r.err;
        auto png = platform::read_png(dir / name);
        ASSERT_TRUE(png.ok()) << name;
        ASSERT_EQ(png->width, kAfterImageWidth);
        ASSERT_EQ(png->height, kAfterImageHeight);
        shots.push_back({frame, std::move(png).value(), ticks.back().pos, r.out});
    }
    // Both level starts made the copies: the hero's class and class 71.
    for (const Shot& s : shots)
        EXPECT_NE(s.said.find("after-images: copy 0 class 0 (5 joints), copy 1 class 71 (2 joints), 5 joints a slot\n"),
                  std::string::npos)
            << s.said.substr(0, 2000);
    const Shot& during = shots[0];
    const Shot& after = shots[1];
    ASSERT_GT(during.at[0], D::kHeroStart[0] + 1.0f) << "he has lunged east";
    ASSERT_GT(after.at[0], during.at[0] + 1.0f);
    // Behind him: from the start to 0.6 units short of where he is.
    const std::array<int, 4> behind = view.box(D::kHeroStart[0] - 0.3f, during.at[0] - 0.6f, 48.0f, 20.0f);
    const std::array<int, 4> him = view.box(during.at[0] - 0.5f, during.at[0] + 0.5f, 48.0f, 20.0f);
    const std::array<int, 4> him_after = view.box(after.at[0] - 0.5f, after.at[0] + 0.5f, 48.0f, 20.0f);
    ASSERT_LT(behind[2], him[0] + 8) << "the stretch behind lies west of him";
    EXPECT_GE(hero_colours_in(during.picture, him), 500u) << "the hero himself";
    EXPECT_GE(hero_colours_in(after.picture, him_after), 500u) << "the hero himself";
    EXPECT_GE(hero_colours_in(during.picture, behind, &after.picture), 1500u) << "his copies behind him";
    EXPECT_LE(hero_colours_in(after.picture, behind, &during.picture), 10u) << "no copies once they faded";
}

}  // namespace
}  // namespace qz::engine
