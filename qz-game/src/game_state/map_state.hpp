// The level map of the current level: its class picture, its exploration fog
// and the two forms in which a save keeps that fog (2048 bytes a level).
//
// Map coordinates are map pixels, x to the right and y down, 0..511. A fog
// bit of 1 means fogged (not yet seen); 0 means seen or not part of the map.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qz::game {

inline constexpr uint32_t kMapSide = 512;
inline constexpr uint32_t kMapPixelCount = kMapSide * kMapSide;
inline constexpr size_t kMapFogBytes = kMapPixelCount / 8;  // 32768
inline constexpr size_t kMapSaveBytes = 2048;
inline constexpr size_t kMapLevelCount = 19;
inline constexpr size_t kMapTransformBytes = kMapLevelCount * 16;         // 304
inline constexpr size_t kMapColourRuleBytes = kMapLevelCount * 16 * 16;  // 4864
// Colour rules, transforms, then the 19 initial view words (scroll x, y).
inline constexpr size_t kMapTablesBlockBytes = kMapColourRuleBytes + kMapTransformBytes + kMapLevelCount * 8;

// A level's map file, validated by its loader: the whole file and its eight
// section offsets (class tiles, pairs, the fogged and the seen plane, three
// pictures).
struct MapFileView {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::array<uint32_t, 8> offsets{};
    friend bool operator==(const MapFileView&, const MapFileView&) = default;
};

// The pause page's view of one level's map.
struct MapView {
    int32_t scroll_x = 0;
    int32_t scroll_y = 0;
    float zoom = 0.65f;
    friend bool operator==(const MapView&, const MapView&) = default;
};

struct MapState {
    std::array<uint32_t, 16> map_flags{};
    std::vector<uint8_t> fog = std::vector<uint8_t>(kMapFogBytes, 0);
    std::optional<MapFileView> map_file;
    std::shared_ptr<const std::vector<uint8_t>> classes = std::make_shared<const std::vector<uint8_t>>();
    std::shared_ptr<const std::array<uint8_t, kMapTransformBytes>> transforms =
        std::make_shared<const std::array<uint8_t, kMapTransformBytes>>();
    std::shared_ptr<const std::array<uint8_t, kMapColourRuleBytes>> colour_rules =
        std::make_shared<const std::array<uint8_t, kMapColourRuleBytes>>();
    uint32_t level = 0;
    uint32_t condition_word = 0;
    int32_t max_save_size = 0;
    std::array<MapView, kMapLevelCount> views{};
    uint8_t alternate_map = 0;
    uint8_t rotated = 0;
};

MapState map_state_new();

// The level-start state: the tables block (kMapTablesBlockBytes, console
// layout; a shorter block reads as zero past its end), the level, the
// alternate-map flag, the map file and the level's saved fog bytes (empty
// when the save has none).
MapState map_load(std::span<const uint8_t> tables_block, uint32_t level, uint8_t alternate_map,
                  std::optional<MapFileView> map_file, std::span<const uint8_t> saved);

// The 1024 class indices of tile 0..255 (32 x 32 pixels, row by row).
std::array<uint8_t, 1024> decode_map_tile(const MapFileView& file, uint32_t tile);
// The whole class picture, pixel (x, y) at y * 512 + x.
std::vector<uint8_t> decode_map_classes(const MapFileView& file);

// The three ways of building a fog bitmap of 32768 bytes.
std::vector<uint8_t> map_fog_from_classes(std::span<const uint8_t> classes);
std::vector<uint8_t> map_fog_decode_runs(const MapFileView& file, std::span<const uint8_t> saved);
std::vector<uint8_t> map_fog_decode_blocks(std::span<const uint8_t> saved);

// The 2048 save bytes of the state's fog: the run-length form when it fits,
// else the 4 x 4 block form; all zero without a map file. A run-length form
// raises max_save_size to its length.
std::array<uint8_t, kMapSaveBytes> map_fog_encode(MapState& state);

// Fog bit (x, y); x and y must be below 512.
bool map_fog_bit(std::span<const uint8_t> fog, uint32_t x, uint32_t y);

}  // namespace qz::game
