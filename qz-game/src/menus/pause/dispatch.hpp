// The four hubs of the pause menu's widgets: each looks the widget up by its
// console address and switches on the reference address of its routine for
// the event; an address with no routine here yet counts one under the
// event's name in unhandled_events and changes nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-game/src/hud/hud_data.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/menus/pause/widget_drawing.hpp"
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"
#include "qz-game/src/menus/pause/widgets/picture_widget.hpp"

namespace qz::game {

inline constexpr const char* kEventEnter = "widget enter";
inline constexpr const char* kEventLeave = "widget leave";
inline constexpr const char* kEventUpdate = "widget update";
inline constexpr const char* kEventDraw = "widget draw";

// The saves page's routines: its widget's entry and leave, its steps (true
// asks for a close) and its drawings (the draw result).
class SavesPageRoutines {
public:
    virtual ~SavesPageRoutines() = default;
    virtual void widget_enter(PauseMenu& menu, uint32_t widget) = 0;
    virtual void widget_leave(PauseMenu& menu, uint32_t widget) = 0;
    virtual bool step(uint32_t handler, PauseMenu& menu, uint32_t widget, const MenuPadInput& input,
                      MenuGameView& game, PauseMenuOutput& out) = 0;
    virtual int32_t draw(uint32_t handler, PauseMenu& menu, uint32_t widget, std::vector<int32_t>& item_pairs,
                         MenuDrawList& list) = 0;
};

// The saves routines where there is no game to save (a world without a start
// state): every call is kept, steps ask for nothing, drawings draw nothing
// (result 1).
class SavesPageWithoutGame final : public SavesPageRoutines {
public:
    struct Call {
        std::string what;
        uint32_t handler = 0;
        uint32_t widget = 0;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
    void widget_enter(PauseMenu&, uint32_t widget) override { calls.push_back({"enter", 0x2936E8, widget}); }
    void widget_leave(PauseMenu&, uint32_t widget) override { calls.push_back({"leave", 0x293780, widget}); }
    bool step(uint32_t handler, PauseMenu&, uint32_t widget, const MenuPadInput&, MenuGameView&,
              PauseMenuOutput&) override {
        calls.push_back({"step", handler, widget});
        return false;
    }
    int32_t draw(uint32_t handler, PauseMenu&, uint32_t widget, std::vector<int32_t>&, MenuDrawList&) override {
        calls.push_back({"draw", handler, widget});
        return 1;
    }
};

// What the goal and map pages read besides the menu: the menus' text
// source, the goal and map progress, the map files, the menu input and the
// sticks. A routine whose sources are missing is
// counted as unhandled.
struct MenuPageSources {
    const HudData* text = nullptr;
    const GoalProgress* goals = nullptr;
    const MapPageProgress* map_progress = nullptr;
    MapFileLoader* map_files = nullptr;
    MenuInput menu_input;
    MapSticks sticks;
    // The menus' texts with the global message table, for the lists and text
    // panels (their drawings count as unhandled without it), and the level's
    // program their id tables are read from.
    const menus::MenuContext* context = nullptr;
    const formats::OverlayImage* image = nullptr;
    // The picture lists' lengths for the picture widgets; none: every list
    // empty (NoPictureLists).
    const PictureLists* picture_lists = nullptr;
    // The ammunition by item and the menu's ammunition table, for the
    // ammunition count (not drawn without them).
    const AmmoCountSources* ammo = nullptr;
};

// What a frame hands the hubs.
struct MenuFrameContext {
    MenuGameView& game;
    SavesPageRoutines& saves;
    MenuPadInput input{};
    // The two step values of the frame's first repeat mask.
    uint32_t step_right_cross = 11;  // 1 with Right or Cross, else 11
    uint32_t step_cross = 29;        // 1 with Cross, else 29
    MenuPageSources pages{};
    uint32_t frame_count = 0;  // the engine's frame counter, for the drawings
};

void widget_enter(PauseMenu& menu, uint32_t widget, uint32_t entry_flag, MenuFrameContext& context);
void widget_leave(PauseMenu& menu, uint32_t widget, PauseMenuOutput& out, MenuFrameContext& context);
// True asks for a close.
bool widget_update(PauseMenu& menu, uint32_t widget, PauseMenuOutput& out, MenuFrameContext& context);
// The draw result: bit 0 or none of 0x1E drops the items.
int32_t widget_draw(PauseMenu& menu, uint32_t widget, MenuFrameContext& context, MenuDrawList& list);

// Select, R3 or Start close (not when opened from the quick menu); Triangle
// goes to the page's link, or closes when there is none. `value` goes to
// `selection` when `remember`.
bool menu_back_or_close(PauseMenu& menu, const MenuPadInput& input, bool remember, uint32_t value);

}  // namespace qz::game
