/*
 * Keeps one memory-card state for the whole process and passes it between the systems that need
 * it. The setup picks the folder and fills the slot, then a per-frame system pumps the card, while
 * level changes, freeze screens and the ending buffer's time warp work on the same slot under its
 * mutex. The pause menu takes the state out of the slot for its frame and puts it back afterwards,
 * and in between the other users find an empty slot and do without a card. The ending buffer is
 * separate, with a mutex of its own.
 */
#include "qz-engine/src/saves/save_glue.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/files.hpp"
#include "platform/src/schedule.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "qz-engine/src/data/program_folder.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/clock.hpp"
#include "qz-game/src/memcard/status.hpp"
#include "qz-game/src/menus/freeze/freeze_screen.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::engine::saves {

namespace mc = game::memcard;

namespace {

// Both files are small; anything past this is no such file.
constexpr uint64_t kSetupFileCap = 8ull << 20;

// A file that is absent, unreadable or over the cap gives none, so the setup carries on with its
// defaults instead of failing.
std::optional<std::vector<uint8_t>> setup_file(const fs::path& p) {
    auto bytes = read_capped_file(p, kSetupFileCap);
    if (!bytes.ok()) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// A settings folder and the one beside the executable both arrive as Candidate, so the flag is
// needed to tell them apart in the report line.
const char* setup_source_label(mc::SaveDirSource source, bool from_settings) {
    switch (source) {
        case mc::SaveDirSource::SaveDirSwitch: return "QZ_SAVE_DIR";
        case mc::SaveDirSource::Candidate:
            return from_settings ? "memcard_dir in the settings file" : "the memcard folder beside the executable";
        case mc::SaveDirSource::AppData:
        case mc::SaveDirSource::None: break;
    }
    return "default";
}

}  // namespace

// Built on the first call and kept until the process ends. The reference comes without a lock, so
// a caller has to take the mutex before it touches the state.
MemcardSlot& memcard_slot() {
    static MemcardSlot slot;
    return slot;
}

MemcardSetup memcard_setup_from(const fs::path& data_dir, const MemcardSetupInputs& in) {
    std::string folder = mc::kDefaultCardFolder;
    if (auto cnf = setup_file(data_dir / "boot" / "SYSTEM.CNF")) {
        if (auto name = formats::memcard_folder_name(*cnf); name.ok()) folder = *name;
    }
    std::optional<formats::SaveTemplate> save_template;
    if (auto bytes = setup_file(data_dir / "global" / "save_game.bin")) {
        if (auto t = formats::read_save_template(*bytes); t.ok()) save_template = std::move(*t);
    }
    std::optional<fs::path> candidate;
    bool from_settings = false;
    std::optional<fs::path> app_data;
    // A deterministic run offers neither a candidate nor the application data folder, which leaves
    // the switch as the only input that can name a save folder.
    if (!in.deterministic) {
        if (in.memcard_dir_setting && !in.memcard_dir_setting->empty()) {
            fs::path p(*in.memcard_dir_setting);
            // A relative setting counts from the settings file's folder, not from the working
            // directory: "cards" in conf/settings becomes conf/cards. Without a known settings
            // file it stays relative.
            if (p.is_relative() && in.settings_file) p = in.settings_file->parent_path() / p;
            candidate = p;
            from_settings = true;
        } else if (in.executable_folder && path_kind(*in.executable_folder / "memcard") == FileKind::Folder) {
            candidate = *in.executable_folder / "memcard";
        }
        app_data = in.app_data;
    }
    // The view borrows the string inside the inputs, which outlive this call.
    const auto sw = in.save_dir_switch ? std::optional<std::string_view>(*in.save_dir_switch) : std::nullopt;
    const mc::SaveDirChoice choice = mc::memcard_save_dir(sw, candidate, app_data);
    MemcardSetup out;
    out.line = choice.dir ? fmt::format("saves: memory card folder {} ({}; directory {})", choice.dir->string(),
                                        setup_source_label(choice.source, from_settings), folder)
                          : std::string("saves: no memory card (QZ_SAVE_DIR=0 or a deterministic run)");
    out.state = mc::memcard_state_init(mc::memcard_card_new(choice.dir), folder, std::move(save_template));
    return out;
}

MemcardSetupInputs memcard_setup_inputs() {
    MemcardSetupInputs in;
    in.save_dir_switch = env_raw("QZ_SAVE_DIR");
    in.deterministic = deterministic_mode();
    if (!in.deterministic) {
        in.memcard_dir_setting = settings_read_key("memcard_dir");
        in.settings_file = settings_file_path();
        in.executable_folder = executable_folder();
        in.app_data = app_data_folder();
    }
    return in;
}

void memcard_setup(const fs::path& data_dir) {
    MemcardSlot& slot = memcard_slot();
    {
        std::lock_guard lock(slot.mutex);
        if (slot.state) return;
    }
    MemcardSetup setup = memcard_setup_from(data_dir, memcard_setup_inputs());
    std::fputs((setup.line + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::lock_guard lock(slot.mutex);
    slot.state = std::move(setup.state);
}

uint8_t queue_save_request(game::StartState& game, uint8_t forced, int32_t target_level,
                           const mc::SaveProgress& progress) {
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    // With no state to save to, the level's progress is still committed to the game state, so a
    // level change keeps it in memory even though the answer is 0.
    if (!slot.state) {
        mc::commit_level_progress(game, progress);
        return 0;
    }
    const uint8_t answer = mc::memcard_Save(*slot.state, game, forced, target_level, progress);
    std::fputs(fmt::format("saves: memcard_Save({}, {}): {}\n", forced, target_level,
                           answer == 1 ? "queued" : "no card / slot or busy")
                   .c_str(),
               stdout);
    return answer & 1;
}

mc::SaveProgress save_progress_of(game::MapState& map, const mc::ConsoleClock& now) {
    mc::SaveProgress progress;
    progress.save_time = now;
    progress.has_map_bits = 1;
    progress.map_bits = game::map_fog_encode(map);
    return progress;
}

uint8_t queue_save_request(gameplay::Play& play, game::StartState& game, uint8_t forced, int32_t target_level) {
    const mc::SaveProgress progress = save_progress_of(play.game.game.map_state, mc::ps2_clock_bcd());
    return queue_save_request(game, forced, target_level, progress);
}

// The pages are filled before the slot is looked at, so they get the clock and the map bits even
// when there is no card and the answer is false. The caller must pass that answer on to
// menu_card_hand_back.
bool menu_card_hand_over(game::PauseMenu& menu, game::MapState& map, const mc::ConsoleClock& now) {
    game::SavesPagesRecord& pages = menu.saves_page.pages;
    mc::SaveProgress progress = save_progress_of(map, now);
    pages.frame_save_time = progress.save_time;
    pages.level_offsets_copy = std::move(progress.level_offsets);
    pages.level_entries_copy = std::move(progress.entries);
    pages.map_bits = progress.map_bits;
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return false;
    menu.saves_page.card = std::move(*slot.state);
    // Moving out of an optional leaves it engaged, so without the reset the slot would still look
    // full and the pump would run on a moved-from state.
    slot.state.reset();
    const auto& saved = menu.saves_page.card.save_template;
    // Taken only while the pages have no copy, so a later frame's hand-over does not replace the
    // one they hold.
    if (!pages.template_copy && saved) pages.template_copy = saved->template_save;
    return true;
}

void menu_card_hand_back(game::PauseMenu& menu, bool taken) {
    // When nothing was taken, the menu has no state of the slot's to return, and storing its own
    // would fill a slot that was empty.
    if (!taken) return;
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    slot.state = std::move(menu.saves_page.card);
    menu.saves_page.card = mc::memcard_state_new();
}

std::optional<game::FreezeStepResult> card_freeze_step(game::FreezeScreen& screen, uint32_t pressed,
                                                       uint32_t level) {
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return std::nullopt;
    return game::freeze_screen_step(screen, pressed, *slot.state, level);
}

CardSaveImage card_save_image() {
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    CardSaveImage out;
    if (!slot.state) return out;
    out.card = true;
    // The image is copied under the lock, so the caller can go on using it after the card state
    // changes or moves into the menu.
    if (slot.state->save_template) out.image = slot.state->save_template->template_save;
    return out;
}

CardSaveDir card_make_save_dir() {
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return {};
    const std::optional<fs::path>& root = slot.state->card.root;
    if (!root) return {true, 1};
    std::error_code ec;
    fs::create_directories(*root, ec);
    // create_directories also returns false for a folder that already exists, so the test is
    // whether the folder is there now, not what the call returned.
    if (!fs::is_directory(*root, ec)) return {true, 1};
    if (const auto dir = mc::memcard_resolve_path(slot.state->card, slot.state->folder_name))
        fs::create_directory(*dir, ec);
    return {true, 0};
}

// Takes no lock: a caller that passes the slot's own state must already hold the slot's mutex.
int32_t make_card_dir(const mc::MemcardState& state, std::string_view folder_name) {
    const std::optional<fs::path>& root = state.card.root;
    if (!root) return 1;
    std::error_code ec;
    fs::create_directories(*root, ec);
    if (!fs::is_directory(*root, ec)) return 1;
    (void)mc::memcard_resolve_path(state.card, folder_name);
    return 0;
}

bool card_freeze_menu_step(game::FreezeMenuRoutines& routines, const game::FreezeScreen& screen, uint64_t frame) {
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return false;
    routines.step(screen, *slot.state, frame);
    return true;
}

std::optional<std::string> card_pump(mc::MemcardState& state, game::StartState& game) {
    // Both values are noted before the step because the calls below change the state in place. A
    // change of flags, error or slot alone gives no line.
    const int32_t task_state = state.task_state;
    const int32_t card_step = state.card_step;
    mc::memcard_task(state, game);
    mc::memcard_status_step(state);
    if (state.task_state == task_state && state.card_step == card_step) return std::nullopt;
    return fmt::format("saves: card state {:#x} sub {:#x} status {} flags {:#x} error {:#x} slot {}",
                       state.task_state, state.task_sub, state.card_step, state.card_flags, state.status_code,
                       state.slot);
}

void card_pump_system(platform::World& world) {
    // The pump needs mutable access every frame; the bypass keeps that from marking StartState as
    // changed each time.
    auto* start = world.resource_bypass_change<StartState>();
    if (!start) return;
    MemcardSlot& slot = memcard_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.state) return;
    // The card is pumped whether or not tracing is on; the switch decides only about the printing.
    const auto line = card_pump(*slot.state, start->progress);
    if (line && env_counts_as("QZ_SAVE_TRACE", "1")) std::fputs((*line + "\n").c_str(), stdout);
}

EndingBuffer& ending_buffer() {
    static EndingBuffer buffer;
    return buffer;
}

std::optional<std::vector<uint8_t>> ending_buffer_copy(EndingBuffer& buffer) {
    std::lock_guard lock(buffer.mutex);
    return buffer.bytes;
}

bool store_ending_save(const game::StartState& game, EndingBuffer& buffer) {
    std::lock_guard lock(buffer.mutex);
    // The first successful save wins. A failed build leaves the buffer empty, so a later call can
    // try again.
    if (buffer.bytes) return false;
    auto file = formats::write_save_file(game::save_file_from_records(game::save_level_records(game)),
                                         game::save_section_sizes(game));
    if (!file.ok()) {
        std::fputs(fmt::format("saves: the ending buffer not made ({})\n", file.error().message()).c_str(), stderr);
        return false;
    }
    buffer.bytes = std::move(*file);
    std::fputs("saves: the ending buffer (MakeWholeSave before the last boss, class 1750)\n", stdout);
    std::fflush(stdout);
    return true;
}

void apply_ending_buffer(game::StartState& game, const std::optional<std::vector<uint8_t>>& buffer) {
    constexpr size_t kEndingKeptLevel = 18;
    // Both values are read before the restore overwrites the game and written back after it. The
    // beaten mark also has to come last, or the restored save could bring back its older value.
    // The restore's result is ignored, so the mark is set with an absent or unusable buffer too.
    const uint8_t kept_flag = game.end_flag_a;
    const int32_t kept_word = at(game.levels, kEndingKeptLevel).entry_word;
    if (buffer) (void)game::restore_save(game, formats::Bytes(buffer->data(), buffer->size()));
    game.end_flag_a = kept_flag;
    at(game.levels, kEndingKeptLevel).entry_word = kept_word;
    progress_field::game_beaten(game) = 1;
}

// The order matters: the buffer goes in first, so the save queued next already holds the restored
// game with its beaten mark. The buffer is copied and its mutex released before the save takes the
// card's mutex, so the two locks are not held together.
void saves_time_warp(gameplay::Play& play, game::StartState& game, EndingBuffer& buffer) {
    apply_ending_buffer(game, ending_buffer_copy(buffer));
    queue_save_request(play, game, 0, -1);
    play.visit = game::VisitProgress{};
    play.game.game.flow_requests.push_back(game::FlowRequest{3, 16, 0});
    play.game.tick.hero.position_invalid = 1;
    std::fputs("saves: time warp: the ending buffer restored, game beaten, saved, the reload at the level start\n",
               stdout);
    std::fflush(stdout);
}

void SavesPlugin::build(platform::App& app) {
    // The slot is filled before the pump system is added, so the first pump already finds the
    // state.
    memcard_setup(data_dir_);
    app.add_system(platform::schedule::Update, platform::make_system("card_pump_system", card_pump_system));
}

}  // namespace qz::engine::saves
