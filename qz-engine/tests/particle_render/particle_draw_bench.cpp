// The frame's particle build with a full pool of 2,048 live particles in
// front of the camera (budget 0.3 ms): culling, sort, the two lists, the
// upload comparison and the draws' visibility; beside it the cull alone.
#include <benchmark/benchmark.h>

#include <bit>
#include <random>

#include "platform/src/camera.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"

namespace qz::engine {
namespace {

// 2,048 live particles of all four kinds scattered 2 to 60 units ahead
// (game +y), half of them additive.
void pdb_fill(game::ParticleSystem& ps) {
    // The seed is fixed, so both benchmarks and repeated runs work on the same pool.
    std::mt19937 rng(2048);
    std::uniform_real_distribution<float> across(-20.0f, 20.0f), ahead(2.0f, 60.0f);
    for (uint32_t i = 0; i < game::kParticlePoolSize; ++i) {
        game::Particle& p = ps.particles[i];
        p = game::Particle{};
        p.set_u8(0, 1);
        // Bit 0x80 stays clear, which makes the slot live, and the kind follows the slot number.
        // The blend goes by odd and even too, so kinds 0 and 2 are mix and kinds 1 and 3 additive.
        p.set_flags(uint8_t(i % 4));
        p.set_blend(i % 2 ? 0x48 : 0x44);
        p.set_u32(4, 0x80808080u);
        p.set_angle(uint8_t(i));
        p.set_depth_window(0xF1);
        // Sprites (kinds 0 and 1) get a size here, 300000 / 420000 or about 0.71 units; for
        // streaks the same word is the second end's colour.
        p.set_f32(12, formats::Ps2Float::from_host(i % 4 < 2 ? 300000.0f : 0.0f));
        // Offsets 16 and 32 are a streak's two points as x, depth and height; a sprite uses the
        // first alone.
        for (uint32_t at : {16u, 32u}) {
            p.set_f32(at, formats::Ps2Float::from_host(across(rng)));
            p.set_f32(at + 4, formats::Ps2Float::from_host(ahead(rng)));
            p.set_f32(at + 8, formats::Ps2Float::from_host(across(rng) * 0.5f));
        }
    }
    ps.highest_used = int32_t(game::kParticlePoolSize) - 1;
}

void BM_BuildParticleInstances2048(benchmark::State& state) {
    platform::World world;
    LevelData level;
    level.particles.banks.emplace();
    level.particles.banks->part_textures = {formats::RgbaPicture{std::vector<uint8_t>(64, 255), 4, 4}};
    world.insert_resource(std::move(level));
    std::fflush(stdout);
    setup_particle_draw(world);
    world.apply_commands();
    pdb_fill(world.resource_mut<gameplay::ParticleSim>()->system);
    const platform::Entity camera = world.spawn();
    world.insert(camera, platform::Camera{});
    world.insert(camera, platform::Camera3d{});
    world.insert(camera, platform::Transform{});
    world.insert(camera, platform::Projection::of(GameProjection{}));
    world.insert_resource(platform::PrimaryWindow{});
    uint64_t drawn = 0;
    // The pool and the camera stay the same between passes, so from the second one on the upload
    // comparison finds equal bytes: this times a still scene.
    for (auto _ : state) {
        build_particle_instances(world);
        drawn = world.resource<gameplay::ParticleSim>()->drawn_count;
    }
    state.counters["drawn"] = double(drawn);
    state.SetItemsProcessed(int64_t(state.iterations()) * game::kParticlePoolSize);
}
BENCHMARK(BM_BuildParticleInstances2048)->Unit(benchmark::kMicrosecond);

void BM_CullParticles2048(benchmark::State& state) {
    game::ParticleSystem ps;
    pdb_fill(ps);
    ParticleView view;
    view.forward = {0, 1, 0};
    view.left = {-1, 0, 0};
    view.up = {0, 0, 1};
    // 1024 by 768 is exactly 4:3, so the horizontal tangent is not narrowed, and without fog the
    // far limits stay as the particles give them.
    const ParticleFrame frame = particle_frame(0.63f, 0.48825f, 1024, 768, 1, std::nullopt);
    for (auto _ : state) benchmark::DoNotOptimize(cull_particles(ps, view, frame).visible.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * game::kParticlePoolSize);
}
BENCHMARK(BM_CullParticles2048)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine
