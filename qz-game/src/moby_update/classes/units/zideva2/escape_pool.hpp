// The pool of level 18 ("U594 1402"): a liquid surface that rises and sinks
// between two heights as the hydro gadget acts on it (the signal byte's bits
// 0x08 raise it, 0x04 lower it), keeps the heights of its group in step,
// remembers being raised in a console word and in the per-level byte table,
// and queues the draw of one of three pool meshes every tick (mesh 1 also
// drives the shared wave phase). The draw ("U594 1402 mesh 0/1/2", all
// three alike) lays the level's pool mesh of the moby's mesh number out as
// grey, half-transparent quads, lifted by how far the pool stands above its
// low height and with the texture slid along u by the wave phase.
//
// Plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/particles/overlay_mesh.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kEscapePoolClass = 1402;
inline constexpr uint32_t kEscapePoolLevel = 18;
// The console words: the instances set up, raised (1) or lowered, the f32
// wave phase in [0, 1) the mesh draw reads.
inline constexpr uint32_t kPoolCountWord = 0x1622f8, kPoolRaisedWord = 0x1622fc, kPoolWaveWord = 0x162308;
// The level-18 records of the three mesh draws ("U594 1402 mesh 0/1/2").
inline constexpr std::array<uint32_t, 3> kPoolMeshAddresses{0x2f2970, 0x2f2620, 0x2f27c8};
// The level byte that remembers the pool lowered once.
inline constexpr uint64_t kPoolLoweredByte = 126;

namespace escape_pool_pvar {
inline constexpr uint64_t kLow = 0x00;        // f32 height
inline constexpr uint64_t kHigh = 0x04;       // f32 height
inline constexpr uint64_t kStartMode = 0x08;  // u32: 0 start high, else follow the hydro gadget
inline constexpr uint64_t kMesh = 0x14;       // u32: 0..2, above 2 none
inline constexpr uint64_t kSpeed = 0x18;      // f32
inline constexpr uint64_t kOrder = 0x1c;      // i32: its set-up number
inline constexpr uint64_t kBlock = 32;
}  // namespace escape_pool_pvar

namespace escape_pool_state {
inline constexpr uint8_t kSetUp = 0, kChoose = 1, kLow = 2, kHigh = 3;
}

// One tick of the height toward the f32 at the offset (1/900 a tick faster
// or slower, 1/15 a tick at the most, the speed kept at 0x18).
void pool_level_seek(MobyArray& table, uint64_t row, uint64_t offset);

// "U594 1402": the update entry, once a tick for each pool.
void pool_level_update(ServicesContext& ctx, uint64_t row);

// The mesh draw's texture slot and its colour (R, G, B 80, A 64, red in the
// low byte).
inline constexpr uint64_t kPoolMeshTexture = 43;
inline constexpr uint32_t kPoolMeshColour = 0x40505050;

// One quad of the mesh: corners 0..3 as stored, each position's z + dz and
// each texture coordinate's u + du; none when a corner's position or texture
// index is past its list.
std::optional<FxPrim> ririz_escape_mesh_quad(const BubbleQuad& quad, const UnitMesh& mesh, float dz, float du);

// The mesh's quads in order, those that cannot be built left out.
std::vector<FxPrim> ririz_escape_mesh_items(const OverlayMesh& mesh, float dz, float du);

// "U594 1402 mesh 0/1/2": the pool's mesh (the i32 at 0x14) of the game
// state's pool meshes, dz the moby's z less its low height (0x00), du the
// wave phase word's bits (0 when absent), in one batch of texture 43 and
// flags 0, 0. None for a row past the table, a block shorter than 32 bytes,
// no pool meshes, or a mesh number below 0 or past the list.
std::optional<FxPrimBatch> ririz_escape_mesh_hook(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
