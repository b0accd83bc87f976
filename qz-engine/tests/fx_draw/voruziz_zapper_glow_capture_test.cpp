// The zapper's glows drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe: its glow record's frame hook stores the viewpoint, its effect
// request (left in the call queue as the zapper's tick leaves it) draws the
// ground glow under it and the five sprites on its body. The sprites' points
// are placed apart in front of the camera, as the zapper's effects step
// stores them: the white light above the middle, the red one to the right,
// the green one to the left and the two blue eyes below; the ground glow
// lies flat further down. The picture is set against the same frame without
// the zapper. The run happens in a child process, which ends with the
// status the application ended with.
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
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::voruziz_zapper_glow_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace zgp = game::zapper_pvar;

constexpr std::array<uint8_t, 3> kZapperGlowClear{30, 30, 30};
constexpr uint64_t kZapperGlowRow = 1;
constexpr float kZapperGlowDistance = 6.0f;

formats::Ps2Float zapper_glow_w(float v) { return formats::Ps2Float::from_host(v); }

void zapper_glow_point(game::MobyArray& t, uint64_t offset, float x, float y, float z) {
    game::pvar_write_vec4(t, kZapperGlowRow, offset,
                          {zapper_glow_w(x), zapper_glow_w(y), zapper_glow_w(z), zapper_glow_w(1)});
}

[[noreturn]] void run_zapper_glow_app(bool with_zapper) {
    gameplay::Play play;
    game::MobyArray& table = play.game.tick.mobys;
    table.records.resize(3);
    play.game.tick.hero.position = {zapper_glow_w(100), zapper_glow_w(100), zapper_glow_w(0), zapper_glow_w(1)};
    if (with_zapper) {
        game::MobyRecord& m = table.records[kZapperGlowRow];
        m.class_id = game::kVoruzizZapperClass;
        m.state = 4;
        // Its feet well below the view's middle: the ground glow lies there.
        m.position = {zapper_glow_w(0), zapper_glow_w(0), zapper_glow_w(-2.2f), zapper_glow_w(1)};
        m.pvars.assign(game::kZapperBlockBytes, 0);
        zapper_glow_point(table, zgp::kGlowWhite, 0.0f, 0.0f, 1.2f);
        zapper_glow_point(table, zgp::kGlowRed, 1.6f, 0.0f, 0.0f);
        zapper_glow_point(table, zgp::kGlowGreen, -1.6f, 0.0f, 0.0f);
        zapper_glow_point(table, zgp::kEyeA, -0.3f, 0.0f, -0.9f);
        zapper_glow_point(table, zgp::kEyeB, 0.3f, 0.0f, -0.9f);
        const game::TemplateClassProvider classes(std::make_shared<const game::ClassTemplateTable>());
        game::ServicesContext ctx =
            game::services_context_new(table, play.game.tick.hero, play.game.tick.seed, classes, play.game.game, 0);
        ctx.view_position = {zapper_glow_w(0), zapper_glow_w(-kZapperGlowDistance), zapper_glow_w(0), zapper_glow_w(1)};
        game::voruziz_zapper_glows_frame_hook(ctx, kZapperGlowRow);
        const std::optional<uint16_t> record = game::unit_record_at(14, game::kZapperGlowsAddress);
        if (!record) std::exit(3);
        game::deferred_push(play.game.game.deferred,
                            game::deferred_call_of(uint32_t{*record} << 16 | game::deferred_kind::kBatches, kZapperGlowRow));
    }
    play.game.tick.frame = 1;
    run_fx_hook_capture(std::move(play), {.white_textures = 16,
                                          .clear = kZapperGlowClear,
                                          .camera_distance = kZapperGlowDistance,
                                          .advance_frames = false});
}

FxShot capture_zapper_glow_shot(const fs::path& dir, bool with_zapper, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_zapper_glow_app(with_zapper); });
}

