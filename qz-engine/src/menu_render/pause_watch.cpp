/*
 * Runs the menu modes that lie over a level: the pause page, the freeze screens and the slideshow.
 * In mode 0 a watch runs after the game tick and may leave the game for one of them; from then on
 * pause_menu_frame steps the pad and runs the mode that is up until it goes back to 0. PauseRun
 * holds the mode, mirrored in the MenuMode record when there is one, and the level's map state
 * moves into the menu while it is held, so map access goes through pause_level_map. Pages work on
 * a MenuGameView built afresh for each run, and their edits reach the progress record through
 * apply_menu_page_writes. Media requests, the quick-select ring and the card pages hang on the
 * same run record.
 */
#include "qz-engine/src/menu_render/pause_watch.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/gameplay/pad_script.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/freeze_layers.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/slideshow.hpp"
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/menus/quick_select/ring_draw.hpp"
#include "qz-game/src/menus/quick_select/ring_input.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/menus/pause/map_page/goal_states.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::engine::gameplay {

namespace {

// The modes pause_menu_frame serves. The watch runs in mode 0 alone, so a mode outside these four
// values would be run by neither of them.
constexpr uint8_t kPauseMode = 3, kFreezeMode = 4, kSlideshowMode = 7;

// Flushed on each call, so lines sent to stdout and stderr by turns leave in the order they were
// said instead of waiting in a stdio buffer.
void pause_say(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

// The play time the ring counts by: the ticks run, at most INT32_MAX; and
// the same as a console float.
uint32_t pause_play_ticks(const StartState& start) { return std::min<uint32_t>(start.tick_counter, INT32_MAX); }
// The cap in pause_play_ticks keeps the count inside the signed range, so the narrowing loses
// nothing: 0x80000000 ticks are read as 0x7FFFFFFF.
formats::Ps2Float pause_play_time(const StartState& start) {
    return game::ps2_int_to_float(game::narrow<int32_t>(pause_play_ticks(start)));
}

// The ring's eight slots from the progress record, a negative item as 0.
std::array<uint32_t, 8> pause_ring_slots(const game::StartState& s) {
    // The transform writes one slot for each entry of the record, so the record must hold no more
    // than eight. An entry of -1 becomes 0, and apply_menu_page_writes relies on this same mapping
    // to tell an untouched slot from a changed one.
    std::array<uint32_t, 8> slots{};
    std::transform(s.new_item_slots.begin(), s.new_item_slots.end(), slots.begin(),
                   [](int32_t item) { return static_cast<uint32_t>(std::max<int32_t>(item, 0)); });
    return slots;
}

// A progress word whose low eight bits hold a setting byte.
uint8_t pause_word_low_byte(int32_t word) { return static_cast<uint8_t>(std::bit_cast<uint32_t>(word) & 0xFFu); }
// Replaces the setting byte and keeps the upper 24 bits, which the pages do not show: 0x12345678
// with byte 1 gives 0x12345601. The work is done on the unsigned pattern, so a negative word is
// handled the same way.
int32_t pause_word_with_low_byte(int32_t word, uint8_t byte) {
    return std::bit_cast<int32_t>((std::bit_cast<uint32_t>(word) & ~0xFFu) | byte);
}

// The counters that end a menus run; the menu mode record carries the runs
// in the mode and the mode the run started in.
void pause_count_run(PauseRun& run, uint8_t previous_mode, MenuMode* menu) {
    // Compares the mode at the end of the run with the one it began in. A run that changes the
    // mode sets 0, so the first full run of the new mode reads 0 and ends at 1. The count
    // saturates, so a threshold such as the save prompt's 8 runs stays met once it is reached.
    run.frames_in_mode = run.mode == previous_mode ? game::saturating_add(run.frames_in_mode, 1u) : 0;
    // Unlike the count above, this one goes on across mode changes; it is the frame number the
    // printed lines carry.
    run.frame = game::strict_add(run.frame, uint64_t{1});
    if (menu) {
        menu->previous_mode = previous_mode;
        menu->frames_in_mode = run.frames_in_mode;
    }
}

// Keeps the run's mode and the menu mode record equal and does the leaving work for mode 0. The
// map goes back only on mode 0, so going from the pause page to a freeze screen leaves it with the
// menu, where the screen still finds it.
void set_menu_mode(platform::World& w, Play& play, PauseRun& run, uint8_t mode) {
    run.mode = mode;
    // Back to the game: a menu that still holds the level's map state (a
    // freeze screen over it that went straight to the game) gives it back.
    if (mode == 0) pause_map_back(play, run);
    // Back to the game: the sound the pause menu held goes on.
    if (mode == 0) audio_out::MenuAudioOut(w).resume_game_audio();
    // An existing record keeps its frame counter and takes the new mode alone. When there is no
    // record, going back to mode 0 makes none, since there is nothing to carry.
    if (MenuMode* menu = w.resource_mut<MenuMode>()) {
        menu->mode = mode;
    } else if (mode != 0) {
        // The counter starts at the script time of the present tick and not at 0, because
        // step_menu_pad reads the pad script by this record once a menu is up.
        w.insert_resource(MenuMode{.frame = play_script_time(play.tick()), .mode = mode});
    }
}

// Opens the page first, then takes the level's map state, copies the hero, quiets the game and
// only then switches the mode. Without a loaded menu it returns before any of this and the mode
// stays as it was, which is what lets pause_menu_frame use the menu in mode 3 without a test.
void enter_pause_mode(platform::World& w, Play& play, PauseRun& run, uint32_t kind) {
    if (!run.menu) return;
    // The game state names no progress or bonus bytes for the pages yet:
    // the progress entries read none.
    menu_render::open_pause_page(*run.menu, run.open_record, kind, menu_game_view(play, w.resource<StartState>()),
                                 {});
    // Must follow the opening of the page: unless the map is already held, this assigns the menu's
    // whole map state, so whatever the opening left there is replaced by the level's.
    pause_map_take(play, run);
    pause_hero_copy(play, run);
    audio_out::MenuAudioOut audio(w);
    audio.end_scene_audio();
    // The game's sound stops under the menu: its sound groups frozen and
    // the music held.
    audio.pause_game_audio();
    set_menu_mode(w, play, run, kPauseMode);
    // Makes the next pause_menu_frame return at once, so the press that opened the menu is not
    // also read by the page in the same step.
    run.opened_this_step = true;
    if (menu_render::MenuRt* rt = w.resource_mut<menu_render::MenuRt>()) menu_render::menu_request_snapshot(*rt);
    pause_say(stdout, fmt::format("menus: frame {}: enter mode 3, kind {} (game tick frozen at {})\n", run.frame, kind,
                                  play.tick()));
}

std::string pause_stub_calls(const game::PauseMenu& menu) {
    std::string out = "[";
    for (const auto& [name, count] : menu.unhandled_events) {
        // A length of 1 means only the bracket has been written, so the comma goes in front of the
        // second and later entries. No events give a bare pair of brackets.
        if (out.size() > 1) out += ", ";
        out += fmt::format("{} x{}", name, count);
    }
    return out + "]";
}

}  // namespace

// The level's own overlay is required: if it cannot be read or parsed, the reason goes to stderr
// and the level has no menus. The caller must therefore expect an empty result, which PauseRun
// carries as a missing menu.
std::optional<game::PauseMenu> load_level_pause_menu(const std::filesystem::path& data_dir, uint32_t level) {
    auto overlay = read_level_file(data_dir, level, "overlay.bin");
    if (!overlay) {
        pause_say(stderr, fmt::format("menus: overlay not read ({}): no menus\n", overlay.error().message()));
        return std::nullopt;
    }
    // Level 1's overlay serves as the reference for finding the menu data. If it cannot be read
    // there is no message, and the level's overlay is loaded on its own instead. For level 1 both
    // reads name the same file.
    auto reference = read_level_file(data_dir, 1, "overlay.bin");
    auto image = reference ? formats::load_menu_data(*overlay, *reference) : formats::load_overlay_image(*overlay);
    if (!image) {
        pause_say(stderr, fmt::format("menus: overlay not read ({}): no menus\n", image.error().message()));
        return std::nullopt;
    }
    return game::pause_menu_new(*image);
}

// Gives the map state that is live now: the menu's while it is held, else the game's. During a
// hold the game's own field contains just a fresh state, so code that wrote there directly would
// lose its change when pause_map_back overwrites it.
game::MapState& pause_level_map(Play& play) {
    PauseRun* run = play.pause.get();
    return run && run->map_held && run->menu ? run->menu->page_data.map_state : play.game.game.map_state;
}

// Must make the same choice as the overload above, or readers and writers would look at different
// maps.
const game::MapState& pause_level_map(const Play& play) {
    const PauseRun* run = play.pause.get();
    return run && run->map_held && run->menu ? run->menu->page_data.map_state : play.game.game.map_state;
}

// Moves the map state and leaves a fresh one in the game. The held test matters: a second take
// would move that fresh state over the level's real map in the menu.
void pause_map_take(Play& play, PauseRun& run) {
    if (!run.menu || run.map_held) return;
    run.menu->page_data.map_state = std::exchange(play.game.game.map_state, game::map_state_new());
    run.map_held = true;
}

// Takes the hero's place and turn once, at the opening, for the run to keep. The console's floats
// have no infinity or NaN: an exponent of all ones is an ordinary huge number there, while the
// host would read it as one of the two. Such a value is cut to the largest finite one with its
// sign, so 0x7FC00000 becomes 0x7F7FFFFF and 0xFF800000 becomes 0xFF7FFFFF.
void pause_hero_copy(const Play& play, PauseRun& run) {
    const auto finite = [](formats::Ps2Float v) {
        if ((v.bits & 0x7F800000u) != 0x7F800000u) return v;
        return formats::Ps2Float::from_bits((v.bits & 0x80000000u) | 0x7F7FFFFFu);
    };
    const game::HeroRecord& hero = play.game.tick.hero;
    run.hero_place = {finite(hero.position.x), finite(hero.position.y), finite(hero.position.z),
                      finite(hero.rotation.z)};
    run.hero_phase = hero.state_phase;
}

// The reverse of pause_map_take. The flag makes a second call do nothing, so both set_menu_mode
// and the closing branch of pause_menu_frame may call it without knowing whether the map was held.
void pause_map_back(Play& play, PauseRun& run) {
    if (!run.map_held) return;
    run.map_held = false;
    if (run.menu) play.game.game.map_state = std::exchange(run.menu->page_data.map_state, game::map_state_new());
}

// Builds the pages' picture of the game by value, so a page that changes the view changes nothing
// else until apply_menu_page_writes carries it back. Without a start state the settings, volumes
// and ring slots keep the view's defaults.
game::MenuGameView menu_game_view(const Play& play, const StartState* start) {
    game::MenuGameView view;
    view.current_level = play.level;
    // The planets open for travel and the item bytes the grids, icon columns
    // and text panels read, from the progress mirrors (a shorter mirror
    // leaves the rest 0): owned items, the gold (upgraded) items, the
    // skill-point flags and the progress bytes.
    const auto take = [](const std::vector<uint8_t>& from, auto& to) {
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    const game::GameState& g = play.game.game;
    take(g.planet_flags, view.planet_unlocked);
    take(g.owned_items, view.owned);
    take(g.gold_weapon_flags, view.upgraded);
    take(g.story_flags, view.skill_points);
    take(g.level_bytes, view.level_flags);
    // The four equipment words (hand, feet, head, back) are the item ids
    // the hero has on; the hero page's three model bytes say whether his
    // gadgets 35, 33 and 34 (the classes 407, 614 and 618 he wears) are
    // owned, as his own gadget items are shown.
    const game::HeroRecord& hero = play.game.tick.hero;
    view.equipment = {hero.current_item_id, hero.boots_item, hero.head_item, hero.pack_item};
    const auto owns = [&view](size_t gadget) { return static_cast<uint8_t>(qz::at(view.owned, gadget) != 0 ? 1 : 0); };
    view.model_flags = {owns(35), owns(33), owns(34)};
    view.help_count = g.help_state.queue.count;
    view.help_history = g.help_state.queue.entries;
    if (start) view.map_ids = start->progress.planet_order;
    // The star map's reached levels (a level record's entry state), and the
    // cheat switches and the cheats found the cheats page lists.
    if (start) {
        for (const game::LevelProgress& level : start->progress.levels) view.level_reached.push_back(level.state);
        view.settings.cheat_switches = start->progress.record_7;
        view.settings.cheat_found = start->progress.record_37;
        // Filled in the same order as level_reached above, so entry k of both lists belongs to the
        // same level record.
        for (const game::LevelProgress& level : start->progress.levels) view.level_gold_bolts.push_back(level.gold_bolts);
    }
    // The option and audio pages' bytes and volumes and the slot editor's
    // ring, from the progress record; the ring's use statistics are the
    // pause run's, the play time the ticks run.
    view.planet_known = play.planet_known;
    view.helpdesk_third_line = play.helpdesk_third_line;
    if (start) {
        const game::StartState& s = start->progress;
        view.settings.options = menu_option_bytes(s);
        // The switch shares its word with other bits and is read as the low byte, while the two
        // volumes after it are whole words. The way back in apply_menu_page_writes must split the
        // three words in the same manner.
        view.settings.audio_switch = pause_word_low_byte(qz::at(s.words_34_36, 0));
        view.volume_1 = qz::at(s.words_34_36, 1);
        view.volume_2 = qz::at(s.words_34_36, 2);
        view.quick_select = pause_ring_slots(s);
        view.quick_select_usage.play_time = pause_play_time(*start).to_host();
    }
    if (play.pause) {
        // The view keeps these two counters signed and the run keeps them unsigned. The bits pass
        // unchanged in both directions: 0xFFFF shows as -1 and goes back as 0xFFFF.
        view.quick_select_usage.uses = std::bit_cast<int16_t>(play.pause->ring_uses);
        view.quick_select_usage.time_mark = std::bit_cast<int16_t>(play.pause->ring_time_mark);
        view.quick_select_usage.level_mask = play.pause->ring_level_mask;
    }
    return view;
}

// Three low bytes of words 4 to 6, then three flags that are bytes already. The order is a
// contract with apply_menu_page_writes, which writes entry 0 to 5 back to the same places; a
// change here needs the same change there.
std::array<uint8_t, 6> menu_option_bytes(const game::StartState& s) {
    return {pause_word_low_byte(qz::at(s.words_21_27, 4)), pause_word_low_byte(qz::at(s.words_21_27, 5)),
            pause_word_low_byte(qz::at(s.words_21_27, 6)), s.flag_28, s.flag_29, s.flag_33};
}

// Carries a page's edits back and tells whether the progress record changed, which the caller uses
// to mark the start state. The ring's statistics belong to the run, so they are written even
// without a start state and do not count as a change.
bool apply_menu_page_writes(const game::MenuGameView& view, StartState* start, Play& play) {
    if (play.pause) {
        play.pause->ring_uses = std::bit_cast<uint16_t>(view.quick_select_usage.uses);
        play.pause->ring_time_mark = std::bit_cast<uint16_t>(view.quick_select_usage.time_mark);
        play.pause->ring_level_mask = view.quick_select_usage.level_mask;
    }
    bool changed = apply_menu_cheat_switches(view, start, play);
    if (!start) return changed;
    game::StartState& s = start->progress;
    // Compares before it writes, so a frame in which the player alters nothing returns false and
    // the start state is not marked as changed on every menu frame.
    const auto put = [&changed](auto& to, auto value) {
        if (to == value) return;
        to = value;
        changed = true;
    };
    const std::array<uint8_t, 6>& o = view.settings.options;
    put(qz::at(s.words_21_27, 4), pause_word_with_low_byte(qz::at(s.words_21_27, 4), qz::at(o, 0)));
    put(qz::at(s.words_21_27, 5), pause_word_with_low_byte(qz::at(s.words_21_27, 5), qz::at(o, 1)));
    put(qz::at(s.words_21_27, 6), pause_word_with_low_byte(qz::at(s.words_21_27, 6), qz::at(o, 2)));
    put(s.flag_28, qz::at(o, 3));
    put(s.flag_29, qz::at(o, 4));
    put(s.flag_33, qz::at(o, 5));
    put(qz::at(s.words_34_36, 0), pause_word_with_low_byte(qz::at(s.words_34_36, 0), view.settings.audio_switch));
    put(qz::at(s.words_34_36, 1), view.volume_1);
    put(qz::at(s.words_34_36, 2), view.volume_2);
    // A slot the pages left as they found it keeps its word (a negative one too).
    for (size_t k = 0; k < view.quick_select.size(); ++k) {
        int32_t& slot = qz::at(s.new_item_slots, k);
        const uint32_t shown = qz::at(view.quick_select, k);
        // A slot of -1 was shown as 0. If it is still 0 the two sides agree and -1 stays in the
        // record; if the page set it to 12, then 12 is not 0 and is written.
        if (shown != static_cast<uint32_t>(std::max<int32_t>(slot, 0))) put(slot, game::narrow<int32_t>(shown));
    }
    return changed;
}

// The switches live in three places: the progress record, the tick's options and the hero. They
// are set together, so the next tick sees the same switches in each of them. Equal values return
// false without a write.
bool apply_menu_cheat_switches(const game::MenuGameView& view, StartState* start, Play& play) {
    if (!start || view.settings.cheat_switches == start->progress.record_7) return false;
    start->progress.record_7 = view.settings.cheat_switches;
    play.game.tick.options.cheat_progress = start->progress.record_7;
    play.game.tick.hero.cheat_progress = start->progress.record_7;
    return true;
}

// Applies a recognised code to the progress record and returns the line to print rather than
// printing it. Without a start state there is no record to apply it to, and the line says so.
std::string apply_menu_button_code(const game::ButtonCode& code, StartState* start, Play& play, uint64_t frame) {
    const uint32_t number = game::button_code_number(code);
    if (!start)
        return fmt::format("menus: frame {}: button code {} (category {}, argument {}) not applied (no progress)\n",
                           frame, number, code.category, code.argument);
    const game::CheatNotice notice = game::apply_button_code(code, start->progress, play.level);
    // As the progress exchange copies them before each tick.
    game::GameState& g = play.game.game;
    const game::StartState& s = start->progress;
    // The page view reads owned items, level bytes, planet flags and story flags from these
    // mirrors and not from the progress record. Ticks stand still under the menu, so without this
    // copy the pages would go on showing the state from before the code.
    g.owned_items.assign(s.obtained_items.begin(), s.obtained_items.end());
    g.level_bytes.assign(s.progress_bytes.begin(), s.progress_bytes.end());
    g.planet_flags.assign(s.planet_flags.begin(), s.planet_flags.end());
    g.story_flags.assign(s.story_flags.begin(), s.story_flags.end());
    play.game.tick.hero.owned_items = s.owned_items;
    if (notice.shown != 0) {
        // The sequence number goes up even when the id is the same as before, so two equal notices
        // in a row can still be told apart. A code without a notice leaves the previous message as
        // it is.
        g.message_seq = game::strict_add(g.message_seq, 1);
        g.message_id = game::wrapping_cast<int32_t>(notice.value);
        g.message_frames = notice.word;
    }
    return fmt::format("menus: frame {}: button code {} (category {}, argument {}), notice {} {} {} {}\n", frame,
                       number, code.category, code.argument, notice.shown, notice.value, notice.word, notice.flag);
}

namespace {

// The least form's own title-world events (the scene system's, and the
// media requests') join the process-wide front-end requests in order.
void pause_events_to_front_end(PauseRun& run) {
    // Walks the queue front to back, so requests reach the front end in the order they were
    // raised. Kinds other than 0 and 1 push nothing and are dropped by the clear.
    for (const TitleWorldEvent& e : run.title_events) {
        // An enter-slideshow event carries its black-start flag as one byte:
        // the value's low byte is the flag (256 is not over black).
        if (e.kind == 0) push_slideshow_request(game::wrapping_cast<uint8_t>(e.value));
        if (e.kind == 1) push_menu_mode_request(game::wrapping_cast<uint32_t>(e.value));
    }
    // Emptied after the hand-over, or the next call would push the same requests a second time.
    run.title_events.clear();
}

// The watch's calls in the world: the pause run keeps the mode beside the
// menu mode record, the level's pause menu and the ring.
class PauseWatchCalls final : public menu_render::WatchCalls {
public:
    // The watch's lines so far go out before a call prints its own.
    PauseWatchCalls(platform::World& w, Play& play, PauseRun& run, std::string& pending)
        : w_(w), play_(play), run_(run), pending_(pending) {}
    uint8_t mode() const override { return run_.mode; }
    // Raises opened_this_step as the other ways into a menu do, so the new mode gets its first run
    // in the following step.
    void set_mode(uint8_t mode) override {
        set_menu_mode(w_, play_, run_, mode);
        run_.opened_this_step = true;
    }
    void quick_select() override { quick_select_watch(w_, play_, run_); }
    // Lends the run's statistics to the game-side counter and takes them back. All three have to
    // be copied in both directions, since the run is where they live between uses. Without a start
    // state the play time stays at its default.
    void count_item_use() override {
        game::QuickSelectGame g;
        if (const StartState* start = w_.resource<StartState>()) g.play_time = pause_play_time(*start);
        g.level = play_.level;
        g.uses = run_.ring_uses;
        g.time_mark = run_.ring_time_mark;
        g.level_mask = run_.ring_level_mask;
        game::quick_select_count_use(g);
        run_.ring_uses = g.uses;
        run_.ring_time_mark = g.time_mark;
        run_.ring_level_mask = g.level_mask;
    }
    // The pause menu reopened after a replay: the driver's next run shows
    // the game's mode and leaves the menu's work to the run after it.
    bool menu_return() override {
        // The tests go from cheap to late: is a return wanted, is a movie queued or playing, and
        // has enough time passed since the last one ended. Each refusal leaves the menu's return
        // page in place, so the watch asks again on a later run.
        if (!menu_return_due(run_.menu ? &*run_.menu : nullptr, play_.game.game.flow_requests)) return false;
        // A replay the menu closed for, queued or playing, comes first: the
        // menu comes back after it, once a game frame has been shown again
        // (the menu's snapshot is of that frame, not of the movie's black).
        if (menus_movie_busy(w_)) return false;
        const movie_render::MoviePlayback* movie = w_.resource<movie_render::MoviePlayback>();
        // A movie that ended at frame 100 holds the menu back through frame 102, and 103 is the
        // first that may reopen it. With no player, no recorded end or no frame number there is no
        // wait.
        if (const FrameNumber* now = w_.resource<FrameNumber>();
            movie && movie->last_end_frame && now && now->value <= game::strict_add(*movie->last_end_frame, uint64_t{2}))
            return false;
        flush();
        if (menu_render::MenuRt* rt = w_.resource_mut<menu_render::MenuRt>()) {
            // The replay mode the post-action found is the menu's again.
            if (MenuMode* mode = w_.resource_mut<MenuMode>()) mode->replay_mode = rt->post_action.saved_replay_mode;
            rt->reset_pending = 1;
        }
        // The qualified name is needed: inside the class the member of the same name hides the
        // free function. Kind 0 is the page asked for on this path.
        gameplay::enter_pause_mode(w_, play_, run_, 0);
        return true;
    }
    void enter_pause_mode(uint32_t kind) override {
        flush();
        gameplay::enter_pause_mode(w_, play_, run_, kind);
    }
    void mode_freeze_init(int32_t kind, int32_t argument) override {
        flush();
        gameplay::mode_freeze_init(w_, play_, run_, kind, argument);
    }
    uint8_t card_save_prompt_allowed() override {
        SavePromptCheck check;
        {
            // The lock covers only the copying of two values out of the shared slot. The rest of
            // the check reads the play state and the world after it is released, so the card is
            // not held up for longer than needed.
            saves::MemcardSlot& slot = saves::memcard_slot();
            const std::lock_guard<std::mutex> lock(slot.mutex);
            check.card = slot.state.has_value();
            if (slot.state) check.save_enabled = slot.state->save_enabled;
        }
        check.prompt_word = play_.game.game.save_prompt_word;
        check.block_flag = play_.game.game.save_prompt_block;
        // A negative count wraps to a large positive one, so it is still not 0 and still keeps the
        // prompt away.
        check.challenge_count = game::wrapping_cast<uint32_t>(play_.game.game.help_state.progress.challenge_count);
        check.tick = play_.tick();
        check.frames_in_mode = run_.frames_in_mode;
        check.request_word = menu_request_word(w_);
        check.position_invalid = play_.game.tick.hero.position_invalid;
        return gameplay::card_save_prompt_allowed(check);
    }
    void set_save_prompt() override { run_.save_prompt = 1; }
    // The game keeps no HUD stamp for the feed's to follow.
    void hud_feed_stamp() override {}
    // Back in the game no menu holds the HUD: its second flag (the bolt
    // meter kept open) is cleared and its mode goes back to tag 2.
    void hud_feed_menu_off() override {
        if (HudFeed* feed = w_.resource_mut<HudFeed>()) {
            feed->second_flag = 0;
            feed->mode = HudFeedMode{};
        }
    }
    void flush() {
        // The exchange empties the pending text as it prints it, so the last flush in
        // pause_watch_run does not repeat lines that a call already sent out.
        if (!pending_.empty()) pause_say(stdout, std::exchange(pending_, std::string{}));
    }

private:
    platform::World& w_;
    Play& play_;
    PauseRun& run_;
    std::string& pending_;
};

// One frame of the slideshow (mode 7): a step with the frame's Start press,
// the menus' texts and the run's credits script, its layers left for the
// menu layer; over when its phase reaches 3, or at once without a show.
void pause_slideshow_frame(platform::World& w, Play& play, PauseRun& run, MenuMode* mode) {
    menu_render::MenuRt* rt = w.resource_mut<menu_render::MenuRt>();
    game::menus::MenuDrawList layers;
    PauseSlideshowFrame inputs;
    inputs.start_pressed = (play.game.tick.pad.pressed & game::pad::kStart) != 0;
    inputs.texts = rt && rt->menu_context ? &*rt->menu_context : nullptr;
    // The step writes through this pointer, so the list has to outlive the call below; it is moved
    // to the menu layer only afterwards.
    inputs.layers = &layers;
    inputs.root = data_root();
    menu_render::Slideshow show;
    const bool over = PauseMediaRoutines(run, std::move(inputs)).slideshow_system(show);
    // Read before the show is reset further down, because the closing line still prints the number
    // of frames.
    const uint32_t frames = run.slideshow ? run.slideshow->frame : 0;
    if (run.slideshow && rt) rt->slideshow_layers = std::move(layers);
    audio_out::MenuAudioOut(w).mix_frame(play);
    if (over) {
        run.slideshow.reset();
        // The last frame's layers were stored a few lines above. Without this they would stay on
        // the menu layer after the game is back.
        if (menu_render::MenuRt* rt = w.resource_mut<menu_render::MenuRt>()) rt->slideshow_layers.clear();
        set_menu_mode(w, play, run, 0);
        // Cleared only if it still names the slideshow; a different mode word asked for in the
        // meantime is kept.
        if (play.menu_mode_word == kSlideshowMode) play.menu_mode_word = 0;
        pause_say(stdout, fmt::format("menus: frame {}: slideshow over after {} frames: mode 0\n", run.frame, frames));
    }
    if (mode) mode->frame = game::strict_add(mode->frame, uint64_t{1});
    // Passes the slideshow's mode as the one the run began in. If the show just ended the modes
    // differ and the count restarts at 0 for the game.
    pause_count_run(run, kSlideshowMode, mode);
}

}  // namespace

// The show's state is kept in the run, shared with later frames; the returned handle carries just
// the black-start byte. A show already there is replaced.
menu_render::Slideshow PauseMediaRoutines::slideshow_new(uint8_t black_start) {
    run_.slideshow =
        std::make_shared<menu_render::SlideshowState>(menu_render::slideshow_new(data_root(), black_start != 0));
    return {black_start};
}

bool PauseMediaRoutines::slideshow_system(menu_render::Slideshow&) {
    // No show counts as over, so a mode 7 without one falls back to the game on its first frame
    // instead of staying there with nothing to step.
    if (!run_.slideshow) return true;
    // The step needs a script, texts and a layer list in any case. What is absent is replaced by
    // an empty script, empty texts or a list that is thrown away, so the show's phase still
    // advances and it can end.
    static const game::SlideshowScript kNoCreditsScript{};
    static const game::menus::MenuContext kNoSlideTexts{};
    game::menus::MenuDrawList dropped;
    menu_render::slideshow_system(*run_.slideshow, run_.credits_script ? *run_.credits_script : kNoCreditsScript,
                                  frame_.start_pressed, frame_.texts ? *frame_.texts : kNoSlideTexts,
                                  frame_.layers ? *frame_.layers : dropped, frame_.root);
    return run_.slideshow->phase == menu_render::kSlideOver;
}

// Takes the media requests out of the game's flow queue and passes the resulting events on at
// once, so title_events is empty again when it returns. The run must have its movie sink set,
// since it is used without a test.
std::string PauseMediaRoutines::run_media_requests(Play& play) {
    std::string out = gameplay::run_media_requests(play.game.game, run_.title_events, *run_.movies);
    pause_events_to_front_end(run_);
    return out;
}

void PauseMediaRoutines::queue_level_exit(Play& play, int32_t value) { gameplay::queue_level_exit(play, value); }

// One watch run, for mode 0 only. The return value tells whether the watch ran, not whether it
// opened anything; a caller learns that from the run's mode.
bool pause_watch_run(platform::World& w, Play& play) {
    if (!play.pause) return false;
    PauseRun& run = *play.pause;
    if (run.mode != 0) return false;
    MenuMode* menu = w.resource_mut<MenuMode>();
    // Shared by the calls object and the watch itself. A call that prints flushes it first, and
    // the flush after the watch sends out the rest.
    std::string out;
    PauseWatchCalls calls(w, play, run, out);
    PauseMediaRoutines media(run);
    const std::unique_ptr<menu_render::VendorScreens> vendors = menu_render::world_vendor_screens(w);
    menu_render::WatchRun in;
    in.frame = run.frame;
    in.ring = run.ring.has_value();
    in.pause_state = run.menu.has_value();
    // The pause state's item-chosen byte is not kept yet: it reads 0.
    in.decision = menu_decision_from_play(play, run, menu_request_word(w));
    // Takes the place of the record when the world has none. What the watch writes into it ends
    // with this run.
    MenuMode none;
    menu_render::watch_run(play, w.resource_mut<menu_render::MenuRt>(), menu ? *menu : none, in, calls, media,
                           *vendors, out);
    calls.flush();
    return true;
}

// Ends a game-mode run for a caller that has no world at hand: the run's counters step and the
// menu mode record is not touched.
void pause_watch_count(PauseRun& run) { pause_count_run(run, 0, nullptr); }

// The order matters: the watch first, then a freeze request the tick left, and the count last, so
// that it sees the mode both of them leave behind and restarts at 0 if either opened a menu.
void pause_watch_after_tick(platform::World& w, Play& play) {
    if (!play.pause || play.pause->mode != 0) return;
    // A menu mode that outlived a pause keeps the script's time: one step a tick.
    if (MenuMode* menu = w.resource_mut<MenuMode>()) menu->frame = game::strict_add(menu->frame, uint64_t{1});
    pause_watch_run(w, play);
    menus_take_freeze_request(w, play, *play.pause);
    // The record is fetched again and not kept from above, because the watch or the freeze screen
    // may have just inserted it.
    pause_count_run(*play.pause, 0, w.resource_mut<MenuMode>());
}

// A queued movie counts as well as a playing one, or the menu could return in the gap between the
// request and its start.
bool menus_movie_busy(const platform::World& w) {
    const movie_render::MoviePlayback* player = w.resource<movie_render::MoviePlayback>();
    return (player && player->current) || movie_render::movie_requests_waiting();
}

// A return is due when the menu is closed but still names a page to return to. A flow request of
// kind 0 in the queue only puts it off: nothing is cleared here, so the answer turns true once
// that request is gone.
bool menu_return_due(const game::PauseMenu* menu, std::span<const game::FlowRequest> flow) {
    if (menu == nullptr || menu->menu_open != 0 || menu->return_page == 0) return false;
    return std::none_of(flow.begin(), flow.end(), [](const game::FlowRequest& r) { return r.kind == 0; });
}

// While a freeze screen is up the request is left where it is and is taken after the screen ends.
// Otherwise the exchange clears the byte whatever it holds, and the value 1 opens the race-quit
// screen.
void menus_take_freeze_request(platform::World& w, Play& play, PauseRun& run) {
    if (run.mode == kFreezeMode) return;
    if (std::exchange(play.freeze_request, uint8_t{0}) == 1)
        mode_freeze_init(w, play, run, game::freeze_kind::kRaceQuit, 0);
}

// Three answers: 2 without a card, 1 when the prompt may come, 0 when it may not. Both groups must
// hold: at tick 30, or with 7 runs in the mode, the answer is 0, while tick 31 with 8 runs passes
// that part. The request word is the hero's hit points, so a hero with none gets no prompt.
uint8_t card_save_prompt_allowed(const SavePromptCheck& c) {
    if (!c.card) return 2;
    const bool game = c.prompt_word != 0 && c.challenge_count == 0 && c.block_flag == 0;
    const bool watch = c.tick >= 31 && c.frames_in_mode >= 8 && c.request_word != 0 && c.position_invalid == 0;
    return game && c.save_enabled != 0 && watch ? 1 : 0;
}

// Each movie queued this way gets the same fade length of 4. The file index and the movie number
// stay separate fields, since a caller may offset one and not the other.
void MovieQueueRequests::push(uint32_t file, int32_t movie) {
    movie_render::MovieRequest r;
    r.file = game::narrow<int32_t>(file);
    r.movie = movie;
    r.fade_length = 4;
    movie_render::movie_request_push(r);
}

// Returns true when the request is not a media one and has to stay in the queue. The three kinds
// handled here turn into an event or a queued movie and return false, so the callers drop them.
bool handle_media_request(uint32_t kind, int32_t value, std::deque<TitleWorldEvent>& events, MovieRequests& movies,
                          std::string& out) {
    switch (kind) {
        case 7:
            out += "media: EnterSlideshowMode (a class): mode 7, FadeToBlack(8)\n";
            // Kind 0 asks for the slideshow. The value's low byte is the black-start flag, and 0
            // leaves it off.
            events.push_back({0, 0});
            return false;
        case 8: {
            // The file lies 40 entries after the request's value: a value of 3 plays file 43,
            // while the movie number handed on stays 3.
            const int32_t file = game::strict_add(value, 40);
            out += fmt::format("media: PlayMovieB({}) (a class): mpegs[{}]\n", value, file);
            movies.push(game::wrapping_cast<uint32_t>(file), value);
            return false;
        }
        case 9:
            out += fmt::format("media: EnterMenuMode({}) (a class)\n", value);
            events.push_back({1, value});
            return false;
        default: return true;
    }
}

// Nothing leaves the level here; the request only joins the flow queue. Its kind 11 is not one
// that handle_media_request takes, so run_media_requests leaves it in place.
void queue_level_exit(Play& play, int32_t value) {
    pause_say(stdout, fmt::format("media: level exit: 0x15f5c0 = {}, 0x15f570 = 1 (DoSpaceTransition)\n", value));
    play.game.game.flow_requests.push_back(game::FlowRequest{11, value, 0});
}

// Rebuilds the queue from the requests that were not taken, which keeps their order and avoids
// erasing from the vector while it is being walked.
std::string run_media_requests(std::vector<game::FlowRequest>& flow, std::deque<TitleWorldEvent>& events,
                               MovieRequests& movies) {
    std::string out;
    std::vector<game::FlowRequest> kept;
    for (const game::FlowRequest& r : flow)
        if (handle_media_request(r.kind, r.value, events, movies, out)) kept.push_back(r);
    flow = std::move(kept);
    return out;
}

// Same filter as the overload above, but each request taken also sets the game's flow mode to 0.
// Requests that stay in the queue leave that mode alone.
std::string run_media_requests(game::GameState& game, std::deque<TitleWorldEvent>& events, MovieRequests& movies) {
    std::string out;
    std::vector<game::FlowRequest> kept;
    for (const game::FlowRequest& r : game.flow_requests) {
        if (handle_media_request(r.kind, r.value, events, movies, out)) {
            kept.push_back(r);
        } else {
            game.flow_mode = 0;
        }
    }
    game.flow_requests = std::move(kept);
    return out;
}

// Runs the ring in two steps, opening and then input, on values gathered from the play state and
// the run. The results go back at the end: the statistics to the run, the hand item and launch
// byte to the hero's status. A level without a ring does nothing.
void quick_select_watch(platform::World& w, Play& play, PauseRun& run) {
    if (!run.ring) return;
    const StartState* start = w.resource<StartState>();
    HeroStatus* status = w.resource_mut<HeroStatus>();
    game::QuickSelectGame game;
    uint32_t play_ticks = 0;
    if (start) {
        game.slots = pause_ring_slots(start->progress);
        play_ticks = pause_play_ticks(*start);
        game.play_time = pause_play_time(*start);
    }
    game.previous_item = play.game.tick.items.previous;
    game.level = play.level;
    game.uses = run.ring_uses;
    game.time_mark = run.ring_time_mark;
    game.level_mask = run.ring_level_mask;
    const game::PadState& pad = play.game.tick.pad;
    game::QuickSelectHero hero;
    hero.current_item = play.game.tick.items.selected;
    hero.body = play.game.tick.hero.active_body;
    // The robot body (1) opens the command ring, when the level has one
    // (variant 2 opens nothing).
    const uint8_t body = play.game.tick.hero.active_body;
    // A robot body with no command ring is turned into variant 2. Any other body value goes
    // through as it is.
    hero.variant = body == 1 && run.ring->command_ring_present != 1 ? uint8_t{2} : body;
    // No request word left (the hero's hit points) turns the ring's input off.
    hero.input_off = menu_request_word(w) <= 0 ? 1 : 0;
    // The hand request runs through the whole function: it starts from the status, the opening
    // step may change it by a double tap, the input step by a choice, and the outcome is stored at
    // the end. Without a status it starts at 0 and the result is dropped.
    int32_t hand = status ? status->hand_item : 0;
    // Opening comes before input, so a ring opened by this press already gets its first input step
    // in the same run.
    const game::QuickSelectInput in =
        game::quick_select_open(*run.ring, {pad.pressed, pad.raw_pressed, pad.previous}, hero, game, hand);
    game::QuickSelectUsage usage{game.level, play_ticks, game.uses, game.time_mark, game.level_mask};
    // The hand request as the hero's status holds it: the hand item and the
    // drone device's launch byte, which another menu may have raised.
    game::HandRequest request{hand, status ? status->flag : uint8_t{0}};
    const game::QuickSelectTickPad tick_pad{pad.buttons, pad.pressed, pad.game_sticks[2], pad.game_sticks[3],
                                            pad.left_stick_active};
    // The level's commands-enabled flag and the caller value are not kept
    // yet: the commands are enabled, the value 0.
    const game::QuickSelectResult ring = game::quick_select_input(
        *run.ring, tick_pad, game::wrapping_cast<int32_t>(hero.current_item), usage, play.game.tick.hero.item_counts,
        request, 0, 1);
    // Taken from the request after the input step, because a selection changes it there and the
    // lines and the status below must carry the final item.
    hand = request.item;
    // A command the ring reports becomes the robot's current command, which
    // the gadgetbots near him read in the moby run.
    if (ring.command_chosen != 0) play.game.game.bots.command = ring.command;
    run.ring_uses = usage.uses;
    run.ring_time_mark = usage.latest;
    run.ring_level_mask = usage.level_mask;
    if (in.consumed != 0) {
        if (HudFeed* feed = w.resource_mut<HudFeed>()) feed->events.push_back(game::HudCommand{4, 180, 0, {}});
    }
    if (in.opened != 0)
        pause_say(stdout, fmt::format("menus: frame {}: quick select opened (slots [{}])\n", run.frame,
                                      fmt::join(game.slots, ", ")));
    if (in.double_tap != 0)
        pause_say(stdout, fmt::format("menus: frame {}: double tap: hand request item {} (0x141408)\n", run.frame,
                                      in.item));
    if (ring.closed != 0)
        pause_say(stdout, fmt::format("menus: frame {}: quick select closed, selection {} \u2192 hand request {} "
                                      "(0x141408 = {}; the hand swap FUN_002307e0 runs in hero/items)\n",
                                      run.frame, run.ring->result.final_selection,
                                      ring.item_chosen != 0 ? fmt::format("{}", ring.item) : "none", hand));
    if (request.drone_launch != 0)
        pause_say(stdout, fmt::format("menus: frame {}: quick select: drone launch requested\n", run.frame));
    // The next tick takes both: the hand swap, or the launch of the drones.
    if (status) {
        status->hand_item = hand;
        status->flag = request.drone_launch;
    }
    // Both have to hold, so on the run that closes the ring it is hidden even if the step still
    // reports it as shown. quick_select_draw goes by this byte alone and not by the ring's own
    // state.
    run.ring_shown = ring.shown != 0 && run.ring->open != 0 ? 1 : 0;
}

void quick_select_draw(const platform::World& w, const Play& play, const game::menus::MenuContext& context,
                       game::menus::MenuDrawList& list) {
    // Draws what the last watch run left, without stepping any input, so it must come after the
    // watch to show the present frame.
    if (!play.pause || !play.pause->ring || play.pause->ring_shown == 0) return;
    game::QuickSelectDrawGame game;
    // The slots are the record's own words, negative ones included; the copy used for input turns
    // those into 0.
    if (const StartState* start = w.resource<StartState>()) game.slots = start->progress.new_item_slots;
    game.ammo = play.game.tick.hero.item_counts;
    game.upgraded = play.game.game.gold_weapon_flags;
    // The level's commands-enabled flag is not kept yet: the commands are enabled.
    game::quick_select_step(*play.pause->ring, context, game, play.pause->frame, 1, list);
}

// Menus are held off while a hand-off of kind 1 or 2, or a flow request of kind 0, 1 or 8, is
// waiting. Kind 8 is the movie request handled in handle_media_request; the slideshow's kind 7
// does not block.
bool menus_blocked(std::span<const HandOff> hand_offs, std::span<const game::FlowRequest> flow) {
    for (const HandOff& h : hand_offs)
        if (h.kind == 1 || h.kind == 2) return true;
    for (const game::FlowRequest& r : flow)
        if (r.kind == 0 || r.kind == 1 || r.kind == 8) return true;
    return false;
}

// The index is tested against the table before use, so an interaction that names an object beyond
// its end gives the empty focus, as does an interaction that is not active.
MenuFocus menu_focus(const game::GameState& game, const game::MobyArray& table) {
    if (game.interaction_active != 1 || game.interaction_moby >= table.size()) return {};
    return {1, table[game.interaction_moby].class_id};
}

// The hero's hit points serve as the word that allows menu requests. Without a status record it
// reads 1, so a world that keeps none does not lose its menus or the ring's input.
int32_t menu_request_word(const platform::World& w) {
    const HeroStatus* status = w.resource<HeroStatus>();
    return status ? status->hit_points : 1;
}

// Gathers what the watch decides by into one record, read at a single moment, so the decision
// itself needs neither the world nor the play state.
MenuDecision menu_decision_from_play(const Play& play, const PauseRun& run, int32_t request_word) {
    const game::HeroRecord& hero = play.game.tick.hero;
    MenuDecision d;
    const MenuFocus focus = menu_focus(play.game.game, play.game.tick.mobys);
    d.has_focus = focus.has_focus;
    d.focus_class = focus.focus_class;
    d.frames_in_mode = run.frames_in_mode;
    d.level = play.level;
    d.pressed = play.game.tick.pad.pressed;
    d.hero_state = hero.state;
    d.hero_phase = hero.state_phase;
    d.requests_allowed = request_word;
    // A constant here: the gate is open for each decision this function builds.
    d.start_gate = 1;
    d.position_invalid = hero.position_invalid;
    d.body = hero.active_body;
    return d;
}

// Opens a freeze screen over whatever mode is running. It does not touch the level's map, so over
// the pause page the map stays with the menu until the mode goes back to 0.
void mode_freeze_init(platform::World& w, Play& play, PauseRun& run, int32_t kind, int32_t argument) {
    // Read before the switch below. The freeze record stores the mode it was opened from, and
    // after set_menu_mode that would be the freeze mode itself.
    const int32_t from = menu_mode_to_int(run.mode);
    run.freeze = menu_render::freeze_record_for(play, kind, argument, from);
    pause_say(stdout, fmt::format("menus: frame {}: mode_freezeInit({}, {:#x}) from mode {}\n", run.frame, kind,
                                  static_cast<uint32_t>(argument), from));
    set_menu_mode(w, play, run, kFreezeMode);
    run.opened_this_step = true;
}

PauseFrameSaves::PauseFrameSaves(StartState* start) {
    // Static, so it outlives each set of pages that is given it. The pages work on the start
    // state's own progress record, so that record must stay in place while they are in use.
    static const game::HudData kNoHudData{};
    if (start) pages.emplace(start->progress, kNoHudData);
}

game::SavesPageRoutines& PauseFrameSaves::routines() {
    // The cast brings both arms to the common base; the two classes differ and the conditional
    // would not compile without it. With no start state the pages fall back to the routines for no
    // game.
    return pages ? static_cast<game::SavesPageRoutines&>(*pages) : no_game;
}

// Restores into the progress record of the present start state; an absent image is passed on as it
// is. In a world without a start state nothing happens.
void load_saved_game(platform::World& w, const std::optional<std::vector<uint8_t>>& image) {
    if (StartState* start = w.resource_bypass_change<StartState>())
        game::restore_from_save_template(start->progress, image);
}

// Steps the same pad record the game tick uses, so game and menus share one history of held and
// pressed buttons. The chosen frame, scripted or live, first goes through the console's report
// form, so both sources reach pad_update alike. A missing camera record counts as an active game
// camera.
void step_menu_pad(platform::World& w, Play& play, const MenuMode* mode) {
    const game::PadFrame* live = w.resource<game::PadFrame>();
    const GameCameraActive* camera = w.resource<GameCameraActive>();
    const game::PadFrame frame = choose_pad_frame(w.resource<PadScript>(), mode, play.tick(), !camera || camera->active,
                                                  live ? *live : game::PadFrame{});
    const game::PadReport report = game::pad_frame_to_ps2_report(frame);
    game::pad_update(play.game.tick.pad, std::span<const uint8_t>(report), play.game.tick.options.mirror != 0);
}

std::optional<game::FreezeStepResult> PauseFreezeRoutines::card_freeze_step(game::FreezeScreen& screen,
                                                                            uint32_t pressed, uint32_t level) {
    return saves::card_freeze_step(screen, pressed, level);
}

saves::CardSaveImage PauseFreezeRoutines::card_save_image() { return saves::card_save_image(); }

void PauseFreezeRoutines::saves_page_load(const std::optional<std::vector<uint8_t>>& image) {
    load_saved_game(w_, image);
}

void PauseFreezeRoutines::queue_level_exit(Play& play, int32_t value) { gameplay::queue_level_exit(play, value); }

void PauseFreezeRoutines::queue_save_request(Play& play) {
    if (StartState* start = w_.resource_bypass_change<StartState>())
        saves::queue_save_request(play, start->progress, 0, -1);
}

void PauseFreezeRoutines::stop_scene_voice() { audio_out::MenuAudioOut(w_).stop_scene_voice(true); }

// Draws the page under a card freeze screen without updating it, so the page stands still while
// the screen has the input. It builds its own view, since this path does not pass through the
// pause page's frame.
void PauseFreezeRoutines::draw_card_page(game::PauseMenu& menu, game::MenuDrawList& layers) {
    StartState* start = w_.resource_bypass_change<StartState>();
    // The card state is lent to the menu for the drawing and given back at the end. The two calls
    // are a pair, and the result of the first has to reach the second.
    const bool taken = saves::menu_card_hand_over(menu, pause_level_map(play_), game::memcard::ps2_clock_bcd());
    game::MenuGameView view = menu_game_view(play_, start);
    PauseFrameSaves pages(start);
    const game::PauseMenuNeighbours neighbours{pages.routines(), run_.cheats, run_.map_view};
    game::pause_menu_draw(menu, view, game::MenuEngineFrame{game::wrapping_cast<uint32_t>(run_.frame), {}}, {},
                          neighbours, layers);
    saves::menu_card_hand_back(menu, taken);
}

bool PauseFreezeRoutines::card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) {
    // With a context and layers at hand the screen is drawn straight into them, and the flag true
    // marks the card variant. Otherwise the run's freeze menu steps instead, and without one the
    // answer is false.
    if (context_ && layers_) return menu_render::freeze_screen_draw(*context_, screen, frame, true, *layers_);
    return run_.freeze_menu && saves::card_freeze_menu_step(*run_.freeze_menu, screen, frame);
}

void PauseFreezeRoutines::freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) {
    if (context_ && layers_) {
        (void)menu_render::freeze_screen_draw(*context_, screen, frame, false, *layers_);
        return;
    }
    // This variant shows no card, so the step gets a new, empty card state and not the one in the
    // shared slot.
    if (run_.freeze_menu) run_.freeze_menu->step(screen, game::memcard::memcard_state_new(), frame);
}

