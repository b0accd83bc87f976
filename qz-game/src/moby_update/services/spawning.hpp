// Spawning, removal and the bounds refresh of class code: the slot operations
// of the moby table wrapped with the spawn template and animation defaults
// of the class provider, the game state's blend-snapshot list, the frame
// counter and the spatial grid.
#pragma once

#include <cstdint>

#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::game {

class MobyClassProvider;
struct ServicesContext;

// A moby of class `class_id` in the first slot a spawn may take, with the
// class's spawn template and the looping sound and trigger count of its
// first sequence; its blend-snapshot entry starts empty. Nothing changes when
// no slot is free.
SlotSpawn spawn_moby(ServicesContext& ctx, uint16_t class_id);
// Its two steps: the slot with the template and the sequence defaults, and
// the empty blend-snapshot entry of a taken slot.
SlotSpawn spawn_moby_slot(MobyArray& table, const MobyClassProvider& classes, uint16_t class_id, uint64_t frame);
void blend_snapshot_clear(GameState& game, uint64_t slot);

// Releases the slot at the context's frame and takes it out of the grid
// (made uniquely owned first); the record stays readable.
void despawn_moby(ServicesContext& ctx, uint64_t slot);

// Recomputes the moby's matrix and bounds; a moby kept in the grid and in a
// state below 128 then moves to the cells of its new bounds when they lie
// inside the grid and differ from the stored ones.
void moby_refresh_grid(GameState& game, MobyArray& table, const MobyClassProvider& classes, uint64_t slot);

// The grid upkeep of the update step and of moby_refresh_grid: the cell move
// alone, for a moby whose bounds are current.
void moby_grid_upkeep(GameState& game, MobyRecord& moby, uint64_t slot);

// Gives a live moby another class and sets the class-dependent fields as a
// spawn of that class would: the class id always; with a spawn template also
// the priority, the applied sequence 255 and the has-class byte (the
// template's simple byte with its lowest bit flipped); with a full (not
// simple) template besides the scale, the looping-sound and trigger-count
// bytes of the settled sequence's entry in the new class's data (255 and 0
// for no settled sequence; unchanged when the class data lacks it), the
// template byte and the kept-in-grid byte, and then the bounds and grid
// refresh, run with flag 0x100 held set and the flags word restored after.
void moby_change_class(ServicesContext& ctx, uint64_t slot, uint16_t class_id);

}  // namespace qz::game
