// The hero override slots: during the moby run class code cannot touch the
// hero record, so it writes commands into the four override slots of the hero
// snapshot; after the run the tick takes the snapshot back and this
// interpreter carries the slots out against the real hero, then the closing
// fields.
#pragma once

#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/items/items.hpp"

namespace qz::game {

struct HeroSnapshot;
struct Play;

// Kinds: 0 state, 1 re-place where the hero stands, 2 animation, 3
// checkpoint event and position invalid, 4 launch, 5 reset, 6 body switch,
// 7 the body's own state, 8 position invalid, 9 slot counter; 255 and 10 and
// above do nothing.
void hero_overrides_apply(HeroCoreRoutines& hero, const HeroSnapshot& snapshot, Play& play, const HeroStepEnv& env,
                          const ItemCallback* item_callback);

}  // namespace qz::game
