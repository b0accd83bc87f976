/*
 * Splits a VIF list by reading a code word, working out from it how much inline data follows, and
 * stepping over both to the next code word. vif_data_length alone decides the step, so a wrong
 * length there would make vif_unpack_into take data for commands from that point on.
 */
#include "qz-formats/src/containers/vif.hpp"

namespace qz::formats {

uint64_t vif_data_length(uint32_t code) {
    const uint8_t raw = static_cast<uint8_t>(code >> 24);
    const uint64_t num = (code >> 16) & 0xff;
    const uint64_t imm = code & 0xffff;
    if ((raw & 0x60) == 0x60) {
        const uint64_t vn = (raw >> 2) & 3;
        const uint64_t vl = raw & 3;
        // Divided before the multiplication: V4_5 packs a vector in 2 bytes.
        const uint64_t per_vector = ((vn + 1) * (32u >> vl)) / 8;
        const uint64_t bytes = per_vector * (num == 0 ? 256 : num);
        // Data are padded to whole words: five vectors of three 8-bit values take 15 bytes and
        // occupy 16.
        return (bytes + 3) & ~uint64_t{3};
    }
    switch (raw & 0x7f) {
    case 0x20: return 4;                            // STMASK
    case 0x30: case 0x31: return 16;                // STROW, STCOL
    case 0x4a: return num == 0 ? 2048 : num * 8;    // MPG
    case 0x50: case 0x51: return imm == 0 ? 0x100000 : imm * 16;  // DIRECT, DIRECTHL
    // Other codes, unknown ones included, count as having no data.
    default: return 0;
    }
}

FResult<void> vif_unpack_into(Bytes list, std::vector<VifCommand>& out) {
    out.clear();
    uint64_t at = 0;
    while (list.size() - at >= 4) {
        const uint32_t code = *read_u32_at(list, at);
        const uint64_t len = vif_data_length(code);
        // Compared with what is left, so `at` never passes the list's end and the loop's
        // subtraction cannot wrap.
        if (len > list.size() - at - 4) return FormatError::msg("VIF packet runs past end of list");
        VifCommand c;
        c.data = list.subspan(at + 4, len);
        c.offset = at;
        c.imm = static_cast<uint16_t>(code & 0xffff);
        c.num = static_cast<uint8_t>(code >> 16);
        c.cmd = static_cast<uint8_t>((code >> 24) & 0x7f);
        out.push_back(c);
        at += 4 + len;
    }
    return {};
}

FResult<std::vector<VifCommand>> vif_unpack(Bytes list) {
    std::vector<VifCommand> out;
    QZ_CHECK(vif_unpack_into(list, out));
    return out;
}

}  // namespace qz::formats
