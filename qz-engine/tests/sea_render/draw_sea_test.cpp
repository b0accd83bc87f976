// The sea renderer over a play state: request order keys, one run per game
// frame, slots spawned once and then hidden and shown, materials rewritten
// only when their values change, the display-effect marker following the
// blend, the switch, and a pinned 120-frame run of requests in both lists.
#include "qz-engine/src/sea_render/draw_sea.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/camera.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/water/world/water_world.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using game::DeferredCall;

TEST(SeaRequests, OrderKeysCountEveryEntryOfBothLists) {
    // Slot 8 of a table of 8 is the first one past it.
    const std::vector<DeferredCall> third = {{6, 1, 0, 0, 1}, {8, 0, 0, 0, 1}, {6, 2, 0, 0, 8}, {6, 3, 0, 0, 2},
                                             {6, 4, 0, 0, 3}};
    const std::vector<DeferredCall> first = {{6, 5, 0, 0, 4}, {7, 6, 0, 0, 4}, {6, 6, 0, 0, 7}};
    const auto r = sea_requests(third, first, 8);
    ASSERT_EQ(r.size(), 5u);  // another kind and a slot past the table are skipped
    EXPECT_EQ(r[0].order, -2000000.0f);
    EXPECT_EQ(r[1].order, -1999988.0f);  // k = 3
    EXPECT_EQ(r[1].row, 3u);
    EXPECT_EQ(r[2].order, -1999984.0f);
    EXPECT_EQ(r[3].order, 899020.0f);  // k = 5, the first list's first entry
    EXPECT_EQ(r[3].slot, 4u);
    EXPECT_EQ(r[4].order, 899028.0f);
    EXPECT_EQ(r[4].slot, 7u);  // the table's last slot is kept
    EXPECT_EQ(sea_order_key(-2000000.0f, 1), -1999996.0f);
}

TEST(SeaSwitch, OnlyExactlyZeroLeavesTheRendererOut) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    const Case cases[] = {{"0", false}, {"00", true}, {"false", true}, {"", true}, {" 0", true}, {std::nullopt, true}};
    for (const Case& c : cases) {
        test_support::ScopedEnv env({{"QZ_SEA", c.value}});
        EXPECT_EQ(sea_enabled(), c.on) << c.value.value_or("(unset)");
        platform::App app;
        app.add_plugin<SeaRenderPlugin>();
        EXPECT_EQ(app.world().has_resource<SeaDraw>(), c.on) << c.value.value_or("(unset)");
    }
}

