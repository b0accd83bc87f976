// The front end: while it is active the menus frame driver runs it instead
// of its mode dispatch. The memory-card folder is prepared, the logos movie
// plays (unless QZ_SKIP_LOGOS=1), the title screens and attract movies
// follow, Start opens the main menu (the pause menu's page machinery with
// page kind 0x2d), the player may change the language and answer the card
// dialogs, and "New Game" or a loaded save ends it: the level is queued on
// the travel lane's level change and the menus wait in mode 6.
// Also the two language operations the rest of the engine uses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-engine/src/saves/save_glue.hpp"
#include "qz-formats/src/ui/text_block.hpp"
#include "qz-formats/src/world/texture.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"

namespace qz::engine::gameplay {
struct MenuMode;
struct Play;
}  // namespace qz::engine::gameplay

namespace qz::engine::menu_render {

struct MenuRt;

using movie_render::MovieRequest;

inline constexpr uint32_t kFrontEndMainMenuKind = 0x2d;
inline constexpr uint32_t kFrontEndMainMenu = 3, kFrontEndDialog = 4;  // states
inline constexpr uint8_t kFrontEndSequenceOver = 4;
inline constexpr uint8_t kFrontEndTravelMode = 6;
inline constexpr uint32_t kFrontEndStart = 0x0800;  // the Start button of the pressed mask

// The front end's run-time record (the saves module's resource).
struct FrontEndRt {
    bool active = false;     // the first field: present while the front end runs
    uint8_t sequence = 0;    // 0 waiting for the card, 1 the boot sequence runs, 4 over
    uint8_t waited = 0;
    uint32_t wait_counter = 0;
    uint32_t state = 0;      // 3 main menu, 4 dialog, else the title screens
    uint32_t language = 0;   // the language chosen in the front end
    std::optional<game::FreezeScreen> dialog;  // the open dialog (none: tag 2)
    uint8_t scene_audio_released = 0;

    // The card step on which the player last closed the card dialog (-1
    // none): the dialog does not open again while the card stays there.
    int32_t card_dialog_closed_on = -1;
};

// What the timed title screens answer each step.
struct FrontEndStep {
    uint32_t attract = 0;  // 1: start attract movie `attract_index`
    uint32_t attract_index = 0;
    uint8_t logos_now = 0;
    uint8_t main_menu_now = 0;
    friend bool operator==(const FrontEndStep&, const FrontEndStep&) = default;
};

// The game side's timed title screens: a step with the buttons pressed this
// run, the two draw steps and the language selection.
class FrontEndScreens {
public:
    virtual ~FrontEndScreens() = default;
    virtual FrontEndStep step(FrontEndRt& front_end, uint32_t pressed) = 0;
    virtual void draw(const FrontEndRt& front_end, game::MenuDrawList& layers) = 0;
    virtual void draw_second(const FrontEndRt& front_end, game::MenuDrawList& layers) = 0;
    virtual void select_language(FrontEndRt& front_end, uint32_t index) = 0;
    // The pictures the last draw referred to, each under its key: the menu
    // layer looks them up as (-1, key).
    virtual std::vector<std::pair<uint64_t, std::shared_ptr<const formats::RgbaPicture>>> handed_pictures() const {
        return {};
    }
};
// The bare title screens, which the program replaces with its own: the
// logos on the first step of the boot sequence, then a title that waits for
// Start and opens the main menu (state 3); no attract movie, nothing drawn;
// a language selection takes the index.
class BareFrontEndScreens final : public FrontEndScreens {
public:
    FrontEndStep step(FrontEndRt& front_end, uint32_t pressed) override;
    void draw(const FrontEndRt&, game::MenuDrawList&) override {}
    void draw_second(const FrontEndRt&, game::MenuDrawList&) override {}
    void select_language(FrontEndRt& front_end, uint32_t index) override { front_end.language = index; }

private:
    bool logos_shown_ = false;
};

// What one widget update of the main menu asks for (the pause menu's
// action record, the fields the front end reads).
struct FrontEndMenuAction {
    std::vector<uint8_t> sounds;
    uint8_t help = 0;
    uint8_t saved = 2;  // 2 none, else the play's saved-state byte
    std::optional<uint32_t> language;
    bool freeze = false;
    int32_t freeze_argument = 0;
    int32_t close = -1;  // -1: the menu stays open
    std::optional<int32_t> level_exit;
    friend bool operator==(const FrontEndMenuAction&, const FrontEndMenuAction&) = default;
};

// The calls out of a run: the card slot, the pause menu's machinery, the
// queues, the texts and the sound.
class FrontEndRoutines {
public:
    virtual ~FrontEndRoutines() = default;
    virtual saves::CardSaveDir card_make_save_dir() = 0;
    virtual std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                                   uint32_t level) = 0;
    virtual saves::CardSaveImage card_save_image() = 0;
    // The saves page takes the game from the card's image.
    virtual void saves_page_load(const std::optional<std::vector<uint8_t>>& image) = 0;
    virtual bool card_freeze_menu_step(const game::FreezeScreen& screen, uint64_t frame) = 0;
    // The pause menu's part; called only when has_pause() is true.
    virtual bool has_pause() = 0;
    virtual void pull_card_state() = 0;
    virtual void return_card_state() = 0;
    virtual void open_pause_page(uint32_t kind) = 0;
    // The front-end page flag set, the Port Options page synced, the widget
    // update, the Port Options page applied.
    virtual FrontEndMenuAction menu_update() = 0;
    virtual void menu_draw(game::MenuDrawList& layers) = 0;
    virtual void pause_value(int32_t value) = 0;
    virtual void movie_request_push(const MovieRequest& request) = 0;
    virtual void queue_leave_level(int32_t level) = 0;
    virtual std::vector<formats::TextMessage> load_all_text(uint32_t language) = 0;
    // The chosen language becomes the process-wide index and the setting.
    virtual void language_chosen(uint32_t index) = 0;
    virtual std::optional<std::string> skip_logos_switch() = 0;  // QZ_SKIP_LOGOS
    // The sound; called only when has_audio() is true.
    virtual bool has_audio() = 0;
    virtual void end_scene_audio() = 0;
    virtual void play_menu_sounds(const std::vector<uint8_t>& sounds) = 0;
    virtual void mix_menu_audio_frame() = 0;
    virtual void stop_scene_voice() = 0;
    // The end: the process-wide front-end flag and the card record's
    // front-end byte cleared.
    virtual void front_end_flags_clear() = 0;
};

