// The vendor machine's in-world screens: the camera's segment projection
// handed to the vendor logic, one item mapped into a projected quad (cut to
// its canvas, moved by its scroll), the screens placed from their joints
// and insets (one behind the camera, one without its joints), the frame's
// hand-over to the 2D layer, and a capture on llvmpipe.
#include "qz-engine/src/vendor_render/vendor_world_screens.hpp"

#include "qz_build_paths.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/src/window.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/hud_capture.hpp"
#include "qz-engine/tests/support/vendor_world.hpp"

namespace qz::engine::vendor_render {
namespace {

using game::vendor::VendorPoint;
using game::vendor::VendorScreenItem;

// Ten units in front of the eye a world unit is 25.6 pixels across and 20.8
// down; +x goes right, +z up.
ScreenCamera world_screens_camera() {
    ScreenCamera c;
    c.screen = {512, 416};
    c.eye = {0, -10, 0};
    c.forward = {0, 1, 0};
    c.right = {-1, 0, 0};
    c.up = {0, 0, 1};
    c.scale = {1, 1};
    return c;
}

// Screen 0 spans x -5 .. 5 and z 4 .. -4 at y = 0, inset by a unit on every
// side (x -4 .. 4, z 3 .. -3: pixels 153.6 .. 358.4 and 145.6 .. 270.4).
// Screen 1's joints lie behind the eye.
game::vendor::VendorLayout world_screens_layout() {
    game::vendor::VendorLayout l;
    l.screen_insets[0] = {1, 1, 1, 1};
    return l;
}
std::vector<VendorPoint> world_screens_joints() {
    return {{-5, 0, 4}, {5, 0, 4}, {-5, 0, -4}, {0, 0, 0}, {-1, -20, 1}, {1, -20, 1}, {-1, -20, -1}, {0, 0, 0}};
}

VendorScreenItem world_item(std::array<int32_t, 4> rect, float w = 50, float h = 20, float scroll = 0,
                            uint32_t colour = 0x40808080u, uint8_t flag = 0) {
    VendorScreenItem i;
    i.kind = game::vendor::kVendorScreenStatic;
    i.width = w;
    i.height = h;
    i.rect = rect;
    i.scroll = scroll;
    i.colour = colour;
    i.flag = flag;
    return i;
}

TEST(VendorWorldScreens, TheSegmentProjectionIsTheCamerasClip) {
    const ScreenCamera cam = world_screens_camera();
    const game::vendor::VendorSegmentProjection project = vendor_segment_projection(cam);
    const VendorPoint a{-4, 0, 3}, b{4, 0, -3}, behind{0, -11, 0};
    EXPECT_EQ(project(a, b), clip_segment_to_screen(cam, a, b));
    ASSERT_TRUE(project(a, b).has_value());
    EXPECT_NEAR((*project(a, b))[0], 153.6f, 1e-3f);
    EXPECT_NEAR((*project(a, b))[3], 124.8f, 1e-3f);
    EXPECT_FALSE(project(a, behind).has_value());
    EXPECT_FALSE(project(behind, b).has_value());
}

// A quad's corners are its origin, origin + first, origin + second and
// origin + both, each projected; a corner behind the eye gives none.
TEST(VendorWorldScreens, TheQuadsFourCornersProjected) {
    const ScreenCamera cam = world_screens_camera();
    game::vendor::VendorScreenQuad q{{1, 2, 3}, {4, -1, 0.5f}, {-2, 3, -6}};
    const std::optional<std::array<ScreenPoint, 4>> got = vendor_quad_corners(cam, q);
    ASSERT_TRUE(got.has_value());
    const std::array<VendorPoint, 4> want{VendorPoint{1, 2, 3}, VendorPoint{5, 1, 3.5f}, VendorPoint{-1, 5, -3},
                                          VendorPoint{3, 4, -2.5f}};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ((*got)[k], *project_screen_point(cam, want[k])) << k;
    q.second = {0, -15, 0};  // the far corners come to lie behind the eye
    EXPECT_FALSE(vendor_quad_corners(cam, q).has_value());
}

// Corners of a 100 x 200 pixel quad at (100, 100); the canvas is 50 x 20.
TEST(VendorWorldScreens, AnItemIsCutToItsCanvasMovedByItsScrollAndMappedOntoTheQuad) {
    const std::array<ScreenPoint, 4> quad{{{100, 100}, {200, 100}, {100, 300}, {200, 300}}};
    struct Case {
        const char* what;
        VendorScreenItem item;
        std::optional<HudCorners> want;
    };
    const Case cases[] = {
        {"the whole canvas", world_item({0, 0, 50, 20}),
         HudCorners{{{100, 100}, {200, 100}, {100, 300}, {200, 300}}}},
        {"static shifted by its draw: cut at the canvas's right and bottom", world_item({10, 5, 70, 30}),
         HudCorners{{{120, 150}, {200, 150}, {120, 300}, {200, 300}}}},
        {"a left half", world_item({-5, 0, 25, 20}), HudCorners{{{100, 100}, {150, 100}, {100, 300}, {150, 300}}}},
        {"a bar scrolled up by 10 of its 54", world_item({0, 0, 50, 54}, 50, 20, -10),
         HudCorners{{{100, 100}, {200, 100}, {100, 300}, {200, 300}}}},
        {"a bar scrolled up by 15 over a taller canvas", world_item({0, 0, 50, 20}, 50, 40, -15),
         HudCorners{{{100, 100}, {200, 100}, {100, 125}, {200, 125}}}},
        {"wholly right of the canvas", world_item({60, 0, 80, 20}), std::nullopt},
        {"wholly above it after the scroll", world_item({0, 0, 50, 10}, 50, 20, -10), std::nullopt},
        {"a canvas under a unit", world_item({0, 0, 1, 1}, 0.5f, 0.5f),
         HudCorners{{{100, 100}, {200, 100}, {100, 300}, {200, 300}}}},
        {"an empty canvas", world_item({0, 0, 50, 20}, 0, 20), std::nullopt},
        {"a canvas of no height", world_item({0, 0, 50, 20}, 50, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<HudPrim> p = vendor_world_item_prim(quad, c.item);
        ASSERT_EQ(p.has_value(), c.want.has_value()) << c.what;
        if (!p) continue;
        EXPECT_EQ(p->corners, *c.want) << c.what;
        EXPECT_EQ(p->kind, static_cast<uint64_t>(HudPrimKind::Flat)) << c.what;
        EXPECT_EQ(p->colour, c.item.colour) << c.what;
    }
    // A slanted quad: the point half way along both edges is the centre.
    const std::array<ScreenPoint, 4> slanted{{{0, 0}, {100, 20}, {10, 100}, {110, 120}}};
    const std::optional<HudPrim> half = vendor_world_item_prim(slanted, world_item({25, 10, 50, 20}));
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->corners[0], (std::array<int32_t, 2>{55, 60}));
    EXPECT_EQ(half->corners[3], (std::array<int32_t, 2>{110, 120}));
}

TEST(VendorWorldScreens, ScreensThatProjectDrawTheirItemsInOrder) {
    game::vendor::VendorScreens screens{};
    screens[0] = {world_item({0, 0, 50, 20}, 50, 20, 0, 0x30808080u, 1), world_item({0, 0, 25, 10}, 50, 20, 0, 0x50505050u)};
    screens[1] = {world_item({0, 0, 50, 20})};  // behind the eye
    screens[2] = {world_item({0, 0, 50, 20})};  // no joints
    VendorPrims out;
    vendor_world_screen_prims(out, world_screens_layout(), world_screens_joints(), world_screens_camera(), screens);
    ASSERT_EQ(out.main.size(), 2u);
    EXPECT_EQ(out.main[0].corners, (HudCorners{{{154, 146}, {358, 146}, {154, 270}, {358, 270}}}));
    EXPECT_EQ(out.main[0].colour, 0x30808080u);
    EXPECT_EQ(out.main[0].flag_a, 1);
    EXPECT_EQ(out.main[1].corners, (HudCorners{{{154, 146}, {256, 146}, {154, 208}, {256, 208}}}));
    for (const auto& pass : out.passes) EXPECT_TRUE(pass.empty());
    // Three joints are enough for one screen; two are not.
    VendorPrims three, two;
    const std::vector<VendorPoint> joints = world_screens_joints();
    vendor_world_screen_prims(three, world_screens_layout(), std::span(joints).first(3), world_screens_camera(),
                              screens);
    vendor_world_screen_prims(two, world_screens_layout(), std::span(joints).first(2), world_screens_camera(),
                              screens);
    EXPECT_EQ(three.main.size(), 2u);
    EXPECT_TRUE(two.main.empty());
}

// The frame hands the screens to the 2D layer only with the open menu's
// layout, the menu open on the screen and the screen model's joints.
TEST(VendorWorldScreens, TheFrameHandsThemToThe2dLayer) {
    platform::World w;
    test_support::add_vendor_frame_world(w);
    VendorRt rt;
    rt.interact = std::make_shared<interact_render::VendorInteract>();
    rt.interact->screens[0] = {world_item({0, 0, 50, 20})};
    rt.screen_camera = world_screens_camera();
    w.insert_resource(std::move(rt));
    const auto frame = [&] {
        screen_canvas_system(w);
        w.commands().apply();
        return w.resource<Hud2dHook>()->main.size();
    };
    EXPECT_EQ(frame(), 0u) << "no menu";
    game::vendor::VendorMenu menu;
    w.res_mut<VendorRt>().interact->menu = menu;
    EXPECT_EQ(frame(), 0u) << "no layout";
    menu.tables.layout = world_screens_layout();
    w.res_mut<VendorRt>().interact->menu = menu;
    EXPECT_EQ(frame(), 0u) << "no joints";
    w.res_mut<VendorRt>().screen_joints = world_screens_joints();
    EXPECT_EQ(frame(), 0u) << "the menu is not open on the screen";
    w.res_mut<VendorRt>().interact->opened = 1;
    w.res_mut<VendorRt>().screen_joints = world_screens_joints();
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(frame(), 1u) << "no pile-up from frame to frame";
    w.res_mut<VendorRt>().screen_joints.clear();
    EXPECT_EQ(frame(), 0u) << "taken back";
}

// On llvmpipe: a grey frame, screen 0's whole canvas in opaque white and a
// half-alpha black static rectangle over its left half.
TEST(VendorWorldScreensCapture, TheScreensQuadIsDrawnWhereItProjects) {
    using namespace qz::platform;
    constexpr uint32_t kW = 512, kH = 416;
    World w;
    auto opened = test_support::open_hud_capture(w, kW, kH);
    ASSERT_TRUE(opened.ok()) << opened.error().debug();
    std::unique_ptr<GlWindow> window = std::move(opened).value();
    game::vendor::VendorScreens screens{};
    screens[0] = {world_item({0, 0, 50, 20}, 50, 20, 0, 0x80FFFFFFu), world_item({0, 0, 25, 20}, 50, 20, 0, 0x40000000u)};
    VendorPrims prims;
    vendor_world_screen_prims(prims, world_screens_layout(), world_screens_joints(), world_screens_camera(), screens);
    w.res_mut<Hud2dHook>().main = prims.main;
    const Picture picture = test_support::shoot_hud_capture(w, *window, kW, kH, 100.0f / 255.0f);
    ASSERT_EQ(picture.width, kW);
    ASSERT_EQ(picture.height, kH);
    const auto red = [&](uint32_t x, uint32_t y) { return int{picture.rgba[(size_t{y} * kW + x) * 4]}; };
    EXPECT_NEAR(red(300, 200), 255, 3) << "the right half: white";
    EXPECT_NEAR(red(200, 200), 127, 6) << "the left half: white under half black";
    EXPECT_NEAR(red(100, 200), 100, 1) << "left of the screen: the frame";
    EXPECT_NEAR(red(300, 100), 100, 1) << "above it";
    EXPECT_NEAR(red(300, 300), 100, 1) << "below it";
    size_t white = 0, half = 0, frame = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const int r = red(x, y);
            white += r > 250;
            half += r > 120 && r < 135;
            frame += r == 100;
        }
    // 204 x 124 HUD pixels, half of them under the static.
    EXPECT_NEAR(double(white), 102.0 * 124.0, 400.0);
    EXPECT_NEAR(double(half), 102.0 * 124.0, 400.0);
    EXPECT_NEAR(double(frame), double(kW * kH) - 204.0 * 124.0, 600.0);
}

// The camera of the world's view: ten units ahead along the view a point
// lands at the centre; along forward x up it goes right, along up it goes
// higher; at the tangents' slope it reaches the screen's edges; behind the
// eye it does not land.
TEST(VendorViewCamera, PointsLandWhereTheViewSeesThem) {
    game::CameraOutput view;
    const auto vec = [](float x, float y, float z) {
        return formats::Ps2Vec{formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
                               formats::Ps2Float::from_host(0)};
    };
    view.eye = {formats::Ps2Float::from_host(1), formats::Ps2Float::from_host(2), formats::Ps2Float::from_host(3)};
    view.rows = {vec(0, 1, 0), vec(-1, 0, 0), vec(0, 0, 1)};  // looking along +y, +z up
    const ScreenCamera cam = vendor_view_camera(view, 0.5f, 0.25f);
    EXPECT_EQ(cam.screen, (std::array<float, 2>{512, 416}));
    struct Case {
        const char* what;
        VendorPoint p;
        std::optional<ScreenPoint> want;
    };
    const Case cases[] = {
        {"straight ahead", {1, 12, 3}, ScreenPoint{256, 208}},
        {"right by the x tangent", {6, 12, 3}, ScreenPoint{512, 208}},
        {"left by half of it", {-1.5f, 12, 3}, ScreenPoint{128, 208}},
        {"up by the y tangent", {1, 12, 5.5f}, ScreenPoint{256, 0}},
        {"down by half of it", {1, 12, 1.75f}, ScreenPoint{256, 312}},
        {"behind the eye", {1, -8, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ScreenPoint> got = project_screen_point(cam, c.p);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_NEAR((*got)[0], (*c.want)[0], 1e-3f) << c.what;
        EXPECT_NEAR((*got)[1], (*c.want)[1], 1e-3f) << c.what;
    }
    // Turned to look along -x: +y is then on the right.
    view.rows = {vec(-1, 0, 0), vec(0, -1, 0), vec(0, 0, 1)};
    const std::optional<ScreenPoint> turned = project_screen_point(vendor_view_camera(view, 0.5f, 0.25f), {-9, 7, 3});
    ASSERT_TRUE(turned);
    EXPECT_NEAR((*turned)[0], 512, 1e-3f);
    // Tilted down and turned, no axis along the world's: forward (-0.48,
    // 0.36, -0.8), up (-0.64, 0.48, 0.6), so the right is (0.6, 0.8, 0).
    view.rows = {vec(-0.48f, 0.36f, -0.8f), vec(0, 0, 0), vec(-0.64f, 0.48f, 0.6f)};
    const ScreenCamera tilted = vendor_view_camera(view, 0.5f, 0.25f);
    const Case slanted[] = {
        {"ahead", {1 - 4.8f, 2 + 3.6f, 3 - 8}, ScreenPoint{256, 208}},
        {"right by the x tangent", {1 - 4.8f + 3, 2 + 3.6f + 4, 3 - 8}, ScreenPoint{512, 208}},
        {"up by the y tangent", {1 - 4.8f - 1.6f, 2 + 3.6f + 1.2f, 3 - 8 + 1.5f}, ScreenPoint{256, 0}},
    };
    for (const Case& c : slanted) {
        const std::optional<ScreenPoint> got = project_screen_point(tilted, c.p);
        ASSERT_TRUE(got) << c.what;
        EXPECT_NEAR((*got)[0], (*c.want)[0], 1e-2f) << c.what;
        EXPECT_NEAR((*got)[1], (*c.want)[1], 1e-2f) << c.what;
    }
}

// The pointer line's ends where a plainly projecting camera puts them (eye
// at the origin looking along +x, +y to the left, +z up, unit tangents);
// an end behind the eye gives no line.
TEST(VendorLeaderLine, BothEndsOnTheScreenOrNone) {
    ScreenCamera cam;
    cam.screen = {512, 416};
    cam.eye = {0, 0, 0};
    cam.forward = {1, 0, 0};
    cam.right = {0, 1, 0};
    cam.up = {0, 0, 1};
    cam.scale = {1, 1};
    const struct {
        VendorPoint a, b;
        std::optional<VendorLeaderLine> want;
    } cases[] = {
        {{10, 0, 0}, {10, 5, 5}, VendorLeaderLine{{256, 208}, {128, 104}, {-128, -104}}},
        {{4, -2, -1}, {8, 0, 0}, VendorLeaderLine{{384, 260}, {256, 208}, {-128, -52}}},
        {{-1, 0, 0}, {10, 0, 0}, std::nullopt},
        {{10, 0, 0}, {0, 3, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<VendorLeaderLine> got = leader_line_to_screen(c.a, c.b, cam);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.a[0] << " " << c.b[0];
        if (!got) continue;
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(got->from[k], c.want->from[k], 1e-3f);
            EXPECT_NEAR(got->to[k], c.want->to[k], 1e-3f);
            EXPECT_NEAR(got->along[k], c.want->along[k], 1e-3f);
        }
    }
}

}  // namespace
}  // namespace qz::engine::vendor_render
