// The per-level water fields of the game state beside the water bodies: the
// water plane that the water-plane manager keeps over the hero and the
// splash routines read, the 27 slots in which the sea and liquid kinds keep
// their animation (phases, heights, fade), one per sea kind row, and the ride
// record (what the hero rides, if anything) that the swinging water checks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qz::game {

struct WaterPlane {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float height = 0.0f;
    float radius = 48.0f;
    uint32_t active = 0;
    friend bool operator==(const WaterPlane&, const WaterPlane&) = default;
};

struct SeaSlot {
    std::array<float, 4> phases{};  // ocean and Rerer liquid; env overlay: the first two
    std::array<float, 2> phase_pair_b{};  // Rerer liquid
    float height = 0.0f;                  // liquid grid surface
    std::array<float, 2> last_hero_xy{};  // ocean
    float last_hero_z = 0.0f;
    float wobble = 0.0f;  // ocean: the current wave offset
    float wobble_base = 0.0f;
    std::array<float, 4> pool_phases{};
    std::array<float, 2> pool_pair_1{};
    std::array<float, 2> pool_offsets{};
    std::array<float, 2> pool_pair_2{};
    std::array<float, 2> pool_pair_3{};
    std::array<float, 2> pool_pair_4{};
    uint8_t pool_alpha = 0;
    std::array<uint8_t, 3> pool_pad{};  // zeroed with the pool fields
    uint8_t style = 0;                  // liquid grid: flags byte 0 of the row; Vazera liquids: 128
    uint8_t started = 0;                // 1 once the slot has been set up
    friend bool operator==(const SeaSlot&, const SeaSlot&) = default;
};

inline constexpr size_t kSeaSlotCount = 27;

struct RideRecord {
    uint32_t active = 0;
    uint64_t moby = 0;
    friend bool operator==(const RideRecord&, const RideRecord&) = default;
};

}  // namespace qz::game
