/*
 * Gathers data blocks and class records, then lays out an index that refers to them. Blocks are
 * appended to one shared data buffer, and the offsets returned are kept in the records or in
 * header words. `index()` copies the header, appends the filled tables and patches their counts
 * and positions into that copy, so the writer itself is unchanged and can be added to afterwards.
 */
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats::testing {

CoreWriter::CoreWriter() = default;

uint32_t CoreWriter::add_data(std::span<const uint8_t> bytes) {
    data_.align(16);
    return static_cast<uint32_t>(data_.add_bytes(bytes));
}

uint32_t CoreWriter::block_offset(std::span<const uint8_t> block) { return block.empty() ? 0 : add_data(block); }

// Unlike `block_offset`, this gives even an empty block the current aligned position rather than
// 0.
uint32_t CoreWriter::set_block(CoreBlockField field, std::span<const uint8_t> bytes) {
    const uint32_t at = add_data(bytes);
    set_word(static_cast<size_t>(field), at);
    return at;
}

namespace {
template <size_t N>
RawRecord<N> class_record(uint32_t offset, int32_t id) {
    // Bytes past the first two words stay zero; `N` must be at least 8, or the builder would
    // outgrow the record.
    ByteBuilder b(N);
    b.put_u32(0, offset).put_i32(4, id);
    return record_of<N>(b);
}
}  // namespace

void CoreWriter::add_moby_class(int32_t id, std::span<const uint8_t> block) {
    moby_classes.push_back(class_record<32>(block_offset(block), id));
}
void CoreWriter::add_tie_class(int32_t id, std::span<const uint8_t> block) {
    tie_classes.push_back(class_record<32>(block_offset(block), id));
}
void CoreWriter::add_shrub_class(int32_t id, std::span<const uint8_t> block, const Record16& billboard) {
    auto r = class_record<48>(block_offset(block), id);
    std::copy(billboard.bytes.begin(), billboard.bytes.end(), r.bytes.begin() + 32);
    shrub_classes.push_back(r);
}
void CoreWriter::add_gadget(int32_t id, std::span<const uint8_t> block) {
    gadgets.push_back(class_record<16>(block_offset(block), id));
}
void CoreWriter::set_brannik_seq(size_t index, std::span<const uint8_t> block) {
    // Created only on the first call, so offsets set earlier survive; `at` throws for an index out
    // of range.
    if (!brannik_seqs) brannik_seqs.emplace();
    brannik_seqs->at(index) = block_offset(block);
}

std::vector<uint8_t> CoreWriter::index() const {
    ByteBuilder out;
    out.put_bytes(0, header_.bytes());
    if (trailing_) out.put_u64(192, *trailing_);
    // The trailing value ends at 192 + 8 = 200, so the header is brought to exactly that size and
    // then padded to 208, where the first table begins.
    out.resize(200).align(16);
    auto table = [&](size_t count_at, const auto& records) {
        // An empty table leaves its count and position words as the header had them.
        if (records.empty()) return;
        out.align(16);
        const size_t at = out.size();
        for (const auto& r : records) out.add_bytes(r.bytes);
        out.put_u32(count_at, static_cast<uint32_t>(records.size())).put_u32(count_at + 4, static_cast<uint32_t>(at));
    };
    // The order of these calls fixes the order of the tables in the output, which is not the order
    // of their header words: the pair at 128 is written before the one at 80.
    table(0, gs_ram);
    table(24, moby_classes);
    table(32, tie_classes);
    table(40, shrub_classes);
    for (size_t i = 0; i < 4; ++i) table(48 + 8 * i, textures[i]);
    table(128, gadgets);
    table(80, part_textures);
    table(88, fx_textures);
    // Only a position is stored for these bytes, with no count beside it.
    if (!part_defs.empty()) {
        out.align(16);
        const size_t at = out.size();
        out.add_bytes(part_defs);
        out.put_u32(108, static_cast<uint32_t>(at));
    }
    if (brannik_seqs) {
        out.align(16);
        const size_t at = out.size();
        for (uint32_t w : *brannik_seqs) out.add_u32(w);
        out.put_u32(120, static_cast<uint32_t>(at));
    }
    return out.take();
}

}  // namespace qz::formats::testing
