// The pause menu's mode (mode 3 of the menus): one run of the open menu's
// page (the widget update through the hubs, the hand-offs its action record
// asks for, in their fixed order: sounds, the dialogue voice, the level exit,
// the end page, a code entry, the saved byte, the language, the equip
// requests, the drone device; then the page drawn, or the menu closed), the
// end-page slot taken every run, a freeze screen asked by the action, and
// the 16-run fade to black of a post-action (a replay movie, a cut scene,
// the slideshow) that the menu closes with. The page machinery is the
// game-side pause menu's; the front end opens its pages through the same
// `open_pause_page`.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-engine/src/movie_render/movie_requests.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/menus/pause/dispatch.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"
#include "qz-game/src/menus/pause/widgets/model_ammo.hpp"
#include "qz-game/src/menus/pause/widgets/picture_widget.hpp"

namespace qz::engine {
struct HeroStatus;
}

namespace qz::engine::gameplay {
struct Play;
struct MenuMode;
}

namespace qz::engine::menu_render {

struct MenuRt;

// How the menu closes: -1 stays open, 0 Resume, 1 ShipTravel (first: the
// planet), 2 Movie (first: the replay's kind, second: its movie), 3 Scene
// (first: the scene), 4 Slideshow; any other value prints and acts as a
// plain return to the game after the fade.
struct PostAction {
    int32_t discriminant = -1;
    uint32_t first = 0;
    uint32_t second = 0;
    friend bool operator==(const PostAction&, const PostAction&) = default;
};
inline constexpr int32_t kPostActionNone = -1, kPostActionResume = 0, kPostActionShipTravel = 1,
                         kPostActionMovie = 2, kPostActionScene = 3, kPostActionSlideshow = 4;

// "Resume", "ShipTravel(P)", "Movie { kind: K, arg: V }", "Scene(N)",
// "Slideshow"; any other discriminant (the open menu's too) "Resume".
std::string post_action_text(const PostAction& action);

// The pending post-action and its fade step (0..15), and the replay mode
// the menu record held when the action ran.
struct PostActionFade {
    PostAction pending;
    uint32_t step = 0;
    uint32_t saved_replay_mode = 0;
    friend bool operator==(const PostActionFade&, const PostActionFade&) = default;
};

// A cheat code's grant: tags 0 Item, 1 Planet, 2 Flag, 3 SkillPoint, 4 None.
struct PauseCodeEntry {
    uint64_t grant_tag = 4;
    uint64_t grant_value = 0;
    bool accepted = false;
    uint64_t code = 0;
    bool sound = false;
    friend bool operator==(const PauseCodeEntry&, const PauseCodeEntry&) = default;
};
// "Item(V)", "Planet(V)", "Flag(V)", "SkillPoint(V)", "None(V)"; an unknown
// tag as "None".
std::string pause_code_grant_text(const PauseCodeEntry& entry);

// The items the menu asks the game to equip: hand, feet, head, back.
struct PauseEquipRequest {
    std::array<std::optional<uint32_t>, 4> items{};
    friend bool operator==(const PauseEquipRequest&, const PauseEquipRequest&) = default;
};

struct PauseDialogueLine {
    uint32_t line_word = 0;
    uint32_t value = 0;
    bool start = false;  // flag 1
    bool stop = false;   // flag 2
    friend bool operator==(const PauseDialogueLine&, const PauseDialogueLine&) = default;
};

// What one update of the open page asks for.
struct PauseAction {
    std::optional<std::array<uint32_t, 2>> transition;  // source and target page ids
    std::optional<uint32_t> page_entered;
    bool quit_game = false;
    std::optional<int32_t> level_exit;
    uint8_t end_page = 2;  // 2 none, else the end page's choice
    std::optional<PauseCodeEntry> code_entry;
    uint8_t saved_byte = 2;  // 2 none, else the play state's saved-state byte
    std::optional<uint32_t> language;
    std::optional<PauseEquipRequest> equip;
    bool drone_device = false;
    PostAction close;
    std::vector<uint8_t> sounds;
    PauseDialogueLine dialogue;
    bool freeze = false;  // open freeze screen kind 3 with `freeze_argument`
    int32_t freeze_argument = 0;
    bool help = false;
    friend bool operator==(const PauseAction&, const PauseAction&) = default;
};

// The game-side menu's update output as an action record: the transition,
// the page entered and the sounds; the close (Resume, ShipTravel to the
// chosen planet, a replay Movie of the close command 3, 4 or 6 with its
// value, a Scene, the Slideshow); the equip requests (every slot given, when
// one of them changed); the drone device (item 24 chosen); and the saves
// pages' card dialog: a kind-4 entry's request (request bit 2, taken from
// the menu) opens freeze screen kind 3 with the entry's target.
PauseAction pause_action_record(game::PauseMenu& menu, const game::PauseMenuOutput& out);

// Item 0..36 owned: its level count (`levels`; a count not kept reads 1);
// any other item, or one not owned, 1.
uint32_t item_level_count(std::span<const uint8_t> owned, std::span<const uint32_t> levels, uint32_t item);

// The hand, feet, head and back requests given replace the items the hero's
// status asks the game's next tick for: the requested hand item and the
// three words after it.
void apply_equip_requests(HeroStatus& requests, const PauseEquipRequest& request);

// What the mode's runs call beyond the menu record, `MenuRt` and the play
// state: the pause state (the game-side menu), the audio state, the settings
// page, the card slot, the queues and the texts.
class PauseFrameHubs {
public:
    virtual ~PauseFrameHubs() = default;
    virtual bool has_pause() = 0;
    virtual bool has_audio() = 0;
    // The Port Options page shown with the settings in force, and read back.
    virtual void sync_port_options_page() = 0;
    virtual void apply_port_options_page() = 0;
    // The card state lent to the pause state for the run, and given back.
    virtual void pull_card_state() = 0;
    virtual void return_card_state() = 0;
    // One update of the open page (the pause state's dialogue word is the
    // play state's first).
    virtual PauseAction widget_update() = 0;
    // The page drawn into `layers`.
    virtual void widget_draw(game::MenuDrawList& layers) = 0;
    virtual uint32_t page_kind() = 0;
    // The sound (called only with an audio state).
    virtual void set_menu_voice(bool on) = 0;
    virtual void play_menu_sounds(const std::vector<uint8_t>& sounds) = 0;
    virtual void stop_scene_voice(bool release) = 0;
    virtual void mix_menu_audio_frame() = 0;
    virtual void play_code_sound() = 0;
    // Every voice and queued command dropped.
    virtual void rebuild_audio_state() = 0;
    virtual void dialogue_line_step(const PauseDialogueLine& line, uint64_t frame) = 0;
    virtual void queue_level_exit(int32_t value) = 0;
    virtual void set_end_page(uint8_t choice) = 0;
    virtual std::optional<uint8_t> take_end_page() = 0;
    virtual void challenge_mode_save(uint8_t choice) = 0;
    // The process-wide language, its setting and the menus' message table.
    virtual void language_changed(uint32_t language) = 0;
    virtual void hud_event(uint32_t kind, uint32_t value) = 0;
    virtual uint32_t item_level_count(uint32_t item) = 0;
    // The map state given back to the play state, the pause state keeping a
    // fresh one.
    virtual void map_state_back() = 0;
    virtual void queue_ship_travel(int32_t planet) = 0;
    // "[name xN, ...]": the console routines the menu's stubs stood in for.
    virtual std::string stub_calls() = 0;
    // The menu camera block and the model request handed to the menu models.
    virtual void menu_models_hand_off() = 0;
    virtual void movie_request_push(const movie_render::MovieRequest& request) = 0;
    // The scene post-action's talk: the pending lookup taken into the play
    // state's talk result, the talk state reset, its countdown 0.
    virtual void scene_talk_reset() = 0;
    // The slideshow started over black.
    virtual void slideshow_new() = 0;
    virtual void mode_freeze_init(int32_t kind, int32_t argument) = 0;
};

// A hubs with no pause state and no audio state: every call does nothing,
// the end-page slot is empty, an item counts 1.
class EmptyPauseFrameHubs : public PauseFrameHubs {
public:
    bool has_pause() override { return false; }
    bool has_audio() override { return false; }
    void sync_port_options_page() override {}
    void apply_port_options_page() override {}
    void pull_card_state() override {}
    void return_card_state() override {}
    PauseAction widget_update() override { return {}; }
    void widget_draw(game::MenuDrawList&) override {}
    uint32_t page_kind() override { return 0; }
    void set_menu_voice(bool) override {}
    void play_menu_sounds(const std::vector<uint8_t>&) override {}
    void stop_scene_voice(bool) override {}
    void mix_menu_audio_frame() override {}
    void play_code_sound() override {}
    void rebuild_audio_state() override {}
    void dialogue_line_step(const PauseDialogueLine&, uint64_t) override {}
    void queue_level_exit(int32_t) override {}
    void set_end_page(uint8_t) override {}
    std::optional<uint8_t> take_end_page() override { return std::nullopt; }
    void challenge_mode_save(uint8_t) override {}
    void language_changed(uint32_t) override {}
    void hud_event(uint32_t, uint32_t) override {}
    uint32_t item_level_count(uint32_t) override { return 1; }
    void map_state_back() override {}
    void queue_ship_travel(int32_t) override {}
    std::string stub_calls() override { return "[]"; }
    void menu_models_hand_off() override {}
    void movie_request_push(const movie_render::MovieRequest&) override {}
    void scene_talk_reset() override {}
    void slideshow_new() override {}
    void mode_freeze_init(int32_t, int32_t) override {}
};

// One fade run of the pending post-action (none: nothing): the menu fade's
// black cover of this step drawn into `rt`'s fade layers, then the next step
// (with `mix` and an audio state, the menus' sound frame) or, after the
// 16th, the action: a replay movie (kind 3: file value + 2, only with a
// request word, replay mode 2; kind 4: file value + 40; any other: file
// value + 70 in language 0; both replay mode 1), a cut scene (a level-flow
// scene start), the slideshow (mode 7), else the game again (mode 0); its
// lines are appended to `out`.
void post_action_fade_step(MenuRt& rt, gameplay::MenuMode& mode, gameplay::Play& play, int32_t request_word,
                           PauseFrameHubs& hubs, uint64_t frame, bool mix, std::string& out);

// One run of mode 3 in menus frame `frame` (the pad already stepped): a
// pending post-action's fade step, else the open page's update and what its
// action asks for; then the end-page slot and the action's freeze screen.
// The equip requests and the drone device's launch go into `requests`, the
// hero's status the next tick reads (none: the requests are not kept).
void pause_mode_run(MenuRt& rt, gameplay::MenuMode& mode, gameplay::Play& play, int32_t request_word,
                    HeroStatus* requests, PauseFrameHubs& hubs, uint64_t frame, std::string& out);

// The game-side menu's update of the open page as its action record, and
// its page drawn into `layers` (`frame`: the menus frame counter).
PauseAction widget_update_hub(game::PauseMenu& menu, const game::MenuPadInput& pad, game::MenuGameView& game,
                              const game::PauseMenuNeighbours& neighbours);
void widget_draw_hub(game::PauseMenu& menu, game::MenuGameView& game, uint64_t frame,
                     const game::PauseMenuNeighbours& neighbours, game::MenuDrawList& layers);

// The page `kind` of the pause state opened for the game's current level
// (the front end opens its main menu this way).
void open_pause_page(game::PauseMenu& menu, uint32_t kind, const game::MenuGameView& game);

// What opening a page reads beside the page machinery (whose opening
// already sets the locked byte and the page links): the list widget of the
// progress entries (0: none) and the page's text-id list, kept by the pause
// state; and of the game state its progress bytes (the first 30 count), its
// bonus bytes (the first 36 count) and its bonus flag.
struct PauseOpenRecord {
    uint32_t progress_list = 0;
    std::vector<uint32_t> progress_text_ids;
    friend bool operator==(const PauseOpenRecord&, const PauseOpenRecord&) = default;
};
struct PauseOpenGame {
    std::span<const uint8_t> progress_bytes;
    std::span<const uint8_t> bonus_bytes;
    uint8_t bonus_flag = 0;
};
// The page opened (`open_pause_page` above), then its progress entries:
// with a = the progress bytes set (at most 30) and b = the bonus bytes set
// plus the flag (at most 10), the progress list's entries 5 to 8 (those it
// has; a list widget of kind 0 only) get the kinds (a > 14) | 2,
// (a > 29) | 2, 2 or 10 (b at least 10) and (b >= 10) | 2, and a text-id
// list of more than 8 ids its ids 5 to 8: 20441 or 20435 (a at least 15),
// 20442 or 20436 (a at least 30), 20443 or 20439, 20443 or 20440 (b at
// least 10).
void open_pause_page(game::PauseMenu& menu, PauseOpenRecord& record, uint32_t kind, const game::MenuGameView& game,
                     const PauseOpenGame& open);

// ---- The menu's dialogue voice.

// The loaded line: its number, its length in ticks and its sound file.
// Two clips are the same line when number and length agree.
struct DialogueClip {
    uint32_t line = 0;
    uint64_t ticks = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    friend bool operator==(const DialogueClip& a, const DialogueClip& b) {
        return a.line == b.line && a.ticks == b.ticks;
    }
};

// The voice the loaded line plays on: started with the line's file, or
// stopped.
class DialogueVoice {
public:
    virtual ~DialogueVoice() = default;
    virtual void start(const std::shared_ptr<const std::vector<uint8_t>>& line) = 0;
    virtual void stop() = 0;
};

// The scene voice of an audio state: a start is the scene command "speech"
// with the line's file, a stop the scene command "stop the speech".
class SceneDialogueVoice final : public DialogueVoice {
public:
    explicit SceneDialogueVoice(game::AudioState& audio) : audio_(audio) {}
    void start(const std::shared_ptr<const std::vector<uint8_t>>& line) override;
    void stop() override;

private:
    game::AudioState& audio_;
};

// Where the lines are read from: a file under the data folder by its
// relative name, none when it cannot be read.
class DialogueLineFiles {
public:
    virtual ~DialogueLineFiles() = default;
    virtual std::optional<std::vector<uint8_t>> read(const std::string& relative) = 0;
};

// The lines under the data folder in force (`data_root`).
class DataFolderDialogueFiles final : public DialogueLineFiles {
public:
    std::optional<std::vector<uint8_t>> read(const std::string& relative) override;
};

// One step of the menu's dialogue voice with `clip` (the loaded line):
// a line word of 1 sets the play state's dialogue value; a start (flag 1)
// in dialogue mode 1 and state 3 makes the state 4 and puts a start command
// first; a stop (flag 2) outside states 6 and 7 makes it 5; the play state's
// queued commands follow, and they run in order up to one whose low byte is
// 255: a start whose flag byte (bits 8 to 15) is set starts a loaded clip on
// `voice` (nothing without a voice: a level without sound), a release drops
// the clip and stops the voice, any other loads line n (the upper 32 bits)
// in `language` on `level`, printing "menus: frame F: dialogue line N: T
// ticks" (or ": missing"). A load leaves the dialogue in mode 1, state 3:
// the line is ready to start, whether it was found or not.
void dialogue_line_step(gameplay::Play& play, std::optional<DialogueClip>& clip, const PauseDialogueLine& line,
                        uint64_t frame, uint32_t language, uint32_t level, DialogueLineFiles& files,
                        std::string& out, DialogueVoice* voice = nullptr);

// ---- The pages' sources beside the menu's texts.

// The menu's ammunition table from the item tables: per item its
// uses-ammunition flag and its most.
std::vector<game::MenuAmmoEntry> menu_ammo_table(const game::ProgressItemTables& items);

// The picture lists of the picture widgets: a list's id is the table-of-
// contents key of a global image section, its length that section's image
// count (sections that follow it back to back included); an id of no
// section has length 0.
class SectionPictureLists final : public game::PictureLists {
public:
    uint32_t picture_list_length(int32_t list_id) const override;
};

// The ammunition count's and the picture widgets' sources: the hero's
// ammunition by item, `rt`'s ammunition table (the count is not drawn
// without `rt`) and the section picture lists.
struct PausePageSources {
    game::AmmoCountSources ammo;
    SectionPictureLists pictures;
    PausePageSources(const gameplay::Play& play, const MenuRt* rt);
    void fill(game::MenuPageSources& pages, const MenuRt* rt) const;
};

}  // namespace qz::engine::menu_render
