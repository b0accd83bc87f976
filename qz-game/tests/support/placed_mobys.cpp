/*
 * Turns placed-moby descriptions into instance records and packs those into a gameplay file.
 * record_of() lays out one record, records_of() keeps the order of its input, and gameplay_of()
 * adds the section header and, when there are blocks, their table and data.
 */
#include "qz-game/tests/support/placed_mobys.hpp"

#include <bit>
#include <cstring>
#include <utility>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::game::test {

formats::MobyInstanceRecord record_of(const Placed& p) {
    formats::test::ByteWriter w;
    // The fields are written in offset order, and pad_to() skips to the next known one: spawn_id
    // ends at 16, and class_id starts at 24.
    w.u32(120).u32(p.mission).u32(p.placement).i32(p.spawn_id).pad_to(24).i32(p.class_id).u32(p.scale_bits);
    w.u32(p.word32).u32(p.word36).pad_to(48);
    for (float v : p.position) w.u32(std::bit_cast<uint32_t>(v));
    for (float v : p.rotation) w.u32(std::bit_cast<uint32_t>(v));
    w.u32(p.group).pad_to(88).i32(p.pvar).u32(p.word92).u32(p.mode_bits);
    for (uint32_t c : p.rgb) w.u32(c);
    w.u32(p.word112);
    formats::MobyInstanceRecord r;
    std::memcpy(r.bytes.data(), w.bytes.data(), r.bytes.size());
    return r;
}

std::vector<formats::MobyInstanceRecord> records_of(const std::vector<Placed>& placed) {
    std::vector<formats::MobyInstanceRecord> out;
    out.reserve(placed.size());
    for (const Placed& p : placed) out.push_back(record_of(p));
    return out;
}

std::vector<uint8_t> gameplay_of(const std::vector<formats::MobyInstanceRecord>& instances, int32_t dynamic,
                                 const std::vector<std::vector<uint8_t>>& blocks) {
    formats::test::ByteWriter section;
    // The two counts are padded to a 16-byte header, and the records start right behind it.
    section.u32(static_cast<uint32_t>(instances.size())).i32(dynamic).pad_to(16);
    for (const auto& r : instances) section.raw(std::vector<uint8_t>(r.bytes.begin(), r.bytes.end()));
    // With no blocks the file carries neither private-variable section, rather than two empty
    // ones.
    if (blocks.empty()) return formats::testing::gameplay_file({{"moby_instances", section.bytes}});
    std::vector<std::pair<int32_t, int32_t>> table;
    std::vector<uint8_t> data;
    for (const auto& b : blocks) {
        // The offset is taken before the block is appended: blocks of 8 and 4 bytes give (0, 8)
        // and (8, 4).
        table.push_back({static_cast<int32_t>(data.size()), static_cast<int32_t>(b.size())});
        data.insert(data.end(), b.begin(), b.end());
    }
    return formats::testing::gameplay_file({{"moby_instances", section.bytes},
                                   {"pvar_table", formats::testing::pvar_table_section(table)},
                                   {"pvar_data", data}});
}

}  // namespace qz::game::test
