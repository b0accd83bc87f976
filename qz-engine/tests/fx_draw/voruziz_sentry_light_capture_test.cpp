// The sentry's light drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe, its two records' effect requests apart: the spot record draws the
// lit spot its searchlight throws on the ground, the controller's cones
// record the light cone from the lamp, the lamp's glow and the beacon's two
// rows of sprites. The sentry hangs in front of the camera, its lamp 2 above
// the middle of the view and its beam pointing straight down at a spot 3
// below; its beacon stands to the right. The stored viewpoint is the
// camera's, as the frame hook leaves it. Each picture is set against the
// same frame without the sentry. The run happens in a child process, which
// ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/tests/support/fx_capture_shot.hpp"
#include "qz-engine/tests/support/fx_hook_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/sentry.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::voruziz_sentry_light_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace slp = game::sentry_pvar;

constexpr std::array<uint8_t, 3> kSentryLightClear{30, 30, 30};
constexpr uint64_t kSentryLightRow = 1, kSentryLightController = 2;
constexpr uint8_t kSentryLightGroup = 3;
constexpr float kSentryLightDistance = 10.0f;

enum class SentryLightShown { kNothing, kSpot, kCones };

formats::Ps2Float sentry_light_w(float v) { return formats::Ps2Float::from_host(v); }

void sentry_light_vec(game::MobyArray& t, uint64_t offset, float x, float y, float z, float w) {
    game::pvar_write_vec4(t, kSentryLightRow, offset,
                          {sentry_light_w(x), sentry_light_w(y), sentry_light_w(z), sentry_light_w(w)});
}

[[noreturn]] void run_sentry_light_app(SentryLightShown shown) {
    gameplay::Play play;
    game::MobyArray& table = play.game.tick.mobys;
    table.records.resize(4);
    play.game.tick.hero.position = {sentry_light_w(100), sentry_light_w(100), sentry_light_w(0), sentry_light_w(1)};
    if (shown != SentryLightShown::kNothing) {
        game::GameState& g = play.game.game;
        game::MobyRecord& m = table.records[kSentryLightRow];
        m.class_id = game::kVoruzizSentryClass;
        m.state = 1;
        m.position = {sentry_light_w(0), sentry_light_w(0), sentry_light_w(2.5f), sentry_light_w(1)};
        m.pvars.assign(game::kSentryBlockBytes, 0);
        sentry_light_vec(table, slp::kAimCopy, 0.0f, 0.0f, -3.0f, 1.0f);
        sentry_light_vec(table, slp::kLampAxes, 0.0f, 0.0f, -1.0f, 0.0f);
        sentry_light_vec(table, slp::kLampAxes + 16, 1.0f, 0.0f, 0.0f, 0.0f);
        sentry_light_vec(table, slp::kLampAxes + 32, 0.0f, 1.0f, 0.0f, 0.0f);
        sentry_light_vec(table, slp::kLampPosition, 0.0f, 0.0f, 2.0f, 1.0f);
        sentry_light_vec(table, slp::kBeacon, 2.5f, 0.0f, 2.5f, 1.0f);
        game::pvar_write_f32(table, kSentryLightRow, slp::kSpotRadius, sentry_light_w(1.5f));
        game::pvar_write_u32(table, kSentryLightRow, slp::kLights,
                             game::sentry_light_flag::kLamp | game::sentry_light_flag::kBeacon);
        game::MobyRecord& c = table.records[kSentryLightController];
        c.class_id = game::kVoruzizSentryClass;
        c.state = game::sentry_state::kController;
        c.group = kSentryLightGroup;
        c.pvars.assign(game::kSentryBlockBytes, 0);
        g.groups.groups.resize(kSentryLightGroup + 1);
        g.groups.groups[kSentryLightGroup] = std::vector<uint16_t>{uint16_t(kSentryLightRow)};
        g.sentry_records.cone_table.stored_point = {sentry_light_w(0), sentry_light_w(-kSentryLightDistance),
                                                    sentry_light_w(0)};
        const bool spot = shown == SentryLightShown::kSpot;
        const std::optional<uint16_t> record =
            game::unit_record_at(14, spot ? game::kSentrySpotAddress : game::kSentryConesAddress);
        if (!record) std::exit(3);
        game::deferred_push(g.deferred, game::deferred_call_of(uint32_t{*record} << 16 | game::deferred_kind::kBatches,
                                                               spot ? kSentryLightRow : kSentryLightController));
    }
    play.game.tick.frame = 1;
    // White texels of full alpha (the spot's and sprites' texture 11 and the
    // cone's 22 among them): the vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 24,
                                          .clear = kSentryLightClear,
                                          .camera_distance = kSentryLightDistance,
                                          .advance_frames = false});
}

