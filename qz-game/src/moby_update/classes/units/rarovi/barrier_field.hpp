// The energy barrier of level 15 ("U535 78", class 78). Its own model is
// never drawn: the barrier shows as six shimmering layers that its effect
// hook ("U535 78 shimmer") builds, throws 16 sparkle motes a tick, hums, and
// keeps the point where the hero's look point meets its plane. It stays up
// until its link moby reaches state 2 or its respawn group is done, then
// fades out over 60 frames and stays down.
//
// Its local frame: matrix rows 0, 1 and 2 are its x, y and z axes; the
// plane spans y from -5 to 5 and z from 0 to 5 (the fading top strip 5 to
// 6); the layers lie at x = -0.25 + 0.1 i.
//
// Block (grown to 24 bytes every tick): 0 contact point (vec4, all zero when
// the hero is not in front of the plane); 16 link (i32 moby index, -1 none);
// 20 fade counter (i32). The unit byte keeps the hum's voice (255 none).
// States: 0 setup, 1 up, 2 fading, 3 down. Plain single precision with the
// host maths; the console's generator.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct ServicesContext;

inline constexpr uint16_t kBarrierFieldClass = 78;
inline constexpr uint32_t kBarrierFieldLevel = 15;
inline constexpr uint32_t kBarrierFieldShimmerAddress = 0x2a3138;
inline constexpr uint64_t kBarrierFieldTexture = 44;

namespace barrier_field_pvar {
inline constexpr uint64_t kContact = 0;
inline constexpr uint64_t kLink = 16;
inline constexpr uint64_t kFade = 20;
inline constexpr uint64_t kBlock = 24;
}  // namespace barrier_field_pvar

namespace barrier_field_state {
inline constexpr uint8_t kSetup = 0, kUp = 1, kFading = 2, kDown = 3;
}  // namespace barrier_field_state

// What the layers are built from: the barrier's position and axes, the
// frame counter and the fade counter.
struct BarrierFieldFrame {
    std::array<std::array<float, 3>, 3> rows{};
    std::array<float, 3> position{};
    uint64_t frame = 0;
    int32_t fade = 0;
};

// "U535 78".
void rarovi_barrier_field_update(ServicesContext& ctx, uint64_t slot);

// The local corner (x, y, z) in the world: position + x row 0 + y row 1 +
// z row 2, in that order.
std::array<float, 3> barrier_field_corner(const BarrierFieldFrame& frame, float x, float y, float z);
// The draw groups of layers [first, end), two quads each (the film and the
// strip above it fading to black); layers past the sixth give nothing.
FxBatches barrier_field_layers(const BarrierFieldFrame& frame, uint32_t first, uint32_t end);
// The effect hook: the six layers of the moby, or nothing for a slot past
// the table or a block shorter than 24 bytes.
FxBatches barrier_field_shimmer(const MobyArray& table, const GameState& game, uint64_t slot);

}  // namespace qz::game
