// The weapon effects drawn on SDL's offscreen driver and llvmpipe, as their
// plug-ins draw them in the program, over a grey clear colour, the camera
// on the game's -y side looking north at the origin: two blue aiming
// reticles up on the left; the Rodoz Aved's beam across the lower half; the
// electric fist's glow and arcs up on the right; and the mirror pass, which
// puts the reticles on the right, the picture flipped left for right. Each
// run happens in a child process, which ends with the status the
// application ended with.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/post/mirror_render.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/drawn_fist.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr uint8_t kWeCaptureGrey = 100;
constexpr float kWeCaptureDistance = 8.0f;

formats::Ps2Float wecap_f(float v) { return formats::Ps2Float::from_host(v); }

enum class WeScene { Reticles, TeslaBeam, FistGlow };

// A play state at tick 10 whose effect was written by tick 9; the follow
// camera's eye is the capture camera's place.
gameplay::Play wecap_play(WeScene scene, bool mirror) {
    gameplay::Play play;
    play.game.tick.frame = 10;
    play.camera_settings.mirror = mirror ? 1 : 0;
    play.game.tick.camera.view.eye = {wecap_f(0), wecap_f(-kWeCaptureDistance), wecap_f(0)};
    game::HeroRecord& hero = play.game.tick.hero;
    hero.gravity_direction = {wecap_f(0), wecap_f(0), wecap_f(-1), wecap_f(0)};
    switch (scene) {
        case WeScene::Reticles: {
            // Facing the camera (along y: heading and pitch 0), not spinning.
            const game::ReticleStyle style{3, 4, 0, 0.6f, 0x80C02020u, 1};
            play.world_reticles = {{style, {-2.2f, 0.0f, 1.4f}, {0, 1, 0}}, {style, {-1.0f, 0.0f, 1.4f}, {0, 1, 0}}};
            play.world_reticles_stamp = 9;
            break;
        }
        case WeScene::TeslaBeam: {
            hero.current_item_id = game::kRodozAvedItem;
            game::TeslaBeam& beam = hero.equipment.tesla;
            for (size_t i = 0; i < game::kTeslaPoints; ++i)
                beam.points[i] = beam.draw_points[i] = {-2.5f + 1.0f * float(i), 0.0f, -1.2f};
            beam.point_count = 6;
            beam.colour = 0x007f2020u;
            beam.drawn = 1;
            beam.drawn_frame = 9;
            break;
        }
        case WeScene::FistGlow: {
            test_support::put_drawn_fist(
                hero, 9, {1.8f, 0.0f, 1.4f}, 2,
                [](size_t a, size_t k) {
                    return std::array<float, 3>{1.0f + 0.3f * float(k), 0.0f,
                                                1.0f + 0.4f * float(a) + 0.1f * float(k % 2)};
                },
                [](size_t) { return std::pair<uint16_t, uint16_t>(2, 64); });
            break;
        }
    }
    return play;
}

formats::RgbaPicture wecap_white() { return formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4}; }

[[noreturn]] void run_weapon_effects_app(WeScene scene, bool mirror) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<ReticlePlugin>();
    app.add_plugin<TeslaPlugin>();
    app.add_plugin<DodovoviPlugin>();
    app.add_plugin<MirrorRenderPlugin>();
    const float grey = kWeCaptureGrey / 255.0f;
    app.insert_resource(ClearColor{grey, grey, grey, 1.0f});
    LevelData level;
    level.fog.near = 1e6f;
    level.fog.far = 2e6f;
    level.fog.near_value = 255.0f;
    level.fog.far_value = 255.0f;
    level.particles.banks.emplace();
    level.particles.banks->fx_records.resize(24);
    level.particles.banks->fx_textures.resize(24);
    for (size_t t : {3, 4, 8, 14, 16}) level.particles.banks->fx_textures[t] = wecap_white();
    app.insert_resource(std::move(level));
    app.insert_resource(wecap_play(scene, mirror));
    add_capture_camera(app, kWeCaptureDistance);
    app.add_system(schedule::Startup, make_system("mark_world_camera", [](World& w) {
                       for (Entity e : w.entities_with<Camera3d>()) w.commands().insert(e, WorldCamera{});
                   }));
    run_capture_app(app);
}

