// The hero override slots: during the moby run class code cannot touch the
// hero record, so it writes commands into the four override slots of the hero
// snapshot; after the run the tick takes the snapshot back and this
// interpreter carries the slots out against the real hero, then the closing
// fields.
#pragma once

#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/hero/items/items.hpp"

namespace qz::game {

struct HeroOverride;
struct HeroSnapshot;
struct Play;

// The body switch of a kind-5 slot: body from the byte, state from the word,
// the body moby from the reference, its animation state from the block and
// the second word (20 bytes), its class from the short.
BodySwitchRequest body_switch_of(const HeroOverride& o);

// Kinds: 0 state, 1 re-place where the hero stands, 2 animation, 3
// checkpoint event and position invalid, 4 walk to a point (the goal, its
// heading and done word, kept also in the launch fields), 5 body switch (entering a body), 6 end of the body,
// 7 the body's own state, 8 position invalid, 9 slot counter; 255 and 10 and
// above do nothing.
void hero_overrides_apply(HeroCoreRoutines& hero, const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                          const ItemCallback* item_callback);

}  // namespace qz::game
