// The persistent progress of a game: everything a memory-card save holds,
// decoded into plain fields, and the operations that start-up, the level flow
// and travel call on it. Each field names the save section that carries it:
// G n a section of the global block, L n one of every level block.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

// One entry of a save's section table: {first word, size, section id}.
using SaveSectionEntry = formats::ChunkTableEntry;

inline constexpr size_t kProgressLevels = 20;
inline constexpr size_t kProgressItems = 37;
inline constexpr size_t kProgressPlanets = 20;

// Three words {i32, i16, i16}; the save writes the two halves first.
struct ProgressRecord {
    int32_t word = 0;
    int16_t first = 0;
    int16_t second = 0;
    friend bool operator==(const ProgressRecord&, const ProgressRecord&) = default;
};

struct LevelProgress {
    std::array<uint8_t, 2048> area_3002{};                  // L 3002
    std::array<uint8_t, 256> killed_bits{};                 // L 3005: bit n = spawn id n destroyed
    std::array<std::array<int16_t, 2>, 64> short_pairs{};   // L 3006
    std::array<uint8_t, 16> flags_3004{};                   // L 3004
    std::array<uint8_t, 16> flags_3008{};                   // L 3008
    uint32_t visited_mask = 0;                              // L 3007
    int16_t visit_count = 0;                                // L 3007; -1 is never raised
    int16_t best_time = 0;                                  // L 3007, in units of 600
    std::array<uint8_t, 4> gold_bolts{};                    // L 3003
    std::array<int32_t, 3> words_4000{};                    // L 4000 .. 4002
    uint8_t state = 0;                                      // L 3001: 0 never entered, 1 entered, 2 left
    // Held while the game runs; no section of a save carries it.
    int32_t entry_word = 0;  // kept through a challenge-mode reset
    friend bool operator==(const LevelProgress&, const LevelProgress&) = default;
};

// (scope 0 global or 1 level, level index (0 for the global block), section id)
using SaveSectionKey = std::tuple<uint32_t, uint32_t, uint32_t>;

struct StartState {
    std::vector<SaveSectionEntry> global_sections;
    std::vector<SaveSectionEntry> level_sections;
    std::array<LevelProgress, kProgressLevels> levels{};
    int32_t current_level = 0;                                  // G 0
    int32_t bolts = 0;                                          // G 1
    int32_t bolt_doubling = 0;                                  // G 2
    int32_t entry_counter = 0;                                  // G 3
    std::array<uint8_t, 8> misc_bytes_4{};                      // G 4
    std::array<uint8_t, 128> progress_bytes{};                  // G 5
    std::array<uint8_t, 12> record_7{};                         // G 7
    std::array<uint8_t, 32> story_flags{};                      // G 8
    std::array<int32_t, kProgressItems> ammo{};                 // G 9
    std::array<uint8_t, kProgressItems> owned_items{};          // G 10
    std::array<uint8_t, kProgressItems> obtained_items{};       // G 11
    std::array<uint8_t, 12> quick_select{};                     // G 12: 255 empty, item | 0x40
    std::array<int32_t, 8> new_item_slots{};                    // G 13: 0 free
    std::array<uint8_t, kProgressPlanets> planet_flags{};       // G 14
    std::array<std::array<int32_t, 4>, 121> interaction_records{};  // G 15
    std::array<ProgressRecord, 148> records_16{};               // G 16
    std::array<ProgressRecord, 36> records_17{};                // G 17
    std::array<ProgressRecord, kProgressItems> records_18{};    // G 18
    int32_t word_19 = 0;                                        // G 19
    std::array<int32_t, kProgressPlanets> planet_order{};       // G 20
    std::array<int32_t, 7> words_21_27{};                       // G 21 .. 27
    std::array<uint8_t, 40> gold_weapon_flags{};                // G 30
    int32_t word_31 = 0;                                        // G 31
    std::array<int32_t, 7> weapon_words{};                      // G 32: selected weapon first
    uint8_t flag_28 = 0;                                        // G 28
    uint8_t flag_29 = 0;                                        // G 29
    uint8_t flag_33 = 0;                                        // G 33
    std::array<int32_t, 3> words_34_36{};                       // G 34 .. 36
    std::array<uint8_t, 12> record_37{};                        // G 37
    std::array<int32_t, kProgressItems> item_words_1000{};      // G 1000
    std::array<int32_t, kProgressItems> item_words_1001{};      // G 1001
    std::array<int32_t, kProgressItems> item_words_1002{};      // G 1002
    int32_t word_1003 = 0;                                      // G 1003: the play time
    int32_t word_1004 = 0;                                      // G 1004
    int32_t word_1005 = 0;                                      // G 1005
    int32_t word_1008 = 0;                                      // G 1008
    int32_t word_1009 = 0;                                      // G 1009
    int32_t word_1011 = 0;                                      // G 1011
    std::array<uint8_t, 150> bytes_1010{};                      // G 1010
    // Kept from a loaded save and written back unchanged: the bytes of
    // sections the codec does not know, and non-zero fill bytes.
    std::map<SaveSectionKey, std::vector<uint8_t>> preserved_sections;
    std::map<SaveSectionKey, std::vector<uint8_t>> preserved_fill;
    // Held while the game runs; no section of a save carries them. The
    // challenge-mode reset keeps the first and sets the others.
    std::array<int32_t, 8> quick_select_aux{};  // the words beside the item slots
    int32_t end_mode = 0;                       // 5 or 8 after a challenge-mode reset of a finished game
    uint8_t end_flag_a = 0;
    uint8_t end_flag_b = 0;
    uint16_t reset_halfword = 0;
    std::array<int32_t, kProgressItems> purchased_ammo{};  // units bought at vendors, by item
    friend bool operator==(const StartState&, const StartState&) = default;
};

