// The flight's projection of the level cameras and the flight view's reset.
#include "qz-engine/src/flight_render/flight_view_systems.hpp"

#include <gtest/gtest.h>

#include "platform/src/camera.hpp"
#include "qz-engine/src/display/display.hpp"
#include "qz-engine/src/view/game_camera.hpp"

namespace qz::engine::flight_render {
namespace {

// Checks two systems that work on a world: one widens the level cameras' projections while a
// flight is on, the other empties the flight view and despawns its entities. Both take their input
// from the FlightRender resource, and the projection system also reads the frame size from
// GameFrame. The tangent function is tested alone first, since the projection tests use its result
// as their expected value. The despawns are queued, so the reset test applies the world's commands
// before it looks at the entities.
TEST(FlightProjection, TheTangentOnlyWidensForWideFrames) {
    const struct {
        uint32_t w, h;
        float c, t;
    } cases[] = {
        {640, 480, 0.5f, 0.5f},                                      // 4:3 gives c
        {480, 480, 0.5f, 0.5f},                                      // narrower too
        {1920, 1080, 0.6f, (1920.0f / 1080.0f) / (4.0f / 3.0f) * 0.6f},  // 16:9
        {0, 0, 0.5f, 0.5f},                                          // 1 x 1
        {1600, 0, 1.0f, 1600.0f / (4.0f / 3.0f)},                     // a height of 0 is 1
    };
    for (const auto& c : cases) EXPECT_EQ(flight_projection_tangent(c.w, c.h, c.c), c.t) << c.w << "x" << c.h;
    // 16:9 is 4/3 times as wide as 4:3, so 3.0 becomes 4.0. The rounding of the two divisions is
    // allowed for here, while the table above compares exactly.
    EXPECT_NEAR(flight_projection_tangent(1920, 1080, 3.0f), 4.0f, 1e-5f);
}

// Holds three cameras around the 1920 x 1080 tangent for 0.6, which is 0.8: narrow lies below it
// at 0.63, wide above it at 2.0, and other has no game projection at all.
struct FlightProjectionRig {
    platform::World w;
    platform::Entity narrow, wide, other;
    FlightProjectionRig(uint8_t active, uint32_t mode) {
        FlightRender flight;
        flight.active = active;
        flight.mode = mode;
        flight.camera_fov = 0.6f;
        w.insert_resource(std::move(flight));
        w.insert_resource(GameFrame{{}, 1920, 1080});
        narrow = w.spawn();
        // The y tangent is 0.775 times the x tangent: 0.775 * 0.63 = 0.48825.
        w.insert(narrow, platform::Projection::of(GameProjection{0.63f, 0.48825f, 32.0f, 745472.0f}));
        wide = w.spawn();
        w.insert(wide, platform::Projection::of(GameProjection{2.0f, 1.0f, 32.0f, 745472.0f}));
        other = w.spawn();
        w.insert(other, platform::Projection{});
    }
    // Dereferences without a check, so pass narrow or wide; for other the cast gives null.
    const GameProjection& game(platform::Entity e) { return *w.get<platform::Projection>(e)->as<GameProjection>(); }
};

TEST(FlightProjection, AFlightWidensTheNarrowerGameProjections) {
    const float t = flight_projection_tangent(1920, 1080, 0.6f);
    const struct {
        uint8_t active;
        uint32_t mode;
        bool widened;
    } cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.active) << " " << c.mode);
        FlightProjectionRig rig(c.active, c.mode);
        flight_projection_system(rig.w);
        EXPECT_EQ(rig.game(rig.narrow).tan_x, c.widened ? t : 0.63f);
        // The new y tangent comes from the camera's 0.6 and not from the widened 0.8: 0.775 * 0.6
        // = 0.465. A wide frame therefore gains width without gaining height.
        EXPECT_EQ(rig.game(rig.narrow).tan_y, c.widened ? 0.775f * 0.6f : 0.48825f);
        EXPECT_EQ(rig.game(rig.narrow).near, 32.0f);
        EXPECT_EQ(rig.game(rig.wide).tan_x, 2.0f);  // never narrowed
        EXPECT_EQ(rig.game(rig.wide).tan_y, 1.0f);
        EXPECT_EQ(rig.w.get<platform::Projection>(rig.other)->as<GameProjection>(), nullptr);
    }
    {
        // Without a game frame the frame counts as 1 x 1: t = c.
        FlightProjectionRig square(1, 0);
        square.w.remove_resource<GameFrame>();
        square.w.res_mut<FlightRender>().camera_fov = 0.9f;
        flight_projection_system(square.w);
        EXPECT_EQ(square.game(square.narrow).tan_x, 0.9f);
    }
    // A tangent equal to t is left as it is (its y tangent too).
    FlightProjectionRig rig(1, 0);
    // Puts the camera exactly on the limit. The y tangent shows whether the system wrote anything,
    // because x would read the same either way.
    rig.w.get_mut<platform::Projection>(rig.narrow)->as<GameProjection>()->tan_x = t;
    flight_projection_system(rig.w);
    EXPECT_EQ(rig.game(rig.narrow).tan_y, 0.48825f);
}

TEST(FlightReset, NoFlightViewAndItsEntitiesDespawned) {
    platform::World w;
    const platform::Entity shell = w.spawn();
    const platform::Entity planet = w.spawn();
    const platform::Entity ship = w.spawn();
    const platform::Entity kept = w.spawn();
    FlightRender flight;
    flight.active = 1;
    flight.mode = 1;
    flight.camera_fov = 0.5f;
    flight.caption_alpha = 128;
    flight.textures_loaded = 1;
    flight.trails_on = true;
    flight.sky_shells.emplace_back(shell, 3);
    flight.planet_prims.entries.push_back(FxPrimEntry{{}, {}, planet, true});
    // An empty slot among the entries has to be skipped, not dereferenced, when the entities are
    // despawned.
    flight.planet_prims.entries.push_back(std::nullopt);
    flight.ship_prims.entries.push_back(FxPrimEntry{{}, {}, ship, true});
    flight.ship_prims.render_layers = platform::RenderLayers{26};
    w.insert_resource(std::move(flight));
    flight_reset_system(w);
    // The despawns take effect here; without this call the alive checks below would still see the
    // entities.
    w.apply_commands();
    const FlightRender& after = w.res<FlightRender>();
    // A reset view is in mode 2, the mode in which the projection system leaves the cameras alone,
    // and not in mode 0.
    EXPECT_EQ(after.mode, 2u);
    EXPECT_EQ(after.active, 0);
    EXPECT_EQ(after.camera_fov, 0.0f);
    EXPECT_EQ(after.caption_alpha, 0);
    EXPECT_EQ(after.textures_loaded, 0);
    EXPECT_FALSE(after.trails_on);
    EXPECT_TRUE(after.sky_shells.empty());
    EXPECT_TRUE(after.planet_prims.entries.empty());
    EXPECT_TRUE(after.ship_prims.entries.empty());
    EXPECT_FALSE(after.ship_prims.render_layers.has_value());
    EXPECT_FALSE(w.alive(shell));
    EXPECT_FALSE(w.alive(planet));
    EXPECT_FALSE(w.alive(ship));
    EXPECT_TRUE(w.alive(kept));
    platform::World none;
    flight_reset_system(none);  // no flight view: nothing to do
}

}  // namespace
}  // namespace qz::engine::flight_render
