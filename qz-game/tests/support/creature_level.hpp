// A services context over a synthetic level for the creature toolkit's
// tests: the hero's moby in row 0, then the given static mobys.
#pragma once

#include <memory>

#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {

struct CreatureLevel {
    SyntheticLevel level;
    std::unique_ptr<CollisionWorld> world = std::make_unique<CollisionWorld>();

    explicit CreatureLevel(int statics, SyntheticLevelBuilder builder = {}) {
        for (int i = 0; i < statics; ++i) builder.static_moby(static_cast<uint16_t>(50 + i));
        level = builder.build();
    }
    MobyArray& table() { return level.play->tick.mobys; }
    MobyRecord& moby(uint64_t row) { return table().records.at(row); }
    GameState& game() { return level.play->game; }
    ServicesContext ctx() {
        ServicesContext c = services_context_new(table(), level.play->tick.hero, level.play->tick.seed, *level.classes,
                                                 game(), level.play->tick.frame);
        c.collision_world = world.get();
        return c;
    }
};

}  // namespace qz::game::test
