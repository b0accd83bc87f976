// The seven glass panes of level 6, drawn from the level's glass meshes by
// one effect hook. Every pane gets a faint grey layer; panes 0 to 2 also a
// bright one, and their grey layer's texture slides with the camera angles
// that the glass controller leaves in the glass angle words. A quad whose
// face points away from the camera (the glass camera words) is left out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/particles/overlay_mesh.hpp"

namespace qz::game {

struct GameState;

// The console words the glass units write for the hook in the same frame.
namespace glass_words {
inline constexpr uint32_t kAngleY = 0x162390;
inline constexpr uint32_t kAngleZ = 0x162394;
inline constexpr uint32_t kCameraX = 0x162398;
inline constexpr uint32_t kCameraY = 0x16239c;
inline constexpr uint32_t kCameraZ = 0x1623a0;
}  // namespace glass_words

// The console addresses of the seven pane records, by pane.
inline constexpr std::array<uint32_t, 7> kGlassPaneAddresses = {0x2fd460, 0x2fd1a0, 0x2fd748, 0x300588,
                                                                0x3003f0, 0x300958, 0x300720};
inline constexpr uint32_t kGlassGreyColour = 0x20202020;
inline constexpr uint32_t kGlassBrightColour = 0x60ffffff;
inline constexpr uint64_t kGlassGreyTexture = 21;
inline constexpr uint64_t kGlassBrightTexture = 42;

// The pane of a record's console address, or nothing.
std::optional<uint32_t> glass_pane_of_address(uint32_t address);

// Quad i of the pane, seen from camera point R, its texture coordinates
// moved by (du, dv), all four corners in the colour; nothing when the quad
// faces away (only while i is below the plane count) or names a vertex or
// coordinate the pane lacks.
std::optional<FxPrim> glass_quad_build(const OverlayMesh& pane, uint64_t i, const BubbleQuad& quad,
                                       const OverlayPoint3& camera, std::array<float, 2> offset, uint32_t colour);

// The batches of the pane record at `address`: two for panes 0 to 2, one
// for 3 to 6 (without quads when the level has no such pane), none for
// another address.
std::vector<FxPrimBatch> glass_pane_hook(const GameState& game, uint32_t address);

}  // namespace qz::game
