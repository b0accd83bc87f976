// The pools of levels 15 and 17: "U552 1408", "U552 1409", "U552 1565",
// "U552 1567" (level 15) and "U552 1405", "U552 1406", "U552 1407",
// "U607 1426" (level 17). A pool moby is never drawn itself: each tick it
// turns its wave angle (one turn in the entry's period, scaled by the frame
// scale), sets its texture scroll from the frame counter and queues the
// draw of its "... draw" row. The draw turns the pool's water strips (its
// wave-mesh entry's group in the game state's pool strips) into quads, two
// vertices a step, whose heights ripple with the distance from the pool's
// centre, once for each of two texture layers scrolling apart.
//
// Block (grown to 16 bytes): 0 the wave angle of the previous tick, 4 the
// wave angle (radians, in [-pi, pi)), 8 the texture scroll. State 0 until
// its first tick (colour 64, 64, 64), then 1. Plain single precision with
// the host maths; the period's product and the ripple phase's reduction are
// the console's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct MobyRecord;
struct ServicesContext;
struct WaveMeshParams;

inline constexpr uint64_t kWaveMeshTexture = 45;

namespace wave_mesh_pvar {
inline constexpr uint64_t kLastAngle = 0;
inline constexpr uint64_t kAngle = 4;
inline constexpr uint64_t kScroll = 8;
inline constexpr uint64_t kBlock = 16;
}  // namespace wave_mesh_pvar

// One tick of the pool of wave-mesh entry `record` (0 to 7).
void wave_mesh_update(ServicesContext& ctx, uint64_t row, uint32_t record);

// The eight update rows, each with its entry.
template <uint32_t Record>
void wave_mesh_update_of(ServicesContext& ctx, uint64_t row) {
    wave_mesh_update(ctx, row, Record);
}

// The entry of a pool's draw or update routine on its level, or none.
std::optional<uint32_t> wave_mesh_record_of(uint32_t level, uint32_t address);

// The strip's points placed at the moby, scaled and rippled by the angle.
std::vector<std::array<float, 3>> wave_mesh_vertices(std::span<const std::array<Ps2Float, 3>> points, float angle,
                                                     const WaveMeshParams& params, const MobyRecord& moby);

// The pool's quads, both layers, texture 45. None for a (level, address)
// of no entry, a row past the table, a block of 15 bytes or less, or no
// strips for the entry in the game state.
FxBatch wave_mesh_draw(const MobyArray& table, const GameState& game, uint32_t level, uint32_t address, uint64_t row);

}  // namespace qz::game
