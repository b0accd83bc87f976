// The menus frame driver: one run per fixed step after the game tick, with
// the front end's gate, the game-tick and snapshot gates, the mode's work,
// the freeze requests that end every run outside the front end and the
// counters of the menu mode record. The mode bodies (the watch, the pause
// menu, the freeze screens, the vendor screen, the slideshow, the front
// end) are reached through `MenusFrameHubs`. Also the mode integers that
// freeze screens return to and the game side receives, and the scripted pad
// of a menus frame (the menus' frame counter is the script's time).
#pragma once

#include <cstdint>
#include <span>

#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::menu_render {

// Modes 0..7 as themselves and 8 (none) as -1; any other byte as 0.
int32_t menu_mode_to_int(uint8_t mode);
// -1 as 8, 0..7 as themselves, every other value as 0.
uint8_t menu_mode_from_int(int32_t value);

// The modes of the menu mode record.
inline constexpr uint8_t kMenuModeGame = 0, kMenuModeMovie = 1, kMenuModeScene = 2, kMenuModePause = 3,
                         kMenuModeFreeze = 4, kMenuModeVendor = 5, kMenuModeTravel = 6, kMenuModeSlideshow = 7,
                         kMenuModeNone = 8;

// What a run of the driver calls beyond the menu mode record and `MenuRt`.
// A body changes the mode through the record it shares with the driver.
class MenusFrameHubs {
public:
    virtual ~MenusFrameHubs() = default;
    // The front end is active (its record's first field is present).
    virtual bool front_end_active() = 0;
    // The front end waits on a movie: the player is not idle, or it is idle
    // and the movie request queue holds an entry.
    virtual bool front_end_movie_busy() = 0;
    // The play state's pad stepped with the frame's pad (the script at
    // `frame`, else the live pad, else the neutral pad).
    virtual void step_pad(uint64_t frame) = 0;
    virtual void front_end() = 0;
    virtual void watch() = 0;         // mode 0
    virtual void pause_frame() = 0;   // mode 3
    virtual void freeze_frame() = 0;  // mode 4
    virtual void vendor_frame() = 0;  // mode 5
    virtual void slideshow() = 0;     // mode 7
    // The HUD feed's stamp against the play state's.
    virtual void hud_feed_sync() = 0;
    // The game's freeze request and the card slot's dialog request, each
    // read and cleared (true when it was set).
    virtual bool take_freeze_request() = 0;
    virtual bool take_card_dialog_request() = 0;
    // Opens a freeze screen of `kind` over the current mode (mode 4).
    virtual void mode_freeze_init(int32_t kind, int32_t argument) = 0;
    // A mode body that still keeps the record's counters itself: the run
    // then leaves them to it.
    virtual bool body_counts_run(uint8_t) { return false; }
};

// How a run ended: at an early exit (nothing counted), or counted.
enum class MenusFrameExit : uint8_t { NoTickYet, WaitsForSnapshot, Counted };

// One run of the driver in game tick `tick`: the front-end gate, the gates
// on an unchanged tick (mode 0) and on the snapshot (mode 3), `shown_mode`
// and `reset_pending`, the emptied layer list, the pad and the mode's work,
// the freeze requests (the game's kind 0 first, then the card's kind 3),
// then `frames_in_mode` and `frame`.
MenusFrameExit menus_frame_run(gameplay::MenuMode& mode, MenuRt& rt, uint64_t tick, MenusFrameHubs& hubs);

}  // namespace qz::engine::menu_render
