// The pause menu in play: the level's menu built at level start from its
// overlay, the watch after every game tick that decides what a Start or
// Select press opens, and the menu's frames while it holds the game (mode
// 3 of the menu mode): the pad read from the script or the live pad, one
// update and one draw of the game-side menu a frame, and the way back to
// the game when the menu closes, with the menu's cheat-code recogniser and
// the map page's view. The menu's layers are not drawn yet.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/hand_off.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/menu_render/pause_frame.hpp"
#include "qz-engine/src/menu_render/watch.hpp"
#include "qz-game/src/cheats/menu_button_codes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/quick_select/ring_input.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine {
struct StartState;
}

namespace qz::engine::menu_render {
struct SlideshowState;
}
namespace qz::game {
struct SlideshowScript;
}

namespace qz::engine::gameplay {

struct Play;

// The Start/Select decision and the mode integers belong to the menus.
using menu_render::MenuDecision;
using menu_render::MenuDecisionResult;
using menu_render::menu_request_decision;
using menu_render::menu_mode_from_int;
using menu_render::menu_mode_to_int;

// An event of the title-world queue: kind 0 enters the slideshow (value:
// its black-start byte), kind 1 a menu mode (value: the pause menu's kind).
struct TitleWorldEvent {
    uint8_t kind = 0;
    int32_t value = 0;
    friend bool operator==(const TitleWorldEvent&, const TitleWorldEvent&) = default;
};

// The movie player's request queue: a movie by its file number and id.
class MovieRequests {
public:
    virtual ~MovieRequests() = default;
    virtual void push(uint32_t file, int32_t movie) = 0;
};
class DroppedMovieRequests final : public MovieRequests {
public:
    void push(uint32_t, int32_t) override {}
};
// The program's: the movie plug-in's queue, with the fade of 4 steps and the
// game language.
class MovieQueueRequests final : public MovieRequests {
public:
    void push(uint32_t file, int32_t movie) override;
};

// One media request of the level flow: kind 7 asks for the slideshow, 8 for
// a movie (file value + 40), 9 for a menu mode; each is served (its line
// appended to `out`) and dropped (false). Any other kind is kept (true).
bool handle_media_request(uint32_t kind, int32_t value, std::deque<TitleWorldEvent>& events, MovieRequests& movies,
                          std::string& out);
// Serves the level flow's media requests in order, keeping the others in
// their order; the lines it printed.
std::string run_media_requests(std::vector<game::FlowRequest>& flow, std::deque<TitleWorldEvent>& events,
                               MovieRequests& movies);
// The same over the game's level flow; once a media request has been served
// the pending-flow mode returns to 0, which those who queued it wait for.
std::string run_media_requests(game::GameState& game, std::deque<TitleWorldEvent>& events, MovieRequests& movies);

struct PauseRun;

// What one slideshow frame of the pause run hands the show: the frame's
// Start press, the menus' texts (none: no texts), the layers it draws into
// (none: they are dropped) and the folder its pictures are read from.
struct PauseSlideshowFrame {
    bool start_pressed = false;
    const game::menus::MenuContext* texts = nullptr;
    game::menus::MenuDrawList* layers = nullptr;
    std::filesystem::path root;
};

// The media routines of the pause run: a slideshow started into the run
// (its pictures from the data folder; its frames are the run's mode-7
// frames), stepped once a frame with the run's credits script and the
// frame's inputs, over once the run holds none or its show reached its last
// phase; the level flow's media requests served into the run's title-world
// events and movie queue, the others kept.
class PauseMediaRoutines final : public menu_render::MediaRoutines {
public:
    explicit PauseMediaRoutines(PauseRun& run, PauseSlideshowFrame frame = {})
        : run_(run), frame_(std::move(frame)) {}
    menu_render::Slideshow slideshow_new(uint8_t black_start) override;
    bool slideshow_system(menu_render::Slideshow& show) override;
    std::string run_media_requests(Play& play) override;
    void queue_level_exit(Play& play, int32_t value) override;

private:
    PauseRun& run_;
    PauseSlideshowFrame frame_;
};

// The level's exit into the space transition: the request (kind 11, value)
// is appended to the level flow, which the media requests leave in place,
// and "media: level exit: 0x15f5c0 = V, 0x15f570 = 1 (DoSpaceTransition)"
// is printed.
void queue_level_exit(Play& play, int32_t value);

// What the save prompt's check reads: the card (none: the slot is empty)
// with its save-enabled byte; the game state's prompt-enabling word,
// challenge completion count and block flag; and the watch's current tick,
// runs in the mode, item-request word and the hero's position flag.
struct SavePromptCheck {
    bool card = false;
    uint8_t save_enabled = 0;
    uint32_t prompt_word = 0;
    uint32_t challenge_count = 0;
    uint8_t block_flag = 0;
    uint64_t tick = 0;
    uint32_t frames_in_mode = 0;
    int32_t request_word = 0;
    uint8_t position_invalid = 0;
};
// 2 without a card; 1 when a save prompt may open, else 0.
uint8_t card_save_prompt_allowed(const SavePromptCheck& c);

// The level's pause menu and the menu mode's counters as the watch and the
// menu's frames keep them.
struct PauseRun {
    std::optional<game::PauseMenu> menu;  // none: the level has no pause menu
    uint8_t mode = 0;                     // 0 game, 3 pause, 4 freeze, 8 none
    uint32_t frames_in_mode = 0;
    uint64_t frame = 0;             // runs of the watch and of the menu's frames
    bool opened_this_step = false;  // the menu starts in the next fixed step
    game::MenuButtonCodes cheats;  // its entry lasts across the frames
    game::MapPageViewPrepare map_view;
    // The map page's map files (none: the page rebuilds no picture).
    std::shared_ptr<game::MapFileLoader> map_files;
    std::optional<game::FreezeScreen> freeze;  // while the freeze mode lasts
    // The quick-select ring (a level with a pause menu has one; its record
    // comes from the level's quick-select tables when they were read), its
    // and its use statistics.
    std::optional<game::QuickSelect> ring;
    uint8_t ring_shown = 0;  // the ring's last tick asked for it to be drawn
    uint16_t ring_uses = 0;
    uint16_t ring_time_mark = 0;
    uint32_t ring_level_mask = 0;
    // The title-world events and the movie player's queue.
    std::deque<TitleWorldEvent> title_events;
    std::shared_ptr<MovieRequests> movies = std::make_shared<MovieQueueRequests>();
    uint8_t save_prompt = 0;  // the game state's save-prompt flag: set when the prompt opened
    // The freeze screen's drawing where no menu layer shows the screens (the
    // menus' own run draws them into its layer list): none draws nothing.
    std::shared_ptr<game::FreezeMenuRoutines> freeze_menu;

