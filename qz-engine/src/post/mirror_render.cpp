/*
 * Keeps the MirrorFlip component on the world cameras in step with the play state's mirror byte,
 * which switches the full-screen flip on and off.
 */
#include "qz-engine/src/post/mirror_render.hpp"

#include <vector>

#include "platform/src/schedule.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {

void update_mirror(platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    const bool on = play != nullptr && play->camera_settings.mirror != 0;
    for (platform::Entity e : post_pass_cameras(world)) {
        const bool has = world.get<MirrorFlip>(e) != nullptr;
        // Commands are issued only where the option and the component disagree, so a camera
        // already in the wanted state is left alone.
        if (on && !has)
            world.commands().insert(e, MirrorFlip{1});
        else if (!on && has)
            world.commands().remove<MirrorFlip>(e);
    }
}

void MirrorRenderPlugin::build(platform::App& app) {
    app.add_plugin<GsPostPlugin<MirrorFlip>>();
    app.add_system(platform::schedule::Update, platform::make_system("update_mirror", update_mirror));
}

}  // namespace qz::engine
