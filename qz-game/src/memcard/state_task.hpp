// The memory-card task: one small step a frame over the folder card. Each
// step issues one card call or examines the answer of the last one, so every
// card call takes two frames, as the game's asynchronous card library did.
// The rest of the game talks to the task through a request word and reads
// back a status code; the card status machine (status.hpp) sits on top.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/memcard/card.hpp"
#include "qz-game/src/memcard/clock.hpp"

namespace qz::game::memcard {

inline constexpr const char* kDefaultCardFolder = "/BASCUS-01001BRANNIK";
inline constexpr int32_t kCardSlots = 5;

// Task states other parts ask for.
inline constexpr int32_t kRequestFolderCheck = 7;
inline constexpr int32_t kRequestCreateFolder = 9;
inline constexpr int32_t kRequestLoad = 13;
inline constexpr int32_t kRequestSaveInPlace = 15;
inline constexpr int32_t kRequestWholeSave = 19;

// What the saves pages show of one slot.
struct SlotSummary {
    int32_t level = 0;  // -1: empty slot
    int32_t bolts = 0;
    int32_t challenge_count = 0;
    int32_t play_time = 0;  // ticks of 1/60 s
    ConsoleClock date{};
    uint8_t damaged = 0;  // section 0 did not parse or failed its checksum
    friend bool operator==(const SlotSummary&, const SlotSummary&) = default;
};

struct MemcardState {
    MemcardCard card;
    std::string folder_name = kDefaultCardFolder;
    std::vector<uint8_t> read_buffer;
    std::vector<uint8_t> section0_bytes;
    std::vector<uint8_t> level_section_bytes;
    std::vector<uint8_t> whole_save_bytes;
    std::optional<formats::SaveTemplate> save_template;
    uint8_t pending = 0;
    int32_t pending_result = 0;
    std::array<SlotSummary, kCardSlots> summaries{};
    int32_t card_type = 0;
    int32_t free_units = 0;
    int32_t formatted = 0;
    int32_t slot = -3;
    int32_t summary_slot = 0;
    int32_t card_result = 0;
    int32_t load_errors = 0;
    std::array<uint32_t, 2> header{};
    int32_t expected = 0;
    int32_t last_result = 0;
    int32_t autosave_arg = 0;
    int32_t counter = 0;
    int32_t section = 0;
    int32_t handle = -1;
    int32_t task_state = 0;
    int32_t task_sub = 0;
    int32_t task_request = -1;
    int32_t task_request_arg = -1;
    int32_t status_code = 0;
    int32_t status_counter = 0;
    int32_t card_step = 0;
    uint32_t card_flags = 0;
    int32_t frames_in_step = 0;
    uint8_t menu_list_select = 0;
    uint8_t waiting = 0;
    uint8_t bound = 0;
    uint8_t prompt_variant = 0;
    uint8_t error_shown = 0;
    uint8_t content_kind = 0;
    // Read by the menus beside the task's own fields: the save prompt is
    // offered only while save_enabled is set, and a set dialog_request asks
    // the menus for the card dialog (they clear it as they take it).
    uint8_t save_enabled = 0;
    uint8_t dialog_request = 0;
    // Ours: a slot file kept at folder creation (the player's save is never
    // replaced by the template), and the sections of a load read so far,
    // applied together once the whole slot has been read.
    uint8_t keep_slot_file = 0;
    std::vector<std::vector<uint8_t>> load_sections;
};

MemcardState memcard_state_new();
MemcardState memcard_state_init(MemcardCard card, std::string folder_name,
                                std::optional<formats::SaveTemplate> save_template);

// One step; `game` gives the section sizes and receives a load.
void memcard_task(MemcardState& state, StartState& game);

// Places a request when none waits; false when one does.
bool memcard_request(MemcardState& state, int32_t request, int32_t argument);

// "{folder}/save{n}.bin".
std::string memcard_slot_path(const MemcardState& state, int32_t slot);
// The sizes A of section 0 and B of a level section for this game state.
std::array<uint32_t, 2> memcard_section_sizes(const StartState& game);

void digest_fields(Digest& d, const SlotSummary& s);
void digest_fields(Digest& d, const MemcardState& s);

}  // namespace qz::game::memcard
