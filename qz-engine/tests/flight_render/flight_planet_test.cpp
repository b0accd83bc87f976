// The flight's effect primitives: the flight textures of a transition lump
// (four FX textures, then the planet picture), the planet quad, the two
// sets on the flight view's layer, the reload when the flight's level
// changes, and an inactive view that draws nothing.
#include "qz-engine/src/flight_render/flight_planet.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/flight_render/flight_sky.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-game/src/travel/ship/ship.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::flight_render {
namespace {

// A 2 x 2 picture whose first colour index is `first`.
std::vector<uint8_t> flight_test_pif(uint8_t first) {
    std::vector<formats::testing::Rgba> colours;
    // Palette entry i has red i, so the first byte of a decoded pixel tells which colour index it
    // came from.
    for (uint32_t i = 0; i < 256; ++i) colours.push_back({uint8_t(i), 0, 0, 128});
    const std::vector<uint8_t> palette = formats::testing::console_palette(colours);
    const std::vector<uint8_t> indices = {first, uint8_t(first + 1), uint8_t(first + 2), uint8_t(first + 3)};
    return formats::testing::pif2_image(2, 2, palette, indices);
}

// Builds a transition lump of 19 planet pictures and fx_count FX textures. Picture i starts at
// colour index 10 * i, so the first red byte names the level: 30 means picture 3, and the last
// picture starts at 180, which still leaves room for its three further indices below 256.
std::vector<uint8_t> flight_test_lump(size_t fx_count) {
    formats::testing::TransitionSpec spec;
    for (uint32_t i = 0; i < 19; ++i) spec.pictures.push_back(flight_test_pif(uint8_t(10 * i)));
    // The FX entries are identical records over one shared data block, so their number can change
    // without the data growing.
    for (size_t k = 0; k < fx_count; ++k) spec.fx_entries.push_back({0, 1024, 2, 2});
    spec.fx_data.assign(1024 + 4, 5);
    return formats::testing::transition_lump_bytes(spec);
}

TEST(FlightPlanet, TheFlightTexturesAreFourFxTexturesThenThePlanet) {
    struct Case {
        size_t fx;
        int32_t level;
        size_t present;  // of the first four
        bool planet;
    };
    // Six FX textures still fill four slots, and two leave the other slots empty without a
    // message. The lump's pictures cover levels 0 to 18, so 19 and -1 lie just outside: the planet
    // entry stays empty and a message is written, but the FX textures are kept.
    const std::vector<Case> cases = {{6, 3, 4, true}, {4, 0, 4, true}, {2, 18, 2, true}, {0, 5, 0, true},
                                     {4, 19, 4, false}, {4, -1, 4, false}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> lump = flight_test_lump(c.fx);
        testing::internal::CaptureStderr();
        const FxTextureList list = flight_textures(&lump, c.level);
        // Reading the captured text also ends the capture, so it comes before the assertions,
        // which may leave the test early, and before the next case starts a capture of its own.
        const std::string err = testing::internal::GetCapturedStderr();
        // The list has five entries whatever was found, which keeps the planet at index 4, the
        // texture number its quad asks for.
        ASSERT_EQ(list.size(), 5u) << c.fx;
        size_t present = 0;
        for (size_t k = 0; k < 4; ++k) present += list[k].has_value() ? 1 : 0;
        EXPECT_EQ(present, c.present) << c.fx;
        EXPECT_EQ(list[4].has_value(), c.planet) << c.level;
        if (c.planet) {
            EXPECT_EQ(list[4]->rgba[0], uint8_t(10 * c.level)) << "the picture of the flight's level";
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.starts_with(fmt::format("flight: planet picture {}: ", c.level))) << err;
        }
    }
    // No lump: five empty entries and no message.
    testing::internal::CaptureStderr();
    const FxTextureList none = flight_textures(nullptr, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(none.size(), 5u);
    for (const FxTextureRecord& r : none) EXPECT_FALSE(r.has_value());
    // An FX table that does not read: its message, four empty entries, the planet.
    std::vector<uint8_t> bad = flight_test_lump(2);
    // A count of 200 where the lump holds two entries makes the FX table unreadable, while the
    // planet picture is read separately and still arrives.
    bad[40] = 200;  // the FX texture count
    testing::internal::CaptureStderr();
    const FxTextureList partial = flight_textures(&bad, 1);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("flight: FX textures: "));
    ASSERT_EQ(partial.size(), 5u);
    EXPECT_FALSE(partial[0].has_value());
    EXPECT_TRUE(partial[4].has_value());
}

