// The effect lists drawn by FxDrawPlugin on SDL's offscreen driver and
// llvmpipe: a unit's two glow sprites (kind 8, added) on the left and a
// unit's batch of one quad (kind 9, blended) on the right, over a grey clear
// colour; and a moby's ring of four glows (kind 5) in the colour its own
// colour word gives. The play state's tick counter moves on every second frame, as
// game ticks come at their own pace: the frames between keep the drawing. The run happens in a
// child process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/fx_list_world.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine::fx_lists_capture_tests {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kListClear{100, 100, 100};

// Record 17's sprites and record 564's batch, as a level unit's hooks give them.
void set_capture_hooks(game::test::RecordingUnitHooks& hooks) {
    game::FxBillboard a;
    a.half_size = 0.15f;
    a.position = {-0.55f, 0.0f, 0.2f};
    a.colour = 0x80204080u;
    game::FxBillboard b = a;
    b.position = {-0.55f, 0.0f, -0.2f};
    b.colour = 0x80802020u;
    test_support::fx_sprites(hooks) = {a, b};
    game::FxPrimBatch batch;
    batch.texture = 6;
    game::FxPrim p;
    p.corners = {{{0.2f, 0, -0.3f}, {0.8f, 0, -0.3f}, {0.2f, 0, 0.3f}, {0.8f, 0, 0.3f}}};
    p.uv = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
    p.colours = {0x80808080u, 0x80808080u, 0x80408040u, 0x80408040u};
    batch.prims = {p};
    test_support::fx_batches(hooks) = {batch};
}

[[noreturn]] void run_fx_lists_app() {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<FxDrawPlugin>();
    static game::test::RecordingUnitHooks hooks = test_support::fx_list_hooks();
    set_capture_hooks(hooks);
    gameplay::EngineMobyRoutines set;
    set.routines.unit_hooks = &hooks;
    app.insert_resource(set);
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    play.game.tick.frame = 1;
    app.insert_resource(std::move(play));
    LevelData level;
    level.particles.banks.emplace();
    // White texels of full alpha: the vertex colours show as they are.
    level.particles.banks->fx_textures.assign(12, formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4});
    app.insert_resource(std::move(level));
    // No fog: the level's fog record is the default one, whose far equals its near.
    app.insert_resource(GameFog{});
    app.insert_resource(ClearColor{kListClear[0] / 255.0f, kListClear[1] / 255.0f, kListClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_system(schedule::First, make_system("fx_lists_tick", [](World& w) {
                       static uint64_t frames = 0;
                       gameplay::Play& play = w.res_mut<gameplay::Play>();
                       if (frames == 4) {
                           play.game.game.deferred.calls = {{8, 0, 17, 0, 1}};
                           play.game.game.deferred.second = {{9, 0, 564, 0, 2}};
                       }
                       if (frames++ % 2 == 0) play.game.tick.frame += 1;
                   }));
    run_capture_app(app);
}

// A moby facing the camera, its rows shrunk to 0.3 so that the ring's four
// glows lie within the view, and one kind-5 call of it; the moby's colour
// word holds blue 0xC0 and alpha `alpha`.
[[noreturn]] void run_fx_ring_app(uint8_t alpha) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<FxDrawPlugin>();
    gameplay::Play play;
    play.game.tick.mobys.records.resize(4);
    game::MobyRecord& m = play.game.tick.mobys.records[2];
    const float rows[16] = {0.3f, 0, 0, 0, 0, 0, 0.3f, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = formats::Ps2Float::from_host(rows[k]);
    // The lift of 0.59 along the third row brings the glows to depth 0.
    m.position = {formats::Ps2Float::from_host(0), formats::Ps2Float::from_host(0.59f), formats::Ps2Float::from_host(0), {}};
    m.colour = {0, 0, 0xC0, alpha};
    play.game.tick.frame = 1;
    play.game.game.deferred.calls = {{5, 0, 0, 0, 2}};
    app.insert_resource(std::move(play));
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->fx_textures.assign(12, formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4});
    app.insert_resource(std::move(level));
    app.insert_resource(GameFog{});
    app.insert_resource(ClearColor{kListClear[0] / 255.0f, kListClear[1] / 255.0f, kListClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_system(schedule::First, make_system("fx_ring_tick", [](World& w) {
                       static uint64_t frames = 0;
                       if (frames++ % 2 == 0) w.res_mut<gameplay::Play>().game.tick.frame += 1;
                   }));
    run_capture_app(app);
}

// The changed pixels of a picture over the clear colour: in the left,
// right, upper and lower quarters about the middle (the larger distance
// decides), and how many of them are not blue.
struct RingPixels {
    std::array<size_t, 4> quarters{};  // left, right, up, down
    size_t not_blue = 0;
};
RingPixels ring_pixels(const PngPicture& picture) {
    RingPixels out;
    const int cx = int(picture.width / 2), cy = int(picture.height / 2);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.pixels[3 * (size_t{y} * picture.width + x)];
            const int dr = p[0] - kListClear[0], dg = p[1] - kListClear[1], db = p[2] - kListClear[2];
            if (std::abs(dr) + std::abs(dg) + std::abs(db) < 12) continue;
            if (db < 20 || std::abs(dr) > 12 || std::abs(dg) > 12) out.not_blue += 1;
            const int dx = int(x) - cx, dy = int(y) - cy;
            const size_t q = std::abs(dx) >= std::abs(dy) ? (dx < 0 ? 0 : 1) : (dy < 0 ? 2 : 3);
            out.quarters[q] += 1;
        }
    return out;
}

struct FxListsCapture : CaptureFixture {
    FxListsCapture() : CaptureFixture("fx-lists-capture-") {}
};

TEST_F(FxListsCapture, GlowSpritesAndABatchFromTheUnitHooks) {
    const fs::path file = dir / "fx-lists.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "120"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_fx_lists_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    // Left of the middle the two added squares, right of it the blended quad.
    size_t left = 0, right = 0;
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            if (std::abs(p[0] - kListClear[0]) + std::abs(p[1] - kListClear[1]) + std::abs(p[2] - kListClear[2]) < 12)
                continue;
            (x < picture->width / 2 ? left : right) += 1;
        }
    EXPECT_GT(left, 2000u) << "the glow squares";
    EXPECT_GT(right, 8000u) << "the batch's quad";
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the effect-list drawing moves it.
    EXPECT_EQ(*digest, 0xff69969b13ab8399ull) << fmt::format("digest {:#018x}", *digest);
}

// The ring's picture at frame 60 for a colour word of alpha `alpha`.
RingPixels capture_ring(const fs::path& dir, uint8_t alpha) {
    const fs::path file = dir / "fx-ring.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "60"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_fx_ring_app(alpha), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    EXPECT_TRUE(picture.ok()) << picture.error().alternate();
    return picture.ok() ? ring_pixels(*picture) : RingPixels{};
}

TEST_F(FxListsCapture, TheRingOfFourGlowsInTheMobysColour) {
    const RingPixels p = capture_ring(dir, 0x80);
    for (size_t q = 0; q < 4; ++q) EXPECT_GT(p.quarters[q], 300u) << "a glow in quarter " << q;
    EXPECT_EQ(p.not_blue, 0u) << "the glows are the colour word's blue";
}

TEST_F(FxListsCapture, ARingColourOfAlphaZeroDrawsNothing) {
    const RingPixels p = capture_ring(dir, 0);
    EXPECT_EQ(p.quarters, (std::array<size_t, 4>{})) << "only the clear colour";
}

}  // namespace
}  // namespace qz::engine::fx_lists_capture_tests
