// A play state of the test's own behind the world's play-state link, as the
// gameplay plug-in links the level's.
#pragma once

#include <utility>

#include "platform/src/world.hpp"
#include "qz-engine/src/world/game_play_link.hpp"

namespace qz::engine::test_support {

inline game::Play& link_game_play(platform::World& w, game::Play play = {}) {
    w.insert_resource(std::move(play));
    w.insert_resource(GamePlayLink{[](platform::World& world) { return world.resource_mut<game::Play>(); },
                                   [](const platform::World& world) { return world.resource<game::Play>(); }});
    return w.res_mut<game::Play>();
}

}  // namespace qz::engine::test_support