// The summed change of each channel over the changed pixels of one part of
// the picture, and their count.
struct GlowPart {
    size_t count = 0;
    std::array<double, 3> gain{};
};

enum class Part { kTop, kRight, kLeft, kBelow, kBottom };

struct VoruzizZapperGlowCapture : CaptureFixture {
    VoruzizZapperGlowCapture() : CaptureFixture("voruziz-zapper-glow-capture-") {}
};

// Each sprite shows in its own colour where its point lies, and the ground
// glow is a bluish band across the lower part of the view; the picture's
// digest is pinned.
TEST_F(VoruzizZapperGlowCapture, EachGlowShowsInItsColourWhereItsPointLies) {
    const FxShot shot = capture_zapper_glow_shot(dir, true, "glows.png");
    const PngPicture plain = capture_zapper_glow_shot(dir, false, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const double cx = plain.width / 2.0, cy = plain.height / 2.0;
    // The camera sees x to the right and z up; the sprites lie 1.6 to either
    // side, 1.2 above and 0.9 below at the camera's depth, the ground from
    // 2.2 below.
    std::array<GlowPart, 5> parts{};
    for_each_changed_pixel(shot.picture, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t* q, int) {
        const double u = (x + 0.5 - cx) / cx, v = (y + 0.5 - cy) / cy;  // -1..1, v down
        Part part;
        if (v < -0.05) {
            part = Part::kTop;
        } else if (std::abs(v) < 0.25 && u > 0.15) {
            part = Part::kRight;
        } else if (std::abs(v) < 0.25 && u < -0.15) {
            part = Part::kLeft;
        } else if (v > 0.05 && v < 0.4 && std::abs(u) < 0.15) {
            part = Part::kBelow;
        } else if (v >= 0.4) {
            part = Part::kBottom;
        } else {
            return;
        }
        GlowPart& g = parts[static_cast<size_t>(part)];
        ++g.count;
        for (size_t k = 0; k < 3; ++k) g.gain[k] += double(p[k]) - double(q[k]);
    });
    const auto& top = parts[size_t(Part::kTop)];
    const auto& right = parts[size_t(Part::kRight)];
    const auto& left = parts[size_t(Part::kLeft)];
    const auto& below = parts[size_t(Part::kBelow)];
    const auto& bottom = parts[size_t(Part::kBottom)];
    ASSERT_GT(top.count, 20u) << "the white light above";
    EXPECT_NEAR(top.gain[0], top.gain[2], 0.15 * top.gain[0]) << "white: red and blue alike";
    EXPECT_NEAR(top.gain[1], top.gain[2], 0.15 * top.gain[0]) << "white: green and blue alike";
    ASSERT_GT(right.count, 5u) << "the red light to the right";
    EXPECT_GT(right.gain[0], 2 * right.gain[1]);
    EXPECT_GT(right.gain[0], 2 * right.gain[2]);
    ASSERT_GT(left.count, 5u) << "the green light to the left";
    EXPECT_GT(left.gain[1], 2 * left.gain[0]);
    EXPECT_GT(left.gain[1], 2 * left.gain[2]);
    ASSERT_GT(below.count, 5u) << "the blue eyes below the middle";
    EXPECT_GT(below.gain[2], 2 * below.gain[0]);
    EXPECT_GT(below.gain[2], 2 * below.gain[1]);
    ASSERT_GT(bottom.count, 100u) << "the ground glow";
    EXPECT_GT(bottom.gain[2], bottom.gain[0]) << "bluish";
    EXPECT_NEAR(bottom.gain[0], bottom.gain[1], 0.1 * bottom.gain[2]) << "its red and green alike";
    ASSERT_TRUE(shot.digest.has_value());
    EXPECT_EQ(*shot.digest, 0xfd0cb85a530c0fb4ull) << fmt::format("glows digest {:#018x}", *shot.digest);
}

}  // namespace
}  // namespace qz::engine::voruziz_zapper_glow_capture_tests
