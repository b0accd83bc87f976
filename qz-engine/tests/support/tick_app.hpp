// The headless app that the tick tests and benchmarks share: the gameplay
// plug-in (its printout swallowed), a level of one class with or without a
// collision mesh, and a play state of a few moby rows over an empty
// collision world; and the tick services over recording fakes.
#pragma once

#include <cstddef>

#include "platform/src/app.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/tick_steps.hpp"

namespace qz::engine::test_support {

void build_tick_app(platform::App& app, gameplay::GameplayPlugin plugin, size_t moby_rows, bool with_collision = true);

// The tick's service objects: the given fakes, no audio hook.
gameplay::TickServicesSlot tick_services_over(game::HeroAnimServices& anim, game::TickHooks& hooks,
                                              game::GameServices& services, game::TickSoundServices& sound);

}  // namespace qz::engine::test_support
