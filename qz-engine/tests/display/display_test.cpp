/*
 * Checks how the window size and the display settings become the picture on screen. The first
 * tests cover the pure functions: text parsing, frame size, the 4:3 box, the sprite size and the
 * widened projection. The DisplayEnv tests then run the plug-in in an App with a hand-made
 * PrimaryWindow. There the cameras draw into the GameFrame image, and a separate present camera
 * shows that image in the window through a sprite. Settings come from a file that the environment
 * switches override, so both must be in place before they are loaded.
 */
#include "qz-engine/src/display/display.hpp"

#include <gtest/gtest.h>

#include "core/src/switches.hpp"

#include <SDL2/SDL_scancode.h>

#include "platform/src/camera.hpp"
#include "platform/src/input.hpp"
#include "platform/src/material.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using namespace qz::engine::test_support;
using R = RenderResolution;
namespace fs = std::filesystem;

TEST(Display, TextForms) {
    struct A {
        const char* text;
        std::optional<DisplayAspect> want;
    };
    // Blanks around the text are dropped and Fill matches in any letter case, but the ratio must
    // be written with a colon.
    for (const A& c : std::vector<A>{{"4:3", DisplayAspect::Original},
                                     {" 16:10 ", DisplayAspect::Wide16x10},
                                     {"16:9", DisplayAspect::Wide16x9},
                                     {"Fill", DisplayAspect::Fill},
                                     {"FILL", DisplayAspect::Fill},
                                     {"16/9", std::nullopt},
                                     {"", std::nullopt}})
        EXPECT_EQ(parse_aspect(c.text), c.want) << c.text;
    struct Res {
        const char* text;
        std::optional<R> want;
    };
    // Unlike the aspect names, window and the p suffix are case-sensitive. The p is optional and
    // taken off once, so 720 and 720p agree while 720pp fails. A well-formed number can still be
    // refused, as 1081 is.
    for (const Res& c : std::vector<Res>{{"window", R::window()},
                                         {" window ", R::window()},
                                         {"Window", std::nullopt},
                                         {"1080p", R::of_height(1080)},
                                         {"1080P", std::nullopt},
                                         {"+720", R::of_height(720)},
                                         {" 416 ", R::of_height(416)},
                                         {"2160p", R::of_height(2160)},
                                         {"1081p", std::nullopt},
                                         {"720pp", std::nullopt},
                                         {"p", std::nullopt}})
        EXPECT_EQ(parse_resolution(c.text), c.want) << c.text;
    // The name is the form printed in the plug-in's start-up line; the text is the form that
    // parse_resolution reads.
    EXPECT_EQ(resolution_name(R::of_height(720)), "Height(720)");
    EXPECT_EQ(resolution_text(R::of_height(720)), "720p");
}

TEST(Display, GameFrameSizes) {
    struct Case {
        DisplayAspect aspect;
        R res;
        uint32_t ww, wh, max;
        std::optional<std::array<uint32_t, 2>> want;
    };
    using S = std::array<uint32_t, 2>;
    // With a window resolution the frame is the largest one of the chosen shape that fits: 4:3 in
    // 1920x1080 gives 1080 * 4 / 3 = 1440 wide. Fill takes the window's own shape but goes no
    // narrower than 4:3, so 1280x1024 becomes 1280x960. A fixed height sets the width from the
    // aspect, and a frame beyond the texture limit shrinks in proportion: 3840x2160 under a limit
    // of 2048 becomes 2048x1152.
    for (const Case& c : std::vector<Case>{
             {DisplayAspect::Original, R::window(), 1024, 768, 16384, S{1024, 768}},
             {DisplayAspect::Original, R::window(), 1920, 1080, 16384, S{1440, 1080}},
             {DisplayAspect::Wide16x9, R::of_height(720), 1920, 1080, 16384, S{1280, 720}},
             {DisplayAspect::Fill, R::window(), 1280, 1024, 16384, S{1280, 960}},
             {DisplayAspect::Fill, R::window(), 2560, 1080, 16384, S{2560, 1080}},
             {DisplayAspect::Wide16x10, R::window(), 1024, 768, 16384, S{1024, 640}},
             {DisplayAspect::Wide16x10, R::of_height(2160), 800, 600, 16384, S{3456, 2160}},  // not limited by the window
             {DisplayAspect::Wide16x9, R::of_height(2160), 800, 600, 2048, S{2048, 1152}},   // the GPU's largest texture
             {DisplayAspect::Original, R::window(), 0, 768, 16384, std::nullopt},            // minimised
         })
        EXPECT_EQ(game_frame_size({c.res, false, c.aspect}, c.ww, c.wh, c.max), c.want)
            << aspect_name(c.aspect) << " " << resolution_name(c.res) << " " << c.ww << "x" << c.wh;
}

