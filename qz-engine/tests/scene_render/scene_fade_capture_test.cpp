// The scene fade on SDL's offscreen driver and llvmpipe, in the program's
// own frame set-up: over a grey frame, a scene at fade level 0.5 halves the
// picture towards black (alpha 64), a white level of 1 outside a scene
// covers it with white, and with neither the frame stays grey. Each run
// happens in a child process; every frame of the run is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-engine/src/scene_render/scene_fade.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::scene_render {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// Renders a flat grey frame under a chosen fade and checks the picture through the PNG frames it
// leaves on disk. The test sets the dump environment first, then runs the app in a child process
// that ends by exiting, and only afterwards reads the files back. The environment variables and
// the frame files are the link between the two sides, so the frame range and file names must agree
// in both. The grey serves as the clear colour and as the expected value where no fade applies.
constexpr uint8_t kFadeGrey = 100;

// The call to run_capture_app has to end the process, because returning from a noreturn function
// is undefined; the test checks the exit code.
[[noreturn]] void run_scene_fade_app(uint8_t active, float fade, float white) {
    App app;
    add_capture_plugins(app);
    app.insert_resource(ClearColor{kFadeGrey / 255.0f, kFadeGrey / 255.0f, kFadeGrey / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_plugin<GsPostPlugin<SceneFade>>();
    gameplay::PlayView view;
    view.scene_active = active;
    view.scene_fade = fade;
    view.scene_white = white;
    app.insert_resource(view);
    app.add_system(schedule::Startup, make_system("mark_fade_camera", [](World& w) {
                       for (Entity e : w.entities_with<Camera3d>()) w.commands().insert(e, WorldCamera{});
                   }));
    app.add_system(schedule::PostUpdate, make_system(kSceneFadeSystem, scene_fade_system));
    run_capture_app(app);
}

// Each channel's mean and spread over the frame.
struct FadeFrameStats {
    std::array<double, 3> mean{};
    // The extremes start reversed so that the first pixel replaces both.
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
};
FadeFrameStats fade_frame_stats(const fs::path& file) {
    auto picture = read_png(file);
    EXPECT_TRUE(picture.ok()) << file << ": " << (picture.ok() ? "" : picture.error().alternate());
    FadeFrameStats s;
    // An unread picture returns a mean of 0, which matches no case's expected value. Its spread of
    // -255 would pass the flatness check alone.
    if (!picture.ok() || picture->pixels.empty()) return s;
    const size_t n = size_t(picture->width) * picture->height;
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) {
            // Stepping by the picture's own channel count skips an alpha channel; fewer than three
            // channels would read into the next pixel.
            const int v = picture->pixels[i * picture->channels + k];
            s.mean[k] += v;
            s.low[k] = std::min(s.low[k], v);
            s.high[k] = std::max(s.high[k], v);
        }
    for (double& m : s.mean) m /= double(n);
    return s;
}

struct SceneFadeCapture : CaptureFixture {
    SceneFadeCapture() : CaptureFixture("scene-fade-capture-") {}
};

TEST_F(SceneFadeCapture, HalfBlackFullWhiteOrThePictureAsItIs) {
    struct Case {
        const char* what;
        uint8_t active;
        float fade, white;
        int want;
    };
    // Half of grey 100 is 50. The last case keeps the 0.5 but clears the active flag, so 100 must
    // remain.
    const Case cases[] = {{"a scene at 0.5: alpha 64 towards black", 1, 0.5f, 0.0f, 50},
                          {"white 1.0 outside a scene", 0, 0.0f, 1.0f, 255},
                          {"no fade", 0, 0.0f, 0.0f, kFadeGrey},
                          {"the view's fade outside a scene does not count", 0, 0.5f, 0.0f, kFadeGrey}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case keeps one case from reading another's frames.
        const fs::path frames = dir / fmt::format("frames-{}", k++);
        ScopedEnv env({{"QZ_DUMP_FRAMES", "2..=3"}, {"QZ_DUMP_DIR", frames.string()},
                       {"QZ_GFX_ANTI_ALIASING", "off"}});
        EXPECT_EXIT(run_scene_fade_app(c.active, c.fade, c.white), ::testing::ExitedWithCode(0), "");
        for (uint64_t f = 2; f <= 3; ++f) {
            const FadeFrameStats s = fade_frame_stats(frames / fmt::format("frame_{:05}.png", f));
            for (size_t ch = 0; ch < 3; ++ch) {
                EXPECT_NEAR(s.mean[ch], c.want, 1.0) << "frame " << f << " channel " << ch;
                // The mean alone could hide a partial cover: half the frame at 0 and half at 100
                // also averages 50.
                EXPECT_LE(s.high[ch] - s.low[ch], 1) << "frame " << f << " channel " << ch;
            }
        }
    }
}

}  // namespace
}  // namespace qz::engine::scene_render
