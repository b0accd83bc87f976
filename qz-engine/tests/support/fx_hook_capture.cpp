/*
 * Assembles an application from the caller's play state and the scene's values, then hands it to
 * the capture runner. Everything the drawing reads goes in as a resource before run_capture_app,
 * which does not come back.
 */
#include "qz-engine/tests/support/fx_hook_capture.hpp"

#include <utility>
#include <vector>

#include "qz-engine/src/display/display_blend.hpp"
#include "qz-engine/src/fx_draw/fx_lists.hpp"
#include "qz-engine/src/fx_draw/fx_prim_mesh.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/capture_app.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::engine::test_support {

void run_fx_hook_capture(gameplay::Play play, const FxHookScene& scene) {
    using namespace qz::platform;
    App app;
    add_capture_plugins(app);
    app.add_plugin<FxPrimPlugin>();
    app.add_plugin<DisplayBlendPlugin>();
    app.add_plugin<FxDrawPlugin>();
    // Static because the routines keep just its address, which has to stay valid for as long as
    // the application runs.
    static game::LevelUnitHooks hooks;
    gameplay::EngineMobyRoutines set;
    set.routines.unit_hooks = &hooks;
    app.insert_resource(set);
    app.insert_resource(std::move(play));
    LevelData level;
    level.particles.banks.emplace();
    // Each picture is 4 x 4 texels of four bytes, all 255.
    level.particles.banks->fx_textures.assign(scene.white_textures,
                                              formats::RgbaPicture{std::vector<uint8_t>(4 * 4 * 4, 255), 4, 4});
    app.insert_resource(std::move(level));
    app.insert_resource(GameFog{});
    app.insert_resource(
        ClearColor{scene.clear[0] / 255.0f, scene.clear[1] / 255.0f, scene.clear[2] / 255.0f, 1.0f});
    add_capture_camera(app, scene.camera_distance);
    if (scene.advance_frames)
        app.add_system(schedule::First, make_system("fx_hook_capture_tick", [](World& w) {
                           static uint64_t frames = 0;
                           // The count is tested before it goes up, so draws 0, 2 and 4 move the
                           // tick: five draws advance it by three.
                           if (frames++ % 2 == 0) w.res_mut<gameplay::Play>().game.tick.frame += 1;
                       }));
    run_capture_app(app);
}

}  // namespace qz::engine::test_support
