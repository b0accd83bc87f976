#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::formats::test {

uint32_t vif_code(uint8_t cmd, uint8_t num, uint16_t imm) {
    return (uint32_t{cmd} << 24) | (uint32_t{num} << 16) | imm;
}

void vif_unpack_to(ByteWriter& w, uint8_t cmd, uint8_t num, std::span<const uint8_t> data) {
    w.u32(vif_code(cmd, num));
    w.raw(data);
    w.align(4);
}

}  // namespace qz::formats::test
