// Restoring any bytes as a save. The first byte chooses: bit 1 the section
// tables (small ones, or every section the codec knows), bit 0 whether the
// rest is the whole file or what follows the two size words the tables ask
// for (so that the block contents get explored). Whatever restores must save
// into a file that restores again with no errors into the same record. The
// run starts from whole saves of filled states, written as the game writes
// them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/game_state/save_sections.hpp"
#include "qz-game/tests/support/save_fixtures.hpp"

namespace {

using namespace qz;
using namespace qz::game;

StartState tables(bool full) {
    if (full) return test::state_with_tables(test::full_global_table(), test::full_level_table());
    StartState s;
    s.global_sections = {{0, 4, 0}, {0, 1, 28}, {0, 8, 6}, {0, 2, 1}};
    s.level_sections = {{0, 1, 3001}, {0, 8, 3007}, {0, 3, 5000}};
    return s;
}

std::vector<uint8_t> save_of(const StartState& state) {
    auto saved = formats::write_save_file(save_file_from_records(save_level_records(state)), save_section_sizes(state));
    if (!saved.ok()) std::abort();
    return *saved;
}

// Whole saves of filled states, with both tables and in both forms.
formats::testing::FuzzSeeds save_seeds() {
    formats::testing::FuzzSeeds seeds;
    for (const bool full : {false, true}) {
        StartState filled = test::filled_state(7);
        const StartState t = tables(full);
        filled.global_sections = t.global_sections;
        filled.level_sections = t.level_sections;
        const std::vector<uint8_t> file = save_of(filled);
        const uint8_t control = full ? 2 : 0;
        std::vector<uint8_t> whole{control};
        whole.insert(whole.end(), file.begin(), file.end());
        std::vector<uint8_t> body{static_cast<uint8_t>(control | 1)};
        body.insert(body.end(), file.begin() + 8, file.end());
        seeds.push_back({full ? "full-tables-file" : "small-tables-file", whole});
        seeds.push_back({full ? "full-tables-blocks" : "small-tables-blocks", body});
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    formats::testing::add_fuzz_seeds(argc, argv, save_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool full = (data[0] & 2) != 0;
    StartState state = tables(full);
    std::vector<uint8_t> file;
    if ((data[0] & 1) != 0) {
        const formats::SaveSectionSizes sizes = save_section_sizes(state);
        for (uint64_t v : {sizes.global, sizes.level})
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    file.insert(file.end(), data + 1, data + size);
    const StartState before = state;
    auto counts = restore_save(state, file);
    if (!counts.ok()) {
        if (!(state == before)) std::abort();
        return 0;
    }
    const std::vector<uint8_t> saved = save_of(state);
    StartState again = tables(full);
    auto second = restore_save(again, saved);
    if (!second.ok()) std::abort();
    for (uint32_t c : *second)
        if (c != 0) std::abort();
    if (save_of(again) != saved) std::abort();
    // A section the codec does not know that a damaged block left out is
    // written as zeros, and kept as those zeros when read again.
    for (StartState* s : {&state, &again})
        std::erase_if(s->preserved_sections, [](const auto& kept) {
            return std::all_of(kept.second.begin(), kept.second.end(), [](uint8_t b) { return b == 0; });
        });
    if (!(again == state)) std::abort();
    return 0;
}