TEST(FlightPlanet, ThePlanetQuad) {
    // The corners run in strip order, not around the edge: 0 and 1 share one side, 2 and 3 the
    // opposite one.
    const std::array<std::array<float, 3>, 4> corners{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}};
    const FxPrimGroup g = flight_planet_group(corners);
    EXPECT_EQ(g.texture, 4u);
    EXPECT_EQ(g.mode, 0);
    ASSERT_EQ(g.buffers.positions.size(), 4u);
    // The two triangles share the edge from corner 1 to corner 2, which matches the strip order;
    // corners given around the outline would fold the quad over itself.
    EXPECT_EQ(g.buffers.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    // Console (x, y, z) is stored as (x, z, -y); uvs as given; colour 0x80 is 1.0.
    EXPECT_EQ(g.buffers.positions[3], (platform::Vec3{1.0f, 1.0f, -0.0f}));
    EXPECT_EQ(g.buffers.uvs, (std::vector<platform::Vec2>{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}));
    EXPECT_EQ(g.buffers.colours[0], (platform::Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
}

// A recording fake of the ship's share.
class FlightShipRecorder final : public FlightShipPrims {
public:
    // One eye and one mesh pointer are stored per call, so the length of this list is also the
    // number of times the system asked for the ship.
    std::vector<std::array<float, 3>> eyes;
    int clears = 0;
    std::vector<const LevelFxMeshes*> meshes;
    std::vector<FxPrimGroup> ship_groups(const FlightRender&, const gameplay::Play&, const LevelFxMeshes* m,
                                         const std::array<float, 3>& eye) override {
        eyes.push_back(eye);
        meshes.push_back(m);
        FxPrimGroup g;
        // One quad is returned for any input, so a visible ship set counts exactly 1 and depends
        // on the system alone, not on trails or lists.
        push_quad(g.buffers, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, {}, {0x80ffffffu, 0x80ffffffu,
                                                                                  0x80ffffffu, 0x80ffffffu});
        g.texture = 1;
        return {std::move(g)};
    }
    // Counted rather than acted on, so a test can tell a cleared list state from a set that was
    // merely hidden.
    void clear_list_state() override { ++clears; }
};

// A world ready to draw: an active flight in mode 0 at level 2, a planet quad, a lump with four FX
// textures, a fog uniform and two cameras. No LevelData is inserted, so the ship's share receives
// a null mesh pointer until a test adds a level.
struct PlanetRig {
    platform::World w;
    // Shared with the slot in the world, so the test can still read the records after the system
    // has called the recorder.
    std::shared_ptr<FlightShipRecorder> ship = std::make_shared<FlightShipRecorder>();
    PlanetRig() {
        FlightRender flight;
        flight.active = 1;
        flight.mode = 0;
        flight.transition = 2;
        flight.planet_prim_present = true;
        flight.planet_prim = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}};
        w.insert_resource(std::move(flight));
        w.insert_resource(FlightShipPrimsSlot{ship});
        w.insert_resource(gameplay::Play{});
        auto lump = std::make_shared<const std::vector<uint8_t>>(flight_test_lump(4));
        w.insert_resource(TransitionLumpSlot{lump});
        // The seven different values let a test see which lanes of the fog reach which material;
        // the colour's fourth lane is 1 so that clearing it shows.
        w.insert_resource(FlightFogOverride{FogUniform{{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 2.0f, 3.0f, 4.0f}}});
        // The sky camera comes first and is not the flight view's eye.
        const platform::Entity sky = w.spawn();
        w.insert(sky, FlyCam{});
        w.insert(sky, SkyCamera{});
        w.insert(sky, platform::Transform{platform::Vec3{9.0f, 9.0f, 9.0f}, {}, {1, 1, 1}});
        const platform::Entity cam = w.spawn();
        w.insert(cam, FlyCam{});
        w.insert(cam, platform::Transform{platform::Vec3{1.0f, 2.0f, 3.0f}, {}, {1, 1, 1}});
    }
    // The system queues its entity changes, and applying them here completes the frame before a
    // test looks at the sets or runs the system again.
    void frame() {
        flight_planet_system(w);
        w.apply_commands();
    }
    FlightRender& flight() { return w.res_mut<FlightRender>(); }
    // Counts the entries that exist and are marked visible. A hidden set may keep its entries for
    // reuse, so the size of the list would not tell whether anything is drawn.
    size_t shown(const FxPrimCache& c) {
        size_t n = 0;
        for (const auto& e : c.entries) n += e && e->visible ? 1 : 0;
        return n;
    }
};

