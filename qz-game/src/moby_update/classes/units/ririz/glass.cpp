/*
 * Turns a pane record's console address into batches of textured quads for drawing.
 * glass_pane_hook finds the pane and reads the camera point and slide angles from console words,
 * which must already hold this frame's values. It then builds one or two layers, each walking the
 * pane's quads, dropping those that face away and resolving the corners of the rest. Nothing here
 * changes the game state.
 */
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"

#include <bit>
#include <span>

#include "qz-game/src/cameras/quad/quad_corners.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"

namespace qz::game {

namespace {

float glass_word_f32(const GameState& game, uint32_t address) {
    return std::bit_cast<float>(ps2_global_read(game.console_globals, address));
}

// True when the quad's plane faces away from the camera (a NaN keeps it).
bool glass_faces_away(const OverlayMesh& pane, uint64_t i, const OverlayPoint3& camera) {
    // A quad without a stored plane cannot be tested and is kept.
    if (!pane.extra || i >= pane.extra->size()) return false;
    const auto& [point, normal] = (*pane.extra)[i];
    const hv::Vec3 d = hv::sub(point, camera);
    // The dot product is positive when the normal points the same way as the view. With the camera
    // at the origin, a point (0, 0, 5) and normal (0, 0, 1) give 1, so the quad is dropped. A
    // camera exactly on the point gives 0 / 0, a NaN, and the quad stays.
    const float facing = hv::dot(d, normal) / hv::length(d);
    return facing > 0.0f;
}

std::optional<FxPrim> glass_quad_from(const UnitMesh& mesh, const OverlayMesh& pane, uint64_t i,
                                      const BubbleQuad& quad, const OverlayPoint3& camera, std::array<float, 2> offset,
                                      uint32_t colour) {
    if (glass_faces_away(pane, i, camera)) return std::nullopt;
    const std::array<QuadCornerRef, 4> refs = overlay_corner_refs(quad);
    const auto corners = quad_corner_positions(refs, mesh);
    if (!corners) return std::nullopt;
    const auto uvs = quad_corner_uvs_scrolled(refs, mesh, offset.data());
    if (!uvs) return std::nullopt;
    FxPrim prim;
    for (size_t k = 0; k < 4; ++k) {
        prim.corners[k] = {(*corners)[k].x, (*corners)[k].y, (*corners)[k].z};
        prim.uv[k] = {(*uvs)[k].u, (*uvs)[k].v};
        prim.colours[k] = colour;
    }
    return prim;
}

// A missing pane still yields a batch with its texture set but no quads, so the number of batches
// depends only on the pane index.
FxPrimBatch glass_layer(const OverlayMesh* pane, const OverlayPoint3& camera, std::array<float, 2> offset,
                        uint32_t colour, uint64_t texture) {
    FxPrimBatch batch;
    batch.texture = texture;
    if (pane == nullptr) return batch;
    // Built once per layer and shared by all its quads, while glass_quad_build makes its own for a
    // single quad.
    const UnitMesh mesh = overlay_unit_mesh(*pane);
    batch.prims.reserve(pane->quads.size());
    for (uint64_t i = 0; i < pane->quads.size(); ++i) {
        // A quad that faces away or has a bad reference is left out alone, and the others still
        // draw.
        if (auto prim = glass_quad_from(mesh, *pane, i, pane->quads[i], camera, offset, colour))
            batch.prims.push_back(*prim);
    }
    return batch;
}

}  // namespace

// The position in the address table is the pane number, so the table's order must match that of
// the level's glass meshes.
std::optional<uint32_t> glass_pane_of_address(uint32_t address) {
    for (uint32_t pane = 0; pane < kGlassPaneAddresses.size(); ++pane)
        if (kGlassPaneAddresses[pane] == address) return pane;
    return std::nullopt;
}

std::optional<FxPrim> glass_quad_build(const OverlayMesh& pane, uint64_t i, const BubbleQuad& quad,
                                       const OverlayPoint3& camera, std::array<float, 2> offset, uint32_t colour) {
    return glass_quad_from(overlay_unit_mesh(pane), pane, i, quad, camera, offset, colour);
}

std::vector<FxPrimBatch> glass_pane_hook(const GameState& game, uint32_t address) {
    const std::optional<uint32_t> index = glass_pane_of_address(address);
    if (!index) return {};
    const OverlayPoint3 camera = {glass_word_f32(game, glass_words::kCameraX),
                                  glass_word_f32(game, glass_words::kCameraY),
                                  glass_word_f32(game, glass_words::kCameraZ)};
    const OverlayMesh* pane =
        game.glass_meshes && *index < game.glass_meshes->size() ? &(*game.glass_meshes)[*index] : nullptr;
    if (*index >= 3) return {glass_layer(pane, camera, {0.0f, 0.0f}, kGlassGreyColour, kGlassGreyTexture)};
    // The texture slides by half of each angle: the z angle moves u and the y angle moves v. An
    // angle of 0.6 shifts the texture by 0.3.
    const std::array<float, 2> slide = {glass_word_f32(game, glass_words::kAngleZ) * 0.5f,
                                        glass_word_f32(game, glass_words::kAngleY) * 0.5f};
    std::vector<FxPrimBatch> out;
    // The grey layer comes first and the bright one, which does not slide, second.
    out.push_back(glass_layer(pane, camera, slide, kGlassGreyColour, kGlassGreyTexture));
    out.push_back(glass_layer(pane, camera, {0.0f, 0.0f}, kGlassBrightColour, kGlassBrightTexture));
    return out;
}

}  // namespace qz::game
