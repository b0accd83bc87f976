// The laser gates' beams drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe, through the game's own batch hook: one kind-9 call of a gate
// draws the five red beams (ten quads, the outer ones fainter) of every
// active gate of its group, here two gates side by side in the upper half,
// while a third gate of another group in the lower half stays undrawn; a gate
// switched off drops out of its group's picture. Over a grey clear colour;
// the run happens in a child process, which ends with the status the
// application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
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
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::laser_gate_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kGateClear{100, 100, 100};
// Gates of group 1 in rows 2 and 3 (left and right of the middle), a gate of
// group 2 in row 4 below them.
constexpr uint64_t kGateLeft = 2, kGateRight = 3, kGateOther = 4;

enum class GateShown { kNothing, kGroupOne, kLeftOff };

void gate_place(game::MobyRecord& m, float x, float z, uint8_t group) {
    m.class_id = game::kLaserGateClass;
    m.state = game::laser_gate_state::kActive;
    m.group = group;
    m.pvars.assign(game::laser_gate_pvar::kBlock, 0);
    m.position = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(0.0f), formats::Ps2Float::from_host(z),
                  {}};
    // Rows shrunk so that the ten-unit beams, one unit apart, fit the view:
    // 0.8 wide, 0.1 apart.
    m.matrix = {};
    m.matrix[0] = m.matrix[15] = formats::Ps2Float::from_host(1.0f);
    m.matrix[4] = formats::Ps2Float::from_host(0.04f);
    m.matrix[10] = formats::Ps2Float::from_host(0.1f);
}

[[noreturn]] void run_gate_app(GateShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(6);
    auto& rows = play.game.tick.mobys.records;
    gate_place(rows[kGateLeft], -0.45f, 0.0f, 1);
    gate_place(rows[kGateRight], 0.45f, 0.0f, 1);
    gate_place(rows[kGateOther], 0.0f, -0.65f, 2);
    if (shown == GateShown::kLeftOff) rows[kGateLeft].state = game::laser_gate_state::kOff;
    auto& groups = play.game.game.groups.groups;
    groups.resize(3);
    groups[1] = std::vector<uint16_t>{uint16_t(kGateLeft), uint16_t(kGateRight), 0xFFFF};
    groups[2] = std::vector<uint16_t>{uint16_t(kGateOther), 0xFFFF};
    play.game.game.console_globals[game::kLaserGateFrameWord] = 21;  // the pulse's phase
    play.game.tick.frame = 1;
    if (shown != GateShown::kNothing) {
        const std::optional<uint16_t> record = game::unit_record_at(game::kLaserGateLevel, game::kLaserGateAddress);
        if (!record) std::_Exit(3);
        // The call the right gate queued: group 1's beams.
        play.game.game.deferred.calls = {
            game::deferred_call_of(uint32_t{*record} << 16 | game::deferred_kind::kBatches, kGateRight)};
    }
    // White texels of full alpha (the beams' texture 19 among them).
    run_fx_hook_capture(std::move(play), {.white_textures = 24, .clear = kGateClear, .camera_distance = 2.0f});
}

using GateShot = FxShot;

GateShot capture_gates(const fs::path& dir, GateShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_gate_app(shown); });
}

// The pixels that differ from the plain frame, by where they lie: the upper
// half left and right of the middle, the lower half; and how many of them
// are red (red leads green and blue).
struct GatePixels {
    size_t upper_left = 0, upper_right = 0, lower = 0, red = 0, all = 0;
};

GatePixels gate_pixels(const PngPicture& shot, const PngPicture& plain) {
    GatePixels out;
    const uint32_t cx = shot.width / 2, cy = shot.height / 2;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t*, int) {
        ++out.all;
        out.red += p[0] > p[1] + 20 && p[0] > p[2] + 20;
        if (y >= cy + shot.height / 8) {
            ++out.lower;
        } else {
            (x < cx ? out.upper_left : out.upper_right) += 1;
        }
    });
    return out;
}

struct LaserGateCapture : CaptureFixture {
    LaserGateCapture() : CaptureFixture("laser-gate-capture-") {}
};

TEST_F(LaserGateCapture, OneCallDrawsTheBeamsOfItsGroupAndNoneOfAnother) {
    const GateShot shot = capture_gates(dir, GateShown::kGroupOne, "group-one.png");
    const PngPicture plain = capture_gates(dir, GateShown::kNothing, "plain.png").picture;
    const PngPicture left_off = capture_gates(dir, GateShown::kLeftOff, "left-off.png").picture;
    ASSERT_GT(plain.width, 0u);
    const GatePixels g = gate_pixels(shot.picture, plain);
    EXPECT_GT(g.upper_left, 1500u) << "the left gate's beams";
    EXPECT_GT(g.upper_right, 1500u) << "the right gate's beams";
    EXPECT_NEAR(double(g.upper_left), double(g.upper_right), 0.1 * double(g.upper_right)) << "the same five beams";
    EXPECT_EQ(g.lower, 0u) << "the other group's gate is not drawn";
    EXPECT_EQ(g.red, g.all) << "red beams only";
    const GatePixels off = gate_pixels(left_off, plain);
    EXPECT_EQ(off.upper_left, 0u) << "a gate switched off draws nothing";
    EXPECT_EQ(off.upper_right, g.upper_right) << "its neighbour keeps its beams";
    // The picture as recorded: a change of the beams, their pulse or their
    // drawing moves it.
    ASSERT_TRUE(shot.digest.has_value());
    EXPECT_EQ(*shot.digest, 0x889d4776dc1eef3dull) << fmt::format("digest {:#018x}", *shot.digest);
}

}  // namespace
}  // namespace qz::engine::laser_gate_capture_tests
