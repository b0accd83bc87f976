// The quick-select ring: its record, the tick of the open ring (arming,
// choosing a slot with the left stick or the D-pad, committing the chosen
// item when Triangle is released, the opening and closing counters) and the
// ring's geometry. Every angle and length is console arithmetic, so the ring
// makes the same choices tick for tick.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct QuickSelectTables;

// One slot of either ring: icon id (0 = empty), the icon's picture frame
// (command ring), the slot a D-pad direction selects from here, and the
// item id (weapon ring; 0 = none) or the command id (command ring).
struct QuickSelectSlot {
    int32_t icon = 0;
    int32_t frame = 0;
    int32_t left = 0, right = 0, up = 0, down = 0;
    int32_t item = 0;
    friend bool operator==(const QuickSelectSlot&, const QuickSelectSlot&) = default;
};

// Written when the ring closes, read by the caller.
struct QuickSelectResultBlock {
    uint32_t closed = 0;
    uint32_t arming = 0;
    int32_t final_selection = 0;
    int32_t caller_value = 0;
    friend bool operator==(const QuickSelectResultBlock&, const QuickSelectResultBlock&) = default;
};

struct QuickSelect {
    uint8_t enabled = 0;              // set up for the level: the opener may open it
    std::vector<uint8_t> ammo_format;  // two "%d"
    int32_t width = 0, height = 0;     // the background picture
    int32_t centre_x = 0, centre_y = 0;
    uint32_t name_colour_a = 0, name_colour_b = 0, shadow_colour_a = 0, shadow_colour_b = 0;
    uint32_t empty_ammo_colour_a = 0, empty_ammo_colour_b = 0, ammo_colour_a = 0, ammo_colour_b = 0;
    int32_t anim_length = 0;  // the limit of both counters
    Ps2Float edge_band{};     // of a 45-degree sector, yielded to the diagonals
    Ps2Float radius{};
    Ps2Float horizontal_scale{};
    Ps2Float dim_factor{};
    int32_t pulse_period = 0;
    int32_t name_offset_ammo = 0, name_offset_two_lines = 0, name_offset_one_line = 0;
    std::vector<uint16_t> icon_table;  // by item id
    std::vector<uint16_t> name_table, upgraded_name_table;
    std::vector<uint8_t> uses_ammo;
    std::vector<uint16_t> max_ammo;
    QuickSelectResultBlock result;
    int32_t command_ring_present = 0;
    std::array<QuickSelectSlot, 4> command_slots{};
    std::array<int32_t, 4> command_entry{};  // from no selection: Left, Right, Up, Down
    std::array<int32_t, 4> command_texts{};
    uint32_t command_colour_a = 0, command_colour_b = 0;
    int32_t command_text_offset = 0;
    std::array<int32_t, 4> weapon_entry{};  // from no selection: Left, Right, Up, Down
    int32_t centre_selectable = 0;
    std::array<QuickSelectSlot, 8> slots{};  // slot 0 at the top, clockwise
    int32_t selection = 0;                   // -2 just opened, -1 the centre, else a slot
    uint32_t arming = 0;                     // low byte: grace ticks; top byte 1: armed
    int16_t opening_delay = 0;
    int16_t press_timer = 0;    // the opener's two tap windows
    int16_t release_timer = 0;
    uint8_t open = 0;
    uint8_t mode = 0;  // 0 the weapon ring, 1 the command ring
    uint8_t open_counter = 0;
    uint8_t selection_counter = 0;
    friend bool operator==(const QuickSelect&, const QuickSelect&) = default;
};

// What one tick of the ring reports. Item and command are written only with
// their flags; opened and open requested belong to the opener's own result.
struct QuickSelectResult {
    int32_t item_chosen = 0;
    int32_t item = 0;
    int32_t command_chosen = 0;
    int32_t command = 0;
    uint8_t opened = 0;
    uint8_t open_requested = 0;
    uint8_t closed = 0;
    uint8_t drones = 0;  // the drone device was chosen
    uint8_t shown = 0;   // draw the ring this tick
    friend bool operator==(const QuickSelectResult&, const QuickSelectResult&) = default;
};

// The menu driver's hand request: the item the hero is to hold and the
// drone device's launch request.
struct HandRequest {
    int32_t item = 0;
    uint8_t drone_launch = 0;
    friend bool operator==(const HandRequest&, const HandRequest&) = default;
};

// The pad of the tick as the ring reads it: held and newly pressed masks,
// the left stick (-1 .. 1, y growing downward) and the pad's flag that the
// left stick is deflected.
struct QuickSelectTickPad {
    uint32_t held = 0;
    uint32_t pressed = 0;
    Ps2Float x{}, y{};
    uint8_t deflected = 0;
};

// What the game state lends the ring's tick: the level, the play-time
// counter, the 37 ammunition counts and the quick-select usage record (a
// use count stopping at 65535, the latest use in units of 600 ticks and a
// level mask).
struct QuickSelectUsage {
    uint32_t level = 0;
    uint32_t play_ticks = 0;
    uint16_t uses = 0;
    uint16_t latest = 0;
    uint32_t level_mask = 0;
    friend bool operator==(const QuickSelectUsage&, const QuickSelectUsage&) = default;
};

inline constexpr uint32_t kQuickSelectTriangle = 0x0010;
inline constexpr uint32_t kQuickSelectUp = 0x1000;
inline constexpr uint32_t kQuickSelectRight = 0x2000;
inline constexpr uint32_t kQuickSelectDown = 0x4000;
inline constexpr uint32_t kQuickSelectLeft = 0x8000;
inline constexpr int32_t kDroneDevice = 24;

// One tick of the open ring; an all-zero result when it is not open. An
// item marked as using ammunition whose maximum lies outside its table
// stops the program; an item past the 37 counts is chosen without a cap.
QuickSelectResult quick_select_input(QuickSelect& ring, const QuickSelectTickPad& pad, int32_t hand_item,
                                     QuickSelectUsage& usage, std::span<int32_t> ammo, HandRequest& hand,
                                     int32_t caller_value, int32_t commands_enabled);

struct QuickSelectPoint {
    int32_t x = 0, y = 0;
    friend bool operator==(const QuickSelectPoint&, const QuickSelectPoint&) = default;
};
// Where slot i of a ring of n lies on the 512 x 416 menu screen (slot 0 up,
// clockwise).
QuickSelectPoint quick_select_slot_position(const QuickSelect& ring, int32_t i, int32_t n);

// The ring's record from the level's quick-select tables: the header's
// name is the ammunition format, its words the size, centre, colours,
// counters, floats and name offsets; the item columns the icon, name,
// upgraded-name, uses-ammunition and maximum tables; the layout block the
// command ring; the slot records the weapon slots' frames and neighbours.
QuickSelect quick_select_from_tables(const QuickSelectTables& tables);

}  // namespace qz::game
