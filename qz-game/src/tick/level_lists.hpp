// The tick's gathering of the level's lists that the hero's gadgets and the
// hoverboard read through the tick view: the Vivavezev's swing targets from
// the special-class records (classes 758 and 803), the grind paths from the
// level's path list, and the track record from the held moby's record.
#pragma once

#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/hero/hero_level_lists.hpp"

namespace qz::game {

struct HeldMobyRecord;
struct SpecialClassRecord;
class TickStateServices;

// A Vivavezev target from its special-class record. The record's row is the
// handle, its position the point and its heading the facing; a target whose
// flags bit 0 is set (a dormant one) has kind 2 and cannot be used, the
// others kind 1. The rope's values are the private block's floats at 12
// (rest length) and 16 (largest speed), 36, 40 and 44 (stiffness, damping
// and largest change per frame), and the word at 52 is the turn flag.
SwingTarget swing_target_of(const SpecialClassRecord& record);
std::vector<SwingTarget> swing_targets_of(std::span<const SpecialClassRecord> records);

// The hoverboard track from the record of the moby the rider is bound to:
// its first path is the course and its second the respawn points; its three
// groups are the gates, rings and pickups (member position, rows, slot, the
// first block word as the points, class and scene state); the block words
// 0, 1 and 2 give the track number, the race start flag and the scoring
// flag (their low bytes for the two flags).
TrackRecord track_record_of(const HeldMobyRecord& held);

// The level's path list, each path with its points: copies of paths 0, 1,
// ... up to the first index the services do not know.
std::vector<std::vector<formats::Ps2Vec>> level_path_list(TickStateServices& services);

struct TickContext;

// Fills the context's swing targets (from its special-class records), grind
// paths (through the services, none without them) and track record (from its
// held record, absent without one).
void level_lists_gather(TickContext& context, TickStateServices* services);

}  // namespace qz::game
