// The fire field drawn on SDL's offscreen driver and llvmpipe, as the water
// plug-in draws it in the program: a synthetic level 0 whose game state
// holds two fire-field mobys over two cuboids and twelve flame cells, seen
// face on over a grey clear colour. On the left eight orange flames (one of
// them mirrored) stand before the field's blue static quads; on the right a
// field with its static quads turned off shows two orange flames and two
// green ember cells. The run happens in a child process, which ends with the
// status the application ended with.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/water_render/fire_field.hpp"
#include "qz-engine/src/water_render/water_buffers.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kFireClear{100, 100, 100};

Ps2Float ffcap(float v) { return Ps2Float::from_host(v); }

void ffcap_put(std::vector<uint8_t>& p, size_t at, uint32_t v, size_t n) {
    for (size_t k = 0; k < n; ++k) p.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// The billboard corners span (r, u) = (-1..1, -1..1) scaled by a cell's
// sizes; the static points form a 4 x 3 grid across r and up u, its six
// quads the grid's cells; the per-cell points the same grid, which a
// cell's sizes scale.
FireFieldTable ffcap_table() {
    FireFieldTable t;
    for (size_t k = 0; k < 4; ++k) {
        t.corners[k] = {ffcap(0.0f), ffcap(k % 2 ? 1.0f : -1.0f), ffcap(k / 2 ? 1.0f : -1.0f), ffcap(1.0f)};
        t.corner_uvs[k] = {ffcap(float(k % 2)), ffcap(float(k / 2))};
    }
    for (size_t i = 0; i < 12; ++i) {
        const float col = float(i % 4), row = float(i / 4);
        t.points_a[i] = {ffcap(0.0f), ffcap(col - 1.5f), ffcap(row), ffcap(1.0f)};
        t.points_b[i] = {ffcap(0.0f), ffcap(col - 1.5f), ffcap(row), ffcap(1.0f)};
        t.uvs_a[i] = {ffcap(row * 0.5f), ffcap(col / 3.0f)};
        t.uvs_b[i] = {ffcap(row * 0.5f), ffcap(col / 3.0f)};
    }
    t.quads = {{{0, 1, 4, 5}, {1, 2, 5, 6}, {2, 3, 6, 7}, {4, 5, 8, 9}, {5, 6, 9, 10}, {6, 7, 10, 11}}};
    t.corner_alpha = {1, 1, 1, 1};
    t.point_alpha.fill(0x40);
    return t;
}

formats::LevelShape ffcap_cuboid(float x, float z) {
    formats::LevelShape s;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, z, 1};
    std::memcpy(s.bytes.data(), m, sizeof m);
    return s;
}

std::vector<uint8_t> ffcap_pvars(int16_t first, int16_t flames, int16_t embers, int32_t record, bool statics,
                                 std::array<uint8_t, 3> colour) {
    std::vector<uint8_t> p(96, 0);
    ffcap_put(p, 0, uint16_t(first), 2);
    ffcap_put(p, 2, uint16_t(flames), 2);
    ffcap_put(p, 4, uint32_t(record), 4);
    ffcap_put(p, 56, 0x103060u, 4);  // orange flames: red 0x60
    ffcap_put(p, 64, uint16_t(embers), 2);
    ffcap_put(p, 66, statics ? 0u : 1u, 2);
    ffcap_put(p, 72, std::bit_cast<uint32_t>(0.6f), 4);
    ffcap_put(p, 76, std::bit_cast<uint32_t>(0.5f), 4);
    ffcap_put(p, 80, std::bit_cast<uint32_t>(0.5f), 4);  // the static quads half a unit lower
    ffcap_put(p, 84, 0, 4);                               // FX texture 40
    ffcap_put(p, 88, 1, 4);                               // FX texture 41
    p[92] = 2;
    p[93] = colour[0];
    p[94] = colour[1];
    p[95] = colour[2];
    return p;
}

formats::RgbaPicture ffcap_white() { return formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4}; }

