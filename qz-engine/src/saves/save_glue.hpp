// The engine's side of the memory card: the save folder chosen once at start,
// the one memory-card state of the process behind its mutex, the per-frame
// pump that runs the card task and the card status machine, and the save
// queue the level changes call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/app.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/game_state/map_state.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/memcard/requests.hpp"
#include "qz-game/src/memcard/state_task.hpp"

namespace qz::game {
struct PauseMenu;
}
namespace qz::engine::gameplay {
struct Play;
}

namespace qz::engine::saves {

namespace fs = std::filesystem;

// The process-wide memory-card slot: empty until the setup stores a state.
struct MemcardSlot {
    std::mutex mutex;
    std::optional<game::memcard::MemcardState> state;
};
MemcardSlot& memcard_slot();

// What the setup reads of its surroundings; the program fills it from the
// switches, the settings file and the executable's folder.
struct MemcardSetupInputs {
    std::optional<std::string> save_dir_switch;  // QZ_SAVE_DIR when set
    bool deterministic = false;
    std::optional<std::string> memcard_dir_setting;  // the settings key "memcard_dir"
    std::optional<fs::path> settings_file;
    std::optional<fs::path> executable_folder;
    std::optional<fs::path> app_data;
};

struct MemcardSetup {
    game::memcard::MemcardState state;
    std::string line;  // "saves: ..."
};

// The state the data folder and the inputs give, with its report line.
MemcardSetup memcard_setup_from(const fs::path& data_dir, const MemcardSetupInputs& inputs);
// The inputs of this process.
MemcardSetupInputs memcard_setup_inputs();
// Once per process: the state into the slot, the line on standard output.
void memcard_setup(const fs::path& data_dir);

// The progress of the level being played as a save takes it: the level
// map's fog in its save form (all zero without a map), stamped with `now`.
// The play state keeps no persistent entries or level offsets of its own
// yet, so both lists are empty and the game state's entries stay as they are.
game::memcard::SaveProgress save_progress_of(game::MapState& map, const game::memcard::ConsoleClock& now);

// The automatic save of a level change (`forced` 0 from every caller so far,
// `target_level` -1 or the level the game travels to); 1 when queued.
uint8_t queue_save_request(game::StartState& game, uint8_t forced, int32_t target_level,
                           const game::memcard::SaveProgress& progress);
// The same with the progress built from the level being played, at the
// console clock's time.
uint8_t queue_save_request(gameplay::Play& play, game::StartState& game, uint8_t forced, int32_t target_level);

// The menu frame's hand-over of the card: the slot's state (when it holds
// one) moves into the pause menu, and the saves pages get the frame's clock,
// the level's progress with the map bits of its level map, and the save
// template's bytes when they have none yet. True when a state was taken.
bool menu_card_hand_over(game::PauseMenu& menu, game::MapState& map, const game::memcard::ConsoleClock& now);
// After the menu's frame: a taken state goes back into the slot and the menu
// keeps a card-less one.
void menu_card_hand_back(game::PauseMenu& menu, bool taken);

// One step of a freeze screen against the slot's card, under its lock (the
// screen's answers land in the card's status flags); none when the slot is
// empty (no card, or the menus hold it).
std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                       uint32_t level);

// The card's save image, a copy of the save template's game part: `card`
// false when the slot is empty (no card, or the menus hold it), the image
// none when the card has no template.
struct CardSaveImage {
    bool card = false;
    std::optional<std::vector<uint8_t>> image;
};
CardSaveImage card_save_image();

// Makes the save directory on the card: (false, 0) with the slot empty;
// (true, 1) when the card has no folder or the folder cannot be made with
// its parents; (true, 0) once the save directory inside it was asked for (a
// failure to make that one is not reported).
struct CardSaveDir {
    bool card = false;
    int32_t code = 0;
    friend bool operator==(const CardSaveDir&, const CardSaveDir&) = default;
};
CardSaveDir card_make_save_dir();

// The front end's card check: 1 when the card has no host folder or the
// folder cannot be made with its parents; otherwise the folder name is mapped
// onto it (nothing inside the folder is made) and the answer is 0.
int32_t make_card_dir(const game::memcard::MemcardState& state, std::string_view folder_name);

// One drawing of a freeze screen against the slot's card, under its lock;
// false (nothing drawn) when the slot is empty.
bool card_freeze_menu_step(game::FreezeMenuRoutines& routines, const game::FreezeScreen& screen, uint64_t frame);

// One frame of the card: the task, then the status machine. The trace line
// when the task state or the card step changed, else none.
std::optional<std::string> card_pump(game::memcard::MemcardState& state, game::StartState& game);
// card_pump on the slot's state, printing its line while QZ_SAVE_TRACE is 1.
void card_pump_system(platform::World& world);

// The ending buffer: the whole save made before the last boss. It is filled
// once and then kept for the rest of the process; the time warp reads it any
// number of times.
struct EndingBuffer {
    std::mutex mutex;
    std::optional<std::vector<uint8_t>> bytes;
};
EndingBuffer& ending_buffer();
// A copy of the buffer's bytes, none while it is empty.
std::optional<std::vector<uint8_t>> ending_buffer_copy(EndingBuffer& buffer = ending_buffer());
// Fills an empty buffer with the game's whole save and prints its line; a
// filled buffer is left as it is. True when this call filled it. A game whose
// sections cannot make a loadable file leaves the buffer empty (the reason on
// standard error).
bool store_ending_save(const game::StartState& game, EndingBuffer& buffer = ending_buffer());
// The game from the ending buffer (when there is one, and it loads), keeping
// the two values a restore must not take from it (the finished flag and the
// running word of level 18), then marked beaten.
void apply_ending_buffer(game::StartState& game, const std::optional<std::vector<uint8_t>>& buffer);
// The time warp: the ending buffer restored, the game beaten and saved, the
// visit's records cleared, the reload at the level start asked for and the
// hero's position given up.
void saves_time_warp(gameplay::Play& play, game::StartState& game, EndingBuffer& buffer = ending_buffer());

class SavesPlugin : public platform::Plugin {
public:
    explicit SavesPlugin(fs::path data_dir) : data_dir_(std::move(data_dir)) {}
    std::string name() const override { return "SavesPlugin"; }
    void build(platform::App& app) override;

private:
    fs::path data_dir_;
};

}  // namespace qz::engine::saves
