#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::formats::world_test {

std::vector<uint8_t> gameplay_file(std::initializer_list<GameplaySection> sections, size_t header_bytes) {
    ByteWriter w;
    w.zeros(header_bytes);
    for (const auto& s : sections) {
        w.align(16);
        w.put_u32(s.header_byte, static_cast<uint32_t>(w.size()));
        w.append(s.bytes);
    }
    return w.bytes;
}

std::vector<uint8_t> counted_section(uint32_t count, std::span<const uint8_t> records) {
    ByteWriter w;
    w.u32(count).zeros(12).append(records);
    return w.bytes;
}

}  // namespace qz::formats::world_test
