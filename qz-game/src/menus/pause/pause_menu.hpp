// The pause menu of one level: the pages and widgets read out of the level
// overlay into two ordered maps keyed by console address (page_map,
// widget_map), the tables the widget routines read, and the state of the
// menu between frames.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/pause/frame/pause_frame.hpp"
#include "qz-game/src/menus/pause/helpdesk_state.hpp"
#include "qz-game/src/menus/pause/map_page/map_page_state.hpp"
#include "qz-game/src/menus/pause/pause_tables.hpp"
#include "qz-game/src/menus/pause/saves/saves_record.hpp"
#include "qz-game/src/menus/pause/widgets/model_tracks.hpp"
#include "qz-game/src/menus/quick_select_tables.hpp"

namespace qz::game {

inline constexpr size_t kWidgetSlots = 14;
inline constexpr size_t kPayloadWords = 33;
// The widget's screen rectangle (x, y, w, h) sits in payload words 21 to 24.
inline constexpr size_t kPayloadRect = 21;

using PageEntry = formats::MenuPage;

// A widget of widget_map. The payload's words follow the kind's table; the
// lists a kind carries (its menu table, a list's records, a grid's cells,
// a text panel's ids) are kept beside the words.
struct WidgetEntry {
    uint8_t kind = 24;
    std::array<uint32_t, kPayloadWords> payload{};
    std::vector<formats::MenuTableEntry> table;       // kind 0
    std::vector<std::array<uint32_t, 6>> records;     // kinds 2 (five words) and 3 (six)
    std::vector<formats::OverlayRow10> cells;          // kinds 13 and 22
    std::optional<std::vector<uint32_t>> text_ids;    // kind 1
    uint32_t address = 0;
    uint32_t on_update = 0, on_draw = 0, on_enter = 0, on_leave = 0;
    uint32_t flags = 0;  // bit 0 unframed, bit 1 first draw pass, bit 2 hidden
    uint32_t slot = 0;
    friend bool operator==(const WidgetEntry&, const WidgetEntry&) = default;
};
inline constexpr uint32_t kWidgetUnframed = 1, kWidgetFirstPass = 2, kWidgetHidden = 4;

// The payload words the widget routines share, by kind.
inline int32_t widget_word(const WidgetEntry& w, size_t n) { return std::bit_cast<int32_t>(w.payload.at(n)); }
inline void set_widget_word(WidgetEntry& w, size_t n, int32_t v) { w.payload.at(n) = std::bit_cast<uint32_t>(v); }
// The screen rectangle the draw pass leaves.
inline int32_t widget_x(const WidgetEntry& w) { return widget_word(w, kPayloadRect); }
inline int32_t widget_y(const WidgetEntry& w) { return widget_word(w, kPayloadRect + 1); }
inline int32_t widget_width(const WidgetEntry& w) { return widget_word(w, kPayloadRect + 2); }
inline int32_t widget_height(const WidgetEntry& w) { return widget_word(w, kPayloadRect + 3); }
// A text panel (kind 1): flags, the address of its rows' text ids (or a
// negative text id) and their stride.
inline constexpr size_t kPanelIdTable = 1, kPanelIdStride = 2;
// The planet selector (kind 9): the remembered line of each planet (-1
// none) in words 0 to 19, the number of lines in word 20.
inline constexpr size_t kSelectorCount = 20;
// A picture widget (kind 10): the picture list (the number a goal line
// shows), the phase, the picture shown and the one before it.
inline constexpr size_t kPictureList = 0, kPicturePhase = 4, kPictureCurrent = 5, kPicturePrevious = 7;
// The port's options widget (kind 12): nine value bytes in words 0 to 2,
// nine masks in words 3 to 11, the selected row and the first row shown.
inline constexpr size_t kPortValuesWord = 0, kPortMasksWord = 3, kPortSelectedRow = 12, kPortFirstRow = 13;

// The 16-bit button masks of one frame, in the console pad's order.
struct MenuPadInput {
    std::array<uint8_t, 3> analog{};
    uint16_t held = 0;
    uint16_t pressed = 0;
    uint16_t repeat = 0;  // the first repeat mask
    uint16_t repeat2 = 0;
    friend bool operator==(const MenuPadInput&, const MenuPadInput&) = default;
};
inline constexpr uint16_t kPadL1 = 0x0004, kPadR1 = 0x0008;
inline constexpr uint16_t kPadTriangle = 0x0010, kPadCircle = 0x0020, kPadCross = 0x0040, kPadSquare = 0x0080,
                          kPadSelect = 0x0100, kPadStart = 0x0800, kPadUp = 0x1000, kPadRight = 0x2000,
                          kPadDown = 0x4000, kPadLeft = 0x8000;
inline constexpr uint16_t kPadBackOrClose = 0x0D00;  // Select, R3, Start

// What a frame of the menu reports to the engine.
struct PauseMenuOutput {
    std::optional<uint32_t> cheat_result;  // the cheat recognised, when one was
    std::vector<uint8_t> sound_events;     // 0 chosen, 1 moved, 2 refused, 3 same page, 4 other page
    bool suspended = false;
    uint32_t suspended_value = 0;
    bool page_entered = false;
    uint32_t entered_page = 0;
    bool back_request = false;
    int32_t back_value = 0;
    bool command = false;
    uint32_t command_target = 0;
    std::array<std::array<uint32_t, 2>, 4> equipment_changes{};  // (changed, item)
    bool transition_started = false;
    std::array<uint32_t, 2> transition{};  // (page left, page requested)
    uint8_t close_kind = 0;
    bool closed = false;  // the close fields below were set this frame
    uint32_t close_value = 0;
    std::optional<uint32_t> close_second;
    uint8_t cancel = 0;
    uint8_t interactive = 0;
    uint8_t anim_released = 0;
    uint8_t circle_flag = 0;
    // Added after the list: a setting changed, the item-24 flag, the voice
    // request (flag and voice id) and the talk-started flag.
    uint8_t changed = 0;
    uint8_t item24 = 0;
    uint8_t voice_request = 0;
    uint32_t voice_id = 0;
    uint8_t talk_started = 0;
    // The saves pages' hand-over: a page to show again, a level to start
    // (none: no start), a loaded game, a new game.
    std::optional<uint32_t> saves_goto_page;
    std::optional<int32_t> saves_start_level;
    uint8_t saves_loaded_game = 0;
    uint8_t saves_new_game = 0;
    friend bool operator==(const PauseMenuOutput&, const PauseMenuOutput&) = default;
};

// The saves page's part of the menu.
struct SavesPageState {
    memcard::MemcardState card = memcard::memcard_state_new();
    uint32_t menu_mode = 0;      // the card's status word: 1 and 16 let kind-4 and -5 entries open their page
    uint32_t menu_requests = 0;  // bit 0 suspends the menu frame; bits 1, 2 asked by kind-4, -5 entries
    std::map<uint32_t, uint32_t> page_marks;
    std::array<std::vector<formats::MenuTableEntry>, 2> tables;  // 0x1B8DC0, 0x1B8D90
    std::vector<uint64_t> words;                                  // 0x1BA120
    std::vector<uint32_t> saves;
    int32_t cursor = -1;
    int32_t cursor2 = -1;
    uint32_t cleared_word = 0;  // the word Circle clears on the saves pages
    SavesPagesRecord pages;     // the save, load and new-game pages
};

// The six constant words of the menu style.
struct PauseMenuStyle {
    int32_t shadow_dx = 0, shadow_dy = 0, highlight_cap = 0, panel_a = 0, panel_b = 0;
    uint32_t menu_colour = 0;
    friend bool operator==(const PauseMenuStyle&, const PauseMenuStyle&) = default;
};

// One of the four 3D-model requests of the draw pass (state 2 = none).
struct ModelRequest {
    uint8_t state = 2;
    std::array<int32_t, 4> rect{};
    std::array<uint32_t, 4> equipment{};
    std::array<uint8_t, 3> bytes{};
    friend bool operator==(const ModelRequest&, const ModelRequest&) = default;
};

// The turning item model a kind-14 preview asks for: its widget's
// rectangle, the item and its model class, the placement on the circle, the
// placement record's three words passed on, the angle, the sequence and
// whether the item takes equipment slot 3. Written by each draw pass while
// the focused item is owned.
struct ItemPreviewRequest {
    bool wanted = false;
    std::array<int32_t, 4> rect{};
    int32_t item = 0;
    int32_t model_class = 0;
    float x = 0, y = 0;
    std::array<uint32_t, 3> words{};
    float angle = 0;
    uint8_t sequence = 0;
    uint8_t flag = 0;
    friend bool operator==(const ItemPreviewRequest&, const ItemPreviewRequest&) = default;
};
// The plain turning model of a kind-20 preview.
struct ModelPreviewRequest {
    bool wanted = false;
    std::array<int32_t, 4> rect{};
    int32_t item = 0;
    int32_t model_class = 0;
    float distance = 0;
    uint32_t kept = 0;  // left as it was
    float height = 0;
    std::array<uint32_t, 2> zeros{};
    float angle = 0;
    uint16_t zero = 0;
    friend bool operator==(const ModelPreviewRequest&, const ModelPreviewRequest&) = default;
};

// A 36-byte record of the menu's item table; the u32 at +8 is the item's
// equipment slot (0 to 3; larger: not equippable).
using MenuItemRecord = std::array<uint8_t, 36>;
inline constexpr size_t kMenuItemSlot = 8;
inline uint32_t menu_item_word(const MenuItemRecord& r, size_t offset) {
    return uint32_t{r.at(offset)} | uint32_t{r.at(offset + 1)} << 8 | uint32_t{r.at(offset + 2)} << 16 |
           uint32_t{r.at(offset + 3)} << 24;
}

// The boxes the page's 3D frame gives each widget slot: an origin, the end
// of the width edge and the end of the height edge.
struct ModelPreviewBoxes {
    bool hidden = false;
    std::array<std::array<std::array<float, 3>, 3>, kWidgetSlots> boxes{};
    friend bool operator==(const ModelPreviewBoxes&, const ModelPreviewBoxes&) = default;
};

struct PictureBase {
    int32_t first = 0;
    std::vector<int32_t> offsets;
    friend bool operator==(const PictureBase&, const PictureBase&) = default;
};

// The gold bolt page's turning model: the widget's rectangle, the model
// class, its distance, two offsets, the turn, a height and a last offset.
struct EmblemPreviewRequest {
    std::array<int32_t, 4> rect{};
    uint32_t zero = 0;
    uint32_t model_class = 0;
    float distance = 0, a = 0, b = 0, angle = 0, height = 0, c = 0;
    uint16_t last = 0;
    friend bool operator==(const EmblemPreviewRequest&, const EmblemPreviewRequest&) = default;
};

// A cheat by its number (0 .. 11) and the text that describes it.
struct CheatDescription {
    uint64_t cheat = 0;
    int32_t text = 0;
    friend bool operator==(const CheatDescription&, const CheatDescription&) = default;
};

struct PauseMenu {
    // ---- the menu's record
    std::vector<std::array<uint32_t, 2>> level_texts;  // 20 pairs of 0x1C22C0
    std::vector<int32_t> help_pairs;                   // 150 packed (value, id) pairs of 0x1798D0
    std::vector<int32_t> item_pairs;                   // 37, filled by the menus' set-up
    // The 37 item definitions read at the menus' set-up; none when the item
    // tables or the definitions' bytes could not be read.
    std::shared_ptr<const std::vector<ItemDefinition>> item_definitions;
    std::vector<std::array<uint32_t, 4>> level_quads;  // 19 of 0x1C23A8
    uint32_t check_word = 0;                           // 0x15F650
    std::vector<int16_t> column10;                     // 15 of 0x1B36A0
    std::vector<int16_t> grouped_column10;             // 14 of 0x1B31A6 ..
    std::vector<std::vector<formats::MenuTableEntry>> menu_tables;  // 19 of 0x1B8AA8
    uint32_t quick_select_first = 0;  // the first widget slot of the page 0x1B6CA0
    std::vector<uint8_t> cheat_input;
    // The Helpdesk girl's model: her class with its own sequences and her
    // three more in slots 1 to 3, given by the menus' set-up; none without them.
    std::shared_ptr<const formats::MobyBindPose> helpdesk_model;
    std::map<uint32_t, uint32_t> word_overrides;
    uint32_t alt_page = 0, alt_status = 0;
    SavesPageState saves_page;
    std::array<std::pair<uint32_t, bool>, kWidgetSlots> header{};
    std::array<std::optional<std::array<int32_t, 4>>, kWidgetSlots> slot_rects{};  // set by each draw pass
    uint32_t spin_on = 0;
    float spin_angle = 0;
    std::array<ModelRequest, 4> model_requests{};
    // The menu's models and the tracks the entered page's children play on
    // them (reset on each page entry).
    MenuModelList model_list;
    MenuModelTracks model_tracks{};
    ItemPreviewRequest item_preview;
    ModelPreviewRequest model_preview;
    PauseMenuStyle style;
    std::map<uint32_t, PageEntry> page_map;
    std::map<uint32_t, WidgetEntry> widget_map;
    std::map<std::string, uint64_t> unhandled_events;
    std::map<uint32_t, std::vector<uint32_t>> panel_texts;
    // The keys the owned-item lists store their text ids under in
    // panel_texts (the first list's, then the second list's two).
    std::array<uint32_t, 3> item_text_keys{};
    std::array<uint32_t, 4> equipment{};
    // The item records the grids read; none until the menus' set-up gives them.
    std::shared_ptr<const std::vector<MenuItemRecord>> item_table;
    std::optional<ModelPreviewBoxes> preview_boxes;
    std::array<uint32_t, 8> root_pages{};
    std::array<uint32_t, 6> kept_pages{};
    std::array<uint32_t, 2> id_tables{};  // 0x1B4C50, 0x1B4C88
    std::array<uint32_t, 8> start_pages{};
    std::array<uint32_t, 15> data_addresses{};
    uint32_t menu_state = 0;
    uint32_t current_page = 0;
    uint32_t pending_page = 0;
    uint32_t close_command = 0;
    int32_t transition_timer = 0;
    int32_t frame_counter = 0;
    uint32_t previous_page = 0;
    uint32_t command_value = 0;
    int32_t return_page = 0;
    int32_t return_state = 0;
    uint32_t selection = 0;
    int32_t alt_text_state = 0;
    uint32_t entry_value = 0;
    int16_t level_word = 0;
    uint8_t slot6_shown = 0;
    uint8_t slot6_default = 0;
    uint8_t open_from_quick_menu = 0;
    uint8_t menu_open = 0;
    uint8_t level_flag_a = 0;
    uint8_t level_flag_b = 0;
    uint8_t engine_byte = 0;
    uint8_t opened_in_35 = 0;
    uint32_t map_cursor = 0;  // the map page's cursor word
    // The images of the help-moves sections, counted from the section at
    // byte 712 (each starting where the previous one ends, 8 bytes an
    // image); the menus' set-up fills it from the global sections, 0 until then.
    uint32_t help_moves_images = 0;
    uint32_t active_widget = 0;
    uint8_t active_flag = 0;

