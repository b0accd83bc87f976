// The moby table's and the moby collision's calls that reach into the game
// state: they sit with the game state, which holds the grid and the class map
// they change.
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"

namespace qz::game {

void install_class_collisions(GameState& state, std::span<const formats::LevelMobyCollision> classes) {
    state.class_collisions = build_class_collision_map(classes);
}

void despawn_moby_at(MobyArray& table, GameState& state, uint64_t slot, uint64_t frame) {
    MobyRecord& m = table[slot];
    m.state = slot >= table.first_dynamic ? moby_state::kRemoved : moby_state::kRemovedStatic;
    m.free_since = strict_add(frame, 2);
    if ((m.grid_rect >> 24) < 128) {
        grid_remove_slot(spatial_grid_make_mut(state.spatial_grid), static_cast<uint16_t>(slot & 0xffff), m.grid_rect);
    }
    m.grid_rect = kNoGridCells;
}

}  // namespace qz::game
