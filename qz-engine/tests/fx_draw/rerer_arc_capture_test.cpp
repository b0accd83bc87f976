// The rerer arc's bolts and the dodiv shimmer film drawn by FxDrawPlugin on
// SDL's offscreen driver and llvmpipe, through the game's own hooks at game
// frame 120: the arc (record 448) stretched across the middle of the view
// from (-0.8, 0, 0) to its target at (0.8, 0, 0), four bolts of 12 points
// at full colour; the film (record 456) of a panel at the origin scaled to
// 0.15, its six layers above the middle. Each picture is set against the
// same frame without the calls. The run happens in a child process, which
// ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <optional>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/fx_capture_shot.hpp"
#include "qz-engine/tests/support/fx_hook_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/moby_update/classes/units/rerer/arc.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::engine::rerer_arc_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace rap = game::rerer_arc_pvar;

constexpr std::array<uint8_t, 3> kArcCaptureClear{100, 100, 100};
constexpr uint64_t kArcCaptureRow = 2, kArcCaptureTarget = 3, kFilmCaptureRow = 1;
constexpr uint16_t kArcCaptureBolts = 448, kFilmCaptureLayers = 456;

enum class ArcCaptureShown { kNothing, kBolts, kFilm };

formats::Ps2Float arc_capture_w(float v) { return formats::Ps2Float::from_host(v); }
void arc_capture_put(std::vector<uint8_t>& b, uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
void arc_capture_put_i(std::vector<uint8_t>& b, uint64_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

[[noreturn]] void run_arc_capture_app(ArcCaptureShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(5);
    // The arc: bolts of 12 points along its x (toward the target), each
    // bent up and down a little, at the colour's full point (timer 22).
    game::MobyRecord& arc = play.game.tick.mobys.records[kArcCaptureRow];
    arc.class_id = game::kRererArcClass;
    arc.state = 1;
    arc.position = {arc_capture_w(-0.8f), arc_capture_w(0), arc_capture_w(0), arc_capture_w(1)};
    arc.pvars.assign(rap::kBlock, 0);
    arc_capture_put_i(arc.pvars, rap::kTarget, int32_t(kArcCaptureTarget));
    arc_capture_put_i(arc.pvars, rap::kPoints, 12);
    for (uint64_t b = 0; b < 4; ++b) {
        arc_capture_put_i(arc.pvars, rap::timer(b), 22);
        for (uint64_t i = 0; i < 12; ++i) {
            arc_capture_put(arc.pvars, rap::point(b, i), float(i) * 1.6f / 12.0f);
            arc_capture_put(arc.pvars, rap::point(b, i) + 8, (i % 2 == 0 ? 0.04f : -0.04f) * float(b + 1));
            arc_capture_put(arc.pvars, rap::point(b, i) + 12, 1.0f);
        }
    }
    game::MobyRecord& target = play.game.tick.mobys.records[kArcCaptureTarget];
    target.state = 1;
    target.position = {arc_capture_w(0.8f), arc_capture_w(0), arc_capture_w(0), arc_capture_w(1)};
    // The panel: identity rows at the origin, width and height scales 0.15.
    game::MobyRecord& panel = play.game.tick.mobys.records[kFilmCaptureRow];
    panel.class_id = 1378;
    panel.state = 1;
    panel.position = {arc_capture_w(0), arc_capture_w(0), arc_capture_w(0), arc_capture_w(1)};
    panel.matrix = {};
    panel.matrix[0] = panel.matrix[5] = panel.matrix[10] = panel.matrix[15] = arc_capture_w(1);
    panel.pvars.assign(8, 0);
    arc_capture_put(panel.pvars, 0, 0.15f);
    arc_capture_put(panel.pvars, 4, 0.15f);
    play.game.tick.frame = 120;
    play.game.game.run_frame = 120;
    if (shown == ArcCaptureShown::kBolts)
        play.game.game.deferred.calls = {{9, 0, kArcCaptureBolts, 0, uint32_t(kArcCaptureRow)}};
    if (shown == ArcCaptureShown::kFilm)
        play.game.game.deferred.calls = {{9, 0, kFilmCaptureLayers, 0, uint32_t(kFilmCaptureRow)}};
    // White texels of full alpha (textures 14 and 44 among them): the
    // vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 48, .clear = kArcCaptureClear, .camera_distance = 2.0f});
}

FxShot capture_arc_shot(const fs::path& dir, ArcCaptureShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_arc_capture_app(shown); });
}

// The pixels that differ from the plain frame, by the view's third (upper,
// middle, lower) and half (left, right), and how many of them are brighter
// in every channel or lean to green.
struct ArcCapturePixels {
    size_t upper = 0, middle = 0, lower = 0, left = 0, right = 0, brighter = 0, greenish = 0;
};

ArcCapturePixels arc_capture_pixels(const PngPicture& shot, const PngPicture& plain) {
    ArcCapturePixels out;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t* q, int) {
        if (y < shot.height / 3) ++out.upper;
        else if (y < 2 * shot.height / 3) ++out.middle;
        else ++out.lower;
        (x < shot.width / 2 ? out.left : out.right) += 1;
        out.brighter += p[0] > q[0] && p[1] > q[1] && p[2] > q[2];
        out.greenish += p[1] > p[0] + 5 && p[1] > p[2];
    });
    return out;
}

struct RererArcCapture : CaptureFixture {
    RererArcCapture() : CaptureFixture("rerer-arc-capture-") {}
};

// The bolts make a bright band through the middle third, on both sides of
// the middle (the arc's ribbon and the target's mirrored one); the film
// fills a green patch above the middle and nothing below it. Both pictures'
// digests are pinned.
TEST_F(RererArcCapture, TheBoltsCrossTheMiddleAndTheFilmStandsAboveIt) {
    const FxShot bolts_shot = capture_arc_shot(dir, ArcCaptureShown::kBolts, "bolts.png");
    const FxShot film_shot = capture_arc_shot(dir, ArcCaptureShown::kFilm, "film.png");
    const PngPicture plain = capture_arc_shot(dir, ArcCaptureShown::kNothing, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const ArcCapturePixels b = arc_capture_pixels(bolts_shot.picture, plain);
    EXPECT_GT(b.middle, 800u) << "the bolts";
    EXPECT_EQ(b.upper + b.lower, 0u) << "within a band about the line";
    EXPECT_GT(b.left, b.middle / 4) << "from the arc";
    EXPECT_GT(b.right, b.middle / 4) << "to the target";
    EXPECT_GT(b.brighter, b.middle * 9 / 10) << "the bolts light the view up";
    const ArcCapturePixels f = arc_capture_pixels(film_shot.picture, plain);
    EXPECT_GT(f.upper + f.middle, 1500u) << "the film";
    EXPECT_EQ(f.lower, 0u) << "nothing below the panel";
    EXPECT_GT(f.left, (f.upper + f.middle) / 4);
    EXPECT_GT(f.right, (f.upper + f.middle) / 4);
    EXPECT_GT(f.greenish, (f.upper + f.middle) * 9 / 10) << "the film's green";
    ASSERT_TRUE(bolts_shot.digest.has_value());
    ASSERT_TRUE(film_shot.digest.has_value());
    EXPECT_EQ(*bolts_shot.digest, 0xf058584760c0e151ull) << fmt::format("bolts digest {:#018x}", *bolts_shot.digest);
    EXPECT_EQ(*film_shot.digest, 0xdedc9bf4a949f1e8ull) << fmt::format("film digest {:#018x}", *film_shot.digest);
}

}  // namespace
}  // namespace qz::engine::rerer_arc_capture_tests
