/*
 * Turns pad bytes into a movement of the free-fly point relative to the camera, and the point into
 * a hero position in the game's number format.
 */
#include "qz-engine/src/gameplay/free_fly.hpp"

#include <algorithm>
#include <cmath>

#include "qz-engine/src/gameplay/tick_system.hpp"

namespace qz::engine::gameplay {

namespace {

// Byte 0 gives -1 and 255 gives 1. No byte gives exactly 0: 128 yields about 0.004.
float stick_value(uint8_t byte) { return std::clamp((float(byte) - 127.5f) / 127.5f, -1.0f, 1.0f); }

formats::Ps2Float flushed(float v) {
    const formats::Ps2Float f = formats::Ps2Float::from_host(v);
    return f.exponent() == 0 ? formats::Ps2Float::from_bits(f.bits & 0x80000000u) : f;
}

}  // namespace

FreeFlyInput free_fly_input(const game::PadFrame& pad) {
    return FreeFlyInput{pad.buttons, {stick_value(pad.left_x), stick_value(pad.left_y)}};
}

std::array<float, 3> free_fly_step(const std::array<float, 3>& point, const std::array<float, 3>& camera,
                                   const FreeFlyInput& input) {
    const float cx = finite_or_largest(camera[0]), cy = finite_or_largest(camera[1]);
    const float dx = point[0] - cx, dy = point[1] - cy;
    // The floor avoids a division by zero when the point is straight above the camera; the stick
    // then moves nothing.
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float ux = dx / length, uy = dy / length;
    const float v = (input.buttons & 0x0002) ? 0.6f : 0.2f;
    const float sx = input.stick[0], sy = input.stick[1];
    const float up = (input.buttons & 0x0008) || (input.buttons & 0x0040) ? 1.0f : 0.0f;
    const float down = (input.buttons & 0x0004) ? 1.0f : 0.0f;
    // With the camera at (0, 0) and the point at (10, 0), stick up (sy = -1) at 0.2 gives x =
    // 10.2, and stick right gives y = -0.2.
    return {point[0] + v * (uy * sx - ux * sy), point[1] - v * (uy * sy + ux * sx), point[2] + v * (up - down)};
}

formats::Ps2Vec free_fly_hero_position(const std::array<float, 3>& point) {
    return {flushed(point[0]), flushed(point[1]), flushed(point[2]), {}};
}

}  // namespace qz::engine::gameplay
