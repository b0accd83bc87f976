// The pause menu's tables, read once from the level overlay when the menus
// are set up: each planet's goals and map markers, two word lists, six
// header words, the globe insets and the addresses of 39 pages and widgets.
// Fixed addresses are the reference overlay's and go through the overlay's
// address map; list pointers read out of the tables are used as they stand.
// Nothing fails: what cannot be read is empty or 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/game_state/map_state.hpp"

namespace qz::game {

inline constexpr size_t kPausePlanets = 19;

struct GoalEntry {
    uint16_t word_a = 0;
    uint32_t word_b = 0;
    uint16_t word_c = 0;
    uint32_t word_d = 0;
    uint16_t hint0 = 0;
    uint16_t hint1 = 0;
    int16_t hint2 = 0;
    int16_t hint3 = 0;
    uint32_t word_j = 0;
    uint32_t word_k = 0;
    uint16_t text_id = 0;
    uint16_t hint0_again = 0;
    uint16_t flags = 0;  // bit 1: never listed; bit 0: not listed once completed
    uint16_t state = 0;  // 0 not listed, 1 listed, 2 completed
    uint16_t hint_level = 0;
    uint16_t word_e = 0;
    friend bool operator==(const GoalEntry&, const GoalEntry&) = default;
};

struct MapMarkerEntry {
    uint32_t x = 0, y = 0, z = 0;  // console floats
    uint16_t word_a = 0;
    uint16_t word_b = 0;
    uint16_t flags = 0;
    std::array<uint16_t, 7> words_c_to_i{};
    uint16_t word_j = 0;
    uint8_t shown = 0;  // set by the map page
    friend bool operator==(const MapMarkerEntry&, const MapMarkerEntry&) = default;
};

struct PauseTables {
    std::vector<std::vector<GoalEntry>> goals = std::vector<std::vector<GoalEntry>>(kPausePlanets);
    std::vector<std::vector<MapMarkerEntry>> map_markers = std::vector<std::vector<MapMarkerEntry>>(kPausePlanets);
    std::vector<uint32_t> words64 = std::vector<uint32_t>(64, 0);
    std::vector<uint32_t> words20 = std::vector<uint32_t>(20, 0);
    std::array<uint32_t, 6> header{};
    friend bool operator==(const PauseTables&, const PauseTables&) = default;
};

// The pause pages' data; the pages own every field after the tables.
struct PausePageData {
    std::vector<uint32_t> globe_insets = std::vector<uint32_t>(kPausePlanets, 0);
    PauseTables tables;
    std::vector<GoalEntry> current_goals;
    std::vector<MapMarkerEntry> current_map_markers;
    MapState map_state = map_state_new();
    uint64_t globe_set = 0;
    std::array<std::optional<uint32_t>, 3> globe_pictures{};
    int32_t globe_planet = -1;
};

inline constexpr size_t kMenuAddressCount = 39;
struct MenuAddressTable {
    std::array<uint32_t, kMenuAddressCount> addresses{};
    friend bool operator==(const MenuAddressTable&, const MenuAddressTable&) = default;
};
// The reference addresses of the table's entries, in entry order.
extern const std::array<uint32_t, kMenuAddressCount> kMenuReferenceAddresses;

// The entries that the Port Options page uses.
inline constexpr size_t kMenuOptionsPage = 27;
inline constexpr size_t kMenuOptionsList = 28;
inline constexpr size_t kMenuOptionsDescription = 29;
inline constexpr size_t kMenuOptionsInsertBefore = 30;
inline constexpr size_t kMenuSecondPortParent = 31;
inline constexpr size_t kMenuPortTemplate = 33;

PauseTables pause_tables_new(const formats::OverlayImage& overlay);
PausePageData pause_page_data_new(const formats::OverlayImage& overlay);
MenuAddressTable menu_address_table_new(const formats::OverlayImage& overlay);

}  // namespace qz::game
