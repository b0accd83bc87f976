// The particles' draw set-up at level start (texture array, lists, the four
// draws and the level line) and the frame's culling and instance build: the
// edge cases one by one, then random pools against a plainly written model
// of the same rules, byte for byte.
#include "core/src/switches.hpp"
#include "qz-engine/src/particle_render/particle_draw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "platform/src/window.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-engine/src/level/level_steps.hpp"
#include "qz-engine/tests/support/level_fuzzing.hpp"
#include "qz-engine/tests/support/particle_level.hpp"
#include "qz-game/src/particles/particles.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

// The first two bytes of a texel hold its index, low byte first, so a texel copied to the wrong
// place shows up: texel 300 is stored as 44 and 1. The alphas repeat every four texels.
formats::RgbaPicture pdt_picture(uint32_t side, std::array<uint8_t, 4> alphas) {
    formats::RgbaPicture p;
    p.width = p.height = side;
    p.rgba.resize(size_t{side} * side * 4);
    for (size_t i = 0; i < size_t{side} * side; ++i) {
        p.rgba[4 * i] = uint8_t(i);
        p.rgba[4 * i + 1] = uint8_t(i >> 8);
        p.rgba[4 * i + 2] = 7;
        p.rgba[4 * i + 3] = alphas[i % 4];
    }
    return p;
}

// The flag is ten times the instance, which the set-up test finds again as the emitter's radius:
// 4, 9 and 12 give 40, 90 and 120. An instance above 25 would wrap in the byte.
ParticleEmitterSource pdt_emitter(uint64_t instance) {
    ParticleEmitterSource s;
    s.pvars.assign(224, 1);
    s.instance = instance;
    s.flag = uint8_t(instance * 10);
    return s;
}

// A bank of a 32 x 32 and a 64 x 64 texture, three FX entries (one empty)
// and emitters 4, 9 and 12.
LevelData pdt_level(bool banks) {
    LevelData level;
    level.level = 1;
    if (banks) {
        level.particles.banks.emplace();
        level.particles.banks->part_textures = {pdt_picture(32, {255, 254, 128, 1}),
                                                pdt_picture(64, {255, 255, 255, 255})};
        formats::Record16 present, empty;
        empty.bytes.fill(0);
        for (size_t k = 0; k < 8; ++k) empty.bytes[k] = 0xFF;
        // Four records go in and the level line counts three, leaving out the one that starts with
        // eight 0xFF bytes.
        level.particles.banks->fx_records = {present, empty, present, present};
    }
    level.particles.emitter_sources = {pdt_emitter(4), pdt_emitter(9), pdt_emitter(12)};
    return level;
}

TEST(ParticleTextureArray, FirstTexturesSizeZeroLayersForOthersAndConsoleAlphas) {
    const LevelData level = pdt_level(true);
    const ParticleTextureArray a = particle_texture_array(level.particles.banks->part_textures);
    EXPECT_EQ(a.width, 32u);
    EXPECT_EQ(a.height, 32u);
    EXPECT_EQ(a.layers, 2u);
    ASSERT_EQ(a.texels.size(), 2u * 32 * 32 * 4);
    EXPECT_EQ((std::vector<uint8_t>(a.texels.begin() + 3, a.texels.begin() + 4)), std::vector<uint8_t>{128});
    // Alpha goes from a 0 to 255 scale to 0 to 128 and is rounded down: 254 becomes 127, and 1
    // becomes 0.
    const uint8_t want[4] = {128, 127, 64, 0};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(a.texels[4 * i + 3], want[i % 4]) << i;
    EXPECT_EQ(a.texels[4 * 5], 5u) << "colour bytes kept";
    EXPECT_EQ(a.texels[4 * 300 + 1], 1u);
    EXPECT_TRUE(std::all_of(a.texels.begin() + 32 * 32 * 4, a.texels.end(), [](uint8_t b) { return b == 0; }))
        << "the 64 x 64 texture is a transparent black layer";
    // With no textures there is no first one to take the size from, and the result is an array of
    // no layers.
    EXPECT_EQ(particle_texture_array({}).layers, 0u);
}

TEST(ParticleLevelLine, CountsAndInstances) {
    EXPECT_EQ(particle_level_line(pdt_level(true).particles),
              "particles: 2 part textures, 3 fx textures, 3 class-27 emitters (instances [4, 9, 12])");
    // Emitters do not depend on the bank: without one the texture counts drop to zero and the
    // instances are still listed.
    ParticleLevelData none = pdt_level(false).particles;
    EXPECT_EQ(particle_level_line(none),
              "particles: 0 part textures, 0 fx textures, 3 class-27 emitters (instances [4, 9, 12])");
    none.emitter_sources.clear();
    EXPECT_EQ(particle_level_line(none), "particles: 0 part textures, 0 fx textures, 0 class-27 emitters (instances [])");
}

// The synthetic level's banks and emitters, through the level's readers:
// the line, and the texture array with its console alphas.
TEST(ParticleLevelLine, TheSyntheticDrawLevelFromItsFiles) {
    const test_support::LevelFileBytes b = test_support::synthetic_level_bytes(test_support::particle_draw_level_spec());
    const formats::CoreHeader header = formats::read_core_header(b.index, b.core.size()).value();
    // The directory does not exist, so the data has to come from the byte buffers handed over
    // here.
    const LevelFiles files{"/nonexistent", 1, header, b.index, b.core, b.gs_ram, b.gameplay};
    Res<ParticleLevelData> data = load_particle_level_data(files, test_support::particle_emitter_maps());
    ASSERT_TRUE(data.ok()) << data.error().message();
    EXPECT_EQ(particle_level_line(*data),
              "particles: 2 part textures, 3 fx textures, 3 class-27 emitters (instances [4, 9, 12])");
    const ParticleTextureArray a = particle_texture_array(data->banks->part_textures);
    EXPECT_EQ(a.width, 32u);
    EXPECT_EQ(a.layers, 2u);
    // These alphas belong to the synthetic level's own texels and not to those of pdt_level, which
    // is why the fourth is 1 here and 0 above.
    const uint8_t want[4] = {128, 127, 64, 1};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(a.texels[4 * i + 3], want[i % 4]) << i;
    EXPECT_EQ(a.texels[0], 200u);
    EXPECT_TRUE(std::all_of(a.texels.begin() + 32 * 32 * 4, a.texels.end(), [](uint8_t v) { return v == 0; }));
}