    // ---- The slideshow of mode 7 (none: it is over at once) and the credits
    // script it runs (none: an empty script, whose show only Start ends).
    std::shared_ptr<menu_render::SlideshowState> slideshow;
    std::shared_ptr<const game::SlideshowScript> credits_script;

    // ---- The open menu's: the level's map state is the map page's while
    // the menu is open (the play state holds a fresh one), and what opening
    // a page reads of the pause state.
    bool map_held = false;
    menu_render::PauseOpenRecord open_record;
    // The hero as the menu opened: his position x, y, z and yaw, each a
    // console float whose exponent bits are all ones taken as the largest
    // finite float of its sign, and his state phase.
    std::array<formats::Ps2Float, 4> hero_place{};
    uint32_t hero_phase = 0;
};

// The hero's values the pause run keeps as the menu opens.
void pause_hero_copy(const Play& play, PauseRun& run);

// The map state that holds the level's fog: the map page's while the open
// menu holds it, else the play state's.
game::MapState& pause_level_map(Play& play);
const game::MapState& pause_level_map(const Play& play);
// The menu opened: the play state's map state goes to the map page and a
// fresh one takes its place (nothing without a menu, or when it is held).
void pause_map_take(Play& play, PauseRun& run);
// The menu closed: the map page's map state goes back to the play state,
// the map page keeping a fresh one (nothing unless it is held).
void pause_map_back(Play& play, PauseRun& run);

// The ring after a tick (only with a ring): the opener (Triangle opens it,
// a double tap asks for the previous hand item), then the open ring's tick
// with the tick's pad, the hand item, the hero's ammunition and the use
// statistics; a chosen item becomes the hand request, the drone device
// raises the launch request (the hero's status keeps both for the next
// tick: `hand_item` and the launch byte `flag`). The HUD feed gets the event {4, 180} when
// Triangle was taken, and the lines "menus: frame F: quick select opened
// (slots [...])", "menus: frame F: double tap: hand request item I
// (0x141408)" and "menus: frame F: quick select closed, selection S → hand
// request R (0x141408 = H; ...)" (R the chosen item or "none") tell what
// happened.
void quick_select_watch(platform::World& w, Play& play, PauseRun& run);

// The ring's items of this frame (a ring that its last tick showed) on the
// menus' draw list, with the start state's slots, the hero's ammunition and
// the game's upgraded flags.
void quick_select_draw(const platform::World& w, const Play& play, const game::menus::MenuContext& context,
                       game::menus::MenuDrawList& list);


// Opens a freeze screen of `kind` over the current mode (the mode it goes
// back to) and holds the game from the next fixed step on (the menu mode's
// hold flags become 4): "menus: frame F: mode_freezeInit(K, 0xA) from mode M".
void mode_freeze_init(platform::World& w, Play& play, PauseRun& run, int32_t kind, int32_t argument);

// The end of a menus run outside the freeze mode: the game's freeze request
// (taken, read and cleared) opens the freeze screen of kind 0 when it is 1.
void menus_take_freeze_request(platform::World& w, Play& play, PauseRun& run);

// The saves routines of a menu frame that is handed none: the pages over the
// start state's game (no HUD sources), or the routines without a game when there is none.
struct PauseFrameSaves {
    std::optional<game::SavesPages> pages;
    game::SavesPageWithoutGame no_game;
    explicit PauseFrameSaves(StartState* start);
    game::SavesPageRoutines& routines();
};

// The game taken from a card's save image into the start state (nothing
// without a start state).
void load_saved_game(platform::World& w, const std::optional<std::vector<uint8_t>>& image);

// The play state's pad stepped with the menus' pad of this frame: the
// script at the menu mode's frame, else the live pad (the neutral pad while
// a game camera is off), else the neutral pad.
void step_menu_pad(platform::World& w, Play& play, const MenuMode* mode);

// The freeze runs' routines in the world: the slot's card, the start
// state's game, the level exit of the media requests and the level's pause
// page; the scene voice is the level's audio state's (none in a level
// without sound).
class PauseFreezeRoutines final : public menu_render::FreezeRoutines {
public:
    PauseFreezeRoutines(platform::World& w, Play& play, PauseRun& run) : w_(w), play_(play), run_(run) {}
    // With the menus' texts the screens are drawn into `layers` (the list
    // the menu layer shows); without them into the run's own drawing.
    PauseFreezeRoutines(platform::World& w, Play& play, PauseRun& run, const game::menus::MenuContext* context,
                        game::MenuDrawList* layers)
        : w_(w), play_(play), run_(run), context_(context), layers_(layers) {}
    std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                           uint32_t level) override;
    saves::CardSaveImage card_save_image() override;
    void saves_page_load(const std::optional<std::vector<uint8_t>>& image) override;
    void queue_level_exit(Play& play, int32_t value) override;
    void queue_save_request(Play& play) override;
    void stop_scene_voice() override;
    void draw_card_page(game::PauseMenu& menu, game::MenuDrawList& layers) override;
    bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) override;
    void freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) override;

