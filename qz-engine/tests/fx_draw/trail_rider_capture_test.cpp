// The trail riders' ribbon trails and glows drawn by FxDrawPlugin on SDL's
// offscreen driver and llvmpipe, through the game's own hooks: two riders of
// one group, each with five recorded segments of its three trails (the
// trails batch, kind 9: 30 quads faded along the trail, texture 19) running
// left to right across the lower half, and its three glows (the glows call,
// kind 8: added squares in the glow colour word) in the upper half, over a
// grey clear colour. Each picture is set against the same frame without the
// group's calls. The run happens in a child process, which ends with the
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
#include "qz-game/src/moby_update/classes/units/rorive/trail_rider.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::trail_rider_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace trp = game::trail_rider_pvar;

constexpr std::array<uint8_t, 3> kRiderCaptureClear{90, 90, 90};
// The riders' rows; both in group 0.
constexpr std::array<uint64_t, 2> kRiderCaptureRows = {1, 2};

enum class RiderShown { kNothing, kTrails, kBoth };

void rider_capture_vec(std::vector<uint8_t>& b, uint64_t at, float x, float y, float z) {
    const std::array<float, 4> v = {x, y, z, 1.0f};
    std::memcpy(b.data() + at, v.data(), 16);
}

[[noreturn]] void run_rider_capture_app(RiderShown shown) {
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    for (size_t n = 0; n < kRiderCaptureRows.size(); ++n) {
        game::MobyRecord& m = play.game.tick.mobys.records[kRiderCaptureRows[n]];
        m.class_id = game::kTrailRiderClass;
        m.state = 1;
        m.always_active = 1;
        m.group = 0;
        m.pvars.assign(trp::kBlock, 0);
        // Its trails: six points recorded (ring entries 10 .. 15, the newest
        // at 15), 0.7 apart from the left, its three trails a tenth apart in
        // height, the second rider's 0.6 lower.
        const uint16_t length = 5, head = 15;
        std::memcpy(m.pvars.data() + trp::kLength, &length, 2);
        std::memcpy(m.pvars.data() + trp::kHead, &head, 2);
        const float low = -0.9f - 0.6f * float(n);
        const std::array<uint64_t, 3> trails = {trp::kTrailA, trp::kTrailB, trp::kTrailC};
        for (size_t t = 0; t < trails.size(); ++t)
            for (uint64_t e = 10; e <= 15; ++e)
                rider_capture_vec(m.pvars, trails[t] + 16 * e, -1.75f + 0.7f * float(e - 10), 0.0f,
                                  low + 0.1f * float(t));
        // Its glows: three joints in a row in the upper half, the first
        // rider's left of the middle, the second's right of it, in its
        // colour word (red for the first rider, green for the second).
        for (uint64_t j = 0; j < 3; ++j)
            rider_capture_vec(m.pvars, trp::kJoints + 16 * j, -1.7f + 0.55f * float(j) + 2.3f * float(n), 0.0f, 1.0f);
        const uint32_t colour = n == 0 ? 0x301e1eb4u : 0x301eb41eu;
        std::memcpy(m.pvars.data() + trp::kGlowColour, &colour, 4);
    }
    play.game.game.groups.groups.assign(1, std::vector<uint16_t>{uint16_t(kRiderCaptureRows[0]),
                                                                 uint16_t(kRiderCaptureRows[1] | 0x8000u)});
    play.game.game.run_frame = 1;
    play.game.tick.frame = 1;
    const uint16_t glows = game::unit_record_at(game::kTrailRiderLevel, game::kTrailRiderGlowsAddress).value_or(0);
    const uint16_t trails = game::unit_record_at(game::kTrailRiderLevel, game::kTrailRiderTrailsAddress).value_or(0);
    if (shown != RiderShown::kNothing)
        play.game.game.deferred.calls.push_back({game::deferred_kind::kBatches, 0, trails, 0, kRiderCaptureRows[0]});
    if (shown == RiderShown::kBoth)
        play.game.game.deferred.calls.push_back({game::deferred_kind::kBillboards, 0, glows, 0, kRiderCaptureRows[0]});
    // White texels of full alpha (the trails' texture 19 among them): the
    // vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 20, .clear = kRiderCaptureClear, .camera_distance = 6.0f});
}

using RiderShot = FxShot;

RiderShot capture_riders(const fs::path& dir, RiderShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_rider_capture_app(shown); });
}

// The pixels that differ from the plain frame: in the upper half (the
// glows) with the channel that leads them, left and right of the middle;
// in the lower half (the trails) left and right of the middle.
struct RiderPixels {
    size_t glow = 0, glow_red_left = 0, glow_green_right = 0, glow_other = 0;
    size_t trail_left = 0, trail_right = 0;
};

RiderPixels rider_pixels(const PngPicture& shot, const PngPicture& plain) {
    RiderPixels out;
    const uint32_t cx = shot.width / 2, cy = shot.height / 2;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t*, int) {
        if (y < cy) {
            ++out.glow;
            const bool red = p[0] > p[1] + 20 && p[0] > p[2] + 20;
            const bool green = p[1] > p[0] + 20 && p[1] > p[2] + 20;
            out.glow_red_left += red && x < cx;
            out.glow_green_right += green && x > cx;
            out.glow_other += !red && !green;
        } else {
            (x < cx ? out.trail_left : out.trail_right) += 1;
        }
    });
    return out;
}

struct TrailRiderCapture : CaptureFixture {
    TrailRiderCapture() : CaptureFixture("trail-rider-capture-") {}
};

// The trails batch alone draws the two riders' ribbons across the lower
// half, on both sides of the middle, and nothing in the upper half; with the
// glows call too the first rider's three squares show red left of the
// middle, the second's green right of it, the trails as they were. The
// plain frame is the clear colour alone. The picture of both is pinned.
TEST_F(TrailRiderCapture, TheTrailsCrossTheLowerHalfAndTheGlowsShowInTheirColours) {
    const PngPicture plain = capture_riders(dir, RiderShown::kNothing, "plain.png").picture;
    const PngPicture trails = capture_riders(dir, RiderShown::kTrails, "trails.png").picture;
    const RiderShot both_shot = capture_riders(dir, RiderShown::kBoth, "both.png");
    ASSERT_GT(plain.width, 0u);
    const RiderPixels t = rider_pixels(trails, plain);
    const RiderPixels b = rider_pixels(both_shot.picture, plain);
    EXPECT_GT(t.trail_left, 500u) << "the trails from the left";
    EXPECT_GT(t.trail_right, 500u) << "to the right";
    EXPECT_EQ(t.glow, 0u) << "no glows without their call";
    EXPECT_GT(b.glow_red_left, 300u) << "the first rider's glows";
    EXPECT_GT(b.glow_green_right, 300u) << "the second's";
    EXPECT_LT(b.glow_other, b.glow / 10) << "each in its colour";
    EXPECT_EQ(b.trail_left, t.trail_left) << "the trails do not take the glows' colour";
    EXPECT_EQ(b.trail_right, t.trail_right);
    ASSERT_TRUE(both_shot.digest.has_value());
    EXPECT_EQ(*both_shot.digest, 0xab57156bbe40b6b3ull) << fmt::format("digest {:#018x}", *both_shot.digest);
}

}  // namespace
}  // namespace qz::engine::trail_rider_capture_tests
