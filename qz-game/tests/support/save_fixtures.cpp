/*
 * Builds save data in memory, from section tables up to a whole file. The tables come from asking
 * the codec about a range of ids, and a start state takes its tables first because filling it
 * walks them. Blocks are written on their own path, from chunk lists rather than from the state,
 * so a test can shape bytes the codec would not write. A whole file is two size words, the global
 * block, then one block per level.
 */
#include "qz-game/tests/support/save_fixtures.hpp"

#include "qz-formats/src/save/save_file.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"

namespace qz::game::test {

namespace {

// Ids run from first to last inclusive, and those the codec doesn't know are skipped. The address
// is made up from the id, so id 3 gets 0x100030.
std::vector<SaveSectionEntry> known_table(uint32_t scope, uint32_t first, uint32_t last) {
    std::vector<SaveSectionEntry> out;
    for (uint32_t id = first; id <= last; ++id)
        if (const auto size = known_section(scope, id)) out.push_back({0x100000u + id * 16, *size, id});
    return out;
}

}  // namespace

std::vector<SaveSectionEntry> full_global_table() {
    std::vector<SaveSectionEntry> t = known_table(kGlobalScope, 0, 1011);
    t.push_back({0x1a0000, 8, 6});
    t.push_back({0x1a0100, 12, 1006});
    return t;
}

std::vector<SaveSectionEntry> full_level_table() {
    std::vector<SaveSectionEntry> t = known_table(kLevelScope, 3000, 4002);
    t.push_back({0x1b0000, 3, 5000});
    return t;
}

StartState state_with_tables(std::vector<SaveSectionEntry> global, std::vector<SaveSectionEntry> level) {
    StartState s;
    s.global_sections = std::move(global);
    s.level_sections = std::move(level);
    return s;
}

StartState filled_state(uint32_t seed) {
    StartState s = state_with_tables(full_global_table(), full_level_table());
    uint32_t x = seed;
    // x carries over from call to call, so the bytes of a section depend on all sections filled
    // before it. Seed 1 gives 0xC6 as its first byte.
    auto bytes = [&x](uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint8_t& b : out) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 16);
        }
        return out;
    };
    for (const SaveSectionEntry& e : s.global_sections) apply_section(s, kGlobalScope, 0, e, bytes(e.length));
    for (uint32_t level = 0; level < kProgressLevels; ++level)
        for (const SaveSectionEntry& e : s.level_sections) apply_section(s, kLevelScope, level, e, bytes(e.length));
    return s;
}

std::vector<uint8_t> fixture_block(const FixtureBlock& chunks, uint64_t size) {
    formats::test::ByteWriter area;
    for (const FixtureChunk& c : chunks) {
        area.u32(c.id).u32(static_cast<uint32_t>(c.data.size())).raw(c.data);
        // A given fill replaces the alignment, so its length alone decides where the next chunk
        // starts.
        if (c.fill) area.raw(*c.fill);
        else area.align(4);
    }
    // The terminator counts towards the stored length: one chunk of 5 bytes takes 13, aligned to
    // 16, and the length word says 24.
    area.u32(0xFFFFFFFFu).u32(0);
    formats::test::ByteWriter block;
    block.u32(static_cast<uint32_t>(area.size()))
        .u32(area.size() <= formats::kSaveCrcLimit ? formats::save_crc16(area.bytes) : 0)
        .raw(area.bytes)
        .pad_to(size);
    return block.bytes;
}

std::vector<uint8_t> fixture_save(const StartState& tables, const FixtureBlock& global,
                                  const std::array<FixtureBlock, kProgressLevels>& levels) {
    const formats::SaveSectionSizes sizes = save_section_sizes(tables);
    formats::test::ByteWriter file;
    file.u32(static_cast<uint32_t>(sizes.global)).u32(static_cast<uint32_t>(sizes.level));
    file.raw(fixture_block(global, sizes.global));
    for (const FixtureBlock& b : levels) file.raw(fixture_block(b, sizes.level));
    return file.bytes;
}

FixtureBlock fixture_block_of(const std::vector<SaveSectionEntry>& table) {
    FixtureBlock out;
    for (const SaveSectionEntry& e : table) out.push_back({e.id, std::vector<uint8_t>(e.length, 0), std::nullopt});
    return out;
}

}  // namespace qz::game::test
