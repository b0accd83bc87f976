// The watch over the running game (menu mode 0), run by the menus frame
// driver once per game tick after the tick: the quick-select ring, what a
// Start or Select press opens (decided from the hero, the level and the
// runs spent in the mode), the game's media requests and the front-end
// requests, the save prompt, and the hand-over to the vendor and character
// interaction. Every step after the ring runs only while the mode is still
// 0, so at most one menu opens per tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::engine::gameplay {
struct Play;
struct MenuMode;
}  // namespace qz::engine::gameplay

namespace qz::engine::menu_render {

struct MenuRt;

// What the console game's Start/Select routine decides from, in its order.
struct MenuDecision {
    uint16_t has_focus = 0;    // a focused moby whose row lies in the moby table
    uint16_t focus_class = 0;
    int32_t mode = 0;          // the menu mode as an integer
    uint32_t frames_in_mode = 0;
    uint32_t level = 0;
    uint32_t pressed = 0;      // buttons pressed this frame
    uint32_t hero_state = 0;
    uint32_t hero_phase = 0;
    int32_t requests_allowed = 0;  // the first word of the item-request record
    uint32_t extra_1 = 0;
    uint16_t extra_2 = 0;
    uint8_t start_gate = 0;
    uint8_t position_invalid = 0;
    uint8_t hold = 0;
    uint8_t body = 0;          // 2: the giant
    uint8_t extra_3 = 0;
};
// action 0 opens a freeze screen of `kind`, 1 the pause menu with `kind`,
// 2 does nothing.
struct MenuDecisionResult {
    uint8_t action = 2;
    uint32_t kind = 0;
    friend bool operator==(const MenuDecisionResult&, const MenuDecisionResult&) = default;
};
// Start within 8 runs of a mode change does nothing; Start opens the pause
// menu with kind 0 for a hero free to act and the request word set; Select
// or R3 opens it with kind 10; phase 22 with Start opens freeze kind 0, the
// giant on level 15 freeze kind 4, a talk with one of three classes in
// focus (and the held hero on levels 8 and 12) freeze kind 1.
MenuDecisionResult menu_request_decision(const MenuDecision& d);

// A slideshow as the media routines start it: its black-start byte.
struct Slideshow {
    uint8_t black_start = 0;
    friend bool operator==(const Slideshow&, const Slideshow&) = default;
};

// The slideshow and the game's media requests.
class MediaRoutines {
public:
    virtual ~MediaRoutines() = default;
    virtual Slideshow slideshow_new(uint8_t black_start) = 0;
    // One frame of the slideshow; true when it is over.
    virtual bool slideshow_system(Slideshow& show) = 0;
    // Serves the level flow's media requests of `play` (the front-end
    // requests they raise are pushed for the watch to pop) and keeps the
    // others; the lines it printed.
    virtual std::string run_media_requests(gameplay::Play& play) = 0;
    virtual void queue_level_exit(gameplay::Play& play, int32_t value) = 0;
};

// The vendor and character interaction over the running game, and the
// vendor screen's frame (mode 5).
class VendorScreens {
public:
    virtual ~VendorScreens() = default;
    virtual void vendor_interact_system(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) = 0;
    virtual void vendor_screen_frame(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) = 0;
};

// What the watch asks of the menus around it: the ring's opener and step,
// the use statistics, the return of a menu after a replay, the pause menu's
// and the freeze screens' openings (each sets the mode it enters), the card
// slot's save-prompt answer and the HUD feed's stamp and menu fields.
class WatchCalls {
public:
    virtual ~WatchCalls() = default;
    virtual uint8_t mode() const = 0;
    virtual void set_mode(uint8_t mode) = 0;
    virtual void quick_select() = 0;
    virtual void count_item_use() = 0;
    // True when the menu came back (and so the Start/Select decision waits).
    virtual bool menu_return() = 0;
    virtual void enter_pause_mode(uint32_t kind) = 0;
    virtual void mode_freeze_init(int32_t kind, int32_t argument) = 0;
    // 1 when a save prompt may open now.
    virtual uint8_t card_save_prompt_allowed() = 0;
    virtual void set_save_prompt() = 0;
    virtual void hud_feed_stamp() = 0;
    virtual void hud_feed_menu_off() = 0;
};

// One run's inputs: the menus frame counter, whether the ring and the pause
// state exist, the pause state's item-chosen byte, the decision record and
// whether the run started in mode 0.
struct WatchRun {
    uint64_t frame = 0;
    bool ring = false;
    bool pause_state = false;
    uint8_t item_chosen = 0;
    MenuDecision decision;
    bool started_in_game = true;
};

// The watch's steps in order over `play` (its level flow, hand-offs and
// menu-mode word) and `rt` (its slideshow; none: no menus): the ring, the
// use statistics, the menu's return or, unless a scene or movie blocks the
// menus, the Start/Select decision (a freeze screen, or the pause menu when
// the pause state exists), then in mode 0 the media requests and every
// front-end request (the slideshow: mode 7, "menus: frame F:
// EnterSlideshowMode: mode 7 (FadeToBlack(8)[ over black])"; a menu mode:
// the pause menu while the mode is 0), the save prompt (freeze kind 5), the
// HUD feed's stamp and, still in mode 0 after a start in mode 0, the
// interaction. The lines printed are appended to `out`.
void watch_run(gameplay::Play& play, MenuRt* rt, gameplay::MenuMode& menu, const WatchRun& in, WatchCalls& calls,
               MediaRoutines& media, VendorScreens& vendors, std::string& out);

}  // namespace qz::engine::menu_render
