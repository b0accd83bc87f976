// The sky lightning drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe. Its spline has one point in view, below the middle of the view,
// so every strike comes down there from 350 units up; its ticks are
// run as the program runs them (the call queue drained, then the update),
// and the frame is drawn with the calls the last update left. Two moments:
// the last tick of the bolt's growth (every point shown at full alpha), and
// a tick of the wait after it, when nothing is asked to be drawn. Each
// picture is set against the same frame without the lightning. The run
// happens in a child process, which ends with the status the application
// ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/tests/support/fx_capture_shot.hpp"
#include "qz-engine/tests/support/fx_hook_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/lightning.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::voruziz_lightning_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace ltp = game::voruziz_lightning_pvar;
namespace lts = game::voruziz_lightning_state;

constexpr std::array<uint8_t, 3> kLightningCaptureClear{20, 20, 40};
constexpr uint64_t kLightningCaptureRow = 1;
constexpr float kLightningCaptureDistance = 60.0f;
// The strike point, 25 below the camera's height: the bolt's lowest drawn
// point (its 38th of 40, about a twentieth of its length above the strike
// point) lies about 6 below.
constexpr float kLightningCaptureStrikeZ = -25.0f;

enum class LightningShown { kNothing, kGrown, kWaiting };

formats::Ps2Float lightning_capture_w(float v) { return formats::Ps2Float::from_host(v); }

[[noreturn]] void run_lightning_capture_app(LightningShown shown) {
    gameplay::Play play;
    game::MobyArray& table = play.game.tick.mobys;
    table.records.resize(3);
    play.game.tick.hero.position = {lightning_capture_w(100), lightning_capture_w(100), lightning_capture_w(0),
                                    lightning_capture_w(1)};
    if (shown != LightningShown::kNothing) {
        // The spline: one point behind the camera, then the strike point.
        game::GameState& g = play.game.game;
        g.path_table.push_back({{lightning_capture_w(0), lightning_capture_w(-100), lightning_capture_w(0),
                                 lightning_capture_w(1)},
                                {lightning_capture_w(0), lightning_capture_w(0),
                                 lightning_capture_w(kLightningCaptureStrikeZ), lightning_capture_w(1)}});
        game::MobyRecord& m = table.records[kLightningCaptureRow];
        m.class_id = game::kVoruzizLightningClass;
        m.state = lts::kStriking;
        m.pvars.assign(128, 0);
        game::pvar_write_u32(table, kLightningCaptureRow, ltp::kSpline, 0);
        // The camera in front of the origin (game axes: it stands at -y and
        // looks along +y, x to the right and z up).
        const game::ViewRecord view = game::view_frustum_record({0, -kLightningCaptureDistance, 0}, {0, 1, 0},
                                                                {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
        static game::LevelUnitHooks hooks;
        gameplay::EngineMobyRoutines set;
        set.routines.unit_hooks = &hooks;
        const game::TemplateClassProvider classes(std::make_shared<const game::ClassTemplateTable>());
        const game::LightningRecord& bolt = g.lightning_records.record;
        for (uint64_t tick = 0;; ++tick) {
            if (tick == 600) std::exit(3);
            game::ServicesContext ctx = game::services_context_new(table, play.game.tick.hero, play.game.tick.seed,
                                                                   classes, g, tick);
            ctx.routines = &set.routines;
            ctx.view = &view;
            ctx.view_position = {lightning_capture_w(0), lightning_capture_w(-kLightningCaptureDistance),
                                 lightning_capture_w(0), lightning_capture_w(1)};
            game::deferred_calls_drain(ctx);
            game::voruziz_lightning_update(ctx, kLightningCaptureRow);
            // Grown: the last tick of the growth (ten frames after the
            // strike), the frame hook's ribbons built by the drain with
            // every point of full age. Waiting: ten ticks into the wait.
            if (shown == LightningShown::kGrown && bolt.strike_active != 0 && bolt.bolt_countdown == bolt.bolt_life - 11)
                break;
            if (shown == LightningShown::kWaiting && bolt.strike_active == 0 && bolt.strike_timer == 170) break;
        }
        if (bolt.sky_point[2] == 0.0f) std::exit(4);
        if (g.lightning_records.batches.empty()) std::exit(5);
        if (shown == LightningShown::kGrown && g.deferred.calls.empty()) std::exit(6);
    }
    play.game.tick.frame = 1;
    // White texels of full alpha (the bolt's textures 44 and 45 among them):
    // the vertex colours show as they are.
    run_fx_hook_capture(std::move(play), {.white_textures = 48,
                                          .clear = kLightningCaptureClear,
                                          .camera_distance = kLightningCaptureDistance,
                                          .advance_frames = false});
}

FxShot capture_lightning_shot(const fs::path& dir, LightningShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_lightning_capture_app(shown); });
}

struct LightningPixels {
    size_t lit = 0, brighter = 0, top_rows = 0;
    double min_y = 1e9, max_y = -1e9, mean_x = 0;
};

LightningPixels lightning_pixels(const PngPicture& shot, const PngPicture& plain) {
    LightningPixels out;
    const double cx = shot.width / 2.0, cy = shot.height / 2.0;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t* q, int) {
        ++out.lit;
        out.brighter += p[0] >= q[0] && p[1] >= q[1] && p[2] >= q[2];
        const double u = x + 0.5 - cx, v = y + 0.5 - cy;
        out.mean_x += u;
        out.min_y = std::min(out.min_y, v);
        out.max_y = std::max(out.max_y, v);
        out.top_rows += y < shot.height / 20;
    });
    if (out.lit != 0) out.mean_x /= double(out.lit);
    return out;
}

struct VoruzizLightningCapture : CaptureFixture {
    VoruzizLightningCapture() : CaptureFixture("voruziz-lightning-capture-") {}
};

// Grown, the bolt comes down from the top of the view to a little above the
// strike point, lighting the picture up about the middle
// column; in the wait after it nothing is drawn. The grown picture's digest
// is pinned.
TEST_F(VoruzizLightningCapture, TheBoltComesDownTowardItsStrikePointAndIsGoneInTheWait) {
    const FxShot grown_shot = capture_lightning_shot(dir, LightningShown::kGrown, "grown.png");
    const FxShot waiting_shot = capture_lightning_shot(dir, LightningShown::kWaiting, "waiting.png");
    const PngPicture plain = capture_lightning_shot(dir, LightningShown::kNothing, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const LightningPixels grown = lightning_pixels(grown_shot.picture, plain);
    EXPECT_GT(grown.lit, 1000u) << "the bolt";
    EXPECT_GT(grown.brighter, grown.lit * 9 / 10) << "it lights the view up";
    EXPECT_GT(grown.top_rows, 0u) << "down from above the view";
    // Rows: the bolt's lowest point about 6 below the middle of a view about
    // 60 high at the camera's distance, the strike point 25 below.
    EXPECT_GT(grown.max_y, 0.05 * plain.height) << "down below the middle";
    EXPECT_LT(grown.max_y, 0.25 * plain.height) << "ending short of the strike point";
    EXPECT_LT(std::abs(grown.mean_x), 0.25 * plain.width) << "about the middle column";
    const LightningPixels waiting = lightning_pixels(waiting_shot.picture, plain);
    EXPECT_EQ(waiting.lit, 0u) << "nothing drawn in the wait";
    ASSERT_TRUE(grown_shot.digest.has_value());
    EXPECT_EQ(*grown_shot.digest, 0x32a5d2b4d24e1b96ull) << fmt::format("grown digest {:#018x}", *grown_shot.digest);
}

}  // namespace
}  // namespace qz::engine::voruziz_lightning_capture_tests
