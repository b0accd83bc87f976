// The full-screen passes go on the game's world camera and never on the sky
// camera, which also carries WorldCamera (for its sample count): there a
// pass would run over the sky a second time, before the game camera draws
// over it and runs its own (a mirror flipping the sky back).
#include "qz-engine/src/post/gs_post.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/src/camera.hpp"
#include "qz-engine/src/post/aa_blit.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/post/mirror_render.hpp"
#include "qz-engine/src/post/screen_tint.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/post/zadazeru_view.hpp"

namespace qz::engine {
namespace {

TEST(PostPassCameras, EveryPassGoesOnTheGameCameraAndNotOnTheSkyCamera) {
    struct Case {
        const char* pass;
        void (*update)(platform::World&);
        std::function<bool(const platform::World&, platform::Entity)> has;
    };
    const Case cases[] = {
        {"mirror", update_mirror, [](const platform::World& w, platform::Entity e) { return w.has<MirrorFlip>(e); }},
        {"aa blits", update_aa_blit,
         [](const platform::World& w, platform::Entity e) { return w.has<BlitAcross>(e) && w.has<CopyDown>(e); }},
        {"missile view", update_missile_view_overlay,
         [](const platform::World& w, platform::Entity e) { return w.has<MissileViewOverlay>(e); }},
        {"screen tint", update_screen_tint,
         [](const platform::World& w, platform::Entity e) { return w.has<ScreenTint>(e); }},
    };
    for (const Case& c : cases) {
        platform::World w;
        // The sky camera first, so that a pick of the first world camera
        // would take it.
        const platform::Entity sky = w.spawn();
        w.insert(sky, WorldCamera{});
        w.insert(sky, SkyCamera{});
        w.insert(sky, platform::Camera{});
        const platform::Entity game = w.spawn();
        w.insert(game, WorldCamera{});
        w.insert(game, platform::Camera{});
        gameplay::Play play;
        play.camera_settings.mirror = 1;
        play.zadazeru_view.overlay = 1;
        play.level = 3;
        w.insert_resource(std::move(play));
        w.insert_resource(GraphicsSettings{});  // anti-aliasing Original
        c.update(w);
        w.apply_commands();
        EXPECT_TRUE(c.has(w, game)) << c.pass;
        EXPECT_FALSE(c.has(w, sky)) << c.pass;
        EXPECT_EQ(post_pass_cameras(w), std::vector<platform::Entity>{game}) << c.pass;
    }
}

}  // namespace
}  // namespace qz::engine
