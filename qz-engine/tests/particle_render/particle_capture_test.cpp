// Both particle lists drawn on SDL's offscreen driver and llvmpipe over a
// grey clear colour: a level whose one particle texture is white, and three
// world-sized sprites in front of the camera, left to right an opaque mix
// sprite (drawn by pass "A (Z)"), a half-alpha mix sprite (pass "B") and a
// half-alpha additive one. The run happens in a child process, which ends
// with the status the application ended with.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/src/material_plugin.hpp"
#include "platform/src/png_file.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-engine/tests/support/moby_capture_fixture.hpp"
#include "qz-engine/tests/support/png_check.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
namespace fs = std::filesystem;

constexpr std::array<uint8_t, 3> kPctClear{100, 100, 100};

// A kind-1 sprite of half-size 0.25 units at game (x, 0, 0), colour word rgba.
game::Particle pct_sprite(float x, uint32_t rgba, uint8_t blend) {
    game::Particle p;
    p.set_u8(0, 1);
    p.set_flags(1);
    p.set_u8(2, 0);
    p.set_blend(blend);
    p.set_u32(4, rgba);
    p.set_depth_window(0x21);
    p.set_f32(12, formats::Ps2Float::from_host(0.25f * 420000.0f));
    p.set_f32(16, formats::Ps2Float::from_host(x));
    return p;
}

