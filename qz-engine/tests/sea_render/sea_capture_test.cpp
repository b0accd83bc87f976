// The sea drawn on SDL's offscreen driver and llvmpipe, seen from straight
// above over a grey clear colour: on the left a liquid grid of 2 x 2 blocks
// with its animated texture (an orange of two pictures), on the right a pool
// (its second sub-mesh set in a green level texture, then added again in a
// black one). The grid's slot style picks its blend: 128 draws it opaque in
// the frame (mode -1), 64 half blended in display space (mode 0). The run
// happens in a child process, which ends with the status the application
// ended with.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/sea_render/draw_sea.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
using formats::Ps2Float;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kSeaClear{100, 100, 100};
constexpr FxAnimKey kCaptureKey = FxAnimKey::of(0, 2, 8);

// The block's strip: rows of squares as zigzags of 16 vertices, joined by
// two repeated vertices, 124 entries; uv = the cell over 7.
formats::LiquidGridTables sc_tables() {
    formats::LiquidGridTables t;
    size_t j = 0;
    const auto put = [&](uint8_t x, uint8_t y) {
        t.strip_order.at(j) = static_cast<uint8_t>(x | y << 3);
        const float u = float(x) / 7.0f, v = float(y) / 7.0f;
        std::memcpy(t.data.data() + 8 * j, &u, 4);
        std::memcpy(t.data.data() + 8 * j + 4, &v, 4);
        ++j;
    };
    for (uint8_t r = 0; r < 7; ++r) {
        if (r > 0) put(0, r);
        for (uint8_t c = 0; c < 8; ++c) {
            put(c, r);
            put(c, static_cast<uint8_t>(r + 1));
        }
        if (r < 6) put(7, static_cast<uint8_t>(r + 1));
    }
    return t;
}

formats::LiquidStrip sc_pool_strip() {
    formats::LiquidStrip s;
    const float xs[] = {1.5f, 1.5f, 5.0f, 5.0f}, ys[] = {-2.5f, 2.5f, -2.5f, 2.5f};
    for (int i = 0; i < 4; ++i) {
        s.positions.push_back({std::bit_cast<uint32_t>(xs[i]), std::bit_cast<uint32_t>(ys[i]), 0u});
        s.colours.push_back(0x80808080u);
        s.pairs.push_back({std::bit_cast<uint32_t>(float(i / 2)), std::bit_cast<uint32_t>(float(i % 2))});
    }
    return s;
}

formats::RgbaPicture sc_picture(std::array<uint8_t, 4> texel) {
    formats::RgbaPicture p{std::vector<uint8_t>(4 * 4 * 4), 4, 4};
    for (size_t i = 0; i < 16; ++i) std::copy(texel.begin(), texel.end(), p.rgba.begin() + std::ptrdiff_t(4 * i));
    return p;
}

