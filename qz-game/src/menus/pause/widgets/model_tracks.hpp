// The pause menu's model tracks, one per child widget of the entered page,
// and the menu's model list they index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::game {

inline constexpr size_t kMenuModelTracks = 14;

// One of the menu's model tracks.
struct MenuModelTrack {
    std::array<uint8_t, 85> anim{};
    int32_t word = 0;
    float blend = 0;
    float rate = 0;
    uint8_t model = 0;
    uint8_t sequence = 0;
    uint8_t model_again = 0;
    uint8_t start_sequence = 0;
    uint8_t track_flags = 0;
    uint8_t model_flags = 0;
    uint16_t half = 0;
    uint8_t hold = 0;
    friend bool operator==(const MenuModelTrack&, const MenuModelTrack&) = default;
};
using MenuModelTracks = std::array<MenuModelTrack, kMenuModelTracks>;

// A model of the menu's model list: its sequence count, its flag byte (bit
// 7 a held pose), the byte the tracks copy into model_flags, and the rate of
// each sequence.
struct MenuModelSlot {
    uint8_t sequence_count = 0;
    uint8_t flags = 0;
    uint8_t track_byte = 0;
    std::vector<float> rates;
    friend bool operator==(const MenuModelSlot&, const MenuModelSlot&) = default;
};
using MenuModelList = std::vector<std::optional<MenuModelSlot>>;

}  // namespace qz::game
