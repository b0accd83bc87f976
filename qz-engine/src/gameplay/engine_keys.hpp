// The engine's own keys in play mode: Tab switches between the game camera
// and the fly camera, R asks the next tick for a respawn.
#pragma once

#include "platform/src/app.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kEngineKeysSystem{"engine_keys_system"};
void engine_keys_system(platform::World& world);

}  // namespace qz::engine::gameplay
