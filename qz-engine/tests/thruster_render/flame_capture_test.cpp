// The thruster's flame drawn on SDL's offscreen driver and llvmpipe, as
// the FX lists draw its groups in the program, over a grey clear colour:
// the held thruster (class 608) hangs at the origin, its flame runs down
// from its upper attach point, seen face on by a camera on the game's -y
// side. The flame's table is a ribbon two units long that narrows as it
// falls, orange; its quads are white and its glow red. The run happens in
// a child process, which ends with the status the application ended with.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/thruster_render/flame_prims.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/tests/support/item_rig.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using game::test::rf;

constexpr uint8_t kFlameCapGrey = 100;

void flamecap_word(game::MobyRecord& m, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) m.pvars.at(at + i) = uint8_t(v >> (8 * i));
}

// The three groups of the flame, built once as the FX list's kind-7 entry
// builds them: the moby's flame word on, the near attach pair, strip scale
// 1, quad scale 0.5, no extensions.
std::vector<FxPrimGroup> flamecap_groups() {
    FlameTableCell cell;
    FlameTables t;
    for (size_t i = 0; i < kFlameTablePoints; ++i) {
        const float along = float(i / 2) / 98.0f, half = 0.25f * (1.0f - along);
        t.positions.push_back({rf(i % 2 ? half : -half), rf(0.0f), rf(2.0f * along)});
        t.colours.push_back(0x800060C0u);
        t.uvs.push_back({rf(float(i % 2)), rf(along)});
    }
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (size_t r = 0; r < 4; ++r) {
        t.transform_a[r] = {rf(0.0f), rf(corners[r][0]), rf(corners[r][1])};
        t.transform_b[r] = {rf(corners[r][0]), rf(0.0f), rf(corners[r][1] * 0.5f + 0.5f)};
        t.word_pairs[r] = {std::bit_cast<uint32_t>(float(r & 1)), std::bit_cast<uint32_t>(float(r >> 1))};
    }
    for (const auto& uv : t.uvs) cell.scroll_uvs.push_back({uv[0].to_host(), uv[1].to_host()});
    cell.tables = t;

    game::MobyArray mobys;
    mobys.records.resize(1);
    game::MobyRecord& m = mobys.records[0];
    m.pvars.assign(128, 0);
    flamecap_word(m, 8, 1);
    flamecap_word(m, 4, 1);
    flamecap_word(m, 32, std::bit_cast<uint32_t>(1.0f));
    flamecap_word(m, 44, std::bit_cast<uint32_t>(0.5f));

    game::ItemModel model;
    game::ItemClassRecord thruster;
    thruster.class_id = kThrusterClass;
    thruster.pose = game::test::wrench_pose();
    thruster.attach_points = {{0}, {0, 1}, {0}, {0, 1}};
    thruster.scale = rf(1.0f);
    model.classes = std::make_shared<std::vector<game::ItemClassRecord>>(1, thruster);
    game::HeroRecord hero;
    game::HeldItem held;
    held.held_item_class = kThrusterClass;
    held.held_item_position = {rf(0), rf(0), rf(0.5f)};
    held.held_item_rows = {game::Ps2Vec{rf(1), {}, {}, {}}, game::Ps2Vec{{}, rf(1), {}, {}},
                           game::Ps2Vec{{}, {}, rf(1), {}}};
    hero.held_item = held;
    hero.held_item_tag = 2;
    hero.gravity_direction = {rf(0), rf(0), rf(-1), rf(0)};
    return thruster_flame_prims(cell, {mobys, hero, &model, 3}, 0, {0.0f, -6.0f, 0.0f});
}

struct FlameCapDraw {
    std::vector<FxPrimGroup> groups;
    FxPrimCache cache;
};

formats::RgbaPicture flamecap_white() { return formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4}; }

