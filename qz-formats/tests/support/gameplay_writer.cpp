/*
 * Builds single gameplay sections as bytes and places them in a file whose header words hold their
 * positions. The section functions are independent and return plain buffers, which a caller hands
 * to `set_section` under a name; `set_pvar_sections` does both steps for its pair. Most start with
 * a 16-byte header that is zero apart from the counts.
 */
#include "qz-formats/src/level/gameplay.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats::testing {

// Setting a name twice appends the new bytes and repoints the word; the earlier bytes remain in
// the file.
uint32_t GameplayWriter::set_section(std::string_view name, std::span<const uint8_t> bytes) {
    file_.align(16);
    const auto at = static_cast<uint32_t>(file_.add_bytes(bytes));
    set_word(name, at);
    return at;
}

void GameplayWriter::set_word(std::string_view name, uint32_t value) {
    file_.put_u32(gameplay_section_word(name), value);
}

// Reads back what `set_word` stored, low byte first; `at` throws if the file does not reach that
// word yet.
uint32_t GameplayWriter::word(std::string_view name) const {
    const std::vector<uint8_t>& b = file_.bytes();
    const size_t at = gameplay_section_word(name);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{b.at(at + k)} << (8 * k);
    return v;
}

std::vector<uint8_t> level_settings_section(std::array<float, 4> ship) {
    ByteBuilder b(64);
    // The four floats take bytes 44 to 59; the rest of the 64 stays zero.
    for (size_t i = 0; i < 4; ++i) b.put_f32(44 + 4 * i, ship[i]);
    return b.take();
}

namespace {
// A counted section: the count at 0, the records from 16.
template <class Rec>
std::vector<uint8_t> counted(std::span<const Rec> records) {
    // Starting at 16 bytes makes the first append land at 16: two records of eight words give 80
    // bytes in all.
    ByteBuilder b(16);
    b.put_u32(0, static_cast<uint32_t>(records.size()));
    for (const auto& r : records)
        for (uint32_t w : r) b.add_u32(w);
    return b.take();
}
}  // namespace

std::vector<uint8_t> cameras_section(std::span<const std::array<uint32_t, 8>> cameras) { return counted(cameras); }

std::vector<uint8_t> shared_data_section(std::span<const uint8_t> data, std::span<const std::array<uint32_t, 3>> links) {
    ByteBuilder b(16);
    b.put_u32(0, static_cast<uint32_t>(data.size())).put_u32(4, static_cast<uint32_t>(links.size()));
    // No padding follows the data, so the links begin at exactly 16 + `data.size()`, whatever its
    // alignment.
    b.add_bytes(data);
    for (const auto& l : links) {
        // Each link takes 8 bytes: the first two values are cut to 16 bits, the third keeps all
        // 32.
        b.add_u16(static_cast<uint16_t>(l[0]));
        b.add_u16(static_cast<uint16_t>(l[1]));
        b.add_u32(l[2]);
    }
    return b.take();
}

std::vector<uint8_t> point_lights_section(std::span<const std::array<uint32_t, 5>> lights) {
    ByteBuilder b(16);
    b.put_u32(0, static_cast<uint32_t>(lights.size()));
    for (const auto& l : lights) {
        const size_t at = b.size();
        for (size_t w = 0; w < 5; ++w) b.put_u32(at + 4 * w, l[w]);
        b.resize(at + 32);  // the rest of the 32-byte record is not kept
    }
    return b.take();
}

std::vector<uint8_t> point_light_grid_section(std::span<const uint32_t> words) {
    // No count is written here; the header stays zero and the words follow it.
    ByteBuilder b(16);
    for (uint32_t w : words) b.add_u32(w);
    return b.take();
}

std::vector<uint8_t> fog_zones_section(std::span<const Record16> circles, std::span<const Record128> records) {
    ByteBuilder b(16);
    // Only the circles are counted; the records follow them with no count of their own.
    b.put_u32(0, static_cast<uint32_t>(circles.size()));
    for (const auto& c : circles) b.add_bytes(c.bytes);
    for (const auto& r : records) b.add_bytes(r.bytes);
    return b.take();
}

std::vector<uint8_t> occlusion_mappings_section(std::span<const Record8> tfrags, std::span<const Record8> ties,
                                                std::span<const Record8> mobys) {
    ByteBuilder b(16);
    b.put_u32(0, static_cast<uint32_t>(tfrags.size()))
        .put_u32(4, static_cast<uint32_t>(ties.size()))
        .put_u32(8, static_cast<uint32_t>(mobys.size()));
    // The lists must follow in the order of their counts, since the start of each comes only from
    // the lengths before it.
    for (auto list : {tfrags, ties, mobys})
        for (const auto& r : list) b.add_bytes(r.bytes);
    return b.take();
}

// Each table entry is a block's position within the data section and its unpadded size. Blocks of
// 5 and 3 bytes give (0, 5) and (16, 3), and the data ends at 23 with the closing word.
void set_pvar_sections(GameplayWriter& w, std::span<const std::vector<uint8_t>> blocks) {
    ByteBuilder table, data;
    for (const auto& block : blocks) {
        data.align(16);
        table.add_u32(static_cast<uint32_t>(data.add_bytes(block)));
        table.add_u32(static_cast<uint32_t>(block.size()));
    }
    data.add_u32(0);  // a data section is never empty
    w.set_section("pvar_table", table.bytes());
    w.set_section("pvar_data", data.bytes());
}

}  // namespace qz::formats::testing
