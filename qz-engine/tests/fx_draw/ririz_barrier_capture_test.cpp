// The energy barrier's beams and the beam curtain drawn by FxDrawPlugin on
// SDL's offscreen driver and llvmpipe, through the game's own batch hooks:
// the barrier's kind-9 call draws the shared beam set's four wobbling beams
// in its nine copies (turned a sixth of a turn either way and shifted along
// its frame: a star of beams) in the upper part, the curtain's call its own
// four beams at its four heights across the lower part. Each picture is set against the same
// frame without the calls, over a grey clear colour; the run happens in a
// child process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <bit>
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
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::ririz_barrier_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kBeamCaptureClear{90, 90, 90};
constexpr uint16_t kBeamCaptureBarrierClass = 1035;
constexpr uint32_t kBeamCaptureLevel = 6;
// The barrier in row 1 (upper half), the curtain in row 2 (lower half).
constexpr uint64_t kBeamCaptureBarrier = 1, kBeamCaptureCurtain = 2;

enum class BeamShown { kNothing, kBarrier, kBoth };

formats::Ps2Float beam_capture_word(float v) { return formats::Ps2Float::from_host(v); }

// A beam set as the barriers leave it after 40 steps from a fixed seed:
// every beam laid anew at least once and drifting.
game::BeamSet beam_capture_set(float length, uint64_t axis) {
    game::BeamSet set;
    uint32_t seed = 0x1035u;
    for (int i = 0; i < 40; ++i) game::beam_set_step(set, seed, length, beam_capture_word(0.0066666673f), 45, axis);
    return set;
}

[[noreturn]] void run_beam_capture_app(BeamShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    auto& rows = play.game.tick.mobys.records;
    // The barrier turned a quarter about z, so that its beams run across the
    // picture, at full intensity.
    game::MobyRecord& b = rows[kBeamCaptureBarrier];
    b.class_id = kBeamCaptureBarrierClass;
    b.state = 1;
    b.pvars.assign(game::barrier_pvar::kBlock, 0);
    const float full = 1.0f;
    std::memcpy(b.pvars.data() + game::barrier_pvar::kIntensity, &full, 4);
    b.position = {beam_capture_word(0.0f), beam_capture_word(0.0f), beam_capture_word(4.0f), {}};
    b.rotation = {{}, {}, beam_capture_word(1.5707964f), {}};
    play.game.game.barrier_beams = beam_capture_set(5.0f, 1);
    // The curtain below it, its own beams in its block.
    game::MobyRecord& c = rows[kBeamCaptureCurtain];
    c.class_id = game::kCurtainClass;
    c.state = 2;
    c.pvars.assign(game::curtain_pvar::kBlock, 0);
    game::beam_set_write(beam_capture_set(9.5f, 0), c.pvars);
    c.position = {beam_capture_word(0.0f), beam_capture_word(0.0f), beam_capture_word(-9.5f), {}};
    play.game.game.console_globals[game::kBarrierPhaseWord] = std::bit_cast<uint32_t>(0.25f);
    play.game.game.console_globals[game::kCurtainPhaseWord] = std::bit_cast<uint32_t>(0.5f);
    play.game.tick.frame = 1;
    const std::optional<uint16_t> barrier = game::unit_record_at(kBeamCaptureLevel, game::kBarrierBeamsAddress);
    const std::optional<uint16_t> curtain = game::unit_record_at(kBeamCaptureLevel, game::kCurtainBeamsAddress);
    if (!barrier || !curtain) std::_Exit(3);
    const auto call = [](uint16_t record, uint64_t row) {
        return game::deferred_call_of(uint32_t{record} << 16 | game::deferred_kind::kBatches, row);
    };
    if (shown != BeamShown::kNothing) play.game.game.deferred.calls.push_back(call(*barrier, kBeamCaptureBarrier));
    if (shown == BeamShown::kBoth) play.game.game.deferred.calls.push_back(call(*curtain, kBeamCaptureCurtain));
    // White texels of full alpha (the beams' texture 14 among them).
    run_fx_hook_capture(std::move(play), {.white_textures = 24, .clear = kBeamCaptureClear, .camera_distance = 20.0f});
}

FxShot capture_beams(const fs::path& dir, BeamShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_beam_capture_app(shown); });
}

// The pixels that differ from the plain frame, above and below 5/8 of the
// height (the barrier's part and the curtain's), and how many of them
// lean to the beams' blue-violet (blue above green).
struct BeamPixels {
    size_t upper = 0, lower = 0, bluish = 0, all = 0;
    size_t upper_rows = 0;  // rows of the upper part with a beam pixel
};

BeamPixels beam_pixels(const PngPicture& shot, const PngPicture& plain) {
    BeamPixels out;
    const uint32_t cy = shot.height * 5 / 8;
    std::optional<uint32_t> last_upper_row;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t, uint32_t y, const uint8_t* p, const uint8_t*, int) {
        ++out.all;
        out.bluish += p[2] > p[1];
        if (y < cy) {
            ++out.upper;
            if (last_upper_row != y) ++out.upper_rows;
            last_upper_row = y;
        } else {
            ++out.lower;
        }
    });
    return out;
}

struct RirizBarrierCapture : CaptureFixture {
    RirizBarrierCapture() : CaptureFixture("ririz-barrier-capture-") {}
};

// The barrier's call alone draws in the upper part only, its copies spread
// over many rows (not one flat band); the curtain's call adds the lower part
// and leaves the upper as it was. The picture of both is pinned.
TEST_F(RirizBarrierCapture, TheBarrierDrawsItsNineCopiesAndTheCurtainItsFourLevels) {
    const PngPicture plain = capture_beams(dir, BeamShown::kNothing, "plain.png").picture;
    const PngPicture barrier = capture_beams(dir, BeamShown::kBarrier, "barrier.png").picture;
    const FxShot both = capture_beams(dir, BeamShown::kBoth, "both.png");
    ASSERT_GT(plain.width, 0u);
    const BeamPixels a = beam_pixels(barrier, plain);
    const BeamPixels b = beam_pixels(both.picture, plain);
    EXPECT_GT(a.upper, 1500u) << "the barrier's beams";
    EXPECT_EQ(a.lower, 0u) << "nothing below without the curtain's call";
    EXPECT_GT(a.upper_rows, plain.height / 6) << "the copies lie above and below one another";
    EXPECT_GT(a.bluish, a.all * 9 / 10) << "in the barrier's colour";
    EXPECT_GT(b.lower, 1500u) << "the curtain's beams";
    EXPECT_EQ(b.upper, a.upper) << "the curtain leaves the barrier's part alone";
    ASSERT_TRUE(both.digest.has_value());
    EXPECT_EQ(*both.digest, 0x012e49deff2514a5ull) << fmt::format("digest {:#018x}", *both.digest);
}

}  // namespace
}  // namespace qz::engine::ririz_barrier_capture_tests
