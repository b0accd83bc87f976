// The bolt hazard's ribbons drawn by FxDrawPlugin on SDL's offscreen driver
// and llvmpipe. The bolt stands on an anchor at the origin whose side is 5
// long, turned so that its rope runs slantwise across the view; its ticks
// are run as the program runs them (the call queue drained, then the
// update), and the frame is drawn with the calls the last update left: the
// effect hook builds the ribbons from the viewpoint the frame hook stored.
// Two moments: on, in a flash, and off, the last flash run out. Each picture
// is set against the same frame without the bolt. The run happens in a child
// process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/tests/support/fx_capture_shot.hpp"
#include "qz-engine/tests/support/fx_hook_capture.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"

namespace qz::engine::voruziz_bolt_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
namespace vbp = game::voruziz_bolt_pvar;
namespace vbs = game::voruziz_bolt_state;

constexpr std::array<uint8_t, 3> kBoltCaptureClear{60, 60, 60};
constexpr uint64_t kBoltCaptureRow = 1;
constexpr float kBoltCaptureDistance = 14.0f;
// The anchor's turn: a quarter about x and 0.6 about y, so that its side
// leans across the view (neither level nor upright) at the camera's depth.
constexpr std::array<float, 3> kBoltCaptureTurn{1.5707964f, 0.6f, 0.0f};

enum class BoltShown { kNothing, kOn, kOff };

formats::Ps2Float bolt_capture_w(float v) { return formats::Ps2Float::from_host(v); }

void bolt_capture_put(formats::ShapeRecord& r, size_t at, float v) { std::memcpy(r.bytes.data() + at, &v, 4); }

// The world direction of the anchor's side, through the game's own Euler
// matrix: the line the rope is laid along.
std::array<float, 3> bolt_capture_side() {
    const game::Ps2Mat4 m = game::matrix_from_euler_ps2(
        {bolt_capture_w(kBoltCaptureTurn[0]), bolt_capture_w(kBoltCaptureTurn[1]), bolt_capture_w(kBoltCaptureTurn[2])});
    const game::Ps2Vec& row = qz::at(m, 1);
    return {row.x.to_host(), row.y.to_host(), row.z.to_host()};
}

[[noreturn]] void run_bolt_capture_app(BoltShown shown) {
    gameplay::Play play;
    game::MobyArray& table = play.game.tick.mobys;
    table.records.resize(3);
    // The anchor: a cuboid at the origin, its side (0, 5, 0), turned.
    auto shapes = std::make_shared<formats::LevelShapes>();
    formats::ShapeRecord anchor{};
    const std::array<std::array<float, 3>, 3> axes{{{1, 0, 0}, {0, 5, 0}, {0, 0, 1}}};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) bolt_capture_put(anchor, 16 * r + 4 * k, axes[r][k]);
    bolt_capture_put(anchor, 60, 1.0f);
    for (size_t k = 0; k < 3; ++k) bolt_capture_put(anchor, 112 + 4 * k, kBoltCaptureTurn[k]);
    shapes->cuboids.push_back(anchor);
    auto record = std::make_shared<game::SharedLevelRecord>();
    record->shapes = shapes;
    play.game.game.shared_level_record = record;
    play.game.tick.hero.position = {bolt_capture_w(100), bolt_capture_w(100), bolt_capture_w(0), bolt_capture_w(1)};

    if (shown != BoltShown::kNothing) {
        game::MobyRecord& m = table.records[kBoltCaptureRow];
        m.class_id = game::kVoruzizBoltClass;
        m.state = vbs::kStart;
        m.position = {bolt_capture_w(0), bolt_capture_w(0), bolt_capture_w(0), bolt_capture_w(1)};
        m.pvars.assign(128, 0);
        game::pvar_write_u32(table, kBoltCaptureRow, vbp::kAnchor, 0);
        game::pvar_write_u16(table, kBoltCaptureRow, vbp::kOnTime, 60);
        game::pvar_write_u16(table, kBoltCaptureRow, vbp::kOffTime, 200);
        game::pvar_write_u16(table, kBoltCaptureRow, vbp::kDelay, 5);
        // The camera in front of the origin (game axes: it stands at -y and
        // looks along +y, x to the right and z up).
        const game::ViewRecord view = game::view_frustum_record({0, -kBoltCaptureDistance, 0}, {0, 1, 0}, {-1, 0, 0},
                                                                {0, 0, 1}, 1.0f, 0.75f);
        static game::LevelUnitHooks hooks;
        gameplay::EngineMobyRoutines set;
        set.routines.unit_hooks = &hooks;
        const game::TemplateClassProvider classes(std::make_shared<const game::ClassTemplateTable>());
        uint64_t on_ticks = 0;
        for (uint64_t tick = 0;; ++tick) {
            if (tick == 400) std::exit(3);
            game::ServicesContext ctx = game::services_context_new(table, play.game.tick.hero, play.game.tick.seed,
                                                                   classes, play.game.game, tick);
            ctx.routines = &set.routines;
            ctx.view = &view;
            ctx.view_position = {bolt_capture_w(0), bolt_capture_w(-kBoltCaptureDistance), bolt_capture_w(0),
                                 bolt_capture_w(1)};
            game::deferred_calls_drain(ctx);
            game::voruziz_bolt_hazard_update(ctx, kBoltCaptureRow);
            const uint8_t state = table.records[kBoltCaptureRow].state;
            const uint16_t flash = game::pvar_read_u16(table, kBoltCaptureRow, vbp::kFlash);
            // On: the third tick of the on-time, the frame hook's viewpoint
            // stored by the drain. Off: back off, the flash run out.
            if (state == vbs::kOn) ++on_ticks;
            if (shown == BoltShown::kOn && on_ticks == 3 && flash != 0) break;
            if (shown == BoltShown::kOff && on_ticks > 0 && state == vbs::kOff && flash == 0) break;
        }
    }
    play.game.tick.frame = 1;
    // White texels of full alpha (texture 14 among them): the vertex colours
    // show as they are.
    run_fx_hook_capture(std::move(play),
                        {.white_textures = 16, .clear = kBoltCaptureClear, .camera_distance = kBoltCaptureDistance});
}