private:
    platform::World& w_;
    Play& play_;
    PauseRun& run_;
    const game::menus::MenuContext* context_ = nullptr;
    game::MenuDrawList* layers_ = nullptr;
};

// One frame of the open freeze screen with the frame's new presses: its step
// on the slot's card (a fresh card state when the slot is empty), the quit
// and 60 Hz lines of its effects, the card dialog's answer that takes the
// game from the card's save image (with a start state) and leaves the level,
// the save prompt's automatic save (with a start state); for the card dialog
// the level's pause page drawn with the card lent to the menu; the screen's
// drawing on the slot's card (or a fresh one); and on its close the mode it
// names ("menus: frame F: the dialog closed: mode R"); the screen again
// otherwise. Without a screen the game runs again.
void freeze_screen_frame(platform::World& w, Play& play, PauseRun& run, uint32_t pressed);

// The moby in focus: the one the running interaction names (the game
// state's interaction record holds a moby, kind 1) when its row lies within
// the moby table, with its class; no focus otherwise.
struct MenuFocus {
    uint16_t has_focus = 0;
    uint16_t focus_class = 0;
    friend bool operator==(const MenuFocus&, const MenuFocus&) = default;
};
MenuFocus menu_focus(const game::GameState& game, const game::MobyArray& table);

// The decision record of the watch after a tick: the focus, the hero's
// state, phase, body and position flag, the level, the tick's new presses
// and the mode's run count.
MenuDecision menu_decision_from_play(const Play& play, const PauseRun& run, int32_t request_word);

// The request word of the hero's item requests: his hit points, which the
// tick keeps in `HeroStatus`. A word of 0 (no hit points left) keeps the
// pause menu, the save prompt and the replay of the card's movie shut. A
// world without the record (a rig without the start state) lets them through.
int32_t menu_request_word(const platform::World& w);

// Whether the tick is blocked for menus: a scene or movie hand-off waits for
// the presentation (kinds 1 and 2), or the level flow asks for a scene start
// or a movie (kinds 0, 1 and 8).
bool menus_blocked(std::span<const HandOff> hand_offs, std::span<const game::FlowRequest> flow);

