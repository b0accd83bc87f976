// Glass panes 0 and 4 drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe, through the game's own glass hook: pane 0 (left) is four quads
// with a plane each, one of them turned away from the glass camera point,
// drawn in its faint grey layer and its bright layer; pane 4 (right) is four
// quads without planes, drawn in the grey layer alone. Each picture is set
// against the same frame without the calls, over a dark clear colour; the
// run happens in a child process, which ends with the status the
// application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <bit>
#include <memory>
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
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::ririz_glass_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kGlassCaptureClear{30, 30, 30};
constexpr uint32_t kGlassCaptureLevel = 6;
// The glass camera point, in front of the panes (toward -y).
constexpr game::OverlayPoint3 kGlassCaptureCamera{0.0f, -10.0f, 0.0f};

enum class GlassShown { kNothing, kPaneZero, kBoth };

// A pane of 2 x 2 quads over x0 .. x0 + 3, z -1.5 .. 1.5 in the plane y = 0:
// quads lower left, lower right, upper left, upper right, corners in strip
// order. With planes, every quad's faces the glass camera but the upper
// right one's.
game::OverlayMesh glass_capture_pane(float x0, bool planes) {
    game::OverlayMesh pane;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            pane.positions.push_back({x0 + 1.5f * float(c), 0.0f, -1.5f + 1.5f * float(r)});
            pane.uvs.push_back({0.5f * float(c), 0.5f * float(r)});
        }
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const auto corner = [](int rr, int cc) {
                const auto n = static_cast<uint16_t>(3 * rr + cc);
                return game::BubbleCorner{n, n};
            };
            pane.quads.push_back({corner(r, c), corner(r + 1, c), corner(r, c + 1), corner(r + 1, c + 1)});
        }
    if (planes) {
        pane.extra.emplace();
        for (size_t q = 0; q < pane.quads.size(); ++q) {
            const float ny = q == 3 ? 1.0f : -1.0f;
            pane.extra->push_back({pane.positions[pane.quads[q][0].position], {0.0f, ny, 0.0f}});
        }
    }
    return pane;
}

[[noreturn]] void run_glass_capture_app(GlassShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(3);
    play.game.tick.mobys.records[1].state = 1;
    auto panes = std::make_shared<std::vector<game::OverlayMesh>>(7);
    (*panes)[0] = glass_capture_pane(-3.5f, true);
    (*panes)[4] = glass_capture_pane(0.5f, false);
    play.game.game.glass_meshes = panes;
    auto& words = play.game.game.console_globals;
    words[game::glass_words::kCameraX] = std::bit_cast<uint32_t>(kGlassCaptureCamera[0]);
    words[game::glass_words::kCameraY] = std::bit_cast<uint32_t>(kGlassCaptureCamera[1]);
    words[game::glass_words::kCameraZ] = std::bit_cast<uint32_t>(kGlassCaptureCamera[2]);
    play.game.tick.frame = 1;
    const auto call = [](uint32_t pane) {
        const std::optional<uint16_t> record =
            game::unit_record_at(kGlassCaptureLevel, game::kGlassPaneAddresses[pane]);
        if (!record) std::_Exit(3);
        return game::deferred_call_of(uint32_t{*record} << 16 | game::deferred_kind::kBatches, 1);
    };
    if (shown != GlassShown::kNothing) play.game.game.deferred.calls.push_back(call(0));
    if (shown == GlassShown::kBoth) play.game.game.deferred.calls.push_back(call(4));
    // White texels of full alpha (the grey layer's texture 21 and the bright
    // layer's 42 among them).
    run_fx_hook_capture(std::move(play), {.white_textures = 48, .clear = kGlassCaptureClear, .camera_distance = 10.0f});
}

FxShot capture_glass(const fs::path& dir, GlassShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_glass_capture_app(shown); });
}

// The pixels that differ from the plain frame, in the four quarters of the
// picture's middle band (left half: pane 0, right half: pane 4; each split
// at the middle row), with the brightest of each side.
struct GlassPixels {
    size_t left_low = 0, left_high = 0, right_low = 0, right_high = 0;
    int left_peak = 0, right_peak = 0;
};

GlassPixels glass_pixels(const PngPicture& shot, const PngPicture& plain) {
    GlassPixels out;
    const uint32_t cx = shot.width / 2, cy = shot.height / 2;
    for_each_changed_pixel(shot, plain, 6, [&](uint32_t x, uint32_t y, const uint8_t*, const uint8_t*, int d) {
        const bool low = y >= cy;
        if (x < cx) {
            (low ? out.left_low : out.left_high) += 1;
            out.left_peak = std::max(out.left_peak, d);
        } else {
            (low ? out.right_low : out.right_high) += 1;
            out.right_peak = std::max(out.right_peak, d);
        }
    });
    return out;
}

struct RirizGlassCapture : CaptureFixture {
    RirizGlassCapture() : CaptureFixture("ririz-glass-capture-") {}
};

// Pane 0's call alone draws on the left only: its lower quads and its upper
// left one, its upper right quad (turned away) left out, so the upper left
// quarter holds about half of what the lower one does. Pane 4's call adds
// the right side, all four quads (no planes, nothing left out), fainter
// than pane 0 (its grey layer alone). The picture of both is pinned.
TEST_F(RirizGlassCapture, PaneZeroDrawsBothLayersBarTheQuadTurnedAwayAndPaneFourItsGreyLayer) {
    const PngPicture plain = capture_glass(dir, GlassShown::kNothing, "plain.png").picture;
    const PngPicture zero = capture_glass(dir, GlassShown::kPaneZero, "zero.png").picture;
    const FxShot both = capture_glass(dir, GlassShown::kBoth, "both.png");
    ASSERT_GT(plain.width, 0u);
    const GlassPixels a = glass_pixels(zero, plain);
    const GlassPixels b = glass_pixels(both.picture, plain);
    EXPECT_GT(a.left_low, 3000u) << "pane 0's lower quads";
    EXPECT_NEAR(double(a.left_high), 0.5 * double(a.left_low), 0.1 * double(a.left_low))
        << "its upper left quad alone above";
    EXPECT_EQ(a.right_low + a.right_high, 0u) << "nothing on the right without pane 4's call";
    EXPECT_GT(b.right_low, 3000u) << "pane 4's lower quads";
    EXPECT_NEAR(double(b.right_high), double(b.right_low), 0.1 * double(b.right_low)) << "and both upper ones";
    EXPECT_LT(b.right_peak, b.left_peak) << "the grey layer alone is fainter";
    EXPECT_EQ(b.left_low, a.left_low) << "pane 4 leaves pane 0 alone";
    ASSERT_TRUE(both.digest.has_value());
    EXPECT_EQ(*both.digest, 0x0d91a4acb3b50825ull) << fmt::format("digest {:#018x}", *both.digest);
}

}  // namespace
}  // namespace qz::engine::ririz_glass_capture_tests
