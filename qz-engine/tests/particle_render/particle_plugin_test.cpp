// The level start's particle system: the texture table the level's particle
// definitions give (a spawned particle takes the level's slot), the level's
// emitter records, its collision with the ground-mark probe over it, the
// level index, and a level without banks or collision.
#include "qz-engine/src/particle_render/particle_plugin.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"

#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/time.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/demo_level.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/particles/emitter_step.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

Ps2Float ppt_f(float v) { return Ps2Float::from_bits(std::bit_cast<uint32_t>(v)); }

// Definitions whose blob sits 40 bytes after the header: entry 21 (the
// spark's) at header offset 43 names blob byte 3 (slot 9); entry 0 is
// offset 0 (blob byte 0, slot 5); entry 1 lies before the blob (no slot).
formats::PartDefs ppt_defs() {
    formats::PartDefs d;
    d.offsets.assign(22, 0);
    d.offsets[1] = 12;
    d.offsets[21] = 43;
    d.blob = {5, 6, 7, 9, 11};
    d.count = 22;
    d.word4 = 0x44;
    d.blob_offset = 40;
    d.blob_length = 5;
    return d;
}

ParticleEmitterSource ppt_source(uint64_t instance, uint8_t flag, float x) {
    ParticleEmitterSource s;
    s.pvars = std::vector<uint8_t>(224, static_cast<uint8_t>(instance));
    s.instance = instance;
    s.position = {x, -2.5f, 7.0f};
    s.rotation = {0.25f, -0.0f, 3.0f};
    s.flag = flag;
    return s;
}

LevelData ppt_level(bool banks, bool collision) {
    LevelData level;
    level.level = 7;
    level.particles.level = 7;
    if (banks) {
        level.particles.banks.emplace();
        level.particles.banks->part_defs = ppt_defs();
    }
    level.particles.emitter_sources = {ppt_source(4, 255, 1.5f), ppt_source(9, 30, -8.0f)};
    if (collision) {
        game::test::LevelBuilder b;
        b.floor(2, 3, 2, 3, 8);
        level.collision = b.build();
    }
    return level;
}

gameplay::ParticleSim& ppt_started(platform::World& world, LevelData level) {
    world.insert_resource(std::move(level));
    setup_particle_draw(world);
    return *world.resource_mut<gameplay::ParticleSim>();
}