FxShot capture_bolt_shot(const fs::path& dir, BoltShown shown, const std::string& name) {
    return capture_fx_shot(dir / name, [&] { run_bolt_capture_app(shown); });
}

// The changed pixels: how many, how many brighter in every channel, and
// their spread about the view's middle along and across the side's drawn
// direction (d), with the farthest reach on each side of the middle.
struct BoltPixels {
    size_t lit = 0, brighter = 0;
    double mean_x = 0, mean_y = 0;
    double along_rms = 0, across_rms = 0, across_max = 0, reach_plus = 0, reach_minus = 0;
    double axis_sine = 1;  // |sin| of the angle between the pixels' main axis and d
};

BoltPixels bolt_pixels(const PngPicture& shot, const PngPicture& plain, double dx, double dy) {
    BoltPixels out;
    const double l = std::hypot(dx, dy);
    dx /= l;
    dy /= l;
    const double cx = shot.width / 2.0, cy = shot.height / 2.0;
    double sxx = 0, syy = 0, sxy = 0, sa = 0, sc = 0;
    for_each_changed_pixel(shot, plain, 12, [&](uint32_t x, uint32_t y, const uint8_t* p, const uint8_t* q, int) {
        ++out.lit;
        out.brighter += p[0] > q[0] && p[1] > q[1] && p[2] > q[2];
        const double u = x + 0.5 - cx, v = y + 0.5 - cy;
        out.mean_x += u;
        out.mean_y += v;
        sxx += u * u;
        syy += v * v;
        sxy += u * v;
        const double along = u * dx + v * dy, across = -u * dy + v * dx;
        sa += along * along;
        sc += across * across;
        out.across_max = std::max(out.across_max, std::abs(across));
        if (along > 0) out.reach_plus = std::max(out.reach_plus, along);
        else out.reach_minus = std::max(out.reach_minus, -along);
    });
    if (out.lit == 0) return out;
    const double n = double(out.lit);
    out.mean_x /= n;
    out.mean_y /= n;
    out.along_rms = std::sqrt(sa / n);
    out.across_rms = std::sqrt(sc / n);
    // The main axis of the pixels' second moments about the middle.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    out.axis_sine = std::abs(std::cos(angle) * dy - std::sin(angle) * dx);
    return out;
}

struct VoruzizBoltCapture : CaptureFixture {
    VoruzizBoltCapture() : CaptureFixture("voruziz-bolt-capture-") {}
};

// On, the ribbons light a thin slanting band through the middle of the view
// along the anchor's side, reaching about as far on either side; off, the
// frame is the plain one. The on picture's digest is pinned.
TEST_F(VoruzizBoltCapture, TheRibbonsLieAlongTheSideWhileOnAndNothingShowsWhenOff) {
    const FxShot on_shot = capture_bolt_shot(dir, BoltShown::kOn, "on.png");
    const FxShot off_shot = capture_bolt_shot(dir, BoltShown::kOff, "off.png");
    const PngPicture plain = capture_bolt_shot(dir, BoltShown::kNothing, "plain.png").picture;
    ASSERT_GT(plain.width, 0u);
    const std::array<float, 3> side = bolt_capture_side();
    ASSERT_GT(std::abs(side[0]), 0.3f) << "the turned side leans across the view";
    ASSERT_GT(std::abs(side[2]), 0.3f);
    ASSERT_LT(std::abs(side[1]), 1e-3f) << "square to the camera: its ends equally far";
    // Drawn direction: x to the right, z up (rows run down).
    const BoltPixels on = bolt_pixels(on_shot.picture, plain, side[0], -side[2]);
    EXPECT_GT(on.lit, 400u) << "the ribbons";
    EXPECT_GT(on.brighter, on.lit * 9 / 10) << "they light the view up";
    EXPECT_LT(std::hypot(on.mean_x, on.mean_y), 0.04 * plain.width) << "about the anchor at the middle";
    EXPECT_LT(on.axis_sine, std::sin(8.0 * 3.14159265 / 180.0)) << "along the side's direction";
    EXPECT_LT(on.across_rms, 0.1 * on.along_rms) << "a thin band";
    EXPECT_LT(on.across_max, 0.2 * std::max(on.reach_plus, on.reach_minus)) << "nothing far off the line";
    EXPECT_GT(on.reach_plus, 0.2 * plain.width) << "out to one end";
    EXPECT_GT(on.reach_minus, 0.2 * plain.width) << "and to the other";
    EXPECT_NEAR(on.reach_plus, on.reach_minus, 0.05 * std::max(on.reach_plus, on.reach_minus))
        << "the ends as far either side of the anchor";
    const BoltPixels off = bolt_pixels(off_shot.picture, plain, side[0], -side[2]);
    EXPECT_EQ(off.lit, 0u) << "nothing lit while off";
    ASSERT_TRUE(on_shot.digest.has_value());
    EXPECT_EQ(*on_shot.digest, 0xb23108db2c80f871ull) << fmt::format("on digest {:#018x}", *on_shot.digest);
}

}  // namespace
}  // namespace qz::engine::voruziz_bolt_capture_tests