// What the level-entry routine and give_item report back.
struct ProgressReport {
    int32_t word = 0;
    int32_t item_given = 0;
    int32_t notice_kind2 = 0;
    int32_t notice_kind3 = 0;
    std::array<int32_t, 2> zeros{};
    formats::Ps2Float scale = formats::ps2::kOne;  // read by the time conversion
    uint8_t item24_given = 0;  // set when a vendor sells item 24
    friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

struct ProgressSummary {
    uint64_t level = 0;  // 0..2
    int32_t word_35 = 0;
    int32_t word_36 = 0;
    std::array<uint8_t, 8> flags{};
    friend bool operator==(const ProgressSummary&, const ProgressSummary&) = default;
};

// The item tables of the boot executable and the overlay, as the progress
// operations read them.
struct ProgressItemTables {
    std::array<int32_t, 20> level_items{};  // the item given at each level index
    std::array<uint8_t, kProgressItems> has_ammo{};
    std::array<uint16_t, kProgressItems> max_ammo{};
    std::array<int32_t, kProgressItems> item_kinds{};  // 0 ordinary, 2 and 3 special notices
};

// From the boot tables: the vendor item table gives the level items, the u16
// at 8 of each item record says whether it has ammunition and the u16 at 14 is
// its maximum, the item definition words are the item kinds.
ProgressItemTables progress_item_tables(const formats::BootTables& boot);

// The zero record with the two section tables, restored from the save
// template; a block that restores with errors fails the build with "save
// template restored with errors [..21 counts..]".
formats::FResult<StartState> game_state_from_save_template(std::span<const SaveSectionEntry> global_sections,
                                                           std::span<const SaveSectionEntry> level_sections,
                                                           formats::Bytes template_bytes);

// Entering level `level`: the returned word is the level's visited mask
// (word 19 for an index above 19).
uint32_t apply_level_progress(StartState& state, uint32_t level, const ProgressItemTables& tables,
                              ProgressReport& report);
void give_item(StartState& state, uint32_t item, bool notice, const ProgressItemTables& tables,
               ProgressReport& report);
void unlock_planet(StartState& state, uint32_t planet);
// Marks the level being left and makes `level` the current one.
void set_level_flag_state(StartState& state, int32_t level);
ProgressSummary progress_summary(const StartState& state);

}  // namespace qz::game