// The menus' texts as the front end reloads them: the language they were
// read for, the message table and the drawing context's copy.
struct FrontEndTexts {
    std::optional<uint32_t> loaded_for;
    std::vector<formats::TextMessage>* table = nullptr;
    std::vector<formats::TextMessage>* context = nullptr;
};

// The play's bytes the front end writes.
struct FrontEndPlayBytes {
    uint8_t help_shown = 0;
    uint8_t saved_state = 0;
    uint32_t language = 0;
    friend bool operator==(const FrontEndPlayBytes&, const FrontEndPlayBytes&) = default;
};

struct FrontEndFrame {
    FrontEndRt& front_end;
    uint8_t& mode;  // the menu mode
    uint64_t frame;
    uint32_t pressed;
    uint32_t level;
    FrontEndTexts& texts;
    FrontEndPlayBytes& play;
    game::MenuDrawList& layers;
};

MovieRequest front_end_logos_request();
MovieRequest front_end_attract_request(uint32_t index);

// One front-end run (after the driver's pad input); its lines are appended
// to `out`.
void front_end_run(FrontEndFrame& frame, FrontEndRoutines& routines, FrontEndScreens& screens, std::string& out);

// The "language" setting: written, in decimal, for 0, 2, 3, 4 and 5 only.
void write_language_setting(uint32_t index,
                            const std::function<void(std::string_view, std::string_view)>& write_key);
void write_language_setting(uint32_t index);

// The code of an interface language id (its primary language the low 10
// bits): "de", "en", "es", "fr", "it", else "langid 0x.... (primary 0x..)".
std::string language_id_code(uint32_t language_id);

// The title screens the program's front end uses (the menus' set-up puts
// the boot screen's here; without the resource the bare ones run).
struct FrontEndTitleScreens {
    std::shared_ptr<FrontEndScreens> screens;
};

// The program's front end over the world, as the menus frame driver runs
// it. Active once the menus' set-up has started the run in the front end
// (its record is made then) and until it ends; busy while the movie player
// plays a movie or a movie request waits in the queue; one run after the
// driver's pad input, into the menus' layer list.
bool front_end_world_active(platform::World& world);
bool front_end_world_movie_busy(const platform::World& world);
void front_end_world_run(platform::World& world, MenuRt& rt, gameplay::Play& play, gameplay::MenuMode& mode);

}  // namespace qz::engine::menu_render