[[noreturn]] void run_sea_app(uint8_t style) {
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.insert_resource(ClearColor{kSeaClear[0] / 255.0f, kSeaClear[1] / 255.0f, kSeaClear[2] / 255.0f, 1.0f});

    auto world = std::make_shared<game::WaterWorld>();
    game::SeaGrid g;
    g.state.half_60 = kCaptureKey.first();
    g.state.byte_62 = kCaptureKey.count();
    g.state.bytes_48[3] = kCaptureKey.ticks();
    g.state.origin = {Ps2Float::from_host(-6.0f), Ps2Float::from_host(-3.5f)};
    g.state.cell_size = {Ps2Float::from_host(0.5f), Ps2Float::from_host(0.5f)};
    g.state.size = 14u | 14u << 16;
    g.state.visibility = Ps2Float::from_host(1e9f);
    // No fog: the value 255 at both ends.
    g.state.floats_32 = {Ps2Float::from_host(1e6f), Ps2Float::from_host(2e6f), Ps2Float::from_host(255.0f),
                         Ps2Float::from_host(255.0f)};
    g.state.block_map.assign(4, 1);
    g.state.blocks.resize(4);
    for (auto& b : g.state.blocks) b.fill(0x808080u);
    g.tables = sc_tables();
    world->sea_records.push_back(game::SeaRecord{0, std::move(g), 1});
    game::SeaRererLiquid pool;
    pool.set_a = {sc_pool_strip()};
    pool.set_b = {sc_pool_strip()};
    world->sea_records.push_back(game::SeaRecord{2, std::move(pool), 7});

    gameplay::Play play;
    play.game.tick.mobys.records.resize(3);
    for (auto& m : play.game.tick.mobys.records) m.pvars.assign(16, 0xFF);
    play.game.game.water_state.water_world = world;
    play.game.game.water_state.sea_slots[1].style = style;
    play.game.tick.frame = 1;
    play.game.game.deferred.third = {{6, 1, 0, 0, 1}, {6, 7, 0, 0, 2}};
    app.insert_resource(std::move(play));

    LevelData level;
    level.fog.near = 1e6f;
    level.fog.far = 2e6f;
    level.fog.near_value = 255.0f;
    level.fog.far_value = 255.0f;
    level.particles.banks.emplace();
    level.particles.banks->fx_textures.resize(49);
    level.particles.banks->fx_textures[47] = sc_picture({40, 200, 40, 255});
    level.particles.banks->fx_textures[48] = sc_picture({0, 0, 0, 255});
    std::vector<FxFrame> frames(2);
    for (FxFrame& f : frames) {
        f.palette[0] = 200;
        f.palette[1] = 80;
        f.palette[2] = 40;
    }
    level.sea_fx[kCaptureKey] = frames;
    app.insert_resource(std::move(level));
    app.insert_resource(SeaDraw{});
    app.add_system(schedule::PostUpdate, make_system("draw_sea", draw_sea));

    app.add_system(schedule::Startup, make_system("sea_camera", [](World& w) {
                       const Entity e = w.commands().spawn();
                       w.commands().insert(e, Camera{});
                       w.commands().insert(e, Camera3d{});
                       Transform t = Transform::from_translation({0, 8, 0});
                       t.rotation = Quat::from_axis_angle({1, 0, 0}, -1.5707964f);
                       w.commands().insert(e, t);
                       w.commands().insert(e, Projection::of(GameProjection{}));
                   }));
    run_capture_app(app);
}

struct SeaCapture : CaptureFixture {
    SeaCapture() : CaptureFixture("sea-capture-") {}
};

struct SeaPixelCounts {
    size_t grid = 0, pool = 0, clear = 0;
    uint32_t grid_right = 0, pool_left = UINT32_MAX;
};

SeaPixelCounts sc_count(const fs::path& file, std::array<int, 3> grid_colour) {
    auto picture = read_png(file);
    EXPECT_TRUE(picture.ok());
    SeaPixelCounts c;
    if (!picture.ok()) return c;
    const auto near = [](const uint8_t* p, std::array<int, 3> want) {
        return std::abs(p[0] - want[0]) <= 3 && std::abs(p[1] - want[1]) <= 3 && std::abs(p[2] - want[2]) <= 3;
    };
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x) {
            const uint8_t* p = &picture->pixels[3 * (size_t{y} * picture->width + x)];
            if (near(p, grid_colour)) {
                ++c.grid;
                c.grid_right = std::max(c.grid_right, x);
            } else if (near(p, {40, 200, 40})) {
                ++c.pool;
                c.pool_left = std::min(c.pool_left, x);
            } else if (near(p, {100, 100, 100})) {
                ++c.clear;
            }
        }
    return c;
}

TEST_F(SeaCapture, AnOpaqueGridAndAPool) {
    const fs::path file = dir / "sea.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_sea_app(128), ::testing::ExitedWithCode(0), "");
    const SeaPixelCounts c = sc_count(file, {200, 80, 40});
    EXPECT_GT(c.grid, 10000u);
    EXPECT_GT(c.pool, 5000u);
    EXPECT_GT(c.clear, 5000u);
    EXPECT_LT(c.grid_right, c.pool_left);  // the grid left of the pool
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    // The picture as recorded: a change of the sea drawing moves it.
    EXPECT_EQ(*digest, 0x16474c8b23b8691fu) << fmt::format("digest {:#018x}", *digest);
}

TEST_F(SeaCapture, AHalfBlendedGridInDisplaySpace) {
    const fs::path file = dir / "sea.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_sea_app(64), ::testing::ExitedWithCode(0), "");
    // Half over the grey: (200, 80, 40) / 2 + 50.
    const SeaPixelCounts c = sc_count(file, {150, 90, 70});
    EXPECT_GT(c.grid, 10000u);
    EXPECT_GT(c.pool, 5000u);
    EXPECT_EQ(sc_count(file, {200, 80, 40}).grid, 0u);
}

}  // namespace
}  // namespace qz::engine
