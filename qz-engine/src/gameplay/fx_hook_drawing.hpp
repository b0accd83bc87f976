// The effect drawing's part of the unit hooks: once per frame, after the
// frame's ticks, the billboard and batch calls that class code queued in the
// game state's deferred block go through the unit hook dispatchers, and what
// they give is handed to the effect drawing. The effect renderer is not
// built yet: its sink is a seam with a stand-in that draws nothing.
#pragma once

#include <memory>

#include "platform/src/labels.hpp"
#include "platform/src/world.hpp"
#include "qz-game/src/moby_update/scheduler/unit_hooks.hpp"

namespace qz::engine::gameplay {

inline constexpr platform::SystemLabel kFxHookDrawingSystem{"fx_hook_drawing_system"};

// What the effect drawing makes of the hook items; none: the stand-in.
struct FxDrawSinkSlot {
    std::shared_ptr<game::FxDrawSink> sink;
};

// With a play state: the hook calls of its game state's call queue and
// second queue over its moby table, through the unit hooks of the engine's
// moby routines (engine_moby_routines).
void fx_hook_drawing_system(platform::World& w);

}  // namespace qz::engine::gameplay
