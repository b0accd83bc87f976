// The pause menu's frame: opening, the state machine of page changes (the
// leave events, 12 frames, the enter events), the widget updates, the focus
// change and the close (no sooner than the tenth frame, then 2 frames); and
// the draw pass: the snapshot and dimming, the slots' panels from the
// animated frame boxes, and each widget's items, framed by its panel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

// The cheat-code recogniser of the menu: the cheat recognised this frame.
class MenuCheatCodes {
public:
    virtual ~MenuCheatCodes() = default;
    virtual std::optional<uint32_t> recognise(uint16_t held, uint16_t pressed, const std::vector<uint8_t>& input,
                                              MenuGameView& game) = 0;
};
// No cheat codes: nothing is recognised (the program hands its own recogniser).
class NoMenuCheatCodes final : public MenuCheatCodes {
public:
    std::optional<uint32_t> recognise(uint16_t, uint16_t, const std::vector<uint8_t>&, MenuGameView&) override {
        return std::nullopt;
    }
};

// The map page's view, prepared when the menu opens on a map state.
class MenuMapView {
public:
    virtual ~MenuMapView() = default;
    virtual void prepare(PauseMenu& menu, MenuGameView& game) = 0;
};
// The map shown on the selected planet: the live map's second-map flag
// taken from the progress, the picture rebuilt at the next refresh, the
// markers placed and the current level's view centred on the hero.
class MapPageViewPrepare final : public MenuMapView {
public:
    MapPageProgress progress;
    void prepare(PauseMenu& menu, MenuGameView& game) override;
};

// The two routines of the opening: the map page's, run once `selection` is
// set and before the level flags are, and the one run after `menu_open` is
// set.
class MenuOpenRoutines {
public:
    virtual ~MenuOpenRoutines() = default;
    virtual void map_page_open(PauseMenu& menu, const MenuGameView& game) = 0;
    virtual void after_open(PauseMenu& menu, const MenuGameView& game) = 0;
};
// The opening without either: which map page routine and which further
// routine the game runs there is not said, so by default neither runs.
class NoMenuOpenRoutines final : public MenuOpenRoutines {
public:
    void map_page_open(PauseMenu&, const MenuGameView&) override {}
    void after_open(PauseMenu&, const MenuGameView&) override {}
};

struct PauseMenuNeighbours {
    SavesPageRoutines& saves;
    MenuCheatCodes& cheats;
    MenuMapView& map_view;
    MenuPageSources pages{};
};

// The engine's frame record handed to the draw pass.
struct MenuEngineFrame {
    uint32_t frame_count = 0;
    std::array<uint8_t, 2> flags{};
};

inline constexpr int32_t kPageChangeFrames = 12;
inline constexpr int32_t kCloseFrames = 2;
inline constexpr int32_t kCloseEarliestFrame = 10;
inline constexpr int32_t kMenuDimAlpha = 48;

// Opens the menu in `opening_state` (0, 10, 14, 17, 33, 35 or 45); the next
// pause_menu_update starts it.
void pause_menu_open(PauseMenu& menu, uint32_t opening_state, const MenuGameView& game, MenuOpenRoutines& routines);
void pause_menu_open(PauseMenu& menu, uint32_t opening_state, const MenuGameView& game);
PauseMenuOutput pause_menu_update(PauseMenu& menu, const MenuPadInput& input, MenuGameView& game,
                                  uint8_t engine_byte, const PauseMenuNeighbours& neighbours);
void pause_menu_draw(PauseMenu& menu, MenuGameView& game, const MenuEngineFrame& engine,
                     std::span<const uint32_t> frame_params, const PauseMenuNeighbours& neighbours,
                     MenuDrawList& list);

}  // namespace qz::game
