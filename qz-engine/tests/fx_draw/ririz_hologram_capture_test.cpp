// The bot pads' holograms and the fighter's wave drawn by FxDrawPlugin on
// SDL's offscreen driver and llvmpipe, through the game's own hooks: one
// kind-9 call per pad draws its fan and ring, here two pads left and right
// of the middle, one of them at strength 0 in a second picture (its fan a
// line, its ring a point); one kind-9 call of the fighter draws its wave, a
// ring of sixteen points facing the camera. Over a grey clear colour; each
// run happens in a child process, which ends with the status the
// application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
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
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/bot_pad.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/fighter_wave.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::ririz_hologram_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kHologramClear{100, 100, 100};
constexpr uint64_t kPadLeft = 2, kPadRight = 3, kFighter = 4;
constexpr uint32_t kHologramLevel = 6;

enum class HologramShown { kNothing, kPads, kRightWeak, kWave };

formats::Ps2Float hw(float v) { return formats::Ps2Float::from_host(v); }

void hologram_pad_place(game::MobyArray& table, uint64_t row, float x, float strength) {
    table.records[row].pvars.assign(game::bot_pad_pvar::kBlock, 0);
    table.records[row].position = {hw(x), hw(0.0f), hw(-1.2f), {}};
    game::pvar_write_f32(table, row, game::bot_pad_pvar::kScroll, hw(0.25f));
    game::pvar_write_f32(table, row, game::bot_pad_pvar::kRingPhase, hw(0.5f));
    game::pvar_write_f32(table, row, game::bot_pad_pvar::kStrength, hw(strength));
    game::pvar_write_f32(table, row, game::bot_pad_pvar::kFacing, hw(1.5707964f));  // fan across x
}

void hologram_wave_place(game::MobyArray& table, uint64_t row) {
    namespace fwp = game::fighter_wave_pvar;
    table.records[row].pvars.assign(fwp::kBlock, 0);
    game::pvar_write_vec4(table, row, fwp::kCentre, {hw(0), hw(0), hw(0), hw(1)});
    for (uint64_t k = 0; k < game::kFighterWavePoints; ++k) {
        const float a = 0.4f * static_cast<float>(k);
        game::pvar_write_vec4(table, row, fwp::kPoints + 16 * k,
                              {hw(1.0f * game::host::cos_f32(a)), hw(0.0f), hw(0.8f * game::host::sin_f32(a)), hw(1.0f)});
        game::pvar_write_f32(table, row, fwp::kOffsets + 4 * k, hw(0.01f * static_cast<float>(k)));
    }
}

uint16_t hologram_record(uint32_t address) {
    const std::optional<uint16_t> record = game::unit_record_at(kHologramLevel, address);
    if (!record) std::_Exit(3);
    return *record;
}

[[noreturn]] void run_hologram_app(HologramShown shown) {
    gameplay::Play play;
    auto& table = play.game.tick.mobys;
    table.records.resize(6);
    hologram_pad_place(table, kPadLeft, -0.5f, 0.3f);
    hologram_pad_place(table, kPadRight, 0.5f, shown == HologramShown::kRightWeak ? 0.0f : 0.3f);
    hologram_wave_place(table, kFighter);
    play.game.tick.frame = 1;
    const auto batches = [](uint16_t record, uint64_t row) {
        return game::deferred_call_of(uint32_t{record} << 16 | game::deferred_kind::kBatches, row);
    };
    if (shown == HologramShown::kPads || shown == HologramShown::kRightWeak) {
        const uint16_t pad = hologram_record(game::kBotPadHologramAddress);
        play.game.game.deferred.calls = {batches(pad, kPadLeft), batches(pad, kPadRight)};
    } else if (shown == HologramShown::kWave) {
        play.game.game.deferred.calls = {batches(hologram_record(game::kFighterWaveAddress), kFighter)};
    }
    // White texels of full alpha (textures 11, 24 and 27 among them).
    run_fx_hook_capture(std::move(play), {.white_textures = 32, .clear = kHologramClear, .camera_distance = 2.0f});
}

using HologramShot = FxShot;

HologramShot capture_holograms(const fs::path& dir, HologramShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_hologram_app(shown); });
}

// The pixels that differ from the plain frame, left and right of the middle.
struct HologramPixels {
    size_t left = 0, right = 0;
};

HologramPixels hologram_pixels(const PngPicture& shot, const PngPicture& plain) {
    HologramPixels out;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t, const uint8_t*, const uint8_t*, int) {
        (x < shot.width / 2 ? out.left : out.right) += 1;
    });
    return out;
}

struct RirizHologramCapture : CaptureFixture {
    RirizHologramCapture() : CaptureFixture("ririz-hologram-capture-") {}
};

TEST_F(RirizHologramCapture, TwoPadsDrawTheirHologramsAndAWeakPadNone) {
    const HologramShot shot = capture_holograms(dir, HologramShown::kPads, "pads.png");
    const PngPicture plain = capture_holograms(dir, HologramShown::kNothing, "plain.png").picture;
    const PngPicture weak = capture_holograms(dir, HologramShown::kRightWeak, "right-weak.png").picture;
    ASSERT_GT(plain.width, 0u);
    const HologramPixels two = hologram_pixels(shot.picture, plain);
    EXPECT_GT(two.left, 500u) << "the left pad's fan";
    EXPECT_GT(two.right, 500u) << "the right pad's fan";
    EXPECT_NEAR(double(two.left), double(two.right), 0.1 * double(two.right)) << "the same hologram mirrored";
    const HologramPixels one = hologram_pixels(weak, plain);
    EXPECT_EQ(one.left, two.left) << "the left pad keeps its hologram";
    EXPECT_LT(one.right, two.right / 10) << "at strength 0 the fan is a line";
    ASSERT_TRUE(shot.digest.has_value());
    EXPECT_EQ(*shot.digest, 0x67e826378b809335ull) << fmt::format("digest {:#018x}", *shot.digest);
}

TEST_F(RirizHologramCapture, TheFightersWaveIsARingAboutTheMiddle) {
    const HologramShot shot = capture_holograms(dir, HologramShown::kWave, "wave.png");
    const PngPicture plain = capture_holograms(dir, HologramShown::kNothing, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const HologramPixels wave = hologram_pixels(shot.picture, plain);
    EXPECT_GT(wave.left, 300u);
    EXPECT_GT(wave.right, 300u);
    // The middle of the ring stays clear: the ribbons lean only 0.5 inward.
    const uint32_t cx = shot.picture.width / 2, cy = shot.picture.height / 2;
    const size_t at = 3 * (size_t{cy} * shot.picture.width + cx);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(shot.picture.pixels[at + c], plain.pixels[at + c]);
    ASSERT_TRUE(shot.digest.has_value());
    EXPECT_EQ(*shot.digest, 0x3c1f3a1eab01641full) << fmt::format("digest {:#018x}", *shot.digest);
}

}  // namespace
}  // namespace qz::engine::ririz_hologram_capture_tests