TEST(FlightPlanet, TheSystemDrawsThePlanetAndTheShipOnTheFlightLayer) {
    PlanetRig rig;
    rig.frame();
    FlightRender& f = rig.flight();
    EXPECT_EQ(f.planet_prims.render_layers, platform::RenderLayers::layer(26));
    EXPECT_EQ(f.ship_prims.render_layers, platform::RenderLayers::layer(26));
    EXPECT_EQ(f.textures_loaded, 1);
    EXPECT_EQ(f.textures_transition, 2);
    ASSERT_EQ(f.textures.size(), 5u);
    // Level 2 picks picture 2, whose first red byte is 10 * 2 = 20.
    EXPECT_EQ(f.textures[4]->rgba[0], 20);
    EXPECT_EQ(rig.shown(f.planet_prims), 1u);
    EXPECT_EQ(rig.shown(f.ship_prims), 1u);
    // The planet has no fog and is drawn first; the ship takes the whole fog uniform.
    const FxPrimMaterials& materials = rig.w.res<FxPrimMaterials>();
    const FxPrimMaterial* planet = materials.get(f.planet_prims.entries[0]->material);
    const FxPrimMaterial* ship = materials.get(f.ship_prims.entries[0]->material);
    ASSERT_TRUE(planet && ship);
    // The planet keeps the fog's three colour lanes and its ramp but has the fourth lane at 0,
    // where the ship below has 1; that lane is what turns the fog off for it.
    EXPECT_EQ(planet->fog.colour, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 0.0f}));
    EXPECT_EQ(planet->fog.ramp, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(ship->fog.colour, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(planet->depth_bias, 800000.0f);
    EXPECT_EQ(ship->depth_bias, 900000.0f);
    // One call in one frame: the sky camera at (9, 9, 9), though spawned first and also a FlyCam,
    // gave no eye.
    ASSERT_EQ(rig.ship->eyes.size(), 1u);
    EXPECT_EQ(rig.ship->eyes[0], (std::array<float, 3>{1.0f, -3.0f, 2.0f})) << "render (x, y, z) is game (x, -z, y)";
    EXPECT_EQ(rig.ship->meshes[0], nullptr) << "no level: no effect lists";
    // The same level: the textures are kept, not read again (the lump is gone now).
    rig.w.insert_resource(TransitionLumpSlot{});
    rig.frame();
    ASSERT_TRUE(rig.flight().textures[4].has_value());
    EXPECT_EQ(rig.flight().textures[4]->rgba[0], 20);
    // The lump has to be back before the level changes, since the reload below reads picture 7
    // from it and expects 10 * 7 = 70.
    rig.w.insert_resource(TransitionLumpSlot{std::make_shared<const std::vector<uint8_t>>(flight_test_lump(4))});
    // Another level: the planet picture is read again.
    rig.flight().transition = 7;
    rig.frame();
    EXPECT_EQ(rig.flight().textures_transition, 7);
    EXPECT_EQ(rig.flight().textures[4]->rgba[0], 70);
    // No planet: the planet set hides; the ship stays.
    rig.flight().planet_prim_present = false;
    rig.frame();
    EXPECT_EQ(rig.shown(rig.flight().planet_prims), 0u);
    EXPECT_EQ(rig.shown(rig.flight().ship_prims), 1u);
}

TEST(FlightPlanet, AnInactiveViewModeTwoOrNoCameraDrawNothing) {
    struct Case {
        const char* what;
        uint8_t active;
        uint32_t mode;
        bool camera;
        int clears;
    };
    // All three cases hide both sets, but the ship's list state is cleared for the inactive flight
    // alone; mode 2 and a missing camera leave it as it was.
    const std::vector<Case> cases = {{"inactive", 0, 0, true, 1},
                                     {"mode 2", 1, 2, true, 0},
                                     {"no camera", 1, 0, false, 0}};
    for (const Case& c : cases) {
        PlanetRig rig;
        // A first normal frame gives both sets something to hide, and accounts for the single eye
        // expected at the end of the case.
        rig.frame();
        ASSERT_EQ(rig.shown(rig.flight().planet_prims), 1u);
        rig.flight().active = c.active;
        rig.flight().mode = c.mode;
        // The sky camera is left in the world on purpose: with the flight's own camera gone, it
        // must not be taken as a substitute.
        if (!c.camera)
            for (const platform::Entity e : rig.w.entities_with<FlyCam>())
                if (!rig.w.has<SkyCamera>(e)) rig.w.despawn(e);
        rig.frame();
        EXPECT_EQ(rig.shown(rig.flight().planet_prims), 0u) << c.what;
        EXPECT_EQ(rig.shown(rig.flight().ship_prims), 0u) << c.what;
        EXPECT_EQ(rig.ship->clears, c.clears) << c.what;
        // Still the one eye of the first frame, so the second frame never asked for the ship's
        // groups instead of building and then hiding them.
        EXPECT_EQ(rig.ship->eyes.size(), 1u) << c.what;
    }
}

// The ship's share: a trail ring of three points on two straight trails,
// three colour pairs told apart by their start colours, and four effect
// lists (ship classes 530 to 533) of one quad each, the second one absent.
struct FlightShipFixture {
    game::GameState game;
    LevelFxMeshes meshes;
    FlightRender flight;
    // The three start colours differ in their bytes, so trails built from the wrong pair cannot
    // match by chance.
    static constexpr std::array<uint32_t, 3> kStarts = {0x11223344u, 0x55667788u, 0x0a0b0c0du};
    FlightShipFixture() {
        game::TrailRing& r = game.space_scene.trail_ring;
        // The left trail lies at y 1 and the right at y -1, with x running 0, 1, 2. Three points
        // make two segments, the number the vertex count in the trail test rests on.
        for (size_t i = 0; i < 3; ++i) {
            const float x = static_cast<float>(i);
            r.left[i] = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(1.0f), {}};
            r.right[i] = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(-1.0f), {}};
        }
        // newest is the index of the last filled slot and count the number filled, so they must
        // change together with the loop above.
        r.newest = 2;
        r.count = 3;
        // The start colour is the low half of the 64-bit word and the shared end colour the high
        // half: pair 0 is 0x80ffffff11223344. The shift binds tighter than the or, so no brackets
        // are needed.
        for (size_t k = 0; k < 3; ++k) game.space_scene.trail_colours[k] = uint64_t{0x80ffffffu} << 32 | kStarts[k];
        std::vector<std::optional<ShipGlass>> lists;
        for (size_t k = 0; k < 4; ++k) {
            if (k == 1) {
                // An empty entry is added rather than skipped, because lists are found by
                // position; without it class 532 would get the list meant for 533.
                lists.emplace_back();
                continue;
            }
            ShipGlass g;
            for (size_t p = 0; p < 4; ++p) {
                // Point p of list k at x = 10 k + p, w 1.
                const std::array<float, 4> f = {10.0f * static_cast<float>(k) + static_cast<float>(p), 0.0f, 0.0f,
                                                1.0f};
                std::array<uint8_t, 16> bytes{};
                // Points are held as 16 raw bytes, so the four floats are copied in bit for bit,
                // with no conversion.
                std::memcpy(bytes.data(), f.data(), 16);
                g.points.push_back(bytes);
                g.second_points.push_back(bytes);
            }
            g.quads.push_back({0, 1, 2, 3});
            g.word = 0x80808080u;
            lists.push_back(std::move(g));
        }
        meshes.ship_glass = std::move(lists);
        flight.active = 1;
        flight.mode = 1;
        // The ship's matrix: the identity moved 100 along y.
        flight.ship_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 100, 0, 1};
    }
};

