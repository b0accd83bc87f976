/*
 * Runs the front end one frame at a time as a state machine over FrontEndRt, reaching everything
 * else through FrontEndRoutines and FrontEndScreens. front_end_run reloads the texts if the
 * language changed, takes the boot step, runs the main menu or the card dialog by state, draws,
 * and last carries out an exit to a level. WorldFrontEndRoutines binds these calls to the world's
 * card slot, pause menu, queues and audio; its pause menu calls need has_pause() to be true.
 * front_end_world_active makes the records that front_end_world_run works on.
 */
#include "qz-engine/src/menu_render/front_end.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/game_language.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/card_slot.hpp"
#include "qz-engine/src/menu_render/freeze_layers.hpp"
#include "qz-engine/src/menu_render/front_end_screens.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/title_world/title_travel.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/menus/freeze/card_prompts.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/saves/saves_pages.hpp"

namespace qz::engine::menu_render {

// The first call only reports the logos, so a Start press in that same step is not taken. Later a
// press counts only on the title, because in states 3 and 4 Start belongs to the menu or the
// dialog. A mask of 0x0808 contains 0x0800, so state becomes 3 and main_menu_now tells the run to
// open the page.
FrontEndStep BareFrontEndScreens::step(FrontEndRt& front_end, uint32_t pressed) {
    FrontEndStep out;
    if (!logos_shown_) {
        logos_shown_ = true;
        out.logos_now = 1;
    } else if (front_end.state != kFrontEndMainMenu && front_end.state != kFrontEndDialog &&
               (pressed & kFrontEndStart) != 0) {
        front_end.state = kFrontEndMainMenu;
        out.main_menu_now = 1;
    }
    return out;
}

MovieRequest front_end_logos_request() {
    return MovieRequest{
        .skip_override = -1, .file = 0, .movie = 0, .fade_length = 4, .language = 0, .menu_return = true};
}

// The file number lies 80 above the movie number: index 2 gives movie 2 and file 82.
MovieRequest front_end_attract_request(uint32_t index) {
    const int32_t id = game::narrow<int32_t>(index);
    return MovieRequest{.skip_override = 2,
                        .file = game::strict_add(id, int32_t{80}),
                        .movie = id,
                        .fade_length = 12,
                        .language = 0,
                        .menu_return = true};
}

namespace {

void front_end_texts_reload(FrontEndFrame& f, FrontEndRoutines& routines) {
    const uint32_t language = f.front_end.language;
    // loaded_for starts empty and so equals no language, which makes the first run read the texts
    // as well.
    if (f.texts.loaded_for == language) return;
    std::vector<formats::TextMessage> list = routines.load_all_text(language);
    // The context's copy is made before the list is moved into the table; the other way round it
    // would copy a moved-from list. An empty list leaves the context's messages as they were.
    if (!list.empty() && f.texts.context) *f.texts.context = list;
    if (f.texts.table) *f.texts.table = std::move(list);
    // Noted even when the list came back empty, so the same language is not read again on every
    // run.
    f.texts.loaded_for = language;
}

// While sequence is 0 the run only waits for the card folder and answers an empty step. The title
// screens get their first step on the run after sequence becomes 1.
FrontEndStep front_end_boot_step(FrontEndFrame& f, FrontEndRoutines& routines, FrontEndScreens& screens,
                                 std::string& out) {
    FrontEndRt& fe = f.front_end;
    if (fe.sequence != 0) {
        const FrontEndStep step = screens.step(fe, f.pressed);
        if (step.logos_now == 1) {
            // Only the exact value "1" skips the logos; an unset switch or any other text plays
            // them.
            if (routines.skip_logos_switch() == std::optional<std::string>("1")) {
                out += fmt::format("menus: frame {}: front end: the logos skipped (QZ_SKIP_LOGOS=1)\n", f.frame);
            } else {
                routines.movie_request_push(front_end_logos_request());
                out += fmt::format("menus: frame {}: front end: the logos (mpegs[0])\n", f.frame);
            }
        }
        return step;
    }
    const saves::CardSaveDir dir = routines.card_make_save_dir();
    // The wait ends without a card, with code 0, or by a press once the counter is above 10. The
    // counter grows by one on each waiting run, so runs 1 to 11 see 0 to 10 and ignore presses;
    // run 12 sees 11, and a press there goes on.
    if (!dir.card || dir.code == 0 || (fe.wait_counter > 10 && f.pressed != 0)) {
        fe.sequence = 1;
        fe.waited = 0;
    } else {
        fe.waited = 1;
        fe.wait_counter = game::strict_add(fe.wait_counter, uint32_t{1});
    }
    return {};
}

// The main menu's run; the level the action asks to leave for.
std::optional<int32_t> front_end_main_menu(FrontEndFrame& f, FrontEndRoutines& routines, FrontEndScreens& screens,
                                           std::string& out) {
    FrontEndRt& fe = f.front_end;
    // The card is lent to the pages for both the update and the drawing, and goes back at the
    // single exit below, whether the menu stayed open or closed.
    routines.pull_card_state();
    const FrontEndMenuAction action = routines.menu_update();
    if (action.help != 0) f.play.help_shown = 1;
    if (routines.has_audio()) {
        // The sounds are started before the mix, so they can be heard in this frame's audio.
        routines.play_menu_sounds(action.sounds);
        routines.mix_menu_audio_frame();
    }
    // The value 2 means the update had nothing to report, so the byte keeps what an earlier run
    // wrote.
    if (action.saved != 2) f.play.saved_state = action.saved;
    if (action.language) {
        const uint32_t index = *action.language;
        // The texts follow on the next run, because front_end_run does its reload before it
        // reaches the menu.
        screens.select_language(fe, index);
        routines.language_chosen(index);
        f.play.language = index;
        out += fmt::format(
            "menus: frame {}: front end: language 0x15ed88 = {} (the text, PRESS START and every later load follow)\n",
            f.frame, index);
    }
    if (action.freeze) {
        // The dialog is drawn at the end of this same run, but takes its first step on the next
        // one, so the press the menu has just handled does not reach it.
        fe.dialog = game::freeze_screen_new(3, action.freeze_argument, 3);
        fe.state = kFrontEndDialog;
    }
    // A closed menu is not drawn any more; state 0 hands the screen back to the title.
    if (action.close == -1) {
        routines.menu_draw(f.layers);
    } else {
        fe.state = 0;
        out += fmt::format("menus: frame {}: front end: the menu closed, the title\n", f.frame);
    }
    routines.return_card_state();
    return action.level_exit;
}

// Steps the open dialog and answers level 0 when the step asks for the save to be loaded, else
// none. With an empty card slot there is no answer, so the step has no effects and the state stays
// as it is.
std::optional<int32_t> front_end_dialog(FrontEndFrame& f, FrontEndRoutines& routines) {
    FrontEndRt& fe = f.front_end;
    std::optional<int32_t> end;
    const std::optional<game::FreezeStepResult> answer = routines.card_freeze_step(*fe.dialog, f.pressed, f.level);
    if (answer) {
        if (answer->pause_kind == 1 && routines.has_pause()) routines.pause_value(answer->pause_value);
        if (answer->save_now != 0) {
            // The game is taken from the card's image before the exit is asked for, so the level
            // change queued at the end of the run comes after the loaded progress.
            routines.saves_page_load(routines.card_save_image().image);
            f.play.saved_state = 1;
            end = 0;
        }
    }
    // The menu page under the dialog is drawn but not updated, so the buttons act on the dialog
    // alone.
    if (routines.has_pause()) {
        routines.pull_card_state();
        routines.menu_draw(f.layers);
        routines.return_card_state();
    }
    // The closing result is the next state itself: a result of 3 puts the main menu back on the
    // next run. The dialog record stays in place, and state alone decides whether it is stepped or
    // drawn.
    if (answer && answer->closed != 0) fe.state = game::wrapping_cast<uint32_t>(answer->result);
    return end;
}

// Ends the front end for good: the record stays in the world with active false, so
// front_end_world_active answers false from then on and does not make a new one.
void front_end_end(FrontEndFrame& f, FrontEndRoutines& routines, int32_t level, std::string& out) {
    FrontEndRt& fe = f.front_end;
    fe.sequence = kFrontEndSequenceOver;
    routines.queue_leave_level(level);
    fe.active = false;
    fe.dialog.reset();
    routines.front_end_flags_clear();
    if (routines.has_audio()) routines.stop_scene_voice();
    // The mode is a reference to the driver's own value, so the menus see mode 6 as soon as this
    // run returns.
    f.mode = kFrontEndTravelMode;
    out += fmt::format("menus: frame {}: front end over: level {} (the travel lane's level change loads it)\n",
                       f.frame, level);
}

}  // namespace

void front_end_run(FrontEndFrame& f, FrontEndRoutines& routines, FrontEndScreens& screens, std::string& out) {
    FrontEndRt& fe = f.front_end;
    // Done on the first run only; the mark is set even without audio, so later runs do not try
    // again.
    if (fe.scene_audio_released == 0) {
        if (routines.has_audio()) routines.end_scene_audio();
        fe.scene_audio_released = 1;
    }
    front_end_texts_reload(f, routines);
    const FrontEndStep step = front_end_boot_step(f, routines, screens, out);
    if (step.attract == 1) {
        routines.movie_request_push(front_end_attract_request(step.attract_index));
        out += fmt::format("menus: frame {}: front end: attract movie {} (mpegs[{}])\n", f.frame, step.attract_index,
                           game::strict_add(uint64_t{step.attract_index}, uint64_t{80}));
    }
    // The page must be opened before the state is looked at below, because the step that set state
    // 3 is followed by the menu's first update in this same run.
    if (step.main_menu_now != 0) {
        if (routines.has_pause()) routines.open_pause_page(kFrontEndMainMenuKind);
        out += fmt::format("menus: frame {}: front end: the main menu (kind 0x2d)\n", f.frame);
    }
    // An optional keeps "leave for level 0" apart from "stay", since 0 is a real answer here.
    std::optional<int32_t> end;
    if (fe.state == kFrontEndMainMenu && routines.has_pause()) {
        end = front_end_main_menu(f, routines, screens, out);
    } else if (fe.state == kFrontEndDialog && fe.dialog) {
        end = front_end_dialog(f, routines);
    }
    // The screens' layers come after the menu page's in the list, and the dialog's after both.
    screens.draw(fe, f.layers);
    screens.draw_second(fe, f.layers);
    // By now the pages have handed the card back, so the dialog can be drawn on the slot's card.
    // The state is read again because the menu may have opened the dialog, or the dialog closed,
    // during this run.
    if (fe.state == kFrontEndDialog && fe.dialog) routines.card_freeze_menu_step(*fe.dialog, f.frame);
    // Left to the end so that the last frame is still drawn in full; the exit drops the dialog
    // record the line above needs.
    if (end) front_end_end(f, routines, *end, out);
}

void write_language_setting(uint32_t index,
                            const std::function<void(std::string_view, std::string_view)>& write_key) {
    // For any other index, such as 1, nothing is written and the stored setting keeps its earlier
    // value.
    if (index == 0 || (index >= 2 && index <= 5)) write_key("language", std::to_string(index));
}

void write_language_setting(uint32_t index) { write_language_setting(index, settings_write_key); }

std::string language_id_code(uint32_t language_id) {
    // The bits above the low 10 hold the regional variant and are dropped: 0x0407 gives 7, "de",
    // and 0x0809 gives 9, "en". An unlisted 0x0411 gives "langid 0x0411 (primary 0x11)".
    const uint32_t primary = language_id & 0x3FF;
    switch (primary) {
        case 7: return "de";
        case 9: return "en";
        case 10: return "es";
        case 12: return "fr";
        case 16: return "it";
        default: return fmt::format("langid {:#06x} (primary {:#x})", language_id, primary);
    }
}

// ---- the program's front end

namespace {

// The menus' text language and the play's bytes the front end writes, kept
// between runs; the title screens (the bare ones unless the world names
// others).
struct FrontEndKept {
    // Only loaded_for really lasts between runs; the two pointers are set anew by
    // front_end_world_run.
    FrontEndTexts texts;
    FrontEndPlayBytes play;
    std::shared_ptr<FrontEndScreens> screens = std::make_shared<BareFrontEndScreens>();
};

void front_end_say(const std::string& text) {
    if (text.empty()) return;
    std::fputs(text.c_str(), stdout);
    // Flushed at once so the lines appear in step with the frames even when stdout is buffered.
    std::fflush(stdout);
}

// The calls out over the world: the process-wide card slot and queues, the
// level's pause menu (its main-menu page opened in place, updated and drawn
// by the front end itself, so the pause mode's own frames stay closed), the
// data folder's texts, and the level's audio state: the menu's sounds start
// on it and the scene voice is stopped on it. The main menu's step of sound
// is the title world's when its frame mixes the step itself (on its pages 0
// and 4); on every other step the front end mixes it, so a step is mixed
// once, never twice.
class WorldFrontEndRoutines final : public FrontEndRoutines {
public:
    // Made afresh for each run; it holds references to the world and the play, so it must not
    // outlive them.
    WorldFrontEndRoutines(platform::World& w, gameplay::Play& play, uint64_t frame)
        : w_(w), play_(play), frame_(frame), audio_(w) {}
    saves::CardSaveDir card_make_save_dir() override { return saves::card_make_save_dir(); }
    // The card dialog's step on the slot's card, with the press the front
    // end answers itself (Cross on the no-save-data notice goes on); the
    // step on which the player closed it is kept.
    std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                           uint32_t level) override {
        saves::MemcardSlot& slot = saves::memcard_slot();
        // The lock is held over the flag change, the step and the reading of card_step, so all
        // three see the same card.
        std::lock_guard lock(slot.mutex);
        if (!slot.state) return std::nullopt;
        game::memcard::MemcardState& card = *slot.state;
        // The answer goes into the flags before the step, so the step acts on the press in this
        // run.
        card.card_flags = game::front_end_card_dialog_answer(card.card_step, card.card_flags, pressed);
        const game::FreezeStepResult r = game::freeze_screen_step(screen, pressed, card, level);
        // The record is reached through the world here, but it is the same one front_end_run holds
        // as fe. menu_update compares the kept step with the card's current one before it asks for
        // the dialog again.
        if (r.closed != 0)
            if (FrontEndRt* fe = w_.resource_bypass_change<FrontEndRt>()) fe->card_dialog_closed_on = card.card_step;
        return r;
    }
    saves::CardSaveImage card_save_image() override { return saves::card_save_image(); }
    void saves_page_load(const std::optional<std::vector<uint8_t>>& image) override {
        gameplay::load_saved_game(w_, image);
    }
    // The dialog drawn over the layers, on the slot's card or, without one,
    // on a fresh card state (an empty dialog).
    bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) override {
        if (MenuRt* rt = w_.resource_bypass_change<MenuRt>(); rt && rt->menu_context) {
            // rt->draw_list is the very list the run draws its layers into, so the dialog lands
            // after them. The first call answers false without drawing when the slot is empty,
            // which makes the second one the fallback.
            if (freeze_screen_draw(*rt->menu_context, screen, frame, true, rt->draw_list)) return true;
            return freeze_screen_draw(*rt->menu_context, screen, frame, false, rt->draw_list);
        }
        // Without a menu context the pause run's own freeze drawing is used, if it has one; there
        // is no fresh-card fallback on this path.
        return play_.pause && play_.pause->freeze_menu &&
               saves::card_freeze_menu_step(*play_.pause->freeze_menu, screen, frame);
    }
    bool has_pause() override { return play_.pause && play_.pause->menu; }
    void pull_card_state() override { menu_render::pull_card_state(menu()); }
    void return_card_state() override { menu_render::return_card_state(menu()); }
    void open_pause_page(uint32_t kind) override {
        game::pause_menu_open(menu(), kind, gameplay::menu_game_view(play_, w_.resource<StartState>()));
    }
    // The widget update, with the card's side of the main menu: the waiting
    // card is asked to check its folder, and a card step that asks the
    // player opens the card dialog.
    FrontEndMenuAction menu_update() override {
        game::PauseMenu& m = menu();
        gameplay::PauseRun& run = *play_.pause;
        game::memcard::MemcardState& card = m.saves_page.card;
        const bool card_lent = m.saves_page.pages.card_borrowed != 0;
        // Set before the widget update, so the pages already see the request in this run. A card
        // that is not lent is left alone.
        if (card_lent) card.card_flags = game::front_end_card_request(card.card_step, card.card_flags);
        game::MenuPadInput input;
        input.held = static_cast<uint16_t>(play_.game.tick.pad.buttons & 0xFFFF);
        input.pressed = static_cast<uint16_t>(play_.game.tick.pad.pressed & 0xFFFF);
        // Both repeat masks carry only the new presses, so a button held down gives the pages
        // nothing further through them.
        input.repeat = input.pressed;
        input.repeat2 = input.pressed;
        // Taken without marking StartState as changed; the mark is set further down, through
        // resource_mut, only when the pages really wrote something.
        StartState* start = w_.resource_bypass_change<StartState>();
        game::MenuGameView view = gameplay::menu_game_view(play_, start);
        gameplay::PauseFrameSaves saves(start);
        game::PauseMenuNeighbours neighbours{saves.routines(), run.cheats, run.map_view};
        const MenuRt* rt = w_.resource<MenuRt>();
        // Each of these pointers may be null when the menus' set-up has not made that part.
        neighbours.pages.text = rt && rt->context ? &*rt->context : nullptr;
        neighbours.pages.context = rt && rt->menu_context ? &*rt->menu_context : nullptr;
        neighbours.pages.image = rt && rt->overlay ? &*rt->overlay : nullptr;
        const game::PauseMenuOutput got = game::pause_menu_update(m, input, view, 0, neighbours);
        // What the pages changed goes back to the progress record.
        if (gameplay::apply_menu_page_writes(view, start, play_)) w_.resource_mut<StartState>();
        FrontEndMenuAction action;
        action.sounds = got.sound_events;
        // Without a close the action keeps its -1, which front_end_main_menu reads as "still
        // open".
        if (got.closed) action.close = game::wrapping_cast<int32_t>(got.close_value);
        if (got.saves_start_level) action.level_exit = *got.saves_start_level;
        if (got.saves_loaded_game) action.saved = 1;
        // The dialog is asked for only while the card is lent and the menu neither closes nor
        // leaves for a level. The step on which the player last closed it is passed along, or -1
        // without a record.
        const FrontEndRt* fe = w_.resource<FrontEndRt>();
        if (card_lent && action.close == -1 && !action.level_exit &&
            game::front_end_card_prompt(card.card_step, fe ? fe->card_dialog_closed_on : -1))
            action.freeze = true;
        return action;
    }
    void menu_draw(game::MenuDrawList& layers) override {
        StartState* start = w_.resource_bypass_change<StartState>();
        game::MenuGameView view = gameplay::menu_game_view(play_, start);
        gameplay::PauseRun& run = *play_.pause;
        gameplay::PauseFrameSaves saves(start);
        const game::PauseMenuNeighbours neighbours{saves.routines(), run.cheats, run.map_view};
        // The frame count is cut to its low 32 bits for the drawing.
        game::pause_menu_draw(menu(), view, game::MenuEngineFrame{game::wrapping_cast<uint32_t>(frame_), {}}, {},
                              neighbours, layers);
    }
    void pause_value(int32_t value) override { menu().freeze_value = value; }
    void movie_request_push(const MovieRequest& request) override { movie_render::movie_request_push(request); }
    void queue_leave_level(int32_t level) override { menu_render::queue_leave_level(level); }
    std::vector<formats::TextMessage> load_all_text(uint32_t language) override {
        return menu_render::load_all_text(data_root(), language);
    }
    void language_chosen(uint32_t index) override {
        set_language_choice(index);
        write_language_setting(index);
    }
    std::optional<std::string> skip_logos_switch() override { return env_raw("QZ_SKIP_LOGOS"); }
    bool has_audio() override { return audio_.present(); }
    void end_scene_audio() override { audio_.end_scene_audio(); }
    void play_menu_sounds(const std::vector<uint8_t>& sounds) override { audio_.play_menu_sounds(play_, sounds); }
    void mix_menu_audio_frame() override {
        if (!title_travel_mixes(w_)) audio_.mix_frame(play_);
    }
    void stop_scene_voice() override { audio_.stop_scene_voice(true); }
    void front_end_flags_clear() override { menu_front_end_cell() = false; }

private:
    // Dereferences both pointers unchecked, so has_pause() must have answered true first.
    game::PauseMenu& menu() { return *play_.pause->menu; }

