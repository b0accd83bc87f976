// The water's per-frame systems: frame gating, the wave levels, the draw
// records of the strips, the culling of ripple patches and the water
// pipeline, over WaterState records made by hand in a bare world.
#include "qz-engine/src/water_render/water_buffers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/src/visibility.hpp"
#include "qz-game/src/water/surface_mesh.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"

namespace qz::engine {
namespace {

Ps2Float f(float v) { return Ps2Float::from_host(v); }

TEST(WaterBuffersRecord, LevelScrollAndRingInOrder) {
    std::array<std::array<Ps2Float, 2>, 8> ring{};
    for (uint32_t k = 0; k < 8; ++k) ring[k] = {Ps2Float::from_bits(100 + 2 * k), Ps2Float::from_bits(101 + 2 * k)};
    const std::array<Ps2Float, 4> params = {f(0.5f), Ps2Float::from_bits(0x7F800000u), f(-0.25f),
                                            Ps2Float::from_bits(0xFFC00000u)};
    const auto r0 = water_draw_record(Ps2Float::from_bits(0x7F800001u), params, 0, ring);
    EXPECT_EQ(r0[0], 0x7F7FFFFFu);
    EXPECT_EQ(r0[1], f(0.5f).bits);
    EXPECT_EQ(r0[2], 0x7F7FFFFFu);
    EXPECT_EQ(r0[3], 0u);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(r0[4 + k], 100 + k) << k;
    const auto r1 = water_draw_record(f(2.0f), params, 1, ring);
    EXPECT_EQ(r1[0], f(2.0f).bits);
    EXPECT_EQ(r1[1], f(-0.25f).bits);
    EXPECT_EQ(r1[2], 0xFF7FFFFFu);
}

TEST(WaterBuffersCulling, SquaresAgainstTheView) {
    // A camera at the origin looking along render -z (console +y).
    const platform::Transform camera{};
    const platform::Mat4 clip = water_clip_matrix(camera, 640, 480, 0.63f);
    struct Case {
        const char* name;
        float x, y, z;
        bool culled;
    };
    const std::vector<Case> cases = {
        {"ahead", 0, 50, 0, false},
        {"straight behind", 0, -50, 0, true},
        {"far left", -500, 50, 0, true},
        {"far right", 500, 50, 0, true},
        {"straddling the left edge", -40, 50, 0, false},
        {"far above", 0, 50, 500, true},
        {"far below", 0, 50, -500, true},
        // The near edge lies on the camera's plane (w = 0 there): behind.
        {"near edge on the camera plane", 0, -8, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(water_patch_culled(clip, f(c.x), f(c.y), f(c.z)), c.culled) << c.name;
    // Non-finite centres are taken as the largest finite floats: far off.
    EXPECT_TRUE(water_patch_culled(clip, Ps2Float::from_bits(0x7F800000u), f(50), f(0)));
}

TEST(WaterBuffersCulling, ATurnedCameraTestsTheNearLeftCornerToo) {
    // Turned half round (looking along console -y), the corner that decides
    // the left edge is the square's near corner at (-8, -8): with the centre
    // at x 45, y -50 that corner lies 0.73 beyond the edge (all four out),
    // at x 44 it lies inside.
    platform::Transform camera{};
    camera.rotation = platform::Quat{0, 1, 0, 0};
    const platform::Mat4 clip = water_clip_matrix(camera, 640, 480, 0.63f);
    EXPECT_TRUE(water_patch_culled(clip, f(45), f(-50), f(0)));
    EXPECT_FALSE(water_patch_culled(clip, f(44), f(-50), f(0)));
    EXPECT_FALSE(water_patch_culled(clip, f(0), f(-50), f(0))) << "straight ahead";
    EXPECT_TRUE(water_patch_culled(clip, f(0), f(50), f(0))) << "behind the turned camera";
}

// With fov 0.5 at 4:3 the clip x is twice the corner's x and w its
// distance ahead, so a corner can lie exactly on a side edge: there it is
// inside, and one unit further the whole square is out.
TEST(WaterBuffersCulling, ACornerOnASideEdgeIsInside) {
    const platform::Mat4 clip = water_clip_matrix(platform::Transform{}, 640, 480, 0.5f);
    const struct {
        const char* name;
        float x;
        bool culled;
    } cases[] = {
        {"near right corner (-16, 32) on the left edge", -24, false},
        {"one unit past the left edge", -25, true},
        {"near left corner (16, 32) on the right edge", 24, false},
        {"one unit past the right edge", 25, true},
    };
    for (const auto& c : cases) EXPECT_EQ(water_patch_culled(clip, f(c.x), f(24), f(0)), c.culled) << c.name;
}

TEST(WaterBuffersCulling, ProjectionWidensPastFourByThree) {
    const platform::Transform camera{};
    const struct {
        uint32_t w, h;
        float x_scale;
    } cases[] = {
        {640, 480, 1.0f / 0.63f},
        {320, 480, 1.0f / 0.63f},  // narrower than 4:3: k = 1
        {1280, 480, 1.0f / ((1280.0f / 480.0f) / 1.3333334f * 0.63f)},
        {640, 0, 1.0f / ((640.0f / 1.0f) / 1.3333334f * 0.63f)},  // height 0 counts as 1
        {0, 0, 1.0f / 0.63f},
    };
    for (const auto& c : cases) {
        const platform::Mat4 clip = water_clip_matrix(camera, c.w, c.h, 0.63f);
        EXPECT_EQ(clip.m[0][0], c.x_scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(clip.m[1][1], 1.0f / (0.775f * 0.63f)) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(clip.m[2][3], -1.0f);
    }
}

// A state with groups of waves 0, 1 and 2, one strip draw in the last.
WaterState wave_state() {
    WaterState s;
    for (uint8_t wave : {0, 1, 2}) {
        WaterGroupDraw g;
        g.wave = wave;
        g.level = f(7.0f);
        s.groups.push_back(g);
    }
    WaterStripDraw sd;
    sd.draws = {0, 3};
    sd.params = {f(0.25f), f(0.0f), f(0.0f), f(0.0f)};
    sd.colour = 5;
    sd.strip.block = {f(0.5f), f(0.0f), f(0.0f), f(0.0f)};  // speed a u
    sd.strip.float_32 = f(1.0f);                           // scale a
    sd.strip.float_36 = f(1.0f);
    sd.strip.word_40 = 2;                                  // counter step
    sd.strip.float_24 = f(3.0f);                           // ring radius
    s.groups[2].strips.push_back(sd);
    s.draw_bytes.assign(3 * 80, 0);  // draw 3 lies past the records
    return s;
}

uint32_t word_of(const std::vector<uint8_t>& b, size_t word) {
    return uint32_t(b.at(4 * word)) | uint32_t(b.at(4 * word + 1)) << 8 | uint32_t(b.at(4 * word + 2)) << 16 |
           uint32_t(b.at(4 * word + 3)) << 24;
}

TEST(WaterBuffersSystems, WaveLevelsMoveInTheirOwnSystem) {
    platform::World w;
    w.insert_resource(wave_state());
    step_water_simulation(w);
    const WaterState* s = w.resource<WaterState>();
    EXPECT_EQ(s->tick, 1u);
    EXPECT_EQ(s->frame, 1u);
    EXPECT_EQ(s->groups[0].level, f(7.0f));
    EXPECT_EQ(s->groups[1].level, game::water_level_value(1));
    EXPECT_EQ(s->groups[2].level, f(7.0f));
    std::vector<std::string> lines;
    update_water_buffers(w, [&](const std::string& l) { lines.push_back(l); });
    s = w.resource<WaterState>();
    EXPECT_EQ(s->last_frame, 1u);
    EXPECT_EQ(s->groups[2].level, game::water_level_value(1));
    EXPECT_EQ(s->groups[0].level, f(7.0f));
    // The strip draw scrolled once and its record written with the level it had.
    const WaterStripDraw& sd = s->groups[2].strips[0];
    EXPECT_EQ(sd.params[0], f(0.75f));
    EXPECT_EQ(sd.colour, 7u);
    EXPECT_EQ(word_of(s->draw_bytes, 0), f(7.0f).bits);
    EXPECT_EQ(word_of(s->draw_bytes, 1), f(0.75f).bits);
    const auto ring = game::water_strip_colours(7, f(3.0f));
    EXPECT_EQ(word_of(s->draw_bytes, 4), ring[0][0].bits);
    EXPECT_EQ(word_of(s->draw_bytes, 19), ring[7][1].bits);
    EXPECT_TRUE(lines.empty());

    // A frame without a simulation step leaves everything as it was.
    const std::vector<uint8_t> before = s->draw_bytes;
    update_water_buffers(w, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(w.resource<WaterState>()->draw_bytes, before);
    EXPECT_EQ(w.resource<WaterState>()->groups[2].strips[0].params[0], f(0.75f));
}

// One rippling body 50 units ahead of a camera at the origin: its mask,
// place, still height 2, heights and scroll of its own, and the 46 texture
// points its waves move.
game::WaterBodies ripple_bodies() {
    game::WaterBodies w;
    game::WaterBody b;
    using namespace game::water_word;
    b.words[kBlockMask] = 0x0003;
    b.words[kOriginX] = f(0.0f).bits;
    b.words[kOriginY] = f(50.0f).bits;
    b.words[kBaseHeight] = f(2.0f).bits;
    b.words[kScrollSpeedU] = f(0.125f).bits;
    b.words[kScrollSpeedV] = f(-0.0625f).bits;
    b.words[kPhaseSpeedA] = f(0.25f).bits;
    b.words[kPhaseSpeedB] = f(0.5f).bits;
    b.words[kWobble] = f(0.03125f).bits;
    for (uint64_t buffer = 0; buffer < 3; ++buffer) {
        auto h = b.heights(buffer);
        for (size_t i = 0; i < h.size(); ++i) h[i] = f(0.01f * float(i % 23) - 0.1f).bits;
    }
    w.bodies = {b};
    for (size_t i = 0; i < game::kWaterTexturePoints; ++i) {
        w.uv_points.push_back({f(0.02f * float(i)), f(1.0f - 0.015f * float(i))});
        w.uv_point_flags.push_back(int32_t(i % 3 == 0));
    }
    return w;
}

struct RipplePassRig {
    platform::World world;
    platform::Entity water{}, env{};

    // One patch (textures 0, alphas 0: what a level without a surface list
    // gives), at `slot` among `groups` groups of no strips.
    explicit RipplePassRig(size_t slot, size_t groups, bool stats = false) {
        WaterState s;
        s.bodies = ripple_bodies();
        s.groups.resize(groups);
        s.patch_slot = slot;
        s.draw_bytes.assign(2 * 80, 0);
        s.ripple_bytes.assign(7320, 0);
        s.stats = stats;
        platform::StorageBuffers buffers;
        s.ripple_buffer = buffers.add(platform::StorageBuffer{s.ripple_bytes, "water ripples"});
        s.draw_buffer = buffers.add(platform::StorageBuffer{s.draw_bytes, "water draw records"});
        world.insert_resource(std::move(buffers));
        water = world.spawn();
        env = world.spawn();
        world.insert(water, platform::Visibility::Hidden);
        world.insert(env, platform::Visibility::Hidden);
        RipplePatchDraw p;
        p.water_entity = water;
        p.env_entity = env;
        p.draws = {0, 1};
        s.patches = {p};
        world.insert_resource(std::move(s));
    }
    const WaterState& state() { return *world.resource<WaterState>(); }
};

TEST(WaterBuffersRipplePass, RecordOfAVisibleActivePatch) {
    // The patch pass runs at its slot, also when that is after the last group.
    const std::pair<size_t, size_t> layouts[] = {{0, 0}, {2, 2}, {0, 2}};
    for (const auto& [slot, groups] : layouts) {
        RipplePassRig rig(slot, groups);
        step_water_simulation(rig.world);
        game::WaterBodies model = *rig.state().bodies;
        const game::WaterSurfaceMesh mesh = game::water_body_surface_mesh(model, 0, {f(0), f(0), f(0)});
        const auto waves = game::water_body_uv_step(model, 0);
        update_water_buffers(rig.world, [](const std::string&) {});
        const WaterState& s = rig.state();
        const std::vector<uint8_t>& b = s.ripple_bytes;
        SCOPED_TRACE(::testing::Message() << "slot " << slot << " of " << groups);
        EXPECT_EQ(word_of(b, 0), 0x0003u);
        for (size_t k = 1; k < 4; ++k) EXPECT_EQ(word_of(b, k), 0u) << k;
        ASSERT_EQ(mesh.positions.size(), 289u);
        size_t z_nonzero = 0;
        for (size_t v = 0; v < 289; ++v) {
            const size_t w = 4 + 6 * v;
            ASSERT_EQ(word_of(b, w), mesh.positions[v][0].bits) << v;
            ASSERT_EQ(word_of(b, w + 1), mesh.positions[v][1].bits) << v;
            ASSERT_EQ(word_of(b, w + 2), mesh.positions[v][2].bits) << v;
            ASSERT_EQ(word_of(b, w + 3), mesh.env_uvs[v][0].bits) << v;
            ASSERT_EQ(word_of(b, w + 4), mesh.env_uvs[v][1].bits) << v;
            ASSERT_EQ(word_of(b, w + 5), mesh.colours[v]) << v;
            z_nonzero += mesh.positions[v][2].bits != 0;
        }
        EXPECT_GT(z_nonzero, 200u);  // the heights tell the grid's words apart
        for (size_t k = 0; k < 46; ++k) {
            ASSERT_EQ(word_of(b, 1738 + 2 * k), waves[k][0].bits) << k;
            ASSERT_EQ(word_of(b, 1738 + 2 * k + 1), waves[k][1].bits) << k;
        }
        // The waves advanced once, the buffer went up, the two layers show.
        EXPECT_EQ(*s.bodies, model);
        EXPECT_EQ(rig.world.res<platform::StorageBuffers>().get(s.ripple_buffer)->bytes, b);
        EXPECT_EQ(s.patches[0].visible, 1);
        EXPECT_EQ(*rig.world.get<platform::Visibility>(rig.water), platform::Visibility::Inherited);
        EXPECT_EQ(*rig.world.get<platform::Visibility>(rig.env), platform::Visibility::Inherited);
    }
}

TEST(WaterBuffersRipplePass, InactiveOrCulledPatchesStayHiddenAndUnwritten) {
    const struct {
        const char* name;
        uint32_t mask;
        float y;
    } cases[] = {{"ripple word 0", 0, 50.0f}, {"behind the camera", 3, -50.0f}};
    for (const auto& c : cases) {
        RipplePassRig rig(0, 0);
        {
            WaterState& s = rig.world.res_mut<WaterState>();
            s.bodies->bodies[0].words[game::water_word::kBlockMask] = c.mask;
            s.bodies->bodies[0].words[game::water_word::kOriginY] = f(c.y).bits;
        }
        step_water_simulation(rig.world);
        const game::WaterBodies before = *rig.state().bodies;
        update_water_buffers(rig.world, [](const std::string&) {});
        const WaterState& s = rig.state();
        EXPECT_EQ(s.ripple_bytes, std::vector<uint8_t>(7320, 0)) << c.name;
        EXPECT_EQ(*s.bodies, before) << c.name;  // no wave step without a record
        EXPECT_EQ(s.patches[0].visible, 0) << c.name;
        EXPECT_EQ(*rig.world.get<platform::Visibility>(rig.water), platform::Visibility::Hidden) << c.name;
    }
}

TEST(WaterBuffersRipplePass, StatisticsEverySixtiethFrame) {
    RipplePassRig rig(0, 0, true);
    std::vector<std::string> lines;
    for (int frame = 1; frame <= 120; ++frame) {
        step_water_simulation(rig.world);
        update_water_buffers(rig.world, [&](const std::string& l) { lines.push_back(l); });
    }
    const game::WaterBodies& w = *rig.state().bodies;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 35), "water: tick 60 active patches 1 clo");
    EXPECT_EQ(lines[1], fmt::format("water: tick 120 active patches 1 clock {} render buffer {}",
                                    w.step_accumulator.to_host(), w.shown));
}

// The ripple rig with a level whose one surface names the environment
// layer texture 1 and the water layer texture 2 (three bank textures), its
// alpha word `word_68`, and a material for each layer, drawn as draws 4 and 5.
struct SurfacePatchRig : RipplePassRig {
    std::shared_ptr<game::WaterWorld> water_world = std::make_shared<game::WaterWorld>();
    decltype(std::declval<WaterMaterials&>().add(WaterMaterial{})) water_material{}, env_material{};

    explicit SurfacePatchRig(uint32_t word_68) : RipplePassRig(0, 0) {
        LevelData level;
        level.particles.banks = formats::ParticleBanks{};
        for (int k = 0; k < 3; ++k)
            level.particles.banks->fx_textures.push_back(formats::RgbaPicture{std::vector<uint8_t>(16, 200), 2, 2});
        formats::WaterManagerData zones;
        formats::BodyHeader h;
        h.float_8 = f(1.0f);
        h.word_20 = 1;  // environment layer
        h.word_24 = 2;  // water layer
        h.word_68 = word_68;
        zones.bodies = {h};
        water_world->ripple_zone_data = zones;
        level.water.water_world = water_world;
        world.insert_resource(std::move(level));
        world.insert_resource(platform::Images{});
        WaterMaterials materials;
        water_material = materials.add(WaterMaterial{});
        env_material = materials.add(WaterMaterial{});
        world.insert_resource(std::move(materials));
        WaterState& s = world.res_mut<WaterState>();
        s.patches[0].water_material = water_material;
        s.patches[0].env_material = env_material;
        s.patches[0].draws = {4, 5};
    }
    void frame() {
        step_water_simulation(world);
        update_water_buffers(world, [](const std::string&) {});
    }
};

// A patch made while its textures were missing takes its surface's
// textures and alphas once it is drawn: the water layer's material gets
// mode 2 and the first draw index, the environment layer's mode 3 and the
// second, each with its own alpha byte.
TEST(WaterBuffersRipplePass, AWaitingPatchTakesItsSurfacesTextures) {
    SurfacePatchRig rig(0x0001u | uint32_t{0x30} << 16 | uint32_t{0x50} << 24);
    {
        WaterState& s = rig.world.res_mut<WaterState>();
        s.patches[0].water_texture = s.patches[0].env_texture = 0xFFFFFFFFu;
    }
    rig.frame();
    const WaterState& s = rig.state();
    EXPECT_EQ(s.patches[0].water_texture, 2u);
    EXPECT_EQ(s.patches[0].env_texture, 1u);
    EXPECT_EQ(s.patches[0].alpha, 0x3050);
    const WaterMaterials& m = rig.world.res<WaterMaterials>();
    EXPECT_EQ(m.get(rig.water_material)->params, water_params(0x50 / 128.0f, 2.0f, 4, 0));
    EXPECT_EQ(m.get(rig.env_material)->params, water_params(0x30 / 128.0f, 3.0f, 5, 0));
    EXPECT_NE(m.get(rig.water_material)->texture, platform::ImageHandle{});
    EXPECT_NE(m.get(rig.water_material)->texture, m.get(rig.env_material)->texture);
    EXPECT_EQ(word_of(s.ripple_bytes, 0), 0x0003u);  // both textures in place: the record is written
    EXPECT_EQ(s.patches[0].visible, 1);
}

// A surface whose alphas change between frames: each layer's material takes
// its new alpha and its own byte of the patch's packed alpha word is
// replaced whole (an odd alpha followed by an even one included), the other
// layer's byte kept.
TEST(WaterBuffersRipplePass, AnAlphaChangeReplacesItsLayersByteOnly) {
    SurfacePatchRig rig(0);
    struct Frame {
        uint8_t water_alpha, env_alpha;
        uint16_t packed;
    };
    const Frame frames[] = {
        {0x51, 0x31, 0x3151}, {0x51, 0x30, 0x3051}, {0x50, 0x30, 0x3050}, {0xFF, 0x80, 0x80FF}, {0x00, 0x7F, 0x7F00},
        {0x7E, 0x00, 0x007E},
    };
    for (const Frame& fr : frames) {
        rig.water_world->ripple_zone_data->bodies[0].word_68 =
            0x0001u | uint32_t{fr.env_alpha} << 16 | uint32_t{fr.water_alpha} << 24;
        rig.frame();
        const std::string what = fmt::format("alphas {:#x} {:#x}", fr.water_alpha, fr.env_alpha);
        EXPECT_EQ(rig.state().patches[0].alpha, fr.packed) << what;
        const WaterMaterials& m = rig.world.res<WaterMaterials>();
        EXPECT_EQ(m.get(rig.water_material)->params, water_params(fr.water_alpha / 128.0f, 2.0f, 4, 0)) << what;
        EXPECT_EQ(m.get(rig.env_material)->params, water_params(fr.env_alpha / 128.0f, 3.0f, 5, 0)) << what;
    }
}

// A patch whose ripple word goes to 0 hides, and shows again when the word
// comes back: its flag and both layers' visibility follow each frame.
TEST(WaterBuffersRipplePass, AHiddenPatchShowsAgainWhenItsRippleWordReturns) {
    RipplePassRig rig(0, 0);
    const uint32_t masks[] = {3, 0, 0, 3, 0};
    for (uint32_t mask : masks) {
        rig.world.res_mut<WaterState>().bodies->bodies[0].words[game::water_word::kBlockMask] = mask;
        step_water_simulation(rig.world);
        update_water_buffers(rig.world, [](const std::string&) {});
        const platform::Visibility want = mask ? platform::Visibility::Inherited : platform::Visibility::Hidden;
        EXPECT_EQ(rig.state().patches[0].visible, mask ? 1 : 0) << mask;
        EXPECT_EQ(*rig.world.get<platform::Visibility>(rig.water), want) << mask;
        EXPECT_EQ(*rig.world.get<platform::Visibility>(rig.env), want) << mask;
    }
}

// The materials take the game's fog on the frame it changes, a change of
// any one word of the colour or the ramp included.
TEST(WaterBuffersRipplePass, TheMaterialsFollowTheGamesFog) {
    RipplePassRig rig(0, 0);
    WaterMaterials materials;
    const auto first = materials.add(WaterMaterial{});
    const auto second = materials.add(WaterMaterial{});
    rig.world.insert_resource(std::move(materials));
    rig.world.res_mut<WaterState>().materials = {first, second};
    GameFog game;
    game.uniform = {{0.1f, 0.2f, 0.3f, 0.4f}, {1.0f, 2.0f, 3.0f, 4.0f}};
    const std::function<void(FogUniform&)> changes[] = {
        [](FogUniform&) {},
        [](FogUniform& u) { u.colour[0] = 0.9f; },
        [](FogUniform& u) { u.colour[3] = 0.0f; },
        [](FogUniform& u) { u.ramp[0] = -1.0f; },
        [](FogUniform& u) { u.ramp[3] = 8.0f; },
    };
    for (size_t c = 0; c < std::size(changes); ++c) {
        changes[c](game.uniform);
        rig.world.insert_resource(game);
        step_water_simulation(rig.world);
        update_water_buffers(rig.world, [](const std::string&) {});
        const WaterMaterials& m = rig.world.res<WaterMaterials>();
        for (const auto h : {first, second}) {
            EXPECT_EQ(m.get(h)->fog.colour, game.uniform.colour) << c;
            EXPECT_EQ(m.get(h)->fog.ramp, game.uniform.ramp) << c;
        }
        EXPECT_EQ(rig.state().fog.ramp, game.uniform.ramp) << c;
    }
}

TEST(WaterBuffersRecord, TheStripsScrollFieldsByOffset) {
    formats::WaterStrip strip;
    strip.block = {f(0.125f), f(0.25f), f(0.375f), f(0.5f)};
    strip.float_32 = f(1.5f);
    strip.float_36 = f(2.5f);
    strip.word_40 = 7;
    strip.float_24 = f(3.5f);
    const WaterStripScroll s = water_strip_scroll(strip);
    EXPECT_EQ(s.def.speed_a_u, f(0.125f));
    EXPECT_EQ(s.def.speed_a_v, f(0.25f));
    EXPECT_EQ(s.def.speed_b_u, f(0.375f));
    EXPECT_EQ(s.def.speed_b_v, f(0.5f));
    EXPECT_EQ(s.def.scale_a, f(1.5f));
    EXPECT_EQ(s.def.scale_b, f(2.5f));
    EXPECT_EQ(s.def.counter_step, 7u);
    EXPECT_EQ(s.colour_radius, f(3.5f));
}

TEST(WaterBuffersRipplePass, APatchPastTheSourcesBodiesStaysHidden) {
    RipplePassRig rig(0, 0, true);
    {
        WaterState& s = rig.world.res_mut<WaterState>();
        RipplePatchDraw extra = s.patches[0];
        extra.water_entity = rig.world.spawn();
        extra.env_entity = rig.world.spawn();
        s.patches.push_back(extra);
        s.ripple_bytes.assign(2 * 7320, 0);
    }
    std::vector<std::string> lines;
    for (int frame = 1; frame <= 60; ++frame) {
        step_water_simulation(rig.world);
        update_water_buffers(rig.world, [&](const std::string& l) { lines.push_back(l); });
    }
    EXPECT_EQ(rig.state().patches[0].visible, 1);
    EXPECT_EQ(rig.state().patches[1].visible, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 32), "water: tick 60 active patches 1 ");
}

// Outside play the engine runs the ripple managers itself: the first step
// builds the bodies from the ripple zones, the next ones tick them. In play
// the game does, and the engine's step leaves them alone; a level without
// ripple zones has nothing to run either way.
TEST(WaterBuffersSystems, TheEngineRunsTheRippleZonesOnlyOutsidePlay) {
    auto zones_world = [] {
        auto w = std::make_shared<game::WaterWorld>();
        formats::WaterManagerData zones;
        formats::BodyHeader h;
        h.float_8 = f(1.0f);
        zones.bodies = {h};
        w->ripple_zone_data = zones;
        w->zone_cuboids = {-1};
        return w;
    };
    struct Case {
        const char* what;
        bool play, zones, built;
    };
    const Case cases[] = {
        {"outside play", false, true, true},
        {"in play", true, true, false},
        {"outside play, no ripple zones", false, false, false},
        {"in play, no ripple zones", true, false, false},
    };
    for (const Case& c : cases) {
        platform::World w;
        WaterState s;
        s.ripple_world = zones_world();
        if (!c.zones) s.ripple_world = nullptr;
        w.insert_resource(std::move(s));
        if (c.play) w.insert_resource(gameplay::Play{});
        for (uint64_t frame = 1; frame <= 3; ++frame) {
            step_water_simulation(w);
            const WaterState& now = *w.resource<WaterState>();
            EXPECT_EQ(now.frame, frame) << c.what;
            EXPECT_EQ(now.bodies.has_value(), c.built) << c.what << " frame " << frame;
            if (now.bodies) {
                EXPECT_EQ(now.bodies->bodies.size(), 1u) << c.what;
            }
        }
    }
}

TEST(WaterBuffersSystems, NothingWithoutAWaterState) {
    platform::World w;
    step_water_simulation(w);
    update_water_buffers(w, [](const std::string&) { FAIL(); });
    EXPECT_FALSE(w.resource<WaterState>());
}

TEST(WaterBuffersPipeline, TheWaterMaterialsDrawState) {
    WaterMaterial m;
    m.params = water_params(0.5f, 2.0f, 7, 1830);
    m.draw_buffer = platform::Handle<platform::StorageBuffer>{3};
    m.ripple_buffer = platform::Handle<platform::StorageBuffer>{4};
    const platform::Material p = m.as_material();
    EXPECT_EQ(p.shader, "water");
    EXPECT_TRUE(p.double_sided);
    EXPECT_FALSE(p.depth_write);
    EXPECT_EQ(p.required_attributes,
              (std::vector<uint32_t>{platform::kPositionAttribute, kWaterZ1Attribute, kWaterUvAttribute, kWaterTagAttribute}));
    ASSERT_EQ(p.storage_buffers.size(), 2u);
    EXPECT_EQ(p.storage_buffers[0].first, 4u);
    EXPECT_EQ(p.storage_buffers[0].second.id, 3u);
    EXPECT_EQ(p.storage_buffers[1].first, 5u);
    ASSERT_EQ(p.uniform_blocks.size(), 2u);
    EXPECT_EQ(p.uniform_blocks[1].first, 3u);
    EXPECT_EQ(p.uniform_blocks[1].second.size(), 32u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 4), 7u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 5), 1830u);
    EXPECT_EQ(word_of(p.uniform_blocks[1].second, 6), 1738u);
    EXPECT_EQ(p.uniform_blocks[0].second.size(), 32u);
}

// The fog block: the colour's four words, then the ramp's, as stored.
TEST(WaterBuffersPipeline, TheFogBlockHoldsTheColourThenTheRamp) {
    WaterMaterial m;
    m.fog = {{0.25f, 0.5f, 0.75f, 1.0f}, {-2.0f, 3.5f, 1e-3f, 4096.0f}};
    const platform::Material p = m.as_material();
    ASSERT_EQ(p.uniform_blocks.size(), 2u);
    EXPECT_EQ(p.uniform_blocks[0].first, 2u);
    const std::vector<uint8_t>& b = p.uniform_blocks[0].second;
    ASSERT_EQ(b.size(), 32u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(word_of(b, k), std::bit_cast<uint32_t>(m.fog.colour[k])) << k;
        EXPECT_EQ(word_of(b, 4 + k), std::bit_cast<uint32_t>(m.fog.ramp[k])) << k;
    }
}

// The water draws sort among the transparent draws by view depth less
// 500000 + their draw index: at one depth, in draw-index order, and past
// every draw without a bias.
TEST(WaterBuffersPipeline, DepthBiasIsTheBaseAndTheDrawIndex) {
    const struct {
        uint32_t draw_index;
        float bias;
    } rows[] = {{0, 500000.0f}, {1, 500001.0f}, {7, 500007.0f}, {4242, 504242.0f}};
    for (const auto& r : rows) {
        WaterMaterial m;
        m.draw_index = r.draw_index;
        m.params = water_params(1.0f, 0.0f, r.draw_index, 0);
        EXPECT_EQ(m.as_material().depth_bias, r.bias) << r.draw_index;
    }
}

}  // namespace
}  // namespace qz::engine
