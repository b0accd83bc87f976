// The light fixture's glow drawn by FxDrawPlugin on SDL's offscreen driver
// and llvmpipe, through the game's own hook: a fixture whose published beam
// frame centres the glow left of the middle in the upper half, spanned by
// the frame's x and z rows at half-size 0.8, in a red colour word with its
// beam strength as alpha (the batch call of record 88, kind 9, texture 11),
// over a grey clear colour. The picture is set against the same frame
// without the call. The run happens in a child process, which ends with the
// status the application ended with.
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
#include "qz-game/src/moby_update/classes/units/rorive/light_fixture.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/searchlight.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::fixture_glow_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace lgp = game::light_fixture_glow_pvar;

constexpr std::array<uint8_t, 3> kFixtureGlowClear{90, 90, 90};
constexpr uint64_t kFixtureGlowRow = 1;

[[noreturn]] void run_fixture_glow_app(bool shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(3);
    game::MobyRecord& m = play.game.tick.mobys.records[kFixtureGlowRow];
    m.class_id = game::kLightFixtureClass;
    m.state = 1;
    m.always_active = 1;
    m.pvars.assign(lgp::kBlock, 0);
    const uint32_t alpha = 0x80, colour = 0x001818c0u;  // red leads
    const float half = 0.8f;
    std::memcpy(m.pvars.data() + lgp::kAlpha, &alpha, 4);
    std::memcpy(m.pvars.data() + lgp::kColour, &colour, 4);
    std::memcpy(m.pvars.data() + lgp::kHalfSize, &half, 4);
    // Rows 1 and 2 the square's axes (x and z), row 3 its centre, left of
    // the middle in the upper half.
    game::MobyTransform frame{};
    const std::array<float, 16> words = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -1.2f, 0, 1.0f, 1};
    for (size_t i = 0; i < 16; ++i) frame[i] = formats::Ps2Float::from_host(words[i]);
    play.game.game.deferred.transforms[kFixtureGlowRow] = frame;
    play.game.game.run_frame = 1;
    play.game.tick.frame = 1;
    const uint16_t record =
        game::unit_record_at(game::kLightFixtureBeamLevel, game::kLightFixtureBeamAddress).value_or(0);
    if (shown)
        play.game.game.deferred.calls.push_back({game::deferred_kind::kBatches, 0, record, 0, kFixtureGlowRow});
    // White texels of full alpha (the glow's texture 11 among them): the
    // vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 12, .clear = kFixtureGlowClear, .camera_distance = 6.0f, .advance_frames = false});
}

using FixtureGlowShot = FxShot;

FixtureGlowShot capture_fixture_glow(const fs::path& dir, bool shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_fixture_glow_app(shown); });
}

// The pixels that differ from the plain frame, by quadrant, and how many of
// them red leads.
struct FixtureGlowPixels {
    size_t upper_left = 0, elsewhere = 0, red = 0;
};

FixtureGlowPixels fixture_glow_pixels(const PngPicture& shot, const PngPicture& plain) {
    FixtureGlowPixels out;
    const uint32_t cx = shot.width / 2, cy = shot.height / 2;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t*, int) {
        (x < cx && y < cy ? out.upper_left : out.elsewhere) += 1;
        out.red += p[0] > p[1] + 20 && p[0] > p[2] + 20;
    });
    return out;
}

struct FixtureGlowCapture : CaptureFixture {
    FixtureGlowCapture() : CaptureFixture("fixture-glow-capture-") {}
};

// The glow's call draws one red square left of the middle in the upper half
// and nothing else; the plain frame is the clear colour alone. The picture
// with the glow is pinned.
TEST_F(FixtureGlowCapture, TheGlowSquareShowsRedAtItsPublishedCentre) {
    const PngPicture plain = capture_fixture_glow(dir, false, "plain.png").picture;
    const FixtureGlowShot shot = capture_fixture_glow(dir, true, "glow.png");
    ASSERT_GT(plain.width, 0u);
    const FixtureGlowPixels g = fixture_glow_pixels(shot.picture, plain);
    EXPECT_GT(g.upper_left, 300u) << "the square";
    EXPECT_EQ(g.elsewhere, 0u) << "only about its centre";
    EXPECT_GT(g.red, g.upper_left * 9 / 10) << "in its colour";
    ASSERT_TRUE(shot.digest.has_value());
    EXPECT_EQ(*shot.digest, 0xb31393538fcc3866ull) << fmt::format("digest {:#018x}", *shot.digest);
}

}  // namespace
}  // namespace qz::engine::fixture_glow_capture_tests
