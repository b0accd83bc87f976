// The scene engine glows of levels 12 and 13 (see scene_glow.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/scene_glow.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

namespace qz::game {

namespace {

// Emits one scene actor's engine glow per tick while a scene is pending in flow mode 2. Both
// update functions run the same step and differ only in the pick function, which maps the scene
// number to an index into the scene's actor list. The first tick only sets the unit up, so a glow
// comes on the second tick at the earliest.
constexpr uint8_t kSceneGlowStart = 0, kSceneGlowRunning = 1;
constexpr uint32_t kSceneGlowFlowMode = 2;

using SceneGlowPick = std::optional<size_t> (*)(uint32_t scene);

std::optional<size_t> rerer_scene_glow_actor(uint32_t scene) {
    if (scene == 1) return 2;
    if (scene == 7) return 0;
    return std::nullopt;
}

std::optional<size_t> zidedi_scene_glow_actor(uint32_t scene) {
    if (scene == 2) return 2;
    return std::nullopt;
}

void scene_glow_step(ServicesContext& ctx, uint64_t row, SceneGlowPick pick) {
    MobyRecord& m = ctx.table[row];
    if (m.state == kSceneGlowStart) {
        m.state = kSceneGlowRunning;
        m.activation_distance = 255;
        return;
    }
    if (m.state != kSceneGlowRunning) return;
    // The pending scene is tested here because the lines below read through it.
    if (ctx.game.flow_mode != kSceneGlowFlowMode || !ctx.game.pending_scene) return;
    // A copy of the actors for the tick: the effect may not touch the
    // scene's own list.
    const std::vector<SceneActor> actors = ctx.game.pending_scene->actors;
    const std::optional<size_t> actor = pick(wrapping_cast<uint32_t>(ctx.game.pending_scene->scene));
    // The list can be shorter than the picked index: scene 1 picks actor 2, and with two actors 2
    // < 2 fails, so nothing is emitted.
    if (actor && *actor < actors.size()) creature_motion_fx(ctx, actors[*actor]);
}

}  // namespace

void rerer_scene_glow_update(ServicesContext& ctx, uint64_t row) { scene_glow_step(ctx, row, &rerer_scene_glow_actor); }

void zidedi_scene_glow_update(ServicesContext& ctx, uint64_t row) {
    scene_glow_step(ctx, row, &zidedi_scene_glow_actor);
}

}  // namespace qz::game
