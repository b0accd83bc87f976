// Level 14's electric arcs. Owners (the rail bots, the zappers) claim one of
// the game state's three arc slots, supply their emitter pose and target
// every tick they want their arc and release it; the manager unit "U514 1331"
// steps each supplied slot once a tick (two wavering strands, the end point,
// sparks and flashes at both ends, optional lights) and queues the frame hook
// of "U514 1331 arcs", which rebuilds the arc draw list (glows at both ends,
// a core and a halo ribbon per strand) that the effect drawing copies.
// Plain single precision; the random draws step the context's seed.
//
// An arc lives exactly while its owner supplies it: a slot stepped and not
// supplied again by the manager's next update is released.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/game_state/arc_slots.hpp"

namespace qz::game {

struct GameState;
struct ServicesContext;

inline constexpr uint16_t kArcManagerClass = 1331;
inline constexpr uint32_t kArcsHookAddress = 0x3046F8;  // "U514 1331 arcs", level 14
inline constexpr uint16_t kNarrowArcClass = 28;          // an owner of this class draws half-width ribbons

// The slot the owner holds (used and its owner, slots tried in order).
std::optional<uint64_t> voruziz_arcs_owned(const GameState& game, uint64_t owner);
// True when the owner holds a slot afterwards: an owner holding one keeps it
// unchanged; else the first unused slot is taken (claimed, no lights, the
// flags given, phases and scroll 0). All three held: false.
bool voruziz_arcs_claim(GameState& game, uint64_t owner, int32_t light_flags, int32_t spark_variant);
// The owner's pose and target for this tick: claimed becomes first supply,
// stepped becomes supplied. False when the owner holds no slot.
bool voruziz_arcs_supply(GameState& game, uint64_t owner, const std::array<ArcVec, 4>& source, const ArcVec& target);
// Frees the owner's slot and gives back its lights (an entry below 8 is
// switched off). False when the owner holds no slot.
bool voruziz_arcs_release(GameState& game, uint64_t owner);

// The update entry of "U514 1331": its first update clears every slot and
// lets it run at any distance; then, each tick, frees the slots of dead or
// silent owners, steps the supplied ones and, when it stepped one, queues the
// frame hook (kind 12) and the draw request (kind 9) of the arcs' record.
void voruziz_arcs_update(ServicesContext& ctx, uint64_t row);

// One step of a supplied slot: the strands (laid straight on the first),
// the phases, the end point, the sparks and flashes, the lights.
void voruziz_arcs_generate(ServicesContext& ctx, uint64_t slot);

// The arc's basis: direction d from source to target, side (-d.y, d.x, 0)
// made unit, up = d x side (zero axes for a degenerate arc), origin A.
struct ArcBasis {
    std::array<float, 3> d{}, side{}, up{}, origin{};
};
ArcBasis voruziz_arc_basis(const ArcSlot& s);
// Each local point (x, y, z, -) at origin + x d + y side + z up.
std::vector<std::array<float, 3>> points_to_world(std::span<const ArcVec> local, const ArcBasis& basis);

// The frame hook of "U514 1331 arcs" for the manager's row: replaces the arc
// draw list with six lists per drawn slot (the core and the halo glows at
// both ends, then core and halo ribbons of each strand).
void voruziz_arcs_frame_hook(ServicesContext& ctx, uint64_t row);

}  // namespace qz::game