// A movie holds the menus: the movie player plays one, or a movie request
// waits in the queue.
bool menus_movie_busy(const platform::World& w);

// Whether the pause menu comes back now: it is closed with its return page
// set (a close that asked to come back on a page) and the level flow asks
// for no scene start (kind 0).
bool menu_return_due(const game::PauseMenu* menu, std::span<const game::FlowRequest> flow);

// The level's pause menu from its overlay, translated against level 1's
// (none, with one "menus: " line on standard error, when the overlay is
// not read or holds no menu).
std::optional<game::PauseMenu> load_level_pause_menu(const std::filesystem::path& data_dir, uint32_t level);

// The game-state values the menu reads, from the play state; the map list's
// ids are the planets in the order they were opened, from the start state's
// progress (none without it).
game::MenuGameView menu_game_view(const Play& play, const StartState* start);
// A button code the menu recognised: applied to the progress, its bytes
// copied into the game state (the tick is frozen while the menu runs), its
// notice shown as a message; the line the menu prints.
std::string apply_menu_button_code(const game::ButtonCode& code, StartState* start, Play& play, uint64_t frame);

// After the game logic's tick: the quick-select ring, then the pause menu
// opened again (kind 0) when it is due to come back, else, unless a scene
// or movie blocks the menus, the Start/Select decision on the tick's pressed
// buttons, then (the mode still 0) the media requests and the title-world
// events: entering the slideshow ("menus: frame F: EnterSlideshowMode: mode
// 7 (FadeToBlack(8)[ over black])") or the pause menu, then the save
// prompt (freeze kind 5) when the card check allows it. Opening the pause
// menu holds the game from the next fixed step on (the menu mode's hold
// flags become 3) and prints "menus: frame F: enter mode 3, kind K (game
// tick frozen at T)"; the slideshow holds it as well (mode 7) and, with no
// slideshow built, is over in its first frame ("menus: frame F: slideshow
// over after 0 frames: mode 0").
void pause_watch_after_tick(platform::World& w, Play& play);
// The watch alone, as the menus frame driver runs it in mode 0 (the game's
// freeze request and the counters are the driver's): false when it did not
// run (no pause run, or its mode is not 0).
bool pause_watch_run(platform::World& w, Play& play);
// The pause run's own counters after a watch run the driver counted.
void pause_watch_count(PauseRun& run);

// One frame of the open pause menu or freeze screen (in the menu frame set,
// after the game tick): nothing in the fixed step that opened it; otherwise
// the pad, then the menu's update and draw, its log lines, and on its close
// the game again ("menus: frame F: menu closed, mode 0 (stub calls [...])"),
// or the freeze screen's frame.
void pause_menu_frame_system(platform::World& w);
// The same frame with the menu's draw items appended to `draw` and its saves
// pages served by `saves` (none: the saves pages over the start state, with
// no HUD pictures or texts; dropped without a start state). The memory card
// is the menu's for the frame (the hand-over of the save glue); with
// `trace`, a frame whose menu pushed sounds prints "menus: frame F: sounds
// [..]".
void pause_menu_frame(platform::World& w, game::MenuDrawList* draw, game::SavesPageRoutines* saves,
                      bool trace = false);

// The trace's menu field: "-" without a pause menu, "closed", or "open
// state S page 0xP".
std::string pause_trace_text(const PauseRun* run);

// A cheat switched on the cheats page: the view's switches into the progress
// record and the tick's copies of them. True when they changed.
bool apply_menu_cheat_switches(const game::MenuGameView& view, StartState* start, Play& play);

// The options pages' six setting bytes in the progress record, in the order
// of their console addresses (0x15EDDC, 0x15EDE0, 0x15EDE4, 0x15EE1C,
// 0x15EE1D, 0x15EE40): the low bytes of the camera's yaw, pitch and
// rotation-speed words, then the Helpdesk voice, Helpdesk text and subtitles
// bytes. The audio page's switch (0x15EDE8) is the low byte of the stereo
// word that follows them, its two volumes the music and effects words.
std::array<uint8_t, 6> menu_option_bytes(const game::StartState& s);
// What the pages wrote into the view after an update, written back: the
// cheat switches (as above), the setting bytes and volumes, the quick-select
// slots a slot editor's leave wrote (a slot left as it was read keeps its
// word) into the progress record, and the ring's use statistics into the
// pause run. True when the progress record changed.
bool apply_menu_page_writes(const game::MenuGameView& view, StartState* start, Play& play);

}  // namespace qz::engine::gameplay