TEST(Display, BoxesSpritesAndTheWidenedProjection) {
    // The result is the width of a centred 4:3 box and its left offset: 720 * 4 / 3 = 960, and
    // (1280 - 960) / 2 = 160. A frame that is 4:3 or narrower keeps its full width and has no
    // offset.
    EXPECT_EQ(ui_box(1280, 720), (std::array<uint32_t, 2>{960, 160}));
    EXPECT_EQ(ui_box(1440, 1080), (std::array<uint32_t, 2>{1440, 0}));
    EXPECT_EQ(ui_box(1280, 1024), (std::array<uint32_t, 2>{1280, 0}));
    // The frame is scaled to fit inside the window with its shape kept. 1280x720 grows by 1.5 to
    // fill 1920x1080, while 1280x960 already touches the sides of a 1280x1024 window and stays as
    // it is.
    EXPECT_EQ(present_sprite_size(1440, 1080, 1920, 1080), (std::array<float, 2>{1440, 1080}));
    EXPECT_EQ(present_sprite_size(1280, 720, 1920, 1080), (std::array<float, 2>{1920, 1080}));
    EXPECT_EQ(present_sprite_size(1280, 960, 1280, 1024), (std::array<float, 2>{1280, 960}));
    // 0.63 belongs to 4:3 and is also the lower limit. A wider frame scales it by its aspect over
    // 4:3, so 16:9 gives 0.63 * 4 / 3 = 0.84.
    EXPECT_EQ(widened_tan_x(1024, 768), 0.63f);
    EXPECT_FLOAT_EQ(widened_tan_x(1920, 1080), 0.84f);
    EXPECT_EQ(widened_tan_x(1280, 1024), 0.63f);
}

// Gives each test its own settings file and a known set of switches. Keep file declared before
// env: members are initialised in declaration order, and env takes the path from file.
struct DisplayEnv : ::testing::Test {
    fs::path file = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "settings.toml";
    ScopedEnv env{{"QZ_SETTINGS_FILE", file.string()}, {"QZ_ASPECT", std::nullopt},
                  {"QZ_RESOLUTION", std::nullopt},     {"QZ_FULLSCREEN", std::nullopt},
                  {"QZ_DETERMINISTIC", std::nullopt},  {"QZ_SCREENSHOT_FRAME", std::nullopt},
                  {"QZ_DUMP_FRAMES", std::nullopt}};
};

TEST_F(DisplayEnv, SettingsFromTheFileAndTheSwitches) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<const char*, std::string>> env;
        DisplaySettings want;
    };
    // An empty expected value means window resolution, windowed and 4:3. A bad aspect switch falls
    // back to the file, but a QZ_FULLSCREEN that is set decides alone: text other than 1 means
    // windowed even when the file says 1.
    for (const Case& c : std::vector<Case>{
             {"defaults", "", {}, {}},
             {"the file", "aspect = 16:9\nresolution = 1080p\nfullscreen = 1\n", {}, {R::of_height(1080), true, DisplayAspect::Wide16x9}},
             {"invalid file values keep the defaults", "aspect = wide\nresolution = 900p\nfullscreen = yes\n", {}, {}},
             {"switches override", "aspect = 16:9\nresolution = 1080p\n", {{"QZ_ASPECT", "fill"}, {"QZ_RESOLUTION", " 720 "}},
              {R::of_height(720), false, DisplayAspect::Fill}},
             {"an invalid switch is ignored", "aspect = 16:10\n", {{"QZ_ASPECT", "21:9"}}, {R::window(), false, DisplayAspect::Wide16x10}},
             {"QZ_FULLSCREEN 0 forces windowed", "fullscreen = 1\n", {{"QZ_FULLSCREEN", "0"}}, {}},
             {"any other QZ_FULLSCREEN text is windowed", "fullscreen = 1\n", {{"QZ_FULLSCREEN", "true"}}, {}},
             {"QZ_FULLSCREEN 1", "", {{"QZ_FULLSCREEN", " 1 "}}, {R::window(), true, DisplayAspect::Original}},
         }) {
        write_file(file, c.file);
        // Switches set by one case would otherwise carry over into the next, so they are cleared
        // before the case's own are applied.
        for (const char* n : {"QZ_ASPECT", "QZ_RESOLUTION", "QZ_FULLSCREEN"}) set_switch(n, std::nullopt);
        for (const auto& [n, v] : c.env) set_switch(n, v);
        EXPECT_EQ(load_display_settings(), c.want) << c.what;
    }
}