// Runs the level set-up in a bare world. The level goes in first because the set-up reads it, and
// the commands are applied before a test looks for the resources and draws.
struct PdtSetUp {
    platform::World world;
    explicit PdtSetUp(bool banks) {
        world.insert_resource(pdt_level(banks));
        setup_particle_draw(world);
        world.apply_commands();
    }
};

TEST(SetupParticleDraw, ALevelWithTexturesGetsTheArrayTheListsAndFourDraws) {
    PdtSetUp s(true);
    const gameplay::ParticleSim* sim = s.world.resource<gameplay::ParticleSim>();
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(sim->emitter_radius, (std::vector<uint8_t>{40, 90, 120}));
    EXPECT_EQ(sim->rng_seed, 1234u);
    // The bit patterns of 0.63f and 0.48825f, the tangents that hold until a build takes them from
    // the camera's projection.
    EXPECT_EQ(std::bit_cast<uint32_t>(sim->tan_x), 0x3F2147AEu);
    EXPECT_EQ(std::bit_cast<uint32_t>(sim->tan_y), 0x3EF9FBE7u);
    EXPECT_EQ(sim->system.emitters.size(), 3u);
    EXPECT_EQ(sim->system.emitters[2].instance, 12u);
    const ParticleMesh* mesh = s.world.resource<ParticleMesh>();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->layers, 2);
    for (const ParticleInstanceList& l : mesh->lists) {
        // A 16-byte header and 2,048 records of 48 bytes: 16 + 98304 = 98320. The full size is
        // there from the start, with a count of zero.
        EXPECT_EQ(l.bytes.size(), 98320u);
        EXPECT_EQ(l.count, 0u);
        EXPECT_EQ(l.capacity, 2048u);
    }
    const auto& buffers = s.world.res<platform::StorageBuffers>();
    ASSERT_NE(buffers.get(mesh->buffers[0]), nullptr);
    EXPECT_EQ(buffers.get(mesh->buffers[1])->bytes.size(), 98320u);
    EXPECT_NE(mesh->buffers[0], mesh->buffers[1]);

    struct Seen {
        std::string name;
        uint8_t list;
        ParticleMaterial material;
        platform::Handle<platform::Mesh> mesh;
    };
    std::vector<Seen> seen;
    const auto& materials = s.world.res<ParticleMaterials>();
    // The draws are checked by position below, so this walk has to meet them in their draw order.
    // They start out hidden, and the frame's build shows those whose list has records.
    s.world.each<const ParticleDraw, const platform::Name, const platform::Visibility,
                 const platform::MeshMaterial3d<ParticleMaterial>, const platform::Mesh3d>(
        [&](platform::Entity, const ParticleDraw& d, const platform::Name& n, const platform::Visibility& v,
            const platform::MeshMaterial3d<ParticleMaterial>& m, const platform::Mesh3d& me) {
            EXPECT_EQ(v, platform::Visibility::Hidden) << n.value;
            seen.push_back({n.value, d.list, *materials.get(m.handle), me.handle});
        });
    ASSERT_EQ(seen.size(), 4u);
    const char* names[4] = {"particles 0x44 draw A (Z)", "particles 0x44 draw B", "particles 0x48 draw B",
                            "particles 0x48 draw A (Z)"};
    // Mix runs pass A then B, additive runs B then A. Pass 0 is A, the one that writes depth.
    const uint8_t lists[4] = {0, 0, 1, 1}, passes[4] = {0, 1, 1, 0};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].name, names[k]);
        EXPECT_EQ(seen[k].list, lists[k]);
        EXPECT_EQ(seen[k].material.order, k);
        EXPECT_EQ(seen[k].material.pass, passes[k]);
        EXPECT_EQ(seen[k].material.params, (std::array<float, 4>{float(passes[k]), 128.0f, 0.0f, 0.0f}));
        EXPECT_EQ(seen[k].material.instances, mesh->buffers[lists[k]]);
        EXPECT_EQ(seen[k].mesh, seen[0].mesh) << "one shared sprite mesh";
        EXPECT_EQ(seen[k].material.texture, seen[0].material.texture) << "one shared array";
        const platform::Material m = seen[k].material.as_material();
        EXPECT_EQ(m.depth_write, passes[k] == 0);
        // The bias grows by one per draw, from 1000000 to 1000003. A float still holds such whole
        // numbers exactly, so the four values stay distinct and in order.
        EXPECT_EQ(m.depth_bias, 1000000.0f + float(k));
        EXPECT_EQ(m.storage_buffers.at(0).first, 3u);
        EXPECT_EQ(m.uniform_blocks.at(0).first, 2u);
        EXPECT_EQ(m.uniform_blocks.at(0).second.size(), 16u);
        EXPECT_TRUE(m.double_sided);
        ASSERT_TRUE(m.target_blend.has_value());
        // One blend state serves both lists: the source is added as it comes and the target is
        // dimmed by the source's alpha. A source that puts out zero alpha therefore adds, and one
        // that puts out its coverage mixes.
        EXPECT_EQ(m.target_blend->colour.src, platform::BlendFactor::One);
        EXPECT_EQ(m.target_blend->colour.dst, platform::BlendFactor::OneMinusSrcAlpha);
        EXPECT_EQ(m.target_blend->alpha, m.target_blend->colour);
    }
    const platform::Mesh* sprites = s.world.res<platform::Meshes>().get(seen[0].mesh);
    ASSERT_NE(sprites, nullptr);
    // One quad per possible record: 2048 × 6 indices and 2048 × 4 vertices.
    EXPECT_EQ(sprites->indices.size(), 12288u);
    EXPECT_EQ(sprites->positions.size(), 8192u);
    const platform::Image* image = s.world.res<platform::Images>().get(seen[0].material.texture);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->array_layers, 2u);
    EXPECT_EQ(image->width, 32u);
    EXPECT_EQ(image->pixels.size(), image->chain_bytes());
}

TEST(SetupParticleDraw, NoBankSimulatesWithoutDrawing) {
    PdtSetUp s(false);
    EXPECT_NE(s.world.resource<gameplay::ParticleSim>(), nullptr);
    EXPECT_EQ(s.world.resource<ParticleMesh>(), nullptr);
    size_t draws = 0;
    s.world.each<const ParticleDraw>([&](platform::Entity, const ParticleDraw&) { ++draws; });
    EXPECT_EQ(draws, 0u);
}