    platform::World& w_;
    gameplay::Play& play_;
    uint64_t frame_;
    audio_out::MenuAudioOut audio_;
};

}  // namespace

bool front_end_world_active(platform::World& w) {
    // The flag is looked at only while there is no record; once made, the record's own active
    // field decides.
    if (!w.resource<FrontEndRt>()) {
        if (!front_end_flag()) return false;
        w.insert_resource(FrontEndRt{.active = true});
        // Both records are inserted together, which is why front_end_world_run checks for the
        // first only. The title's screens, if set up by now, replace the bare ones; a later set-up
        // is not picked up here.
        w.insert_resource(FrontEndKept{});
        if (const FrontEndTitleScreens* title = w.resource<FrontEndTitleScreens>(); title && title->screens)
            w.res_mut<FrontEndKept>().screens = title->screens;
    }
    return w.resource<FrontEndRt>()->active;
}

bool front_end_world_movie_busy(const platform::World& w) { return gameplay::menus_movie_busy(w); }

void front_end_world_run(platform::World& w, MenuRt& rt, gameplay::Play& play, gameplay::MenuMode& mode) {
    if (!w.resource<FrontEndRt>()) return;
    FrontEndRt& fe = w.res_mut<FrontEndRt>();
    FrontEndKept& kept = w.res_mut<FrontEndKept>();
    // Pointed at MenuRt's tables again on every run, since they belong to it; a missing menu
    // context gives null, which the text reload skips.
    kept.texts.table = &rt.global_text;
    kept.texts.context = rt.menu_context ? &rt.menu_context->global_messages : nullptr;
    // The mode is bound by reference so the exit can change it, while the frame number, presses
    // and level are copies taken at the start of the run.
    FrontEndFrame frame{fe,         mode.mode,  mode.frame, play.game.tick.pad.pressed,
                        play.level, kept.texts, kept.play,  rt.draw_list};
    WorldFrontEndRoutines routines(w, play, mode.frame);
    std::string out;
    front_end_run(frame, routines, *kept.screens, out);
    // Asked for after the run, because the draws inside it settle which pictures the layers refer
    // to.
    rt.handed_pictures = kept.screens->handed_pictures();
    front_end_say(out);
}

}  // namespace qz::engine::menu_render
