// A headless run of the particles on a synthetic level: a bank of a 32 x 32
// and a 64 x 64 texture and three level emitters of sparks (instances 4, 9
// and 12) along the game's y axis, updated always, within 30 units and
// within 10 units; a game camera flies along y past them. Each frame the
// engine's particle step runs, then the culling and instance build; one
// digest of both instance lists and the frame's counters per frame. Two
// runs give the same digests; every 60th and the last are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"
#include "qz-engine/src/particle_render/particle_plugin.hpp"
#include "qz-game/src/core/digest.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type06.hpp"

namespace qz::engine {
namespace {

constexpr int kPhlFrames = 300;
constexpr float kPhlCameraStep = 0.3f;  // units along game y a frame
constexpr float kPhlEyeHeight = 3.0f;
constexpr uint32_t kPhlNoEmitter = 0xFFFFFFFFu;

struct PhlEmitter {
    uint64_t instance;
    std::array<float, 3> at;
    uint8_t radius;
    uint8_t draw;  // bit 0 additive
};
constexpr std::array<PhlEmitter, 3> kPhlEmitters{{
    {4, {0.0f, 20.0f, 2.0f}, 255, 0xE0},
    {9, {3.0f, 40.0f, 2.0f}, 30, 0xE1},
    {12, {-3.0f, 80.0f, 2.0f}, 10, 0xE0},
}};

// A spark emitter's definition: one spark every fourth step rising from the
// emitter, pulled down and fading, alive within 8 units across and 16 up.
std::vector<uint8_t> phl_definition(const PhlEmitter& e) {
    std::vector<uint8_t> d(224, 0);
    const auto f = [&d](size_t k, float v) { std::memcpy(d.data() + 4 * k, &v, 4); };
    f(2, -0.01f);
    f(4, e.at[0] - 8.0f), f(5, e.at[1] - 8.0f), f(6, 0.0f);
    f(8, e.at[0] + 8.0f), f(9, e.at[1] + 8.0f), f(10, e.at[2] + 16.0f);
    f(13, 0.01f);
    f(14, -0.015f), f(16, 1.0f), f(17, 0.0f), f(18, 1.0f);
    const uint32_t flags = 0x4 | 0x8;
    std::memcpy(d.data() + 4 * 28, &flags, 4);
    f(29, 0.0f), f(30, 1.0e9f);
    f(32, -0.03f), f(33, -0.03f), f(34, 0.12f);
    f(36, 0.03f), f(37, 0.03f), f(38, 0.2f);
    f(40, 0.0f), f(41, 1.0f);
    f(42, 160000.0f), f(43, 240000.0f);
    f(44, 0.5f), f(45, 0.4f), f(46, 0.2f), f(47, 0.5f);
    const uint32_t life = 60;
    std::memcpy(d.data() + 4 * 48, &life, 4);
    d[196] = 1;
    d[197] = 3;
    d[198] = e.draw;
    f(51, 0.25f), f(52, 0.25f);
    return d;
}

formats::RgbaPicture phl_picture(uint32_t side) {
    formats::RgbaPicture p;
    p.width = p.height = side;
    p.rgba.assign(size_t{side} * side * 4, 200);
    return p;
}

LevelData phl_level() {
    LevelData level;
    level.level = 1;
    level.particles.level = 1;  // an emitter steps only while the view takes it in
    level.particles.banks.emplace();
    level.particles.banks->part_textures = {phl_picture(32), phl_picture(64)};
    for (const PhlEmitter& e : kPhlEmitters) {
        ParticleEmitterSource s;
        s.pvars = phl_definition(e);
        s.instance = e.instance;
        s.position = e.at;
        s.flag = e.radius;
        level.particles.emitter_sources.push_back(std::move(s));
    }
    return level;
}

struct PhlRun {
    std::vector<uint64_t> digests;
    std::vector<std::array<uint32_t, 2>> counts;
    std::vector<uint64_t> drawn;
    // Per frame, the sparks of each emitter live now in a slot that held no
    // spark of that emitter the frame before.
    std::vector<std::array<uint32_t, 3>> spawned;
};

PhlRun phl_run(int frames) {
    platform::World world;
    world.insert_resource(phl_level());
    setup_particle_draw(world);
    world.apply_commands();
    const platform::Entity camera = world.spawn();
    world.insert(camera, platform::Camera{});
    world.insert(camera, platform::Camera3d{});
    world.insert(camera, platform::Projection(std::make_unique<GameProjection>()));
    world.insert_resource(platform::PrimaryWindow{});
    PhlRun run;
    std::vector<uint32_t> owner(game::kParticlePoolSize, kPhlNoEmitter);
    for (int t = 0; t < frames; ++t) {
        // Render axes: the game point (x, y, z) is (x, z, -y); with no
        // rotation the camera looks along game +y.
        platform::Transform placed;
        placed.translation = {0.0f, kPhlEyeHeight, -kPhlCameraStep * float(t)};
        world.insert(camera, placed);
        particle_sim_step(world);
        build_particle_instances(world);
        const gameplay::ParticleSim& sim = *world.resource<gameplay::ParticleSim>();
        const ParticleMesh& mesh = *world.resource<ParticleMesh>();
        game::Digest d;
        d.add(mesh.lists[0].bytes, mesh.lists[0].count, mesh.lists[1].bytes, mesh.lists[1].count);
        d.add(sim.tick_count, sim.drawn_count, sim.culled_count, sim.kinds23_drawn_total, sim.alive_sum, sim.rng_seed);
        run.digests.push_back(d.finish());
        run.counts.push_back({mesh.lists[0].count, mesh.lists[1].count});
        run.drawn.push_back(sim.drawn_count);
        std::array<uint32_t, 3> spawned{};
        for (uint32_t k = 0; k < game::kParticlePoolSize; ++k) {
            const game::Particle& p = at(sim.system.particles, k);
            const bool spark = game::particle_slot_live(sim.system, k) && p.u8(0) == 6;
            const uint32_t e = spark ? p.u32(game::emitter6::kEmitter) : kPhlNoEmitter;
            if (e < 3 && at(owner, k) != e) ++spawned[e];
            at(owner, k) = e;
        }
        run.spawned.push_back(spawned);
    }
    return run;
}

TEST(ParticleHeadless, SparksOfThreeEmittersPastAMovingCameraFor300Frames) {
    const PhlRun run = phl_run(kPhlFrames);
    ASSERT_EQ(run.digests, phl_run(kPhlFrames).digests) << "two runs give the same digests";
    const std::vector<std::pair<size_t, uint64_t>> pins = {
        {0, 0x4da7715b1c269e6bull}, {60, 0x525ec3759ae25f71ull}, {120, 0x53e196311a5ecbf9ull},
        {180, 0xf412cc9c03889294ull}, {240, 0xce753709827c961cull}, {299, 0x1e6e85bc3528da05ull},
    };
    for (const auto& [frame, digest] : pins) EXPECT_EQ(run.digests[frame], digest) << "frame " << frame;

    // The first step runs every emitter once, near or far.
    EXPECT_EQ(run.spawned.at(0), (std::array<uint32_t, 3>{1, 1, 1}));
    // Then an emitter with a radius spawns only while the camera is within
    // it; both spawn again once it comes near.
    std::array<uint32_t, 3> later{};
    for (size_t t = 1; t < run.spawned.size(); ++t) {
        const float y = kPhlCameraStep * float(t);
        for (size_t e = 0; e < 3; ++e) {
            const PhlEmitter& em = kPhlEmitters.at(e);
            const float dx = em.at[0], dy = em.at[1] - y, dz = em.at[2] - kPhlEyeHeight;
            const float r = float(em.radius);
            if (em.radius != 255 && run.spawned[t][e] > 0) {
                EXPECT_LE(dx * dx + dy * dy + dz * dz, r * r) << "emitter " << e << " frame " << t;
            }
            later.at(e) += run.spawned[t][e];
        }
        // Every visible spark has its record in one of the lists.
        EXPECT_EQ(run.drawn[t], uint64_t{run.counts[t][0]} + run.counts[t][1]) << "frame " << t;
    }
    for (size_t e = 0; e < 3; ++e) EXPECT_GT(later.at(e), 3u) << "emitter " << e;
    // The additive emitter's sparks fill list 1 while the others fill list 0.
    EXPECT_TRUE(std::any_of(run.counts.begin(), run.counts.end(), [](const auto& c) { return c[0] > 0 && c[1] > 0; }));
}

}  // namespace
}  // namespace qz::engine