TEST(SetupParticleDraw, StatisticsOnlyForExactlyOneAfterTrimming) {
    struct Row {
        const char* value;
        bool on;
    };
    // A null value stands for an unset switch. Spaces around the 1 are dropped, but other
    // spellings of yes do not count.
    for (const Row& r : {Row{" 1 ", true}, Row{"1", true}, Row{"true", false}, Row{"01", false}, Row{nullptr, false}}) {
        set_switch("QZ_PART_STATS", r.value ? std::optional<std::string>(r.value) : std::nullopt);
        PdtSetUp s(false);
        EXPECT_EQ(s.world.resource<gameplay::ParticleSim>()->stats, r.on) << (r.value ? r.value : "unset");
    }
    // The switch outlives the test, so it is unset again for the tests that run after this one.
    set_switch("QZ_PART_STATS", std::nullopt);
}

// ---- Culling ----------------------------------------------------------------

// Looking along game +y from the origin, z up.
ParticleView pdt_view() {
    // With y ahead and z up, left is -x: a point at x = -5 has the coordinate +5 along the left
    // axis.
    ParticleView v;
    v.forward = {0, 1, 0};
    v.left = {-1, 0, 0};
    v.up = {0, 0, 1};
    return v;
}

// Stores the float's bits unchanged, so pdt_rd in the model gets back the very value a test put
// in.
void pdt_f32(game::Particle& p, uint32_t at, float v) { p.set_f32(at, Ps2Float::from_bits(std::bit_cast<uint32_t>(v))); }

// A live particle of the kind at game (x, depth, z).
game::Particle pdt_particle(uint8_t kind, float x, float depth, float z, uint8_t byte9 = 0x21,
                            float size = 420000.0f) {
    game::Particle p;
    p.set_u8(0, 1);
    p.set_flags(kind);
    p.set_u8(2, 1);
    p.set_u32(4, 0x80204060u);
    // The low four bits of byte 9 give the near limit in steps of 1024, the high four the far
    // limit in steps of 131072, with 4096 to the unit. The default 0x21 is a window from 0.25 to
    // 64 units.
    p.set_depth_window(byte9);
    // A size of 420000 is one world unit. For streaks (kinds 2 and 3) this word is the second
    // end's colour, and the three floats after it are the first point.
    pdt_f32(p, 12, size);
    pdt_f32(p, 16, x);
    pdt_f32(p, 20, depth);
    pdt_f32(p, 24, z);
    return p;
}

// Flag 0x80 marks a free slot. The highest used slot is an index and not a count, so an empty list
// gives -1; the list must not be longer than the pool.
game::ParticleSystem pdt_pool(std::vector<game::Particle> live) {
    game::ParticleSystem ps;
    for (game::Particle& p : ps.particles) p.set_flags(0x80);
    for (size_t i = 0; i < live.size(); ++i) ps.particles[i] = live[i];
    ps.highest_used = int32_t(live.size()) - 1;
    return ps;
}

TEST(CullParticles, DepthWindowFadeAndNearTestOfWorldSprites) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    struct Row {
        uint8_t kind;
        float depth;
        bool visible;
        uint32_t fade;  // the alpha factor over alpha 0x80 is fade × 128 >> 12
    };
    const Row rows[] = {
        {0, 0.25f, false, 0},  // D = 1024 = near
        {0, 0.26f, true, 40},  // D = 1064
        {0, 63.9f, true, (262144u - 261734u) >> 4},
        {0, 64.0f, false, 0},    // D = far
        {1, 1.05f, false, 0},    // 4300 − 4096 < 256
        {1, 1.07f, true, 3358},  // min(4382 − 1024, (262144 − 4382) >> 4)
        {1, 4352.0f / 4096.0f, true, 3328},  // 4352 − 4096 = 256: kept
        {1, 4351.0f / 4096.0f, false, 0},    // 255: culled
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int{r.kind} << " at " << r.depth);
        game::ParticleSystem ps = pdt_pool({pdt_particle(r.kind, 0, r.depth, 0)});
        const ParticleCull c = cull_particles(ps, pdt_view(), f);
        ASSERT_EQ(c.visible.size(), r.visible ? 1u : 0u);
        EXPECT_EQ(c.culled, r.visible ? 0u : 1u);
        // The cull also writes to the pool: flag 0x20 says whether the particle was visible in
        // this cull.
        EXPECT_EQ((ps.particles[0].flags() & 0x20) != 0, r.visible);
        if (!r.visible) continue;
        const int32_t d = particle_fixed_depth(r.depth);
        // The fade rises over the first unit past the near limit and falls over the last 16 units
        // before the far one, up to 4096 for full strength. A fade of 40 on alpha 0x80 leaves 40 ×
        // 128 >> 12 = 1, and 3358 leaves 104.
        const uint32_t fade = std::min<uint32_t>(uint32_t(d - 1024), uint32_t(262144 - d) >> 4);
        EXPECT_EQ(fade, r.fade);
        EXPECT_EQ(c.visible[0].alpha, (std::min(fade, 4096u) * 0x80) >> 12);
        // A bucket is 1024 of fixed depth, a quarter of a unit.
        EXPECT_EQ(c.visible[0].bucket, uint32_t(d) >> 10);
    }
}

// The view cone at depth 10 with tangents 0.63 and 0.48825: a sprite of one
// unit (secants 1.1819 and 1.1128) stays while its centre is within the
// cone widened by size × secant, on each side and both axes.
TEST(CullParticles, SpritesByTheViewConeWidenedByTheirSize) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    struct Row {
        float x, z, size;
        bool visible;
    };
    // At depth 10 the cone reaches 6.3 to the side and 4.88 up. A sprite of one unit adds its
    // secant, which moves the limits to 7.48 and 6.0, hence the pairs 7.4 and 7.6, 5.9 and 6.1.
    // Size 0 leaves 6.3 alone. The last row is near both limits at once, since the axes are tested
    // separately.
    const Row rows[] = {
        {7.4f, 0, 420000.0f, true},    {7.6f, 0, 420000.0f, false}, {-7.4f, 0, 420000.0f, true},
        {-7.6f, 0, 420000.0f, false},  {0, 5.9f, 420000.0f, true},  {0, 6.1f, 420000.0f, false},
        {0, -5.9f, 420000.0f, true},   {0, -6.1f, 420000.0f, false}, {6.2f, 0, 0.0f, true},
        {6.4f, 0, 0.0f, false},        {7.4f, 4.5f, 420000.0f, true},
    };
    for (const Row& r : rows) {
        game::ParticleSystem ps = pdt_pool({pdt_particle(0, r.x, 10.0f, r.z, 0xF1, r.size)});
        EXPECT_EQ(cull_particles(ps, pdt_view(), f).visible.size(), r.visible ? 1u : 0u)
            << r.x << " " << r.z << " size " << r.size;
    }
}

