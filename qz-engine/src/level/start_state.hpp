// The progress with which play begins, built from the boot executable and
// the save template with the developer switches applied.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/error.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-game/src/game_state/progress.hpp"

namespace qz::engine {

// The game's progress record and the two counters the engine keeps beside it.
struct StartState {
    game::StartState progress;
    uint32_t step_counter = 0;  // fixed steps in which no menu held the game
    uint32_t tick_counter = 0;  // game ticks run: the play time, seeded from the record's
    // The item selection record (a 64-bit and a 32-bit value) the inventory
    // view of every tick carries; all ones until the save template fills it.
    std::pair<uint64_t, uint32_t> selection{~uint64_t{0}, ~uint32_t{0}};
    // The three words the held-wrench settling leaves for the game state.
    std::array<uint64_t, 3> melee_words{};
};

// The hero values that travel with the start state. The game's level entry
// and item gifts write them as their report record: hit points (the report's
// word), the requested hand item (the item given), the two notice items and a
// zero word in `words`, the 16-bit word and the flag byte in the sixth word,
// and the float scale. Between ticks it is also the hero's item-request
// record: the hit points are its request word (none left blocks the pause
// menu), the hand item and the three words the hand, feet, head and back
// items the menus ask to equip, the flag the drone device's launch; the next
// tick takes them in.
struct HeroStatus {
    int32_t hit_points = 0;
    int32_t hand_item = 0;  // the requested hand item
    std::array<int32_t, 3> words{};
    float scale = 1.0f;
    uint16_t half = 0;
    uint8_t flag = 0;  // set when item 24 is given at start
    friend bool operator==(const HeroStatus&, const HeroStatus&) = default;
};

game::ProgressReport progress_report_of(const HeroStatus& status);
void set_from_report(HeroStatus& status, const game::ProgressReport& report);

// What the start hands the gameplay plug-in: both records or neither.
struct StartProgress {
    StartState state;
    HeroStatus status;
};

// The fields of the progress record that start-up and the tick name by
// meaning, on the sections that carry them.
namespace progress_field {
template <class S> auto& max_hit_points(S& s) { return s.word_19; }
template <class S> auto& equipped_hand_item(S& s) { return s.weapon_words[0]; }
template <class S> auto& held_wrench(S& s) { return s.weapon_words[1]; }
template <class S> auto& feet_slot(S& s) { return s.weapon_words[3]; }
template <class S> auto& head_slot(S& s) { return s.weapon_words[4]; }
template <class S> auto& back_slot(S& s) { return s.weapon_words[5]; }
template <class S> auto& completions(S& s) { return s.word_31; }
template <class S> auto& game_beaten(S& s) { return s.words_21_27[0]; }
template <class S> auto& hydropack_owned(S& s) { return s.misc_bytes_4[0]; }
template <class S> auto& direct_boot(S& s) { return s.misc_bytes_4[1]; }
// The eight item slots of the quick select (0 = empty).
template <class S> auto& quick_select(S& s) { return s.new_item_slots; }
}  // namespace progress_field

// The game's option settings, as the progress summary gives them.
struct Options {
    bool yaw_normal = false;
    bool pitch_normal = false;
    uint64_t rotation_speed = 0;
    bool helpdesk_voice = false;
    bool helpdesk_text = false;
    bool subtitles = false;
    bool stereo = false;
    int32_t music_volume = 0;
    int32_t effects_volume = 0;
    bool mirror = false;
    bool mirror_anim = false;
    friend bool operator==(const Options&, const Options&) = default;
};
Options options_of(const game::StartState& state);
// "Options { yaw_normal: true, pitch_normal: false, rotation_speed: 1, ... }".
std::string options_debug(const Options& options);

// The boot tables of one level: its "overlay.bin" read with the boot
// executable; a read failure carries the context "level NN overlay".
Res<formats::BootTables> read_level_boot_tables(formats::Bytes boot, const std::filesystem::path& data_dir,
                                                uint32_t level);

// Entering a level: the game's level entry with `status` as its report.
void apply_level(game::StartState& state, uint32_t level, const formats::BootTables& tables, HeroStatus& status);

// The unsigned values of a comma-separated list below `limit`, each piece
// trimmed, decimal with an optional "+" or, when `hex`, also "0x" followed by
// an optional "+" and hexadecimal digits; other pieces are dropped.
std::vector<uint32_t> parse_item_list(std::string_view text, uint64_t limit, bool hex);

// The slots `give_start_items` filled: the last listed item of each.
struct StartItemSlots {
    std::optional<uint32_t> hand, feet, head, back;
    friend bool operator==(const StartItemSlots&, const StartItemSlots&) = default;
};
// Gives the listed items (every one below 37); with `equip` also puts them
// in their equipment slots and asks for a hand item.
StartItemSlots give_start_items(game::StartState& state, HeroStatus& status, std::span<const uint32_t> items,
                                const formats::BootTables* tables, bool equip);

// The QZ_GIVE_*, QZ_UNLOCK_PLANETS, QZ_GAME_BEATEN, QZ_COMPLETES and
// QZ_SKILL_POINTS switches, in that order; returns the lines they print.
std::string apply_developer_switches(StartProgress& start, const std::filesystem::path& data_dir,
                                     uint32_t start_level);

// "game state: direct boot into level NN (...): ...; options Options {...}".
std::string start_state_summary(const StartProgress& start, uint32_t start_level);

// Reads "boot/SCUS_010.01" and "global/save_game.bin", applies level 0 and the
// start level, then the developer switches, and prints the summary. On any
// failure it prints "game state: not built (...)" and gives nothing: the game
// then starts from the boot option defaults.
std::optional<StartProgress> build_start_state(const std::filesystem::path& data_dir, uint32_t level);
// The record with the levels applied, before the switches; no line printed.
Res<StartProgress> try_build_start_state(const std::filesystem::path& data_dir, uint32_t level);

}  // namespace qz::engine
