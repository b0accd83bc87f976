// The flight sky: the shells' placement table and yaws (against a plain
// model of the wrap), the read of the transition lump's block and its
// errors, and the system over a flight: built once from the cache, placed
// on the camera every frame (a transform written only when it changes),
// the cameras taken over and given back, mode 2 and a missing lump.
#include "qz-engine/src/flight_render/flight_sky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/src/camera.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
namespace fwt = formats::world_test;

// Shell 0 gouraud with two faces, shells 1 to 6 textured with one face each.
fwt::SkySpec flight_sky_spec(size_t shells = 7) {
    fwt::SkySpec s;
    std::vector<formats::testing::Rgba> colours(2, {10, 20, 30, 0x80});
    s.textures = {{2, 2, {0, 1, 1, 0}, formats::testing::console_palette(colours)}};
    fwt::SkyClusterSpec c;
    c.vertices = {{10, 20, 30, 0x40}, {-1, -2, -3, 0xff}, {7, 8, 9, 0}};
    c.entries = {0, 0, 0};
    c.faces = {{0, 1, 2, 0}};
    fwt::SkyClusterSpec g = c;
    g.entries = {0x80102030, 0x80405060, 0x80708090};
    g.faces = {{0, 1, 2, 0}, {1, 2, 0, 0}};
    for (size_t k = 0; k < shells; ++k) s.shells.push_back(k == 0 ? fwt::SkyShellSpec{1, {g}} : fwt::SkyShellSpec{0, {c}});
    return s;
}

std::vector<uint8_t> lump_with(const std::vector<uint8_t>& sky) {
    formats::testing::TransitionSpec spec;
    spec.flight_sky = sky;
    return formats::testing::transition_lump_bytes(spec);
}

// The wrap as written: subtract pi twice at or above pi (or for NaN), add 2 pi below -pi.
float model_yaw(float heading, float offset) {
    const float pi = std::numbers::pi_v<float>;
    float y = heading + offset;
    if (y >= pi || y != y) return (y - pi) - pi;
    if (y < -pi) return y + 2.0f * pi;
    return y;
}

TEST(FlightSky, TheShellTableAndTheYaws) {
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        uint64_t shell;
        float heading;
        float pitch, yaw, scale;
    };
    const std::vector<Case> cases = {
        {0, 3.0f, 0.0f, 3.0f, 1.0f},
        {1, -1.0f, 0.0f, -1.0f, 1.0f},
        {2, 3.0f, -0.075f, 3.0f + -0.15f, 1.25f},  // 2.85
        {3, 3.0f, 0.05f, 3.0f + 0.125f, 1.5f},     // 3.125, below pi
        {3, 3.1f, 0.05f, ((3.1f + 0.125f) - pi) - pi, 1.5f},
        {4, -3.1f, 0.1f, (-3.1f + -0.05f) + 2.0f * pi, 1.75f},
        {0, pi, 0.0f, -pi, 1.0f},    // exactly pi wraps
        {1, -pi, 0.0f, -pi, 1.0f},   // exactly -pi stays
        {5, 0.5f, -0.15f, 0.6f, 2.0f},
        {6, 2.0f, 0.0f, 0.0f, 1.0f},  // past the table: no turn
        {40, -3.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const FlightShellPlace p = flight_shell_place(c.shell, c.heading);
        EXPECT_EQ(p.pitch, c.pitch) << c.shell;
        EXPECT_EQ(p.yaw, c.yaw) << c.shell << " at " << c.heading;
        EXPECT_EQ(p.scale, c.scale) << c.shell;
    }
    EXPECT_NEAR(flight_shell_place(2, 3.0f).yaw, 2.85f, 1e-6f);
    EXPECT_NEAR(flight_shell_place(3, 3.1f).yaw, 3.225f - 2.0f * pi, 1e-6f);
    EXPECT_TRUE(std::isnan(flight_shell_place(0, std::nanf("")).yaw));
    // Every heading of a sweep wraps as the plain model does.
    const std::array<float, 6> offsets = {0.0f, 0.0f, -0.15f, 0.125f, -0.05f, 0.1f};
    for (int k = -700; k <= 700; ++k) {
        const float heading = float(k) * 0.005f;
        for (uint64_t n = 0; n < 6; ++n) ASSERT_EQ(flight_shell_place(n, heading).yaw, model_yaw(heading, offsets[n]));
    }
    // The rotation: Rz(-pitch) after Ry(yaw), from half angles.
    const FlightShellPlace p = flight_shell_place(4, 1.0f);
    const Quat ry{0.0f, std::sin(p.yaw / 2.0f), 0.0f, std::cos(p.yaw / 2.0f)};
    const Quat rz{0.0f, 0.0f, std::sin(-0.1f / 2.0f), std::cos(-0.1f / 2.0f)};
    const Quat want = rz * ry;
    EXPECT_FLOAT_EQ(p.rotation.x, want.x);
    EXPECT_FLOAT_EQ(p.rotation.y, want.y);
    EXPECT_FLOAT_EQ(p.rotation.z, want.z);
    EXPECT_FLOAT_EQ(p.rotation.w, want.w);
}