TEST(CullParticles, FogFarDepthLowersEveryFarLimit) {
    // Byte 9 0xF0: far 15 × 131072 = 1966080 (480 units), lowered to 64 units.
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, 262144u);
    EXPECT_EQ(f.far_limit, 262144);
    for (float depth : {63.0f, 65.0f}) {
        game::ParticleSystem ps = pdt_pool({pdt_particle(0, 0, depth, 0, 0xF0)});
        EXPECT_EQ(cull_particles(ps, pdt_view(), f).visible.size(), depth < 64.0f ? 1u : 0u) << depth;
    }
    // Without fog the cap is 2048000, or 500 units. The farthest window byte 9 can give, 15 ×
    // 131072 = 1966080, stays below it and is not cut.
    EXPECT_EQ(particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt).far_limit, 2048000);
}

TEST(CullParticles, StreaksByTheWidenedSidesNotTheSize) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    struct Row {
        float x1, x2, d1, d2;
        bool visible;
    };
    // The widened side lies at 3.75 × 0.63 × 10, about 23.6, at depth 10. The first row has both
    // points outside it but on opposite sides, so the line may cross the view and is kept.
    const Row rows[] = {
        {-30.0f, 30.0f, 10.0f, 10.0f, true},   // left and right of the view
        {-30.0f, -40.0f, 10.0f, 10.0f, false}, // both beyond the left side
        {30.0f, 40.0f, 10.0f, 10.0f, false},   // both beyond the right side
        {20.0f, 0.0f, 10.0f, 10.0f, true},     // one inside the widened view (3.75 tan)
        {0.0f, 0.0f, -1.0f, 0.0f, false},      // no depth above 0
        {0.0f, 0.0f, -1.0f, 3.0f, true},       // mean depth 1: inside the window
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << " " << r.x2 << " " << r.d1 << " " << r.d2);
        // The last argument lands in the word that holds a sprite's size. A streak keeps a colour
        // there, and a cull that took it for a size would drop every row with this huge negative
        // value.
        game::Particle p = pdt_particle(3, r.x1, r.d1, 0, 0x21, -5.0e30f);
        pdt_f32(p, 32, r.x2);
        pdt_f32(p, 36, r.d2);
        pdt_f32(p, 40, 0);
        game::ParticleSystem ps = pdt_pool({p});
        const ParticleCull c = cull_particles(ps, pdt_view(), f);
        EXPECT_EQ(c.visible.size(), r.visible ? 1u : 0u);
        EXPECT_EQ(c.streaks, r.visible ? 1u : 0u);
        if (r.visible) {
            const int32_t m = particle_fixed_depth((r.d1 + r.d2) * 0.5f);
            // For a streak the alpha field holds the bare fade, 0 to 4096. Its two ends have
            // alphas of their own, so the colours are scaled only when the record is written. A
            // mean depth of 1 gives 4096 - 1024 = 3072.
            EXPECT_EQ(c.visible[0].alpha, std::min<uint32_t>(std::min<uint32_t>(m - 1024, (262144 - m) >> 4), 4096));
        }
    }
}

// A streak is culled only when both points lie strictly beyond one side:
// a point exactly on the widened side (3.75 tan × depth, computed as the
// cull does) keeps it, one a hair beyond does not. A point at depth 0 and
// the other at depth 1 (mean 0.5, inside the window) is drawn whichever
// point is the deep one.
TEST(CullParticles, StreaksOnTheWidenedSideAndAtDepthZero) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    // In the side rows the other point sits at twice the distance, beyond the side in any case, so
    // the point at the limit decides alone. The product is formed in this order because one
    // rounding step more or less would change the answer.
    const float ex = (3.75f * 0.63f) * 10.0f, ey = (3.75f * 0.48825f) * 10.0f;
    const float bx = std::nextafter(ex, 1e9f), by = std::nextafter(ey, 1e9f);
    struct Row {
        const char* what;
        float x1, z1, d1, x2, z2, d2;
        bool visible;
    };
    // The view's left is game -x: a point at game x = -e lies on the right side.
    const Row rows[] = {
        {"on the right side", -ex, 0, 10, -2 * ex, 0, 10, true},
        {"beyond the right side", -bx, 0, 10, -2 * ex, 0, 10, false},
        {"on the left side", ex, 0, 10, 2 * ex, 0, 10, true},
        {"beyond the left side", bx, 0, 10, 2 * ex, 0, 10, false},
        {"on the top", 0, ey, 10, 0, 2 * ey, 10, true},
        {"beyond the top", 0, by, 10, 0, 2 * ey, 10, false},
        {"on the bottom", 0, -ey, 10, 0, -2 * ey, 10, true},
        {"beyond the bottom", 0, -by, 10, 0, -2 * ey, 10, false},
        {"second on the right side", -2 * ex, 0, 10, -ex, 0, 10, true},
        {"second on the left side", 2 * ex, 0, 10, ex, 0, 10, true},
        {"second on the top", 0, 2 * ey, 10, 0, ey, 10, true},
        {"second on the bottom", 0, -2 * ey, 10, 0, -ey, 10, true},
        {"first point deep", 0, 0, 1, 0, 0, 0, true},
        {"second point deep", 0, 0, 0, 0, 0, 1, true},
    };
    for (const Row& r : rows) {
        // Kind 2 here and kind 3 in the test above, so both kinds of streak go through the same
        // side and depth rules.
        game::Particle p = pdt_particle(2, r.x1, r.d1, r.z1);
        pdt_f32(p, 32, r.x2);
        pdt_f32(p, 36, r.d2);
        pdt_f32(p, 40, r.z2);
        game::ParticleSystem ps = pdt_pool({p});
        const ParticleCull c = cull_particles(ps, pdt_view(), f);
        EXPECT_EQ(c.visible.size(), r.visible ? 1u : 0u) << r.what;
        EXPECT_EQ(c.culled, r.visible ? 0u : 1u) << r.what;
    }
}