FxShot capture_sentry_light_shot(const fs::path& dir, SentryLightShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_sentry_light_app(shown); });
}

// Changed pixels by where they lie: u and v from -1 to 1 across and down
// the picture.
struct SentryLightPixels {
    size_t lit = 0, below = 0, middle = 0, beacon = 0;
    std::array<double, 3> beacon_gain{}, below_gain{};
};

SentryLightPixels sentry_light_pixels(const PngPicture& shot, const PngPicture& plain) {
    SentryLightPixels out;
    const double cx = shot.width / 2.0, cy = shot.height / 2.0;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t* q, int) {
        ++out.lit;
        const double u = (x + 0.5 - cx) / cx, v = (y + 0.5 - cy) / cy;
        if (v > 0.45) {
            ++out.below;
            for (size_t k = 0; k < 3; ++k) out.below_gain[k] += double(p[k]) - double(q[k]);
        }
        if (std::abs(u) < 0.2 && std::abs(v) < 0.4) ++out.middle;
        if (u > 0.2 && v < -0.2) {
            ++out.beacon;
            for (size_t k = 0; k < 3; ++k) out.beacon_gain[k] += double(p[k]) - double(q[k]);
        }
    });
    return out;
}

struct VoruzizSentryLightCapture : CaptureFixture {
    VoruzizSentryLightCapture() : CaptureFixture("voruziz-sentry-light-capture-") {}
};

// The spot record lights a yellowish patch on the ground below the middle
// and nothing else; the cones record lights the cone and glow down the
// middle and the reddish beacon up to the right, and nothing on the ground
// where the spot lies. Both pictures' digests are pinned.
TEST_F(VoruzizSentryLightCapture, TheSpotLightsTheGroundTheConesTheMiddleAndTheBeacon) {
    const FxShot spot_shot = capture_sentry_light_shot(dir, SentryLightShown::kSpot, "spot.png");
    const FxShot cones_shot = capture_sentry_light_shot(dir, SentryLightShown::kCones, "cones.png");
    const PngPicture plain = capture_sentry_light_shot(dir, SentryLightShown::kNothing, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const SentryLightPixels spot = sentry_light_pixels(spot_shot.picture, plain);
    ASSERT_GT(spot.lit, 50u) << "the spot";
    EXPECT_EQ(spot.below, spot.lit) << "only on the ground below";
    EXPECT_GT(spot.below_gain[0], 1.2 * spot.below_gain[2]) << "yellowish: more red than blue";
    EXPECT_NEAR(spot.below_gain[0], spot.below_gain[1], 0.05 * spot.below_gain[0]) << "red and green alike";
    const SentryLightPixels cones = sentry_light_pixels(cones_shot.picture, plain);
    ASSERT_GT(cones.lit, 200u) << "the cone, glow and beacon";
    EXPECT_EQ(cones.below, 0u) << "nothing on the ground where the spot lies";
    EXPECT_GT(cones.middle, 100u) << "the cone and the lamp's glow down the middle";
    ASSERT_GT(cones.beacon, 20u) << "the beacon up to the right";
    EXPECT_GT(cones.beacon_gain[0], 1.5 * cones.beacon_gain[2]) << "reddish";
    ASSERT_TRUE(spot_shot.digest.has_value());
    ASSERT_TRUE(cones_shot.digest.has_value());
    EXPECT_EQ(*spot_shot.digest, 0x60365979dc3aff2dull) << fmt::format("spot digest {:#018x}", *spot_shot.digest);
    EXPECT_EQ(*cones_shot.digest, 0xc3e5cc7de80143b8ull) << fmt::format("cones digest {:#018x}", *cones_shot.digest);
}

}  // namespace
}  // namespace qz::engine::voruziz_sentry_light_capture_tests
