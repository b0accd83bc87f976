// Scene cameras: cut-scenes, the title sequence and space-travel scenes move
// their camera by one 32-byte key per frame. A key becomes a camera with the
// console's own sine and cosine (the vector unit's series), in console
// arithmetic throughout, so that the camera matches the console frame for
// frame whatever words the key holds.
#pragma once

#include <array>
#include <cstdint>

#include "qz-formats/src/level/scene.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

// The key as stored in a chunk's camera table: position, cut byte, the three
// Euler angles in radians and, in `value`, the bits of the field-of-view
// tangent (tan of half the horizontal field of view).
using SceneCameraKey = formats::SceneCameraFrame;

using CameraAxis = std::array<Ps2Float, 3>;

struct SceneCamera {
    CameraAxis position{};  // the key's words, bit for bit
    CameraAxis forward{};   // the third rotated row, negated
    CameraAxis side{};      // the first rotated row, negated
    CameraAxis up{};        // the second rotated row
    Ps2Float fov_tangent;   // the key's word, bit for bit
    uint8_t cut = 0;        // 1 when the key's cut byte is non-zero
    friend bool operator==(const SceneCamera&, const SceneCamera&) = default;
};
void digest_fields(Digest& d, const SceneCamera& c);

struct VuSinCos {
    Ps2Float sin, cos;
    friend bool operator==(const VuSinCos&, const VuSinCos&) = default;
};

// Sine and cosine of `a` radians as the vector unit computes them: the cosine
// is the sine series at pi/2 - |a|, the sine the square root of 1 - cos^2
// with the sign of a (a zero-exponent a counts as positive).
VuSinCos vu_sincos(Ps2Float a);

// Lanes 0 to 2 of v, each sign-flipped when negating; an exponent-255 lane
// becomes the largest finite magnitude with the resulting sign.
CameraAxis basis_row_pick(const Ps2Vec& v, bool negate);

// The camera of a key: the unit rows pushed through the rotations about x,
// then y, then z.
SceneCamera scene_camera_eval(const SceneCameraKey& key);

}  // namespace qz::game