TEST(CullParticles, FarToNearAndHigherIndexFirstInABucket) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    // Slots 0 and 1 share a bucket (depths 10.0 and 10.1: 40960 and 41369,
    // both >> 10 = 40); slot 2 is farther.
    game::ParticleSystem ps =
        pdt_pool({pdt_particle(0, 0, 10.0f, 0, 0xF1), pdt_particle(0, 0, 10.1f, 0, 0xF1), pdt_particle(0, 0, 20, 0, 0xF1)});
    const ParticleCull c = cull_particles(ps, pdt_view(), f);
    ASSERT_EQ(c.visible.size(), 3u);
    EXPECT_EQ(c.visible[0].index, 2u);
    EXPECT_EQ(c.visible[1].index, 1u);
    EXPECT_EQ(c.visible[2].index, 0u);
    EXPECT_EQ(c.visible[1].bucket, c.visible[2].bucket);
    // The nearer one of the tie is slot 0, written last.
    std::swap(ps.particles[0], ps.particles[1]);
    const ParticleCull d = cull_particles(ps, pdt_view(), f);
    // Slot 1 now holds the nearer particle, at 10.0, and still comes before slot 0 at 10.1: inside
    // a bucket the slot number decides and not the depth.
    EXPECT_EQ(d.visible[1].index, 1u);
    EXPECT_EQ(d.visible[1].depth, 10.0f);
}

TEST(ParticleFrameConstants, WideWindowsNarrowTheTangent) {
    struct Row {
        uint32_t w, h;
        float t;
    };
    const float tx = 0.63f;
    // 16:9 is 4/3 times as wide as 4:3, so the tangent shrinks to 0.63 × 0.75 = 0.4725. Narrower
    // windows count as 4:3, and a window of no size gives the same result. The comparison is
    // exact, so the expected values are computed with the same steps.
    for (const Row& r : {Row{1920, 1080, tx / ((1920.0f / 1080.0f) / (4.0f / 3.0f))}, Row{640, 480, tx},
                         Row{480, 640, tx}, Row{0, 0, tx}}) {
        const ParticleFrame f = particle_frame(tx, 0.48825f, r.w, r.h, 3, std::nullopt);
        EXPECT_EQ(f.screen_factor, 256.0f / (r.t * 210000.0f)) << r.w << "x" << r.h;
    }
    const ParticleFrame wide = particle_frame(tx, 0.48825f, 1920, 1080, 3, std::nullopt);
    EXPECT_NEAR(256.0f / wide.screen_factor / 210000.0f, tx * 0.75f, 1e-6f);
    // The secant for the cull comes from the full tangent. The narrowing changes only the screen
    // factor, so a wide window does not lose sprites at its edges.
    EXPECT_EQ(wide.sec_x, std::sqrt(tx * tx + 1.0f));
    // A negative layer count becomes 0, and a record's texture index then falls back to layer 0.
    EXPECT_EQ(particle_frame(tx, 0.5f, 1, 1, -4, std::nullopt).layers, 0);
}

TEST(ParticleFixedDepth, SaturatesAndNanIsZero) {
    EXPECT_EQ(particle_fixed_depth(1.0f), 4096);
    EXPECT_EQ(particle_fixed_depth(0.26f), 1064);
    // The fraction is cut toward zero: -0.26 × 4096 = -1064.96 becomes -1064, the mirror of the
    // positive case.
    EXPECT_EQ(particle_fixed_depth(-0.26f), -1064);
    EXPECT_EQ(particle_fixed_depth(1.0e9f), 2147483647);
    EXPECT_EQ(particle_fixed_depth(-1.0e9f), -2147483647 - 1);
    EXPECT_EQ(particle_fixed_depth(std::nanf("")), 0);
}

// The walk stops at the pool's 2048 slots whatever the highest used slot says.
TEST(CullParticles, TheWalkIsBoundByThePool) {
    const ParticleFrame f = particle_frame(0.63f, 0.48825f, 640, 480, 2, std::nullopt);
    game::ParticleSystem ps = pdt_pool({pdt_particle(0, 0, 5, 0)});
    // The pool's last slot. It is found only if the bound is the slot count and not one less.
    ps.particles[2047] = pdt_particle(0, 0, 6, 0);
    ps.highest_used = 5000;
    const ParticleCull c = cull_particles(ps, pdt_view(), f);
    EXPECT_EQ(c.visible.size(), 2u);
    ps.highest_used = -1;
    EXPECT_TRUE(cull_particles(ps, pdt_view(), f).visible.empty());
}

// ---- The plain model ----------------------------------------------------------

struct PdtModelOut {
    std::array<std::vector<uint8_t>, 2> lists;  // the records only
    // The flags after the cull of the live particles in slot order; free slots have no entry.
    std::vector<uint8_t> flags;
    uint64_t culled = 0, streaks = 0;
};

float pdt_rd(const game::Particle& p, uint32_t at) { return std::bit_cast<float>(p.u32(at)); }

// The range is checked before the cast, since converting a float outside int32 is undefined in
// C++. 2147483648 is a power of two and so exact as a float. NaN fails both comparisons in a
// useful way only by accident, so it is sorted out first.
int32_t pdt_fixed(float v) {
    if (std::isnan(v)) return 0;
    const float s = v * 4096.0f;
    if (!(s < 2147483648.0f)) return 2147483647;
    if (s < -2147483648.0f) return -2147483647 - 1;
    return int32_t(s);
}

// Low byte first, built by shifts, so the expected bytes do not depend on the host's byte order.
void pdt_word(std::vector<uint8_t>& out, uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
}
void pdt_float(std::vector<uint8_t>& out, float f) { pdt_word(out, std::bit_cast<uint32_t>(f)); }

