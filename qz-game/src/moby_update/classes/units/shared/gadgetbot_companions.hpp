// The gadgetbot's two companions and its draw hooks: the bubble (class 302)
// that seals a bot until a strike bursts it, the marker (class 303) that
// pulses at the spawn point while its bot is sealed, the glow sprites of a
// group of bots and the bubble's mesh.
//
// Plain single precision in the order written; the generator, the colour
// blend and the frame scaling are the console's.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kGadgetbotBubbleClass = 302;
inline constexpr uint16_t kGadgetbotMarkerClass = 303;
// The bubble's draw record (level 6) and its texture.
inline constexpr uint32_t kGadgetbotBubbleAddress = 0x2d8738;
inline constexpr uint32_t kGadgetbotBubbleTexture = 41;
// The bubble's block: its eye point at 0.
inline constexpr uint64_t kGadgetbotBubbleBlock = 16;

// A companion of the bot at its position and heading; none when no slot is
// free.
std::optional<uint64_t> gadgetbot_spawn_companion(ServicesContext& ctx, uint64_t bot, uint16_t class_id);

// "U224 302": sealed (state 1) with a grey pulse until a hit that carries
// flag 0x10000 bursts it (smoke, ten chunks, state 2 for 15 scaled frames);
// while drawn it keeps the eye point and asks for its mesh each tick.
void gadgetbot_bubble_update(ServicesContext& ctx, uint64_t row);
// "U224 303": pulses while its bot is sealed, then settles on grey.
void gadgetbot_marker_update(ServicesContext& ctx, uint64_t row);

// The grey pulse of the bubble and the marker at the frame (period 150).
uint32_t gadgetbot_seal_pulse(uint64_t frame);

// "U224 857 glow": three sprites per drawn bot of the row's group (its class
// and block), twice the size while the bots are large.
std::vector<FxBillboard> gadgetbot_glow_items(const MobyArray& table, const GameState& game, uint64_t row,
                                              bool large_bots);

// "U224 302 bubble": the bubble's faces that look toward its eye point, each
// a quad of its mesh turned into the world (texture 41, faint grey); within
// 16 of the eye in x and y the corners take sphere-mapped coordinates, else
// the mesh's own. None without a mesh, for a row past the table or a block
// shorter than 16 bytes. The loader gives every face its point and normal
// and only vertex indices inside the table; a mesh without them stops the
// program.
std::optional<FxPrimBatch> gadgetbot_bubble_batch(const MobyArray& table, uint64_t row, const BubbleMesh* mesh);

// The sphere-map coordinates of a unit reflection: (0.5, 0.5) for a zero one.
std::array<float, 2> bubble_sphere_map_step(const std::array<float, 3>& reflection);

}  // namespace qz::game
