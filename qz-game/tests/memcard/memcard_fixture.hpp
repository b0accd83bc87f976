// The memory-card tests' fixtures: a fresh save directory per test, a game
// state with section tables of a card-sized save (section 0 below the CRC
// limit), a save template, and a task driven frame by frame.
#pragma once

#include "qz_build_paths.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/src/memcard/state_task.hpp"
#include "qz-game/src/memcard/status.hpp"

namespace qz::game::memcard::test {

namespace fs = std::filesystem;

inline fs::path fresh_save_dir(const std::string& name) {
    const fs::path p = fs::path(QZ_TEST_TMP) / "memcard" / name;
    fs::remove_all(p);
    fs::create_directories(p.parent_path());
    return p;
}

inline std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// Section 0 opens with the five chunks the summaries read at fixed offsets.
inline StartState card_game_state() {
    StartState s;
    uint32_t word = 0x100000;
    auto entry = [&word](uint32_t scope, uint32_t id) {
        word += 0x100;
        return SaveSectionEntry{word, *known_section(scope, id), id};
    };
    for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 9u, 10u, 12u, 15u}) s.global_sections.push_back(entry(kGlobalScope, id));
    for (uint32_t id : {3001u, 3002u, 3007u}) s.level_sections.push_back(entry(kLevelScope, id));
    return s;
}

// The card state's game with distinct values in every field a card save holds.
inline StartState card_game_with_progress(int32_t seed) {
    StartState s = card_game_state();
    s.current_level = 3;
    s.bolts = 1000 + seed;
    s.bolt_doubling = 2;
    s.entry_counter = 60 * 61 + seed;
    s.misc_bytes_4 = {0, 0x09, 0x05, 0x13, 0, 0x29, 0x02, 0x24};
    for (size_t i = 0; i < s.ammo.size(); ++i) s.ammo[i] = static_cast<int32_t>(i) * 3 + seed;
    s.owned_items[4] = 1;
    s.quick_select.fill(255);
    s.interaction_records[7] = {11, 12, 13, 0};
    for (size_t l = 0; l < s.levels.size(); ++l) {
        s.levels[l].state = l < 4 ? 1 : 0;
        s.levels[l].area_3002[l] = static_cast<uint8_t>(seed + 1);
        s.levels[l].visited_mask = static_cast<uint32_t>(l) * 7;
    }
    return s;
}

inline formats::SaveTemplate card_template(const StartState& game) {
    formats::SaveTemplate t;
    t.icon_sys.assign(900, 0x11);  // shorter than icon.sys: zero-padded
    t.static_ico.assign(333, 0x22);
    auto file = formats::write_save_file(save_file_from_records(save_level_records(game)), save_section_sizes(game));
    t.template_save = file.ok() ? *file : std::vector<uint8_t>{};
    t.template_save.push_back(0x99);  // one byte too many: cut
    return t;
}

inline uint64_t slot_file_size(const StartState& game) {
    const auto ab = memcard_section_sizes(game);
    return 8 + uint64_t{ab[0]} + 20 * uint64_t{ab[1]};
}

// A card over `dir` in the state the status machine leaves it after the
// first card check: checked, no folder looked at yet.
inline MemcardState card_over(const fs::path& dir, const StartState& game, bool with_template = true) {
    MemcardState s = memcard_state_init(memcard_card_new(dir), kDefaultCardFolder,
                                        with_template ? std::optional(card_template(game)) : std::nullopt);
    return s;
}

// Runs the task until it is idle in state 2 with no request (at most `limit`
// calls); the number of calls made.
inline int run_until_idle(MemcardState& s, StartState& game, int limit = 400) {
    for (int i = 1; i <= limit; ++i) {
        memcard_task(s, game);
        if (s.task_state == 2 && s.task_request == -1 && s.waiting == 0) return i;
    }
    return -1;
}

// Places a request once the task is idle and runs it to its end.
inline int run_request(MemcardState& s, StartState& game, int32_t request, int32_t argument = 0) {
    run_until_idle(s, game);
    s.task_request = request;
    s.task_request_arg = argument;
    memcard_task(s, game);  // state 2 takes the request
    int calls = 1;
    while (s.task_state != 0) {
        memcard_task(s, game);
        if (++calls > 2000) return -1;
    }
    return calls;
}

inline fs::path card_folder(const fs::path& dir) { return dir / "BASCUS-01001BRANNIK"; }

}  // namespace qz::game::memcard::test