// Runs one frame of the freeze screen and switches the mode if the screen names a next one. The
// menu may be absent here, unlike in mode 3. Leaving goes through set_menu_mode, so a screen that
// returns straight to the game also gives back the map and the sound.
void freeze_screen_frame(platform::World& w, Play& play, PauseRun& run, uint32_t pressed) {
    PauseFreezeRoutines routines(w, play, run);
    game::MenuDrawList layers;
    std::string out;
    const std::optional<uint8_t> next = menu_render::freeze_mode_run(
        play, run.freeze, run.menu ? &*run.menu : nullptr, pressed, run.frame, routines, layers, out);
    if (!out.empty()) pause_say(stdout, out);
    // An empty result keeps the screen up. It is tested as an optional and not by value, because
    // mode 0 is a real answer.
    if (next) set_menu_mode(w, play, run, *next);
}

void pause_menu_frame_system(platform::World& w) { pause_menu_frame(w, nullptr, nullptr); }

// One frame of whichever menu mode is up. For the pause page the order is: pad, view, card lent,
// update, page writes, button code, then drawing or closing, card returned, freeze request,
// counters. The caller may supply its own draw list and saves routines; without them the frame
// uses a list it throws away and pages built on the start state.
void pause_menu_frame(platform::World& w, game::MenuDrawList* draw, game::SavesPageRoutines* saves, bool trace) {
    // Looked up without marking the play state as changed, so frames with no menu up leave no
    // trace. The marking access comes only after the mode has been tested.
    Play* found = w.resource_bypass_change<Play>();
    if (!found || !found->pause) return;
    const uint8_t shown = found->pause->mode;
    if (shown != kPauseMode && shown != kFreezeMode && shown != kSlideshowMode) return;
    Play& play = w.res_mut<Play>();
    PauseRun& run = *play.pause;
    // Reads and clears the flag in one go: the step that opened the mode is skipped once and the
    // next one runs.
    if (std::exchange(run.opened_this_step, false)) return;
    play.menu_step = 1;
    // The pad: the script at the menu mode's counter, else the live pad.
    MenuMode* mode = w.resource_mut<MenuMode>();
    // Stepped before the modes part ways, because the slideshow, the freeze screens and the pause
    // page all read their presses from this pad record.
    step_menu_pad(w, play, mode);
    if (run.mode == kSlideshowMode) {
        pause_slideshow_frame(w, play, run, mode);
        return;
    }
    if (run.mode == kFreezeMode) {
        freeze_screen_frame(w, play, run, play.game.tick.pad.pressed);
        // The freeze branch returns early, so it has to advance the script counter itself;
        // otherwise a scripted pad would stand still under a freeze screen.
        if (mode) mode->frame = game::strict_add(mode->frame, uint64_t{1});
        pause_count_run(run, kFreezeMode, mode);
        return;
    }
    // No repeat of held buttons yet: a press is its own repeat.
    game::MenuPadInput input;
    // The menu's input words are 16 bits wide, so the mask drops anything above the low half
    // before the narrowing.
    input.held = static_cast<uint16_t>(play.game.tick.pad.buttons & 0xFFFF);
    input.pressed = static_cast<uint16_t>(play.game.tick.pad.pressed & 0xFFFF);
    input.repeat = input.pressed;
    input.repeat2 = input.pressed;

    // Mode 3 requires a loaded menu; enter_pause_mode refuses to set the mode without one.
    game::PauseMenu& menu = *run.menu;
    StartState* start = w.resource_bypass_change<StartState>();
    game::MenuGameView view = menu_game_view(play, start);
    // When the caller brings its own saves routines these pages are built empty and are not used.
    PauseFrameSaves own_pages(saves ? nullptr : start);
    game::SavesPageRoutines& pages = saves ? *saves : own_pages.routines();
    // The goal and map pages read the menus' texts, the goals' progress, the
    // map page's progress (the start state's, taken afresh each frame so the
    // opening's view reads it too) and the map files.
    if (start) run.map_view.progress = game::map_page_progress_from(start->progress);
    game::PauseMenuNeighbours neighbours{pages, run.cheats, run.map_view};
    const menu_render::MenuRt* rt = w.resource<menu_render::MenuRt>();
    // Kept in a local for the whole frame because the neighbours hold a pointer to it, and both
    // the update and the drawing read through that pointer.
    const std::optional<game::GoalProgress> goals =
        start ? std::optional(game::goal_progress_from(start->progress)) : std::nullopt;
    // Each of these sources may be absent and is then passed as null, so the frame also runs
    // without a render record or a start state.
    neighbours.pages.text = rt && rt->context ? &*rt->context : nullptr;
    neighbours.pages.context = rt && rt->menu_context ? &*rt->menu_context : nullptr;
    neighbours.pages.image = rt && rt->overlay ? &*rt->overlay : nullptr;
    neighbours.pages.goals = goals ? &*goals : nullptr;
    neighbours.pages.map_progress = &run.map_view.progress;
    neighbours.pages.map_files = run.map_files.get();
    neighbours.pages.menu_input.planet = game::wrapping_cast<int32_t>(menu.selection);
    const menu_render::PausePageSources sources(play, rt);
    sources.fill(neighbours.pages, rt);
    // The card state must be with the menu before the update, since the saves pages read it there,
    // and it stays there through the drawing. The same flag goes to the hand-back near the end.
    const bool card_taken =
        saves::menu_card_hand_over(menu, pause_level_map(play), game::memcard::ps2_clock_bcd());
    const game::PauseMenuOutput out = game::pause_menu_update(menu, input, view, 0, neighbours);
    // The writes went through a pointer that does not mark the resource; this access is made for
    // its marking alone, and only when something changed.
    if (apply_menu_page_writes(view, start, play)) w.resource_mut<StartState>();
    // Taking the code out of the cheats state makes it apply once. It comes after the page writes
    // on purpose: the view was built before the code, and in the other order its older values
    // would be written over whatever the code changed in the same fields.
    if (const std::optional<game::ButtonCode> code = std::exchange(run.cheats.recognised, std::nullopt)) {
        pause_say(stdout, apply_menu_button_code(*code, start, play, run.frame));
        if (start) w.resource_mut<StartState>();
    }
    if (trace && !out.sound_events.empty())
        pause_say(stdout, fmt::format("menus: frame {}: sounds [{}]\n", run.frame, fmt::join(out.sound_events, ", ")));
    if (out.transition_started)
        pause_say(stdout, fmt::format("menus: frame {}: transition {:#x} \u2192 {:#x} (kind 1, 12 ticks)\n", run.frame,
                                      out.transition[0], out.transition[1]));
    if (out.page_entered)
        pause_say(stdout, fmt::format("menus: frame {}: page {:#x} entered (kind {:#x})\n", run.frame,
                                      out.entered_page, menu.menu_state));
    if (!out.closed) {
        // Takes the drawing when the caller gives no list, so the draw step runs in either case.
        game::MenuDrawList layers;
        game::pause_menu_draw(menu, view, game::MenuEngineFrame{game::wrapping_cast<uint32_t>(run.frame), {}}, {},
                              neighbours, draw ? *draw : layers);
    } else {
        // The closing does by hand what set_menu_mode does for mode 0: map back, mode cleared in
        // both places, sound resumed. A new step added to leaving a menu has to be added in both.
        pause_map_back(play, run);
        run.mode = 0;
        if (mode) mode->mode = 0;
        audio_out::MenuAudioOut(w).resume_game_audio();
        pause_say(stdout, fmt::format("menus: frame {}: menu closed, mode 0 (stub calls {})\n", run.frame,
                                      pause_stub_calls(menu)));
    }
    // Reached by both branches above, so the card state also returns when the menu closes in this
    // frame.
    saves::menu_card_hand_back(menu, card_taken);
    // A freeze screen opened here runs from the next fixed step on.
    menus_take_freeze_request(w, play, run);
    // Opening a freeze screen just above raises this flag. Left up, it would make the next call
    // return early and the screen would start one step late.
    run.opened_this_step = false;
    if (mode) mode->frame = game::strict_add(mode->frame, uint64_t{1});
    // The mode the run began in is given as a constant, because run.mode may by now be 0 or the
    // freeze mode; either one restarts the count at 0.
    pause_count_run(run, kPauseMode, mode);
}

// Three forms for a trace: a dash with no run or no menu, a word for a closed one, else state and
// page, so state 2 on page 16 reads as open state 2 page 0x10.
std::string pause_trace_text(const PauseRun* run) {
    if (!run || !run->menu) return "-";
    const game::PauseMenu& menu = *run->menu;
    if (menu.menu_open == 0) return "closed";
    return fmt::format("open state {} page {:#x}", menu.menu_state, menu.current_page);
}

}  // namespace qz::engine::gameplay
