// Visit entries: small writes that class code made to other mobys, kept as
// 20-byte entries naming a source and a target moby by (class id, spawn id),
// and replayed on the moby table after the engine rebuilt it.
//
//   byte 0 kind (0 a record field, else private variables), 2..3 target spawn
//   id, 4..5 target class id, 6..7 offset, 8..9 source spawn id, 10..11
//   source class id, 14..17 value, 18 length (at most 4)
#pragma once

#include <cstdint>
#include <span>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct MobyArray;

// Applies the first `count` entries in order. An entry whose source or target
// no longer exists is skipped.
void visit_apply(MobyArray& table, std::span<const VisitEntryBytes> entries, uint64_t count);

}  // namespace qz::game