    // ---- the map, goal and Port Options pages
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

    // ---- written by the freeze screens
    int32_t freeze_value = 0;  // the card dialog's argument, handed back when it closes

    // ---- the scripted text and picture pages
    // The label widget (a text panel) whose caption the scripted text
    // sequence sets; 0 none.
    uint32_t script_label = 0;
    // The picture viewers' bases by key: a first picture and the offsets
    // added to it for each entry_value.
    std::map<uint32_t, PictureBase> picture_bases;

    // ---- the Helpdesk page
    HelpdeskWidget helpdesk;
    std::optional<HelpdeskPose> helpdesk_pose;  // reset by every draw pass
    // The engine's status word, copied in by the menus frame every frame:
    // the talk goes on to a line's sequence only while it is 3.
    uint16_t engine_status = 0;

    // ---- the planet select page
    // How far above its label point a planet's name is written on the star
    // map, and the value the destination list ticks its second kind of check
    // box for (an entry whose target equals it).
    int32_t planet_label_offset = 0;
    uint32_t list_marked_value = 0;

    // ---- the cheat list: per cheat number the text id that describes it,
    // read with the cheat tables (at most 7)
    std::vector<CheatDescription> cheat_descriptions;

    // ---- the gold bolt page: the turning gold bolt's request, written by
    // each draw while the emblem turns (`spin_on`)
    std::optional<EmblemPreviewRequest> emblem_preview;
};

}  // namespace qz::game
