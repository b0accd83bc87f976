// The generic full-screen pass on SDL's offscreen driver and llvmpipe, in
// the program's own frame set-up (the game frame shown in the window):
// two test-only pass types put on the world camera and taken off again by
// frame run in the fixed table's order, each exactly in its frames; the
// fog state's underwater tint over a grey frame, on and off; the missile
// view's overlay banding the grey frame by the level's mode. Each run
// happens in a child process, which ends with the status the application
// ended with; every frame of the run is saved.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/fog_render/fog_frame.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/post/zadazeru_view.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/fog_fixture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr uint8_t kPassGrey = 100;

// Two test-only pass types drawn with the tint's shader: the first, in the
// screen tint's place, replaces the picture with red; the second, in the
// mirror's place, lays blue over it at half alpha.
struct FirstCapturePass {
    std::array<uint32_t, 4> rgba{255, 0, 0, 128};
    static constexpr std::string_view kTypeName = "quelm::gs_post_capture_test::FirstCapturePass";
    static constexpr GsPostPlace kPlace = GsPostPlace::ScreenTint;
    static constexpr std::string_view fragment_shader() { return "underwater_tint"; }
};
struct SecondCapturePass {
    std::array<uint32_t, 4> rgba{0, 0, 255, 64};
    static constexpr std::string_view kTypeName = "quelm::gs_post_capture_test::SecondCapturePass";
    static constexpr GsPostPlace kPlace = GsPostPlace::MirrorFlip;
    static constexpr std::string_view fragment_shader() { return "underwater_tint"; }
};
// The frames in which each is on the camera.
constexpr std::array<uint64_t, 2> kFirstFrames{3, 5}, kSecondFrames{4, 7};

void add_grey_camera_app(App& app) {
    add_capture_plugins(app);
    app.insert_resource(ClearColor{kPassGrey / 255.0f, kPassGrey / 255.0f, kPassGrey / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
}

std::optional<Entity> capture_camera(World& w) {
    for (Entity e : w.entities_with<Camera3d>()) return e;
    return std::nullopt;
}

[[noreturn]] void run_two_pass_app() {
    App app;
    add_grey_camera_app(app);
    // The second is added first: the table decides the order.
    app.add_plugin<GsPostPlugin<SecondCapturePass>>();
    app.add_plugin<GsPostPlugin<FirstCapturePass>>();
    app.add_system(schedule::Update, make_system("capture_passes_by_frame", [](World& w) {
                       const std::optional<Entity> cam = capture_camera(w);
                       if (!cam) return;
                       const uint64_t f = w.res<FrameNumber>().value;
                       if (f >= kFirstFrames[0] && f <= kFirstFrames[1]) w.commands().insert(*cam, FirstCapturePass{});
                       else w.commands().remove<FirstCapturePass>(*cam);
                       if (f >= kSecondFrames[0] && f <= kSecondFrames[1]) w.commands().insert(*cam, SecondCapturePass{});
                       else w.commands().remove<SecondCapturePass>(*cam);
                   }));
    run_capture_app(app);
}

// `resize_at`: from this frame on the game frame is 720 lines high.
[[noreturn]] void run_underwater_app(uint64_t resize_at = 0) {
    App app;
    add_grey_camera_app(app);
    app.add_plugin<FogStatePlugin>();
    app.insert_resource(game_fog(kFixtureLevelFog));
    // QZ_UNDERWATER decides, as the settings read it.
    app.insert_resource(fog_settings_new({}, kFixtureLevelFog));
    app.add_system(schedule::Startup, make_system("mark_world_camera", [](World& w) {
                       if (const std::optional<Entity> cam = capture_camera(w)) w.commands().insert(*cam, WorldCamera{});
                   }));
    if (resize_at > 0)
        app.add_system(schedule::First, make_system("resize_game_frame", [resize_at](World& w) {
                           if (w.res<FrameNumber>().value == resize_at)
                               w.res_mut<DisplaySettings>().resolution = RenderResolution::of_height(720);
                       }));
    run_capture_app(app);
}

// The missile view over the grey frame, its play state's overlay byte and
// level as given.
[[noreturn]] void run_missile_view_app(uint8_t overlay, uint32_t level) {
    App app;
    add_grey_camera_app(app);
    app.add_plugin<ZadazeruViewPlugin>();
    gameplay::Play play;
    play.level = level;
    play.zadazeru_view.overlay = overlay;
    app.insert_resource(std::move(play));
    app.add_system(schedule::Startup, make_system("mark_world_camera", [](World& w) {
                       if (const std::optional<Entity> cam = capture_camera(w)) w.commands().insert(*cam, WorldCamera{});
                   }));
    run_capture_app(app);
}

// Mean and spread of each channel.
struct ChannelStats {
    std::array<double, 3> mean{};
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
};
ChannelStats channel_stats(const fs::path& file, uint32_t* height = nullptr) {
    auto picture = read_png(file);
    if (height) *height = picture.ok() ? picture->height : 0;
    EXPECT_TRUE(picture.ok()) << file << ": " << (picture.ok() ? "" : picture.error().alternate());
    ChannelStats s;
    if (!picture.ok() || picture->pixels.empty()) return s;
    const size_t n = size_t(picture->width) * picture->height;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) {
            const int v = picture->pixels[i * picture->channels + k];
            s.mean[k] += v;
            s.low[k] = std::min(s.low[k], v);
            s.high[k] = std::max(s.high[k], v);
        }
    for (double& m : s.mean) m /= double(n);
    return s;
}

// The whole frame is one colour, within a step of rounding.
void expect_flat(const ChannelStats& s, const std::array<int, 3>& want, const std::string& what) {
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(s.mean[k], want[k], 1.0) << what << " channel " << k;
        EXPECT_LE(s.high[k] - s.low[k], 1) << what << " channel " << k;
    }
}