// Field 0 over a cuboid at (-2, 0, -1): cells 0..7, two rows of four, cell
// 3 mirrored; field 1 at (2, 0, -1): flames 8 and 9, embers 10 and 11.
gameplay::Play ffcap_play() {
    gameplay::Play play;
    play.game.tick.frame = 1;
    auto record = std::make_shared<game::SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {ffcap_cuboid(-2.0f, -1.0f), ffcap_cuboid(2.0f, -1.0f)};
    record->shapes = shapes;
    play.game.game.shared_level_record = record;
    game::MobyRecord blue, green;
    blue.position = {ffcap(-2.0f), ffcap(0.0f), ffcap(-1.0f), ffcap(1.0f)};
    blue.pvars = ffcap_pvars(0, 8, 0, 0, true, {0x20, 0x40, 0xC0});
    green.position = {ffcap(2.0f), ffcap(0.0f), ffcap(-1.0f), ffcap(1.0f)};
    green.pvars = ffcap_pvars(8, 2, 2, 1, false, {0x20, 0xC0, 0x20});
    play.game.tick.mobys.records = {blue, green};
    game::FireCellTable& cells = play.game.game.fire_cells;
    cells.fields = {{0, 0}, {0, 1}};
    cells.fire_fade_out = 60;
    cells.fire_fade_in_rate = 1.0f / 60.0f;
    cells.fire_fade_out_rate = 1.0f / 60.0f;
    for (size_t i = 0; i < 12; ++i) {
        game::FireCell c;
        const size_t j = i % 8;
        c.jitter = {-0.75f + 0.5f * float(j % 4), 0.0f, 0.5f + 1.0f * float(j / 4)};
        c.weight = 1.0f;
        c.size_a = 0.2f;
        c.size_b = 0.4f;
        c.scroll_speed = 0.125f;
        c.intensity = 127;
        c.hold = 100;
        c.flip = i == 3 ? 1 : 0;
        c.ember = i >= 10 ? 1 : 0;
        cells.cells.push_back(c);
    }
    return play;
}

[[noreturn]] void run_fire_field_app() {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<WaterPlugin>();
    app.insert_resource(ClearColor{kFireClear[0] / 255.0f, kFireClear[1] / 255.0f, kFireClear[2] / 255.0f, 1.0f});
    LevelData level;
    level.water.fire_field = ffcap_table();
    level.fog.near = 1e6f;
    level.fog.far = 2e6f;
    level.fog.near_value = 255.0f;
    level.fog.far_value = 255.0f;
    level.particles.banks.emplace();
    level.particles.banks->fx_records.resize(42);
    level.particles.banks->fx_textures.resize(42);
    level.particles.banks->fx_textures[40] = ffcap_white();
    level.particles.banks->fx_textures[41] = ffcap_white();
    app.insert_resource(std::move(level));
    app.insert_resource(ffcap_play());
    // What the level start does for a level with a fire field.
    app.add_system(schedule::Startup, make_system("fire_field_start", setup_fire_field));
    add_capture_camera(app, 8.0f);
    run_capture_app(app);
}

struct FireFieldCapture : CaptureFixture {
    FireFieldCapture() : CaptureFixture("fire-field-capture-") {}
};

struct FireFieldPixels {
    size_t orange_left = 0, orange_right = 0, blue_left = 0, blue_right = 0, green_left = 0, green_right = 0;
    size_t clear = 0;
};

TEST_F(FireFieldCapture, FlamesEmbersAndStaticQuadsOfTwoFields) {
    const fs::path file = dir / "fire.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "120"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_fire_field_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    FireFieldPixels c;
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            const int r = p[0], g = p[1], b = p[2];
            const bool left = x < picture->width / 2;
            if (std::abs(r - 100) <= 2 && std::abs(g - 100) <= 2 && std::abs(b - 100) <= 2) ++c.clear;
            else if (r > g + 20 && g > b + 20) ++(left ? c.orange_left : c.orange_right);
            else if (b > r + 30 && b > g + 30) ++(left ? c.blue_left : c.blue_right);
            else if (g > r + 30 && g > b + 30) ++(left ? c.green_left : c.green_right);
        }
    // Eight flames and the static quads on the left; two flames and the
    // embers on the right, whose field draws no static quads.
    EXPECT_GT(c.orange_left, 4000u);
    EXPECT_GT(c.orange_right, 1000u);
    EXPECT_GT(c.orange_left, 2 * c.orange_right);
    EXPECT_GT(c.blue_left, 4000u);
    EXPECT_EQ(c.blue_right, 0u);
    EXPECT_GT(c.green_right, 400u);
    EXPECT_EQ(c.green_left, 0u);
    EXPECT_GT(c.clear, 20000u);
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the fire field's drawing moves it.
    EXPECT_EQ(*digest, 0x92986d8fa333a20au) << fmt::format("digest {:#018x}", *digest);
}

}  // namespace
}  // namespace qz::engine