// Three steps: test each live slot and note the visible ones, sort them from far to near, then
// write a record of twelve words for each into one of two lists. The pool is taken by value, so
// the caller's stays as it was for the real cull.
PdtModelOut pdt_model(game::ParticleSystem ps, const ParticleView& v, float tan_x, float tan_y, uint32_t w,
                      uint32_t h, int32_t layers) {
    PdtModelOut out;
    // A side of 0 counts as 1, which avoids a division by zero, and anything narrower than 4:3 is
    // treated as 4:3.
    float aspect = float(w < 1 ? 1 : w) / float(h < 1 ? 1 : h);
    if (aspect < 4.0f / 3.0f) aspect = 4.0f / 3.0f;
    const float t = tan_x / (aspect / (4.0f / 3.0f));
    const float k = 256.0f / (t * 210000.0f);
    const float sx = std::sqrt(tan_x * tan_x + 1.0f), sy = std::sqrt(tan_y * tan_y + 1.0f);
    struct E {
        uint64_t i;
        uint32_t bucket;
        float depth;
        uint32_t alpha;
    };
    std::vector<E> es;
    // Signed on purpose: a highest used slot of -1 gives no iterations, and a number past the pool
    // stops at 2047.
    const int64_t last = std::min<int64_t>(ps.highest_used, 2047);
    // Depth, left and up are dot products with the view's axes. The depth ends up in the scale of
    // a kind 0 record, which is compared byte for byte, so the order of these sums matters down to
    // the last bit.
    auto cam = [&](float x, float y, float z, float* d, float* cx, float* cy) {
        const float a = x - v.position[0], b = y - v.position[1], c = z - v.position[2];
        *d = v.forward[0] * a + v.forward[1] * b + v.forward[2] * c;
        *cx = v.left[0] * a + v.left[1] * b + v.left[2] * c;
        *cy = v.up[0] * a + v.up[1] * b + v.up[2] * c;
    };
    for (int64_t i = 0; i <= last; ++i) {
        game::Particle& p = ps.particles[size_t(i)];
        if (p.flags() & 0x80) continue;
        const int kind = p.flags() & 3;
        const int32_t nearz = (p.u8(9) & 15) * 1024;
        int32_t farz = ((p.u8(9) >> 4) & 15) * 131072;
        if (farz > 2048000) farz = 2048000;
        bool vis = false;
        E e{uint64_t(i), 0, 0, 0};
        if (kind <= 1) {
            float d, x, y;
            cam(pdt_rd(p, 16), pdt_rd(p, 20), pdt_rd(p, 24), &d, &x, &y);
            const int32_t D = pdt_fixed(d);
            const float size = pdt_rd(p, 12) / 420000.0f;
            // Both limits are exclusive: a depth equal to near or far is culled. The cone test
            // takes size times secant off the centre's distance, because the cone's side is
            // slanted and a sprite reaches it earlier than its plain size says.
            vis = !(D <= nearz || D >= farz || std::fabs(x) - sx * size > tan_x * d ||
                    std::fabs(y) - sy * size > tan_y * d);
            // Kind 1 also has to keep its size plus a sixteenth of a unit (256) between its centre
            // and the camera. The difference is taken in 64 bits because a size that saturated at
            // the lowest int32 would overflow it.
            if (vis && kind == 1 && (int64_t)D - (int64_t)pdt_fixed(size) < 256) vis = false;
            if (vis) {
                int32_t fade = std::min(D - nearz, (farz - D) >> 4);
                if (fade >= 4096) fade = 4096;
                // Depths from 1023 × 1024 on, about 256 units, share the last bucket and are
                // ordered by slot alone. The fade is multiplied by the particle's alpha byte here,
                // unlike for streaks.
                e = {uint64_t(i), uint32_t(std::min(D >> 10, 1023)), d, (uint32_t(fade) * p.u8(7)) >> 12};
            }
        } else {
            float d1, x1, y1, d2, x2, y2;
            cam(pdt_rd(p, 16), pdt_rd(p, 20), pdt_rd(p, 24), &d1, &x1, &y1);
            cam(pdt_rd(p, 32), pdt_rd(p, 36), pdt_rd(p, 40), &d2, &x2, &y2);
            // A streak's window, fade and bucket go by the mean depth of its two points.
            const float m = (d1 + d2) * 0.5f;
            const int32_t M = pdt_fixed(m);
            const float ax = 3.75f * tan_x, ay = 3.75f * tan_y;
            // Each point is measured against the side at its own depth, and both must lie beyond
            // the same one. The comparison is strict, so a point exactly on the side keeps the
            // streak.
            const bool side = (x1 > ax * d1 && x2 > ax * d2) || (-x1 > ax * d1 && -x2 > ax * d2) ||
                              (y1 > ay * d1 && y2 > ay * d2) || (-y1 > ay * d1 && -y2 > ay * d2);
            vis = !side && (d1 > 0 || d2 > 0) && M > nearz && M < farz;
            if (vis) {
                int32_t fade = std::min(M - nearz, (farz - M) >> 4);
                if (fade >= 4096) fade = 4096;
                e = {uint64_t(i), uint32_t(std::min(M >> 10, 1023)), m, uint32_t(fade)};
                ++out.streaks;
            }
        }
        if (vis) es.push_back(e);
        else ++out.culled;
        // Flag 0x20 is cleared as well as set, so a result from an earlier cull cannot linger.
        out.flags.push_back(uint8_t(vis ? (p.flags() | 0x20) : (p.flags() & 0xDF)));
    }
    // Slots stay below 2048, so adding one to bucket × 4096 never reaches the next bucket, and no
    // two keys are equal. Larger keys go first: far buckets, then high slots.
    std::stable_sort(es.begin(), es.end(), [](const E& a, const E& b) {
        return uint64_t(a.bucket) * 4096 + a.i > uint64_t(b.bucket) * 4096 + b.i;
    });
    for (const E& e : es) {
        const game::Particle& p = ps.particles[e.i];
        const int kind = p.flags() & 3;
        // A texture index past the array's layers uses layer 0, so a record cannot point outside
        // the array.
        const uint32_t layer = int32_t(p.u8(2)) < layers ? p.u8(2) : 0;
        const uint32_t add = p.u8(3) == 0x48;
        // Kind 2 goes into the mix list whatever its blend byte says. For the other kinds 0x48
        // means the additive list, and any other value the mix list.
        std::vector<uint8_t>& list = out.lists[kind == 2 ? 0 : add];
        std::vector<uint8_t> r;
        // Game axes have z up and render axes y up, so (x, y, z) is written as (x, z, -y).
        pdt_float(r, pdt_rd(p, 16));
        pdt_float(r, pdt_rd(p, 24));
        pdt_float(r, -pdt_rd(p, 20));
        if (kind <= 1) {
            // The angle byte divides a full turn by 256, and the factor is 2π / 256: 64 is a
            // quarter turn.
            const float a = float(p.u8(8)) * 0.024543693f;
            const float c = game::host::cos_f32(a), s = game::host::sin_f32(a);
            const float size = pdt_rd(p, 12);
            // Kind 1 has its size in world units. Kind 0 goes through the screen factor and is
            // divided by the depth plus a half, so the divisor stays above zero for a visible
            // sprite.
            const float sc = kind == 1 ? size / 420000.0f : size * k / (e.depth + 0.5f);
            // Only kind 0 is stretched, in the second and fourth terms of its rotation. The
            // products are formed in the order written because the bytes have to agree.
            const float stretch = kind == 1 ? 1.0f : 1.0625f;
            pdt_float(r, c * sc);
            pdt_float(r, kind == 1 ? s * sc : stretch * s * sc);
            pdt_float(r, -s * sc);
            pdt_float(r, kind == 1 ? c * sc : stretch * c * sc);
            pdt_float(r, 0.0f);
            pdt_word(r, (p.u32(4) & 0xFFFFFF) | std::min(e.alpha, 255u) << 24);
            // The layer is in the low 16 bits, bit 16 means additive, bit 17 kind 1, and bits 18
            // and 19 hold the streak kind, 2 or 3, or zero for a sprite.
            pdt_word(r, layer | add << 16 | uint32_t(kind == 1) << 17);
            pdt_word(r, 0);
            pdt_word(r, 0);
        } else {
            // These are the values for kind 2: colours as stored, without the fade, and no
            // additive bit even if the blend byte is 0x48.
            uint32_t c1 = p.u32(4), c2 = p.u32(12), fl = layer | 2u << 18;
            if (kind == 3) {
                // Kind 3 scales the alpha of both ends by the fade: 0x80 at a fade of 2048 becomes
                // 128 × 2048 >> 12 = 64.
                c1 = (c1 & 0xFFFFFF) | std::min(((c1 >> 24) * e.alpha) >> 12, 255u) << 24;
                c2 = (c2 & 0xFFFFFF) | std::min(((c2 >> 24) * e.alpha) >> 12, 255u) << 24;
                fl = layer | add << 16 | 3u << 18;
            }
            // Each point is followed by its width, and the second point gets the same change of
            // axes as the first.
            pdt_float(r, pdt_rd(p, 28));
            pdt_float(r, pdt_rd(p, 32));
            pdt_float(r, pdt_rd(p, 40));
            pdt_float(r, -pdt_rd(p, 36));
            pdt_float(r, pdt_rd(p, 44));
            pdt_word(r, c1);
            pdt_word(r, fl);
            // The second colour and a zero word fill the record to the same 48 bytes as a
            // sprite's, so both can share a list.
            pdt_word(r, c2);
            pdt_word(r, 0);
        }
        list.insert(list.end(), r.begin(), r.end());
    }
    return out;
}

