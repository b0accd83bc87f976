// The sand nest of level 2: it stands in the sand with three points of
// health and at its interval (lengthened by its group's delay) launches a
// sand shark of its group that waits hidden in state 26 toward the shark's
// home point. A hit knocks it about; a lethal hit flings it away, and where
// the flight lands it explodes and leaves four debris mobys. It keeps the
// counts of its counter moby: 336 the living nests, 332 the sharks it
// launched that still live (the counts wrap like the console's words).
// Plain single precision; frame counts through the frame-time factor; no
// random draws of its own.
//
// Private block (at least 228 bytes, else the nest does nothing): 32 the
// sense record (health first), 36 sense word, 46 recall byte (2: the nest
// removes itself), 96 flash record, 112 rig record (136 horizontal and 140
// vertical launch speed, 148 rig word, 192/196 rig values), 212 launch
// interval (frames), 216 launch countdown, 224 counter moby (-1 none).
#pragma once

#include <cstdint>
#include <optional>

namespace qz::game {

struct ServicesContext;

inline constexpr uint64_t kSandNestBlock = 228;

// The unit's update ("U101 668").
void sand_nest_update(ServicesContext& ctx, uint64_t moby);

// The first shark of the nest's group waiting in state 26: linked to the
// nest (tag 1), given at most the nest's reward, which keeps at least 1.
std::optional<uint64_t> sand_nest_claim_shark(ServicesContext& ctx, uint64_t nest);

}  // namespace qz::game