// The plug-in without a window: the systems work from the PrimaryWindow resource.
TEST_F(DisplayEnv, TheFrameFollowsTheWindowAndTheSettingsWithinAFrame) {
    // The switches must be set before the plug-in is added, because it reports the loaded settings
    // at that moment.
    set_switch("QZ_ASPECT", "16:9");
    set_switch("QZ_RESOLUTION", "720p");
    ::testing::internal::CaptureStdout();
    App app;
    app.add_plugin<DisplayPlugin>();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "display: aspect Wide16x9, render resolution Height(720), fullscreen false (Port Options; QZ_ASPECT / "
              "QZ_RESOLUTION / QZ_FULLSCREEN)\n");
    World& w = app.world();
    PrimaryWindow win;
    win.physical_width = 1920;
    win.physical_height = 1080;
    w.insert_resource(win);
    const Entity world_cam = w.spawn();
    w.insert(world_cam, Camera{});
    w.insert(world_cam, Projection::of(GameProjection{}));
    const Entity menu_cam = w.spawn();
    // Order 5 lies below the present camera's 1000, so the menu is drawn into the frame before the
    // frame is shown.
    w.insert(menu_cam, Camera{5, RenderTarget::window(), std::nullopt, ClearColorConfig::none(), true});
    w.insert(menu_cam, BoxedView{});
    const Entity hud = w.spawn();
    w.insert(hud, Node{});
    w.insert(hud, UiBoxed{});
    app.update();

    const GameFrame& frame = *w.resource<GameFrame>();
    EXPECT_EQ(frame.width, 1280u);
    EXPECT_EQ(frame.height, 720u);
    const Image* img = w.resource<Images>()->get(frame.image);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 1280u);
    EXPECT_TRUE(img->render_target && img->copy_source);

    const auto present = w.entities_with<Camera, PresentCamera>();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_TRUE(w.get<Camera>(present[0])->target.is_window()) << "the present camera keeps the window";
    EXPECT_EQ(w.get<Camera>(present[0])->order, 1000);
    EXPECT_EQ(*w.get<RenderLayers>(present[0]), RenderLayers::layer(63));
    const auto sprites = w.entities_with<Sprite, PresentSprite>();
    ASSERT_EQ(sprites.size(), 1u);
    // The 1280x720 frame is enlarged by 1.5 to cover the window.
    EXPECT_EQ(w.get<Sprite>(sprites[0])->custom_size, (Vec2{1920, 1080}));
    EXPECT_EQ(w.get<Sprite>(sprites[0])->image, frame.image);

    EXPECT_EQ(w.get<Camera>(world_cam)->target, RenderTarget::to_image(frame.image, 1.0f));
    EXPECT_EQ(w.get<Camera>(menu_cam)->target, RenderTarget::to_image(frame.image, 1.0f));
    // Both the viewport and the HUD node describe the centred 4:3 box, one in frame pixels and the
    // other in percent: 160 / 1280 = 12.5% and 960 / 1280 = 75%.
    EXPECT_EQ(w.get<Camera>(menu_cam)->viewport, (Viewport{160, 0, 960, 720, 0, 1}));
    EXPECT_EQ(*w.get<Node>(hud), (Node{Val::percent(12.5f), Val::px(0), Val::percent(75), Val::percent(100)}));
    EXPECT_FLOAT_EQ(w.get<Projection>(world_cam)->as<GameProjection>()->tan_x, 0.84f);

    // A camera aimed at the window later on stays where it is sent once it was seen.
    w.get_mut<Camera>(world_cam)->target = RenderTarget::window();
    app.update();
    EXPECT_TRUE(w.get<Camera>(world_cam)->target.is_window());

    // While the game camera drives, the projection is left alone.
    w.insert_resource(GameCameraActive{true});
    // 0.5 differs from the values expected for both 16:9 and 4:3, so an unwanted rewrite would
    // show.
    w.get_mut<Projection>(world_cam)->as<GameProjection>()->tan_x = 0.5f;
    app.update();
    EXPECT_EQ(w.get<Projection>(world_cam)->as<GameProjection>()->tan_x, 0.5f);

    // A 4:3 frame: no box, the menu camera draws the whole frame.
    w.resource_mut<DisplaySettings>()->aspect = DisplayAspect::Original;
    // With the resource gone the projection is managed again, which is why tan_x goes from 0.5 to
    // 0.63 below.
    w.remove_resource<GameCameraActive>();
    app.update();
    EXPECT_EQ(w.resource<GameFrame>()->width, 960u);
    EXPECT_EQ(w.get<Camera>(menu_cam)->viewport, std::nullopt);
    EXPECT_EQ(w.get<Projection>(world_cam)->as<GameProjection>()->tan_x, 0.63f);
    // This is the sprite entity found after the first update, so it has to be resized in place.
    // The 960x720 frame grows by 1.5 to 1440x1080.
    EXPECT_EQ(w.get<Sprite>(sprites[0])->custom_size, (Vec2{1440, 1080}));

    // A minimised window leaves the frame alone.
    w.resource_mut<PrimaryWindow>()->physical_width = 0;
    // A zero width yields no frame size, so the 960 from the previous update must remain.
    app.update();
    EXPECT_EQ(w.resource<GameFrame>()->width, 960u);
}