// The pixels that are not the clear grey, in the upper left and upper right
// quarters and the lower half.
struct WeCount {
    size_t upper_left = 0, upper_right = 0, lower = 0;
};
bool wecap_grey(const uint8_t* p) {
    return std::abs(p[0] - kWeCaptureGrey) <= 2 && std::abs(p[1] - kWeCaptureGrey) <= 2 &&
           std::abs(p[2] - kWeCaptureGrey) <= 2;
}
WeCount wecap_count(const PngPicture& p) {
    WeCount c;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            if (wecap_grey(&p.pixels[(size_t{y} * p.width + x) * p.channels])) continue;
            if (y >= p.height / 2) ++c.lower;
            else ++(x < p.width / 2 ? c.upper_left : c.upper_right);
        }
    return c;
}

struct WeaponEffectsCapture : CaptureFixture {
    WeaponEffectsCapture() : CaptureFixture("weapon-effects-capture-") {}
    PngPicture capture(const std::string& name, WeScene scene, bool mirror) {
        const fs::path file = dir / name;
        ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", file.string()}});
        EXPECT_EXIT(run_weapon_effects_app(scene, mirror), ::testing::ExitedWithCode(0), "");
        auto picture = read_png(file);
        EXPECT_TRUE(picture.ok()) << name;
        return picture.ok() ? std::move(picture).value() : PngPicture{};
    }
};

// Pixels of `a` more than 2 off the pixel of `b` mirrored left for right.
size_t wecap_unmirrored(const PngPicture& a, const PngPicture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return SIZE_MAX;
    size_t off = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = &a.pixels[(size_t{y} * a.width + x) * a.channels];
            const uint8_t* q = &b.pixels[(size_t{y} * b.width + (b.width - 1 - x)) * b.channels];
            off += std::abs(p[0] - q[0]) > 2 || std::abs(p[1] - q[1]) > 2 || std::abs(p[2] - q[2]) > 2;
        }
    return off;
}

// Of the pixels that are not grey, those whose blue leads red and green.
size_t wecap_bluish(const PngPicture& p) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.pixels.size(); i += p.channels) {
        const uint8_t* c = &p.pixels[i];
        n += !wecap_grey(c) && c[2] > c[0] + 20 && c[2] > c[1] + 20;
    }
    return n;
}

TEST_F(WeaponEffectsCapture, TheReticlesTheBeamAndTheFistEachWhereTheyStandAndMirrored) {
    struct Case {
        const char* name;
        WeScene scene;
        bool mirror;
        WeCount least, most;  // of the not-grey pixels
        size_t blue_tenths;   // the share of them whose blue leads, at least
        uint64_t digest;
    };
    const Case cases[] = {
        // Two squares of 1.2 x 1.2 units at 8 units, up on the left.
        {"reticles", WeScene::Reticles, false, {6000, 0, 0}, {12000, 0, 0}, 9, 0xa2ab63af63d3db54u},
        {"reticles-mirrored", WeScene::Reticles, true, {0, 6000, 0}, {0, 12000, 0}, 9, 0x85ca9d07f9bc661du},
        // Five segments of beam across the lower half, blue about a white core.
        {"tesla", WeScene::TeslaBeam, false, {0, 0, 8000}, {0, 0, 40000}, 6, 0xfa2af40daa2dd191u},
        // The 1.5-unit glow square (blue-grey) and the white arcs up on the right.
        {"fist", WeScene::FistGlow, false, {0, 4000, 0}, {0, 12000, 0}, 3, 0xcf47d3ef6a2789e2u},
    };
    std::vector<PngPicture> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pictures.push_back(capture(fmt::format("{}.png", c.name), c.scene, c.mirror));
        const WeCount n = wecap_count(pictures.back());
        EXPECT_GE(n.upper_left, c.least.upper_left);
        EXPECT_LE(n.upper_left, c.most.upper_left);
        EXPECT_GE(n.upper_right, c.least.upper_right);
        EXPECT_LE(n.upper_right, c.most.upper_right);
        EXPECT_GE(n.lower, c.least.lower);
        EXPECT_LE(n.lower, c.most.lower);
        EXPECT_GE(wecap_bluish(pictures.back()) * 10, (n.upper_left + n.upper_right + n.lower) * c.blue_tenths);
        // The pictures as recorded: a change of an effect's drawing moves them.
        const auto digest = png_pixel_digest(dir / fmt::format("{}.png", c.name));
        // Not fatal: the re-run of this test in a run's child reads the
        // pictures of the runs before it, which that child never made.
        EXPECT_TRUE(digest.has_value());
        if (digest) {
            EXPECT_EQ(*digest, c.digest) << fmt::format("digest {:#018x}", *digest);
        }
    }
    // The mirror pass flips the picture left for right, and nothing else.
    EXPECT_EQ(wecap_unmirrored(pictures[1], pictures[0]), 0u);
}

}  // namespace
}  // namespace qz::engine