game::ParticleSystem pdt_random_pool(std::mt19937& rng) {
    game::ParticleSystem ps;
    std::uniform_real_distribution<float> coord(-60.0f, 60.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (game::Particle& p : ps.particles) {
        for (uint8_t& b : p.bytes) b = uint8_t(byte(rng));
        // Only the free bit and the two kind bits survive. The free bit is kept in 24 of 256
        // cases, and half of those have it set, so about one slot in 21 is free and the rest are
        // live.
        p.set_flags(uint8_t(p.flags() & 0x83 & (byte(rng) < 24 ? 0xFF : 0x7F)));
        if (byte(rng) < 128) p.set_u8(3, 0x48);
        // Indices run from 0 to 3 while the test passes three layers, so index 3 exercises the
        // fallback to layer 0.
        p.set_u8(2, uint8_t(byte(rng) & 3));
        // Random bytes can form NaN or huge floats, so the coordinates are drawn anew. A streak
        // keeps its random word at offset 12, which is a colour; a sprite gets a size there, up to
        // about 4.8 units.
        for (uint32_t at : {16u, 20u, 24u, 32u, 36u, 40u}) pdt_f32(p, at, coord(rng));
        if ((p.flags() & 2) == 0) pdt_f32(p, 12, std::uniform_real_distribution<float>(0.0f, 2.0e6f)(rng));
        for (uint32_t at : {28u, 44u}) pdt_f32(p, at, coord(rng) * 1000.0f);
    }
    ps.highest_used = 2047;
    return ps;
}

ParticleView pdt_random_view(std::mt19937& rng) {
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f), pos(-20.0f, 20.0f);
    // Rolled too, so that every component of the left and up axes counts.
    const float yaw = angle(rng), pitch = angle(rng) * 0.4f, roll = angle(rng) * 0.25f;
    ParticleView v;
    v.position = {pos(rng), pos(rng), pos(rng)};
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    v.forward = {cp * cy, cp * sy, sp};
    const std::array<float, 3> left{-sy, cy, 0.0f}, up{-sp * cy, -sp * sy, cp};
    for (size_t k = 0; k < 3; ++k) {
        // The roll turns left and up about the forward axis, so the three stay at right angles and
        // of unit length.
        v.left[k] = left[k] * cr + up[k] * sr;
        v.up[k] = up[k] * cr - left[k] * sr;
    }
    return v;
}