// The sprite is fitted to the window's logical size: its pixel size over the
// scale factor, an override of the factor taking precedence.
TEST_F(DisplayEnv, TheSpriteFitsTheLogicalWindow) {
    struct Case {
        float scale;
        std::optional<float> scale_override;
        Vec2 want;
    };
    // The 4:3 picture covers 1440x1080 pixels in each case. Dividing by 2 gives 720x540 and by the
    // override 1.5 gives 960x720; an override of 1 cancels a scale of 2.
    for (const Case& c : std::vector<Case>{{1.0f, std::nullopt, {1440, 1080}},
                                           {2.0f, std::nullopt, {720, 540}},
                                           {2.0f, 1.0f, {1440, 1080}},
                                           {1.0f, 1.5f, {960, 720}}}) {
        ::testing::internal::CaptureStdout();
        App app;
        app.add_plugin<DisplayPlugin>();
        ::testing::internal::GetCapturedStdout();
        PrimaryWindow win;
        win.physical_width = 1920;
        win.physical_height = 1080;
        win.scale_factor = c.scale;
        win.scale_factor_override = c.scale_override;
        app.insert_resource(win);
        app.update();
        const auto sprites = app.world().entities_with<Sprite, PresentSprite>();
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(app.world().resource<GameFrame>()->width, 1440u) << "the frame follows the pixel size";
        EXPECT_EQ(app.world().get<Sprite>(sprites[0])->custom_size, c.want)
            << c.scale << " " << c.scale_override.value_or(0);
    }
}

TEST_F(DisplayEnv, F11TogglesFullScreenAndSavesTheDisplayKeys) {
    ::testing::internal::CaptureStdout();
    App app;
    app.add_plugin<DisplayPlugin>();
    app.insert_resource(PrimaryWindow{});
    app.update();
    // The key goes in as a queued input event, so the next update has to handle the toggle and
    // also write the file, which this test never creates itself.
    app.world().resource_mut<InputEvents>()->pending.push_back({InputEvent::Kind::KeyDown, SDL_SCANCODE_F11});
    app.update();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.world().resource<PrimaryWindow>()->mode, WindowMode::BorderlessFullscreen);
    const std::string text = read_file(file);
    const size_t a = text.find("aspect = 4:3\n"), r = text.find("resolution = window\n"),
                 f = text.find("fullscreen = 1\n");
    // Checking f alone is enough. npos is the largest size_t, so a missing aspect or resolution
    // line would fail one of the two order comparisons.
    ASSERT_NE(f, std::string::npos) << text;
    EXPECT_LT(a, r);
    EXPECT_LT(r, f);
    // Loading the file again shows that the saved text is in a form the loader accepts.
    EXPECT_TRUE(load_display_settings().fullscreen);
}

}  // namespace
}  // namespace qz::engine
