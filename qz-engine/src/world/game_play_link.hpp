// The game logic's play state as the world's systems see it: the star sky
// draws from its seed and the world lights read its light bank and frame
// counter. The play state is held by the gameplay plug-in, which installs
// the link; without the link, or while no level is played, there is none.
#pragma once

#include "platform/src/world.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::engine {

struct GamePlayLink {
    game::Play* (*write)(platform::World&) = nullptr;          // marks the holder changed
    const game::Play* (*read)(const platform::World&) = nullptr;  // does not
};

// The linked play state, or null.
inline game::Play* linked_game_play_mut(platform::World& world) {
    const GamePlayLink* link = world.resource<GamePlayLink>();
    return link && link->write ? link->write(world) : nullptr;
}
inline const game::Play* linked_game_play(const platform::World& world) {
    const GamePlayLink* link = world.resource<GamePlayLink>();
    return link && link->read ? link->read(world) : nullptr;
}

}  // namespace qz::engine