TEST(FlightSky, TheLumpsBlockAndItsErrors) {
    auto sky = read_flight_sky(lump_with(fwt::build_sky(flight_sky_spec())));
    ASSERT_TRUE(sky.ok()) << sky.error().alternate();
    EXPECT_EQ(sky->level, -1);
    EXPECT_EQ(sky->sky.shells.size(), 7u);
    EXPECT_EQ(sky->textures.size(), 1u);
    EXPECT_TRUE(sky->star_records.empty());

    const std::vector<uint8_t> short_lump(40, 0);
    auto cut = read_flight_sky(short_lump);
    ASSERT_FALSE(cut.ok());
    EXPECT_TRUE(cut.error().alternate().starts_with("sky: ")) << cut.error().alternate();
    std::vector<uint8_t> outside = lump_with(fwt::build_sky(flight_sky_spec()));
    formats::store_le32(&outside[76], uint32_t(outside.size() * 2));
    auto past = read_flight_sky(outside);
    ASSERT_FALSE(past.ok());
    EXPECT_NE(past.error().alternate().find("flight sky"), std::string::npos) << past.error().alternate();
    std::vector<uint8_t> bad_textures = fwt::build_sky(flight_sky_spec());
    auto parsed = formats::read_sky(bad_textures);
    ASSERT_TRUE(parsed.ok());
    // The one texture's pixels far past the block.
    const uint64_t def = formats::read_u32_at(bad_textures, 16).value();
    formats::store_le32(&bad_textures[def + 4], 0x7ffffff0u);
    auto textures = read_flight_sky(lump_with(bad_textures));
    ASSERT_FALSE(textures.ok());
    EXPECT_TRUE(textures.error().alternate().starts_with("sky textures: ")) << textures.error().alternate();
}

struct FlightWorld {
    App app;
    World& w = app.world();
    Entity sky_camera, game_camera;
    FlightWorld() {
        app.add_plugin<MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
        w.insert_resource(Images{});
        w.insert_resource(Meshes{});
        sky_camera = w.spawn();
        w.insert(sky_camera, Camera{});
        w.insert(sky_camera, SkyCamera{});
        w.insert(sky_camera, RenderLayers::layer(1));
        game_camera = w.spawn();
        w.insert(game_camera, Camera{});
        w.insert(game_camera, FlyCam{});
    }
    void run() {
        draw_flight_sky(w);
        w.apply_commands();
    }
    FlightRender& flight() { return w.res_mut<FlightRender>(); }
};

