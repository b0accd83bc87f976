// Restoring any bytes as a save. With small section tables, the input is
// taken as it is, or (first byte odd) after the two size words the tables ask
// for, so that the block contents get explored. Whatever restores must save
// into a file that restores again with no errors into the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-formats/src/save/save_file.hpp"
#include "qz-game/src/game_state/save_sections.hpp"

namespace {

using namespace qz;
using namespace qz::game;

StartState tables() {
    StartState s;
    s.global_sections = {{0, 4, 0}, {0, 1, 28}, {0, 8, 6}, {0, 2, 1}};
    s.level_sections = {{0, 1, 3001}, {0, 8, 3007}, {0, 3, 5000}};
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartState state = tables();
    std::vector<uint8_t> file;
    if (size > 0 && (data[0] & 1) != 0) {
        const formats::SaveSectionSizes sizes = save_section_sizes(state);
        for (uint64_t v : {sizes.global, sizes.level})
            for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
        file.insert(file.end(), data + 1, data + size);
    } else {
        file.assign(data, data + size);
    }
    const StartState before = state;
    auto counts = restore_save(state, file);
    if (!counts.ok()) {
        if (!(state == before)) std::abort();
        return 0;
    }
    auto saved = formats::write_save_file(save_file_from_records(save_level_records(state)), save_section_sizes(state));
    if (!saved.ok()) std::abort();
    StartState again = tables();
    auto second = restore_save(again, *saved);
    if (!second.ok()) std::abort();
    for (uint32_t c : *second)
        if (c != 0) std::abort();
    if (!(again == state)) std::abort();
    return 0;
}
