// The hover zapper's glow and arc drawn by FxDrawPlugin on SDL's offscreen
// driver and llvmpipe, through the game's own hooks: the glow (record 44, an
// added square in the colour word's red, green and blue) above and right of
// the middle, and the arc (record 45, six blended quads) from the zapper's
// recorded joint point to the hero across the lower half, over a grey clear
// colour. Each picture is set against the same frame without the zapper's
// calls. The run happens in a child process, which ends with the status the
// application ended with.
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
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"

namespace qz::engine::hover_zapper_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace zpv = game::hover_zapper_pv;

constexpr std::array<uint8_t, 3> kZapperClear{100, 100, 100};
constexpr uint64_t kZapperRowHere = 2;
// The arc's joint point and the hero it reaches (a quarter under the arc's
// end), the glow's point.
constexpr std::array<float, 3> kZapperJoint = {-0.7f, 0.0f, -0.4f};
constexpr std::array<float, 3> kZapperHero = {0.5f, 0.0f, -0.65f};
constexpr std::array<float, 3> kZapperGlow = {0.6f, 0.0f, 0.45f};

enum class ZapperShown { kNothing, kRed, kGreen };

void zapper_put_f32(std::vector<uint8_t>& b, uint64_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

[[noreturn]] void run_zapper_app(ZapperShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    game::MobyRecord& hero = play.game.tick.mobys.records[0];
    hero.position = {formats::Ps2Float::from_host(kZapperHero[0]), formats::Ps2Float::from_host(kZapperHero[1]),
                     formats::Ps2Float::from_host(kZapperHero[2]), {}};
    game::MobyRecord& m = play.game.tick.mobys.records[kZapperRowHere];
    m.class_id = 252;
    m.pvars.assign(game::kHoverZapperBlock, 0);
    // Its colour word: red while it warns and strikes, green at rest.
    m.colour = shown == ZapperShown::kGreen ? std::array<uint8_t, 4>{30, 200, 30, 0x80}
                                            : std::array<uint8_t, 4>{200, 30, 30, 0x80};
    for (size_t k = 0; k < 3; ++k) zapper_put_f32(m.pvars, zpv::kGlowPoint + 4 * k, kZapperGlow[k]);
    const int32_t target = 1;  // the hero's row, plus one
    std::memcpy(m.pvars.data() + zpv::kArcTarget, &target, 4);
    // The bends a strike writes: a third and two thirds along, off to the side.
    zapper_put_f32(m.pvars, zpv::kBend1At, 1.0f / 3.0f);
    zapper_put_f32(m.pvars, zpv::kBend2At, 2.0f / 3.0f);
    zapper_put_f32(m.pvars, zpv::kBend1Y, 0.0f);
    zapper_put_f32(m.pvars, zpv::kBend1Z, 0.1f);
    zapper_put_f32(m.pvars, zpv::kBend2Y, 0.0f);
    zapper_put_f32(m.pvars, zpv::kBend2Z, -0.1f);
    game::MobyTransform joint{};
    joint[0] = joint[5] = joint[10] = joint[15] = formats::Ps2Float::from_host(1.0f);
    for (size_t k = 0; k < 3; ++k) joint[12 + k] = formats::Ps2Float::from_host(kZapperJoint[k]);
    play.game.game.deferred.transforms[kZapperRowHere] = joint;
    play.game.tick.frame = 1;
    if (shown != ZapperShown::kNothing) {
        play.game.game.deferred.calls = {{8, 0, 44, 0, uint32_t(kZapperRowHere)}};
        play.game.game.deferred.second = {{9, 0, 45, 0, uint32_t(kZapperRowHere)}};
    }
    // White texels of full alpha (the arc's texture 14 among them): the
    // vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 16, .clear = kZapperClear, .camera_distance = 2.0f});
}

using ZapperShot = FxShot;

ZapperShot capture_zapper(const fs::path& dir, ZapperShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_zapper_app(shown); });
}

// The pixels that differ from the plain frame: in the glow's quarter (upper
// right) with which channel leads them, and in the arc's band (the lower
// half) left and right of the middle.
struct ZapperPixels {
    size_t glow = 0, glow_red = 0, glow_green = 0;
    size_t arc_left = 0, arc_right = 0;
};

ZapperPixels zapper_pixels(const PngPicture& shot, const PngPicture& plain) {
    ZapperPixels out;
    const uint32_t cx = shot.width / 2, cy = shot.height / 2;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t*, int) {
        if (y < cy && x > cx) {
            ++out.glow;
            out.glow_red += p[0] > p[1] + 20 && p[0] > p[2] + 20;
            out.glow_green += p[1] > p[0] + 20 && p[1] > p[2] + 20;
        } else if (y > cy) {
            (x < cx ? out.arc_left : out.arc_right) += 1;
        }
    });
    return out;
}

struct HoverZapperCapture : CaptureFixture {
    HoverZapperCapture() : CaptureFixture("hover-zapper-capture-") {}
};

// Warning: the glow shows red in its quarter and the arc reaches across the
// lower half from the zapper's joint (left) to the hero (right of the
// middle); at rest the same glow is green. The plain frame is the clear
// colour alone. The red picture's digest is pinned.
TEST_F(HoverZapperCapture, TheArcReachesTheHeroAndTheGlowTurnsRed) {
    const ZapperShot red_shot = capture_zapper(dir, ZapperShown::kRed, "red.png");
    const PngPicture plain = capture_zapper(dir, ZapperShown::kNothing, "plain.png").picture;
    const PngPicture& red = red_shot.picture;
    const PngPicture green = capture_zapper(dir, ZapperShown::kGreen, "green.png").picture;
    ASSERT_GT(plain.width, 0u);
    const ZapperPixels r = zapper_pixels(red, plain);
    const ZapperPixels g = zapper_pixels(green, plain);
    EXPECT_GT(r.glow, 300u) << "the glow";
    EXPECT_GT(r.glow_red, r.glow * 9 / 10) << "red";
    EXPECT_EQ(r.glow_green, 0u);
    EXPECT_GT(g.glow_green, g.glow * 9 / 10) << "green at rest";
    EXPECT_NEAR(double(g.glow), double(r.glow), 0.1 * double(r.glow)) << "the same square";
    EXPECT_GT(r.arc_left, 1500u) << "the arc from the joint";
    EXPECT_GT(r.arc_right, 300u) << "to the hero";
    EXPECT_EQ(r.arc_left, g.arc_left) << "the arc does not take the glow's colour";
    EXPECT_EQ(r.arc_right, g.arc_right);
    // The red picture as recorded: a change of the arc, the glow or their
    // drawing moves it.
    ASSERT_TRUE(red_shot.digest.has_value());
    EXPECT_EQ(*red_shot.digest, 0x3e9f6def056efa00ull) << fmt::format("digest {:#018x}", *red_shot.digest);
}

}  // namespace
}  // namespace qz::engine::hover_zapper_capture_tests