TEST(FlightShipGroups, TheTrailsInTheShipVariantsColoursHeldToTheThreePairs) {
    struct Case {
        uint32_t ship_number;  // read as a signed 16-bit selector
        size_t pair;
    };
    // Selectors outside 0 to 2 go to the nearest pair: 9 becomes 2, and 0xfffb, which is -5 as a
    // signed 16-bit number, becomes 0. Read as unsigned it would be 65531 and end at pair 2.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{9, 2}, Case{0xfffb, 0}}) {
        FlightShipFixture f;
        f.flight.trails_on = true;
        // Mode 0 draws no effect list, so the one group that comes back can be nothing but the
        // trails.
        f.flight.mode = 0;
        f.game.ship.ship_number = c.ship_number;
        FxReflectionState state;
        const std::vector<FxPrimGroup> got = flight_ship_groups(f.flight, f.game, &f.meshes, {0, 0, 0}, state);
        ASSERT_EQ(got.size(), 1u) << c.ship_number;
        const game::SpaceSceneWords& words = f.game.space_scene;
        const game::FxPrimBatch want =
            game::ship_trail_mesh(words.trail_ring, words.trail_colours, static_cast<uint32_t>(c.pair), true);
        EXPECT_EQ(got[0].texture, 0u) << "the flight's trails take no texture";
        EXPECT_EQ(got[0].buffers.positions, fx_batch_group(want).buffers.positions) << c.ship_number;
        // Two segments, four quads each, as one group.
        EXPECT_EQ(got[0].buffers.vertex_count(), 2u * 4u * 4u) << c.ship_number;
        EXPECT_EQ(got[0].buffers.colours, fx_batch_group(want).buffers.colours) << c.ship_number;
        // The next pair round, (pair + 1) % 3, must give other colours; otherwise the match above
        // would hold for any selector and prove nothing.
        const game::FxPrimBatch other = game::ship_trail_mesh(words.trail_ring, words.trail_colours,
                                                              static_cast<uint32_t>((c.pair + 1) % 3), true);
        EXPECT_NE(got[0].buffers.colours, fx_batch_group(other).buffers.colours) << c.ship_number;
    }
    // Trails off: nothing at all.
    FlightShipFixture off;
    off.flight.mode = 0;
    FxReflectionState state;
    EXPECT_TRUE(flight_ship_groups(off.flight, off.game, &off.meshes, {0, 0, 0}, state).empty());
}