TEST(LevelParticleTextureTable, DefinitionsOffsetsNameBytesOfTheBlob) {
    const formats::FxTextureSlots table = level_particle_texture_table(ppt_defs());
    EXPECT_EQ(table.base, 40u);
    EXPECT_EQ(table.addresses, ppt_defs().offsets);
    EXPECT_EQ(table.slots, ppt_defs().blob);
    struct Case {
        uint64_t index;
        std::optional<uint8_t> slot;
    };
    const Case cases[] = {{0, 5}, {1, std::nullopt}, {21, 9}, {22, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(formats::fx_texture_slot(table, c.index), c.slot) << "index " << c.index;
}

// Records the mode of every emitter step.
class PptModeEmitters final : public game::EmitterStep {
public:
    std::vector<int32_t> modes;
    void run(game::ParticleSystem&, uint32_t&, size_t, const game::ViewRecord*, int32_t mode) override {
        modes.push_back(mode);
    }
};

TEST(DrawParticles, TheLevelsTableEmittersCollisionAndIndex) {
    platform::World world;
    gameplay::ParticleSim& sim = ppt_started(world, ppt_level(true, true));
    game::ParticleSystem& ps = sim.system;
    ASSERT_TRUE(ps.texture_table.has_value());
    EXPECT_EQ(*ps.texture_table, level_particle_texture_table(ppt_defs()));
    EXPECT_EQ(ps.level_value, 7u);
    EXPECT_EQ(sim.emitter_mode, 7);

    // A spark (texture index 21) spawned in play takes the level's slot 9.
    const auto [spawned, slot] = game::particle_type21_spawn(ps, ppt_f(1.0f), Ps2Vec{}, Ps2Vec{}, 0, 0, 10, 0, 0);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(ps.particles[slot].u8(2), 9u);
    EXPECT_EQ(game::particle_texture_slot(ps, 0), 5u);
    EXPECT_EQ(game::particle_texture_slot(ps, 1), 0u) << "an offset before the blob gives no slot";

    // The emitter records, in the sources' order, their floats bit for bit.
    ASSERT_EQ(ps.emitters.size(), 2u);
    const game::EmitterRecord& e = ps.emitters[1];
    EXPECT_EQ(e.definition, std::vector<uint8_t>(224, 9));
    EXPECT_EQ(e.instance, 9u);
    EXPECT_EQ(e.position[0].bits, std::bit_cast<uint32_t>(-8.0f));
    EXPECT_EQ(e.position[1].bits, std::bit_cast<uint32_t>(-2.5f));
    EXPECT_EQ(e.position[2].bits, std::bit_cast<uint32_t>(7.0f));
    EXPECT_EQ(e.fourth, 0u);
    EXPECT_EQ(e.rotation[0].bits, std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(e.rotation[1].bits, 0x80000000u) << "a negative zero stays one";
    EXPECT_EQ(e.rotation[2].bits, std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(e.radius, 30u);
    EXPECT_EQ(ps.emitters[0].instance, 4u);
    EXPECT_EQ(ps.emitters[0].radius, 255u);
    EXPECT_EQ(ps.emitters[0].position[0].bits, std::bit_cast<uint32_t>(1.5f));

    // The level's collision, and the ground-mark probe meets its floor.
    ASSERT_NE(ps.collision_world, nullptr);
    EXPECT_EQ(ps.collision_world->leaves.size(), world.resource<LevelData>()->collision->leaves.size());
    ASSERT_NE(ps.ground_marks.probe, nullptr);
    const auto v = [](float x, float y, float z) { return Ps2Vec{ppt_f(x), ppt_f(y), ppt_f(z), Ps2Float{}}; };
    const game::GroundHit hit = ps.ground_marks.probe->segment_hit(v(10, 10, 10), v(10, 10, 6));
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.point.z.bits, std::bit_cast<uint32_t>(8.0f));
    EXPECT_FALSE(ps.ground_marks.probe->segment_hit(v(30, 30, 10), v(30, 30, 6)).hit);
    EXPECT_EQ(ps.ground_marks.height_grid, nullptr) << "no level data gives a height grid";
}

TEST(DrawParticles, WithoutBanksOrCollisionNoTableAndNoProbe) {
    platform::World world;
    game::ParticleSystem& ps = ppt_started(world, ppt_level(false, false)).system;
    EXPECT_FALSE(ps.texture_table.has_value());
    EXPECT_EQ(ps.collision_world, nullptr);
    EXPECT_EQ(ps.ground_marks.probe, nullptr);
    EXPECT_EQ(ps.emitters.size(), 2u);
    const auto [spawned, slot] = game::particle_type21_spawn(ps, ppt_f(1.0f), Ps2Vec{}, Ps2Vec{}, 0, 0, 10, 0, 0);
    ASSERT_TRUE(spawned);
    EXPECT_EQ(ps.particles[slot].u8(2), 0u);
}

TEST(DrawParticles, ANewLevelGetsANewSystem) {
    platform::World world;
    gameplay::ParticleSim& sim = ppt_started(world, ppt_level(true, true));
    (void)game::particle_alloc(sim.system, 3);
    sim.tick_count = 50;
    sim.drawn_count = sim.culled_count = sim.kinds23_drawn_total = 3;
    sim.alive_sum = 9;
    sim.emitters_started = true;
    *world.resource_mut<LevelData>() = ppt_level(false, false);
    setup_particle_draw(world);
    const gameplay::ParticleSim& again = *world.resource<gameplay::ParticleSim>();
    EXPECT_EQ(again.system.live_count, 0);
    EXPECT_EQ(again.tick_count, 0u);
    EXPECT_EQ(again.drawn_count, 0u);
    EXPECT_EQ(again.culled_count, 0u);
    EXPECT_EQ(again.kinds23_drawn_total, 0u);
    EXPECT_EQ(again.alive_sum, 0);
    EXPECT_FALSE(again.emitters_started);
    EXPECT_FALSE(again.system.texture_table.has_value());
    EXPECT_EQ(again.system.collision_world, nullptr);
}

// The level's index is the mode every emitter step is handed: on level 1
// an emitter without a view throws nothing, on any other level it throws
// its burst (here one particle, on the first pass and on the near pass).
TEST(DrawParticles, TheEmitterModeIsTheLevelsIndex) {
    struct Case {
        uint32_t level;
        uint64_t made;
    };
    const Case cases[] = {{0, 2}, {1, 0}, {2, 2}, {7, 2}};
    for (const Case& c : cases) {
        LevelData level = ppt_level(false, false);
        level.level = c.level;
        level.particles.level = c.level;
        ParticleEmitterSource one = ppt_source(4, 255, 1.5f);
        one.pvars.assign(224, 0);
        one.pvars[196] = 1;  // one particle a burst, reloaded every frame
        level.particles.emitter_sources = {one};
        platform::World world;
        gameplay::ParticleSim& sim = ppt_started(world, std::move(level));
        EXPECT_EQ(sim.emitter_mode, int32_t(c.level)) << c.level;
        step_level_emitters(sim, nullptr, nullptr);
        EXPECT_EQ(sim.system.created_count, c.made) << c.level;
    }
}

// The demo level's files: its core's particle definitions, read by the
// level load, become the texture table of the system its start builds, and
// its collision the system's.
TEST(DrawParticles, TheDemoLevelsDefinitionsAndCollisionFromItsFiles) {
    const std::filesystem::path data = test_support::fresh_dir("draw-particles-demo") / "data";
    test_support::write_demo_folder(data);
    Res<LevelData> loaded = load_level_now(data, 1);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message();
    platform::World world;
    const game::ParticleSystem& ps = ppt_started(world, std::move(loaded).value()).system;
    ASSERT_TRUE(ps.texture_table.has_value());
    using D = test_support::DemoLevel;
    EXPECT_EQ(game::particle_texture_slot(ps, 11), D::kEmberTextureSlot);
    EXPECT_EQ(game::particle_texture_slot(ps, 0), 1u);
    EXPECT_EQ(game::particle_texture_slot(ps, 12), 0u) << "past the definitions";
    EXPECT_EQ(ps.level_value, 1u);
    ASSERT_NE(ps.ground_marks.probe, nullptr);
    const auto v = [](float x, float y, float z) { return Ps2Vec{ppt_f(x), ppt_f(y), ppt_f(z), Ps2Float{}}; };
    const game::GroundHit floor = ps.ground_marks.probe->segment_hit(
        v(D::kHeroStart[0], D::kHeroStart[1], D::kFloorHeight + 1.0f),
        v(D::kHeroStart[0], D::kHeroStart[1], D::kFloorHeight - 1.0f));
    EXPECT_TRUE(floor.hit);
    EXPECT_EQ(floor.point.z.bits, std::bit_cast<uint32_t>(D::kFloorHeight));
}

TEST(DrawParticles, NoLevelDataAnEmptySystem) {
    platform::World world;
    setup_particle_draw(world);
    const game::ParticleSystem& ps = world.resource<gameplay::ParticleSim>()->system;
    EXPECT_FALSE(ps.texture_table.has_value());
    EXPECT_TRUE(ps.emitters.empty());
    EXPECT_EQ(ps.collision_world, nullptr);
}

// The emitter mode is the particle data's level word (not the level
// record's own number), and the engine's emitter step hands it to every
// emitter.
TEST(DrawParticles, TheEmitterModeIsTheParticleDatasLevelWord) {
    for (const uint32_t word : {0u, 1u, 7u}) {
        platform::World world;
        LevelData level = ppt_level(false, false);
        level.level = 30;
        level.particles.level = word;
        gameplay::ParticleSim& sim = ppt_started(world, std::move(level));
        EXPECT_EQ(sim.emitter_mode, static_cast<int32_t>(word));
        auto fake = std::make_shared<PptModeEmitters>();
        sim.emitter_step = fake;
        particle_sim_step(world);
        ASSERT_EQ(fake->modes.size(), 4u) << "both emitters, the first run twice";
        for (const int32_t m : fake->modes) EXPECT_EQ(m, static_cast<int32_t>(word));
    }
}

// The engine's own step: nothing without the resource or while the game
// tick drives the particles; otherwise one particle tick.
TEST(ParticleSimStep, OnlyWhenTheGameTickDoesNotDriveTheParticles) {
    platform::World world;
    particle_sim_step(world);
    EXPECT_EQ(world.resource<gameplay::ParticleSim>(), nullptr);
    world.insert_resource(gameplay::ParticleSim{});
    particle_sim_step(world);
    EXPECT_EQ(world.resource<gameplay::ParticleSim>()->tick_count, 1u);
    for (uint8_t driven : {uint8_t{1}, uint8_t{2}}) {
        world.resource_mut<gameplay::ParticleSim>()->load_pass_done = driven;
        particle_sim_step(world);
        EXPECT_EQ(world.resource<gameplay::ParticleSim>()->tick_count, 1u) << int{driven};
    }
}

// A recording emitter step: the emitter index, whether a view came and the
// mode of every call, in order; each call advances the seed by one.
class PptRecordingEmitters final : public game::EmitterStep {
public:
    struct Call {
        size_t emitter;
        std::optional<game::ViewRecord> view;
        int32_t mode;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    void run(game::ParticleSystem&, uint32_t& seed, size_t emitter, const game::ViewRecord* view,
             int32_t mode) override {
        ++seed;
        calls.push_back({emitter, view ? std::optional<game::ViewRecord>(*view) : std::nullopt, mode});
    }
    std::vector<size_t> emitters() const {
        std::vector<size_t> out;
        for (const Call& c : calls) out.push_back(c.emitter);
        return out;
    }
};

// Emitters at game x = 0, 3, 20 and 40 (y = 0; z = 0, the third's 5) with
// radii 10, 3, 10 and 255; the camera at the origin: the second lies exactly
// on its radius.
gameplay::ParticleSim ppt_emitter_sim(std::shared_ptr<PptRecordingEmitters> fake) {
    gameplay::ParticleSim sim;
    for (float x : {0.0f, 3.0f, 20.0f, 40.0f}) {
        game::EmitterRecord e;
        e.position = {ppt_f(x), ppt_f(x == 20.0f ? 4.0f : 0.0f), ppt_f(x == 20.0f ? 5.0f : 0.0f)};
        sim.system.emitters.push_back(e);
    }
    sim.emitter_radius = {10, 3, 10, 255};
    sim.emitter_mode = 1;
    sim.emitter_step = std::move(fake);
    return sim;
}

TEST(StepLevelEmitters, EveryEmitterFirstThenThoseNearTheCameraOrAlwaysUpdated) {
    struct Row {
        const char* what;
        bool camera;
        std::vector<size_t> first, second;
        std::array<float, 3> at{};
    };
    const Row rows[] = {
        {"camera at the origin", true, {0, 1, 2, 3, 0, 1, 3}, {0, 1, 3}},
        {"no camera", false, {0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3}},
        // By the third emitter (20, 4, 5): 11 units off along y, or along z,
        // is beyond its radius; 10 along z lies on it, and 5 along y within.
        {"camera 11 off along y", true, {0, 1, 2, 3, 3}, {3}, {20.0f, 15.0f, 5.0f}},
        {"camera 11 off along z", true, {0, 1, 2, 3, 3}, {3}, {20.0f, 4.0f, -6.0f}},
        {"camera 10 off along z", true, {0, 1, 2, 3, 2, 3}, {2, 3}, {20.0f, 4.0f, 15.0f}},
        {"camera 5 off along y", true, {0, 1, 2, 3, 2, 3}, {2, 3}, {20.0f, 9.0f, 5.0f}},
    };
    for (const Row& r : rows) {
        auto fake = std::make_shared<PptRecordingEmitters>();
        gameplay::ParticleSim sim = ppt_emitter_sim(fake);
        sim.rng_seed = 40;
        const std::array<float, 3> origin = r.at;
        const game::ViewRecord view = game::view_frustum_record({}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.5f, 0.5f);
        step_level_emitters(sim, r.camera ? &origin : nullptr, r.camera ? &view : nullptr);
        EXPECT_EQ(fake->emitters(), r.first) << r.what;
        EXPECT_TRUE(sim.emitters_started);
        EXPECT_EQ(sim.rng_seed, 40u + r.first.size()) << "the resource's seed, " << r.what;
        for (const auto& c : fake->calls) {
            EXPECT_EQ(c.mode, 1);
            EXPECT_EQ(c.view.has_value(), r.camera) << r.what;
            if (c.view) {
                EXPECT_EQ(*c.view, view);
            }
        }
        fake->calls.clear();
        step_level_emitters(sim, r.camera ? &origin : nullptr, r.camera ? &view : nullptr);
        EXPECT_EQ(fake->emitters(), r.second) << r.what;
    }
}

// The engine's step in a world: with a game camera the emitters get the view
// record of its basis and the resource's tangents, the system the camera's
// position; without one, no view.
TEST(ParticleSimStep, TheGameCamerasViewRecordAndPosition) {
    platform::World world;
    auto fake = std::make_shared<PptRecordingEmitters>();
    world.insert_resource(ppt_emitter_sim(fake));
    world.resource_mut<gameplay::ParticleSim>()->tan_x = 0.25f;
    particle_sim_step(world);
    ASSERT_EQ(fake->calls.size(), 8u);
    EXPECT_FALSE(fake->calls[0].view.has_value());

    const platform::Entity camera = world.spawn();
    world.insert(camera, platform::Camera{});
    world.insert(camera, platform::Camera3d{});
    platform::Transform t;
    t.translation = {12.0f, 3.0f, -4.0f};  // game (12, 4, 3)
    world.insert(camera, t);
    fake->calls.clear();
    particle_sim_step(world);
    const game::ViewRecord want =
        game::view_frustum_record({12, 4, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 0.25f, 0.48825f);
    ASSERT_FALSE(fake->calls.empty());
    ASSERT_TRUE(fake->calls[0].view.has_value());
    EXPECT_EQ(*fake->calls[0].view, want);
    // From game (12, 4, 3): emitter 2 at a distance of sqrt(89) within its
    // 10, and the always-updated one.
    EXPECT_EQ(fake->emitters(), (std::vector<size_t>{2, 3}));
    const gameplay::ParticleSim& sim = *world.resource<gameplay::ParticleSim>();
    EXPECT_EQ(sim.system.view_position[0].to_host(), 12.0f);
    EXPECT_EQ(sim.system.view_position[1].to_host(), 4.0f);
    EXPECT_EQ(sim.system.view_position[2].to_host(), 3.0f);
    EXPECT_EQ(sim.tick_count, 2u);
}

// The plug-in brings the frame-exact mode's plug-in when the app lacks it,
// and outside that mode the 60 Hz step.
TEST(ParticlePluginBuild, AddsTheDeterminismPluginAndTheSixtyHertzStep) {
    platform::App bare;
    bare.add_plugin<ParticlePlugin>();
    EXPECT_TRUE(bare.has_plugin("DeterminismPlugin"));

    platform::App app;
    app.add_plugin<DeterminismPlugin>();
    ASSERT_FALSE(deterministic_mode());
    app.world().res_mut<platform::FixedTime>().step = platform::FixedTime{}.step / 2;
    app.add_plugin<ParticlePlugin>();
    EXPECT_EQ(app.world().res_mut<platform::FixedTime>().step.count(), platform::FixedTime{}.step.count());
}

// The instance build runs before the visibility pass, so that the draws it
// shows or hides are drawn so in the same frame: an emptied list is not
// uploaded, and its draw hidden a frame late would draw the last frame's
// particles once more.
TEST(ParticlePluginBuild, TheInstanceBuildShowsItsDrawsBeforeTheVisibilityPass) {
    platform::App app;
    app.add_plugin<ParticlePlugin>();
    const std::vector<std::string> post = app.world().schedules().find(platform::schedule::PostUpdate)->order();
    const auto at = [&](std::string_view name) { return std::find(post.begin(), post.end(), name) - post.begin(); };
    const auto n = static_cast<std::ptrdiff_t>(post.size());
    ASSERT_LT(at(kBuildParticleInstancesSystem.name()), n);
    ASSERT_LT(at("visibility_propagate_system"), n);
    EXPECT_LT(at(kBuildParticleInstancesSystem.name()), at("visibility_propagate_system"));
}

}  // namespace
}  // namespace qz::engine
