// How the presentation (cut-scenes, menus, vendor screens) changes the hero
// outside a tick: through the game state's hero snapshot, whose override
// slots the game logic applies to the hero record on its next tick. A
// snapshot is taken as current only while it is stamped with the frame
// counter and not marked empty (class code reads an older one as absent);
// where there is none, a fresh one is built from the hero record, stamped
// and stored.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/hero_snapshot.hpp"

namespace qz::game {
struct Play;
}

namespace qz::engine::scene_render {

// The cut-scene state the hero is parked in while a scene plays.
inline constexpr uint32_t kHeroSceneState = 100;

// The snapshot of this frame: the stored one when it is current, else a
// fresh one built from the hero record, stamped with the frame counter and
// stored.
game::HeroSnapshot& hero_snapshot_of_frame(game::Play& play);

// The set-state override {kind 0, argument `argument`, state `state`}.
game::HeroOverride hero_state_override(uint32_t state, uint8_t argument = 1);

// Puts the override into the first free slot of the frame's snapshot; when
// all four are in use it is dropped (false).
bool hero_override_push_current(game::Play& play, const game::HeroOverride& entry);

// Releases the hero from the cut-scene state: in state 100 the override
// {0, argument 1, state 0} goes into the frame's snapshot. In any other
// state nothing changes and no snapshot is built.
void hero_release_after_scene(game::Play& play);

// The hero-byte override pair (applied to the hero record's scene byte on
// the next tick): flag 1 with `value`, in the frame's snapshot.
void hero_byte_override(game::Play& play, uint8_t value);

}  // namespace qz::engine::scene_render