TEST(BuildParticleInstances, RandomPoolsMatchThePlainModelByteForByte) {
    std::mt19937 rng(62);
    size_t drawn_total = 0, streaks_total = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        game::ParticleSystem ps = pdt_random_pool(rng);
        const ParticleView view = pdt_random_view(rng);
        // Every third round uses a 16:9 window and so the narrowed screen factor; the others are
        // 4:3. The tangent changes from round to round too, from 0.63 to 0.67.
        const uint32_t w = round % 3 == 0 ? 1920 : 640, h = round % 3 == 0 ? 1080 : 480;
        const float tx = 0.63f + 0.01f * float(round % 5), ty = 0.48825f;
        const PdtModelOut want = pdt_model(ps, view, tx, ty, w, h, 3);
        const ParticleFrame frame = particle_frame(tx, ty, w, h, 3, std::nullopt);
        const ParticleCull c = cull_particles(ps, view, frame);
        std::array<ParticleInstanceList, 2> lists;
        write_particle_instances(ps, c.visible, frame, lists);
        EXPECT_EQ(c.culled, want.culled);
        EXPECT_EQ(c.streaks, want.streaks);
        for (size_t k = 0; k < 2; ++k) {
            // This has to stop the test on a mismatch: the comparison below reads as many bytes as
            // the model wrote and would take them from the list unchecked.
            ASSERT_EQ(lists[k].count * kParticleInstanceSize, want.lists[k].size()) << k;
            EXPECT_TRUE(std::equal(want.lists[k].begin(), want.lists[k].end(),
                                   lists[k].bytes.begin() + kParticleListHeader))
                << "list " << k;
        }
        std::vector<uint8_t> flags;
        for (const game::Particle& p : ps.particles)
            if (!(p.flags() & 0x80)) flags.push_back(p.flags());
        EXPECT_EQ(flags, want.flags);
        drawn_total += c.visible.size();
        streaks_total += c.streaks;
    }
    // Empty lists would agree as well, so these totals make sure that the rounds compared
    // something.
    EXPECT_GT(drawn_total, 500u) << "the cameras see enough of the pools";
    EXPECT_GT(streaks_total, 50u);
}

// ---- The system in a world -------------------------------------------------------

struct PdtFrameWorld {
    PdtSetUp s{true};
    platform::Entity camera;
    PdtFrameWorld() {
        camera = s.world.spawn();
        s.world.insert(camera, platform::Camera{});
        s.world.insert(camera, platform::Camera3d{});
        // Render axes: looking along −z is looking along game +y.
        s.world.insert(camera, platform::Transform{});
        // The tangents 0.5 and 0.375 differ from the set-up's defaults, so a build that kept the
        // defaults would show.
        s.world.insert(camera, platform::Projection(std::make_unique<GameProjection>(0.5f, 0.375f, 32.0f, 1e6f)));
        s.world.insert_resource(platform::PrimaryWindow{});
        gameplay::ParticleSim& sim = *s.world.resource_mut<gameplay::ParticleSim>();
        game::ParticleSystem pool = pdt_pool({pdt_particle(0, 0, 5, 0), pdt_particle(1, 0.5f, 6, 0)});
        pool.particles[1].set_blend(0x48);
        // Only the slots and the highest used index are replaced; the emitters made by the set-up
        // stay in place.
        sim.system.particles = pool.particles;
        sim.system.highest_used = pool.highest_used;
    }
    std::vector<platform::Visibility> visibilities() {
        std::vector<platform::Visibility> out;
        s.world.each<const ParticleDraw, const platform::Visibility>(
            [&](platform::Entity, const ParticleDraw&, const platform::Visibility& v) { out.push_back(v); });
        return out;
    }
};

TEST(BuildParticleInstances, FillsUploadsAndShowsTheDrawsOfNonEmptyLists) {
    PdtFrameWorld f;
    // A blend byte of 0 is not 0x48, so the second sprite joins the first in the mix list and the
    // additive one stays empty.
    f.s.world.resource_mut<gameplay::ParticleSim>()->system.particles[1].set_blend(0);
    build_particle_instances(f.s.world);
    const gameplay::ParticleSim& sim = *f.s.world.resource<gameplay::ParticleSim>();
    EXPECT_EQ(sim.tan_x, 0.5f);
    EXPECT_EQ(sim.tan_y, 0.375f);
    EXPECT_EQ(sim.drawn_count, 2u);
    EXPECT_EQ(sim.culled_count, 0u);
    const ParticleMesh& mesh = *f.s.world.resource<ParticleMesh>();
    EXPECT_EQ(mesh.lists[0].count, 2u);
    EXPECT_EQ(mesh.lists[1].count, 0u);
    const auto& buffers = f.s.world.res<platform::StorageBuffers>();
    EXPECT_EQ(buffers.get(mesh.buffers[0])->bytes, mesh.lists[0].bytes);
    EXPECT_EQ(buffers.get(mesh.buffers[0])->bytes[0], 2u) << "the count word";
    using V = platform::Visibility;
    // The first two draws read list 0 and the last two list 1, so visibility goes in pairs.
    EXPECT_EQ(f.visibilities(), (std::vector<V>{V::Inherited, V::Inherited, V::Hidden, V::Hidden}));

    // The additive particle moves to list 1: its draws show, the buffer of
    // the emptied part of list 0 keeps its last upload.
    f.s.world.resource_mut<gameplay::ParticleSim>()->system.particles[1].set_blend(0x48);
    build_particle_instances(f.s.world);
    EXPECT_EQ(f.s.world.resource<ParticleMesh>()->lists[1].count, 1u);
    EXPECT_EQ(f.visibilities(), (std::vector<V>{V::Inherited, V::Inherited, V::Inherited, V::Inherited}));
    EXPECT_EQ(f.s.world.res<platform::StorageBuffers>().get(mesh.buffers[1])->bytes[0], 1u);
}

TEST(BuildParticleInstances, NoCameraLeavesTheLastFrame) {
    PdtFrameWorld f;
    build_particle_instances(f.s.world);
    const std::vector<uint8_t> before = f.s.world.resource<ParticleMesh>()->lists[0].bytes;
    f.s.world.despawn(f.camera);
    // The freed slot would change the list and lower the count to one if the build still ran.
    // Since both stay as they were, the missing camera ends it before anything is written.
    f.s.world.resource_mut<gameplay::ParticleSim>()->system.particles[0].set_flags(0x80);
    build_particle_instances(f.s.world);
    EXPECT_EQ(f.s.world.resource<ParticleMesh>()->lists[0].bytes, before);
    EXPECT_EQ(f.s.world.resource<gameplay::ParticleSim>()->drawn_count, 2u);
}

TEST(BuildParticleInstances, AnUnchangedArrayIsNotUploadedAgain) {
    PdtFrameWorld f;
    build_particle_instances(f.s.world);
    const ParticleMesh& mesh = *f.s.world.resource<ParticleMesh>();
    const auto version = f.s.world.res<platform::StorageBuffers>().version(mesh.buffers[0]);
    // Two missing versions would compare equal below, so there has to be one to begin with.
    ASSERT_TRUE(version.has_value());
    build_particle_instances(f.s.world);
    EXPECT_EQ(f.s.world.res<platform::StorageBuffers>().version(mesh.buffers[0]), version);
}

}  // namespace
}  // namespace qz::engine
