// The group lists of any gameplay file: never a fault, one entry per list at
// most the count word allows, every slot one the lookup gave, no empty list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qz-engine/src/gameplay/level_state.hpp"

using namespace qz::engine::gameplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // Odd identifiers resolve to slot uid * 2.
    const auto lists = group_lists_from_file(
        [](uint16_t uid) { return (uid & 1) != 0 ? std::optional<uint64_t>(uint64_t{uid} * 2) : std::nullopt; }, file);
    if (size <= 75 && !lists.empty()) std::abort();
    for (const auto& list : lists) {
        if (!list) continue;
        if (list->empty()) std::abort();
        for (uint64_t slot : *list)
            if (slot % 4 != 2 || slot > 0xffff) std::abort();
    }
    return 0;
}