TEST(FlightShipGroups, TheShipClassPicksItsEffectListInTextureOne) {
    struct Case {
        uint16_t ship_class;
        uint32_t mode;
        bool level_lists;
        std::optional<float> first_x;  // the list's first corner, none: no list
    };
    // The list index is the class less 530, so 532 takes list 2, whose first corner is at x = 20.
    // Classes 529 and 534 lie just outside the range, 531 meets the absent entry, and modes 0 and
    // 2 draw no list even for a class that has one.
    const std::vector<Case> cases = {
        {530, 1, true, 0.0f},           {532, 1, true, 20.0f},        {533, 3, true, 30.0f},
        {531, 1, true, std::nullopt},   {529, 1, true, std::nullopt}, {534, 1, true, std::nullopt},
        {530, 0, true, std::nullopt},   {530, 2, true, std::nullopt}, {530, 1, false, std::nullopt},
        {0, 1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        FlightShipFixture f;
        f.flight.ship_class = c.ship_class;
        f.flight.mode = c.mode;
        FxReflectionState state;
        const std::vector<FxPrimGroup> got =
            flight_ship_groups(f.flight, f.game, c.level_lists ? &f.meshes : nullptr, {0, 0, 50}, state);
        // Trails are not switched on here, so any group returned is the effect list.
        ASSERT_EQ(got.size(), c.first_x ? 1u : 0u) << c.ship_class << " mode " << c.mode;
        if (!c.first_x) continue;
        EXPECT_EQ(got[0].texture, 1u);
        ASSERT_EQ(got[0].buffers.vertex_count(), 4u);
        // Console (x, 100, 0) in render axes (x, 0, -100).
        EXPECT_EQ(got[0].buffers.positions[0], (platform::Vec3{*c.first_x, 0.0f, -100.0f})) << c.ship_class;
        EXPECT_TRUE(state.initialised) << "the list's state is the caller's";
    }
    // Lists absent from the level: none.
    FlightShipFixture none;
    // This removes the whole set of lists, unlike class 531 above, where the set exists and one
    // entry in it is empty.
    none.meshes.ship_glass.reset();
    none.flight.ship_class = 530;
    FxReflectionState state;
    EXPECT_TRUE(flight_ship_groups(none.flight, none.game, &none.meshes, {0, 0, 0}, state).empty());
}

// The level's share in the system: the trails and the class's list of the
// level's effect lists, through the program's own ship share; the list's
// state is kept from frame to frame and cleared while no flight is shown.
TEST(FlightShipGroups, TheSystemDrawsTheLevelsListAndClearsItsStateWhenInactive) {
    PlanetRig rig;
    // Replaces the rig's recorder with the real share; the pointer is kept so that the list state
    // can be read after the system has run.
    auto level_share = std::make_shared<FlightShipPrimsLevel>();
    rig.w.insert_resource(FlightShipPrimsSlot{level_share});
    FlightShipFixture f;
    LevelData level;
    // The fixture's meshes and game state are copied into the world, so the system sees the same
    // trail ring, colours and lists as the direct calls above.
    level.water.fx_meshes = f.meshes;
    rig.w.insert_resource(std::move(level));
    rig.w.res_mut<gameplay::Play>().game.game = f.game;
    rig.flight().trails_on = true;
    // The rig starts in mode 0, which would leave the trails alone; the list needs mode 1 and a
    // class that has one.
    rig.flight().mode = 1;
    rig.flight().ship_class = 530;
    rig.flight().ship_matrix = f.flight.ship_matrix;
    rig.frame();
    EXPECT_EQ(rig.shown(rig.flight().ship_prims), 2u) << "the trails and the list";
    EXPECT_TRUE(level_share->list_state().initialised);
    rig.flight().active = 0;
    rig.frame();
    EXPECT_FALSE(level_share->list_state().initialised);
    EXPECT_EQ(rig.shown(rig.flight().ship_prims), 0u);
}

}  // namespace
}  // namespace qz::engine::flight_render
