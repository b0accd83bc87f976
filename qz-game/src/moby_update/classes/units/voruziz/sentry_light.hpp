// The light of level 14's sentries (see sentry.hpp): the spot the searchlight
// throws on the ground, the light cone from the lamp, the lamp's glow and
// the two rotating rows of sprites of the alarm beacon.
//
// The frame hook (both hook records) stores the viewpoint in the cone table
// and, run for the controller, turns the beacons of its group. The spot
// hook draws one sentry's spot; the cones hook draws the cones, glows and
// beacons of all sentries of the controller's group, farthest first. The
// geometry is plain single precision; the facing matrices come from the
// console's Euler matrix.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct SentryConeTable;
struct ServicesContext;

inline constexpr uint64_t kSentryConeVertices = 82;
inline constexpr uint64_t kSentrySpotTexture = 11, kSentryConeTexture = 22;

// One vertex of half a light cone in the lamp's frame (along the beam, the
// side axis, the third axis), its v, its default alpha and alpha phase.
struct SentryConeVertex {
    float along = 0, side = 0, third = 0, v = 0;
    uint8_t alpha = 0;
    int32_t phase = 0;
};
extern const std::array<SentryConeVertex, kSentryConeVertices> kSentryConeVertexTable;

// The table made: present, the default colours (R, G 0x7F, B 0x50, the
// vertex's alpha) and phases.
void voruziz_sentry_cone_table_make(SentryConeTable& table);

// The frame hook of "U488 8 spot" and "U488 8 cones".
void voruziz_sentry_frame_hook(ServicesContext& ctx, uint64_t row);
// One sentry's spot; none for a row past the table or a short block.
std::optional<FxPrimBatch> voruziz_sentry_spot_fx(const MobyArray& table, const GameState& game, uint64_t row);
// The cone list (texture 22), then the sprite list (texture 11), of the
// controller's group; none for a row past the table.
std::vector<FxPrimBatch> voruziz_sentry_cones_fx(const MobyArray& table, const GameState& game, uint64_t row);

}  // namespace qz::game