TEST(SeaRequests, ModeParams) {
    EXPECT_EQ(sea_mode_params(-1), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(sea_mode_params(0), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(sea_mode_params(1), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(sea_mode_params(2), (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(sea_mode_params(3), (std::array<float, 4>{0, 0, 0, 0}));
}

constexpr FxAnimKey kSeaKey = FxAnimKey::of(0, 2, 4);

formats::LiquidStrip ds_strip(float z) {
    formats::LiquidStrip s;
    for (int i = 0; i < 4; ++i) {
        s.positions.push_back({std::bit_cast<uint32_t>(float(i)), 0u, std::bit_cast<uint32_t>(z)});
        s.colours.push_back(0x80406080u);
        s.pairs.push_back({std::bit_cast<uint32_t>(0.25f * float(i)), 0u});
    }
    return s;
}

// A level with the sea of row 1 (a 14 x 7 grid), the pool of row 7 and
// the pool overlay of row 13 (drawn from outside its cuboids: set B only);
// mobys 1, 2, 3 request them.
struct SeaDrawWorld {
    platform::World w;
    SeaDrawWorld() {
        const platform::Entity camera = w.spawn();
        w.insert(camera, platform::Camera{});
        w.insert(camera, platform::Camera3d{});
        w.insert(camera, platform::Transform::from_translation({5, 20, -3}));
        auto world = std::make_shared<game::WaterWorld>();
        game::SeaGrid g;
        g.state.half_60 = kSeaKey.first();
        g.state.byte_62 = kSeaKey.count();
        g.state.bytes_48[3] = kSeaKey.ticks();
        g.state.cell_size = {Ps2Float::from_host(1.0f), Ps2Float::from_host(1.0f)};
        g.state.size = 14u | 7u << 16;
        g.state.visibility = Ps2Float::from_host(1e9f);
        g.state.floats_32 = {Ps2Float::from_host(0.0f), Ps2Float::from_host(1000.0f), Ps2Float::from_host(0.0f),
                             Ps2Float::from_host(1.0f)};
        g.state.block_map = {1, 1};
        g.state.blocks.resize(2);
        world->sea_records.push_back(game::SeaRecord{0, std::move(g), 1});
        game::SeaRererLiquid pool;
        pool.set_a = {ds_strip(0)};
        pool.set_b = {ds_strip(1)};
        pool.byte = 60;
        world->sea_records.push_back(game::SeaRecord{2, std::move(pool), 7});
        game::SeaPoolOverlay overlay;
        overlay.sets = {std::vector<formats::LiquidStrip>{ds_strip(2)}, std::vector<formats::LiquidStrip>{ds_strip(3)},
                        std::vector<formats::LiquidStrip>{ds_strip(4)}};
        world->sea_records.push_back(game::SeaRecord{5, std::move(overlay), 13});
        gameplay::Play play;
        play.game.tick.mobys.records.resize(4);
        for (auto& m : play.game.tick.mobys.records) m.pvars.assign(16, 0xFF);
        play.game.game.water_state.water_world = world;
        play.game.game.water_state.sea_slots[1].style = 128;
        play.game.game.water_state.sea_slots[1].height = 3.0f;
        play.game.tick.frame = 1;
        w.insert_resource(std::move(play));
        LevelData level;
        level.fog.near = 0.0f;
        level.fog.far = 1000.0f;
        level.fog.far_value = 1.0f;
        level.particles.banks.emplace();
        level.particles.banks->fx_textures.assign(64, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
        level.sea_fx[kSeaKey] = {FxFrame{}, FxFrame{}};
        w.insert_resource(std::move(level));
        w.insert_resource(SeaDraw{});
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    game::GameState& game() { return play().game.game; }
    const SeaDraw& sea() { return w.res<SeaDraw>(); }
    void requests(bool overlay) {
        game().deferred.third = {{6, 1, 0, 0, 1}, {6, 7, 0, 0, 2}};
        game().deferred.calls.clear();
        if (overlay) game().deferred.calls = {{6, 13, 0, 0, 3}};
    }
    void frame() {
        draw_sea(w);
        w.apply_commands();
    }
    size_t shown() {
        size_t n = 0;
        for (const SeaDrawSlot& s : sea().slots) n += s.shown;
        return n;
    }
    const FxPrimMaterial& material(size_t i) { return *w.res<FxPrimMaterials>().get(sea().slots.at(i).material); }
    platform::Visibility visibility(size_t i) { return *w.get<platform::Visibility>(sea().slots.at(i).entity); }
};
struct SeaDrawRig : ::testing::Test, SeaDrawWorld {};

TEST_F(SeaDrawRig, OneDrawPerItemNamedAndOrdered) {
    requests(true);
    frame();
    // The grid (row 1), the pool's two (eye outside its cuboid), the overlay's two (set B).
    ASSERT_EQ(sea().slots.size(), 5u);
    EXPECT_EQ(shown(), 5u);
    EXPECT_EQ(w.get<platform::Name>(sea().slots[3].entity)->value, "sea draw 3");
    EXPECT_EQ(material(0).depth_bias, -2000000.0f);
    EXPECT_EQ(material(1).depth_bias, -1999996.0f + 1.0f);
    EXPECT_EQ(material(2).depth_bias, -1999996.0f + 2.0f);
    EXPECT_EQ(material(3).depth_bias, 899008.0f);
    EXPECT_EQ(material(4).depth_bias, 899008.25f);
    EXPECT_EQ(material(0).params, (std::array<float, 4>{0, 0, 0, 1}));  // style 128: opaque
    EXPECT_EQ(material(2).params, (std::array<float, 4>{1, 0, 0, 0}));
    // The grid's image is the animated texture's.
    EXPECT_EQ(material(0).texture, sea().fx.fx_images.at(kSeaKey));
    // A plain frame draw carries no display-effect marker; the others do.
    EXPECT_EQ(w.get<DisplayEffect>(sea().slots[0].entity), nullptr);
    EXPECT_NE(w.get<DisplayEffect>(sea().slots[2].entity), nullptr);
    // The pool's opaque level texture is a copy with every alpha 128 and its
    // colours kept (the rig's level textures are all one picture, and the
    // pool's first draw of set B takes texture 47 as it is).
    EXPECT_TRUE(sea().level_textures.count({48, true}));
    const auto* opaque = w.res<platform::Images>().get(sea().level_textures.at({48, true}));
    const auto* plain = w.res<platform::Images>().get(sea().level_textures.at({47, false}));
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(opaque->pixels.size(), plain->pixels.size());
    ASSERT_EQ(opaque->pixels.size(), 16u);
    for (size_t i = 0; i < opaque->pixels.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_NE(plain->pixels[i], 128) << i;
            EXPECT_EQ(opaque->pixels[i], 128) << i;
        } else {
            EXPECT_EQ(opaque->pixels[i], plain->pixels[i]) << i;
        }
    }
}

TEST_F(SeaDrawRig, OneRunPerGameFrame) {
    requests(true);
    frame();
    const auto version = w.res<platform::Images>().version(sea().fx.fx_images.at(kSeaKey));
    requests(false);
    frame();  // the same game frame: nothing changes
    EXPECT_EQ(shown(), 5u);
    EXPECT_EQ(w.res<platform::Images>().version(sea().fx.fx_images.at(kSeaKey)), version);
    play().game.tick.frame = 2;
    frame();
    EXPECT_EQ(shown(), 3u);
    EXPECT_EQ(sea().slots.size(), 5u);  // hidden, not despawned
    EXPECT_EQ(visibility(3), platform::Visibility::Hidden);
    EXPECT_EQ(visibility(4), platform::Visibility::Hidden);
    requests(true);
    play().game.tick.frame = 3;
    frame();
    EXPECT_EQ(shown(), 5u);
    EXPECT_EQ(visibility(4), platform::Visibility::Inherited);
}

TEST_F(SeaDrawRig, NothingWithoutAPlayOrACamera) {
    requests(true);
    w.remove_resource<gameplay::Play>();
    frame();
    EXPECT_TRUE(sea().slots.empty());
    EXPECT_FALSE(sea().last_frame);
}

TEST_F(SeaDrawRig, MaterialsChangeOnlyWithTheirValuesAndTheMarkerFollowsTheMode) {
    requests(false);
    frame();
    const auto& materials = w.res<FxPrimMaterials>();
    const auto v0 = materials.version(sea().slots[0].material);
    play().game.tick.frame = 2;
    frame();
    EXPECT_EQ(materials.version(sea().slots[0].material), v0);
    game().water_state.sea_slots[1].style = 96;  // mode 0 now
    play().game.tick.frame = 3;
    frame();
    EXPECT_NE(materials.version(sea().slots[0].material), v0);
    EXPECT_EQ(material(0).params, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_NE(w.get<DisplayEffect>(sea().slots[0].entity), nullptr);
    game().water_state.sea_slots[1].style = 128;
    play().game.tick.frame = 4;
    frame();
    EXPECT_EQ(w.get<DisplayEffect>(sea().slots[0].entity), nullptr);
}

TEST_F(SeaDrawRig, ADrawWithoutTextureStaysHidden) {
    w.res_mut<LevelData>().particles.banks->fx_textures.resize(47);  // 47 and 48 gone
    requests(false);
    frame();
    ASSERT_EQ(sea().slots.size(), 3u);
    EXPECT_TRUE(sea().slots[0].shown);
    EXPECT_FALSE(sea().slots[1].mesh);  // never spawned
    EXPECT_FALSE(sea().slots[2].shown);
}

// The grid is fogged with the frame's fog only in the frame right after a
// fog notice; otherwise with its own record's fog. The pool always takes
// the frame's.
TEST_F(SeaDrawRig, TheGridTakesTheFrameFogTheFrameAfterAFogNotice) {
    GameFog level_fog;
    level_fog.uniform.colour = {0.25f, 0.5f, 0.75f, 1.0f};
    level_fog.uniform.ramp = {1.0f, 2.0f, 3.0f, 4.0f};
    w.insert_resource(level_fog);
    requests(false);
    struct Case {
        uint8_t flag;
        uint64_t noticed, frame;
        bool frame_fog;
    };
    const Case cases[] = {{1, 9, 10, true},   {0, 19, 20, false}, {1, 30, 30, false},
                          {1, 38, 40, false}, {2, 49, 50, true},  {1, 61, 60, false}};
    for (const Case& c : cases) {
        game().fog_notice = {c.flag, c.noticed};
        play().game.tick.frame = c.frame;
        frame();
        ASSERT_EQ(sea().slots.size(), 3u) << c.frame;
        EXPECT_EQ(material(0).fog.colour == level_fog.uniform.colour, c.frame_fog) << c.frame;
        EXPECT_EQ(material(1).fog.colour, level_fog.uniform.colour) << c.frame;
    }
}

// A grid set whose grid's cuboid entry names no cuboid draws it only in the
// frame right after a cut notice of a non-zero kind, which forces the
// cuboid test; otherwise its one draw has no triangles and stays hidden.
TEST_F(SeaDrawRig, AGridSetDrawsItsGridsTheFrameAfterACutNotice) {
    auto world = std::make_shared<game::WaterWorld>(*game().water_state.water_world);
    game::SeaVazeraLiquids set;
    set.records.emplace_back(std::get<game::SeaGrid>(world->sea_records[0].payload).state, 0);
    world->sea_records.push_back(game::SeaRecord{3, set, 8});
    game().water_state.water_world = world;
    w.res_mut<LevelData>().sea_fx[grid_set_fx_key(set)] = {FxFrame{}};
    struct Case {
        uint8_t flag;
        uint64_t noticed;
        uint8_t kind;
        uint64_t frame;
        bool drawn;
    };
    const Case cases[] = {{1, 9, 1, 10, true},   {0, 19, 1, 20, false}, {1, 29, 0, 30, false},
                          {1, 40, 1, 40, false}, {1, 48, 1, 50, false}, {2, 59, 3, 60, true}};
    for (const Case& c : cases) {
        game().cut_notice = {c.flag, c.noticed, c.kind};
        game().deferred.third = {{6, 8, 0, 0, 3}};  // moby 3's entries are all -1
        game().deferred.calls.clear();
        play().game.tick.frame = c.frame;
        frame();
        ASSERT_EQ(sea().slots.size(), 1u) << c.frame;
        EXPECT_EQ(sea().slots[0].shown, c.drawn) << c.frame;
    }
}

// The ocean's far edge runs along the camera's side axis, flattened onto
// the sea: with the camera pitched down, the wall's two ends still lie 750
// to each side of the point ahead, at one depth.
TEST_F(SeaDrawRig, TheOceanWallFollowsTheCamerasSideAxis) {
    std::optional<platform::Entity> camera;
    w.each<const platform::Camera, const platform::Transform>(
        [&](platform::Entity e, const platform::Camera&, const platform::Transform&) { camera = e; });
    ASSERT_TRUE(camera);
    w.get_mut<platform::Transform>(*camera)->rotation = platform::Quat::from_axis_angle({1, 0, 0}, -0.5f);
    game::SeaOcean ocean;
    auto world = std::make_shared<game::WaterWorld>(*game().water_state.water_world);
    world->sea_records.push_back(game::SeaRecord{1, ocean, 6});
    game().water_state.water_world = world;
    std::vector<uint32_t> words(12, 0);
    words[1] = words[2] = 0x80808080u;
    words[5] = std::bit_cast<uint32_t>(-100.0f);  // the wall stands above this
    words[10] = std::bit_cast<uint32_t>(500.0f);  // the far edge's distance ahead
    words[11] = std::bit_cast<uint32_t>(1.0f);    // fade height: no rings from 20 up
    auto& pvars = play().game.tick.mobys.records[3].pvars;
    pvars.assign(48, 0);
    std::memcpy(pvars.data(), words.data(), 48);
    game().deferred.third = {{6, 6, 0, 0, 3}};
    game().deferred.calls.clear();
    frame();
    ASSERT_EQ(sea().slots.size(), 2u);  // the floor and the wall
    const platform::Mesh* wall = w.res<platform::Meshes>().get(*sea().slots[1].mesh);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->positions.size(), 4u);
    const platform::Vec3 left = wall->positions[0], right = wall->positions[2];
    EXPECT_FLOAT_EQ(right.x - left.x, 1500.0f);
    EXPECT_FLOAT_EQ(left.x + right.x, 2.0f * 5.0f);  // centred on the eye's x
    EXPECT_FLOAT_EQ(right.z, left.z);
}

// A reflection's bounded section is drawn only while its sphere meets the
// view's cone; the cone's half angles are the particle simulation's
// tangents, or 0.63 across and 0.48825 up and down without one. The
// camera sits at the origin looking along game +y, so a centre one unit
// ahead and t to the side lies on the cone's edge when t is the tangent:
// a sphere of radius 0 there is drawn, one a float step beyond is not.
TEST_F(SeaDrawRig, ABoundedSectionOnTheViewConesEdgeIsDrawnAndOneStepBeyondIsNot) {
    std::optional<platform::Entity> camera;
    w.each<const platform::Camera, const platform::Transform>(
        [&](platform::Entity e, const platform::Camera&, const platform::Transform&) { camera = e; });
    ASSERT_TRUE(camera);
    *w.get_mut<platform::Transform>(*camera) = platform::Transform{};
    const auto beyond = [](float t) { return std::nextafter(t, 2.0f); };
    const auto within = [](float t) { return std::nextafter(t, 0.0f); };
    struct Case {
        const char* what;
        std::optional<std::array<float, 2>> sim;  // the simulation's tan_x, tan_y
        std::array<float, 3> centre;              // game axes: x across, y ahead, z up
        bool drawn;
    };
    const Case cases[] = {
        {"the top edge", std::nullopt, {0.0f, 1.0f, 0.48825f}, true},
        {"the bottom edge", std::nullopt, {0.0f, 1.0f, -0.48825f}, true},
        {"a step above the top", std::nullopt, {0.0f, 1.0f, beyond(0.48825f)}, false},
        {"a step inside the top", std::nullopt, {0.0f, 1.0f, within(0.48825f)}, true},
        {"the side edge", std::nullopt, {0.63f, 1.0f, 0.0f}, true},
        {"a step past the side", std::nullopt, {-beyond(0.63f), 1.0f, 0.0f}, false},
        {"above the default top, under the simulation's", std::array<float, 2>{0.63f, 0.6f},
         {0.0f, 1.0f, beyond(0.48825f)}, true},
        {"on the simulation's top edge", std::array<float, 2>{0.63f, 0.6f}, {0.0f, 1.0f, 0.6f}, true},
        {"past the simulation's side", std::array<float, 2>{0.5f, 0.48825f}, {beyond(0.5f), 1.0f, 0.0f}, false},
        {"behind the eye", std::nullopt, {0.0f, -1.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sim) {
            gameplay::ParticleSim sim;
            sim.tan_x = (*c.sim)[0];
            sim.tan_y = (*c.sim)[1];
            w.insert_resource(std::move(sim));
        } else {
            w.remove_resource<gameplay::ParticleSim>();
        }
        game::StripMesh glass;
        game::SeaStrip section;
        section.mesh.strips = {ds_strip(0)};
        section.mesh.extra.emplace_back();
        section.has_bounds = true;
        section.centre = c.centre;
        glass.strips = {section};
        glass.layers = {{0, Ps2Float::from_host(1.0f), Ps2Float{}, 0, 5, 0, 0x80}};
        glass.texture_scale = Ps2Float{};  // the sphere's radius
        auto world = std::make_shared<game::WaterWorld>();
        world->sea_records.push_back(game::SeaRecord{4, std::move(glass), 14});
        game().water_state.water_world = world;
        game().deferred.third = {{6, 14, 0, 0, 1}};
        game().deferred.calls.clear();
        ++play().game.tick.frame;
        frame();
        EXPECT_EQ(shown(), c.drawn ? 1u : 0u);
    }
}

uint64_t ds_frame_digest(platform::World& w) {
    const SeaDraw& sea = w.res<SeaDraw>();
    const auto& materials = w.res<FxPrimMaterials>();
    game::Digest d;
    d.add(static_cast<uint64_t>(sea.slots.size()));
    for (const SeaDrawSlot& s : sea.slots) {
        d.add(s.shown, s.mesh.has_value());
        if (const FxPrimMaterial* m = materials.get(s.material)) d.add(m->depth_bias, m->params, m->texture.id);
        if (s.mesh)
            if (const platform::Mesh* mesh = w.res<platform::Meshes>().get(*s.mesh)) {
                d.add(static_cast<uint64_t>(mesh->indices.size()));
            }
    }
    for (const auto& [key, handle] : sea.fx.fx_images)
        if (const platform::Image* image = w.res<platform::Images>().get(handle)) d.add(key.word, image->pixels);
    return d.finish();
}

std::vector<uint64_t> ds_run_120() {
    SeaDrawWorld rig;
    // Two different pictures for the grid's texture.
    auto& frames = rig.w.res_mut<LevelData>().sea_fx[kSeaKey];
    for (size_t j = 0; j < kFxFramePixels; ++j) frames[1].pixels[j] = static_cast<uint8_t>(j);
    for (size_t j = 0; j < kFxPaletteBytes; ++j) frames[1].palette[j] = static_cast<uint8_t>(j * 5);
    std::vector<uint64_t> out;
    for (uint64_t f = 1; f <= 120; ++f) {
        rig.play().game.tick.frame = f;
        rig.requests(f < 60 || f >= 90);
        auto& s = rig.game().water_state.sea_slots;
        s[1].style = f % 40 < 20 ? 128 : 64;
        s[7].phases[0] = 0.01f * float(f);
        s[13].pool_phases[0] = 0.02f * float(f);
        rig.frame();
        out.push_back(ds_frame_digest(rig.w));
    }
    return out;
}

TEST(SeaDrawHeadless, A120FrameRunIsRepeatableAndPinned) {
    const auto a = ds_run_120();
    const auto b = ds_run_120();
    ASSERT_EQ(a, b);
    if (std::getenv("QZ_PRINT_DIGESTS"))
        for (size_t i : {size_t{0}, size_t{59}, size_t{60}, size_t{89}, size_t{119}})
            std::printf("frame %zu: %#018llx\n", i + 1, static_cast<unsigned long long>(a[i]));
    EXPECT_NE(a[0], a[1]);  // the texture and the pool's offsets move every frame
    // Frames 1, 60, 61 (the overlay's request gone), 90 (back) and 120.
    const std::vector<std::pair<size_t, uint64_t>> pinned = {{0, 0xbeb9f8d9471b307au},
                                                             {59, 0x21426dbe2117887au},
                                                             {60, 0x0df3d4039492d55du},
                                                             {89, 0x1f583c421c188d29u},
                                                             {119, 0xfd3b24ddc6ef2b71u}};
    for (const auto& [i, want] : pinned) EXPECT_EQ(a.at(i), want) << "frame " << i + 1;
}

}  // namespace
}  // namespace qz::engine
