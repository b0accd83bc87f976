#pragma once

// The level-17 ship's status, the fleet sky's shared values and the remote
// view's takeover of the HUD. Zero at level start; the fleet's units write
// them, the ship's HUD hook and the ship pickups read them.

#include <array>
#include <cstdint>

namespace qz::game {

// Who holds the HUD this frame: set with the frame as its stamp.
struct HudOverrideStamp {
    uint64_t active = 0;
    uint64_t stamp = 0;
    uint8_t kind = 0;  // 1 remote view, 2 ship
    friend bool operator==(const HudOverrideStamp&, const HudOverrideStamp&) = default;
};

struct ShipStatus {
    uint64_t active = 0;
    uint64_t ship_row = 0;
    float health = 0;
    float health_max = 0;
    float third = 0;
    int32_t display_health = 0;
    uint16_t class_id = 0;
    // Missile count, missile limit, four further counts and the flag byte
    // (bit 0: the ship is asked to land the hero; bit 1: it is at an edge of
    // its combat area).
    std::array<uint8_t, 8> bytes{};
    HudOverrideStamp hud_override;
    friend bool operator==(const ShipStatus&, const ShipStatus&) = default;
};

inline constexpr size_t kShipMissiles = 0, kShipMissileLimit = 1, kShipFlags = 6;

struct SkyEffects {
    std::array<float, 2> scroll{};
    std::array<float, 2> previous_scroll{};
    std::array<float, 5> pulses{};      // 0..1
    std::array<float, 5> directions{};
    std::array<float, 5> phases{};
    std::array<float, 3> viewer{};
    friend bool operator==(const SkyEffects&, const SkyEffects&) = default;
};

// The remote view's flag and timer, and the HUD panel's state byte with its
// count and pending entry, which a takeover moves.
struct RemoteView {
    uint8_t flag = 0;
    int32_t timer = 0;
    uint8_t panel_state = 0;
    int32_t panel_count = 0;
    int32_t panel_pending = 0;
    friend bool operator==(const RemoteView&, const RemoteView&) = default;
};

}  // namespace qz::game