[[noreturn]] void run_particle_capture_app() {
    App app;
    add_capture_plugins(app);
    ensure_world_build_stores<ParticleMaterial>(app.world());
    app.add_plugin<MaterialPlugin<ParticleMaterial>>("MaterialPlugin<ParticleMaterial>");
    app.add_plugin<DisplayBlendPlugin>();
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->part_textures = {formats::RgbaPicture{std::vector<uint8_t>(8 * 8 * 4, 255), 8, 8}};
    app.insert_resource(std::move(level));
    app.insert_resource(ClearColor{kPctClear[0] / 255.0f, kPctClear[1] / 255.0f, kPctClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_system(schedule::Startup, make_system("particle_setup", [](World& w) {
                       setup_particle_draw(w);
                       w.apply_commands();
                       game::ParticleSystem& ps = w.resource_mut<gameplay::ParticleSim>()->system;
                       for (game::Particle& p : ps.particles) p.set_flags(0x80);
                       ps.particles[0] = pct_sprite(-0.6f, 0x80142850u, 0x44);
                       ps.particles[1] = pct_sprite(0.0f, 0x40142850u, 0x44);
                       ps.particles[2] = pct_sprite(0.6f, 0x40102040u, 0x48);
                       ps.highest_used = 2;
                   }));
    app.add_system(schedule::PostUpdate, make_system("particle_build", build_particle_instances));
    run_capture_app(app);
}

// A streak of kind `kind` from game (x0, 0, z) to (x1, 0, z), widths wa and
// wb (world units) at its two ends, the colour word rgba at both ends.
game::Particle pct_streak(uint8_t kind, float x0, float x1, float z, float wa, float wb, uint32_t rgba) {
    game::Particle p;
    p.set_u8(0, 0);
    p.set_flags(kind);
    p.set_u8(2, 0);
    p.set_blend(0x44);
    p.set_u32(4, rgba);
    p.set_depth_window(0x21);
    p.set_u32(12, rgba);
    p.set_f32(16, formats::Ps2Float::from_host(x0));
    p.set_f32(24, formats::Ps2Float::from_host(z));
    p.set_f32(28, formats::Ps2Float::from_host(wa));
    p.set_f32(32, formats::Ps2Float::from_host(x1));
    p.set_f32(40, formats::Ps2Float::from_host(z));
    p.set_f32(44, formats::Ps2Float::from_host(wb));
    return p;
}

// Two opaque streaks across the view: above, kind 2 a tenth of a unit wide
// at both ends; below, kind 3 (faded with distance, here not at all) a
// fiftieth wide at one end and a fifth at the other, the rain's kind of
// wedge.
[[noreturn]] void run_streak_capture_app() {
    App app;
    add_capture_plugins(app);
    ensure_world_build_stores<ParticleMaterial>(app.world());
    app.add_plugin<MaterialPlugin<ParticleMaterial>>("MaterialPlugin<ParticleMaterial>");
    app.add_plugin<DisplayBlendPlugin>();
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->part_textures = {formats::RgbaPicture{std::vector<uint8_t>(8 * 8 * 4, 255), 8, 8}};
    app.insert_resource(std::move(level));
    app.insert_resource(ClearColor{kPctClear[0] / 255.0f, kPctClear[1] / 255.0f, kPctClear[2] / 255.0f, 1.0f});
    add_capture_camera(app, 2.0f);
    app.add_system(schedule::Startup, make_system("streak_setup", [](World& w) {
                       setup_particle_draw(w);
                       w.apply_commands();
                       game::ParticleSystem& ps = w.resource_mut<gameplay::ParticleSim>()->system;
                       for (game::Particle& p : ps.particles) p.set_flags(0x80);
                       ps.particles[0] = pct_streak(2, -0.8f, 0.8f, 0.3f, 0.1f, 0.1f, 0x80142850u);
                       ps.particles[1] = pct_streak(3, -0.8f, 0.8f, -0.3f, 0.02f, 0.2f, 0x80501428u);
                       ps.highest_used = 1;
                   }));
    app.add_system(schedule::PostUpdate, make_system("streak_build", build_particle_instances));
    run_capture_app(app);
}

struct ParticleCapture : CaptureFixture {
    ParticleCapture() : CaptureFixture("particle-capture-") {}
};

TEST_F(ParticleCapture, TheMixAndAdditiveListsInBothPasses) {
    const fs::path file = dir / "particles.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_particle_capture_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    // White texels times the colour bytes over 128: (0x50, 0x28, 0x14) is
    // (160, 80, 40) of 255. Opaque: that colour; half mix: halfway to the
    // grey; half additive (0x40, 0x20, 0x10 → 128, 64, 32): grey + half.
    const std::array<std::array<int, 3>, 3> expected = {{{159, 80, 40}, {130, 90, 70}, {164, 132, 116}}};
    const auto [counts, left, right] = colour_columns(*picture, expected, 3);
    for (size_t k = 0; k < 3; ++k) EXPECT_GT(counts[k], 2000u) << "sprite " << k;
    EXPECT_LT(right[0], left[1]);
    EXPECT_LT(right[1], left[2]);
    const auto digest = png_pixel_digest(file);
    ASSERT_TRUE(digest.has_value());
    RecordProperty("digest", fmt::format("{:#018x}", *digest));
}

// A streak's widths are world units across the line as seen: both streaks
// show in their colours, the first above the second, each a band across
// the middle of the picture; the wedge's wide end (right) is taller than
// its narrow one.
TEST_F(ParticleCapture, StreaksAreAsWideAsTheirWidthsInWorldUnits) {
    const fs::path file = dir / "streaks.png";
    ScopedEnv env({{"QZ_SCREENSHOT_FRAME", "6"}, {"QZ_SCREENSHOT", file.string()}});
    EXPECT_EXIT(run_streak_capture_app(), ::testing::ExitedWithCode(0), "");
    auto picture = read_png(file);
    ASSERT_TRUE(picture.ok()) << picture.error().alternate();
    const PngPicture& p = *picture;
    // (0x50, 0x28, 0x14) and (0x28, 0x14, 0x50) over 128 of 255.
    const std::array<std::array<int, 3>, 2> colours = {{{160, 80, 40}, {80, 40, 160}}};
    std::array<uint64_t, 2> count{};
    std::array<uint64_t, 2> row_sum{};
    std::array<std::array<uint32_t, 2>, 2> height{};  // rows of the second at its left and right quarter columns
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const size_t at = (size_t(y) * p.width + x) * p.channels;
            for (size_t k = 0; k < 2; ++k) {
                int d = 0;
                for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(p.pixels[at + c]) - colours[k][c]));
                if (d > 3) continue;
                ++count[k];
                row_sum[k] += y;
                if (k == 1 && x == p.width / 2 - p.width / 8) ++height[1][0];
                if (k == 1 && x == p.width / 2 + p.width / 8) ++height[1][1];
            }
        }
    EXPECT_GT(count[0], 1000u) << "the even streak";
    EXPECT_GT(count[1], 500u) << "the wedge";
    ASSERT_GT(count[0] * count[1], 0u);
    EXPECT_LT(row_sum[0] / count[0], row_sum[1] / count[1]) << "the first above the second";
    EXPECT_GT(height[1][1], height[1][0]) << "wider toward its second end";
}

}  // namespace
}  // namespace qz::engine
