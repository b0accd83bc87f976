// What the pause menu's map page keeps between frames: the map files it has
// loaded, the picture of the shown planet, the hero and the page's view
// flags. The live map state and the shown markers are in the pages' data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/game_state/map_state.hpp"

namespace qz::game {

// Map files by number (the level, or the level + 19 for a second map), a
// miss kept as well.
using MapFileCache = std::map<uint32_t, std::optional<MapFileView>>;

struct MapHeroPosition {
    float x = 0, y = 0;
    float third = 0;  // 0 while no position is known
    float heading = 0;
    friend bool operator==(const MapHeroPosition&, const MapHeroPosition&) = default;
};

struct MarkerPosition {
    float x = 0, y = 0, heading = 0;
    friend bool operator==(const MarkerPosition&, const MarkerPosition&) = default;
};

inline constexpr int32_t kMapPageRebuild = -2;

struct MapPageState {
    MapFileCache files;
    std::shared_ptr<const formats::RgbaPicture> picture;
    uint64_t generation = 0;
    std::array<std::shared_ptr<const formats::RgbaPicture>, 3> images{};
    int32_t shown_planet = kMapPageRebuild;  // above 18: none
    int32_t selected_planet = 0;
    MapHeroPosition hero;
    uint32_t hero_state_kind = 0;
    uint8_t map_visible = 0;
    uint8_t mirrored = 0;
    std::map<int32_t, MarkerPosition> marker_positions;  // the current level's, by marker index
    std::array<int32_t, kMapLevelCount> marker_offsets{};
    std::array<std::optional<std::vector<uint8_t>>, kMapLevelCount> palettes{};  // 1024 bytes each
};

// The record the header's entrance animation reads.
struct MapHeaderAnimation {
    std::array<int32_t, 2> position{};
    int32_t box_width = 0, box_height = 0;
    uint32_t word = 0;
    std::array<float, 6> values{};
    uint16_t zero = 0;
    friend bool operator==(const MapHeaderAnimation&, const MapHeaderAnimation&) = default;
};

}  // namespace qz::game