[[noreturn]] void run_flame_app() {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    const float grey = kFlameCapGrey / 255.0f;
    app.insert_resource(ClearColor{grey, grey, grey, 1.0f});
    LevelData level;
    level.fog.near = 1e6f;
    level.fog.far = 2e6f;
    level.fog.near_value = 255.0f;
    level.fog.far_value = 255.0f;
    level.particles.banks.emplace();
    level.particles.banks->fx_records.resize(16);
    level.particles.banks->fx_textures.resize(16);
    for (uint64_t t : {kThrusterStripTexture, kThrusterGlowTexture, kThrusterQuadsTexture})
        level.particles.banks->fx_textures[t] = flamecap_white();
    app.insert_resource(std::move(level));
    app.insert_resource(FlameCapDraw{flamecap_groups(), {}});
    app.add_system(schedule::PostUpdate, make_system("draw_flame_capture", [](World& w) {
                                             FlameCapDraw& d = w.res_mut<FlameCapDraw>();
                                             std::vector<FxPrimGroup> groups = d.groups;
                                             build_fx_prim_mesh(d.cache, w, fx_effect_inputs(w), std::move(groups),
                                                                900000.0f, "thruster");
                                         })
                                             .before(visibility_set::Propagate)
                                             .before_if_present(kFxPrimMaterialDrawsSystem));
    add_capture_camera(app, 6.0f);
    run_capture_app(app);
}

struct ThrusterFlameCapture : CaptureFixture {
    ThrusterFlameCapture() : CaptureFixture("thruster-flame-capture-") {}
};

// The pixels of each part's colour: the white quad, the yellow strip (its
// orange doubled by the colour scale and clamped), the pink glow (red at
// half alpha over the grey); their count and mean row; and the columns all
// not-grey pixels span.
struct FlameCapPart {
    size_t count = 0;
    double mean_row = 0;
};
struct FlameCapPixels {
    FlameCapPart white, yellow, pink;
    size_t other = 0;
    uint32_t left = UINT32_MAX, right = 0;
};
FlameCapPixels flamecap_pixels(const PngPicture& p) {
    FlameCapPixels c;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* q = &p.pixels[(size_t{y} * p.width + x) * p.channels];
            const int r = q[0], g = q[1], b = q[2];
            if (std::abs(r - kFlameCapGrey) <= 2 && std::abs(g - kFlameCapGrey) <= 2 && std::abs(b - kFlameCapGrey) <= 2)
                continue;
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            FlameCapPart* part = r > 240 && g > 240 && b > 240   ? &c.white
                                 : r > 200 && g > 200 && b < 160 ? &c.yellow
                                 : r > 200 && g < 200 && b < 200 ? &c.pink
                                                                 : nullptr;
            if (!part) {
                ++c.other;
                continue;
            }
            ++part->count;
            part->mean_row += y;
        }
    for (FlameCapPart* part : {&c.white, &c.yellow, &c.pink})
        if (part->count) part->mean_row /= double(part->count);
    return c;
}

// Top to bottom in the middle of the picture: the glow at the attach point,
// the quad below it, the strip falling from there to a point.
TEST_F(ThrusterFlameCapture, TheGlowTheQuadAndTheStripDownFromTheAttachPoint) {
    const fs::path file = dir / "flame.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "30"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_flame_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    const FlameCapPixels c = flamecap_pixels(*picture);
    EXPECT_GE(c.white.count, 1500u);
    EXPECT_GE(c.yellow.count, 1000u);
    EXPECT_GE(c.pink.count, 80u);
    EXPECT_LE(c.other * 20, c.white.count + c.yellow.count + c.pink.count) << "edges only";
    EXPECT_LT(c.pink.mean_row, c.white.mean_row);
    EXPECT_LT(c.white.mean_row + 30, c.yellow.mean_row);
    // Centred: the quad's and the strip's halves mirror each other about x = 0.
    const uint32_t mid = picture->width / 2;
    EXPECT_GT(c.left + 20, mid - 60);
    EXPECT_LT(c.right, mid + 60);
    EXPECT_LE(std::abs(int(mid - c.left) - int(c.right - mid)), 2);
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the flame's drawing moves it.
    EXPECT_EQ(*digest, 0xf545ac2e167e7a78u) << fmt::format("digest {:#018x}", *digest);
}

}  // namespace
}  // namespace qz::engine
