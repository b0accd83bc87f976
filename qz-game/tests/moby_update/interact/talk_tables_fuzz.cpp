// Talk tables from damaged overlays: the fixture's tables and code, with the
// input as byte edits (offset, value) over the two sections and its first
// byte as a cut of the table section. Whatever is found must keep the shape
// of the tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/game_state/talk_tables.hpp"
#include "qz-game/tests/support/talk_fixtures.hpp"

// A run is slow, so its inputs (edit lists over the fixture) may be long from the start.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, {}, {"-len_control=0", "-max_len=1024"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    static const std::vector<qz::formats::OverlaySection> base = test::talk_sections(test::talk_data());
    std::vector<qz::formats::OverlaySection> sections = base;
    size_t i = 0;
    if (size > 0) {
        const size_t cut = static_cast<size_t>(data[0]) * 64;
        if (cut > 0 && cut < sections[0].data.size()) sections[0].data.resize(sections[0].data.size() - cut);
        i = 1;
    }
    for (; i + 3 <= size; i += 3) {
        auto& section = sections[data[i] & 0x80 ? 1 : 0];
        const size_t at = (static_cast<size_t>(data[i] & 0x7f) << 8 | data[i + 1]) * 4 % (section.data.size() + 1);
        if (at < section.data.size()) section.data[at] = data[i + 2];
    }
    const auto t = talk_tables_from_overlay(sections);
    if (!t) return 0;
    if (t->level_ranges.size() != 20 || t->price_table.size() != 43) std::abort();
    if (!t->item_messages.empty() && t->item_messages.size() != 74) std::abort();
    if (t->node_lists.size() != static_cast<size_t>(int64_t{t->level_ranges.back()} + 1) || t->node_lists.size() > 4096)
        std::abort();
    if (t->price_table[15].bolt_price() != 2500 || t->price_table[15].word_8() != 1) std::abort();
    for (const auto& list : t->node_lists) {
        if (list.size() > 16) std::abort();
        for (const InteractionEntry& e : list)
            if (e.condition > 10 || e.text_id < -100000 || e.text_id > 100000) std::abort();
    }
    return 0;
}
