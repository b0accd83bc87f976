/*
 * Steps the follow camera by hand after a game tick of the fly-away. Pending hero requests become
 * camera commands and are applied first, then the camera makes one step over a fresh animation
 * snapshot, and last its moby request is taken out of the camera and settled. The order matters,
 * as the step must see the commands and the request is read only after the step has run.
 */
#include "qz-engine/src/travel_render/travel_fly_away.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/game_state/moby_snapshot.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/tick/tick.hpp"

namespace qz::engine::travel_render {

namespace {

// The camera moby request's states: 0 a creation (not carried out during
// the fly-away), bit 0 a removal of `row`, 2 none.
constexpr uint32_t kFlyAwayNoCameraMoby = 2;

// The services context is built over the live tick's mobys, hero, seed and frame, so the removal
// acts on the running game. Without class templates an empty table stands in, which keeps the
// provider's pointer non-null.
void fly_away_despawn(gameplay::Play& play, uint64_t row) {
    auto templates = play.class_templates ? play.class_templates : std::make_shared<const game::ClassTemplateTable>();
    const game::TemplateClassProvider classes(std::move(templates));
    game::ServicesContext ctx = game::services_context_new(play.game.tick.mobys, play.game.tick.hero,
                                                           play.game.tick.seed, classes, play.game.game,
                                                           play.game.tick.frame);
    game::despawn_moby(ctx, row);
}

}  // namespace

void fly_away_say_stderr(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void fly_away_take_camera_moby(gameplay::Play& play, const FlyAwaySay& say) {
    game::FollowCamera& camera = play.game.tick.camera;
    // The exchange leaves a default request behind, so one request is served once and not again
    // after the next tick.
    const game::CameraSpawnRequest taken = std::exchange(camera.spawn, game::CameraSpawnRequest{});
    // This test has to come before the bit test: 2 has bit 0 clear and would otherwise be reported
    // as a skipped creation.
    if (taken.tag == kFlyAwayNoCameraMoby) return;
    if ((taken.tag & 1) != 0) {
        fly_away_despawn(play, taken.row);
        // The row is gone now, so the camera's record of its moby is cleared along with it.
        camera.spawn_result = {false, 0};
    } else {
        say("travel: fly-away: camera moby create skipped\n");
    }
}

void travel_fly_away_camera(gameplay::Play& play, const game::CollisionWorld& world, const FlyAwaySay& say) {
    game::TickState& t = play.game.tick;
    game::CameraRoutines& cameras = *game::default_tick_routines().cameras;
    const std::vector<game::CameraCommand> commands = game::hero_requests_drain(play.game.game);
    const game::CameraContext with{1, game::controlled_row(t), &t.pad, &world, nullptr, &t.hero};
    cameras.follow_camera_apply_commands(t.camera, commands, with);
    // The step's context holds only a pointer to this snapshot, so the local must live until the
    // step returns.
    const game::MobyAnimSnapshot snapshot = game::moby_anim_snapshot(t.mobys, play.game.game);
    game::CameraContext stepped = with;
    stepped.snapshot = &snapshot;
    cameras.follow_camera_step(t.camera, stepped);  // writes the camera's own view
    fly_away_take_camera_moby(play, say);
}

}  // namespace qz::engine::travel_render
