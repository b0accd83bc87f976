// The private-variable patches of a visit, applied to a rebuilt moby table:
// what the visit changed in the private blocks of live mobys comes back
// after a death reload to a checkpoint.
#pragma once

#include <span>

#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/moby_table_build.hpp"

namespace qz::game {

// The first live moby (state 252 or below) of the class and spawn id.
MobyRecord* find_live_moby(MobyArray& table, uint16_t class_id, int16_t spawn_id);

// Each patch in order: nothing unless a live moby of its source class and
// spawn id exists; then, for kind 0 that moby, for any other kind the live
// moby of the target class and spawn id (nothing when there is none),
// takes the patch's bytes (at most `length` of them) at `offset` of its
// private-variable block, the block grown with zeros to hold them. The
// number of patches written.
uint64_t moby_visit_patches(MobyArray& table, std::span<const PvarPatch> patches);

}  // namespace qz::game