struct GsPostCapture : CaptureFixture {
    GsPostCapture() : CaptureFixture("gs-post-capture-") {}
};

TEST_F(GsPostCapture, TwoPassTypesRunInTableOrderEachForExactlyItsFrames) {
    ScopedEnv env({{"QZ_DUMP_FRAMES", "1..=8"}, {"QZ_DUMP_DIR", (dir / "frames").string()}});
    EXPECT_EXIT(run_two_pass_app(), ::testing::ExitedWithCode(0), "");
    // Grey; red alone; blue at half over red (the first pass first); blue at
    // half over grey; grey again.
    const std::array<int, 3> grey{100, 100, 100}, red{255, 0, 0}, both{128, 0, 128}, second{50, 50, 178};
    const std::array<std::array<int, 3>, 8> expected{grey, grey, red, both, both, second, second, grey};
    for (uint64_t f = 1; f <= 8; ++f)
        expect_flat(channel_stats(dir / "frames" / fmt::format("frame_{:05}.png", f)), expected[f - 1],
                    fmt::format("frame {}", f));
}

TEST_F(GsPostCapture, TheUnderwaterTintOnAndOff) {
    struct Case {
        const char* underwater;
        std::array<int, 3> want;
    };
    // (24, 48, 144) at alpha 64 of 128 over the grey: halfway.
    const Case cases[] = {{"0", {100, 100, 100}}, {"1", {62, 74, 122}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.underwater);
        const fs::path frames = dir / fmt::format("frames-{}", c.underwater);
        ScopedEnv env({{"QZ_DUMP_FRAMES", "2..=3"},
                       {"QZ_DUMP_DIR", frames.string()},
                       {"QZ_UNDERWATER", c.underwater},
                       {"QZ_CAM_PATH", std::nullopt},
                       {"QZ_FOG_ZONES", std::nullopt}});
        EXPECT_EXIT(run_underwater_app(), ::testing::ExitedWithCode(0), "");
        for (uint64_t f = 2; f <= 3; ++f)
            expect_flat(channel_stats(frames / fmt::format("frame_{:05}.png", f)), c.want, fmt::format("frame {}", f));
    }
}

// Off, the grey frame as it is; on, the first two lines of every five of
// the 416-line frame darkened by mode / 128 (23 on level 3, 15 on level 6).
TEST_F(GsPostCapture, TheMissileViewBandsTheFrameByTheLevelsMode) {
    struct Case {
        uint8_t overlay;
        uint32_t level;
        int dark;  // the value of a darkened line
    };
    const Case cases[] = {{0, 3, 100}, {1, 3, 82}, {1, 6, 88}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("overlay {}, level {}", c.overlay, c.level));
        const fs::path frames = dir / fmt::format("frames-{}-{}", c.overlay, c.level);
        ScopedEnv env({{"QZ_DUMP_FRAMES", "2..=3"}, {"QZ_DUMP_DIR", frames.string()}});
        EXPECT_EXIT(run_missile_view_app(c.overlay, c.level), ::testing::ExitedWithCode(0), "");
        for (uint64_t f = 2; f <= 3; ++f) {
            auto picture = read_png(frames / fmt::format("frame_{:05}.png", f));
            // Not fatal: the re-run of this test in a run's child reads the
            // frames of the runs before it, which that child never made.
            EXPECT_TRUE(picture.ok()) << f;
            if (!picture.ok()) continue;
            EXPECT_EQ(picture->height, 416u);
            size_t wrong = 0;
            for (uint32_t y = 0; y < picture->height; ++y) {
                const int want = y % 5 < 2 ? c.dark : 100;
                for (uint32_t x = 0; x < picture->width; ++x)
                    for (size_t k = 0; k < 3; ++k)
                        wrong += std::abs(int(picture->pixels[(size_t(y) * picture->width + x) * picture->channels + k]) -
                                          want) > 1;
            }
            EXPECT_EQ(wrong, 0u) << "frame " << f;
        }
    }
}

// The game frame grows from 416 to 720 lines (as with a resized window):
// the pass's second texture follows, and the tint still covers every pixel.
TEST_F(GsPostCapture, TheTintCoversTheGameFrameAcrossAResize) {
    const fs::path frames = dir / "frames";
    ScopedEnv env({{"QZ_DUMP_FRAMES", "2..=6"},
                   {"QZ_DUMP_DIR", frames.string()},
                   {"QZ_UNDERWATER", "1"},
                   {"QZ_CAM_PATH", std::nullopt},
                   {"QZ_FOG_ZONES", std::nullopt}});
    EXPECT_EXIT(run_underwater_app(4), ::testing::ExitedWithCode(0), "");
    std::vector<uint32_t> heights;
    for (uint64_t f = 2; f <= 6; ++f) {
        uint32_t h = 0;
        expect_flat(channel_stats(frames / fmt::format("frame_{:05}.png", f), &h), {62, 74, 122},
                    fmt::format("frame {}", f));
        heights.push_back(h);
    }
    EXPECT_EQ(heights.front(), 416u);
    EXPECT_EQ(heights.back(), 720u);
}

}  // namespace
}  // namespace qz::engine
