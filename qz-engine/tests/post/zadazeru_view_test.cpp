// The missile view: the draw-distance byte follows the play state in First
// and reaches the moby and tie distance limits; the view's HUD sprites join
// the HUD draw lists only on the frame after the missile wrote them; the
// overlay follows the overlay byte on every world camera with the camera's
// rectangle and the level's mode; the systems run where the frame needs them.
#include "qz-engine/src/post/zadazeru_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud_render/hud_draw_lists.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tie_lod.hpp"

namespace qz::engine {
namespace {

using gameplay::MissileHudElement;

TEST(MissileViewFlag, FollowsTheDistanceCapByteAndReachesTheMobyLimit) {
    platform::World w;
    struct Step {
        std::optional<uint8_t> cap;  // none: no play state
        uint8_t flag;
    };
    // The list begins and ends without a play state. 0x80 has to arrive as 0x80, because the flag
    // is a copy of the byte and not a 0 or 1; the draw cap then asks whether it is non-zero.
    const Step steps[] = {{std::nullopt, 0}, {1, 1}, {0, 0}, {0x80, 0x80}, {0, 0}, {1, 1}, {std::nullopt, 0}};
    // A leftover value is put in first, so the opening step shows that a missing play state writes
    // 0 and does not leave the flag as it was.
    missile_view_active.store(7);
    for (const Step& s : steps) {
        if (s.cap) {
            // An existing play state is kept between steps and only its byte changes.
            if (!w.has_resource<gameplay::Play>()) w.insert_resource(gameplay::Play{});
            w.res_mut<gameplay::Play>().zadazeru_view.distance_cap = *s.cap;
        } else {
            w.remove_resource<gameplay::Play>();
        }
        update_missile_view_flag(w);
        EXPECT_EQ(missile_view_active.load(), s.flag) << int(s.cap.value_or(0xFF));
        EXPECT_EQ(moby_lod_scale_now(w).draw_cap, s.flag != 0);
    }
    // The flag is global and outlives this world, so it is put back to 0 for the tests that follow
    // in the same process.
    missile_view_active.store(0);
}

// The image and colour are derived from x, so each element can be told apart by its figures. For x
// = 100 the image is 140 and the colour 0x80406080 + 0x64 = 0x804060E4.
MissileHudElement missile_element(uint64_t kind, uint8_t layer, int32_t x) {
    MissileHudElement e;
    e.kind = kind;
    e.image = 40 + x;
    e.x = x;
    e.y = 20;
    e.width = 30;
    e.height = 12;
    e.u = 3;
    e.v = 5;
    e.uv_width = 16;
    e.uv_height = 8;
    e.colour = 0x80406080u + uint32_t(x);
    // Filled with a non-zero byte, which none of the expected primitive figures contains.
    e.unused = 0xEE;
    e.layer = layer;
    return e;
}

TEST(MissileHudSprites, OnePrimitivePerElementWithTheElementsFigures) {
    const HudPrim p = missile_hud_prim(missile_element(0, 1, 100));
    EXPECT_EQ(p.kind, 2u) << "kind 2 - element kind";
    EXPECT_EQ(p.index, 140u);
    // Corners run top left, top right, bottom left, bottom right, with the size added to the
    // position: 100 + 30 = 130 and 20 + 12 = 32. The texture corners follow the same order, 3 + 16
    // = 19 and 5 + 8 = 13.
    EXPECT_EQ(p.corners, (HudCorners{{{100, 20}, {130, 20}, {100, 32}, {130, 32}}}));
    EXPECT_EQ(p.uvs, (HudCorners{{{3, 5}, {19, 5}, {3, 13}, {19, 13}}}));
    EXPECT_EQ(p.scissor, (std::array<int32_t, 4>{0, 511, 0, 415}));
    EXPECT_EQ(p.colour, 0x804060E4u);
    EXPECT_EQ(p.keep_scissor, 1);
    EXPECT_EQ(p.flag_a, 0);
    EXPECT_EQ(p.flag_b, 0);
    EXPECT_EQ(p.fine_uv, 0);
    EXPECT_EQ(missile_hud_prim(missile_element(1, 0, 0)).kind, 1u);
}

// The starting state is one in which the sprites show: the view is active and the stamp is one
// tick behind the frame. A test then spoils one condition at a time.
struct SpriteRig {
    platform::World w;
    SpriteRig() {
        w.insert_resource(gameplay::Play{});
        play().game.tick.frame = 500;
        play().zadazeru_view.active = 1;
        play().zadazeru_view.stamp = 499;
        // x numbers the elements from 1 to 6 while the layers are mixed. Layers 0 and 1 are taken
        // as they are, and 2, 3 and 255 all end in the last list, so a large layer byte cannot
        // index past the three lists.
        play().zadazeru_view.hud = {missile_element(0, 0, 1), missile_element(1, 3, 2), missile_element(0, 1, 3), missile_element(1, 2, 4),
                                    missile_element(0, 255, 5), missile_element(1, 0, 6)};
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    // The x of each layer's primitives after one frame.
    std::array<std::vector<int32_t>, 3> frame() {
        // Clearing comes before pushing; without it the sprites of the previous call would still
        // be in the lists.
        clear_hud_draw_lists(w);
        push_missile_hud_sprites(w);
        std::array<std::vector<int32_t>, 3> xs;
        // The lists may not exist as a resource, in which case the three results stay empty.
        if (const HudDrawLists* lists = w.resource<HudDrawLists>())
            for (size_t k = 0; k < 3; ++k)
                for (const HudPrim& p : lists->layers[k]) xs[k].push_back(p.corners[0][0]);
        return xs;
    }
};

TEST(MissileHudSprites, GoToTheirLayersInElementOrderOnlyTheFrameAfterTheWrite) {
    using Layers = std::array<std::vector<int32_t>, 3>;
    // Each list keeps element order: x 1 and 6 come from layer 0, 3 from layer 1, and 2, 4, 5 from
    // the higher layer values.
    const Layers all{{{1, 6}, {3}, {2, 4, 5}}};
    const Layers none{};
    struct Case {
        const char* what;
        uint32_t active;
        uint64_t stamp;
        Layers want;
    };
    // Sprites show when active is exactly 1 and the stamp is the frame less one. With frame 500
    // only 499 passes, so data written in this tick waits for the next frame and older data is not
    // shown again. Active 2 is refused even though it is non-zero.
    const Case cases[] = {
        {"written last tick", 1, 499, all},
        {"written this tick", 1, 500, none},
        {"written two ticks ago", 1, 498, none},
        {"not active", 0, 499, none},
        {"active word 2", 2, 499, none},
    };
    for (const Case& c : cases) {
        SpriteRig rig;
        rig.play().zadazeru_view.active = c.active;
        rig.play().zadazeru_view.stamp = c.stamp;
        EXPECT_EQ(rig.frame(), c.want) << c.what;
    }
    SpriteRig rig;
    rig.w.insert_resource(HudDrawLists{});
    rig.w.res_mut<HudDrawLists>().layers[1].push_back(HudPrim{.index = 9});
    // Called without the clearing step, so the primitive already in the layer must survive in
    // front and the element with x 3 must follow it.
    push_missile_hud_sprites(rig.w);
    ASSERT_EQ(rig.w.resource<HudDrawLists>()->layers[1].size(), 2u) << "appended after what the list held";
    EXPECT_EQ(rig.w.resource<HudDrawLists>()->layers[1][0].index, 9u);
    EXPECT_EQ(rig.frame(), all) << "the next frame starts from empty lists";
    // The stamp stays at 499 while the frame moves on to 501, a gap of two.
    rig.play().game.tick.frame = 501;
    EXPECT_EQ(rig.frame(), none) << "a frame without a new write shows none";
    rig.w.remove_resource<gameplay::Play>();
    EXPECT_EQ(rig.frame(), none);
}

// The cameras cover the sources of a rectangle: a viewport, the window, an image target and no
// camera record at all. The fifth is not a world camera and must get no overlay.
struct OverlayRig {
    platform::World w;
    platform::Entity framed, window, image, bare, other;
    platform::ImageHandle target;
    OverlayRig() {
        platform::Images images;
        platform::Image picture;
        picture.width = 640;
        picture.height = 480;
        // The handle is taken before the image collection moves into the world, because the camera
        // that draws to the image needs it later.
        target = images.add(std::move(picture));
        w.insert_resource(std::move(images));
        framed = world_camera(platform::Camera{.viewport = platform::Viewport{10, 20, 300, 200}});
        window = world_camera(platform::Camera{});
        image = world_camera(platform::Camera{.target = platform::RenderTarget::to_image(target)});
        bare = w.spawn();  // a world camera without its camera record
        w.insert(bare, WorldCamera{});
        other = w.spawn();  // a camera that is not a world camera
        w.insert(other, platform::Camera{});
    }
    platform::Entity world_camera(platform::Camera camera) {
        const platform::Entity e = w.spawn();
        w.insert(e, std::move(camera));
        w.insert(e, WorldCamera{});
        return e;
    }
    // The overlay of each camera after one frame, and whether the frame
    // queued any edit.
    std::array<std::optional<MissileViewOverlay>, 5> frame(bool* edited = nullptr) {
        update_missile_view_overlay(w);
        // The queue has to be looked at between the update and apply_commands, while the frame's
        // edits are still waiting in it.
        if (edited) *edited = !w.commands().empty();
        w.apply_commands();
        std::array<std::optional<MissileViewOverlay>, 5> out;
        // This order fixes the meaning of the array positions used below: 0 framed, 1 window, 2
        // image, 3 bare, 4 other.
        const platform::Entity all[] = {framed, window, image, bare, other};
        for (size_t k = 0; k < 5; ++k)
            if (const MissileViewOverlay* o = w.get<MissileViewOverlay>(all[k])) out[k] = *o;
        return out;
    }
};

TEST(MissileViewOverlay, ModeByLevel) {
    for (uint32_t level = 0; level < 30; ++level) {
        // The short-mode levels do not form a range: 9 lies between 8 and 10 and still gets 23.
        const bool short_mode = level == 2 || level == 5 || level == 6 || level == 7 || level == 8 || level == 10;
        EXPECT_EQ(missile_view_mode(level), short_mode ? 15 : 23) << level;
    }
}

TEST(MissileViewOverlay, FollowsTheOverlayByteWithEachCamerasRectangle) {
    OverlayRig rig;
    using Shown = std::array<std::optional<MissileViewOverlay>, 5>;
    EXPECT_EQ(rig.frame(), Shown{}) << "no play state: off";
    gameplay::Play play;
    play.level = 6;
    play.zadazeru_view.overlay = 1;
    rig.w.insert_resource(std::move(play));
    // Level 6 gives mode 15. The framed camera uses its viewport, the image camera the image's 640
    // by 480, and the two without a known size fall back to 1024 by 832.
    const Shown on_6{MissileViewOverlay{{10, 20, 300, 200}, 15, 416, 5, 2},
                     MissileViewOverlay{{0, 0, 1024, 832}, 15, 416, 5, 2},
                     MissileViewOverlay{{0, 0, 640, 480}, 15, 416, 5, 2},
                     MissileViewOverlay{{0, 0, 1024, 832}, 15, 416, 5, 2}, std::nullopt};
    EXPECT_EQ(rig.frame(), on_6) << "the window's size not known yet: the console frame";
    // Starts as true, so the false expected below must have been written by the frame.
    bool edited = true;
    EXPECT_EQ(rig.frame(&edited), on_6);
    EXPECT_FALSE(edited) << "an unchanged overlay is not inserted again";

    rig.w.insert_resource(platform::PrimaryWindow{.physical_width = 1280, .physical_height = 720});
    Shown resized = on_6;
    // Only the window camera follows the window. The camera without a record keeps 1024 by 832
    // even though a window size is now known.
    resized[1]->rect = {0, 0, 1280, 720};
    EXPECT_EQ(rig.frame(&edited), resized) << "a resize changes the rectangle";
    EXPECT_TRUE(edited);

    rig.w.res_mut<gameplay::Play>().level = 3;
    Shown level_3 = resized;
    // The loop stops before the fifth entry, which is an empty optional and must not be
    // dereferenced.
    for (size_t k = 0; k < 4; ++k) level_3[k]->mode = 23;
    EXPECT_EQ(rig.frame(), level_3);

    rig.w.res_mut<gameplay::Play>().zadazeru_view.overlay = 0;
    EXPECT_EQ(rig.frame(), Shown{}) << "leaving the view takes it off every camera in the same frame";
    EXPECT_EQ(rig.frame(&edited), Shown{});
    EXPECT_FALSE(edited) << "a camera without it is left alone";

    // A byte of 9 turns the overlay on just as 1 does. The level is still 3, so the mode is 23.
    rig.w.res_mut<gameplay::Play>().zadazeru_view.overlay = 9;
    EXPECT_EQ(rig.frame()[0]->mode, 23);
    rig.w.remove_resource<gameplay::Play>();
    EXPECT_EQ(rig.frame(), Shown{}) << "leaving play takes it off";
}

// A level's cameras as the program has them: the game camera (no render
// layers, a clear colour of its own), the sky camera (a world camera too, on
// its own layer, not clearing) and a camera that is not a world camera.
struct ViewCameraRig {
    platform::World w;
    platform::Entity game, sky, menu;
    // Carries the cameras' own settings from the frame that replaces them to the frame that gives
    // them back, so one stash has to live as long as the rig.
    MissileViewCameraStash stash;
    // Differs from the colours the view shows in these tests, so a camera that was not restored is
    // noticed.
    static constexpr platform::ClearColor kGameClear{0.1f, 0.2f, 0.3f, 1.0f};
    ViewCameraRig() {
        game = w.spawn();
        w.insert(game, platform::Camera{.clear = platform::ClearColorConfig::custom(kGameClear)});
        w.insert(game, WorldCamera{});
        sky = w.spawn();
        w.insert(sky, platform::Camera{.order = -1, .clear = platform::ClearColorConfig::none()});
        w.insert(sky, platform::RenderLayers::layer(5));
        w.insert(sky, SkyCamera{});
        w.insert(sky, WorldCamera{});
        menu = w.spawn();
        w.insert(menu, platform::Camera{.order = 4});
        w.insert(menu, platform::RenderLayers::layer(9));
        // No check reads this camera. It is there so that each frame has to cope with a world
        // camera that has no clear setting to change.
        const platform::Entity bare = w.spawn();  // a world camera without its camera record
        w.insert(bare, WorldCamera{});
    }
    void view(uint8_t on, uint8_t mode, std::array<uint8_t, 3> colour) {
        // Creates the play state when it is missing, which lets a test start a second view after
        // the state was removed.
        if (!w.has_resource<gameplay::Play>()) w.insert_resource(gameplay::Play{});
        game::ViewOverlayBlock& o = w.res_mut<gameplay::Play>().game.game.view_overlay;
        o.on = on;
        o.mode = mode;
        o.red = colour[0];
        o.green = colour[1];
        o.blue = colour[2];
    }
    void frame() {
        missile_view_cameras(w, stash);
        w.apply_commands();
    }
    // The clear setting and render layers (none: no component) of a camera.
    std::pair<platform::ClearColorConfig, std::optional<platform::RenderLayers>> of(platform::Entity e) const {
        const platform::RenderLayers* l = w.get<platform::RenderLayers>(e);
        return {w.get<platform::Camera>(e)->clear, l ? std::optional(*l) : std::nullopt};
    }
};

void expect_clear(const platform::ClearColorConfig& c, platform::ClearColorConfig::Mode mode,
                  const platform::ClearColor& colour, const char* what) {
    EXPECT_EQ(c.mode, mode) << what;
    EXPECT_EQ(c.colour.r, colour.r) << what;
    EXPECT_EQ(c.colour.g, colour.g) << what;
    EXPECT_EQ(c.colour.b, colour.b) << what;
    EXPECT_EQ(c.colour.a, colour.a) << what;
}

TEST(MissileViewCameras, TheViewsColourAndNoLayersWhileOnAndEveryWorldCameraBackAfter) {
    enum class End { OverlayOff, NoPlay, BitZeroClear };
    struct Case {
        const char* name;
        uint8_t on, mode;
        std::array<uint8_t, 3> colour, shown;  // the play state's bytes, the colour cleared to
        End end;
    };
    // Modes 0 and 2 show the fixed 64, 96, 64, while 1 and 3 show the play state's bytes. The
    // fourth case turns on with 3 and off with 2, so bit 0 alone decides whether the view is on.
    const Case cases[] = {
        {"mode 0 ignores the bytes", 1, 0, {200, 10, 30}, {64, 96, 64}, End::OverlayOff},
        {"mode 2 ignores the bytes", 1, 2, {200, 10, 30}, {64, 96, 64}, End::NoPlay},
        {"mode 3 takes the bytes", 1, 3, {200, 10, 30}, {200, 10, 30}, End::OverlayOff},
        {"mode 1, bit 0 of 3, then bit 0 clear", 3, 1, {0, 255, 7}, {0, 255, 7}, End::BitZeroClear},
        {"mode 0 on the view's own green", 1, 0, {64, 96, 64}, {64, 96, 64}, End::NoPlay},
        // Black: the colour the sky camera's "no clear" setting carries, which is not a clear to black.
        {"mode 1 in black", 1, 1, {0, 0, 0}, {0, 0, 0}, End::OverlayOff},
    };
    using Mode = platform::ClearColorConfig::Mode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewCameraRig rig;
        const auto menu_before = rig.of(rig.menu);
        rig.view(0, c.mode, c.colour);
        rig.frame();  // off: nothing changes
        expect_clear(rig.of(rig.game).first, Mode::Custom, ViewCameraRig::kGameClear, "game camera, off");
        EXPECT_FALSE(rig.of(rig.game).second);
        rig.view(c.on, c.mode, c.colour);
        // Bytes become fractions of 255, so 200 gives about 0.784, and alpha is fixed at 1.
        const platform::ClearColor shown{c.shown[0] / 255.0f, c.shown[1] / 255.0f, c.shown[2] / 255.0f, 1.0f};
        // Were the settings saved again on the second frame, the view's own colour would be kept
        // as the camera's and the restore below would fail.
        for (int k = 0; k < 2; ++k) {  // the second frame leaves the stash alone
            rig.frame();
            for (platform::Entity e : {rig.game, rig.sky}) {
                expect_clear(rig.of(e).first, Mode::Custom, shown, "on");
                ASSERT_TRUE(rig.of(e).second);
                // An empty mask puts the camera on no layer. The game camera had no layer
                // component, so one has to be added for the view.
                EXPECT_EQ(rig.of(e).second->mask, 0u);
            }
        }
        // The three ways out must restore alike: the overlay byte at 0, the play state gone, and
        // bit 0 clear while bit 1 is still set.
        switch (c.end) {
            case End::OverlayOff: rig.view(0, c.mode, c.colour); break;
            case End::NoPlay: rig.w.remove_resource<gameplay::Play>(); break;
            case End::BitZeroClear: rig.view(2, c.mode, c.colour); break;
        }
        rig.frame();
        expect_clear(rig.of(rig.game).first, Mode::Custom, ViewCameraRig::kGameClear, "game camera back");
        // Restoring has to remove the component here. Leaving one behind, even with a default
        // mask, would not be the state from before the view.
        EXPECT_FALSE(rig.of(rig.game).second) << "the game camera had no render layers";
        // The mode matters as well as the colour: the sky camera must go back to not clearing, not
        // to clearing with black.
        expect_clear(rig.of(rig.sky).first, Mode::None, {}, "sky camera back");
        EXPECT_EQ(rig.of(rig.sky).second, platform::RenderLayers::layer(5));
        EXPECT_EQ(rig.of(rig.menu).first.mode, menu_before.first.mode);
        EXPECT_EQ(rig.of(rig.menu).second, menu_before.second);
        // Leftover entries could be given back again later, over settings that had changed since.
        EXPECT_TRUE(rig.stash.kept.empty());
        // A second view takes the restored settings again and gives them back.
        rig.view(1, 3, {1, 2, 3});
        // The stash is empty at this point, so this frame has to save the cameras afresh.
        rig.frame();
        expect_clear(rig.of(rig.sky).first, Mode::Custom, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1.0f}, "again");
        rig.view(0, 3, {1, 2, 3});
        rig.frame();
        expect_clear(rig.of(rig.game).first, Mode::Custom, ViewCameraRig::kGameClear, "game camera, again");
        EXPECT_EQ(rig.of(rig.sky).second, platform::RenderLayers::layer(5));
    }
}

TEST(MissileViewCameras, ACameraThatComesOrGoesDuringTheViewIsHandled) {
    ViewCameraRig rig;
    rig.view(1, 0, {});
    rig.frame();
    // This camera appears while the view is already on, with settings unlike the game camera's, so
    // its own values have to be saved in the middle of the view.
    const platform::Entity late = rig.w.spawn();
    rig.w.insert(late, platform::Camera{.clear = platform::ClearColorConfig::none()});
    rig.w.insert(late, platform::RenderLayers::layer(1));
    rig.w.insert(late, WorldCamera{});
    // The sky camera's settings are already in the stash when it goes, so later frames meet an
    // entry whose entity no longer exists.
    rig.w.despawn(rig.sky);
    rig.frame();
    EXPECT_EQ(rig.of(late).second->mask, 0u);
    EXPECT_EQ(rig.of(late).first.mode, platform::ClearColorConfig::Mode::Custom);
    rig.view(0, 0, {});
    // Restoring must pass over the despawned camera and still give the remaining ones their
    // settings.
    rig.frame();
    EXPECT_EQ(rig.of(late).first.mode, platform::ClearColorConfig::Mode::None);
    EXPECT_EQ(rig.of(late).second, platform::RenderLayers::layer(1));
    EXPECT_FALSE(rig.of(rig.game).second);
}

TEST(ZadazeruViewPluginTest, RegistersThePassAndRunsBetweenTheMenusAndTheHudBuild) {
    platform::App app;
    app.add_system(platform::schedule::Update,
                   platform::make_system("hud_side", [](platform::World&) {}).in_set(kHudBuildSet));
    app.add_system(platform::schedule::Update,
                   platform::make_system("menu_side", [](platform::World&) {}).in_set(kMenuPrimsSet));
    app.add_plugin<ZadazeruViewPlugin>();
    EXPECT_TRUE(app.has_plugin("GsPostPlugin<quelm::zadazeru_view::MissileViewOverlay>"));
    // A name that is not found gives the size of the order, which is one past the last valid
    // position.
    const auto index = [&](const platform::ScheduleLabel& label, const std::string& name) {
        const std::vector<std::string> order = app.world().schedules().find(label)->order();
        return size_t(std::find(order.begin(), order.end(), name) - order.begin());
    };
    const auto update_size = app.world().schedules().find(platform::schedule::Update)->order().size();
    EXPECT_LT(index(platform::schedule::Update, "menu_side"), index(platform::schedule::Update, "push_missile_hud_sprites"));
    EXPECT_LT(index(platform::schedule::Update, "push_missile_hud_sprites"), index(platform::schedule::Update, "hud_side"));
    EXPECT_LT(index(platform::schedule::Update, "hud_side"), update_size);
    // The flag and the cleared lists belong to First, so both are ready before the systems in
    // Update run.
    EXPECT_TRUE(app.world().schedules().find(platform::schedule::First)->contains("update_missile_view_flag"));
    EXPECT_TRUE(app.world().schedules().find(platform::schedule::First)->contains("clear_hud_draw_lists"));
    EXPECT_TRUE(app.world().schedules().find(platform::schedule::PostUpdate)->contains("update_missile_view_overlay"));
    EXPECT_TRUE(app.world().schedules().find(platform::schedule::Update)->contains("missile_view_camera_system"));
    // The draw lists exist as soon as the plugin is added, before a first frame has run.
    EXPECT_TRUE(app.world().has_resource<HudDrawLists>());
}

}  // namespace
}  // namespace qz::engine
