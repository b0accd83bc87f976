// The effect items that the unit hooks hand to the engine's effect drawing:
// camera-facing glow squares and batches of effect primitives. They are the
// engine's records (host floats in console world axes, z up); the game logic
// fills them and never reads them back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-game/src/core/digest.hpp"

namespace qz::game {

// One camera-facing square.
struct FxBillboard {
    float half_size = 0;      // half the side, world units
    float camera_offset = 0;  // moved this far from the position toward the camera
    std::array<float, 3> position{};
    // Red, green, blue, alpha from the low byte up; 128 is full intensity.
    // An item whose alpha byte is 0 is not drawn.
    uint32_t colour = 0;
    friend bool operator==(const FxBillboard&, const FxBillboard&) = default;
};

// One effect quad, drawn as the triangles (0, 1, 2) and (1, 2, 3).
struct FxPrim {
    std::array<std::array<float, 2>, 4> uv{};       // u, v of corners 0..3
    std::array<std::array<float, 3>, 4> corners{};  // x, y, z of corners 0..3
    // RGBA per corner, red in the low byte; 0x80 is full intensity. A quad
    // whose four alpha bytes are 0 is skipped.
    std::array<uint32_t, 4> colours{};
    friend bool operator==(const FxPrim&, const FxPrim&) = default;
};

// One batch: the quads of one effect texture with the two batch flags of the
// effect renderer (flag a its signed mode, flag b: the material's default
// pair instead of the mode when nonzero). An empty batch draws nothing.
struct FxPrimBatch {
    std::vector<FxPrim> prims;
    uint64_t texture = 0;  // slot of the level's effect texture table
    uint8_t flag_a = 0;
    uint8_t flag_b = 0;
    friend bool operator==(const FxPrimBatch&, const FxPrimBatch&) = default;
};

// One quad of a single colour (effect call 16): corners in strip order,
// console axes; drawn with uvs (0, 0) (1, 0) (0, 1) (1, 1) unless the alpha
// byte of the colour is 0.
struct FxColourQuad {
    std::array<std::array<float, 3>, 4> corners{};
    uint32_t colour = 0;
    friend bool operator==(const FxColourQuad&, const FxColourQuad&) = default;
};

// A glow square that may hang on the hero's attached items (effect call 19):
// anchor 0 places it at `position`; 1 and 3 at joint `joint` of the first
// shown hand item (1) or head item (3); 2 at `position` in the first hand
// item's frame; 4 above the first antenna by position x.
struct FxAttachedSprite {
    uint8_t anchor = 0;
    uint8_t joint = 0;
    std::array<float, 3> position{};
    float size = 0;
    float push = 0;
    uint32_t colour = 0;  // alpha 0: not drawn
    friend bool operator==(const FxAttachedSprite&, const FxAttachedSprite&) = default;
};

inline void digest_fields(Digest& d, const FxBillboard& b) {
    d.add(b.half_size, b.camera_offset, b.position, b.colour);
}
inline void digest_fields(Digest& d, const FxPrim& p) { d.add(p.uv, p.corners, p.colours); }
inline void digest_fields(Digest& d, const FxPrimBatch& b) { d.add(b.prims, b.texture, b.flag_a, b.flag_b); }

}  // namespace qz::game
