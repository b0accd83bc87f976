// The HUD-side effects of a worn body: the hologram the effect drawing shows
// around the Zuvovuzaz, and the anchor of a body's glow sprite. Both queue a
// deferred effect call for the body moby (dropped when 64 calls wait).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

namespace deferred_kind {
inline constexpr uint8_t kHologram = 18;
inline constexpr uint8_t kBodyGlow = 19;
}  // namespace deferred_kind

// Queues call 18 with the body moby and sets the game state's hologram
// record: the flag, the three points and the colour.
void hologram_publish(ServicesContext& ctx, uint64_t body_moby, uint32_t colour,
                      const std::array<std::array<Ps2Float, 3>, 3>& points);

// The anchor of a body's glow: tag 1 with the world position of the joint.
struct BodyGlowAnchor {
    uint32_t tag = 0;
    std::array<Ps2Float, 3> position{};
    friend bool operator==(const BodyGlowAnchor&, const BodyGlowAnchor&) = default;
};

// The world position of joint list `joint` of the body moby, and call 19
// queued with the body moby.
BodyGlowAnchor body_glow_anchor(ServicesContext& ctx, uint64_t body_moby, uint32_t joint);

}  // namespace qz::game
