// The scene actors' manipulators, recorded: each call in the call log, and
// the length of the deferred attached-sprite list as each call found it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-engine/src/moby_anim/scene_actors.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/call_log.hpp"

namespace qz::engine {

struct RecordingSceneManips final : SceneActorManips {
    game::test::CallLog log;
    std::vector<size_t> sprites_seen;
    void apply_hero_manips(game::ServicesContext& ctx, uint64_t hero_moby,
                           std::span<const CutSceneActor> actors) override {
        log.add("hero", hero_moby, actors.size(), ctx.frame, ctx.view_position);
        sprites_seen.push_back(ctx.game.deferred.attached_sprites.size());
    }
    void idle_manip(game::ServicesContext& ctx, uint64_t moby, const formats::MobyBindPose* cls) override {
        log.add("idle", moby, ctx.frame, cls != nullptr);
        sprites_seen.push_back(ctx.game.deferred.attached_sprites.size());
    }
};

}  // namespace qz::engine