TEST(FlightSky, AFlightBuildsPlacesAndGivesBackItsSky) {
    FlightWorld f;
    f.w.insert_resource(TransitionLumpSlot{
        std::make_shared<const std::vector<uint8_t>>(lump_with(fwt::build_sky(flight_sky_spec())))});
    FlightRender render;
    render.active = 1;
    render.camera_position = {10.0f, 20.0f, 30.0f};
    render.heading = 3.0f;
    f.w.insert_resource(std::move(render));

    testing::internal::CaptureStdout();
    f.run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "flight: the flight's sky: 7 shells, 7 draws, 8 triangles\n");
    ASSERT_EQ(f.flight().sky_shells.size(), 7u);
    ASSERT_TRUE(f.flight().sky_cache);
    EXPECT_EQ(*f.w.get<RenderLayers>(f.sky_camera), RenderLayers::layer(kFlightSkyLayer));
    EXPECT_EQ(f.w.get<Camera>(f.sky_camera)->clear.mode, ClearColorConfig::Mode::Custom);
    auto is_black = [](const ClearColorConfig& c) {
        return c.mode == ClearColorConfig::Mode::Custom && c.colour.r == 0.0f && c.colour.g == 0.0f &&
               c.colour.b == 0.0f && c.colour.a == 1.0f;
    };
    EXPECT_TRUE(is_black(f.w.get<Camera>(f.sky_camera)->clear));
    EXPECT_EQ(f.w.get<Camera>(f.game_camera)->clear.mode, ClearColorConfig::Mode::None);
    // Placed on the camera (render axes), shell 5 at twice shell 0's size.
    f.run();
    for (const auto& [e, shell] : f.flight().sky_shells) {
        const Transform* t = f.w.get<Transform>(e);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->translation, (Vec3{10.0f, 30.0f, -20.0f})) << shell;
        const FlightShellPlace p = flight_shell_place(shell, 3.0f);
        EXPECT_EQ(t->rotation, p.rotation) << shell;
        EXPECT_EQ(t->scale, (Vec3{p.scale, p.scale, p.scale})) << shell;
        EXPECT_EQ(f.w.get<FlightShell>(e)->shell, shell);
        EXPECT_TRUE(f.w.get<RenderLayers>(e)->intersects(RenderLayers::layer(kFlightSkyLayer)));
    }
    // Mode 2 moves nothing.
    f.flight().mode = 2;
    f.flight().heading = 1.0f;
    f.run();
    EXPECT_EQ(f.w.get<Transform>(f.flight().sky_shells[3].first)->rotation, flight_shell_place(3, 3.0f).rotation);
    f.flight().mode = 0;

    // The end of the flight: the shells go, the sky camera draws nothing,
    // the game camera clears to black; the cache stays for the next flight.
    const auto shells = f.flight().sky_shells;
    f.flight().active = 0;
    f.run();
    EXPECT_TRUE(f.flight().sky_shells.empty());
    for (const auto& [e, shell] : shells) EXPECT_FALSE(f.w.alive(e)) << shell;
    EXPECT_EQ(f.w.get<RenderLayers>(f.sky_camera)->mask, 0u);
    EXPECT_TRUE(is_black(f.w.get<Camera>(f.game_camera)->clear));
    ASSERT_TRUE(f.flight().sky_cache);

    // The next flight builds from the cache, even with the lump gone.
    f.w.res_mut<TransitionLumpSlot>().lump.reset();
    f.flight().active = 1;
    testing::internal::CaptureStdout();
    f.run();
    f.run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "flight: the flight's sky: 7 shells, 7 draws, 8 triangles\n")
        << "built once per flight";
}

TEST(FlightSky, WithoutALumpOrInModeTwoNothingIsBuilt) {
    for (const bool lump : {false, true}) {
        FlightWorld f;
        if (lump)
            f.w.insert_resource(TransitionLumpSlot{
                std::make_shared<const std::vector<uint8_t>>(lump_with(fwt::build_sky(flight_sky_spec())))});
        FlightRender render;
        render.active = 1;
        render.mode = lump ? 2 : 0;
        f.w.insert_resource(std::move(render));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        f.run();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(f.flight().sky_shells.empty());
        EXPECT_FALSE(f.flight().sky_cache);
        EXPECT_EQ(*f.w.get<RenderLayers>(f.sky_camera), RenderLayers::layer(1)) << "the cameras keep their settings";
    }
    // A damaged block is told every run while the flight lasts.
    FlightWorld f;
    f.w.insert_resource(TransitionLumpSlot{std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(40, 0))});
    FlightRender render;
    render.active = 1;
    f.w.insert_resource(std::move(render));
    testing::internal::CaptureStderr();
    f.run();
    f.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("flight: sky: "), 0u) << err;
    EXPECT_NE(err.find("\nflight: sky: "), std::string::npos) << err;
    // A sky without shells still takes the cameras over, once.
    FlightWorld empty;
    empty.w.insert_resource(TransitionLumpSlot{
        std::make_shared<const std::vector<uint8_t>>(lump_with(fwt::build_sky(flight_sky_spec(0))))});
    FlightRender on;
    on.active = 1;
    empty.w.insert_resource(std::move(on));
    testing::internal::CaptureStdout();
    empty.run();
    empty.run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "flight: the flight's sky: 0 shells, 0 draws, 0 triangles\n");
    EXPECT_EQ(*empty.w.get<RenderLayers>(empty.sky_camera), RenderLayers::layer(kFlightSkyLayer));
    empty.flight().active = 0;
    empty.run();
    EXPECT_EQ(*empty.w.get<RenderLayers>(empty.sky_camera), RenderLayers::layer(kFlightSkyLayer))
        << "nothing to remove: the cameras stay as the flight set them";
}

}  // namespace
}  // namespace qz::engine
