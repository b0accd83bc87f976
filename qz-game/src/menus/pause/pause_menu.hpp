// The pause menu's state as far as the pause pages use it: the widget and
// page maps keyed by console address, the two link lists, the menu
// addresses and the pages' data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/src/menus/pause/map_page/map_page_state.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"

namespace qz::game {

struct WidgetEntry {
    uint32_t target = 0;
    int16_t text_id = 0;
    uint16_t kind = 0;
    uint32_t zero = 0;
    friend bool operator==(const WidgetEntry&, const WidgetEntry&) = default;
};

struct WidgetRecord {
    uint8_t kind = 0;
    uint32_t first_word = 0;
    std::array<int32_t, 2> position{};  // a list's scroll pair
    int32_t count = 0;
    int32_t current = 0;
    std::array<int32_t, 20> selections{};  // per planet (kind 9)
    std::vector<int32_t> texts;            // text ids
    int32_t text_table = 0;                // the rows' text ids' address, or a negative text id
    uint32_t stride = 0;                   // a list's (kind 1)
    std::vector<WidgetEntry> entries;      // kind 0
    uint32_t key = 0;
    std::array<uint32_t, 2> keys{};
    int32_t box_width = 0;
    int32_t box_height = 0;
    std::vector<uint8_t> choice_values;  // kind 12
    std::vector<int32_t> choice_masks;
    friend bool operator==(const WidgetRecord&, const WidgetRecord&) = default;
};

struct PageRecord {
    std::vector<uint32_t> leading;
    std::array<uint32_t, 14> widgets{};
    uint32_t key = 0;
    uint32_t parent = 0;
    std::array<uint32_t, 2> fields{};
    uint32_t last = 0;
    friend bool operator==(const PageRecord&, const PageRecord&) = default;
};

struct PauseMenu {
    std::map<uint32_t, WidgetRecord> widgets;
    std::map<uint32_t, PageRecord> pages;
    std::array<std::vector<WidgetEntry>, 2> links;  // entries as in a kind-0 widget
    MenuAddressTable addresses;
    PausePageData page_data;
    int32_t planet = 0;  // the selected planet
    // The goal pages' two display widgets: the text of the chosen goal line
    // and its number.
    std::array<uint32_t, 2> display_keys{};
    uint32_t check_box_colour = 0;
    uint32_t seed = 0;
    std::optional<PauseFrame> frame;  // built by the menus' set-up
    MapPageState map_page;
    uint8_t header_animation_flag = 0;
    float animation_value = 0;
    MapHeaderAnimation header_animation;
};

}  // namespace qz::game
